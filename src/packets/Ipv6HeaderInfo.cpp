/*
 * Decodes the fixed 40-byte IPv6 header field by field from network byte order, and formats both
 * addresses as text.
 */
#include "packets/Ipv6HeaderInfo.h"

#include <algorithm>

namespace trawlet {

Ipv6HeaderInfo DecodeIpv6Header(const std::uint8_t* h)
{
    Ipv6HeaderInfo ip{};
    ip.version = h[0] >> 4;
    // Traffic class straddles bytes 0 and 1: 0x6B 0x80 gives 0xB8, so dscp is 46 and ecn is 0.
    ip.trafficClass = static_cast<std::uint8_t>((h[0] & 0x0F) << 4 | h[1] >> 4);
    ip.dscp = ip.trafficClass >> 2;
    ip.ecn = ip.trafficClass & 0x03;
    ip.flowLabel = std::uint32_t{h[1] & 0x0FU} << 16 | std::uint32_t{h[2]} << 8 | h[3];
    ip.payloadLength = static_cast<std::uint16_t>(h[4] << 8 | h[5]);
    ip.nextHeader = h[6];
    ip.hopLimit = h[7];
    std::copy(h + 8, h + 24, ip.source.begin());
    std::copy(h + 24, h + 40, ip.destination.begin());
    FormatIpv6Address(h + 8, ip.sourceAddress);
    FormatIpv6Address(h + 24, ip.destinationAddress);
    return ip;
}

}  // namespace trawlet
