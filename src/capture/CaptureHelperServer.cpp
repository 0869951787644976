#include "capture/CaptureHelperServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace trawlet {

namespace {

// Descriptors are nothing the helper asks for: any that ride along are closed.
void CloseAnyPassed(msghdr& message)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            ::close(fd);
        }
    }
}

}  // namespace

CaptureHelperServer::CaptureHelperServer(int channel, System system) : channel(channel), system(std::move(system)) {}

int CaptureHelperServer::Serve()
{
    int failure = 0;
    while (ServeOne(failure)) {
    }
    return failure;
}

bool CaptureHelperServer::ServeOne(int& failure)
{
    failure = 0;
    std::array<std::uint8_t, kHelperLargestRecord> bytes{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 8)> control{};
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t received;
    do {
        received = ::recvmsg(channel, &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        failure = errno;
        return false;
    }
    CloseAnyPassed(message);
    if (received == 0)
        return false;  // the window has gone

    const std::size_t kept = std::min(static_cast<std::size_t>(received), bytes.size());
    HelperRequest request;
    HelperReply reply;
    int passed = -1;
    reply.refusal = DecodeHelperRequest(std::span(bytes.data(), kept), static_cast<std::size_t>(received), request);
    reply.kind = request.kind;
    if (reply.refusal == HelperRefusal::None)
        reply = Carry(request, passed);
    const bool sent = Reply(reply, passed, failure);
    if (passed >= 0)
        ::close(passed);
    return sent;
}

HelperReply CaptureHelperServer::Carry(const HelperRequest& request, int& passed)
{
    HelperReply reply{request.kind, HelperRefusal::None, 0};
    const int ifindex = static_cast<int>(request.ifindex);
    auto failed = [&](int error) {
        reply.refusal = HelperRefusal::Failed;
        reply.error = error;
    };
    switch (request.kind) {
    case HelperRequestKind::OpenPacketSocket: {
        if (socketsOpened) {
            reply.refusal = HelperRefusal::SocketsClosed;
        } else if (!system.hasLocalIpv4(ifindex)) {
            reply.refusal = HelperRefusal::NoLocalAddress;
        } else {
            int error = 0;
            passed = system.openPacketSocket(ifindex, error);
            if (passed < 0)
                failed(error != 0 ? error : EIO);
        }
        break;
    }
    case HelperRequestKind::TriggerScan: {
        if (!system.isWireless(ifindex)) {
            reply.refusal = HelperRefusal::NotWireless;
            break;
        }
        const auto now = system.now();
        const auto last = lastTrigger.find(ifindex);
        if (last != lastTrigger.end() && now - last->second < kTriggerInterval) {
            reply.refusal = HelperRefusal::TooSoon;
            break;
        }
        lastTrigger[ifindex] = now;
        if (const int error = system.triggerScan(ifindex); error != 0)
            failed(error);
        break;
    }
    case HelperRequestKind::SocketsOpened:
        socketsOpened = true;
        if (const int error = system.dropRawCapture(); error != 0)
            failed(error);
        break;
    }
    return reply;
}

bool CaptureHelperServer::Reply(const HelperReply& reply, int descriptor, int& failure)
{
    const std::vector<std::uint8_t> bytes = EncodeHelperReply(reply);
    iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (descriptor >= 0) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        failure = errno == EPIPE ? 0 : errno;  // a window that left meanwhile is a plain close
        return false;
    }
    return true;
}

}  // namespace trawlet
