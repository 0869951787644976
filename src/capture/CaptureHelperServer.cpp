#include "capture/CaptureHelperServer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace trawlet {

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
    std::vector<int> passedIn;
    const ssize_t received = ReceiveHelperRecord(channel, bytes, passedIn);
    if (received < 0) {
        failure = errno;
        return false;
    }
    // Descriptors are nothing the helper asks for: any that ride along are closed.
    for (const int fd : passedIn)
        ::close(fd);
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
    if (SendHelperRecord(channel, EncodeHelperReply(reply), descriptor) < 0) {
        failure = errno == EPIPE ? 0 : errno;  // a window that left meanwhile is a plain close
        return false;
    }
    return true;
}

}  // namespace trawlet
