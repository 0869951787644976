#include "programs/SocketOwnerLookup.h"

#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/SystemMessageText.h"

namespace trawlet {

namespace {

// The socket diagnostics interface as the kernel publishes it
// (linux/sock_diag.h, linux/inet_diag.h); every field in the kernel's
// layout, addresses and ports in network order.
constexpr int kNetlinkSockDiag = 4;
constexpr std::uint16_t kSockDiagByFamily = 20;
constexpr std::uint32_t kNoCookie = ~0U;
constexpr std::uint32_t kAllStates = ~0U;
constexpr std::uint8_t kTcpSynReceived = 3;

struct DiagSocketId {
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
    std::uint32_t source[4];
    std::uint32_t destination[4];
    std::uint32_t interfaceIndex;
    std::uint32_t cookie[2];
};
static_assert(sizeof(DiagSocketId) == 48);

struct DiagRequestV2 {
    std::uint8_t family;
    std::uint8_t protocol;
    std::uint8_t extensions;
    std::uint8_t pad;
    std::uint32_t states;
    DiagSocketId id;
};
static_assert(sizeof(DiagRequestV2) == 56);

struct DiagMessage {
    std::uint8_t family;
    std::uint8_t state;
    std::uint8_t timer;
    std::uint8_t retransmits;
    DiagSocketId id;
    std::uint32_t expires;
    std::uint32_t receiveQueue;
    std::uint32_t sendQueue;
    std::uint32_t uid;
    std::uint32_t inode;
};
static_assert(sizeof(DiagMessage) == 72);

struct Request {
    nlmsghdr header;
    DiagRequestV2 body;
};

void PutEnd(const SocketEndpoint& end, std::uint32_t (&address)[4], std::uint16_t& port)
{
    std::memcpy(address, end.address.data(), sizeof address);
    port = htons(end.port);
}

}  // namespace

SocketOwnerLookup::SocketOwnerLookup() : fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, kNetlinkSockDiag))
{
    if (fd < 0) {
        lastFailure = "Cannot open the socket diagnostics: " + SystemMessageText(errno);
        return;
    }
    // The kernel answers while the request is sent; the limit only guards
    // against a kernel that never does.
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

SocketOwnerLookup::~SocketOwnerLookup()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<SocketOwner> SocketOwnerLookup::Find(std::uint8_t protocol, const SocketEndpoint& local,
                                                   const SocketEndpoint& remote)
{
    std::optional<Answer> found = Ask(protocol, local, remote);
    // A connection still in its handshake has no socket of its own yet (the
    // kernel answers with the request, no inode): its listener's owner is
    // the one who takes it.
    if (found && found->inode == 0 && found->state == kTcpSynReceived && protocol == IPPROTO_TCP) {
        SocketEndpoint anyone;
        anyone.family = local.family;
        found = Ask(protocol, local, anyone);
    }
    // A socket in TIME-WAIT has no owner left: nobody to name.
    if (!found || found->inode == 0)
        return std::nullopt;
    return SocketOwner{found->uid, found->inode};
}

std::optional<SocketOwnerLookup::Answer> SocketOwnerLookup::Ask(std::uint8_t protocol, const SocketEndpoint& local,
                                                                const SocketEndpoint& remote)
{
    if (fd < 0)
        return std::nullopt;
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = kSockDiagByFamily;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++sequence;
    request.body.family = local.family;
    request.body.protocol = protocol;
    request.body.states = kAllStates;
    request.body.id.cookie[0] = kNoCookie;
    request.body.id.cookie[1] = kNoCookie;
    // TCP reads "source" as the socket's own end. UDP's exact lookup has
    // always taken the pair the other way round, as a received datagram
    // carries it: source is the peer, destination the socket's own end.
    if (protocol == IPPROTO_UDP) {
        PutEnd(remote, request.body.id.source, request.body.id.sourcePort);
        PutEnd(local, request.body.id.destination, request.body.id.destinationPort);
    } else {
        PutEnd(local, request.body.id.source, request.body.id.sourcePort);
        PutEnd(remote, request.body.id.destination, request.body.id.destinationPort);
    }

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ++queries;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        lastFailure = "Cannot ask the socket diagnostics: " + SystemMessageText(errno);
        return std::nullopt;
    }

    alignas(nlmsghdr) std::array<std::uint8_t, 8192> reply;
    for (;;) {
        const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            lastFailure = "No answer from the socket diagnostics: " + SystemMessageText(errno);
            return std::nullopt;
        }
        auto remaining = static_cast<unsigned int>(got);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(reply.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            // An answer to an earlier question that timed out: not ours.
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                if (message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error != -ENOENT &&
                    error->error != 0)
                    lastFailure = "The socket diagnostics refused: " + SystemMessageText(-error->error);
                return std::nullopt;
            }
            if (message->nlmsg_type != kSockDiagByFamily || message->nlmsg_len < NLMSG_LENGTH(sizeof(DiagMessage)))
                return std::nullopt;
            DiagMessage found;
            std::memcpy(&found, NLMSG_DATA(message), sizeof found);
            return Answer{found.state, found.uid, found.inode};
        }
    }
}

}  // namespace trawlet
