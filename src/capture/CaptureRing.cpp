#include "capture/CaptureRing.h"

#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "capture/CaptureSocket.h"
#include "capture/CaptureStream.h"
#include "capture/WakeEvent.h"

namespace trawlet {

namespace {

static_assert(CaptureRing::kBlockSize == kCaptureBlockSize, "the window reads blocks of this size at most");
constexpr std::uint32_t kFrameSize = 2048;  // only a layout unit for version 3
// Finish goes on taking packets this long, so that the block the kernel is
// filling retires by its timeout and is handed over too.
constexpr std::int64_t kFinishGraceNs = 500'000'000;
// ... but not longer than the block being filled needs to retire by its
// timeout, once nothing is left in it.
constexpr std::int64_t kFinishLeastNs = std::int64_t{CaptureRing::kBlockTimeoutMs} * 1'000'000;

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

tpacket_block_desc* BlockAt(std::uint8_t* ring, std::uint32_t index)
{
    return reinterpret_cast<tpacket_block_desc*>(ring + std::size_t{index} * CaptureRing::kBlockSize);
}

bool Bind(int fd, std::uint16_t protocol)
{
    sockaddr_ll everywhere{};
    everywhere.sll_family = AF_PACKET;
    everywhere.sll_protocol = htons(protocol);
    everywhere.sll_ifindex = 0;  // every interface, those that come later too
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&everywhere), sizeof everywhere) == 0;
}

}  // namespace

CaptureRing::~CaptureRing()
{
    Stop();
}

int CaptureRing::Start(int out, bool receiveAll)
{
    Stop();
    stream = out;
    int error = 0;
    socket = OpenCaptureSocket(error);
    auto fail = [this](int failure) {
        Stop();
        return failure != 0 ? failure : EIO;
    };
    if (socket < 0)
        return fail(error);
    const int version = TPACKET_V3;
    if (setsockopt(socket, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        return fail(errno);
    tpacket_req3 request{};
    request.tp_block_size = kBlockSize;
    request.tp_block_nr = kBlockCount;
    request.tp_frame_size = kFrameSize;
    request.tp_frame_nr = kBlockSize / kFrameSize * kBlockCount;
    request.tp_retire_blk_tov = kBlockTimeoutMs;
    if (setsockopt(socket, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0)
        return fail(errno);
    void* mapped = mmap(nullptr, RingBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, socket, 0);
    if (mapped == MAP_FAILED)
        return fail(errno);
    ring = static_cast<std::uint8_t*>(mapped);
    current = 0;
    handedSequence = 0;
    if (!Bind(socket, ETH_P_ALL))  // ETH_P_IP would miss our own sends
        return fail(errno);
    if (receiveAll) {
        // Membership ends with the socket. An interface that refuses it is
        // still captured, as it would be without.
        for (const int index : InterfacesWithIpv4()) {
            packet_mreq membership{};
            membership.mr_ifindex = index;
            membership.mr_type = PACKET_MR_PROMISC;
            setsockopt(socket, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership);
        }
    }
    // Writing never blocks the thread beyond what Stop can interrupt.
    const int flags = fcntl(stream, F_GETFL);
    if (flags < 0 || fcntl(stream, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(errno);
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return fail(errno);
    state.store(State::Running);
    try {
        reader = std::thread(&CaptureRing::Run, this);
    } catch (const std::system_error&) {
        return fail(EAGAIN);
    }
    return 0;
}

void CaptureRing::Wake() const
{
    if (wake >= 0)
        SignalWake(wake);
}

void CaptureRing::Finish()
{
    // No packet from now on: what the ring holds is finite, and the block
    // being filled retires by its timeout.
    if (socket >= 0)
        Bind(socket, 0);
    State running = State::Running;
    finishAtNs.store(MonotonicNs() + kFinishGraceNs);
    if (state.compare_exchange_strong(running, State::Finishing))
        Wake();
}

void CaptureRing::Stop()
{
    state.store(State::Stopping);
    Wake();
    if (reader.joinable())
        reader.join();
    if (ring != nullptr)
        munmap(ring, RingBytes());
    ring = nullptr;
    for (int* fd : {&socket, &stream, &wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool CaptureRing::ReadStatistics(std::uint32_t& packets, std::uint32_t& drops) const
{
    tpacket_stats_v3 counts{};
    socklen_t length = sizeof counts;
    if (socket < 0 || getsockopt(socket, SOL_PACKET, PACKET_STATISTICS, &counts, &length) != 0)
        return false;
    packets = counts.tp_packets;
    drops = counts.tp_drops;
    return true;
}

bool CaptureRing::Write(const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(stream, at, count);
        if (n > 0) {
            at += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;  // EPIPE: the reader has gone
        // The window is behind: wait for room, and stop reading the ring
        // meanwhile; the kernel keeps the count of what it cannot hold.
        pollfd waits[2] = {{stream, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return false;
        if ((waits[1].revents & POLLIN) != 0) {
            DrainWake(wake);
        }
        if (state.load() == State::Stopping)
            return false;
        if ((waits[0].revents & (POLLERR | POLLHUP)) != 0)
            return false;
    }
    return true;
}

bool CaptureRing::HandOver()
{
    tpacket_block_desc* block = BlockAt(ring, current);
    const CaptureRecordHeader header{static_cast<std::uint32_t>(CaptureRecordKind::Block),
                                     std::min(block->hdr.bh1.blk_len, kBlockSize)};
    if (!Write(&header, sizeof header) || !Write(block, header.length))
        return false;
    handedSequence = block->hdr.bh1.seq_num;
    Release();
    return true;
}

std::uint32_t CaptureRing::InActiveBlock() const
{
    // The block after the last one handed over, if the kernel has opened it
    // (its sequence number follows); an older number is a block already
    // handed over, whose count is stale.
    const tpacket_block_desc* block = BlockAt(ring, current);
    const std::uint32_t status = __atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE);
    if ((status & TP_STATUS_USER) != 0 || block->hdr.bh1.seq_num != handedSequence + 1)
        return 0;
    return __atomic_load_n(&block->hdr.bh1.num_pkts, __ATOMIC_ACQUIRE);
}

void CaptureRing::Release()
{
    __atomic_store_n(&BlockAt(ring, current)->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    current = (current + 1) % kBlockCount;
}

void CaptureRing::EndStream()
{
    // What retired is handed over; the block being filled stays as it is
    // and what it holds is counted.
    CaptureEnd end;
    for (std::uint32_t i = 0; i < kBlockCount; ++i) {
        const std::uint32_t status = __atomic_load_n(&BlockAt(ring, current)->hdr.bh1.block_status, __ATOMIC_ACQUIRE);
        if ((status & TP_STATUS_USER) == 0)
            break;
        if (!HandOver())
            return;
    }
    end.notTaken = InActiveBlock();
    ReadStatistics(end.packets, end.drops);
    const CaptureRecordHeader header{static_cast<std::uint32_t>(CaptureRecordKind::End), sizeof end};
    if (Write(&header, sizeof header))
        Write(&end, sizeof end);
}

void CaptureRing::Run()
{
    pthread_setname_np(pthread_self(), "trawlet-ring");
    for (;;) {
        const State now = state.load();
        if (now == State::Stopping)
            break;
        const std::uint32_t status = __atomic_load_n(&BlockAt(ring, current)->hdr.bh1.block_status, __ATOMIC_ACQUIRE);
        if ((status & TP_STATUS_USER) != 0) {
            if (!HandOver())
                break;
            continue;
        }
        std::int64_t waitNs = -1;
        if (now == State::Finishing) {
            // Done once the block being filled is empty (a retired block is
            // handed over above), or when the grace is over under a flood.
            const std::int64_t left = finishAtNs.load() - MonotonicNs();
            if (left <= 0 || (left <= kFinishGraceNs - kFinishLeastNs && InActiveBlock() == 0)) {
                EndStream();
                break;
            }
            waitNs = std::min<std::int64_t>(left, std::int64_t{kBlockTimeoutMs} * 1'000'000);
        }
        pollfd waits[2] = {{socket, POLLIN | POLLERR, 0}, {wake, POLLIN, 0}};
        const int timeoutMs = waitNs < 0 ? -1 : static_cast<int>(waitNs / 1'000'000 + 1);
        if (::poll(waits, 2, timeoutMs) < 0 && errno != EINTR)
            break;
        if ((waits[1].revents & POLLIN) != 0) {
            DrainWake(wake);
        }
        if ((waits[0].revents & POLLERR) != 0) {
            int pending = 0;
            socklen_t length = sizeof pending;
            getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        }
    }
    // The window sees the end of the stream (EOF) at once.
    ::close(stream);
    stream = -1;
}

}  // namespace trawlet
