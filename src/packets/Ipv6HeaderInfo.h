#pragma once

#include <cstdint>

#include "filters/Ipv6Address.h"

namespace trawlet {

inline constexpr int kIpv6HeaderSize = 40;

// The fixed 40 bytes of an IPv6 header, every field in host order.
struct Ipv6HeaderInfo {
    std::uint8_t version;
    std::uint8_t trafficClass;
    std::uint8_t dscp;  // the traffic class's upper six bits
    std::uint8_t ecn;   // its lower two
    std::uint32_t flowLabel;
    std::uint16_t payloadLength;
    std::uint8_t nextHeader;
    std::uint8_t hopLimit;
    Ipv6AddressBytes source;  // as carried, first byte first
    Ipv6AddressBytes destination;
    char sourceAddress[kIpv6AddressTextSize];  // short text, zero-terminated
    char destinationAddress[kIpv6AddressTextSize];
};

// A pure function of the 40 bytes at `header`; nothing is validated.
Ipv6HeaderInfo DecodeIpv6Header(const std::uint8_t* header);

}  // namespace trawlet
