#pragma once

#include <unistd.h>

#include <cstdint>

namespace trawlet {

// An eventfd that wakes a thread out of its poll: one side signals, the
// woken side drains it so that the next poll waits again. A failure of
// either only costs a wake that is pending or spurious anyway.
inline void SignalWake(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

inline void DrainWake(int fd)
{
    std::uint64_t wakes = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &wakes, sizeof wakes);
}

}  // namespace trawlet
