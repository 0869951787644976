#include "packets/PacketPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>

namespace trawlet::packet_pool {
namespace {

// Every block starts with this header; the caller's bytes follow it, at the
// alignment malloc gives.
struct alignas(alignof(std::max_align_t)) Header {
    Header* next;
    std::uint32_t sizeClass;  // kNoClass: straight from the heap
};

constexpr std::uint32_t kNoClass = 0xffffffffu;
constexpr std::size_t kSmallest = 256;
// Four classes per doubling (256, 320, 384, 448, 512, ...): a block is at
// most a quarter larger than asked, up to the largest datagram with its
// parts.
constexpr std::size_t kLargest = std::size_t{160} << 10;
constexpr std::size_t kStepsPerDoubling = 4;

constexpr std::size_t SizeOfClass(std::size_t index)
{
    const std::size_t doubling = index / kStepsPerDoubling;
    const std::size_t step = index % kStepsPerDoubling;
    return (kSmallest << doubling) + step * ((kSmallest << doubling) / kStepsPerDoubling);
}

constexpr std::size_t CountClasses()
{
    std::size_t n = 0;
    while (SizeOfClass(n) < kLargest)
        ++n;
    return n + 1;
}
constexpr std::size_t kClasses = CountClasses();

// Idle memory kept for use again: in each allocating thread's cache, and
// given back by other threads.
constexpr std::size_t kThreadCacheBytes = std::size_t{8} << 20;
constexpr std::size_t kReturnedBytes = std::size_t{64} << 20;

std::uint32_t ClassOf(std::size_t bytes)
{
    if (bytes <= kSmallest)
        return 0;
    if (bytes > SizeOfClass(kClasses - 1))
        return kNoClass;
    // The doubling below `bytes`, then the quarter step within it.
    const std::size_t above = bytes - 1;
    const auto top = static_cast<std::size_t>(std::bit_width(above)) - 1;  // 2^top <= above
    const std::size_t doubling = top - static_cast<std::size_t>(std::countr_zero(kSmallest));
    const std::size_t quarter = std::size_t{1} << top >> 2;
    const std::size_t step = (above - (std::size_t{1} << top)) / quarter + 1;
    const std::size_t index = doubling * kStepsPerDoubling + step;
    return static_cast<std::uint32_t>(index);
}

struct Shared {
    std::array<std::atomic<Header*>, kClasses> returned{};
    std::atomic<std::size_t> returnedBytes{0};
    std::atomic<std::uint64_t> heapAllocations{0};
    std::atomic<std::uint64_t> heapReleases{0};
};

// Never destroyed: blocks may be released by anyone until the very end.
Shared& Global()
{
    static Shared* shared = new Shared;
    return *shared;
}

// Plain data, so that it stays usable while the thread ends; `Leaving` hands
// its blocks on at the end and turns it off.
struct ThreadCache {
    Header* free[kClasses];
    std::size_t bytes;
    bool allocates;  // only a thread that allocates keeps blocks
    bool gone;
};
thread_local ThreadCache cache{};

void HeapRelease(Header* header)
{
    Global().heapReleases.fetch_add(1, std::memory_order_relaxed);
    std::free(header);
}

void GiveBack(Header* header)
{
    Shared& g = Global();
    const std::size_t size = SizeOfClass(header->sizeClass);
    if (g.returnedBytes.fetch_add(size, std::memory_order_relaxed) + size > kReturnedBytes) {
        g.returnedBytes.fetch_sub(size, std::memory_order_relaxed);
        HeapRelease(header);
        return;
    }
    std::atomic<Header*>& list = g.returned[header->sizeClass];
    header->next = list.load(std::memory_order_relaxed);
    while (!list.compare_exchange_weak(header->next, header, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

struct Leaving {
    bool armed = false;
    ~Leaving()
    {
        cache.gone = true;
        for (Header*& head : cache.free) {
            while (head != nullptr) {
                Header* next = head->next;
                GiveBack(head);
                head = next;
            }
        }
        cache.bytes = 0;
    }
};
thread_local Leaving leaving;

// Takes what other threads gave back of one class into this thread's cache.
void Refill(std::uint32_t sizeClass)
{
    Shared& g = Global();
    Header* taken = g.returned[sizeClass].exchange(nullptr, std::memory_order_acquire);
    const std::size_t size = SizeOfClass(sizeClass);
    while (taken != nullptr) {
        Header* next = taken->next;
        g.returnedBytes.fetch_sub(size, std::memory_order_relaxed);
        taken->next = cache.free[sizeClass];
        cache.free[sizeClass] = taken;
        cache.bytes += size;
        taken = next;
    }
}

}  // namespace

std::size_t ClassSize(std::size_t bytes)
{
    const std::uint32_t c = ClassOf(bytes);
    return c == kNoClass ? 0 : SizeOfClass(c);
}

void* Allocate(std::size_t bytes)
{
    const std::uint32_t sizeClass = ClassOf(bytes);
    Header* header = nullptr;
    if (sizeClass != kNoClass && !cache.gone) {
        if (!cache.allocates) {
            cache.allocates = true;
            leaving.armed = true;  // the thread hands its cache on when it ends
        }
        if (cache.free[sizeClass] == nullptr)
            Refill(sizeClass);
        header = cache.free[sizeClass];
        if (header != nullptr) {
            cache.free[sizeClass] = header->next;
            cache.bytes -= SizeOfClass(sizeClass);
        }
    }
    if (header == nullptr) {
        const std::size_t size = sizeClass == kNoClass ? bytes : SizeOfClass(sizeClass);
        header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (header == nullptr)
            throw std::bad_alloc();
        Global().heapAllocations.fetch_add(1, std::memory_order_relaxed);
        header->sizeClass = sizeClass;
    }
    header->next = nullptr;
    return header + 1;
}

void Release(void* block) noexcept
{
    if (block == nullptr)
        return;
    Header* header = static_cast<Header*>(block) - 1;
    if (header->sizeClass == kNoClass) {
        HeapRelease(header);
        return;
    }
    const std::size_t size = SizeOfClass(header->sizeClass);
    if (cache.allocates && !cache.gone && cache.bytes + size <= kThreadCacheBytes) {
        header->next = cache.free[header->sizeClass];
        cache.free[header->sizeClass] = header;
        cache.bytes += size;
        return;
    }
    GiveBack(header);
}

std::uint64_t HeapAllocations()
{
    return Global().heapAllocations.load(std::memory_order_relaxed);
}

std::uint64_t HeapReleases()
{
    return Global().heapReleases.load(std::memory_order_relaxed);
}

}  // namespace trawlet::packet_pool
