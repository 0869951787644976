#include "packets/PacketStore.h"

namespace trawlet {

PacketStore::PacketStore(std::vector<PacketStoreObserver*> observers) : observers(std::move(observers)) {}

PacketStore::~PacketStore()
{
    Clear();
}

void PacketStore::Add(const CapturedPacket& packet)
{
    std::lock_guard serial(addLock);
    std::uint64_t appendedIn = 0;
    {
        std::lock_guard guard(packetsLock);
        packets.push_back(packet);
        ++appended;
        appendedIn = generation;
    }
    for (PacketStoreObserver* observer : observers)
        observer->PacketAdded(packet, appendedIn);

    bool evicted = false;
    std::uint64_t evictedIn = 0;
    CapturedPacket oldest;  // released outside the lock
    {
        std::lock_guard guard(packetsLock);
        if (packets.size() > limit) {
            oldest = packets.pop_front();
            evicted = true;
            evictedIn = generation;
        }
    }
    if (evicted) {
        for (PacketStoreObserver* observer : observers)
            observer->OldestEvicted(evictedIn);
    }
}

CapturedPacket PacketStore::GetAt(std::int32_t position) const
{
    std::lock_guard guard(packetsLock);
    if (position < 0 || static_cast<std::size_t>(position) >= packets.size())
        return {};
    return packets[static_cast<std::size_t>(position)];
}

CapturedPacket PacketStore::Held::Numbered(std::uint64_t number) const
{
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
    snapshot.packets.reserve(limit + 1);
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
    PacketRing leaving(limit + 1);  // made outside the lock, released after it
    {
        std::lock_guard guard(packetsLock);
        leaving.swap(packets);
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
    return static_cast<std::int32_t>(packets.size());
}

}  // namespace trawlet
