#pragma once

#include <cstdint>

#include "packets/IpHeaderInfo.h"
#include "packets/TcpHeaderInfo.h"
#include "packets/UdpHeaderInfo.h"

namespace trawlet {

inline constexpr int kIpHeaderSize = 20;
inline constexpr int kTcpHeaderSize = 20;
inline constexpr int kUdpHeaderSize = 8;

// Pure functions of the bytes at `header`, which must hold the header's
// fixed size. Nothing is validated: lengths and checksums are taken as carried.
IpHeaderInfo DecodeIpHeader(const std::uint8_t* header);
TcpHeaderInfo DecodeTcpHeader(const std::uint8_t* header);
UdpHeaderInfo DecodeUdpHeader(const std::uint8_t* header);

// Dotted decimal of four address bytes into `out` (at least 16 characters),
// zero-terminated.
void FormatDottedAddress(const std::uint8_t* address, char* out);

}  // namespace trawlet
