#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "packets/IpHeaderInfo.h"
#include "packets/TcpHeaderInfo.h"
#include "packets/UdpHeaderInfo.h"
#include "programs/FlowKey.h"

namespace trawlet {

// Bytes of a packet, kept alive by the packet's owner (the intake puts them
// in the same block as the headers).
using PacketBytes = std::span<const std::uint8_t>;
using PacketPayload = PacketBytes;

// One accepted datagram. The parts are immutable and all kept alive by the
// one shared owner, so a copy handed to a view stays readable after the
// store has let the packet go; copying a packet counts one reference, not
// one per part.
//
// payloadLength > 0: payload holds exactly that many bytes, or fewer when
//   the datagram was larger than the receive buffer: then the bytes the
//   buffer held.
// payloadLength == 0: payload is present and empty.
// payloadLength < 0: the datagram was shorter than its headers; no payload.
//
// datagram is the whole datagram as the receive buffer took it, padding
// included; datagramLength the datagram's own length (its IP total length,
// or the socket's count where that field cannot say), never below what was
// captured; timestampNs is when the kernel received it (ns since the epoch)
// and ifindex the interface it was captured on. flow is the TCP or UDP
// conversation the packet belongs to, by which its program is looked up
// (protocol 0: none, as for a packet read from a file).
struct CapturedPacket {
    std::shared_ptr<const void> owner;  // keeps every part below alive
    const IpHeaderInfo* ip = nullptr;
    const TcpHeaderInfo* tcp = nullptr;
    const UdpHeaderInfo* udp = nullptr;
    const PacketPayload* payload = nullptr;
    const PacketBytes* datagram = nullptr;
    std::int32_t payloadLength = 0;
    std::uint32_t datagramLength = 0;
    std::int64_t timestampNs = 0;
    int ifindex = 0;
    PacketFlow flow;
};

}  // namespace trawlet
