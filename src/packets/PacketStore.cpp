/*
 * Keeps the newest packets in a fixed ring, appends them in parts and tells the observers of each
 * part's additions and then of the evictions that follow. AddBatch holds addLock for the whole
 * batch and cuts it into parts of at most kBatchLimit. Each part takes packetsLock once to append
 * and once to evict, and the observers are told between the two and after, with packetsLock free.
 * While observers hear of a part, the ring may hold up to a part beyond limit; Hidden skips that
 * excess, so Count and GetAt see at most limit packets. Clear swaps the whole ring out and counts
 * a generation.
 */
#include "packets/PacketStore.h"

#include <algorithm>

namespace trawlet {

PacketStore::PacketStore(std::vector<PacketStoreObserver*> observers) : observers(std::move(observers))
{
    leaving.reserve(kBatchLimit);
}

PacketStore::~PacketStore()
{
    Clear();
}

void PacketStore::Add(const CapturedPacket& packet)
{
    AddBatch(std::span(&packet, 1));
}

void PacketStore::AddBatch(std::span<const CapturedPacket> batch)
{
    std::lock_guard serial(addLock);
    while (!batch.empty()) {
        // Parts never exceed kBatchLimit, so the ring, sized limit + kBatchLimit, always has room
        // for a part before its evictions run.
        const std::size_t n = std::min(batch.size(), kBatchLimit);
        AddPart(batch.first(n));
        batch = batch.subspan(n);
    }
}

void PacketStore::AddPart(std::span<const CapturedPacket> batch)
{
    std::uint64_t appendedIn = 0;
    {
        std::lock_guard guard(packetsLock);
        for (const CapturedPacket& packet : batch)
            packets.push_back(packet);
        appended += batch.size();
        // Read under the same lock as the appends, so a Clear that follows is seen by observers as
        // a newer generation.
        appendedIn = generation;
    }
    for (PacketStoreObserver* observer : observers)
        observer->PacketsAdded(batch, appendedIn);

    std::uint64_t evictedIn = 0;
    {
        std::lock_guard guard(packetsLock);
        while (packets.size() > limit)
            leaving.push_back(packets.pop_front());
        evictedIn = generation;
    }
    const std::size_t evicted = leaving.size();
    leaving.clear();  // the packets' last holder may free them: outside the lock
    if (evicted > 0) {
        for (PacketStoreObserver* observer : observers)
            observer->OldestPacketsEvicted(evicted, evictedIn);
    }
}

std::size_t PacketStore::Hidden() const
{
    // With limit 1000 and 1100 held after a part of 100 was appended, 100 are hidden and GetAt(0)
    // returns packets[100], the oldest that will stay.
    return packets.size() > limit ? packets.size() - limit : 0;
}

CapturedPacket PacketStore::GetAt(std::int32_t position) const
{
    std::lock_guard guard(packetsLock);
    const std::size_t hidden = Hidden();
    if (position < 0 || static_cast<std::size_t>(position) >= packets.size() - hidden)
        return {};
    return packets[hidden + static_cast<std::size_t>(position)];
}

CapturedPacket PacketStore::Held::Numbered(std::uint64_t number) const
{
    // Numbers run from 1 since the last Clear: with appended 1500 and 1000 held, first is 501, so
    // number 501 is packets[0] and 1500 the newest.
    const std::uint64_t first = store->appended - store->packets.size() + 1;
    if (number < first || number > store->appended)
        return {};
    return store->packets[static_cast<std::size_t>(number - first)];
}

void PacketStore::ReadHeld(const std::function<void(const Held&)>& read) const
{
    std::lock_guard guard(packetsLock);
    read(Held(this));
}

PacketStore::Snapshot PacketStore::TakeSnapshot(const std::function<void()>& first)
{
    Snapshot snapshot;
    snapshot.packets.reserve(limit);
    std::lock_guard serial(addLock);
    if (first)
        first();
    std::lock_guard guard(packetsLock);
    for (std::size_t i = 0; i < packets.size(); ++i)
        snapshot.packets.push_back(packets[i]);
    snapshot.firstNumber = appended - packets.size() + 1;
    return snapshot;
}

void PacketStore::Clear()
{
    // The ring is allocated before the lock and the old packets are released when `gone` leaves
    // scope, after the lock, so neither keeps the window thread waiting.
    PacketRing gone(capacity);  // made outside the lock, released after it
    {
        std::lock_guard guard(packetsLock);
        gone.swap(packets);
        ++generation;
        appended = 0;
    }
}

std::uint64_t PacketStore::Generation() const
{
    std::lock_guard guard(packetsLock);
    return generation;
}

std::int32_t PacketStore::Count() const
{
    std::lock_guard guard(packetsLock);
    return static_cast<std::int32_t>(packets.size() - Hidden());
}

}  // namespace trawlet
