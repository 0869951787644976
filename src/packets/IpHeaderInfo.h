#pragma once

#include <cstdint>

#include "filters/IpPattern.h"

namespace trawlet {

// The fixed 20 bytes of an IPv4 header, every field in host order and every
// flag as 0 or 1. Options are not decoded.
struct IpHeaderInfo {
    std::uint8_t version;
    std::uint8_t headerLength;  // in 32-bit words
    std::uint8_t precedence;    // 0 to 7
    std::uint8_t lowDelay;
    std::uint8_t highThroughput;
    std::uint8_t highReliability;
    std::uint16_t totalLength;
    std::uint16_t identification;
    std::uint8_t reservedFlag;
    std::uint8_t dontFragment;
    std::uint8_t moreFragments;
    std::uint16_t fragmentOffset;  // in units of 8 bytes
    std::uint8_t ttl;
    std::uint8_t protocol;
    std::uint16_t checksum;  // as carried, never verified
    IpAddressBytes source;   // as carried, first byte first
    IpAddressBytes destination;
    char sourceAddress[24];  // dotted decimal, zero-terminated
    char destinationAddress[24];
};

}  // namespace trawlet
