#include "packets/PacketStore.h"

#include "packets/PacketLog.h"

namespace trawlet {

PacketStore::PacketStore(PacketStoreNotify notify, FilterSet* filters, LocalClock clock, std::string logFileName)
    : filters(filters), notify(notify), logFileName(std::move(logFileName)), clock(clock), log(this->logFileName)
{
}

PacketStore::~PacketStore()
{
    Clear();
}

void PacketStore::Add(CapturedPacket packet)
{
    std::lock_guard serial(addLock);
    {
        std::lock_guard guard(packetsLock);
        packets.push_back(packet);
        notifyGeneration = generation;
    }
    LogPacket(*this, &packet);
    if (notify)
        notify(&packet);

    bool evicted = false;
    CapturedPacket oldest;  // released outside the lock
    {
        std::lock_guard guard(packetsLock);
        if (packets.size() > limit) {
            oldest = packets.pop_front();
            evicted = true;
            notifyGeneration = generation;
        }
    }
    if (evicted && notify)
        notify(nullptr);
}

CapturedPacket PacketStore::GetAt(std::int32_t position) const
{
    std::lock_guard guard(packetsLock);
    if (position < 0 || static_cast<std::size_t>(position) >= packets.size())
        return {};
    return packets[static_cast<std::size_t>(position)];
}

void PacketStore::RemoveAt(std::int32_t position)
{
    CapturedPacket leaving;  // released after the lock, outside the critical section
    std::lock_guard guard(packetsLock);
    if (position < 0 || static_cast<std::size_t>(position) >= packets.size())
        return;
    leaving = packets.erase(static_cast<std::size_t>(position));
}

void PacketStore::Clear()
{
    PacketRing leaving(limit + 1);  // made outside the lock, released after it
    {
        std::lock_guard guard(packetsLock);
        leaving.swap(packets);
        ++generation;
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
