#pragma once

#include <cerrno>
#include <cstdint>
#include <span>

#include <unistd.h>

namespace trawlet {

// Writes every byte, going on after short writes and interruptions: 0, or
// the errno of the write that failed (EIO for one that wrote nothing).
inline int WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace trawlet
