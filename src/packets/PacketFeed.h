#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "packets/PacketStore.h"

namespace trawlet {

// One row of the packet list, as the feed carries it: small, fixed-size, no
// allocation.
struct PacketRow {
    enum Kind { kNeither = 0, kTcp = 1, kUdp = 2 };

    int kind = kNeither;
    char sourceAddress[24] = {};
    char destinationAddress[24] = {};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::int32_t payloadLength = 0;
    std::int64_t timestampNs = 0;  // the kernel's receive time, ns since the epoch

    static PacketRow Of(const CapturedPacket& packet);
};

// The packet list's side of the store, without Qt: the receive threads tell it
// each change inside the store's Add, and never wait for the window thread;
// the window thread takes what has gathered in one go and carries it out.
//
// Waiting for the window thread per packet would cap a flood at the rate of
// thread hand-offs (on two cores, some ten thousand a second), far below what
// the listeners take in. The feed keeps the store's order, and a change that
// a Clear List has overtaken is dropped, so row i still shows the store's
// packet i. It is bounded: while the window thread is away, only the newest
// `limit` added rows are kept, the older ones (which no list of that length
// could still show) and every eviction are only counted, so its memory stays
// the same whatever the rate.
class PacketFeed final : public PacketStoreObserver {
public:
    // What the window thread carries out, in this order: delete removeTop
    // rows from the top, count numberedOnly new rows (their numbers are
    // used) without building them, append rows.
    struct Batch {
        std::size_t removeTop = 0;
        std::size_t numberedOnly = 0;
        std::vector<PacketRow> rows;
    };

    explicit PacketFeed(std::size_t limit = PacketStore::kLimit);

    // Called on a receive thread when changes wait and no wake is
    // outstanding: one wake per Take, however many changes come meanwhile.
    // It must not wait for the window thread.
    void SetWake(std::function<void()> wake);

    // Receive threads, inside the store's Add: one lock per batch.
    void PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t generation) override;
    void OldestPacketsEvicted(std::size_t count, std::uint64_t generation) override;
    void PacketAdded(const CapturedPacket& packet, std::uint64_t generation) override
    {
        PacketsAdded(std::span(&packet, 1), generation);
    }
    void OldestEvicted(std::uint64_t generation) override { OldestPacketsEvicted(1, generation); }

    // Window thread: everything gathered since the last Take that the
    // store's current `generation` still holds, fitted to a list of the
    // rows handed out so far, at most `limit` long. `batch` is filled anew
    // (its room reused).
    void Take(std::uint64_t generation, Batch& batch);
    // Window thread: the list was emptied together with the store.
    void Clear();

private:
    void StartGeneration(std::uint64_t next);    // under lock
    bool Admit(std::uint64_t changeGeneration);  // under lock
    void WakeOnce();                             // under lock

    const std::size_t limit;

    std::mutex lock;
    std::function<void()> wake;     // under lock
    bool woken = false;             // under lock
    std::uint64_t generation = 0;   // of what is gathered; under lock
    std::vector<PacketRow> newest;  // a ring of `limit` places; under lock
    std::size_t head = 0;           // under lock
    std::size_t count = 0;          // under lock
    std::size_t pushedOut = 0;      // additions older than the ring holds; under lock
    std::size_t evictions = 0;      // under lock

    // Window thread only.
    std::size_t shown = 0;           // rows of the list after the last Take
    std::size_t evictionsAhead = 0;  // carried out before the store reported them
};

}  // namespace trawlet
