#pragma once

#include <cstdint>

namespace trawlet {

// The 8-byte UDP header in host order.
struct UdpHeaderInfo {
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
    std::uint16_t length;  // as carried
    std::uint16_t checksum;
};

}  // namespace trawlet
