/*
 * Serves the helper's side of the channel: Serve loops over ServeOne, which receives one record,
 * decodes it, runs it through Carry or StartCapture against the System hooks, closes every
 * descriptor not taken over, and sends the reply. The capturing flag and the per-interface trigger
 * times are the only state kept across requests. Because of that state a second start is refused
 * and scan triggers are rate-limited.
 */
#include "capture/CaptureHelperServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace trawlet {

bool IsPipeWriteEnd(int fd)
{
    // fstat rules out files, sockets and devices; the access mode then rules out a pipe's read
    // end.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_WRONLY;
}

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
    HelperReply reply;
    if (received > 0) {
        // A record longer than the buffer is kept cut short, but its full length goes to the
        // decoder, which refuses it as BadLength. For example, 100 bytes received keeps 64.
        const std::size_t kept = std::min(static_cast<std::size_t>(received), bytes.size());
        HelperRequest request;
        reply.refusal = DecodeHelperRequest(std::span(bytes.data(), kept), static_cast<std::size_t>(received), request);
        // Set before Carry, so a refused request is still answered with whatever kind the decoder
        // left.
        reply.kind = request.kind;
        if (reply.refusal == HelperRefusal::None)
            reply = Carry(request, passedIn);
    }
    // Whatever rode along and was not taken over is closed.
    for (const int fd : passedIn)
        ::close(fd);
    // A zero-length receive means the peer closed its end, so no reply is sent.
    if (received == 0)
        return false;  // the window has gone
    return Reply(reply, failure);
}

HelperReply CaptureHelperServer::StartCapture(const HelperRequest& request, std::vector<int>& passedIn)
{
    HelperReply reply{request.kind, HelperRefusal::None, 0, 0, 0};
    if (capturing) {
        reply.refusal = HelperRefusal::AlreadyCapturing;
        return reply;
    }
    // A rejected descriptor stays in passedIn and is closed by ServeOne after the reply is built.
    if (passedIn.size() != 1 || !IsPipeWriteEnd(passedIn.front())) {
        reply.refusal = HelperRefusal::BadStream;
        return reply;
    }
    const int stream = passedIn.front();
    passedIn.clear();  // the capturer owns it now, failed or not
    if (const int error = system.startCapture(stream, (request.flags & kCaptureReceiveAll) != 0); error != 0) {
        reply.refusal = HelperRefusal::Failed;
        reply.error = error;
        return reply;
    }
    // Set before the privilege is dropped, so even when dropping fails the one start stays taken
    // and the reply reports Failed with the errno.
    capturing = true;
    // The one capture socket is made: no other will ever be.
    if (const int error = system.dropRawCapture(); error != 0) {
        reply.refusal = HelperRefusal::Failed;
        reply.error = error;
    }
    return reply;
}

HelperReply CaptureHelperServer::Carry(const HelperRequest& request, std::vector<int>& passedIn)
{
    HelperReply reply{request.kind, HelperRefusal::None, 0, 0, 0};
    auto failed = [&](int error) {
        reply.refusal = HelperRefusal::Failed;
        reply.error = error;
    };
    switch (request.kind) {
    case HelperRequestKind::StartCapture: return StartCapture(request, passedIn);
    case HelperRequestKind::ReadStatistics:
        if (!capturing)
            reply.refusal = HelperRefusal::NotCapturing;
        else if (const int error = system.readStatistics(reply.packets, reply.drops); error != 0)
            failed(error);
        break;
    case HelperRequestKind::FinishCapture:
        if (!capturing)
            reply.refusal = HelperRefusal::NotCapturing;
        else
            system.finishCapture();
        break;
    case HelperRequestKind::TriggerScan: {
        const int ifindex = static_cast<int>(request.ifindex);
        // Checked before the interval, so an index that is not wireless never enters lastTrigger.
        if (!system.isWireless(ifindex)) {
            reply.refusal = HelperRefusal::NotWireless;
            break;
        }
        const auto now = system.now();
        const auto last = lastTrigger.find(ifindex);
        // The interval is kept per interface, so a trigger on another index is not held back.
        if (last != lastTrigger.end() && now - last->second < kTriggerInterval) {
            reply.refusal = HelperRefusal::TooSoon;
            break;
        }
        // Recorded before the trigger runs, so a trigger that fails still counts toward the
        // one-second interval.
        lastTrigger[ifindex] = now;
        if (const int error = system.triggerScan(ifindex); error != 0)
            failed(error);
        break;
    }
    }
    return reply;
}

bool CaptureHelperServer::Reply(const HelperReply& reply, int& failure)
{
    if (SendHelperRecord(channel, EncodeHelperReply(reply)) < 0) {
        failure = errno == EPIPE ? 0 : errno;  // a window that left meanwhile is a plain close
        return false;
    }
    return true;
}

}  // namespace trawlet
