#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "capture/NetSocketBase.h"

struct sockaddr_in;

namespace trawlet {

// One socket descriptor with named operations. Failures of the operations
// that record them leave "NAME\nDescription" in errorText and return false.
//
// Close may be called on one thread while Receive blocks on another: Close
// wakes the receiver through an eventfd polled beside the socket, waits until
// it has left, and only then closes the descriptor, so no receiver ever uses a
// number the process may already have handed out again.
//
// The program uses GetLocalAddresses (the addresses a failure box names);
// capture itself streams from the capture helper (RawListener). The rest of
// the wrapper (Listen, Receive, Close, SetReceiveAll and the client half) is
// kept because its interface has always offered it; its tests keep it
// working. See docs/ARCHITECTURE.md, "Kept for the interfaces' sake".
class NetSocket : public NetSocketBase {
public:
    static constexpr int kNoSocket = -1;

    // Takes ownership of `handle` (kNoSocket: holds none).
    explicit NetSocket(int handle);
    ~NetSocket() override;

    void OnConnect() override;
    void OnDisconnect() override;
    bool Connect(const std::string& address, std::uint16_t port) override;
    bool Listen(const std::optional<std::string>& address, std::uint16_t port) override;
    bool Close() override;
    std::int32_t Send(const void* bytes, std::int32_t count) override;
    // Zero-fills all `size` bytes, then receives one datagram (or stream
    // bytes). A datagram longer than `size` gives its first bytes and -1.
    std::int32_t Receive(void* buffer, std::int32_t size) override;
    std::string GetHostAddresses(const std::string& hostName) const override;
    std::string GetHostNameOf(const std::string& address) const override;
    std::string GetHostName() const override;
    std::string GetLocalAddress() const override;
    std::uint16_t GetLocalPort() const override;
    std::string GetPeerAddress() const override;
    std::uint16_t GetPeerPort() const override;

    int GetHandle() const;
    // `code` an ioctl request, or SIO_RCVALL (platform/SocketControlCodes.h),
    // which is SetReceiveAll.
    bool IoControl(std::uint32_t code, std::uint32_t value);
    // Promiscuous membership of the interface a packet socket is bound to
    // (PACKET_ADD_MEMBERSHIP); fails with EINVAL for any other socket.
    bool SetReceiveAll(bool on);
    bool SetOption(int level, int option, std::int32_t value);
    bool GetOption(int level, int option, std::int32_t& value);
    // The accepted socket's descriptor, unwrapped, or kNoSocket.
    int Accept();
    std::int32_t SendTo(const std::string& address, const void* bytes, std::int32_t count, std::uint16_t port);
    std::int32_t ReceiveFrom(void* buffer, std::int32_t size, std::string& senderAddress, std::uint16_t& senderPort);

    // The IPv4 addresses of the interfaces that are up, loopback included, in
    // the order the system lists them, each followed by one blank.
    static std::string GetLocalAddresses();

protected:
    // Records errno as this socket's last failure.
    void RecordError();
    // Takes a descriptor made after construction (a socket that holds none
    // yet); before any receive or close.
    void AdoptHandle(int fd);

    // The receive side of Close's hand-shake: EnterReceive gives the
    // descriptor (kNoSocket once Close has begun); every successful
    // EnterReceive is paired with LeaveReceive.
    int EnterReceive();
    void LeaveReceive();
    // Waits until `fd` has something to report. Returns its poll events, or -1
    // when Close wants the receiver out.
    int WaitReadable(int fd);

private:
    std::int32_t ReceiveMessage(void* buffer, std::int32_t size, sockaddr_in* sender);

    int handle = kNoSocket;
    int wakeFd = kNoSocket;
    bool nonBlocking = false;
    std::mutex receiveLock;
    std::condition_variable receiversLeft;
    int receivers = 0;
    std::atomic<bool> closing{false};
};

}  // namespace trawlet
