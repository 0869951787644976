#pragma once

#include <cstddef>
#include <cstdint>

namespace trawlet {

// Where captured packets live: blocks of a few size classes that are used
// again once every holder has let go of them, so a steady flood takes its
// memory from blocks already made rather than from the heap.
//
// Any thread may release a block. A thread that allocates keeps a small cache
// of its own, refilled in one exchange from the blocks other threads gave
// back (they push them on a lock-free list; only whole lists are ever taken
// from it, so a block cannot be seen twice). Blocks beyond a bounded amount
// of idle memory go back to the heap, as do blocks larger than any class.
namespace packet_pool {

// At least `bytes` bytes, aligned as malloc aligns. Throws std::bad_alloc.
void* Allocate(std::size_t bytes);
// A block from Allocate, on any thread.
void Release(void* block) noexcept;

// The size class a request of `bytes` lands in (its usable size), or 0 for
// one larger than every class.
std::size_t ClassSize(std::size_t bytes);

// Blocks taken from the heap and handed back to it so far (for tests and
// benchmarks: in a steady state neither grows).
std::uint64_t HeapAllocations();
std::uint64_t HeapReleases();

}  // namespace packet_pool

// An allocator for std::allocate_shared that takes its memory from the pool
// with `extra` bytes behind what is asked for, and says where they start: a
// packet's parts and its bytes in one block.
template <typename T>
struct PooledTailAllocator {
    using value_type = T;

    PooledTailAllocator(std::size_t extra, std::uint8_t** tail) : extra(extra), tail(tail) {}
    template <typename U>
    PooledTailAllocator(const PooledTailAllocator<U>& other) : extra(other.extra), tail(other.tail)
    {
    }

    T* allocate(std::size_t n)
    {
        auto* block = static_cast<std::uint8_t*>(packet_pool::Allocate(n * sizeof(T) + extra));
        *tail = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { packet_pool::Release(p); }
    template <typename U>
    bool operator==(const PooledTailAllocator<U>& other) const
    {
        return extra == other.extra && tail == other.tail;
    }

    std::size_t extra;
    std::uint8_t** tail;
};

}  // namespace trawlet
