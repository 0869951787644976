#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "packets/CapturedPacket.h"
#include "packets/PacketRing.h"

namespace trawlet {

// Told of every change a receive thread makes to the store, inside Add and in
// the order of the appends. `generation` is the store's count of Clear calls
// as it stood when that packet was appended (or the oldest evicted): a mirror
// of the store compares it with Generation() to drop a change that a Clear
// has overtaken.
class PacketStoreObserver {
public:
    // The packet is valid during the call only.
    virtual void PacketAdded(const CapturedPacket& packet, std::uint64_t generation) = 0;
    virtual void OldestEvicted(std::uint64_t generation) = 0;

protected:
    ~PacketStoreObserver() = default;
};

// The newest accepted packets, oldest first.
//
// Two locks: addLock serialises whole Add calls, so observers hear of the
// appends in their order and log entries never interleave; packetsLock guards
// the sequence only for the moment of each append, eviction, copy or clear.
// The window thread takes packetsLock alone, so it never waits for an Add's
// observers.
class PacketStore final {
public:
    static constexpr std::uint32_t kLimit = 1000;

    // The observers are told in the order given; they must outlive the store.
    explicit PacketStore(std::vector<PacketStoreObserver*> observers = {});
    ~PacketStore();
    PacketStore(const PacketStore&) = delete;
    PacketStore& operator=(const PacketStore&) = delete;

    void Add(const CapturedPacket& packet);
    CapturedPacket GetAt(std::int32_t position) const;
    void Clear();
    std::int32_t Count() const;

    // Counts the Clear calls (see PacketStoreObserver).
    std::uint64_t Generation() const;

private:
    const std::uint32_t limit = kLimit;
    PacketRing packets{limit + 1};  // an addition comes before its eviction
    const std::vector<PacketStoreObserver*> observers;

    std::mutex addLock;
    mutable std::mutex packetsLock;
    std::uint64_t generation = 0;  // under packetsLock
};

}  // namespace trawlet
