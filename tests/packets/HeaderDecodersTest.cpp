/*
 * Checks the IPv4, TCP and UDP header decoders against tables of small byte patches. Each case
 * starts from an all-zero buffer of the header's size, writes its patches and decodes. It then
 * compares named fields through getters built by FIELD, widened to long long so one Field type
 * serves every header. Addresses are checked apart, as dotted text.
 */
#include "packets/HeaderDecoders.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace trawlet {
namespace {

template <typename Header>
struct Field {
    const char* name;
    std::function<long long(const Header&)> get;
    long long expected;
};

// Turns the member name into a string for the failure message and builds a getter that reads that
// member.
#define FIELD(Header, f, value)                                                \
    Field<Header>                                                              \
    {                                                                          \
#f, [](const Header& h) { return static_cast<long long>(h.f); }, value \
    }

struct Patch {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

template <typename Header>
struct DecodeCase {
    const char* name;
    std::vector<Patch> patches;  // applied to an all-zero header
    std::vector<Field<Header>> fields;
};

// Every patch must end within Size bytes of the buffer. Decode is called with a pointer to those
// Size bytes.
template <typename Header, std::size_t Size, typename Decode>
void RunTable(const std::vector<DecodeCase<Header>>& table, Decode decode)
{
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // The buffer is zero-initialized, so any field a case does not patch decodes as 0.
        std::array<std::uint8_t, Size> bytes{};
        for (const Patch& p : c.patches)
            std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.offset);
        const Header h = decode(bytes.data());
        for (const auto& f : c.fields)
            EXPECT_EQ(f.get(h), f.expected) << f.name;
    }
}

using Ip = IpHeaderInfo;
using Tcp = TcpHeaderInfo;
using Udp = UdpHeaderInfo;

TEST(HeaderDecoders, IpHeaderTable)
{
    // At byte 1, 0xE0 is precedence 7; 0x14 sets 0x10 for low delay and 0x04 for high reliability;
    // 0x0B sets 0x08 for high throughput, and its low bits 0x02 and 0x01 are ignored. At byte 6,
    // 0x20B9 is the more-fragments bit plus offset 0xB9 = 185.
    const std::vector<DecodeCase<Ip>> table = {
        {"version and IHL", {{0, {0x45}}}, {FIELD(Ip, version, 4), FIELD(Ip, headerLength, 5)}},
        {"precedence 7 only",
         {{1, {0xE0}}},
         {FIELD(Ip, precedence, 7), FIELD(Ip, lowDelay, 0), FIELD(Ip, highThroughput, 0),
          FIELD(Ip, highReliability, 0)}},
        {"delay and reliability",
         {{1, {0x14}}},
         {FIELD(Ip, precedence, 0), FIELD(Ip, lowDelay, 1), FIELD(Ip, highThroughput, 0),
          FIELD(Ip, highReliability, 1)}},
        {"throughput; low two bits ignored",
         {{1, {0x0B}}},
         {FIELD(Ip, highThroughput, 1), FIELD(Ip, highReliability, 0)}},
        {"don't fragment",
         {{6, {0x40, 0x00}}},
         {FIELD(Ip, dontFragment, 1), FIELD(Ip, moreFragments, 0), FIELD(Ip, reservedFlag, 0),
          FIELD(Ip, fragmentOffset, 0)}},
        {"more fragments at 185",
         {{6, {0x20, 0xB9}}},
         {FIELD(Ip, moreFragments, 1), FIELD(Ip, dontFragment, 0), FIELD(Ip, fragmentOffset, 185)}},
        {"all flag bits and the largest offset",
         {{6, {0xFF, 0xFF}}},
         {FIELD(Ip, reservedFlag, 1), FIELD(Ip, dontFragment, 1), FIELD(Ip, moreFragments, 1),
          FIELD(Ip, fragmentOffset, 0x1FFF)}},
        {"16-bit fields big-endian",
         {{2, {0x00, 0x3C, 0xAB, 0xCD}}, {10, {0xFF, 0xFE}}},
         {FIELD(Ip, totalLength, 60), FIELD(Ip, identification, 0xABCD), FIELD(Ip, checksum, 0xFFFE)}},
        {"ttl and protocol", {{8, {128, 17}}}, {FIELD(Ip, ttl, 128), FIELD(Ip, protocol, 17)}},
    };
    RunTable<Ip, 20>(table, DecodeIpHeader);
}

TEST(HeaderDecoders, AddressTexts)
{
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        const char* text;
    } cases[] = {
        {{10, 0, 0, 1}, "10.0.0.1"},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{192, 168, 100, 9}, "192.168.100.9"},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 20> bytes{};
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + 12);
        std::copy(c.bytes.rbegin(), c.bytes.rend(), bytes.begin() + 16);
        const Ip h = DecodeIpHeader(bytes.data());
        EXPECT_STREQ(h.sourceAddress, c.text);
        std::string reversed = std::to_string(c.bytes[3]) + "." + std::to_string(c.bytes[2]) + "." +
                               std::to_string(c.bytes[1]) + "." + std::to_string(c.bytes[0]);
        EXPECT_EQ(std::string(h.destinationAddress), reversed);
    }
}

TEST(HeaderDecoders, TcpHeaderTable)
{
    // In byte 12, 0x50 is data offset 5. 0x18 in byte 13 sets ACK (0x10) and PSH (0x08). In
    // 0x80C2, reserved is the low nibble 0 followed by the top two bits 11, giving 3, and 0x02 is
    // SYN. In 0x5F25, reserved is the nibble 1111 followed by the bits 00, giving 60, and 0x25
    // sets urgent, reset and fin.
    const std::vector<DecodeCase<Tcp>> table = {
        {"ports, sequence and acknowledgement",
         {{0, {0x00, 0x35, 0xC3, 0x50}}, {4, {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}}},
         {FIELD(Tcp, sourcePort, 53), FIELD(Tcp, destinationPort, 50000), FIELD(Tcp, sequenceNumber, 256),
          FIELD(Tcp, acknowledgementNumber, 0xFFFFFFFE)}},
        {"offset 5 with ACK and PSH",
         {{12, {0x50, 0x18}}},
         {FIELD(Tcp, dataOffset, 5), FIELD(Tcp, reserved, 0), FIELD(Tcp, ack, 1), FIELD(Tcp, push, 1),
          FIELD(Tcp, urgent, 0), FIELD(Tcp, reset, 0), FIELD(Tcp, syn, 0), FIELD(Tcp, fin, 0)}},
        {"offset 8, reserved 3, SYN",
         {{12, {0x80, 0xC2}}},
         {FIELD(Tcp, dataOffset, 8), FIELD(Tcp, reserved, 3), FIELD(Tcp, syn, 1), FIELD(Tcp, urgent, 0),
          FIELD(Tcp, ack, 0), FIELD(Tcp, push, 0), FIELD(Tcp, reset, 0), FIELD(Tcp, fin, 0)}},
        {"reserved from the low nibble of byte 12",
         {{12, {0x5F, 0x25}}},
         {FIELD(Tcp, dataOffset, 5), FIELD(Tcp, reserved, 60), FIELD(Tcp, urgent, 1), FIELD(Tcp, reset, 1),
          FIELD(Tcp, fin, 1), FIELD(Tcp, ack, 0)}},
        {"window, checksum, urgent pointer",
         {{14, {0xFF, 0xFF, 0x12, 0x34, 0x00, 0x07}}},
         {FIELD(Tcp, window, 65535), FIELD(Tcp, checksum, 0x1234), FIELD(Tcp, urgentPointer, 7)}},
    };
    RunTable<Tcp, 20>(table, DecodeTcpHeader);
}

TEST(HeaderDecoders, UdpHeaderTable)
{
    // The second case has no patches, so every field reads 0.
    const std::vector<DecodeCase<Udp>> table = {
        {"all four fields",
         {{0, {0x00, 0x35, 0xFF, 0xFF, 0x00, 0x1C, 0xAB, 0xCD}}},
         {FIELD(Udp, sourcePort, 53), FIELD(Udp, destinationPort, 65535), FIELD(Udp, length, 28),
          FIELD(Udp, checksum, 0xABCD)}},
        {"zero bytes give zero fields", {}, {FIELD(Udp, sourcePort, 0), FIELD(Udp, length, 0)}},
    };
    RunTable<Udp, 8>(table, DecodeUdpHeader);
}

}  // namespace
}  // namespace trawlet
