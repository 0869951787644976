#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "filters/FilterSet.h"
#include "packets/CapturedPacket.h"
#include "packets/PacketRing.h"
#include "packets/PacketLogWriter.h"
#include "platform/LocalTime.h"

namespace trawlet {

// Observer of the store: the new packet after each addition (valid during the
// call only), null after each eviction of the oldest packet.
using PacketStoreNotify = void (*)(const CapturedPacket* packet);

// The newest accepted packets, oldest first.
//
// Two locks: addLock serialises whole Add calls, so notifications keep the
// order of the appends and log entries never interleave; packetsLock guards
// the sequence only for the moment of each append, eviction, copy or clear.
// The window thread takes packetsLock alone, so a receive thread may wait
// inside Add for the window thread while that thread reads or clears.
//
// Log entries are formatted inside Add, in the order of the appends, and
// written by the store's own PacketLogWriter; destroying the store writes
// what is still queued.
class PacketStore final {
public:
    static constexpr std::uint32_t kLimit = 1000;

    PacketStore(PacketStoreNotify notify, FilterSet* filters,
                LocalClock clock = LocalTimeNow, std::string logFileName = "PacketLog.txt");
    ~PacketStore();
    PacketStore(const PacketStore&) = delete;
    PacketStore& operator=(const PacketStore&) = delete;

    void Add(CapturedPacket packet);
    CapturedPacket GetAt(std::int32_t position) const;
    void RemoveAt(std::int32_t position);
    void Clear();
    std::int32_t Count() const;

    void SetLoggingEnabled(bool on) { loggingEnabled.store(on, std::memory_order_relaxed); }
    bool IsLoggingEnabled() const { return loggingEnabled.load(std::memory_order_relaxed); }

    // Counts the Clear calls. A mirror of the store (the packet list) that is
    // told about a packet after a Clear has already emptied both must not show
    // it: inside a notification, NotifyGeneration is the count as it stood
    // when that packet was appended (or the oldest evicted); the mirror
    // compares it with Generation when it carries the change out.
    std::uint64_t Generation() const;
    std::uint64_t NotifyGeneration() const { return notifyGeneration; }

    FilterSet* Filters() const { return filters; }
    const std::string& LogFileName() const { return logFileName; }
    PacketLogWriter& Log() { return log; }
    std::tm Now() const { return clock(); }

private:
    FilterSet* const filters;
    const std::uint32_t limit = kLimit;
    PacketRing packets{limit + 1};  // an addition comes before its eviction
    const PacketStoreNotify notify;
    std::atomic<bool> loggingEnabled{false};
    const std::string logFileName;
    const LocalClock clock;
    PacketLogWriter log;

    std::mutex addLock;
    mutable std::mutex packetsLock;
    std::uint64_t generation = 0;        // under packetsLock
    std::uint64_t notifyGeneration = 0;  // under addLock
};

}  // namespace trawlet
