/*
 * Checks that DecodeIpv6Header reads a raw 40-byte IPv6 header. A table drives the first eight
 * bytes, where the traffic class and flow label cross byte boundaries. A second test places the
 * two 16-byte addresses at offsets 8 and 24 and checks their bytes and their text forms.
 */
#include "packets/Ipv6HeaderInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace trawlet {
namespace {

struct HeaderCase {
    std::string name;
    // Traced for "DSCP EF": 0x6B 0x8A give version 6 and traffic class 0xB8, which is the low
    // nibble of one byte followed by the high nibble of the next. 0xB8 >> 2 is DSCP 46 and 0xB8 &
    // 3 is ECN 0. Then 0xA, 0xBC and 0xDE make flow label 0xABCDE, and 0x05DC is payload length
    // 1500.
    std::array<std::uint8_t, 8> first;  // version to hop limit
    unsigned trafficClass, dscp, ecn, flowLabel, payloadLength, nextHeader, hopLimit;
};

// Fields that straddle byte boundaries, at their extremes and with
// neighbours' bits set.
TEST(Ipv6HeaderInfo, FixedFieldsTable)
{
    const HeaderCase table[] = {
        {"all zero but the version", {0x60, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
        {"every bit set", {0x6F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, 0x3F, 3, 0xFFFFF, 0xFFFF, 0xFF, 0xFF},
        {"DSCP EF, ECT(0), a flow", {0x6B, 0x8A, 0xBC, 0xDE, 0x05, 0xDC, 6, 64}, 0xB8, 46, 0, 0xABCDE, 1500, 6, 64},
        {"ECN CE only", {0x60, 0x30, 0, 0, 0, 8, 17, 1}, 0x03, 0, 3, 0, 8, 17, 1},
        {"flow label's top bit", {0x60, 0x08, 0, 0, 0, 0, 59, 255}, 0, 0, 0, 0x80000, 0, 59, 255},
    };
    for (const HeaderCase& c : table) {
        SCOPED_TRACE(c.name);
        // The other 32 bytes stay zero, so the decoder reads a full header whose addresses are all
        // zeros.
        std::array<std::uint8_t, 40> bytes{};
        std::copy(c.first.begin(), c.first.end(), bytes.begin());
        const Ipv6HeaderInfo ip = DecodeIpv6Header(bytes.data());
        EXPECT_EQ(ip.version, 6);
        EXPECT_EQ(ip.trafficClass, c.trafficClass);
        EXPECT_EQ(ip.dscp, c.dscp);
        EXPECT_EQ(ip.ecn, c.ecn);
        EXPECT_EQ(ip.flowLabel, c.flowLabel);
        EXPECT_EQ(ip.payloadLength, c.payloadLength);
        EXPECT_EQ(ip.nextHeader, c.nextHeader);
        EXPECT_EQ(ip.hopLimit, c.hopLimit);
    }
}

TEST(Ipv6HeaderInfo, AddressesAndTheirTexts)
{
    // Only byte 0 is set, to 0x60, so the version reads 6 and every other fixed field is zero.
    std::array<std::uint8_t, 40> bytes{0x60};
    const Ipv6AddressBytes source{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55};
    const Ipv6AddressBytes destination{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb};
    std::copy(source.begin(), source.end(), bytes.begin() + 8);
    std::copy(destination.begin(), destination.end(), bytes.begin() + 24);
    const Ipv6HeaderInfo ip = DecodeIpv6Header(bytes.data());
    EXPECT_EQ(ip.source, source);
    EXPECT_EQ(ip.destination, destination);
    // The text drops leading zeros inside a group (0211 becomes 211) and writes the run of zero
    // groups as "::".
    EXPECT_STREQ(ip.sourceAddress, "fe80::211:22ff:fe33:4455");
    EXPECT_STREQ(ip.destinationAddress, "ff02::fb");
}

}  // namespace
}  // namespace trawlet
