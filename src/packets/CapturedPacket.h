#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "packets/IpHeaderInfo.h"
#include "packets/TcpHeaderInfo.h"
#include "packets/UdpHeaderInfo.h"

namespace trawlet {

// Polymorphic, so that the intake can keep a packet's bytes in the same
// allocation as its headers (see PacketIntake.cpp).
using PacketPayload = std::pmr::vector<std::uint8_t>;

// One accepted datagram. The parts are shared and immutable, so a copy handed
// to a view stays readable after the store has let the packet go.
//
// payloadLength > 0: payload holds exactly that many bytes, or fewer when
//   the datagram was larger than the receive buffer: then the bytes the
//   buffer held.
// payloadLength == 0: payload is present and empty.
// payloadLength < 0: the datagram was shorter than its headers; no payload.
struct CapturedPacket {
    std::shared_ptr<const IpHeaderInfo> ip;
    std::shared_ptr<const TcpHeaderInfo> tcp;
    std::shared_ptr<const UdpHeaderInfo> udp;
    std::shared_ptr<const PacketPayload> payload;
    std::int32_t payloadLength = 0;
};

}  // namespace trawlet
