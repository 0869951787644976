/*
 * Drives PacketIntake with hand-built IPv4 datagrams copied into receive buffers and checks what
 * reaches a PacketStore: the filters' keep or drop decision, the decoded transport header, the
 * payload's length and bytes, and the copy of the datagram. Each datagram can go two ways. Take
 * stores it at once. Gather collects it against the receive thread's copy of the rules, and
 * HandOver passes the collected packets on, or a full batch of kBatchSize goes early. The length
 * cases also send the stored packet through FormatPacketLogEntry to check its DATA section. The
 * last test gives the intake a ProgramWatch, which counts TCP and UDP datagrams, dropped ones too,
 * once handed over.
 */
#include "packets/PacketIntake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "packets/PacketLog.h"
#include "packets/PacketStore.h"
#include "programs/DnsBuilder.h"
#include "programs/ProgramWatch.h"
#include "support/CrLfText.h"
#include "support/DatagramBuilder.h"

namespace trawlet {
namespace {

using testing::DatagramBuilder;

// Which of the stored packet's tcp and udp pointers a case expects to be set; None means neither.
enum class Transport { None, Tcp, Udp };

// The listener's buffer holds any IPv4 datagram.
constexpr std::size_t kReceiveBuffer = 65535;

struct Expected {
    Transport transport;
    // Negative when the IP and transport headers reach past the datagram's end; then no payload is
    // stored (checked at the payload test below).
    std::int32_t payloadLength;
    std::string payloadPrefix;  // checked when the payload is present
};

struct IntakeCase {
    const char* name;
    std::vector<std::uint8_t> datagram;
    // The length handed over as the received count: −1 for a failed receive, 0 for an empty one,
    // or more than the buffer holds.
    std::int32_t count;
    std::function<void(FilterSet&)> rules;    // on top of an empty set
    std::optional<Expected> expected;         // nullopt: dropped
    // A size smaller than the datagram cuts the copy into the buffer short.
    std::size_t bufferSize = kReceiveBuffer;  // the receive buffer handed over
};

// Wraps AddDefaultRules to fit the rules function. The cases expect these defaults to keep UDP and
// TCP and to drop ICMP (protocol 1).
void Defaults(FilterSet& f)
{
    AddDefaultRules(f);
}

std::vector<std::uint8_t> Udp(std::string_view data = "")
{
    return DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Bytes(data).Build();
}
// Byte 12's high nibble 5 is a data offset of five 32-bit words, a 20-byte TCP header, so
// Tcp("GET") is 43 bytes.
std::vector<std::uint8_t> Tcp(std::string_view data = "", std::uint8_t flags = 0x18, std::uint8_t byte12 = 0x50)
{
    return DatagramBuilder(6, {10, 0, 0, 1}, {10, 0, 0, 2}).Tcp(40000, 80, flags, byte12).Bytes(data).Build();
}
std::int32_t Size(const std::vector<std::uint8_t>& d)
{
    return static_cast<std::int32_t>(d.size());
}

// Four option bytes give a 24-byte IP header, and the UDP header must be found after them for the
// payload to come out as 0.
std::vector<std::uint8_t> WithIpOption()
{
    return DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).IpOptions({1, 1, 1, 0}).Udp(7, 9).Build();
}

// Twelve bytes fill the extra room that a data offset of 8 (32 bytes) gives over a plain 20-byte
// TCP header.
const std::string kTwelveOptionBytes = "OPTIONS12345";

std::vector<IntakeCase> Cases()
{
    const auto udp = Udp("payload");
    // 20 IP bytes, 32 TCP header bytes and 48 data bytes make the 100 handed as the count, so only
    // the 48 'd' bytes are payload.
    const auto tcpOptions = Tcp(kTwelveOptionBytes + std::string(48, 'd'), 0x18, 0x80);
    // The lengths follow min(count, total length) minus both headers. Header-only UDP: 20 − 20 − 8
    // = −8. A failed receive: −1 − 28 = −29. A count of 4000 over a 35-byte datagram: 35 − 28 = 7.
    // A 26-byte buffer under a 28-byte count: the bytes past the buffer read as zero, giving 0.
    return {
        {"UDP with the default rules", udp, Size(udp), Defaults, Expected{Transport::Udp, 7, "payload"}},
        {"TCP with the default rules", Tcp("GET"), 43, Defaults, Expected{Transport::Tcp, 3, "GET"}},
        {"ICMP is dropped", DatagramBuilder(1, {10, 0, 0, 1}, {10, 0, 0, 2}).Bytes("ping").Build(), 24, Defaults,
         std::nullopt},
        {"empty rule lists drop everything", udp, Size(udp), [](FilterSet&) {}, std::nullopt},
        {"source blocked, destination passes", udp, Size(udp),
         [](FilterSet& f) {
             // A second argument of 1 lets an entry pass and 0 blocks it. The datagram is kept
             // because one of its two addresses passes, and a passing port rule is still needed,
             // since empty lists drop everything.
             f.ipRules.Add("10.0.0.1", 0);
             f.ipRules.Add("10.0.0.2", 1);
             f.portRules.Add(0, 1);
         },
         Expected{Transport::Udp, 7, "payload"}},
        {"both addresses blocked", udp, Size(udp),
         [](FilterSet& f) {
             f.ipRules.Add("10.0.0.*", 0);
             f.portRules.Add(0, 1);
         },
         std::nullopt},
        {"source port blocked, destination port passes", udp, Size(udp),
         [](FilterSet& f) {
             f.ipRules.Add("*.*.*.*", 1);
             // The source port 5353 is blocked, but the destination port 53 passes, which is
             // enough to keep the datagram.
             f.portRules.Add(5353, 0);
             f.portRules.Add(53, 1);
         },
         Expected{Transport::Udp, 7, "payload"}},
        {"both ports blocked", Tcp(), 40,
         [](FilterSet& f) {
             f.ipRules.Add("*.*.*.*", 1);
             f.portRules.Add(0, 0);
         },
         std::nullopt},
        {"TCP without data: empty payload", Tcp(), 40, Defaults, Expected{Transport::Tcp, 0, ""}},
        {"TCP options are header, not payload", tcpOptions, 100, Defaults, Expected{Transport::Tcp, 48, "dddd"}},
        {"IP options are skipped", WithIpOption(), Size(WithIpOption()), Defaults, Expected{Transport::Udp, 0, ""}},
        {"reserved TCP bits: no transport header, port rules skipped", Tcp("xy", 0xC2, 0x80), 42,
         [](FilterSet& f) {
             // With flags 0xC2 no TCP header is decoded and the port rules are not applied, so the
             // blocking port rule drops nothing. The payload starts right after the 20-byte IP
             // header: 42 − 20 = 22 bytes, beginning with the ports 40000 (0x9c40) and 80
             // (0x0050).
             f.ipRules.Add("*.*.*.*", 1);
             f.portRules.Add(0, 0);
         },
         Expected{Transport::None, 22, std::string("\x9c\x40\0\x50", 4)}},
        {"UDP of IP header only", DatagramBuilder(17, {1, 2, 3, 4}, {5, 6, 7, 8}).Build(), 20, Defaults,
         Expected{Transport::Udp, -8, ""}},
        {"failed receive over a buffer holding headers", udp, -1, Defaults, Expected{Transport::Udp, -29, ""}},
        {"empty receive into a zero buffer", {}, 0, Defaults, std::nullopt},
        {"buffer shorter than the headers reads zeros beyond it", Udp(), 28, Defaults, Expected{Transport::Udp, 0, ""},
         26},
        {"count beyond the buffer: the total length still ends the datagram", udp, 4000, Defaults,
         Expected{Transport::Udp, 7, "payload"}, udp.size()},
    };
}

TEST(PacketIntake, DecodeFilterAndStoreTable)
{
    // Each case gets a fresh intake and store, so a decision depends only on that case's rules.
    for (const IntakeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        PacketIntake intake;
        c.rules(intake.Filters());
        PacketStore store;
        // An exact-size heap buffer, so that a read past its end is caught by ASan.
        std::vector<std::uint8_t> buffer(c.bufferSize, 0);
        // The copy stops at the shorter of the datagram and the buffer, which is how the
        // bufferSize cases cut it.
        std::copy_n(c.datagram.begin(), std::min(c.datagram.size(), buffer.size()), buffer.begin());
        intake.Take(ReceivedDatagram::Of(buffer, c.count), store);
        // The receive thread's way decides the same, from its copy of the rules.
        PacketIntake gathering;
        c.rules(gathering.Filters());
        PacketStore gathered;
        gathering.Gather(ReceivedDatagram::Of(buffer, c.count), gathered);
        gathering.HandOver(gathered);
        // Both ways must keep or drop the same datagram and agree on its payload length.
        ASSERT_EQ(gathered.Count(), store.Count());
        if (gathered.Count() == 1) {
            EXPECT_EQ(gathered.GetAt(0).payloadLength, store.GetAt(0).payloadLength);
        }

        if (!c.expected) {
            EXPECT_EQ(store.Count(), 0);
            continue;
        }
        ASSERT_EQ(store.Count(), 1);
        const CapturedPacket p = store.GetAt(0);
        ASSERT_TRUE(p.ip);
        EXPECT_EQ(p.tcp != nullptr, c.expected->transport == Transport::Tcp);
        EXPECT_EQ(p.udp != nullptr, c.expected->transport == Transport::Udp);
        EXPECT_EQ(p.payloadLength, c.expected->payloadLength);
        // A negative length leaves no payload; otherwise every payload byte must lie within the
        // buffer.
        if (p.payloadLength < 0) {
            EXPECT_FALSE(p.payload);
        } else {
            ASSERT_TRUE(p.payload);
            ASSERT_EQ(p.payload->size(), static_cast<std::size_t>(p.payloadLength));  // all within the buffer
            const std::string prefix = c.expected->payloadPrefix;
            // With an empty prefix, such as a zero-length payload, this compares two empty
            // strings.
            EXPECT_EQ(std::string(p.payload->begin(), p.payload->begin() + static_cast<long>(prefix.size())), prefix);
        }
    }
}

TEST(PacketIntake, DecodedFieldsReachTheStore)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store;
    std::vector<std::uint8_t> buffer(kReceiveBuffer, 0);
    // Flags 0x11 set TCP's FIN (0x01) and ACK (0x10) bits, which are read back as fin and ack; 40
    // is the count for the 20 IP and 20 TCP header bytes.
    const auto d = DatagramBuilder(6, {192, 168, 7, 1}, {8, 8, 4, 4}).Tcp(443, 51000, 0x11).Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    intake.Take(ReceivedDatagram::Of(buffer, 40), store);

    const CapturedPacket p = store.GetAt(0);
    ASSERT_TRUE(p.ip && p.tcp);
    EXPECT_EQ(p.ip->source, (IpAddressBytes{192, 168, 7, 1}));
    EXPECT_EQ(p.ip->destination, (IpAddressBytes{8, 8, 4, 4}));
    EXPECT_STREQ(p.ip->sourceAddress, "192.168.7.1");
    EXPECT_STREQ(p.ip->destinationAddress, "8.8.4.4");
    EXPECT_EQ(p.ip->totalLength, 40);
    EXPECT_EQ(p.tcp->sourcePort, 443);
    EXPECT_EQ(p.tcp->destinationPort, 51000);
    EXPECT_EQ(p.tcp->fin, 1);
    EXPECT_EQ(p.tcp->ack, 1);
}

// What the receive knew of a datagram travels with its packet: the kernel's
// time, the interface, and the whole datagram as the buffer took it, padding
// included, however short the payload is.
TEST(PacketIntake, TheCapturedDatagramTimeAndInterfaceTravelWithThePacket)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store;
    std::vector<std::uint8_t> buffer(kReceiveBuffer, 0);
    const auto d = DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Bytes("hi").Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    // The datagram itself is 30 bytes (20 + 8 + "hi"), so the count of 46 holds 16 trailer bytes.
    const std::size_t padded = 60 - 14;  // what a wired card makes of a short frame
    // Marks the last captured byte, past the datagram's total length, so the equality check below
    // proves the trailer was copied too.
    buffer[padded - 1] = 0xEE;
    ReceivedDatagram received = ReceivedDatagram::Of(buffer, static_cast<std::int32_t>(padded));
    received.timestampNs = 1'700'000'000'123'456'789;
    received.ifindex = 7;
    intake.Take(received, store);

    const CapturedPacket p = store.GetAt(0);
    ASSERT_TRUE(p.datagram && p.payload);
    EXPECT_EQ(p.timestampNs, 1'700'000'000'123'456'789);
    EXPECT_EQ(p.ifindex, 7);
    // 46, not the total length of 30: the stored length covers everything captured.
    EXPECT_EQ(p.datagramLength, padded) << "never below what was captured";
    ASSERT_EQ(p.datagram->size(), padded);
    EXPECT_TRUE(std::equal(p.datagram->begin(), p.datagram->end(), buffer.begin()));
    EXPECT_EQ(std::string(p.payload->begin(), p.payload->end()), "hi");
    // 28 is the 20-byte IP header plus the 8-byte UDP header; the payload points into the stored
    // datagram rather than into its own copy.
    EXPECT_EQ(p.payload->data(), p.datagram->data() + 28) << "the payload is the datagram's own bytes";
}

// Frames as sockets deliver them: headers with options, broken length
// fields, padding behind the datagram, offload super-packets. The Size is
// the payload's and only the payload's; the Data page and the log's DATA
// section hold the bytes of it that were received.
struct LengthCase {
    const char* name;
    // Bytes past the datagram's total length stand for a card's padding or trailer.
    std::vector<std::uint8_t> frame;  // the datagram, then whatever the card added
    std::int32_t count;               // the length the socket reported
    Transport transport;
    std::uint16_t sourcePort, destinationPort;
    // The expected payload length: negative when the headers do not fit in the datagram.
    std::int32_t size;
    // The payload bytes expected to be kept, which can be fewer than size when the buffer ends
    // first.
    std::string data;
};

const std::string kTimestamps("\x01\x01\x08\x0a\x00\x01\xe2\x40\x00\x00\x30\x39", 12);  // NOP NOP TS
// A high nibble of 8 words gives a 32-byte TCP header: 20 fixed bytes plus kTimestamps.
constexpr std::uint8_t kDataOffset8 = 0x80;

DatagramBuilder TcpFrom(std::uint8_t flags = 0x18, std::uint8_t byte12 = 0x50)
{
    return DatagramBuilder(6, {10, 0, 0, 1}, {10, 0, 0, 2}).Tcp(40000, 80, flags, byte12);
}
DatagramBuilder UdpFrom()
{
    return DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53);
}
// Rewrites the version and IHL byte. 0x44 is IHL 4, below the minimum of 5. 0x4F is IHL 15, 60
// bytes, past a 41-byte datagram. The cases expect both to fall back to a 20-byte header.
std::vector<std::uint8_t> WithByte0(std::vector<std::uint8_t> d, std::uint8_t byte0)
{
    d[0] = byte0;
    return d;
}
// Grows the frame without touching the total length field, as a card's padding would.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> d, std::size_t frameSize, std::uint8_t fill)
{
    d.resize(frameSize, fill);
    return d;
}
// Writes the IP total length field, bytes 2 and 3, most significant byte first.
std::vector<std::uint8_t> WithTotalLength(std::vector<std::uint8_t> d, std::uint16_t totalLength)
{
    d[2] = static_cast<std::uint8_t>(totalLength >> 8);
    d[3] = static_cast<std::uint8_t>(totalLength);
    return d;
}

// A big-TCP super-packet: 70,000 bytes with timestamps, total length 0.
const std::string kBigData = [] {
    // 70000 minus the 20-byte IP header and the 32-byte TCP header leaves 69948 data bytes.
    std::string data(70000 - 52, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    return data;
}();

std::vector<LengthCase> LengthCases()
{
    const auto tcp = Transport::Tcp;
    const auto udp = Transport::Udp;
    // With a total length of 0, the count of 70000 gives the size. The 65535-byte buffer holds
    // only its first 65535 − 52 data bytes, which is the data expected.
    const auto bigFrame = WithTotalLength(TcpFrom(0x10, kDataOffset8).Bytes(kTimestamps).Bytes(kBigData).Build(), 0);
    // Traced: "total length past the count" builds 34 bytes but reports 32, leaving 32 − 28 = 4
    // bytes, "abcd". "Total length shorter than the headers": 8 − 20 − 8 = −20. The header-alone
    // frame: 20 − 28 = −8, and the ports read 0 because the 0xEE trailer is not taken as a UDP
    // header.
    return {
        {"TCP with timestamps", TcpFrom(0x18, kDataOffset8).Bytes(kTimestamps).Bytes("hello").Build(), 57, tcp, 40000,
         80, 5, "hello"},
        {"bare ACK with timestamps", TcpFrom(0x10, kDataOffset8).Bytes(kTimestamps).Build(), 52, tcp, 40000, 80, 0, ""},
        {"IP options: the UDP header follows them",
         DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2})
             .IpOptions({0x94, 0x04, 0, 0})
             .Udp(5353, 53)
             .Bytes("query")
             .Build(),
         37, udp, 5353, 53, 5, "query"},
        {"IP options and TCP timestamps",
         DatagramBuilder(6, {10, 0, 0, 1}, {10, 0, 0, 2})
             .IpOptions({0x94, 0x04, 0, 0})
             .Tcp(40000, 80, 0x18, kDataOffset8)
             .Bytes(kTimestamps)
             .Bytes("both")
             .Build(),
         60, tcp, 40000, 80, 4, "both"},
        {"IHL below 5 falls back to 20", WithByte0(UdpFrom().Bytes("abc").Build(), 0x44), 31, udp, 5353, 53, 3, "abc"},
        {"IHL past the datagram falls back to 20", WithByte0(TcpFrom().Bytes("x").Build(), 0x4F), 41, tcp, 40000, 80, 1,
         "x"},
        {"data offset below 5 falls back to 20", TcpFrom(0x18, 0x30).Bytes("data").Build(), 44, tcp, 40000, 80, 4,
         "data"},
        {"data offset past the datagram falls back to 20", TcpFrom(0x18, 0xF0).Bytes("0123456789").Build(), 50, tcp,
         40000, 80, 10, "0123456789"},
        {"40-byte ACK padded to 60", Padded(TcpFrom(0x10).Build(), 60, 0), 60, tcp, 40000, 80, 0, ""},
        {"30-byte UDP padded to 60 with a trailer", Padded(UdpFrom().Bytes("hi").Build(), 60, 0xEE), 60, udp, 5353, 53,
         2, "hi"},
        {"timestamps and padding", Padded(TcpFrom(0x18, kDataOffset8).Bytes(kTimestamps).Bytes("ab").Build(), 60, 0),
         60, tcp, 40000, 80, 2, "ab"},
        {"total length 0 past the buffer: real size, the buffer's bytes kept", bigFrame, 70000, tcp, 40000, 80,
         70000 - 52, kBigData.substr(0, kReceiveBuffer - 52)},
        {"count past the buffer, total length smaller: the total length ends it",
         Padded(UdpFrom().Bytes("short").Build(), 70000, 0), 70000, udp, 5353, 53, 5, "short"},
        {"total length past the count: the count ends it", UdpFrom().Bytes("abcdef").Build(), 32, udp, 5353, 53, 4,
         "abcd"},
        {"total length shorter than the headers", WithTotalLength(Padded(UdpFrom().Build(), 40, 0), 8), 40, udp, 0, 0,
         -20, ""},
        {"IP header alone, padded: the UDP header is not read from the trailer",
         Padded(DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Build(), 46, 0xEE), 46, udp, 0, 0, -8, ""},
    };
}

TEST(PacketIntake, HeaderLengthsThroughTheIntakeAndTheLog)
{
    for (const LengthCase& c : LengthCases()) {
        SCOPED_TRACE(c.name);
        PacketIntake intake;
        AddDefaultRules(intake.Filters());
        PacketStore store;
        std::vector<std::uint8_t> buffer(kReceiveBuffer, 0);
        // Frames longer than the 65535-byte buffer lose their tail here, as the big super-packet
        // does.
        std::copy_n(c.frame.begin(), std::min(c.frame.size(), buffer.size()), buffer.begin());
        intake.Take(ReceivedDatagram::Of(buffer, c.count), store);

        ASSERT_EQ(store.Count(), 1);
        const CapturedPacket p = store.GetAt(0);
        ASSERT_EQ(p.tcp != nullptr, c.transport == Transport::Tcp);
        ASSERT_EQ(p.udp != nullptr, c.transport == Transport::Udp);
        EXPECT_EQ(p.tcp ? p.tcp->sourcePort : p.udp->sourcePort, c.sourcePort);
        EXPECT_EQ(p.tcp ? p.tcp->destinationPort : p.udp->destinationPort, c.destinationPort);
        EXPECT_EQ(p.payloadLength, c.size);
        ASSERT_TRUE(p.datagram);
        // The stored copy never exceeds the length the packet reports.
        EXPECT_GE(p.datagramLength, p.datagram->size());
        if (p.ip->totalLength == 0)
            EXPECT_EQ(p.datagramLength, static_cast<std::uint32_t>(c.count)) << "a super-packet's length is the count";
        else
            EXPECT_EQ(p.datagramLength,
                      std::max<std::size_t>(std::min<std::int64_t>(p.ip->totalLength, c.count), p.datagram->size()));

        // A zeroed time is enough, since only the DATA section is checked.
        const std::string entry = FormatPacketLogEntry(p, std::tm{});
        const std::string heading = "\t--- DATA ---\r\n";
        const std::string end = "\r\n-------------------------------------\r\n\r\n\r\n";
        const std::size_t data = entry.find(heading);
        // Without a payload, the entry has no DATA heading at all.
        if (c.size < 0) {
            EXPECT_FALSE(p.payload);
            EXPECT_EQ(data, std::string::npos);
            continue;
        }
        ASSERT_TRUE(p.payload);
        EXPECT_TRUE(std::string(p.payload->begin(), p.payload->end()) == c.data)
            << "kept " << p.payload->size() << " bytes, expected " << c.data.size();
        ASSERT_NE(data, std::string::npos);
        // The section holds the payload as testing::CrLf renders it, then the closing rule line.
        EXPECT_TRUE(entry.substr(data + heading.size()) == testing::CrLf(c.data) + end) << "the log's DATA section";
    }
}

}  // namespace
}  // namespace trawlet

namespace trawlet {
namespace {

// Records how many packets each PacketsAdded call brings, so the test can see the batches that
// Gather and HandOver produce.
struct CountBatches final : PacketStoreObserver {
    void PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t) override
    {
        sizes.push_back(packets.size());
    }
    std::vector<std::size_t> sizes;
};

// The receive thread's way gives the store the same packets as Take, in
// batches: what was gathered goes at HandOver, or when a batch is full.
TEST(PacketIntake, GatheredPacketsReachTheStoreAtHandOverOrWhenABatchIsFull)
{
    PacketIntake one, gathering;
    AddDefaultRules(one.Filters());
    AddDefaultRules(gathering.Filters());
    CountBatches batches;
    PacketStore single, gathered({&batches});
    const std::size_t total = 2 * PacketIntake::kBatchSize;  // some dropped: one batch fills, one waits
    for (std::size_t i = 0; i < total; ++i) {
        auto d = DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2})
                     .Udp(static_cast<std::uint16_t>(1000 + i), 53)
                     .Bytes(std::string(i % 50, 'x'))
                     .Build();
        // Byte 9 is the IP protocol field; 1 turns the datagram into ICMP, which the default rules
        // drop on both ways.
        if (i % 7 == 3)
            d[9] = 1;  // ICMP: neither side keeps it
        const auto received = ReceivedDatagram::Of(d, static_cast<std::int32_t>(d.size()));
        one.Take(received, single);
        gathering.Gather(received, gathered);
    }
    // The count Take stored serves as the reference for the gathering way.
    const std::int32_t kept = single.Count();
    // About six in seven of the 2 × kBatchSize datagrams are kept, more than one batch, so exactly
    // one full batch went during Gather and the rest waits.
    EXPECT_EQ(gathered.Count(), static_cast<std::int32_t>(PacketIntake::kBatchSize)) << "a full batch went at once";
    gathering.HandOver(gathered);
    gathering.HandOver(gathered);  // nothing more gathered: nothing told
    ASSERT_EQ(gathered.Count(), kept);
    // One call of exactly kBatchSize packets, then one of the remainder at the first HandOver.
    EXPECT_EQ(batches.sizes, (std::vector<std::size_t>{PacketIntake::kBatchSize,
                                                       static_cast<std::size_t>(kept) - PacketIntake::kBatchSize}));
    // Same packets in the same order on both ways, datagram bytes included.
    for (std::int32_t i = 0; i < kept; ++i) {
        const CapturedPacket a = single.GetAt(i), b = gathered.GetAt(i);
        ASSERT_TRUE(a.udp && b.udp && a.datagram && b.datagram);
        EXPECT_EQ(a.udp->sourcePort, b.udp->sourcePort);
        EXPECT_EQ(a.payloadLength, b.payloadLength);
        EXPECT_TRUE(std::equal(a.datagram->begin(), a.datagram->end(), b.datagram->begin(), b.datagram->end()));
    }
}

// A rule changed while the receive thread gathers counts from its next
// datagram: the thread's copy of the rules follows every edit.
TEST(PacketIntake, GatheringFollowsTheRulesAsTheyChange)
{
    PacketIntake intake;
    AddDefaultRules(intake.Filters());
    PacketStore store;
    const auto d = DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(53, 53).Bytes("x").Build();
    const auto gather = [&] { intake.Gather(ReceivedDatagram::Of(d, static_cast<std::int32_t>(d.size())), store); };
    const struct {
        const char* change;
        std::function<void(FilterSet&)> apply;
        bool kept;
    } steps[] = {
        {"defaults", [](FilterSet&) {}, true},
        {"port 53 blocked", [](FilterSet& f) { f.portRules.Add(53, 0); }, false},
        {"port 53 passes again", [](FilterSet& f) { f.portRules.Remove(53); }, true},
        {"no catch-all", [](FilterSet& f) { f.ipRules.Remove("*.*.*.*"); }, false},
        {"one source passes", [](FilterSet& f) { f.ipRules.Add("10.0.0.1", 1); }, true},
        {"it is removed", [](FilterSet& f) { f.ipRules.Remove("10.0.0.1"); }, false},
    };
    // Counts the steps whose rules keep the datagram, since each step adds one datagram and hands
    // it over.
    std::int32_t expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        // The edit is made between two Gather calls, without a new intake.
        step.apply(intake.Filters());
        gather();
        intake.HandOver(store);
        expected += step.kept ? 1 : 0;
        EXPECT_EQ(store.Count(), expected);
    }
}

// The receive thread shows the program watch every TCP and UDP datagram,
// the filters' drops too: a DNS reply's names are learned at once; its flow
// and size go to the watch's resolver once the block is handed over (a
// flow's datagrams of one second as one sample), which counts them and
// names the flow. A kept packet carries its flow; a packet taken from a
// file carries none.
TEST(PacketIntake, TheReceiveThreadShowsEveryDatagramToTheProgramWatch)
{
    // Finds no owner for any socket, so the watch names nothing from sockets.
    struct NoSockets final : SocketOwnerSource {
        std::optional<SocketOwner> Find(std::uint8_t, const SocketEndpoint&, const SocketEndpoint&) override
        {
            return std::nullopt;
        }
    } sockets;
    ProgramWatch watch(&sockets);
    watch.Start();
    PacketIntake intake;
    intake.Filters().ipRules.Add("10.0.0.9", 0);  // blocked
    AddDefaultRules(intake.Filters());
    intake.WatchPrograms(&watch);
    PacketStore store;

    testing::DnsBuilder reply(0x8180, 1, 1);
    reply.Name("peer.example").Question();
    reply.Name("peer.example").Record(1, {10, 0, 0, 2});
    const auto answer = reply.Build();
    const auto dns = DatagramBuilder(17, {10, 0, 0, 53}, {10, 0, 0, 1})
                         .Udp(53, 40000)
                         .Bytes(std::string(answer.begin(), answer.end()))
                         .Build();
    const auto kept = DatagramBuilder(6, {10, 0, 0, 1}, {10, 0, 0, 2}).Tcp(40001, 443).Bytes("abc").Build();
    const auto dropped = DatagramBuilder(17, {10, 0, 0, 9}, {10, 0, 0, 9}).Udp(5000, 5001).Bytes("x").Build();
    // The timestamps lie 1 ns apart within one second, so the two kept datagrams of one flow fall
    // into one sample.
    const auto take = [&](const std::vector<std::uint8_t>& d, std::int64_t ns) {
        ReceivedDatagram received = ReceivedDatagram::Of(d, static_cast<std::int32_t>(d.size()));
        received.timestampNs = ns;
        intake.Gather(received, store);
    };
    take(dns, 1'000'000'000);
    take(kept, 1'000'000'001);
    take(kept, 1'000'000'002);
    take(dropped, 1'000'000'003);
    // Nothing is counted before HandOver, even though the DNS name is already learned.
    EXPECT_TRUE(watch.TrafficRows(1'500'000'000).empty()) << "counted when the block is handed over";
    intake.HandOver(store);

    ASSERT_EQ(store.Count(), 3) << "the filters still drop 10.0.0.9";
    // Index 1 is the first kept TCP datagram: the DNS reply is index 0 and the dropped one is
    // never stored.
    EXPECT_EQ(store.GetAt(1).flow.key, FlowOfPacket(6, {10, 0, 0, 1}, 40001, {10, 0, 0, 2}, 443).key);
    EXPECT_EQ(watch.Peers().NameOf(PeerAddress::Ipv4({10, 0, 0, 2})), "peer.example");
    std::uint64_t packets = 0, bytes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to ten seconds, since the counting appears only after HandOver and not
    // necessarily at once.
    while (packets < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        packets = bytes = 0;
        for (const ProgramTrafficRow& row : watch.TrafficRows(1'500'000'000)) {
            packets += row.packetsIn + row.packetsOut;
            bytes += row.bytesIn + row.bytesOut;
        }
    }
    // One DNS reply, two kept datagrams and the dropped one make four.
    EXPECT_EQ(packets, 4u) << "the dropped datagram too";
    EXPECT_EQ(bytes, dns.size() + 2 * kept.size() + dropped.size());
    while (watch.Lookup(store.GetAt(1).flow).state != FlowState::Resolved &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(watch.Lookup(store.GetAt(1).flow).state, FlowState::Resolved) << "the resolver was asked for the flow";

    // Take stands for a packet read from a file, stored at index 3 after the three gathered ones;
    // it carries no flow.
    intake.Take(ReceivedDatagram::Of(kept, static_cast<std::int32_t>(kept.size())), store);
    EXPECT_EQ(store.GetAt(3).flow.key.protocol, 0) << "a file's packet: no socket of ours to name";
}

}  // namespace
}  // namespace trawlet
