#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/PacketSocket.h"
#include "capture/ReceivedDatagram.h"
#include "capture/WorkerThread.h"

namespace trawlet {

// Captures the IPv4 traffic of one local address on a thread of its own and
// hands every received datagram to the packet callback.
class RawListener final : public WorkerThread {
public:
    // Called on the listener's thread after every receive, with the buffer
    // of kBufferSize bytes (see ReceivedDatagram).
    using PacketCallback = std::function<void(const ReceivedDatagram& datagram)>;

    // Room for any IPv4 datagram.
    static constexpr std::int32_t kBufferSize = 65535;

    // `source` makes the packet socket once the interface is known: by
    // default here, or through the capture helper.
    explicit RawListener(PacketCallback packetCallback, PacketSocketSource source = OpenCaptureSocket);
    ~RawListener() override;

    // True when the socket was bound and switched to receive-all mode and the
    // receive thread started. After false the socket stays for its errorText.
    [[nodiscard]] bool Start(const std::string& address, std::uint16_t port);

    std::string GetErrorText() const;
    bool IsOpen() const;
    // The interface the socket was bound to, or 0.
    int InterfaceIndex() const;
    // The kernel's packet and drop counts since the last read.
    bool ReadStatistics(std::uint32_t& packets, std::uint32_t& drops);

protected:
    void Run() override;
    // Closes the socket, which cancels the receive under way: the flag is
    // already down, so that receive is the last one.
    void Interrupt() override;

private:
    std::unique_ptr<PacketSocket> socket;
    const PacketCallback packetCallback;
    const PacketSocketSource source;
};

}  // namespace trawlet
