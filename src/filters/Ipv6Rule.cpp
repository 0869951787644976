/*
 * Reads, writes and matches IPv6 prefix rules on top of the address parser and formatter. Parsing
 * and matching use one per-byte mask, so a parsed rule never carries set bits past its length, and
 * a match only compares the masked bits.
 */
#include "filters/Ipv6Rule.h"

#include <cstddef>

namespace trawlet {
namespace {

constexpr unsigned kAddressBits = 128;

// The mask of the prefix's bits within byte `index`.
std::uint8_t PrefixMask(std::uint8_t length, std::size_t index)
{
    // Byte `index` covers bits index*8 to index*8+7. For example, length 20 at index 2 shifts by
    // 4, which gives 0xFF0, cut to 0xF0.
    const std::size_t firstBit = index * 8;
    if (length >= firstBit + 8)
        return 0xFF;
    if (length <= firstBit)
        return 0;
    return static_cast<std::uint8_t>(0xFF << (firstBit + 8 - length));
}

bool ParseLength(std::string_view text, std::uint8_t& length)
{
    // With at most three digits, `value` stays far from overflow. Leading zeros pass, so "032"
    // reads as 32.
    if (text.empty() || text.size() > 3)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > kAddressBits)
        return false;
    length = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace

bool ParseIpv6Prefix(std::string_view text, Ipv6Prefix& prefix)
{
    Ipv6Prefix parsed;
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos && !ParseLength(text.substr(slash + 1), parsed.length))
        return false;
    if (!ParseIpv6Address(text.substr(0, slash), parsed.address))
        return false;
    for (std::size_t i = 0; i < parsed.address.size(); ++i) {
        if ((parsed.address[i] & ~PrefixMask(parsed.length, i)) != 0)
            return false;
    }
    prefix = parsed;
    return true;
}

std::string CanonicalIpv6Prefix(const Ipv6Prefix& prefix)
{
    char text[kIpv6AddressTextSize];
    FormatIpv6Address(prefix.address.data(), text);
    std::string canonical(text);
    if (prefix.length != kAddressBits) {
        canonical += '/';
        canonical += std::to_string(prefix.length);
    }
    return canonical;
}

bool Ipv6PrefixMatches(const Ipv6Prefix& prefix, const Ipv6AddressBytes& address)
{
    for (std::size_t i = 0; i < address.size(); ++i) {
        const std::uint8_t mask = PrefixMask(prefix.length, i);
        // Bytes past the prefix hold no bits to compare, so the first zero mask ends the match. A
        // length of 0 therefore matches every address.
        if (mask == 0)
            return true;
        if (((address[i] ^ prefix.address[i]) & mask) != 0)
            return false;
    }
    return true;
}

}  // namespace trawlet
