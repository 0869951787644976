// What the hop from the capture helper to the window costs per block of the
// receive ring (some 1,000 small datagrams), for the two ways a block could
// cross: written whole into a pipe and read out of it (what Trawlet does),
// or copied into a ring of blocks in shared memory that the window walks in
// place, woken by an eventfd (the road not taken). Both walk every datagram
// on the reading side; a third case walks a block in place, the floor.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/CaptureStream.h"
#include "support/RingBlockBuilder.h"

namespace trawlet {
namespace {

// A block as full of 64-byte UDP datagrams as a 128 KiB block gets.
std::vector<std::uint8_t> FullBlock()
{
    testing::RingBlockBuilder builder;
    std::vector<std::uint8_t> datagram(20 + 8 + 64, 0x5a);
    datagram[0] = 0x45;
    std::size_t used = testing::RingBlockBuilder::kFirstPacket;
    const std::size_t each = TPACKET_ALIGN(testing::RingBlockBuilder::kNetworkAt + datagram.size());
    for (std::uint32_t i = 0; used + each <= kCaptureBlockSize; ++i, used += each)
        builder.Add(datagram, 1, 1700000000, i);
    return builder.Bytes();
}

std::size_t Walk(std::span<const std::uint8_t> block)
{
    std::size_t bytes = 0;
    WalkRingBlock(block, [&](const RingDatagram& d) { bytes += d.bytes.size(); });
    return bytes;
}

void BM_WalkInPlace(benchmark::State& state)
{
    const std::vector<std::uint8_t> block = FullBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(Walk(block));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkInPlace);

void ReadAll(int fd, void* into, std::size_t count)
{
    auto* at = static_cast<std::uint8_t*>(into);
    while (count > 0) {
        const ssize_t n = ::read(fd, at, count);
        if (n <= 0)
            return;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

void BM_ThroughAPipe(benchmark::State& state)
{
    const std::vector<std::uint8_t> block = FullBlock();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    EnlargeStreamPipe(ends[0]);
    // The writer learns of the end from EPIPE, as the helper does.
    ::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> going{true};
    std::thread writer([&] {
        const CaptureRecordHeader header{static_cast<std::uint32_t>(CaptureRecordKind::Block),
                                         static_cast<std::uint32_t>(block.size())};
        while (going.load(std::memory_order_relaxed)) {
            if (::write(ends[1], &header, sizeof header) <= 0 || ::write(ends[1], block.data(), block.size()) <= 0)
                break;
        }
    });
    std::vector<std::uint8_t> into(kCaptureBlockSize);
    for (auto _ : state) {
        CaptureRecordHeader header;
        ReadAll(ends[0], &header, sizeof header);
        ReadAll(ends[0], into.data(), header.length);
        benchmark::DoNotOptimize(Walk(std::span(into.data(), header.length)));
    }
    going.store(false);
    ::close(ends[0]);  // the writer's next write fails
    writer.join();
    ::close(ends[1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThroughAPipe)->UseRealTime();

void BM_ThroughASharedRing(benchmark::State& state)
{
    const std::vector<std::uint8_t> block = FullBlock();
    constexpr std::size_t kSlots = 8;
    const int memory = ::memfd_create("blocks", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, kSlots * kCaptureBlockSize) != 0) {
        state.SkipWithError("memfd");
        return;
    }
    auto* ring = static_cast<std::uint8_t*>(
        ::mmap(nullptr, kSlots * kCaptureBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
    const int filled = ::eventfd(0, EFD_CLOEXEC);  // blocks written, for the reader
    const int freed = ::eventfd(0, EFD_CLOEXEC);   // blocks read, for the writer
    std::atomic<bool> going{true};
    std::thread writer([&] {
        std::uint64_t written = 0, room = kSlots;
        while (going.load(std::memory_order_relaxed)) {
            if (room == 0) {
                pollfd wait{freed, POLLIN, 0};
                if (::poll(&wait, 1, 100) <= 0)
                    continue;
                std::uint64_t n = 0;
                if (::read(freed, &n, sizeof n) == sizeof n)
                    room += n;
                continue;
            }
            std::memcpy(ring + (written % kSlots) * kCaptureBlockSize, block.data(), block.size());
            ++written;
            --room;
            const std::uint64_t one = 1;
            if (::write(filled, &one, sizeof one) != sizeof one)
                break;
        }
    });
    std::uint64_t read = 0, ready = 0;
    for (auto _ : state) {
        while (ready == 0) {
            std::uint64_t n = 0;
            if (::read(filled, &n, sizeof n) == sizeof n)
                ready += n;
        }
        benchmark::DoNotOptimize(Walk(std::span(ring + (read % kSlots) * kCaptureBlockSize, block.size())));
        ++read;
        --ready;
        const std::uint64_t one = 1;
        benchmark::DoNotOptimize(::write(freed, &one, sizeof one));
    }
    going.store(false);
    writer.join();
    ::munmap(ring, kSlots * kCaptureBlockSize);
    for (const int fd : {memory, filled, freed})
        ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThroughASharedRing)->UseRealTime();

}  // namespace
}  // namespace trawlet
