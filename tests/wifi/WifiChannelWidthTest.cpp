/*
 * Checks WifiChannelSpanOf, which turns a primary frequency and a beacon's element bytes into a
 * span of width, centre and second-segment centre, all in MHz. The builders Ht, Vht and He6
 * produce whole elements, and Join puts an SSID element before them so the parser must step over
 * an element it does not use. The table covers each source of width, cases where a later element
 * cannot widen what an earlier one allowed, and elements too short to read. The last test goes
 * through the BSSID-entry form, whose frequency comes in thousandths of a MHz and whose elements
 * follow 12 fixed bytes.
 */
#include "wifi/WifiChannelWidth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace trawlet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte by byte: GCC 12 warns falsely about ranges inserted into small vectors.
void Append(Bytes& to, const Bytes& more)
{
    for (const std::uint8_t b : more)
        to.push_back(b);
}

// HT Operation: primary channel, then secondary offset and STA width bits.
Bytes Ht(std::uint8_t primary, std::uint8_t info)
{
    // Element id 61 with length 22 gives 24 bytes; only the primary channel and the info byte are
    // set, and the other 20 body bytes stay zero.
    Bytes e(24, 0);
    e[0] = 61;
    e[1] = 22;
    e[2] = primary;
    e[3] = info;
    return e;
}

// VHT Operation: width, segment 0, segment 1, basic MCS set.
Bytes Vht(std::uint8_t width, std::uint8_t segment0, std::uint8_t segment1)
{
    // Length 5 covers the three channel bytes, then two bytes of basic MCS set.
    return {192, 5, width, segment0, segment1, 0xfc, 0xff};
}

// HE Operation with a 6 GHz Operation Information (after a VHT information
// and a co-hosted indicator when `withOptional`).
Bytes He6(std::uint8_t control, std::uint8_t primary, std::uint8_t segment0, std::uint8_t segment1,
          bool withOptional = false)
{
    Bytes body = {36, 0x00, withOptional ? std::uint8_t{0xc0} : std::uint8_t{0x00}, 0x02, 0x01, 0xfc, 0xff};
    if (withOptional)
        Append(body, {1, 99, 0, 7});  // VHT info saying something else, then the indicator
    Append(body, {primary, control, segment0, segment1, 0x06});
    // The body is at most 16 bytes, so its size fits the one-byte length.
    Bytes e = {255, static_cast<std::uint8_t>(body.size())};
    Append(e, body);
    return e;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all = {0, 4, 'n', 'a', 'm', 'e'};  // an SSID first, as in every beacon
    for (const Bytes& part : parts)
        Append(all, part);
    return all;
}

TEST(WifiChannelWidth, FromTheOperationElements)
{
    struct Case {
        const char* name;
        std::uint32_t primaryMhz;
        Bytes elements;
        WifiChannelSpan expected;
    };
    // Centres follow 5000 + 5 × channel at 5 GHz and 5950 + 5 × channel at 6 GHz: segment 42 gives
    // 5210, segment 50 gives 5250, segment 155 a second 80 MHz piece at 5775, 6 GHz segment 15
    // gives 6025. At 2.4 GHz a secondary above or below moves the centre 10 MHz, so 2412 becomes
    // 2422.
    const Case cases[] = {
        {"no operation element: 20 MHz", 2437, Join({}), {20, 2437, 0}},
        {"HT 20 only", 2412, Join({Ht(1, 0x00)}), {20, 2412, 0}},
        {"HT secondary above", 2412, Join({Ht(1, 0x05)}), {40, 2422, 0}},
        {"HT secondary below", 2462, Join({Ht(11, 0x07)}), {40, 2452, 0}},
        {"HT secondary named but 20 MHz only", 2412, Join({Ht(1, 0x01)}), {20, 2412, 0}},
        {"VHT 80", 5180, Join({Ht(36, 0x05), Vht(1, 42, 0)}), {80, 5210, 0}},
        {"VHT 160 by segment 1", 5180, Join({Ht(36, 0x05), Vht(1, 42, 50)}), {160, 5250, 0}},
        {"VHT 80+80", 5180, Join({Ht(36, 0x05), Vht(1, 42, 155)}), {160, 5210, 5775}},
        {"VHT deprecated 160", 5180, Join({Ht(36, 0x05), Vht(2, 50, 0)}), {160, 5250, 0}},
        {"VHT width 0 leaves HT's 40", 5180, Join({Ht(36, 0x05), Vht(0, 0, 0)}), {40, 5190, 0}},
        {"VHT over an HT 20 channel stays 20", 5180, Join({Ht(36, 0x00), Vht(1, 42, 0)}), {20, 5180, 0}},
        {"HE 6 GHz 20", 5955, Join({He6(0, 1, 1, 0)}), {20, 5955, 0}},
        {"HE 6 GHz 40", 5955, Join({He6(1, 1, 3, 0)}), {40, 5965, 0}},
        {"HE 6 GHz 80", 5975, Join({He6(2, 5, 7, 0)}), {80, 5985, 0}},
        {"HE 6 GHz 160", 5975, Join({He6(3, 5, 7, 15)}), {160, 6025, 0}},
        {"HE 6 GHz after its optional fields", 5975, Join({He6(2, 5, 7, 0, true)}), {80, 5985, 0}},
        {"a cut HT element is not read", 2412, Join({Bytes{61, 22, 1, 0x05}}), {20, 2412, 0}},
        {"a short VHT element leaves HT's 40", 5180, Join({Ht(36, 0x05), Bytes{192, 2, 1, 42}}), {40, 5190, 0}},
        {"HE without 6 GHz information falls back",
         5180,
         Join({Ht(36, 0x05), Vht(1, 42, 0), Bytes{255, 7, 36, 0, 0, 0, 1, 0xfc, 0xff}}),
         {80, 5210, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WifiChannelSpanOf(c.primaryMhz, c.elements), c.expected);
    }
}

TEST(WifiChannelWidth, OverABssidEntrysIes)
{
    Bytes ies(12, 0);  // timestamp, beacon interval, capabilities
    Append(ies, Ht(6, 0x07));
    EXPECT_EQ(WifiChannelSpanOfBssidExIes(2437000, ies), (WifiChannelSpan{40, 2427, 0}));
    // Five bytes do not reach past the 12 fixed fields, so no element is read and the span stays
    // 20 MHz at 2437.
    EXPECT_EQ(WifiChannelSpanOfBssidExIes(2437000, Bytes(5, 0)), (WifiChannelSpan{20, 2437, 0}));
}

}  // namespace
}  // namespace trawlet
