#pragma once

// Flows a receive thread did not find in the flow table, on their way to
// the resolver: one producer (that receive thread), one consumer (the
// resolver), a fixed ring, no lock, no allocation. A full ring drops the
// request and counts it; the flow's next packet asks again.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "programs/FlowKey.h"

namespace trawlet {

class FlowMissQueue final {
public:
    static constexpr std::size_t kCapacity = 4096;

    // Producer.
    bool Push(const FlowKey& key)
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
        ring[tail % kCapacity] = key;
        this->tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer.
    std::optional<FlowKey> Pop()
    {
        const std::uint64_t head = this->head.load(std::memory_order_relaxed);
        if (head == tail.load(std::memory_order_acquire))
            return std::nullopt;
        const FlowKey key = ring[head % kCapacity];
        this->head.store(head + 1, std::memory_order_release);
        return key;
    }

    bool Empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_acquire); }
    std::uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }

private:
    alignas(64) std::atomic<std::uint64_t> head{0};
    alignas(64) std::atomic<std::uint64_t> tail{0};
    std::uint64_t headSeen = 0;  // the producer's own
    alignas(64) std::atomic<std::uint64_t> dropped{0};
    std::array<FlowKey, kCapacity> ring{};
};

}  // namespace trawlet
