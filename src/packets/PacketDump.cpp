/*
 * Renders payload bytes as text: either a character-for-character copy, or a hex dump whose line
 * width HexBytesPerLine derives from a pixel width.
 */
#include "packets/PacketDump.h"

#include <algorithm>

namespace trawlet {

std::string AsciiDumpText(const PacketPayload& payload)
{
    std::string text(payload.begin(), payload.end());
    std::replace(text.begin(), text.end(), '\0', '0');
    return text;
}

std::string HexDumpText(const PacketPayload& payload, int bytesPerLine)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t n = static_cast<std::size_t>(std::max(bytesPerLine, 1));
    std::string text;
    text.reserve(payload.size() * 4 + (payload.size() / n + 1) * (n * 3 + 4));
    for (std::size_t start = 0; start < payload.size(); start += n) {
        // With n = 4 and 5 bytes, the second line has count 1. It gets 9 spaces of padding before
        // "| ".
        const std::size_t count = std::min(n, payload.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = payload[start + i];
            text += kDigits[b >> 4];
            text += kDigits[b & 0x0F];
            text += ' ';
        }
        text.append((n - count) * 3, ' ');
        text += "| ";
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = payload[start + i];
            // Space (0x20) falls outside this range, so it also shows as '.'.
            text += (b >= 0x21 && b <= 0x7E) ? static_cast<char>(b) : '.';
        }
        text += "\r\n";
    }
    return text;
}

int HexBytesPerLine(int width)
{
    // Width 690 gives 20 bytes. Widths under 120 give 0 or less, which HexDumpText raises to 1.
    return (width - 90) / 30;
}

}  // namespace trawlet
