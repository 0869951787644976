/*
 * Checks the pcapng encoder and the file saver against the format and against tshark. EncodePcapng
 * turns interfaces, packets and optional per-packet comments and learned names into file bytes.
 * The byte tests parse those bytes back with the small Blocks and Options readers. SavePcapng
 * writes the same bytes to a path, and the save tests look at what is left on disk afterwards:
 * contents, mode and directory entries. The tshark tests skip themselves when tshark is not on the
 * PATH.
 */
#include "packets/PcapngWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/DatagramBuilder.h"
#include "support/FileSizeLimit.h"
#include "support/TempDirectory.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;
using testing::DatagramBuilder;

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

// Reads the whole file as raw bytes into a string; if the file cannot be opened the result is
// empty.
std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a 32-bit little-endian value at byte offset `at`; the caller must leave four bytes in
// range. For example, the bytes 4D 3C 2B 1A give 0x1A2B3C4D.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Both bytes promote to int before the shift, so the high byte is not lost before the cast
    // back to 16 bits.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A datagram of `size` bytes: a UDP header and filler that differs byte to byte.
std::vector<std::uint8_t> LargeUdp(std::size_t size)
{
    // 28 is the 20-byte IPv4 header plus the 8-byte UDP header, so `size` must be at least 28 and
    // is the whole datagram length.
    std::string filler(size - 28, '\0');
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<char>('a' + i % 26);
    return DatagramBuilder(kUdp, {192, 168, 1, 20}, {10, 0, 0, 9}).Udp(40000, 9999).Bytes(filler).Build();
}

// What the store would hold: each kind of row, from two interfaces and one
// the caller did not list, oldest first.
struct Capture {
    // Packets use ifindex 1 and 7, which are listed here, and 9, which is not; that is how the
    // unlisted-interface path is exercised.
    std::vector<PcapngInterface> interfaces{{1, "lo"}, {7, "eth0"}};
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::vector<PcapngPacket> packets;

    Capture()
    {
        datagrams.push_back(
            DatagramBuilder(kTcp, {10, 0, 0, 1}, {192, 168, 1, 20}).Tcp(443, 51000).Bytes("hello").Build());
        datagrams.push_back(DatagramBuilder(kUdp, {192, 168, 1, 20}, {8, 8, 8, 8}).Udp(53000, 53).Bytes("q").Build());
        // Reserved bits set (listed as "???").
        datagrams.push_back(DatagramBuilder(kTcp, {172, 16, 0, 5}, {172, 16, 0, 6}).Tcp(1234, 80, 0x10, 0x5E).Build());
        datagrams.push_back(LargeUdp(5000));
        // An offload super-packet the receive buffer cut at 65535 bytes.
        datagrams.push_back(LargeUdp(65535));
        datagrams.push_back(DatagramBuilder(kUdp, {10, 1, 1, 1}, {10, 1, 1, 2}).Udp(7, 7).Build());

        // Offsets are chosen so the nanoseconds-to-microseconds division truncates. For example,
        // base + 1'000'000'999 ns becomes base/1000 + 1'000'000 µs, and the 999 ns are dropped.
        const std::int64_t base = 1'700'000'000'000'000'000;
        packets = {
            {1, base + 123'456'789, datagrams[0], 0},       {7, base + 1'000'000'999, datagrams[1], 0},
            {1, base + 2'500'000'000, datagrams[2], 0},     {7, base + 3'000'001'000, datagrams[3], 5000},
            {7, base + 4'999'999'999, datagrams[4], 70000}, {9, base + 6'000'000'000, datagrams[5], 0},
        };
        // An originalLength of 0 means "as captured". The super-packet keeps 70000 against its
        // 65535 captured bytes, so its two length fields differ.
        for (auto& p : packets) {
            if (p.originalLength == 0)
                p.originalLength = static_cast<std::uint32_t>(p.bytes.size());
        }
    }
};

// The blocks of a file: type and body (between the two length fields).
struct Block {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> body;
};

// Walks the file block by block. Each block is a type word, a total length, the body, and the same
// total length again, so a block is at least 12 bytes and a multiple of 4. A malformed length is
// reported through the EXPECTs and stops the walk, because stepping by it could loop or read out
// of range.
std::vector<Block> Blocks(const std::vector<std::uint8_t>& file)
{
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < file.size()) {
        EXPECT_LE(at + 12, file.size());
        if (at + 12 > file.size())
            break;
        const std::uint32_t length = Le32(file, at + 4);
        EXPECT_EQ(length % 4, 0u);
        EXPECT_LE(at + length, file.size());
        // A length under 12 or not a multiple of 4 would either fail to advance `at` or leave it
        // misaligned.
        if (length < 12 || length % 4 != 0 || at + length > file.size())
            break;
        EXPECT_EQ(Le32(file, at + length - 4), length) << "trailing length of the block at " << at;
        // The body leaves out the 8 leading bytes (type and length) and the 4-byte trailing
        // length.
        blocks.push_back({Le32(file, at), {file.begin() + at + 8, file.begin() + at + length - 4}});
        at += length;
    }
    return blocks;
}

// The options of a block from `at` in its body: code -> value.
std::map<std::uint16_t, std::string> Options(const std::vector<std::uint8_t>& body, std::size_t at)
{
    std::map<std::uint16_t, std::string> options;
    // Each option is a 2-byte code, a 2-byte length and a value padded to 4 bytes. Code 0 ends the
    // list. For example, a 2-byte name takes 4 + 4 = 8 bytes, so `at` moves by 8.
    while (at + 4 <= body.size()) {
        const std::uint16_t code = Le16(body, at);
        const std::uint16_t length = Le16(body, at + 2);
        if (code == 0)
            break;
        options[code] = std::string(body.begin() + at + 4, body.begin() + at + 4 + length);
        at += 4 + ((length + 3u) & ~3u);
    }
    return options;
}

// The layout byte by byte, without a reader: every block whole, the
// interfaces in order with the unlisted one last, each packet's fields.
TEST(PcapngWriter, BlocksFollowTheFormat)
{
    Capture capture;
    const auto file = EncodePcapng(capture.interfaces, capture.packets);
    const auto blocks = Blocks(file);
    // There is one section block, then three interface blocks (two listed plus the unlisted
    // ifindex 9), then one block per packet: 1 + 3 + 6 = 10.
    ASSERT_EQ(blocks.size(), 1u + 3u + capture.packets.size());

    // These are the section header block type and its byte-order magic from the pcapng format; the
    // magic reads back as written only if the file is little-endian.
    ASSERT_EQ(blocks[0].type, 0x0A0D0D0Au);
    EXPECT_EQ(Le32(blocks[0].body, 0), 0x1A2B3C4Du);
    EXPECT_EQ(Le16(blocks[0].body, 4), 1u);  // version 1.0
    EXPECT_EQ(Le16(blocks[0].body, 6), 0u);

    // The nullptr entry is the interface appended for ifindex 9. It must carry no name option at
    // all, rather than an empty one.
    const char* names[] = {"lo", "eth0", nullptr};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Block& idb = blocks[1 + i];
        ASSERT_EQ(idb.type, 1u);
        EXPECT_EQ(Le16(idb.body, 0), 228u);  // raw IPv4
        // Options begin at body offset 8, after the link type, the reserved field and the snap
        // length.
        const auto options = Options(idb.body, 8);
        EXPECT_EQ(options.at(9), std::string(1, '\x06'));  // microseconds
        if (names[i] != nullptr)
            EXPECT_EQ(options.at(2), names[i]);
        else
            EXPECT_EQ(options.count(2), 0u);
    }

    // Interface ids are positions in the file, not ifindexes: ifindex 1 is 0, ifindex 7 is 1, and
    // the unlisted 9 is 2.
    const std::uint32_t interfaceIds[] = {0, 1, 0, 1, 1, 2};
    for (std::size_t i = 0; i < capture.packets.size(); ++i) {
        SCOPED_TRACE(i);
        const Block& epb = blocks[4 + i];
        const PcapngPacket& packet = capture.packets[i];
        ASSERT_EQ(epb.type, 6u);
        EXPECT_EQ(Le32(epb.body, 0), interfaceIds[i]);
        // The 64-bit timestamp is stored as a high word followed by a low word, each
        // little-endian.
        const std::uint64_t micros = std::uint64_t(Le32(epb.body, 4)) << 32 | Le32(epb.body, 8);
        EXPECT_EQ(micros, std::uint64_t(packet.timestampNs / 1000));
        EXPECT_EQ(Le32(epb.body, 12), packet.bytes.size());
        EXPECT_EQ(Le32(epb.body, 16), packet.originalLength);
        // Packet data is padded to 4 bytes. The 45-byte TCP datagram takes 48, so its body is 20 +
        // 48 = 68 bytes.
        ASSERT_EQ(epb.body.size(), 20 + ((packet.bytes.size() + 3) & ~std::size_t{3}));
        EXPECT_TRUE(std::equal(packet.bytes.begin(), packet.bytes.end(), epb.body.begin() + 20));
        EXPECT_TRUE(std::all_of(epb.body.begin() + 20 + packet.bytes.size(), epb.body.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(PcapngWriter, EdgeCasesOfInterfacesLengthsAndTimes)
{
    const std::vector<std::uint8_t> datagram(21, 0x45);
    // A repeated ifindex keeps its first name; an original length below the
    // captured one is raised to it; a time before the epoch is written as 0.
    const std::vector<PcapngInterface> interfaces{{4, "wlan0"}, {4, "other"}};
    // -1'500 ns is before the epoch, and 3 is an original length smaller than the 21 captured
    // bytes.
    const std::vector<PcapngPacket> packets{{4, -1'500, datagram, 3}};
    const auto blocks = Blocks(EncodePcapng(interfaces, packets));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Options(blocks[1].body, 8).at(2), "wlan0");
    // Both halves of the timestamp must be zero, not a wrapped-around large value.
    EXPECT_EQ(Le32(blocks[2].body, 4), 0u);
    EXPECT_EQ(Le32(blocks[2].body, 8), 0u);
    EXPECT_EQ(Le32(blocks[2].body, 12), 21u);
    EXPECT_EQ(Le32(blocks[2].body, 16), 21u);

    // Nothing captured: a file with only its section and interfaces.
    EXPECT_EQ(Blocks(EncodePcapng(interfaces, {})).size(), 2u);
}

class PcapngSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path would mean the temporary directory could not be made; failing here stops
        // every save test from writing elsewhere.
        ASSERT_FALSE(temp.Path().empty());
        dir = temp.Path();
    }

    // Lists every entry in the test directory, so a leftover temporary file or a directory created
    // by a save shows up in the comparison.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // `temp` is declared before `dir` and owns the directory; SetUp copies its path into `dir` for
    // the tests.
    const testing::TempDirectory temp{"trawlet-pcapng"};
    fs::path dir;
};

// What tshark makes of a file, one line per packet, fields split by '|'.
std::vector<std::vector<std::string>> ReadWithTshark(const fs::path& file, int& status)
{
    // The file path is put in single quotes for the shell. `2>/dev/null` keeps tshark's warnings
    // out of the parsed rows, while failures still show in the exit status.
    const std::string command = "tshark -r '" + file.string() +
                                "' -T fields -E separator='|' -e frame.interface_id -e frame.interface_name"
                                " -e frame.len -e frame.cap_len -e ip.src -e ip.dst -e tcp.srcport -e tcp.dstport"
                                " -e udp.srcport -e udp.dstport -e frame.time_epoch 2>/dev/null";
    std::vector<std::vector<std::string>> rows;
    // If popen fails, status is -1 and no rows are returned, so the caller's status check fails
    // rather than the row count.
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        status = -1;
        return rows;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::vector<std::string> fields;
        std::stringstream split(text);
        std::string field;
        while (std::getline(split, field, '|'))
            fields.push_back(field);
        // A row with empty trailing fields yields fewer pieces from getline. Resizing to the 11
        // requested fields lets callers index up to row[10] on every row.
        fields.resize(11);
        rows.push_back(fields);
    }
    // pclose returns tshark's wait status, which is 0 only on a clean exit.
    status = ::pclose(out);
    return rows;
}

// "1700000000.123456000" -> microseconds since the epoch.
std::int64_t EpochMicros(const std::string& text)
{
    const auto dot = text.find('.');
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // The fraction is cut or zero-filled to six digits. "123456000" becomes "123456", and "5"
    // would become "500000", which is 0.5 s in microseconds.
    fraction.resize(6, '0');
    return std::stoll(text.substr(0, dot)) * 1'000'000 + std::stoll(fraction);
}

// The file as a peer reads it: what Wireshark would show of each packet.
TEST_F(PcapngSaveTest, TsharkReadsBackEveryPacket)
{
    // Any nonzero shell status, whether from the lookup failing or the shell not running, is
    // treated as tshark missing.
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh test installs it)";
    Capture capture;
    const fs::path file = dir / "capture.pcapng";
    const PcapngSaveError error = SavePcapng(file, capture.interfaces, capture.packets);
    ASSERT_FALSE(error) << error.message;

    int status = 0;
    const auto rows = ReadWithTshark(file, status);
    ASSERT_EQ(status, 0) << "tshark could not read the file";
    struct Expected {
        const char* interfaceId;
        const char* interfaceName;
        const char* length;
        const char* captured;
        const char* source;
        const char* destination;
        const char* tcpPorts;  // "source destination", or empty
        const char* udpPorts;
    };
    const Expected expected[] = {
        {"0", "lo", "45", "45", "10.0.0.1", "192.168.1.20", "443 51000", ""},
        {"1", "eth0", "29", "29", "192.168.1.20", "8.8.8.8", "", "53000 53"},
        {"0", "lo", "40", "40", "172.16.0.5", "172.16.0.6", "1234 80", ""},
        {"1", "eth0", "5000", "5000", "192.168.1.20", "10.0.0.9", "", "40000 9999"},
        {"1", "eth0", "70000", "65535", "192.168.1.20", "10.0.0.9", "", "40000 9999"},
        {"2", "unknown", "28", "28", "10.1.1.1", "10.1.1.2", "", "7 7"},
    };
    // tshark must print exactly one line per packet in file order, so rows[i] lines up with
    // capture.packets[i].
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const Expected& e = expected[i];
        EXPECT_EQ(row[0], e.interfaceId);
        EXPECT_EQ(row[1], e.interfaceName);
        EXPECT_EQ(row[2], e.length);
        EXPECT_EQ(row[3], e.captured);
        EXPECT_EQ(row[4], e.source);
        EXPECT_EQ(row[5], e.destination);
        // Port fields are empty for the other protocol, so a TCP row must show empty UDP ports and
        // the reverse.
        EXPECT_EQ(row[6].empty() ? "" : row[6] + " " + row[7], e.tcpPorts);
        EXPECT_EQ(row[8].empty() ? "" : row[8] + " " + row[9], e.udpPorts);
        // Times are compared at microsecond precision, the resolution the interfaces declare, so
        // nanoseconds dropped by the writer do not count as a mismatch.
        EXPECT_EQ(EpochMicros(row[10]), capture.packets[i].timestampNs / 1000) << row[10];
    }
}

// Each packet's program as its comment, the learned names in a Name
// Resolution Block: tshark shows both (names only where it is asked to
// resolve, and then from the file alone, never by asking a DNS server).
TEST_F(PcapngSaveTest, TsharkShowsTheCommentsAndTheLearnedNames)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh test installs it)";
    const auto tcp = DatagramBuilder(kTcp, {10, 0, 0, 1}, {93, 184, 216, 34}).Tcp(40000, 443).Bytes("x").Build();
    const auto udp = DatagramBuilder(kUdp, {10, 0, 0, 1}, {10, 0, 0, 53}).Udp(40001, 53).Bytes("q").Build();
    const auto bare = DatagramBuilder(kUdp, {10, 0, 0, 2}, {10, 0, 0, 3}).Udp(1, 2).Build();
    const PcapngPacket packets[] = {
        {1, 1'700'000'000'000'000'000, tcp, static_cast<std::uint32_t>(tcp.size())},
        {1, 1'700'000'000'000'001'000, udp, static_cast<std::uint32_t>(udp.size())},
        {1, 1'700'000'000'000'002'000, bare, static_cast<std::uint32_t>(bare.size())},
    };
    // There are only two comments for three packets, so the third packet gets none and shows an
    // empty frame.comment.
    const std::string comments[] = {"curl (4242)", "[systemd-resolve]"};
    PcapngName example{false, {93, 184, 216, 34}, "www.example.com"};
    PcapngName resolver{false, {10, 0, 0, 53}, "dns.lan"};
    // No packet uses this IPv6 address; it still goes into the name block alongside the IPv4
    // records.
    PcapngName six{true, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "six.example"};
    // A name entry with an empty name; the third row still shows this source as a bare address.
    PcapngName empty{false, {10, 0, 0, 2}, ""};
    const PcapngName names[] = {example, resolver, six, empty};
    const PcapngInterface interfaces[] = {{1, "eth0"}};
    const fs::path file = dir / "named.pcapng";
    const PcapngSaveError error = SavePcapng(file, interfaces, packets, {comments, names});
    ASSERT_FALSE(error) << error.message;

    const auto lines = [&](const std::string& options) {
        const std::string command = "tshark -r '" + file.string() + "' " + options + " 2>/dev/null";
        std::vector<std::string> out;
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[4096];
        while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            out.push_back(text);
        }
        // A failed popen is reported as -1 so it fails this expectation instead of passing
        // silently.
        EXPECT_EQ(pipe != nullptr ? ::pclose(pipe) : -1, 0) << command;
        return out;
    };
    EXPECT_EQ(lines("-T fields -e frame.comment"), (std::vector<std::string>{"curl (4242)", "[systemd-resolve]", ""}));
    // `-N n` turns on network name resolution, and turning off the external resolver limits names
    // to those stored in the file.
    EXPECT_EQ(lines("-N n -o nameres.use_external_name_resolver:FALSE -T fields -E separator=' ' -e ip.src_host "
                    "-e ip.dst_host"),
              (std::vector<std::string>{"10.0.0.1 www.example.com", "10.0.0.1 dns.lan", "10.0.0.2 10.0.0.3"}));
    // Without -N, addresses as always.
    EXPECT_EQ(lines("-T fields -e ip.dst_host"), (std::vector<std::string>{"93.184.216.34", "10.0.0.53", "10.0.0.3"}));
}

TEST(PcapngEncodeTest, NoNamesNoNameBlockAndNoCommentNoOptions)
{
    const auto udp = DatagramBuilder(kUdp, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(1, 2).Build();
    const PcapngPacket plain[] = {{1, 0, udp, static_cast<std::uint32_t>(udp.size())}};
    const std::string comment[] = {"ab"};
    const std::string empty[] = {""};
    const PcapngName name[] = {{false, {10, 0, 0, 2}, "b"}};
    // The byte output with no comments and no names is the baseline that each variant is measured
    // against.
    const auto bare = EncodePcapng({}, plain);
    // A comment: code 1, length 2, "ab" padded to 4, then the end of options.
    EXPECT_EQ(EncodePcapng({}, plain, {comment, {}}).size(), bare.size() + 4 + 4 + 4);
    // An empty comment must add no option at all, so the output is identical byte for byte.
    EXPECT_EQ(EncodePcapng({}, plain, {empty, {}}), bare);
    // A name block: header and trailer (12), one IPv4 record (4 + 4 + "b" and its zero padded to 4), the end
    // record (4).
    EXPECT_EQ(EncodePcapng({}, plain, {{}, name}).size(), bare.size() + 12 + 12 + 4);
}

// The payloads are the user's alone whatever the umask, and the file that
// was there does not lend the new one its mode.
TEST_F(PcapngSaveTest, ASaveReplacesTheFileWholeWithMode0600)
{
    Capture capture;
    const fs::path file = dir / "capture.pcapng";
    const auto expected = EncodePcapng(capture.interfaces, capture.packets);
    // umask has no read-only form, so setting it to 0 returns the previous mask, which is restored
    // after the loop.
    const mode_t previousMask = ::umask(0);
    // Under mask 0000 a file created with default permissions would be world-writable, and under
    // 0022 world-readable; 0600 must hold in both cases.
    for (const mode_t mask : {0000, 0022}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // The old file is made 0644 so that a save that kept the existing file's mode would fail
        // the 0600 check.
        std::ofstream(file) << "an older capture";
        ::chmod(file.c_str(), 0644);

        EXPECT_FALSE(SavePcapng(file, capture.interfaces, capture.packets));
        EXPECT_EQ(Read(file), std::string(expected.begin(), expected.end()));
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Only the target name may remain, so no temporary file is left beside it.
        EXPECT_EQ(Names(), std::set<std::string>{"capture.pcapng"});
    }
    ::umask(previousMask);
}

// Each way a save can fail leaves the chosen name as it was, and no
// temporary file behind.
TEST_F(PcapngSaveTest, AFailedSaveLeavesNoFileAndKeepsTheOldOne)
{
    Capture capture;
    const fs::path existing = dir / "kept.pcapng";
    std::ofstream(existing) << "an older capture";

    {
        SCOPED_TRACE("no such directory");
        // The error carries the errno in `code` and a message that must name the directory that
        // was missing. The save must not create that directory.
        const auto error = SavePcapng(dir / "missing" / "capture.pcapng", capture.interfaces, capture.packets);
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_NE(error.message.find((dir / "missing").string()), std::string::npos) << error.message;
        EXPECT_FALSE(fs::exists(dir / "missing"));
    }
    {
        SCOPED_TRACE("a directory under the name: written, then the rename fails");
        fs::create_directory(dir / "folder.pcapng");
        const auto error = SavePcapng(dir / "folder.pcapng", capture.interfaces, capture.packets);
        EXPECT_EQ(error.code, EISDIR);
        // A rename that failed must not have moved the written temporary file into the directory.
        EXPECT_TRUE(fs::is_empty(dir / "folder.pcapng"));
        fs::remove(dir / "folder.pcapng");
    }
    {
        SCOPED_TRACE("the disk fills up halfway through the packets");
        PcapngSaveError error;
        {
            // The limit exists only inside this block, so the reads and directory listing that
            // follow are not bound by it. 8192 bytes is well below the encoded capture, which
            // holds a 65535-byte packet.
            const testing::FileSizeLimit limit(8192);
            error = SavePcapng(existing, capture.interfaces, capture.packets);
        }
        EXPECT_EQ(error.code, EFBIG);
        EXPECT_NE(error.message.find(existing.string()), std::string::npos) << error.message;
        EXPECT_EQ(Read(existing), "an older capture");
    }
    // After all three failures, only the file that was already there remains in the directory.
    EXPECT_EQ(Names(), std::set<std::string>{"kept.pcapng"});
}

}  // namespace
}  // namespace trawlet
