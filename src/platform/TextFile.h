#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trawlet {

// What a text-mode file would hold: every line feed written as carriage
// return + line feed. Linux has no text mode, so our log writers convert.
std::string WithCrLf(std::string_view text);

// What one append to a log file came to. Entries are counted whole: a
// written entry is in the file complete, a lost one left no byte behind.
struct AppendOutcome {
    // `error` for a file refused for what it is rather than by the system.
    static constexpr int kNotRegularFile = -1;  // a FIFO, device or socket
    static constexpr int kNotOwned = -2;        // another user's file
    static constexpr int kSeveralLinks = -3;    // a hard link: another name reaches the same file
    static constexpr int kReplaced = -4;        // not the file written last, nor one made anew

    std::size_t written = 0;
    std::size_t lost = 0;
    int error = 0;  // errno of the failure that cost the lost entries, or one of the above
};

// The file a log was last written to, which its writer keeps from one append
// to the next: the user may move or delete the log meanwhile, and another
// file, one not made for the log, may be moved in under its name.
struct LogFileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The log file an appender keeps open from one append to the next, while
// its name still leads to it: the file last written and its descriptor (-1
// while none is open). CloseKept lets it go.
struct KeptLogFile {
    LogFileIdentity identity;
    int fd = -1;
};
void CloseKept(KeptLogFile& kept);

// The reason an append failed, as one short phrase.
std::string AppendErrorText(int error);

// Appends the entries in order to the file, creating it (0600) when missing.
// Only a regular file is written: a link is never followed and the open never
// blocks (a FIFO or device in the file's place costs the entries and nothing
// else). An existing file is written only when it is the user's alone: ours
// (the effective uid's) and with no other name linked to it. When a write
// comes up short (disk full, file size limit) the file is cut back to where
// that entry began, so it holds only whole entries; that entry and the ones
// after it are lost.
AppendOutcome AppendEntries(const std::string& fileName, std::span<const std::string> entries);

// The same, for a log appended to again and again: an existing file is
// written only when it is the one `lastWritten` names (any, the first time).
// When the name is free a new file is made and written, and becomes the one
// `lastWritten` names.
AppendOutcome AppendEntries(const std::string& fileName, std::span<const std::string> entries,
                            LogFileIdentity& lastWritten);

// The same again, with the file kept open between appends: it is written
// again without a new open when the name still leads to it, it is still a
// regular file of ours with no other name. When it does not, the file is
// let go and the name opened as above, the file written last still the only
// existing one that may be written.
AppendOutcome AppendEntries(const std::string& fileName, std::span<const std::string_view> entries, KeptLogFile& kept);

// Appends `text` to `out` with every line feed written as carriage return +
// line feed, a line at a time.
void AppendWithCrLf(std::string& out, std::string_view text);

}  // namespace trawlet
