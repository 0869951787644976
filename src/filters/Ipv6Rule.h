#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filters/Ipv6Address.h"

namespace trawlet {

// An IPv6 rule: the addresses whose first `length` bits are those of
// `address`. An address alone is a prefix of 128 bits.
struct Ipv6Prefix {
    Ipv6AddressBytes address{};
    std::uint8_t length = 128;
};

// Reads "address" or "address/length" (length 0 to 128, at most three decimal
// digits). Bits of the address beyond the length must be zero, so that
// "2001:db8::1/32" is refused rather than silently widened. IPv4 patterns are
// not IPv6 rules. False, leaving `prefix` alone, for anything else.
bool ParseIpv6Prefix(std::string_view text, Ipv6Prefix& prefix);

// One text for every way of writing the same rule: the short address text,
// then "/length" unless the rule names a single address. Two rules repeat
// each other when their canonical texts are equal.
std::string CanonicalIpv6Prefix(const Ipv6Prefix& prefix);

bool Ipv6PrefixMatches(const Ipv6Prefix& prefix, const Ipv6AddressBytes& address);

}  // namespace trawlet
