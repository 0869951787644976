/*
 * Formats and parses IPv6 addresses in their text form. FormatIpv6Address writes lowercase hex
 * groups without leading zeros and shortens the longest run of two or more zero groups to "::". It
 * writes IPv4-mapped addresses as "::ffff:" followed by a dotted quad. ParseIpv6Address splits the
 * text at one "::" and parses the groups on each side with ParseGroups, which hands a trailing
 * dotted quad to ParseDotted. It then right-aligns the tail groups so that the gap is filled with
 * zeros.
 */
#include "filters/Ipv6Address.h"

#include <cstddef>

namespace trawlet {
namespace {

constexpr int kGroups = 8;
constexpr char kHexDigits[] = "0123456789abcdef";

using Groups = std::array<std::uint16_t, kGroups>;

char* WriteDecimal(unsigned value, char* out)
{
    if (value >= 100)
        *out++ = static_cast<char>('0' + value / 100);
    if (value >= 10)
        *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// Prints the group's hex digits from the first non-zero one, always at least one: 0x00a0 gives
// "a0" and 0 gives "0".
char* WriteGroup(std::uint16_t group, char* out)
{
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = group >> shift & 0xFU;
        if (digit != 0 || started || shift == 0) {
            *out++ = kHexDigits[digit];
            started = true;
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four decimal fields of 0 to 255, no leading zeros, into two groups.
bool ParseDotted(std::string_view text, std::uint16_t& high, std::uint16_t& low)
{
    std::array<unsigned, 4> octets{};
    std::size_t field = 0, digits = 0;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0 || ++field == octets.size())
                return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // A second digit after a leading 0 is refused, so "01" fails while "0" and "10" pass.
            if (digits == 1 && octets[field] == 0)
                return false;
            octets[field] = octets[field] * 10 + static_cast<unsigned>(c - '0');
            if (++digits > 3 || octets[field] > 255)
                return false;
        } else {
            return false;
        }
    }
    if (digits == 0 || field != octets.size() - 1)
        return false;
    high = static_cast<std::uint16_t>(octets[0] << 8 | octets[1]);
    low = static_cast<std::uint16_t>(octets[2] << 8 | octets[3]);
    return true;
}

// The colon-separated groups of `part` appended to `groups` from `count` on.
// Only the last part of an address may end in a dotted IPv4 address.
bool ParseGroups(std::string_view part, bool last, Groups& groups, int& count)
{
    if (part.empty())
        return true;
    std::size_t pos = 0;
    while (true) {
        const std::size_t colon = part.find(':', pos);
        const std::string_view piece = part.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
        if (piece.find('.') != std::string_view::npos) {
            // A dotted quad must be the last piece of the last part and needs two free groups, so
            // at most six groups may come before it.
            if (!last || colon != std::string_view::npos || count > kGroups - 2)
                return false;
            if (!ParseDotted(piece, groups[count], groups[count + 1]))
                return false;
            count += 2;
            return true;
        }
        // An empty piece comes from a lone leading, trailing or doubled colon; the count check
        // stops a ninth group before it is written.
        if (piece.empty() || piece.size() > 4 || count == kGroups)
            return false;
        unsigned value = 0;
        for (char c : piece) {
            const int digit = HexValue(c);
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<std::uint16_t>(value);
        if (colon == std::string_view::npos)
            return true;
        pos = colon + 1;
    }
}

}  // namespace

// Writes at most 39 characters and a NUL: eight four-digit groups and seven colons.
void FormatIpv6Address(const std::uint8_t* address, char* out)
{
    Groups groups{};
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);

    const bool mapped =
        groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped) {
        for (char c : std::string_view("::ffff:"))
            *out++ = c;
        for (int i = 12; i < 16; ++i) {
            out = WriteDecimal(address[i], out);
            if (i < 15)
                *out++ = '.';
        }
        *out = '\0';
        return;
    }

    // The longest run of zero groups; a later run must be longer to win.
    int bestStart = -1, bestLength = 0;
    for (int i = 0; i < kGroups;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < kGroups && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    // A single zero group is written as "0", never as "::".
    if (bestLength < 2)
        bestStart = -1;

    for (int i = 0; i < kGroups; ++i) {
        if (i == bestStart) {
            *out++ = ':';
            *out++ = ':';
            i += bestLength - 1;
            continue;
        }
        // Trace for groups 1:0:0:2:0:0:0:3: the run at 4 (length 3) beats the one at 1 (length 2).
        // Groups 0 to 3 give "1:0:0:2", index 4 writes "::" and skips to 7, and index 7 needs no
        // colon, giving "1:0:0:2::3".
        if (i > 0 && i != bestStart + bestLength)
            *out++ = ':';
        out = WriteGroup(groups[i], out);
    }
    *out = '\0';
}

bool ParseIpv6Address(std::string_view text, Ipv6AddressBytes& address)
{
    Groups head{}, tail{};
    int headCount = 0, tailCount = 0;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!ParseGroups(text, true, head, headCount) || headCount != kGroups)
            return false;
    } else {
        const std::string_view after = text.substr(gap + 2);
        // A second "::", or a third colon right after the gap as in "1:::2", is refused.
        if (after.find("::") != std::string_view::npos || (!after.empty() && after.front() == ':'))
            return false;
        // At most seven groups may stand around the gap, so "::" always stands for at least one
        // zero group.
        if (!ParseGroups(text.substr(0, gap), false, head, headCount) || !ParseGroups(after, true, tail, tailCount) ||
            headCount + tailCount > kGroups - 1)
            return false;
    }

    Groups groups{};
    for (int i = 0; i < headCount; ++i)
        groups[i] = head[i];
    for (int i = 0; i < tailCount; ++i)
        groups[kGroups - tailCount + i] = tail[i];
    // The address is written only here, after every check, so a failed parse leaves it unchanged.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        address[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        address[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
    }
    return true;
}

}  // namespace trawlet
