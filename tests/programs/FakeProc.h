#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trawlet::testing {

// A /proc of our making: process directories with a comm file and fd links
// whose targets are whatever the test says ("socket:[N]", a path).
inline void AddFakeProcess(const std::filesystem::path& proc, int pid, const std::string& comm,
                           const std::vector<std::string>& links)
{
    const auto directory = proc / std::to_string(pid);
    std::filesystem::create_directories(directory / "fd");
    std::ofstream(directory / "comm") << comm << '\n';
    int fd = 0;
    for (const auto& target : links)
        std::filesystem::create_symlink(target, directory / "fd" / std::to_string(fd++));
}

}  // namespace trawlet::testing
