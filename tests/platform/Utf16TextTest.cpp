/*
 * Tests the UTF-8 to UTF-16LE conversions: that names round-trip, the exact little-endian byte
 * layout including surrogate pairs, that malformed input in either direction becomes U+FFFD, and
 * that zero units and an odd trailing byte are dropped.
 */
#include "platform/Utf16Text.h"

#include <gtest/gtest.h>

namespace trawlet {
namespace {

std::string RoundTrip(const std::string& text)
{
    const auto units = Utf8ToUtf16Le(text);
    return Utf16LeToUtf8(units.data(), units.size());
}

TEST(Utf16TextTest, NamesSurviveTheRoundTrip)
{
    for (const std::string name : {"wlan0", "wlän0", "Gerät ✓", "𝄞 adapter", ""})
        EXPECT_EQ(RoundTrip(name), name);
}

TEST(Utf16TextTest, EncodesLittleEndianUnitsAndSurrogatePairs)
{
    // U+00E4 encodes as E4 00 and U+2713 as 13 27, low byte first.
    EXPECT_EQ(Utf8ToUtf16Le("aä✓"), (std::vector<std::uint8_t>{'a', 0, 0xE4, 0, 0x13, 0x27}));
    // U+1D11E splits into the surrogates D834 and DD1E, each stored low byte first.
    EXPECT_EQ(Utf8ToUtf16Le("𝄞"), (std::vector<std::uint8_t>{0x34, 0xD8, 0x1E, 0xDD}));
}

TEST(Utf16TextTest, BrokenInputBecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string back;
    };
    // The overlong pair yields one U+FFFD per byte, and the encoded surrogate yields three.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"cut sequence at the end", "a\xC3", "a\xEF\xBF\xBD"},
        {"overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Latin-1 byte", "caf\xE9", "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip(c.utf8), c.back) << c.name;

    // A high surrogate followed by a plain unit becomes one U+FFFD, and the 'x' is kept.
    const std::uint8_t loneHigh[] = {0x34, 0xD8, 'x', 0};
    EXPECT_EQ(Utf16LeToUtf8(loneHigh, sizeof loneHigh), "\xEF\xBF\xBDx");
    const std::uint8_t loneLow[] = {0x1E, 0xDD};
    EXPECT_EQ(Utf16LeToUtf8(loneLow, sizeof loneLow), "\xEF\xBF\xBD");
}

TEST(Utf16TextTest, ZeroUnitsAndAnOddTrailingByteAreDropped)
{
    // Reads as 'w', NUL, 'l', NUL, then a lone 'x' byte that cannot form a unit.
    const std::uint8_t units[] = {'w', 0, 0, 0, 'l', 0, 0, 0, 'x'};
    EXPECT_EQ(Utf16LeToUtf8(units, sizeof units), "wl");
}

}  // namespace
}  // namespace trawlet
