#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trawlet {

// The operations every socket wrapper offers, and what it remembers: what it
// last bound or connected to and the text of its last recorded failure.
class NetSocketBase {
public:
    NetSocketBase() = default;
    virtual ~NetSocketBase() = default;

    NetSocketBase(const NetSocketBase&) = delete;
    NetSocketBase& operator=(const NetSocketBase&) = delete;

    virtual void OnConnect() = 0;
    virtual void OnDisconnect() = 0;
    virtual bool Connect(const std::string& address, std::uint16_t port) = 0;
    // No address: the any-address.
    virtual bool Listen(const std::optional<std::string>& address, std::uint16_t port) = 0;
    virtual bool Close() = 0;
    virtual std::int32_t Send(const void* bytes, std::int32_t count) = 0;
    virtual std::int32_t Receive(void* buffer, std::int32_t size) = 0;
    virtual std::string GetHostAddresses(const std::string& hostName) const = 0;
    virtual std::string GetHostNameOf(const std::string& address) const = 0;
    virtual std::string GetHostName() const = 0;
    virtual std::string GetLocalAddress() const = 0;
    virtual std::uint16_t GetLocalPort() const = 0;
    virtual std::string GetPeerAddress() const { return address; }
    virtual std::uint16_t GetPeerPort() const { return port; }

    std::string GetErrorText() const { return errorText; }
    bool IsOpen() const { return open; }

protected:
    // The state the socket classes keep for the interface's getters; they
    // write it themselves. Private data with setters would be the cleaner
    // shape, a change of every socket class that nothing needs yet.
    // NOLINTBEGIN(misc-non-private-member-variables-in-classes)
    bool open = false;
    std::string address;
    std::uint16_t port = 0;
    std::int32_t backlog = 10;
    // Kept until the next recorded failure: a later success does not clear it.
    std::string errorText;
    // NOLINTEND(misc-non-private-member-variables-in-classes)
};

}  // namespace trawlet
