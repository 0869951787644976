#include "capture/RawListener.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/CaptureStream.h"
#include "capture/WakeEvent.h"
#include "platform/SocketErrorText.h"

namespace trawlet {

namespace {

// A source whose helper was lost on the way may come back: capture goes on
// trying. Anything else (no right to capture, no helper) is final.
bool HelperLost(int error)
{
    return error == ETIMEDOUT || error == EPIPE;
}

// How often an idle receive thread looks whether a count was asked for.
constexpr int kIdlePollMs = 1000;

}  // namespace

RawListener::RawListener(PacketCallback packetCallback, std::shared_ptr<CaptureSource> source, Notice notice,
                         BlockCallback blockDone)
    : packetCallback(std::move(packetCallback)), blockDone(std::move(blockDone)), source(std::move(source)),
      notice(std::move(notice))
{
}

RawListener::~RawListener()
{
    Stop();
}

bool RawListener::Start(bool receiveAllAsked)
{
    Stop();
    receiveAll = receiveAllAsked;
    finishing.store(false);
    countOnly.store(false);
    notTaken = 0;
    runEnded = false;
    errorText.clear();
    errorCode = 0;
    // The reason as errno and in the socket error table's words.
    auto fail = [this](int error) {
        errorCode = error != 0 ? error : EIO;
        errno = errorCode;
        SetLastSocketErrorFromErrno();
        errorText = SocketErrorText();
        return false;
    };
    int error = 0;
    const int fd = source->Open(receiveAll, error);
    if (fd < 0 && !HelperLost(error))
        return fail(error);
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stream.store(fd);
    if (wake < 0 || !WorkerThread::Start()) {
        const int failure = wake < 0 ? errno : EAGAIN;
        Stop();
        return fail(failure);
    }
    return true;
}

void RawListener::Stop()
{
    if (IsRunning()) {
        // Capture ends in order: the source hands over what it holds, the
        // thread reads to the stream's end. A source that does not end it in
        // time is given up, which ends it.
        finishing.store(true);
        if (stream.load() >= 0)
            source->Finish();
        Interrupt();
        std::unique_lock guard(endLock);
        if (!ended.wait_for(guard, kFinishDeadline, [this] { return runEnded; })) {
            countOnly.store(true);
            if (!ended.wait_for(guard, kFinishDeadline, [this] { return runEnded; })) {
                guard.unlock();
                source->Abandon(
                    "did not end its capture within " + std::to_string(2 * kFinishDeadline.count() / 1000) + " s",
                    false);
            }
        }
    }
    WorkerThread::Stop();
    if (const int fd = stream.exchange(-1); fd >= 0)
        ::close(fd);
    if (wake >= 0)
        ::close(wake);
    wake = -1;
}

void RawListener::Interrupt()
{
    if (wake >= 0)
        SignalWake(wake);
}

std::string RawListener::GetErrorText() const
{
    return errorText;
}

std::uint64_t RawListener::KernelDrops()
{
    if (!statisticsWanted.exchange(true))
        Interrupt();
    return drops.load();
}

void RawListener::TakeStatistics()
{
    if (!statisticsWanted.exchange(false) || stream.load() < 0)
        return;
    std::uint32_t packets = 0, dropped = 0;
    if (source->ReadStatistics(packets, dropped) == 0)
        drops += dropped;
}

RawListener::Read RawListener::ReadFull(void* bytes, std::size_t count, bool atRecordStart)
{
    auto* at = static_cast<std::uint8_t*>(bytes);
    while (count > 0) {
        pollfd waits[2] = {{stream.load(), POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(waits, 2, atRecordStart && at == bytes ? kIdlePollMs : -1);
        if (ready < 0 && errno != EINTR)
            return Read::End;
        if ((waits[1].revents & POLLIN) != 0) {
            DrainWake(wake);
            // Stop has lowered the flag: out at once. A finish reads on to the end.
            if (!IsRunning())
                return Read::Interrupted;
            if (at == bytes && atRecordStart && statisticsWanted.load())
                return Read::Idle;
        }
        if (ready == 0)
            return Read::Idle;
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t n = ::read(stream.load(), at, count);
        if (n == 0)
            return Read::End;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Read::End;
        }
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return Read::Done;
}

void RawListener::Deliver(std::span<const std::uint8_t> block)
{
    if (countOnly.load()) {
        const std::size_t counted = WalkRingBlock(block, [](const RingDatagram&) {});
        drops += counted;
        notTaken += counted;
        return;
    }
    ReceivedDatagram datagram;
    WalkRingBlock(block, [&](const RingDatagram& one) {
        // Read where the stream put it: the intake copies what it keeps
        // straight into the packet.
        const std::size_t kept = std::min(one.bytes.size(), static_cast<std::size_t>(kBufferSize));
        datagram.buffer = one.bytes.first(kept);
        // Offloads hand over TCP super-packets beyond any IPv4 datagram's
        // 65,535 bytes: the first bytes and the real length, for the reader
        // to decode from the headers.
        datagram.count = static_cast<std::int32_t>(std::min<std::uint32_t>(one.length, INT32_MAX));
        datagram.captured = kept;
        datagram.timestampNs = one.timestampNs;
        datagram.ifindex = one.ifindex;
        packetCallback(datagram);
    });
    if (blockDone)
        blockDone();
}

bool RawListener::Reopen()
{
    int error = 0;
    const int fd = source->Open(receiveAll, error);
    if (fd < 0)
        return false;
    stream.store(fd);
    if (notice)
        notice("Capture resumed.");
    return true;
}

void RawListener::Ended()
{
    std::lock_guard guard(endLock);
    runEnded = true;
    ended.notify_all();
}

void RawListener::Run()
{
    pthread_setname_np(pthread_self(), "trawlet-receive");
    std::vector<std::uint8_t> block(kCaptureBlockSize);
    while (IsRunning()) {
        if (stream.load() < 0) {
            if (finishing.load())
                break;
            // Wait a moment (or until Stop), then ask for a helper again.
            pollfd wait{wake, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(kRetryInterval.count())) > 0) {
                DrainWake(wake);
                continue;
            }
            Reopen();
            continue;
        }
        TakeStatistics();
        CaptureRecordHeader header;
        Read outcome = ReadFull(&header, sizeof header, true);
        if (outcome == Read::Idle)
            continue;
        if (outcome == Read::Done) {
            if (header.kind == static_cast<std::uint32_t>(CaptureRecordKind::Block) && header.length <= block.size()) {
                outcome = ReadFull(block.data(), header.length, false);
                if (outcome == Read::Done)
                    Deliver(std::span(block.data(), header.length));
            } else if (header.kind == static_cast<std::uint32_t>(CaptureRecordKind::End) &&
                       header.length == kCaptureEndSize) {
                CaptureEnd end;
                outcome = ReadFull(&end, sizeof end, false);
                if (outcome == Read::Done) {
                    drops += std::uint64_t{end.drops} + end.notTaken;
                    notTaken += end.notTaken;
                }
            } else {
                outcome = Read::End;  // not a record of ours: the stream is broken
            }
        }
        if (outcome == Read::Interrupted)
            break;
        if (outcome != Read::End)
            continue;
        ::close(stream.exchange(-1));
        if (finishing.load())
            break;
        // Unasked: the helper is gone. It is reaped and told of; capture
        // comes back from a new one.
        source->Abandon("ended", true);
    }
    if (notTaken > 0)
        std::fprintf(stderr, "trawlet: %llu packets captured but not taken at the end (counted as dropped)\n",
                     static_cast<unsigned long long>(notTaken));
    Ended();
}

}  // namespace trawlet
