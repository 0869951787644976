#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextFile.h"

namespace trawlet {

// Entries laid out back to back in one text, each ending where `ends` says:
// a batch of packets formatted in one go.
struct LogEntries {
    std::string text;
    std::vector<std::size_t> ends;  // ascending; the last is text.size()
};

// Appends packet log entries on a thread of its own, so that the receive
// threads only format them. Entries go to the file in the order given, in
// batches. The file stays open between batches while its name still leads
// to it, so it can be moved or deleted while we run: what the name holds at
// the next batch is written only when it is the file written last, or a new
// one made because the name was free (see AppendEntries).
//
// The queue is bounded: when it is full, Write waits, so a log that cannot
// keep up shows as the kernel's drops, not as a gap in the log. A writer
// stuck inside one call (a file system that does not answer) is not waited
// for: Write then drops the entry, and the destructor leaves the thread
// behind. The thread owns everything it touches, so leaving it is safe.
class PacketLogWriter final {
public:
    using Append = AppendOutcome (*)(const std::string& fileName, std::span<const std::string_view> entries,
                                     KeptLogFile& kept);

    static constexpr std::size_t kQueueBytes = std::size_t{64} << 20;
    static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
    static constexpr std::chrono::milliseconds kStuckAfter{1000};

    explicit PacketLogWriter(std::string fileName, Append append = AppendEntries, std::size_t queueBytes = kQueueBytes,
                             std::chrono::milliseconds stuckAfter = kStuckAfter);
    // Writes every queued entry first, unless the writer is stuck.
    ~PacketLogWriter();
    PacketLogWriter(const PacketLogWriter&) = delete;
    PacketLogWriter& operator=(const PacketLogWriter&) = delete;

    // Besides stderr, the file failing and being written again are told
    // here, on the writer's thread. Set before the first Write.
    void SetNotice(std::function<void(const std::string& line)> notice);

    void Write(std::string entry);
    // Several entries in one go; `entries` is left empty, its room kept
    // when it was handed over whole.
    void Write(LogEntries&& entries);
    // Returns once everything written so far has been appended (or lost).
    void WaitUntilWritten();

    std::uint64_t Written() const;
    std::uint64_t Lost() const;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared;
};

}  // namespace trawlet
