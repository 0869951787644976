#pragma once

// Which process holds a socket, by the socket's inode: an index of the
// "socket:[N]" links under /proc/PID/fd of the processes that run as this
// user (those are the ones an unprivileged program may read). Rebuilt when a
// lookup misses, at most once per interval, so a flood of unknown sockets
// costs one scan per interval and no more. Between rebuilds a miss reads
// again only the processes that held the last sockets found (at most
// kHotProcesses, at most once per kQuickRescan): a program that opens one
// short-lived socket after another (DNS queries) is found at each one
// without a whole scan.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace trawlet {

struct ProcessName {
    int pid = 0;
    std::string name;  // from /proc/PID/comm
};

class ProcSocketIndex final {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kHotProcesses = 32;
    static constexpr std::chrono::milliseconds kQuickRescan{5};

    enum class Answer { Found, Absent, Later };
    struct Result {
        Answer answer = Answer::Absent;
        ProcessName process;
    };

    // `uid`: whose processes are indexed (this process's effective uid in
    // the program). `proc`: where the process file system is mounted.
    explicit ProcSocketIndex(std::uint32_t uid,
                             std::chrono::milliseconds minimumRescan = std::chrono::milliseconds(250),
                             std::filesystem::path proc = "/proc");

    // The process holding socket `inode`, which was known to exist at
    // `seenAt`. On a miss the index is rebuilt when the last build is older
    // than the interval; Absent only once a build that began after `seenAt`
    // did not find it, Later while the interval has not passed yet.
    Result Find(std::uint64_t inode, Clock::time_point seenAt, Clock::time_point now);

    // Rebuilds now, whatever the interval.
    void Rescan(Clock::time_point now);

    std::uint64_t Scans() const { return scans; }
    std::uint64_t QuickScans() const { return quickScans; }

private:
    // Adds the socket links of one process; false when it cannot be read.
    bool ScanProcess(int procDirectory, const char* name, int pid);
    void QuickRescan(Clock::time_point now);
    void MarkHot(int pid);

    std::uint32_t uid;
    std::chrono::milliseconds minimumRescan;
    std::filesystem::path proc;
    std::unordered_map<std::uint64_t, ProcessName> byInode;
    std::optional<Clock::time_point> lastScan;
    std::optional<Clock::time_point> lastQuickScan;
    std::vector<int> hot;  // most recently found first
    std::uint64_t scans = 0;
    std::uint64_t quickScans = 0;
};

// "name (PID)": how a row names a process.
std::string ProcessText(const ProcessName& process);

}  // namespace trawlet
