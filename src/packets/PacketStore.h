#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "packets/CapturedPacket.h"
#include "packets/PacketRing.h"

namespace trawlet {

// Told of every change a receive thread makes to the store, inside Add and in
// the order of the appends. `generation` is the store's count of Clear calls
// as it stood when that packet was appended (or the oldest evicted): a mirror
// of the store compares it with Generation() to drop a change that a Clear
// has overtaken.
//
// Packets come in batches (those of one ring block): an observer that can
// take a batch at once overrides the batch calls; the others hear of each
// packet and each eviction one by one.
class PacketStoreObserver {
public:
    // The packets are valid during the call only.
    virtual void PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t generation)
    {
        for (const CapturedPacket& packet : packets)
            PacketAdded(packet, generation);
    }
    virtual void OldestPacketsEvicted(std::size_t count, std::uint64_t generation)
    {
        for (std::size_t i = 0; i < count; ++i)
            OldestEvicted(generation);
    }
    virtual void PacketAdded(const CapturedPacket&, std::uint64_t) {}
    virtual void OldestEvicted(std::uint64_t) {}

protected:
    ~PacketStoreObserver() = default;
};

// The newest accepted packets, oldest first.
//
// Two locks: addLock serialises whole Add calls, so observers hear of the
// appends in their order and log entries never interleave; packetsLock guards
// the sequence only for the moment of each batch's appends, its evictions, a
// copy or a clear: twice per batch, whatever its length.
// The window thread takes packetsLock alone, so it never waits for an Add's
// observers; only TakeSnapshot (Save Packets As) waits for the Add under way.
// An Add waits for the window thread only while ReadHeld copies packets out,
// never for its event loop.
class PacketStore final {
public:
    static constexpr std::uint32_t kLimit = 1000;
    // The most packets appended together; a longer batch is taken in parts.
    static constexpr std::size_t kBatchLimit = 256;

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
    // The packets in order, as Add would take them one by one; the store
    // may hold up to a batch more than kLimit while its observers hear of
    // it (Count and GetAt never show that).
    void AddBatch(std::span<const CapturedPacket> packets);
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
    void AddPart(std::span<const CapturedPacket> packets);  // under addLock
    std::size_t Hidden() const;                             // under packetsLock: held beyond the limit

    const std::uint32_t limit = kLimit;
    const std::size_t capacity = limit + kBatchLimit;  // additions come before their evictions
    PacketRing packets{capacity};
    const std::vector<PacketStoreObserver*> observers;
    std::vector<CapturedPacket> leaving;  // evicted, released outside packetsLock; under addLock

    std::mutex addLock;
    mutable std::mutex packetsLock;
    std::uint64_t generation = 0;  // under packetsLock
    std::uint64_t appended = 0;    // since the last Clear; under packetsLock
};

}  // namespace trawlet
