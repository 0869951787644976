#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "packets/CapturedPacket.h"

namespace trawlet {

// Values oldest first, in places made once: appending one and letting the
// oldest go, all a flood does, allocates nothing (a deque takes a new block
// every few packets). Holds at most `capacity`.
template <typename T>
class FixedRing final {
public:
    explicit FixedRing(std::size_t capacity) : places(capacity) {}

    std::size_t size() const { return count; }
    T& operator[](std::size_t i) { return places[(head + i) % places.size()]; }
    const T& operator[](std::size_t i) const { return places[(head + i) % places.size()]; }

    // Only while size() < capacity.
    void push_back(T packet)
    {
        (*this)[count] = std::move(packet);
        ++count;
    }
    T pop_front()
    {
        T oldest = std::move(places[head]);
        head = (head + 1) % places.size();
        --count;
        return oldest;
    }
    void swap(FixedRing& other) noexcept
    {
        places.swap(other.places);
        std::swap(head, other.head);
        std::swap(count, other.count);
    }

private:
    std::vector<T> places;
    std::size_t head = 0;
    std::size_t count = 0;
};

// The store's packets, and the packet list's.
using PacketRing = FixedRing<CapturedPacket>;

}  // namespace trawlet
