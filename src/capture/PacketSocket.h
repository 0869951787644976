#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/CaptureSocket.h"
#include "capture/NetSocket.h"

namespace trawlet {

// The Linux stand-in for a raw IPv4 socket in receive-all mode: an AF_PACKET
// datagram socket, so every buffer starts at the network header. Listen binds
// it to the interface holding the address and keeps IPv4 only, both
// directions, each loopback packet once. Receive reads a memory-mapped ring:
// one receive call per datagram loses packets at rates the kernel itself
// delivers easily.
class PacketSocket final : public NetSocket {
public:
    // The socket itself comes from `source` once Listen knows the interface:
    // made here by default, or handed over by the capture helper. Until then,
    // and when the source fails (errorText tells why), it holds none.
    explicit PacketSocket(PacketSocketSource source = OpenCaptureSocket);
    ~PacketSocket() override;

    bool Listen(const std::optional<std::string>& address, std::uint16_t port) override;
    bool Close() override;
    // One datagram from the ring: its first `size` bytes, the rest of the
    // buffer zero, and the length the kernel reported (which may exceed
    // `size` for an offload super-packet). The caller leaves the buffer as
    // it was given back until the next call.
    std::int32_t Receive(void* buffer, std::int32_t size) override;

    // What the ring said of the datagram the last Receive returned: when the
    // kernel took it (ns since the epoch; the time of the read on the plain
    // path) and how many of its bytes the buffer took.
    std::int64_t LastTimestampNs() const { return lastTimestampNs; }
    std::size_t LastCaptured() const { return lastCaptured; }
    // The interface Listen bound the socket to.
    int InterfaceIndex() const { return interfaceIndex; }

    // The kernel's counts since the last read: packets that passed the filter
    // and those of them dropped for want of room.
    bool ReadStatistics(std::uint32_t& packets, std::uint32_t& drops);

private:
    void MapRing();
    void UnmapRing();
    void ReleaseBlock();

    const PacketSocketSource source;
    std::uint8_t* ring = nullptr;
    std::size_t ringSize = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t blockCount = 0;
    // Where the receive thread stands in the ring.
    std::uint32_t currentBlock = 0;
    std::uint32_t packetsLeft = 0;
    const std::uint8_t* nextPacket = nullptr;
    // The caller's buffer as the last receive left it: zero past lastWritten.
    const void* lastBuffer = nullptr;
    std::size_t lastRoom = 0;
    std::size_t lastWritten = 0;
    std::size_t lastCaptured = 0;
    std::int64_t lastTimestampNs = 0;
    int interfaceIndex = 0;
};

}  // namespace trawlet
