#pragma once

// Which socket on this machine has a given pair of ends, from the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG): the owner's uid and the socket's
// inode. An exact lookup per question, never a dump of every socket, and no
// privilege needed.

#include <cstdint>
#include <optional>
#include <string>

#include "programs/SocketEndpoint.h"

namespace trawlet {

struct SocketOwner {
    std::uint32_t uid = 0;
    std::uint64_t inode = 0;
};

// Where the resolver asks; tests and benchmarks may answer themselves.
class SocketOwnerSource {
public:
    virtual ~SocketOwnerSource() = default;
    virtual std::optional<SocketOwner> Find(std::uint8_t protocol, const SocketEndpoint& local,
                                            const SocketEndpoint& remote) = 0;
};

class SocketOwnerLookup final : public SocketOwnerSource {
public:
    // Opens the diagnostics socket in the calling thread's network namespace.
    SocketOwnerLookup();
    ~SocketOwnerLookup() override;
    SocketOwnerLookup(const SocketOwnerLookup&) = delete;
    SocketOwnerLookup& operator=(const SocketOwnerLookup&) = delete;

    bool IsOpen() const { return fd >= 0; }

    // The socket of `protocol` (IPPROTO_TCP or IPPROTO_UDP) whose local end
    // is `local` and whose peer is `remote`, both of `local.family`. For UDP
    // the kernel answers as it delivers a datagram: a socket that is not
    // connected is found by its local address and port whatever the remote,
    // and one bound to the wildcard address by its port. A TCP listener
    // answers for the handshake's packets until the connection has a socket
    // of its own. Empty when no such socket exists, when it lingers without
    // an owner (TIME-WAIT) or when the question failed (then LastFailure
    // says why).
    std::optional<SocketOwner> Find(std::uint8_t protocol, const SocketEndpoint& local,
                                    const SocketEndpoint& remote) override;

    // Questions sent to the kernel since construction.
    std::uint64_t Queries() const { return queries; }
    const std::string& LastFailure() const { return lastFailure; }

private:
    // The kernel's answer about one socket: its state, owner and inode (0
    // for a socket without one).
    struct Answer {
        std::uint8_t state = 0;
        std::uint32_t uid = 0;
        std::uint64_t inode = 0;
    };
    std::optional<Answer> Ask(std::uint8_t protocol, const SocketEndpoint& local, const SocketEndpoint& remote);

    int fd = -1;
    std::uint32_t sequence = 0;
    std::uint64_t queries = 0;
    std::string lastFailure;
};

}  // namespace trawlet
