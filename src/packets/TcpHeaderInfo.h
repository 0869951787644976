#pragma once

#include <cstdint>

namespace trawlet {

// The fixed 20 bytes of a TCP header in host order; options are not decoded.
struct TcpHeaderInfo {
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
    std::uint32_t sequenceNumber;
    std::uint32_t acknowledgementNumber;
    std::uint8_t dataOffset;  // in 32-bit words
    std::uint8_t reserved;    // the six bits before the flags
    std::uint8_t urgent;
    std::uint8_t ack;
    std::uint8_t push;
    std::uint8_t reset;
    std::uint8_t syn;
    std::uint8_t fin;
    std::uint16_t window;
    std::uint16_t checksum;
    std::uint16_t urgentPointer;
};

}  // namespace trawlet
