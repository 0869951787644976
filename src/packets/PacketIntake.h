#pragma once

#include <atomic>
#include <cstdint>

#include "capture/ReceivedDatagram.h"
#include "filters/FilterSet.h"

namespace trawlet {

class PacketStore;
class TrafficHistory;

// Decodes each IPv4 datagram a listener receives, applies the IP and port
// rules it owns and hands an accepted TCP or UDP packet to the store. Runs on
// every receive thread at once; the window thread edits the rules meanwhile
// (each rule list locks itself).
class PacketIntake final {
public:
    FilterSet& Filters() { return filters; }
    const FilterSet& Filters() const { return filters; }

    // `datagram.count` may be 0 or -1, or more than the buffer holds for an
    // offload super-packet. Headers are found by their own length fields;
    // the payload is what follows them up to the datagram's end, padding
    // never counted. Header bytes beyond the buffer read as zero; nothing
    // outside it is ever read.
    void Take(const ReceivedDatagram& datagram, PacketStore& store) const;

    // Every datagram Take was given (a receive that brought nothing is none),
    // accepted or not.
    std::uint64_t Seen() const { return seen.load(std::memory_order_relaxed); }

    // Where every datagram seen is counted as well, for the traffic graph;
    // set before the listeners start.
    void SetTrafficHistory(TrafficHistory* history) { traffic = history; }

private:
    FilterSet filters;
    mutable std::atomic<std::uint64_t> seen{0};
    TrafficHistory* traffic = nullptr;
};

}  // namespace trawlet
