/*
 * Tests IPv6 prefix rules: which texts ParseIpv6Prefix accepts, the text CanonicalIpv6Prefix
 * writes for each and that it parses back to the same address and length. It also checks which
 * addresses Ipv6PrefixMatches puts inside a prefix, and that a refused text leaves an earlier
 * prefix untouched.
 */
#include "filters/Ipv6Rule.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlet {
namespace {

struct RuleCase {
    std::string text;
    const char* canonical;  // nullptr: refused
};

TEST(Ipv6Rule, ValidityAndCanonicalTable)
{
    // A bare address and one with /128 are both written without a length. The length is plain
    // decimal up to 128, with leading zeros allowed. A rule with any address bit set past its
    // length is refused: the ninth bit of fe80 is set, so /8 fails and /9 passes, and ::1/127
    // fails for its last bit.
    const RuleCase table[] = {
        {"2001:db8::/32", "2001:db8::/32"},
        {"2001:DB8::/32", "2001:db8::/32"},
        {"2001:db8:0::/32", "2001:db8::/32"},
        {"2001:0db8:0000::/032", "2001:db8::/32"},
        {"fe80::/10", "fe80::/10"},
        {"fe80::/64", "fe80::/64"},
        {"::1", "::1"},
        {"::1/128", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"::/0", "::/0"},
        {"::", "::"},
        {"ff00::/8", "ff00::/8"},
        {"2001:db8::8000/113", "2001:db8::8000/113"},
        {"::ffff:10.0.0.0/104", "::ffff:10.0.0.0/104"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"", nullptr},
        {"/32", nullptr},
        {"2001:db8::/", nullptr},
        {"2001:db8::/129", nullptr},
        {"2001:db8::/1000", nullptr},
        {"2001:db8::/-1", nullptr},
        {"2001:db8::/+32", nullptr},
        {"2001:db8::/ 32", nullptr},
        {"2001:db8::/32/64", nullptr},
        {"2001:db8::/3x", nullptr},
        {"2001:db8::1/32", nullptr},
        {"fe80::/8", nullptr},
        {"fe80::/9", "fe80::/9"},
        {"::1/127", nullptr},
        {"1.2.3.4", nullptr},
        {"10.*.*.*", nullptr},
        {"*.*.*.*", nullptr},
        {"1.2.3.4/8", nullptr},
        {"2001:db8::*", nullptr},
        {"2001:db8:::/32", nullptr},
        {"hello", nullptr},
        {std::string("::1\0/8", 6), nullptr},
    };
    for (const RuleCase& c : table) {
        SCOPED_TRACE("rule \"" + c.text + "\"");
        Ipv6Prefix prefix;
        ASSERT_EQ(ParseIpv6Prefix(c.text, prefix), c.canonical != nullptr);
        if (c.canonical) {
            EXPECT_EQ(CanonicalIpv6Prefix(prefix), c.canonical);
            // The canonical text reads back as the same rule.
            Ipv6Prefix again;
            ASSERT_TRUE(ParseIpv6Prefix(CanonicalIpv6Prefix(prefix), again));
            EXPECT_EQ(again.address, prefix.address);
            EXPECT_EQ(again.length, prefix.length);
        }
    }
}

struct MatchCase {
    const char* rule;
    const char* address;
    bool matches;
};

TEST(Ipv6Rule, MatchTable)
{
    // Each prefix is checked at both edges. fe80::/10 covers fe80 to febf in the first group, so
    // fec0 and fe7f fall outside. The /113 from 8000 covers last groups 8000 to ffff, and the /127
    // covers ff00 and ff01 only.
    const MatchCase table[] = {
        {"2001:db8::/32", "2001:db8::1", true},
        {"2001:db8::/32", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"2001:db8::/32", "2001:db9::", false},
        {"2001:db8::/32", "2001:db7:ffff::", false},
        {"fe80::/10", "fe80::1", true},
        {"fe80::/10", "febf:ffff::1", true},
        {"fe80::/10", "fec0::1", false},
        {"fe80::/10", "fe7f::1", false},
        {"2001:db8::8000/113", "2001:db8::ffff", true},
        {"2001:db8::8000/113", "2001:db8::7fff", false},
        {"::1", "::1", true},
        {"::1", "::2", false},
        {"::1", "1::1", false},
        {"::/0", "::", true},
        {"::/0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"8000::/1", "8000::", true},
        {"8000::/1", "7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
        {"::ffff:10.0.0.0/104", "::ffff:10.200.3.4", true},
        {"::ffff:10.0.0.0/104", "::ffff:11.0.0.0", false},
        {"2001:db8::ff00/127", "2001:db8::ff01", true},
        {"2001:db8::ff00/127", "2001:db8::ff02", false},
    };
    for (const MatchCase& c : table) {
        SCOPED_TRACE(std::string(c.rule) + " against " + c.address);
        Ipv6Prefix prefix;
        Ipv6AddressBytes address{};
        // Both texts must parse, so a false result can only come from the match itself.
        ASSERT_TRUE(ParseIpv6Prefix(c.rule, prefix));
        ASSERT_TRUE(ParseIpv6Address(c.address, address));
        EXPECT_EQ(Ipv6PrefixMatches(prefix, address), c.matches);
    }
}

// fe80::1/10 has a bit set past its length and is refused; the prefix parsed before it must
// survive unchanged.
TEST(Ipv6Rule, RefusedTextLeavesThePrefix)
{
    Ipv6Prefix prefix;
    ASSERT_TRUE(ParseIpv6Prefix("fe80::/10", prefix));
    EXPECT_FALSE(ParseIpv6Prefix("fe80::1/10", prefix));
    EXPECT_EQ(CanonicalIpv6Prefix(prefix), "fe80::/10");
}

}  // namespace
}  // namespace trawlet
