/*
 * Checks the payload's text forms: HexDumpText writes lines of hex bytes, a " | " bar and their
 * characters, AsciiDumpText shows zero bytes as '0', and HexBytesPerLine turns a width into bytes
 * per line.
 */
#include "packets/PacketDump.h"

#include <gtest/gtest.h>

#include <vector>

namespace trawlet {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PacketDump, HexLinesKeepTheSeparatorColumn)
{
    // First case: the fifth byte starts a new line padded by three spaces per missing byte,
    // keeping the bar in its column. Bytes 0x20, 0x0A, 0x7F and 0x80 show as '.', while 0x21 and
    // 0x7E show as themselves. A perLine of 0 or less gives one byte a line.
    struct Case {
        Bytes payload;
        int perLine;
        std::string expected;
    } cases[] = {
        {Bytes{0x41, 0x42, 0x43, 0x0A, 0x20}, 4, "41 42 43 0A | ABC.\r\n20          | .\r\n"},
        {Bytes{0x00, 0x01, 0xFF}, 4, "00 01 FF    | ...\r\n"},
        {Bytes{0x21, 0x7E, 0x7F, 0x80}, 2, "21 7E | !~\r\n7F 80 | ..\r\n"},
        {Bytes{0x61, 0x62}, 0, "61 | a\r\n62 | b\r\n"},  // too narrow: one byte a line
        {Bytes{0x61}, -3, "61 | a\r\n"},
        {Bytes{}, 14, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexDumpText(c.payload, c.perLine), c.expected) << c.perLine;
}

TEST(PacketDump, AsciiShowsZeroBytesAsTheDigitZero)
{
    EXPECT_EQ(AsciiDumpText(Bytes{0x48, 0x00, 0x49}), "H0I");
    EXPECT_EQ(AsciiDumpText(Bytes{0x0A, 0x01, 0xFF}), "\n\x01\xFF");
    EXPECT_EQ(AsciiDumpText(Bytes{}), "");
}

TEST(PacketDump, BytesPerLineFromWidth)
{
    // The 0 and −3 results are the widths the hex-dump table covers with one byte a line.
    EXPECT_EQ(HexBytesPerLine(510), 14);
    EXPECT_EQ(HexBytesPerLine(120), 1);
    EXPECT_EQ(HexBytesPerLine(119), 0);
    EXPECT_EQ(HexBytesPerLine(0), -3);
}

}  // namespace
}  // namespace trawlet
