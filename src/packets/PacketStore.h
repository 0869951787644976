#pragma once

#include <cstdint>
#include <functional>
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
// observers; only TakeSnapshot (Save Packets As) waits for the Add under way.
// An Add waits for the window thread only while ReadHeld copies packets out,
// never for its event loop.
class PacketStore final {
public:
    static constexpr std::uint32_t kLimit = 1000;

    // The observers are told in the order given; they must outlive the store.
    explicit PacketStore(std::vector<PacketStoreObserver*> observers = {});
    ~PacketStore();
    PacketStore(const PacketStore&) = delete;
    PacketStore& operator=(const PacketStore&) = delete;

    // The packets held, oldest first, and the number of the oldest: the
    // packets added since the last Clear are numbered from 1.
    struct Snapshot {
        std::uint64_t firstNumber = 1;
        std::vector<CapturedPacket> packets;
    };

    // What ReadHeld's reader sees of the store while it stands still.
    class Held {
    public:
        std::uint64_t Generation() const { return store->generation; }
        // The packet numbered `number` (see Snapshot), or an empty one when
        // the store does not hold it.
        CapturedPacket Numbered(std::uint64_t number) const;

    private:
        friend class PacketStore;
        explicit Held(const PacketStore* store) : store(store) {}
        const PacketStore* store;
    };

    void Add(const CapturedPacket& packet);
    // Window thread: runs `read` with no packet appended or evicted meanwhile
    // (an Add under way waits at its next step, never for its observers).
    // A mirror that takes its observer's changes in `read` therefore agrees
    // with the store packet for packet, and can copy its packets out. `read`
    // may take an observer's lock, never call the store.
    void ReadHeld(const std::function<void(const Held&)>& read) const;
    // Between two Add calls: `first` runs (when given) with every observer
    // told of every packet the snapshot holds and no Add under way, so a
    // mirror brought up to date in it matches the snapshot row for row.
    // Waits for the Add under way, which may wait for the packet log.
    Snapshot TakeSnapshot(const std::function<void()>& first = {});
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
    std::uint64_t appended = 0;    // since the last Clear; under packetsLock
};

}  // namespace trawlet
