/*
 * Tests the capture-file reader on pcap and pcapng files built in memory. ReadAll runs
 * ReadCaptureBytes with a callback that copies each packet into a Read and asks to go on, so the
 * outcome and the packets given can be checked together. The tables cross every link type the
 * reader handles with pcap and pcapng framings of both byte orders and time resolutions. Other
 * tests cut files at every byte and patch single fields, checking that a broken file stops with a
 * message, the offset of the fault and the packets before it. CaptureFileProblem is checked for
 * the text the user sees.
 */
#include "packets/CaptureFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/CaptureFileBuilder.h"
#include "support/DatagramBuilder.h"

namespace trawlet {
namespace {

using testing::DatagramBuilder;
using testing::EthernetFrame;
using testing::PcapBuilder;
using testing::PcapngBuilder;
using testing::WithHeader;

using Bytes = std::vector<std::uint8_t>;

// One packet as the callback saw it, with the datagram bytes copied into a vector so the Read
// outlives the call. The defaulted == lets EXPECT_EQ compare whole packets.
struct Read {
    int ipVersion;
    Bytes datagram;
    std::uint32_t originalLength;
    std::int64_t timestampNs;

    bool operator==(const Read&) const = default;
};

// Lets a failing EXPECT_EQ print the version, the sizes and the time. The datagram bytes
// themselves are not printed.
std::ostream& operator<<(std::ostream& out, const Read& r)
{
    return out << "{IPv" << r.ipVersion << ", " << r.datagram.size() << " bytes of " << r.originalLength << ", at "
               << r.timestampNs << "}";
}

struct Result {
    CaptureFileOutcome outcome;
    std::vector<Read> packets;
};

// The callback returns true, so the reader never stops early and every packet is collected.
Result ReadAll(const Bytes& file)
{
    Result result;
    result.outcome = ReadCaptureBytes(file, [&result](const CaptureFilePacket& p) {
        result.packets.push_back(
            {p.ipVersion, Bytes(p.datagram.begin(), p.datagram.end()), p.originalLength, p.timestampNs});
        return true;
    });
    return result;
}

// IPv4 datagrams carrying UDP and TCP headers with short payloads. They serve as the inner
// datagram of the link-type cases; kUdp is 20 + 8 + 5 = 33 bytes.
const Bytes kUdp = DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Bytes("query").Build();
const Bytes kTcp = DatagramBuilder(6, {192, 168, 1, 2}, {192, 168, 1, 9}).Tcp(40000, 443).Bytes("hello!").Build();
// An IPv6 header (version 6, UDP, hop limit 64, :: to ::1), then 8 bytes of UDP.
const Bytes kIpv6 = [] {
    // The payload length field (bytes 4 and 5) is set to 8 so that it matches the 8 bytes after
    // the fixed 40.
    Bytes d(48, 0);
    d[0] = 0x60;
    d[5] = 8;
    d[6] = 17;
    d[7] = 64;
    d[39] = 1;
    return d;
}();

// A whole number of seconds used by the timestamps below. kSecondNs is the same instant in
// nanoseconds, the unit the reader gives, and it still fits in int64 (about 1.77e18 of 9.22e18).
constexpr std::int64_t kSecond = 1'765'432'100;
constexpr std::int64_t kSecondNs = kSecond * 1'000'000'000;

// Each link type the reader takes apart, with the frame that carries a
// datagram and what comes out of it.
struct LinkCase {
    const char* name;
    std::uint16_t linkType;
    Bytes frame;
    int ipVersion;
    Bytes datagram;
};

std::vector<LinkCase> LinkCases()
{
    // Builds an 802.1Q-tagged frame. EthernetFrame sets the outer type to 0x8100, and four bytes
    // inserted right after the 14-byte Ethernet header carry a tag and the inner type.
    const auto vlan = [](const Bytes& inner, std::uint16_t type) {
        Bytes frame = EthernetFrame(inner, 0x8100);
        frame.insert(frame.begin() + 14,
                     {0x00, 0x2A, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type)});
        return frame;
    };
    // Each row gives the link type number, the frame, and the IP version and datagram the reader
    // should take out of it. The raw IP rows have no link header, so their frame and datagram are
    // the same bytes.
    return {
        {"RawIpv4", 228, kUdp, 4, kUdp},
        {"RawIpv6", 229, kIpv6, 6, kIpv6},
        {"LinktypeRawV4", 101, kTcp, 4, kTcp},
        {"LinktypeRawV6", 101, kIpv6, 6, kIpv6},
        {"Ethernet", 1, EthernetFrame(kTcp), 4, kTcp},
        {"EthernetIpv6", 1, EthernetFrame(kIpv6, 0x86DD), 6, kIpv6},
        {"EthernetVlan", 1, vlan(kUdp, 0x0800), 4, kUdp},
        {"EthernetQinQ", 1,
         [&] {
             // Q-in-Q: the first tag's inner type is 0x8100, so a second tag is inserted after it
             // at byte 18, naming IPv4. The outer type at bytes 12 and 13 is then rewritten to
             // 0x88A8.
             Bytes f = vlan(kUdp, 0x8100);
             f.insert(f.begin() + 18, {0x00, 0x07, 0x08, 0x00});
             f[12] = 0x88;
             f[13] = 0xA8;
             return f;
         }(),
         4, kUdp},
        {"LinuxSll", 113, WithHeader({0, 4, 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0, 0x08, 0x00}, kUdp), 4, kUdp},
        {"LinuxSllVlan", 113,
         WithHeader({0, 0, 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0, 0x81, 0x00, 0, 5, 0x86, 0xDD}, kIpv6), 6, kIpv6},
        {"LinuxSll2", 276, WithHeader({0x08, 0x00, 0, 0, 0, 0, 0, 3, 0, 1, 4, 6, 2, 0, 0, 0, 0, 1, 0, 0}, kTcp), 4,
         kTcp},
    };
}

struct Framing {
    const char* name;
    bool pcapng;
    bool big;
    bool fine;  // nanoseconds (pcap) or if_tsresol 9 (pcapng)
};

class EachLinkType : public ::testing::TestWithParam<std::tuple<LinkCase, Framing>> {};

// Every link type in every framing gives the datagram, its original length
// without the link header, and the time to the file's own resolution.
TEST_P(EachLinkType, GivesTheDatagramItsLengthAndTime)
{
    const auto& [link, framing] = GetParam();
    // The size of the link header, for example 14 for plain Ethernet and 0 for raw IP. The
    // expected original length is the wire length less this header.
    const std::uint32_t header = static_cast<std::uint32_t>(link.frame.size() - link.datagram.size());
    // The second frame is cut 4 bytes short by the snap length: the length
    // on the wire is kept.
    const Bytes cut(link.frame.begin(), link.frame.end() - 4);
    // The cut record is given the whole frame's length as its wire length, so both packets report
    // the same original length.
    const std::uint32_t wire = static_cast<std::uint32_t>(link.frame.size());
    Bytes file;
    if (framing.pcapng) {
        PcapngBuilder b(framing.big);
        b.Section(framing.big).Interface(link.linkType, 0, framing.fine ? 9 : 0);
        // Timestamps are written as ticks of the interface's resolution, nanoseconds when fine and
        // otherwise microseconds, so 123 ticks fall past kSecond.
        const std::uint64_t unit = framing.fine ? 1'000'000'000 : 1'000'000;
        b.Enhanced(0, kSecond * unit + 123, link.frame).Enhanced(0, kSecond * unit + 456, cut, wire);
        file = b.Bytes();
    } else {
        // A pcap record holds whole seconds and a fraction separately. The fraction 123 or 456 is
        // in micro- or nanoseconds, as the builder's fine flag chooses.
        file = PcapBuilder(framing.big, framing.fine, link.linkType)
                   .Record(kSecond, 123, link.frame)
                   .Record(kSecond, 456, cut, wire)
                   .Bytes();
    }
    // The number of nanoseconds per tick: 123 microseconds become 123000 ns, while 123 nanoseconds
    // stay 123.
    const std::int64_t tick = framing.fine ? 1 : 1000;
    // The cut removes 4 bytes from the end of the frame, which lie past the link header, so the
    // datagram loses the same 4 bytes.
    const Bytes datagramCut(link.datagram.begin(), link.datagram.end() - 4);
    const Result r = ReadAll(file);
    // Streaming the error makes a failing run show the reader's own message.
    EXPECT_TRUE(r.outcome) << r.outcome.error;
    EXPECT_EQ(r.outcome.packets, 2u);
    ASSERT_EQ(r.packets.size(), 2u);
    // Take Ethernet carrying kTcp: wire is 14 + kTcp.size(), and the reported original length is
    // just kTcp.size().
    EXPECT_EQ(r.packets[0], (Read{link.ipVersion, link.datagram, wire - header, kSecondNs + 123 * tick}));
    EXPECT_EQ(r.packets[1], (Read{link.ipVersion, datagramCut, wire - header, kSecondNs + 456 * tick}));
}

// Eleven link cases times six framings give 66 tests, each named by joining the two names.
INSTANTIATE_TEST_SUITE_P(Table, EachLinkType,
                         ::testing::Combine(::testing::ValuesIn(LinkCases()),
                                            ::testing::Values(Framing{"PcapLittleMicro", false, false, false},
                                                              Framing{"PcapBigNano", false, true, true},
                                                              Framing{"PcapLittleNano", false, false, true},
                                                              Framing{"PcapBigMicro", false, true, false},
                                                              Framing{"PcapngLittleMicro", true, false, false},
                                                              Framing{"PcapngBigNano", true, true, true})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A pcapng file of two sections in opposite byte orders, each with its own
// interfaces, unknown blocks between them, a simple packet block, and the
// other ways of giving a time.
Bytes MixedPcapng()
{
    // The first section is little-endian, with an Ethernet interface 0 and a raw-IPv4 interface 1.
    // The second section is big-endian and starts its interface numbering again.
    PcapngBuilder b(false);
    b.Section(false).Interface(1).Interface(228, 0, 3);  // milliseconds
    b.Other(4, 20);                                      // name resolution: passed over
    // Interface 1 counts in milliseconds, so 7 ticks add 7,000,000 ns.
    b.Enhanced(1, kSecond * 1000 + 7, kUdp);
    b.Other(0x0BAD0001, 0);  // a block of nobody's
    // Interface 0 gives no resolution and is read in microseconds, so kSecond * 1,000,000 ticks
    // come out as exactly kSecondNs.
    b.Enhanced(0, kSecond * 1'000'000, EthernetFrame(kTcp));
    // Interface 0 of this new section is this raw-IPv4 interface, not the Ethernet one from the
    // first section.
    b.Section(true).Interface(228, 28, 0x80 | 20, 100);  // 2^-20 s, 100 s later, 28-byte snap length
    b.Simple(static_cast<std::uint32_t>(kUdp.size()), kUdp);
    // With 2^-20 s ticks, kSecond shifted left by 20 is kSecond seconds and 1 << 19 is half a
    // second. The interface's 100 s offset is added on top of both.
    b.Enhanced(0, std::uint64_t{kSecond} << 20 | (1u << 19), kUdp);  // and a half
    return b.Bytes();
}

TEST(CaptureFile, SectionsInEitherOrderAndBlocksOfOtherKindsPassedOver)
{
    const Result r = ReadAll(MixedPcapng());
    EXPECT_TRUE(r.outcome) << r.outcome.error;
    ASSERT_EQ(r.packets.size(), 4u);
    const auto size = static_cast<std::uint32_t>(kUdp.size());
    EXPECT_EQ(r.packets[0], (Read{4, kUdp, size, kSecondNs + 7'000'000}));
    EXPECT_EQ(r.packets[1], (Read{4, kTcp, static_cast<std::uint32_t>(kTcp.size()), kSecondNs}));
    // The simple block: no time, as much as the snap length leaves.
    EXPECT_EQ(r.packets[2], (Read{4, Bytes(kUdp.begin(), kUdp.begin() + 28), size, 0}));
    // The time is (kSecond + 100) s from the offset plus 500,000,000 ns from the half second.
    EXPECT_EQ(r.packets[3], (Read{4, kUdp, size, (kSecond + 100) * 1'000'000'000 + 500'000'000}));
}

TEST(CaptureFile, FramesOfOtherKindsAndLinkTypesAreCountedNotGiven)
{
    PcapngBuilder b(false);
    b.Section(false).Interface(1).Interface(105);           // 802.11
    b.Enhanced(0, 0, EthernetFrame(Bytes(28, 0), 0x0806));  // ARP
    b.Enhanced(0, 0, Bytes(10, 0));                         // shorter than its header
    b.Enhanced(1, 0, Bytes(40, 0)).Enhanced(1, 0, Bytes(40, 0));
    b.Enhanced(0, 0, EthernetFrame(kUdp));
    // The ARP frame and the 10-byte frame count as not IP. The two frames on the 802.11 interface
    // count as another link type, and only the last frame is given.
    const Result r = ReadAll(b.Bytes());
    EXPECT_TRUE(r.outcome) << r.outcome.error;
    EXPECT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.outcome.notIp, 2u);
    EXPECT_EQ(r.outcome.otherLinkType, 2u);
    EXPECT_EQ(r.outcome.otherLinkTypes, std::set<std::uint32_t>{105});
    // Frames skipped in a file that still gave a packet are not a problem, so the text is empty.
    EXPECT_EQ(CaptureFileProblem("x.pcapng", r.outcome), "");

    // A pcap whose only link type is unsupported gives no packets, and the problem text names that
    // link type.
    PcapBuilder only(false, false, 127);
    only.Record(1, 0, Bytes(40, 0));
    const Result none = ReadAll(only.Bytes());
    EXPECT_EQ(CaptureFileProblem("radio.pcap", none.outcome),
              "radio.pcap holds no packet Trawlet can read: its link type (127) is none of raw IP, Ethernet or "
              "Linux cooked capture.");
}

// Cut anywhere, a file gives the packets wholly before the cut: at a block
// or record boundary nothing is wrong, inside one the reading stops with
// the offset where that block began.
TEST(CaptureFile, CutAnywhereGivesThePacketsBeforeTheCut)
{
    PcapngBuilder ng(false);
    ng.Section(false).Interface(228).Enhanced(0, 1, kUdp).Other(0x0BAD, 8).Enhanced(0, 2, kTcp).Section(true);
    ng.Interface(1).Enhanced(0, 3, EthernetFrame(kUdp));
    PcapBuilder pcap(true, true, 228);
    pcap.Record(1, 2, kUdp).Record(3, 4, kTcp).Record(5, 6, kUdp);
    // Where each block or record begins and how many packets lie before it.
    struct Boundaries {
        const char* name;
        Bytes file;
        std::vector<std::size_t> starts;
        std::vector<std::uint64_t> packetsBefore;
    };
    // A pcap file has a 24-byte file header, and each record is a 16-byte record header plus its
    // datagram. r1 and r2 are where the second and third records begin.
    const std::size_t r1 = 24 + 16 + kUdp.size(), r2 = r1 + 16 + kTcp.size();
    // The pcapng blocks are: section, interface, packet, other, packet, section, interface,
    // packet. The counts say how many packets lie wholly before each of those eight starts.
    const std::vector<Boundaries> files = {
        {"pcapng", ng.Bytes(), ng.Blocks(), {0, 0, 0, 1, 1, 2, 2, 2}},
        {"pcap", pcap.Bytes(), {0, 24, r1, r2}, {0, 0, 1, 2}},
    };
    for (const Boundaries& f : files) {
        for (std::size_t cut = 0; cut <= f.file.size(); ++cut) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
            const Result r = ReadAll(Bytes(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(cut)));
            std::size_t i = 0;
            // After this loop, i is the last block start at or before the cut, which is the block
            // the cut falls inside or begins.
            while (i + 1 < f.starts.size() && f.starts[i + 1] <= cut)
                ++i;
            // A cut exactly at a later block start ends cleanly. A cut at 0 does not, because an
            // empty file is too short. Cutting at the full size counts as a boundary, with all 3
            // packets read.
            const bool atBoundary = cut == f.file.size() || (cut > 0 && f.starts[i] == cut && i > 0);
            const std::uint64_t before = cut == f.file.size() ? 3 : f.packetsBefore[i];
            EXPECT_EQ(r.outcome.packets, before);
            EXPECT_EQ(r.packets.size(), before);
            if (atBoundary) {
                EXPECT_TRUE(r.outcome) << r.outcome.error;
            } else {
                ASSERT_FALSE(r.outcome);
                // The pcap file header is one part: a cut inside it is
                // reported at its start.
                EXPECT_EQ(r.outcome.errorOffset, f.starts[i]) << r.outcome.error;
                // With fewer than 4 bytes, not even the first field is there, so the message is
                // "too short". Any other cut inside a block reports that the file ends inside it.
                EXPECT_NE(r.outcome.error.find(cut < 4 ? "too short" : "the file ends inside"), std::string::npos)
                    << r.outcome.error;
            }
        }
    }
}

// Broken fields: one clear sentence with the byte where it was found, the
// packets before it kept.
struct BrokenCase {
    const char* name;
    Bytes file;
    std::uint64_t offset;
    const char* error;
    std::uint64_t packets;
};

// Overwrites bytes at the given offset in a copy of the file. The caller must keep at plus the
// byte count within the file.
Bytes Patched(Bytes file, std::size_t at, std::initializer_list<std::uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

std::vector<BrokenCase> BrokenCases()
{
    PcapngBuilder good(false);
    good.Section(false).Interface(228).Enhanced(0, 1, kUdp).Enhanced(0, 2, kUdp);
    const Bytes ok = good.Bytes();
    // The starts of the interface block, the first enhanced packet block and the second one, taken
    // from the builder's list of block starts.
    const std::size_t idb = good.Blocks()[1], epb = good.Blocks()[2], second = good.Blocks()[3];
    const Bytes pcap = PcapBuilder(false, false, 1).Record(1, 0, EthernetFrame(kUdp)).Record(2, 0, {}).Bytes();
    // The second pcap record begins after the 24-byte file header, the 16-byte record header, the
    // 14-byte Ethernet header and kUdp.
    const std::size_t record2 = 24 + 16 + 14 + kUdp.size();
    PcapngBuilder badOption(false);
    badOption.Section(false);
    // An interface block body whose one option, code 9, claims 200 bytes. The expected offset is
    // that option's start: the block's 8-byte type and length, then 8 bytes of fixed fields.
    testing::FileBytes idbBody(false);
    idbBody.U16(228).U16(0).U32(0).U16(9).U16(200).U32(0);
    badOption.Block(1, idbBody);
    // Each row patches one field of a good file. The offset is where the bad field lies, and the
    // packet count is how many were given before the fault, so a fault in the second packet block
    // keeps one. For example, writing 0x40 into the top byte of the captured length gives
    // 0x40000000 = 1073741824.
    return {
        {"NotACaptureFile", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, 0, "the file does not begin as a pcap or pcapng", 0},
        {"Empty", {}, 0, "the file is too short to be a capture file", 0},
        {"PcapVersion", Patched(pcap, 4, {3, 0}), 4, "pcap version 3.4 is not one Trawlet reads", 0},
        {"PcapHugeRecord", Patched(pcap, record2 + 8, {0, 0, 0, 0x40}), record2 + 8,
         "a packet record gives 1073741824 captured bytes, more than any packet holds", 1},
        {"ByteOrderMagic", Patched(ok, 8, {1, 2, 3, 4}), 8, "byte-order magic is neither order", 0},
        {"PcapngVersion", Patched(ok, 12, {2, 0}), 12, "pcapng version 2.0 is not one Trawlet reads", 0},
        {"LengthNotMultipleOf4", Patched(ok, second + 4, {0x2A, 0, 0, 0}), second + 4,
         "a block of type 6 gives its length as 42, not a multiple of 4 of at least 12", 1},
        {"LengthBelowFrame", Patched(ok, idb + 4, {8, 0, 0, 0}), idb + 4, "gives its length as 8", 0},
        {"SectionTooShort", Patched(ok, 4, {24, 0, 0, 0}), 4, "not a multiple of 4 of at least 28", 0},
        {"LengthsDisagree", Patched(ok, second - 4, {0xFC, 0, 0, 0}), second - 4,
         "a block's length at its end (252) differs from that at its start", 0},
        {"HugeBlock", Patched(ok, epb + 4, {0, 0, 0, 0x10}), epb + 4, "more than any such block holds", 0},
        {"CapturedPastTheBlock", Patched(ok, epb + 20, {0xFF, 0, 0, 0}), epb + 20,
         "a packet block gives 255 captured bytes, but holds", 0},
        {"UnknownInterface", Patched(ok, second + 8, {1, 0, 0, 0}), second + 8,
         "a packet block names interface 1, but its section describes 1", 1},
        {"OptionPastTheEnd", badOption.Bytes(), badOption.Blocks()[1] + 8 + 8,
         "an interface block's option 9 runs past the block's end", 0},
        {"PacketBeforeAnyInterface", PcapngBuilder(false).Section(false).Simple(4, {0x45, 0, 0, 4}).Bytes(), 36,
         "names interface 0, but its section describes 0", 0},
    };
}

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, StopsWithWhereAndWhat)
{
    const BrokenCase& c = GetParam();
    const Result r = ReadAll(c.file);
    // The assertion ends the row if the reader wrongly succeeds, since the error text and offset
    // would then mean nothing.
    ASSERT_FALSE(r.outcome);
    EXPECT_NE(r.outcome.error.find(c.error), std::string::npos) << r.outcome.error;
    EXPECT_EQ(r.outcome.errorOffset, c.offset) << r.outcome.error;
    EXPECT_EQ(r.packets.size(), c.packets);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFile, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureFile, TheUserIsToldWhichFileWhereAndWhatWasKept)
{
    Bytes file = PcapBuilder(false, false, 228).Record(1, 0, kUdp).Record(2, 0, kUdp).Bytes();
    // Cutting 3 bytes leaves 30 of the second record's 33 data bytes. That record begins at 24 +
    // 16 + 33 = 73, the byte the message names.
    file.resize(file.size() - 3);
    const Result r = ReadAll(file);
    EXPECT_EQ(CaptureFileProblem("/tmp/cut.pcap", r.outcome),
              "Trawlet could not read all of /tmp/cut.pcap.\nAt byte 73: the file ends inside a packet record (30 of "
              "its 33 bytes are there).\nWhat came before that point is read (1 packet).");
    // A file with a header and no records reads without error and gives no problem text.
    EXPECT_EQ(CaptureFileProblem("/tmp/ok.pcap", ReadAll(PcapBuilder(false, false, 228).Bytes()).outcome), "");
}

TEST(CaptureFile, AFailingReadAndAStopAsked)
{
    // The source sets errno and returns -1, and the reader's error carries strerror of that errno.
    const CaptureFileSource failing = [](std::uint8_t*, std::size_t) -> std::ptrdiff_t {
        errno = EIO;
        return -1;
    };
    const CaptureFileOutcome failed = ReadCapture(failing, [](const CaptureFilePacket&) { return true; });
    EXPECT_EQ(failed.error, "reading failed: " + std::string(std::strerror(EIO)));

    const Bytes file = PcapBuilder(false, false, 228).Record(1, 0, kUdp).Record(2, 0, kUdp).Bytes();
    int given = 0;
    // Returning false after the first packet stops the reading. The callback runs once, stopped is
    // set, and a stop that was asked for is not reported as a problem.
    const CaptureFileOutcome stopped = ReadCaptureBytes(file, [&given](const CaptureFilePacket&) {
        ++given;
        return false;
    });
    EXPECT_EQ(given, 1);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(CaptureFileProblem("x", stopped), "");
}

}  // namespace
}  // namespace trawlet
