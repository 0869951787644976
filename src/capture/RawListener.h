#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/PacketSocket.h"
#include "capture/WorkerThread.h"

namespace trawlet {

// Captures the IPv4 traffic of one local address on a thread of its own and
// hands every received datagram to the packet callback.
class RawListener final : public WorkerThread {
public:
    // Called on the listener's thread after every receive with the buffer of
    // kBufferSize bytes and the receive's count: the length the socket
    // reported (which exceeds the buffer for an offload super-packet, whose
    // first bytes the buffer holds), or 0 / -1 when nothing usable arrived.
    // The bytes are valid during the call only.
    using PacketCallback = void (*)(const std::uint8_t* bytes, std::int32_t count);

    // Room for any IPv4 datagram.
    static constexpr std::int32_t kBufferSize = 65535;

    // `source` makes the packet socket once the interface is known: by
    // default here, or through the capture helper.
    explicit RawListener(PacketCallback packetCallback, PacketSocketSource source = OpenCaptureSocket);
    ~RawListener() override;

    // True when the socket was bound and switched to receive-all mode and the
    // receive thread started. After false the socket stays for its errorText.
    bool Start(const std::string& address, std::uint16_t port);
    void Stop();

    std::string GetErrorText() const;
    bool IsOpen() const;
    // The kernel's packet and drop counts since the last read.
    bool ReadStatistics(std::uint32_t& packets, std::uint32_t& drops);

protected:
    void Run() override;

private:
    std::unique_ptr<PacketSocket> socket;
    const PacketCallback packetCallback;
    const PacketSocketSource source;
};

}  // namespace trawlet
