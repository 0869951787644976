/*
 * Maps socket inodes to the process holding them by reading the /proc/PID/fd links of processes
 * owned by one uid. Find answers from the cached map. On a miss it returns Absent, runs a quick
 * rescan of recently found processes, returns Later, or runs a full Rescan that rebuilds the map.
 * ScanProcess does the work for both kinds of scan. MarkHot keeps the recent-process list that
 * QuickRescan revisits.
 */
#include "programs/ProcSocketIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace trawlet {

namespace {

// Digits only, as /proc names its processes.
std::optional<int> PidOf(const char* name)
{
    int pid = 0;
    const char* end = name + std::strlen(name);
    // from_chars must consume the whole name, so "self" and "12x" are rejected, as are "0" and
    // numbers that overflow int.
    const auto [at, error] = std::from_chars(name, end, pid);
    if (error != std::errc() || at != end || pid <= 0)
        return std::nullopt;
    return pid;
}

std::string CommOf(int directory)
{
    const int fd = ::openat(directory, "comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, 64> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    // A failed or empty read gives an empty name; the newline the kernel puts after comm is
    // dropped.
    std::string name(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// The inode of a "socket:[N]" link target; nothing for any other file.
std::optional<std::uint64_t> SocketInode(std::string_view target)
{
    constexpr std::string_view prefix = "socket:[";
    // The size test leaves room for at least one digit between the brackets; e.g. "socket:[4021]"
    // gives 4021, while "pipe:[7]" and "socket:[]" give nothing.
    if (target.size() <= prefix.size() + 1 || target.substr(0, prefix.size()) != prefix || target.back() != ']')
        return std::nullopt;
    std::uint64_t inode = 0;
    const char* first = target.data() + prefix.size();
    const char* last = target.data() + target.size() - 1;
    // Parsing must stop exactly at the closing bracket, so "socket:[12a]" is rejected.
    const auto [at, error] = std::from_chars(first, last, inode);
    if (error != std::errc() || at != last)
        return std::nullopt;
    return inode;
}

}  // namespace

ProcSocketIndex::ProcSocketIndex(std::uint32_t uid, std::chrono::milliseconds minimumRescan, std::filesystem::path proc)
    : uid(uid), minimumRescan(minimumRescan), proc(std::move(proc))
{
}

ProcSocketIndex::Result ProcSocketIndex::Find(std::uint64_t inode, Clock::time_point seenAt, Clock::time_point now)
{
    const auto lookUp = [&]() -> std::optional<Result> {
        const auto found = byInode.find(inode);
        if (found == byInode.end())
            return std::nullopt;
        // Every hit moves the owning pid to the front of the hot list, which is what quick rescans
        // read.
        MarkHot(found->second.pid);
        return Result{Answer::Found, found->second};
    };
    if (auto found = lookUp())
        return *found;
    // The last build began after the socket was seen: it is not ours to find.
    if (lastScan && *lastScan >= seenAt)
        return {Answer::Absent, {}};
    // Inside the interval, a quick rescan runs only if some process is hot and 5 ms have passed
    // since the last one. E.g. with the 250 ms default, a miss 100 ms after a full scan may
    // quick-scan, but it returns Later if the socket is still not found.
    if (lastScan && now - *lastScan < minimumRescan) {
        if (!hot.empty() && (!lastQuickScan || now - *lastQuickScan >= kQuickRescan)) {
            QuickRescan(now);
            if (auto found = lookUp())
                return *found;
        }
        return {Answer::Later, {}};
    }
    // Past the interval, or before any scan: a full rebuild, after which a miss is reported as
    // Absent.
    Rescan(now);
    if (auto found = lookUp())
        return *found;
    return {Answer::Absent, {}};
}

void ProcSocketIndex::MarkHot(int pid)
{
    // Move-to-front list: a known pid is taken out and put back at the front. A new pid pushes out
    // the least recent one when 32 are already held.
    const auto at = std::find(hot.begin(), hot.end(), pid);
    if (at != hot.end())
        hot.erase(at);
    else if (hot.size() == kHotProcesses)
        hot.pop_back();
    hot.insert(hot.begin(), pid);
}

bool ProcSocketIndex::ScanProcess(int procDirectory, const char* name, int pid)
{
    const int directory = ::openat(procDirectory, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    struct stat owner {};
    // fstat on the opened PID directory gives the process owner; processes of other uids are
    // skipped and reported as unreadable.
    if (::fstat(directory, &owner) != 0 || owner.st_uid != uid) {
        ::close(directory);
        return false;
    }
    const int fdDirectory = ::openat(directory, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success fdopendir takes over fdDirectory, so closedir closes it later; only on failure is
    // it closed by hand.
    DIR* fds = fdDirectory >= 0 ? ::fdopendir(fdDirectory) : nullptr;
    if (fds == nullptr) {
        if (fdDirectory >= 0)
            ::close(fdDirectory);
        ::close(directory);
        return false;
    }
    std::string comm;
    bool named = false;
    while (const dirent* link = ::readdir(fds)) {
        if (link->d_name[0] == '.')
            continue;
        std::array<char, 64> target{};
        // readlinkat adds no terminator, so only the returned length is used.
        const ssize_t length = ::readlinkat(::dirfd(fds), link->d_name, target.data(), target.size());
        if (length <= 0)
            continue;
        const auto inode = SocketInode(std::string_view(target.data(), static_cast<std::size_t>(length)));
        if (!inode)
            continue;
        // comm is read at most once per process, and only once a socket link is found, so
        // processes without sockets cost no extra read.
        if (!named) {
            comm = CommOf(directory);
            named = true;
        }
        // A socket shared by several processes (a fork) goes to the first
        // one listed, the oldest: usually the one that opened it.
        byInode.try_emplace(*inode, ProcessName{pid, comm});
    }
    ::closedir(fds);
    ::close(directory);
    return true;
}

void ProcSocketIndex::Rescan(Clock::time_point now)
{
    // The time and count advance even when /proc cannot be opened, so a failing /proc still limits
    // full scans to one per interval. The map is emptied first, so closed sockets drop out of it.
    lastScan = now;
    ++scans;
    byInode.clear();
    DIR* processes = ::opendir(proc.c_str());
    if (processes == nullptr)
        return;
    while (const dirent* entry = ::readdir(processes)) {
        // Only all-digit entries are processes; each PID directory is opened relative to the open
        // /proc descriptor.
        if (const auto pid = PidOf(entry->d_name))
            ScanProcess(::dirfd(processes), entry->d_name, *pid);
    }
    ::closedir(processes);
}

void ProcSocketIndex::QuickRescan(Clock::time_point now)
{
    lastQuickScan = now;
    ++quickScans;
    const int processes = ::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (processes < 0)
        return;
    // A process that has gone leaves the hot list.
    std::vector<int> alive;
    // The map is not cleared here, and try_emplace keeps entries already present. A pid that can
    // no longer be read leaves the list, and the pids that remain keep their order.
    for (const int pid : hot) {
        if (ScanProcess(processes, std::to_string(pid).c_str(), pid))
            alive.push_back(pid);
    }
    hot = std::move(alive);
    ::close(processes);
}

std::string ProcessText(const ProcessName& process)
{
    return process.name + " (" + std::to_string(process.pid) + ")";
}

}  // namespace trawlet
