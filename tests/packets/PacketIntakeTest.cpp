#include "packets/PacketIntake.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "packets/PacketStore.h"
#include "support/DatagramBuilder.h"

namespace trawlet {
namespace {

using testing::DatagramBuilder;

enum class Transport { None, Tcp, Udp };

struct Expected {
    Transport transport;
    std::int32_t payloadLength;
    std::string payloadPrefix;  // checked when the payload is present
};

struct IntakeCase {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::int32_t count;
    std::function<void(FilterSet&)> rules;      // on top of an empty set
    std::optional<Expected> expected;           // nullopt: dropped
    std::size_t bufferSize = 4096;              // the receive buffer handed over
};

void Defaults(FilterSet& f) { AddDefaultRules(f); }

std::vector<std::uint8_t> Udp(std::string_view data = "")
{
    return DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Bytes(data).Build();
}
std::vector<std::uint8_t> Tcp(std::string_view data = "", std::uint8_t flags = 0x18, std::uint8_t byte12 = 0x50)
{
    return DatagramBuilder(6, {10, 0, 0, 1}, {10, 0, 0, 2}).Tcp(40000, 80, flags, byte12).Bytes(data).Build();
}
std::int32_t Size(const std::vector<std::uint8_t>& d) { return static_cast<std::int32_t>(d.size()); }

std::vector<std::uint8_t> WithIpOption()
{
    // IHL 6: one option word, which the intake does not skip.
    auto d = DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Bytes({1, 1, 1, 0}).Udp(7, 9).Build();
    d[0] = 0x46;
    return d;
}

const std::string kTwelveOptionBytes = "OPTIONS12345";

std::vector<IntakeCase> Cases()
{
    const auto udp = Udp("payload");
    const auto tcpOptions = Tcp(kTwelveOptionBytes + std::string(48, 'd'), 0x18, 0x80);
    return {
        {"UDP with the default rules", udp, Size(udp), Defaults, Expected{Transport::Udp, 7, "payload"}},
        {"TCP with the default rules", Tcp("GET"), 43, Defaults, Expected{Transport::Tcp, 3, "GET"}},
        {"ICMP is dropped", DatagramBuilder(1, {10, 0, 0, 1}, {10, 0, 0, 2}).Bytes("ping").Build(), 24, Defaults,
         std::nullopt},
        {"empty rule lists drop everything", udp, Size(udp), [](FilterSet&) {}, std::nullopt},
        {"source blocked, destination passes",
         udp, Size(udp),
         [](FilterSet& f) {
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
        {"TCP options count as payload", tcpOptions, 100, Defaults, Expected{Transport::Tcp, 60, kTwelveOptionBytes}},
        {"IP options are not skipped", WithIpOption(), Size(WithIpOption()), Defaults,
         Expected{Transport::Udp, 4, std::string("\0\x08\xbe\xef", 4)}},  // the UDP header's tail
        {"reserved TCP bits: no transport header, port rules skipped", Tcp("xy", 0xC2, 0x80), 42,
         [](FilterSet& f) {
             f.ipRules.Add("*.*.*.*", 1);
             f.portRules.Add(0, 0);
         },
         Expected{Transport::None, 22, std::string("\x9c\x40\0\x50", 4)}},
        {"UDP of IP header only", DatagramBuilder(17, {1, 2, 3, 4}, {5, 6, 7, 8}).Build(), 20, Defaults,
         Expected{Transport::Udp, -8, ""}},
        {"failed receive over a buffer holding headers", udp, -1, Defaults, Expected{Transport::Udp, -29, ""}},
        {"empty receive into a zero buffer", {}, 0, Defaults, std::nullopt},
        {"buffer shorter than the headers reads zeros beyond it", Udp(), 28, Defaults,
         Expected{Transport::Udp, -2, ""}, 26},
        {"count beyond the buffer is cut at the buffer", udp, 4000, Defaults, Expected{Transport::Udp, 7, "payload"},
         udp.size()},
    };
}

CapturedPacket lastStored;
void Remember(const CapturedPacket* p)
{
    if (p)
        lastStored = *p;
}

TEST(PacketIntake, DecodeFilterAndStoreTable)
{
    for (const IntakeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        FilterSet filters;
        c.rules(filters);
        PacketStore store(Remember, &filters);
        lastStored = {};
        // An exact-size heap buffer, so that a read past its end is caught by ASan.
        std::vector<std::uint8_t> buffer(c.bufferSize, 0);
        std::copy_n(c.datagram.begin(), std::min(c.datagram.size(), buffer.size()), buffer.begin());
        IntakeDatagram(store, buffer, c.count);

        if (!c.expected) {
            EXPECT_EQ(store.Count(), 0);
            continue;
        }
        ASSERT_EQ(store.Count(), 1);
        const CapturedPacket& p = lastStored;
        ASSERT_TRUE(p.ip);
        EXPECT_EQ(p.tcp != nullptr, c.expected->transport == Transport::Tcp);
        EXPECT_EQ(p.udp != nullptr, c.expected->transport == Transport::Udp);
        EXPECT_EQ(p.payloadLength, c.expected->payloadLength);
        if (p.payloadLength < 0) {
            EXPECT_FALSE(p.payload);
        } else {
            ASSERT_TRUE(p.payload);
            ASSERT_EQ(p.payload->size(), static_cast<std::size_t>(p.payloadLength));
            const std::string prefix = c.expected->payloadPrefix;
            EXPECT_EQ(std::string(p.payload->begin(), p.payload->begin() + static_cast<long>(prefix.size())), prefix);
        }
    }
}

TEST(PacketIntake, DecodedFieldsReachTheStore)
{
    FilterSet filters;
    AddDefaultRules(filters);
    PacketStore store(nullptr, &filters);
    std::vector<std::uint8_t> buffer(4096, 0);
    const auto d = DatagramBuilder(6, {192, 168, 7, 1}, {8, 8, 4, 4}).Tcp(443, 51000, 0x11).Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    IntakeDatagram(store, buffer, 40);

    const CapturedPacket p = store.GetAt(0);
    ASSERT_TRUE(p.ip && p.tcp);
    EXPECT_STREQ(p.ip->sourceAddress, "192.168.7.1");
    EXPECT_STREQ(p.ip->destinationAddress, "8.8.4.4");
    EXPECT_EQ(p.ip->totalLength, 40);
    EXPECT_EQ(p.tcp->sourcePort, 443);
    EXPECT_EQ(p.tcp->destinationPort, 51000);
    EXPECT_EQ(p.tcp->fin, 1);
    EXPECT_EQ(p.tcp->ack, 1);
}

}  // namespace
}  // namespace trawlet
