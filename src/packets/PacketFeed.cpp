#include "packets/PacketFeed.h"

#include <algorithm>
#include <cstring>

namespace trawlet {

PacketRow PacketRow::Of(const CapturedPacket& packet)
{
    PacketRow row;
    if (packet.tcp) {
        row.kind = kTcp;
        row.sourcePort = packet.tcp->sourcePort;
        row.destinationPort = packet.tcp->destinationPort;
    } else if (packet.udp) {
        row.kind = kUdp;
        row.sourcePort = packet.udp->sourcePort;
        row.destinationPort = packet.udp->destinationPort;
    }
    if (packet.ip) {
        std::memcpy(row.sourceAddress, packet.ip->sourceAddress, sizeof row.sourceAddress);
        std::memcpy(row.destinationAddress, packet.ip->destinationAddress, sizeof row.destinationAddress);
    }
    row.payloadLength = packet.payloadLength;
    row.timestampNs = packet.timestampNs;
    return row;
}

PacketFeed::PacketFeed(std::size_t limit) : limit(std::max<std::size_t>(limit, 1)), newest(this->limit) {}

void PacketFeed::SetWake(std::function<void()> given)
{
    std::lock_guard guard(lock);
    wake = std::move(given);
}

void PacketFeed::StartGeneration(std::uint64_t next)
{
    generation = next;
    head = 0;
    count = 0;
    pushedOut = 0;
    evictions = 0;
}

bool PacketFeed::Admit(std::uint64_t changeGeneration)
{
    // A change from before the last Clear List: both were emptied since.
    if (changeGeneration < generation)
        return false;
    // The first change after a Clear: whatever was gathered before it goes.
    if (changeGeneration > generation)
        StartGeneration(changeGeneration);
    return true;
}

void PacketFeed::WakeOnce()
{
    if (woken || !wake)
        return;
    woken = true;
    wake();
}

void PacketFeed::PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t changeGeneration)
{
    std::lock_guard guard(lock);
    if (!Admit(changeGeneration))
        return;
    // Only the newest `limit` of them can still be listed: the older ones
    // of a long batch are counted as if gathered and pushed out again.
    const std::size_t skip = packets.size() > limit ? packets.size() - limit : 0;
    pushedOut += skip;
    for (const CapturedPacket& packet : packets.subspan(skip)) {
        if (count == limit) {
            // The oldest gathered row could only be deleted again: count it.
            head = (head + 1) % limit;
            --count;
            ++pushedOut;
        }
        newest[(head + count) % limit] = PacketRow::Of(packet);
        ++count;
    }
    if (!packets.empty())
        WakeOnce();
}

void PacketFeed::OldestPacketsEvicted(std::size_t evicted, std::uint64_t changeGeneration)
{
    std::lock_guard guard(lock);
    if (!Admit(changeGeneration))
        return;
    evictions += evicted;
    if (evicted > 0)
        WakeOnce();
}

void PacketFeed::Take(std::uint64_t storeGeneration, Batch& batch)
{
    batch.removeTop = 0;
    batch.numberedOnly = 0;
    batch.rows.clear();
    std::size_t gathered = 0, skipped = 0, evicted = 0;
    {
        std::lock_guard guard(lock);
        woken = false;
        if (generation != storeGeneration)
            StartGeneration(storeGeneration);
        gathered = count;
        skipped = pushedOut;
        evicted = evictions;
        batch.rows.reserve(limit);
        for (std::size_t i = 0; i < count; ++i)
            batch.rows.push_back(newest[(head + i) % limit]);
        head = 0;
        count = 0;
        pushedOut = 0;
        evictions = 0;
    }

    // Every eviction takes the top row, so carrying them all out before the
    // additions gives the same rows as carrying the changes out in order;
    // done this way, no reader (a screen reader, a click) ever sees the list
    // above the limit. The store reports an eviction just after the addition
    // that caused it, so a batch can end between the two: when the additions
    // would take the list past the limit, that eviction is certain and is
    // carried out now, its report skipped when it comes.
    const std::size_t additions = skipped + gathered;
    const std::size_t early = std::min(evictionsAhead, evicted);
    evictionsAhead -= early;
    evicted -= early;
    const std::size_t rows = shown + additions;
    std::size_t removals = std::min(evicted, rows);
    if (rows - removals > limit) {
        evictionsAhead += rows - removals - limit;
        removals = rows - limit;
    }
    batch.removeTop = std::min(removals, shown);
    // New rows that go within the same batch are only counted: under a flood
    // that spares building most rows only to delete them again. Rows pushed
    // out of the ring are always among them.
    const std::size_t unbuilt = removals > shown ? removals - shown : 0;
    batch.numberedOnly = unbuilt;
    const std::size_t dropFromRows = unbuilt - std::min(unbuilt, skipped);
    batch.rows.erase(batch.rows.begin(),
                     batch.rows.begin() + static_cast<std::ptrdiff_t>(std::min(dropFromRows, batch.rows.size())));
    shown = rows - removals;
}

void PacketFeed::Clear()
{
    shown = 0;
    evictionsAhead = 0;  // the store, emptied too, evicts nothing it owed
}

}  // namespace trawlet
