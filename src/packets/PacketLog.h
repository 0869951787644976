#pragma once

#include <atomic>
#include <ctime>
#include <string>

#include "packets/CapturedPacket.h"
#include "packets/PacketLogWriter.h"
#include "packets/PacketStore.h"
#include "platform/LocalTime.h"

namespace trawlet {

// The text of one log entry as it lands in the file: every line feed,
// payload bytes included, already written as carriage return + line feed.
std::string FormatPacketLogEntry(const CapturedPacket& packet, const std::tm& localTime);
// The same, appended to `out`; `lines` is room to build it in (its content
// is lost).
void AppendPacketLogEntry(std::string& out, std::string& lines, const CapturedPacket& packet, const std::tm& localTime);

// The packet log: listens to the store and, while its switch is on, formats
// the entries of each batch of added packets there, on the receive thread,
// into one text in the order of the appends, and hands it to its writer,
// which appends it to the file. A file
// that cannot be written costs its entries and nothing else. Destroying the
// log writes what is still queued.
class PacketLog final : public PacketStoreObserver {
public:
    explicit PacketLog(LocalClock clock = LocalTimeNow, std::string fileName = "PacketLog.txt");
    ~PacketLog() = default;
    PacketLog(const PacketLog&) = delete;
    PacketLog& operator=(const PacketLog&) = delete;

    void SetEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    bool IsEnabled() const { return enabled.load(std::memory_order_relaxed); }
    const std::string& FileName() const { return fileName; }
    PacketLogWriter& Writer() { return writer; }

    void PacketsAdded(std::span<const CapturedPacket> packets, std::uint64_t generation) override;
    void PacketAdded(const CapturedPacket& packet, std::uint64_t generation) override
    {
        PacketsAdded(std::span(&packet, 1), generation);
    }

private:
    std::atomic<bool> enabled{false};
    const std::string fileName;
    const LocalClock clock;
    PacketLogWriter writer;
    // The receive thread's: the batch being formatted, and room for a line-feed entry.
    LogEntries formatted;
    std::string lines;
};

}  // namespace trawlet
