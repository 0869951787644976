#pragma once

// A fixed ring between one producer thread and one consumer thread: no
// lock, no allocation. A full ring refuses the item and counts it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace trawlet {

template <typename T, std::size_t Capacity>
class SpscRing final {
public:
    static constexpr std::size_t kCapacity = Capacity;

    // Producer.
    bool Push(const T& item)
    {
        const std::uint64_t tail = this->tail.load(std::memory_order_relaxed);
        // The consumer's position is read again only when the ring looks
        // full: the producer does not pull that line over on every push.
        if (tail - headSeen == kCapacity) {
            headSeen = head.load(std::memory_order_acquire);
            if (tail - headSeen == kCapacity) {
                dropped.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
        }
        ring[tail % kCapacity] = item;
        this->tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer.
    std::optional<T> Pop()
    {
        const std::uint64_t head = this->head.load(std::memory_order_relaxed);
        if (head == tail.load(std::memory_order_acquire))
            return std::nullopt;
        const T item = ring[head % kCapacity];
        this->head.store(head + 1, std::memory_order_release);
        return item;
    }

    // How many wait, as either side last saw it.
    std::size_t Size() const
    {
        return static_cast<std::size_t>(tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire));
    }
    bool Empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_acquire); }
    std::uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }

private:
    alignas(64) std::atomic<std::uint64_t> head{0};
    alignas(64) std::atomic<std::uint64_t> tail{0};
    std::uint64_t headSeen = 0;  // the producer's own
    alignas(64) std::atomic<std::uint64_t> dropped{0};
    std::array<T, kCapacity> ring{};
};

}  // namespace trawlet
