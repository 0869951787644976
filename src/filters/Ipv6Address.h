#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trawlet {

// An IPv6 address as carried in a header, first byte first.
using Ipv6AddressBytes = std::array<std::uint8_t, 16>;

// Room for the longest text FormatIpv6Address writes: eight groups of four
// digits, seven colons and the terminating zero.
inline constexpr int kIpv6AddressTextSize = 40;

// The short text of the 16 bytes at `address` into `out` (at least
// kIpv6AddressTextSize characters), zero-terminated: groups in lower-case hex
// without leading zeros, the longest run of two or more zero groups (the
// first of equal runs) written "::", and an IPv4-mapped address as
// "::ffff:a.b.c.d".
void FormatIpv6Address(const std::uint8_t* address, char* out);

// Reads any of the usual texts of an address: eight groups of one to four hex
// digits in either case, one "::" standing for one or more zero groups, and
// the last two groups optionally written as a dotted IPv4 address. No zone
// ("%eth0"), no spaces. False, leaving `address` alone, for anything else.
bool ParseIpv6Address(std::string_view text, Ipv6AddressBytes& address);

}  // namespace trawlet
