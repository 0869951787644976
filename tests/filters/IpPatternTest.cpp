/*
 * Checks IsValidIpPattern and ParseIpPattern against one table of texts, with W as the wildcard
 * octet. Validity is strict, while parsing takes the first four dot-separated fields, skipping
 * empty ones, and reads each as atoi would: "1*" gives 1 and "a" gives 0.
 */
#include "filters/IpPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlet {
namespace {

struct PatternCase {
    std::string text;
    bool valid;
    bool parses;
    IpOctets octets;  // meaningful when parses
};

constexpr std::int16_t W = kWildcardOctet;

// The two functions differ on purpose: validity is strict, parsing reads any
// four fields the way atoi does.
const PatternCase kPatterns[] = {
    {"*.*.*.*", true, true, {W, W, W, W}},
    {"10.0.*.*", true, true, {10, 0, W, W}},
    {"192.168.001.5", true, true, {192, 168, 1, 5}},
    {"1..2.3.4", true, true, {1, 2, 3, 4}},
    {".1.2.3.4.", true, true, {1, 2, 3, 4}},
    {"255.255.255.255", true, true, {255, 255, 255, 255}},
    {"0.0.0.0", true, true, {0, 0, 0, 0}},
    {"", false, false, {}},
    {"....", false, false, {}},
    {"1.2.3", false, false, {}},
    {"1.2.3.4.5", false, true, {1, 2, 3, 4}},
    {"256.1.1.1", false, true, {256, 1, 1, 1}},
    {"0001.1.1.1", false, true, {1, 1, 1, 1}},
    {"1.2.3.-4", false, true, {1, 2, 3, -4}},
    {"**.1.1.1", false, true, {0, 1, 1, 1}},
    {"1*.2.3.4", false, true, {1, 2, 3, 4}},
    {"a.b.c.d", false, true, {0, 0, 0, 0}},
    {"1. 2.3.4", false, true, {1, 2, 3, 4}},
    {"1.2 .3.4", false, true, {1, 2, 3, 4}},
    {"99999.1.1.1", false, true, {static_cast<std::int16_t>(99999), 1, 1, 1}},
    {std::string("1.2\0.3.4", 8), false, true, {1, 2, 3, 4}},
};

TEST(IpPattern, ValidityAndParseTable)
{
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE("pattern \"" + c.text + "\"");
        EXPECT_EQ(IsValidIpPattern(c.text), c.valid);
        IpOctets octets{};
        ASSERT_EQ(ParseIpPattern(c.text, octets), c.parses);
        // Octets are compared only for rows that parse. "1.2\0.3.4" shows that both functions read
        // the whole string, past the embedded zero: it is invalid yet parses to 1, 2, 3, 4.
        if (c.parses) {
            EXPECT_EQ(octets, c.octets);
        }
    }
}

}  // namespace
}  // namespace trawlet
