/*
 * Tests the IPv6 short-text formatter and parser. A hand table pins the formatting of zero runs
 * and IPv4 tails, and an exhaustive loop compares the formatter with inet_ntop over every
 * zero-group pattern, parsing each text back. A parse table is checked against inet_pton, and a
 * final test checks that a refused text leaves the output bytes untouched.
 */
#include "filters/Ipv6Address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace trawlet {
namespace {

using Groups = std::array<std::uint16_t, 8>;

// Lays the eight groups out high byte first, as in network order: 0x2001 becomes bytes 0x20, 0x01.
Ipv6AddressBytes FromGroups(const Groups& groups)
{
    Ipv6AddressBytes bytes{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
    }
    return bytes;
}

// Formats into a buffer of kIpv6AddressTextSize and copies the text up to the terminating zero the
// formatter writes.
std::string Text(const Ipv6AddressBytes& bytes)
{
    char text[kIpv6AddressTextSize];
    FormatIpv6Address(bytes.data(), text);
    return text;
}

struct FormatCase {
    Groups groups;
    const char* text;
};

TEST(Ipv6Address, ShortTextTable)
{
    const FormatCase table[] = {
        // Leading zeros dropped, lower case.
        {{0x2001, 0x0db8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0x0001}, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:1"},
        // The longest run is shortened...
        {{0x2001, 0x0db8, 0, 0, 0, 0, 2, 1}, "2001:db8::2:1"},
        {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},
        // ...the first of equal runs...
        {{0x2001, 0x0db8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
        // ...and a single zero group never.
        {{0x2001, 0x0db8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
        {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7:0"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, "0:1:2:3:4:5:6:7"},
        {{1, 2, 3, 4, 5, 6, 0, 0}, "1:2:3:4:5:6::"},
        {{0, 0, 1, 2, 3, 4, 5, 6}, "::1:2:3:4:5:6"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0xfe80, 0, 0, 0, 0x0211, 0x22ff, 0xfe33, 0x4455}, "fe80::211:22ff:fe33:4455"},
        {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        // IPv4-mapped addresses end in dotted decimal...
        {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "::ffff:192.0.2.1"},
        {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "::ffff:0.0.0.0"},
        {{0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff}, "::ffff:255.255.255.255"},
        // ...other addresses that carry one do not.
        {{0, 0, 0, 0, 0, 0, 0xc000, 0x0201}, "::c000:201"},
        {{0x64, 0xff9b, 0, 0, 0, 0, 0xc000, 0x0221}, "64:ff9b::c000:221"},
        {{0, 0, 0, 0, 0xffff, 0, 0xc000, 0x0201}, "::ffff:0:c000:201"},
        {{0, 0, 0, 0, 1, 0xffff, 0xc000, 0x0201}, "::1:ffff:c000:201"},
    };
    for (const FormatCase& c : table)
        EXPECT_EQ(Text(FromGroups(c.groups)), c.text);
}

// Every arrangement of zero and non-zero groups, against the C library's
// formatter. It also writes deprecated IPv4-compatible addresses (::a.b.c.d)
// in dotted decimal, which the short text does not: those are left out.
TEST(Ipv6Address, ShortTextAgreesWithInetNtop)
{
    // Non-zero values with leading zeros of different lengths (0x10, 0xabc, 0x0100) and the
    // extremes 1 and 0xffff.
    const std::uint16_t values[] = {1, 0x10, 0xabc, 0xffff, 0x0100};
    // Bit i of zeros makes group i zero, so the 256 masks give every arrangement, and each is
    // tried with the five rotations of values. Mask 0x05, for example, zeroes groups 0 and 2.
    for (unsigned zeros = 0; zeros < 256; ++zeros) {
        for (unsigned v = 0; v < std::size(values); ++v) {
            Groups groups{};
            for (unsigned i = 0; i < 8; ++i)
                groups[i] = (zeros >> i & 1) ? 0 : values[(v + i) % std::size(values)];
            // With mask bits 0 to 5 set, groups 0 to 5 are zero; if group 6 is then non-zero,
            // inet_ntop would print a dotted tail.
            const bool compatible = (zeros & 0x3F) == 0x3F && groups[6] != 0;
            if (compatible)
                continue;
            const Ipv6AddressBytes bytes = FromGroups(groups);
            char expected[INET6_ADDRSTRLEN];
            ASSERT_NE(inet_ntop(AF_INET6, bytes.data(), expected, sizeof expected), nullptr);
            SCOPED_TRACE(expected);
            const std::string text = Text(bytes);
            EXPECT_EQ(text, expected);
            Ipv6AddressBytes back{};
            // The short text must also parse back to the very same bytes.
            ASSERT_TRUE(ParseIpv6Address(text, back));
            EXPECT_EQ(back, bytes);
        }
    }
}

struct ParseCase {
    std::string text;
    const char* shortText;  // nullptr: refused
};

// Validity and value against the C library's parser for every text.
TEST(Ipv6Address, ParseTable)
{
    const ParseCase table[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"2001:DB8::1", "2001:db8::1"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"fE80::aBcD", "fe80::abcd"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"::FFFF:10.1.2.3", "::ffff:10.1.2.3"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        {"::1.2.3.4", "::102:304"},
        {"1::255.255.255.255", "1::ffff:ffff"},
        {"", nullptr},
        {":", nullptr},
        {":::", nullptr},
        {"1:::2", nullptr},
        {"1::2::3", nullptr},
        {":1::2", nullptr},
        {"1::2:", nullptr},
        {"1:2:3:4:5:6:7", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1:2:3:4:5:6:7:8::", nullptr},
        {"::1:2:3:4:5:6:7:8", nullptr},
        {"12345::", nullptr},
        {"g::", nullptr},
        {"::1 ", nullptr},
        {" ::1", nullptr},
        {"fe80::1%eth0", nullptr},
        {"1.2.3.4", nullptr},
        {"*.*.*.*", nullptr},
        {"::1.2.3", nullptr},
        {"::1.2.3.4.5", nullptr},
        {"::256.1.1.1", nullptr},
        {"::01.1.1.1", nullptr},
        {"::1.2.3.4:5", nullptr},
        {"1.2.3.4::", nullptr},
        {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
        {"::1..2.3", nullptr},
        {"::+1", nullptr},
        {std::string("::1\0", 4), nullptr},
    };
    for (const ParseCase& c : table) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        Ipv6AddressBytes parsed{};
        Ipv6AddressBytes oracle{};
        // inet_pton reads c_str() and stops at an embedded zero, so it would take "::1\0" as
        // "::1". The find makes the oracle refuse any text containing one, as ParseIpv6Address
        // does when given the whole string.
        const bool libraryAccepts =
            inet_pton(AF_INET6, c.text.c_str(), oracle.data()) == 1 && c.text.find('\0') == std::string::npos;
        ASSERT_EQ(ParseIpv6Address(c.text, parsed), c.shortText != nullptr);
        EXPECT_EQ(libraryAccepts, c.shortText != nullptr);
        if (c.shortText) {
            EXPECT_EQ(Text(parsed), c.shortText);
            // The parsed bytes are also checked against inet_pton's own result, not only through
            // the formatter.
            EXPECT_EQ(parsed, oracle);
        }
    }
}

TEST(Ipv6Address, RefusedTextLeavesTheAddress)
{
    Ipv6AddressBytes address{};
    // Filled with 0x5A so that any byte written by the refused parse would show.
    address.fill(0x5A);
    const Ipv6AddressBytes before = address;
    EXPECT_FALSE(ParseIpv6Address("1:2:3:4:5:6:7", address));
    EXPECT_EQ(address, before);
}

}  // namespace
}  // namespace trawlet
