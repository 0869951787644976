#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "packets/CapturedPacket.h"

namespace trawlet {

// The store's packets, oldest first, in places made once: appending one and
// letting the oldest go, all a flood does, allocates nothing (a deque takes
// a new block every few packets). Holds at most `capacity`.
class PacketRing final {
public:
    explicit PacketRing(std::size_t capacity) : places(capacity) {}

    std::size_t size() const { return count; }
    CapturedPacket& operator[](std::size_t i) { return places[(head + i) % places.size()]; }
    const CapturedPacket& operator[](std::size_t i) const { return places[(head + i) % places.size()]; }

    // Only while size() < capacity.
    void push_back(CapturedPacket packet)
    {
        (*this)[count] = std::move(packet);
        ++count;
    }
    CapturedPacket pop_front()
    {
        CapturedPacket oldest = std::move(places[head]);
        head = (head + 1) % places.size();
        --count;
        return oldest;
    }
    void swap(PacketRing& other) noexcept
    {
        places.swap(other.places);
        std::swap(head, other.head);
        std::swap(count, other.count);
    }

private:
    std::vector<CapturedPacket> places;
    std::size_t head = 0;
    std::size_t count = 0;
};

}  // namespace trawlet
