#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trawlet {

// An IPv4 address as carried in a header, first byte first.
using IpAddressBytes = std::array<std::uint8_t, 4>;

// Four dotted fields, left to right; -1 marks the wildcard "*".
using IpOctets = std::array<std::int16_t, 4>;
inline constexpr std::int16_t kWildcardOctet = -1;

// A pattern is four fields, each "*" or a decimal octet of at most three
// digits. Runs of dots count as one separator and leading or trailing dots
// are ignored, so "1..2.3.4" is accepted.
bool IsValidIpPattern(std::string_view text);

// Reads the first four fields the way atoi reads them ("*" gives the
// wildcard). False when the text has fewer than four fields.
bool ParseIpPattern(std::string_view text, IpOctets& octets);

}  // namespace trawlet
