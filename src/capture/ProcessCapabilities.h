#pragma once

#include <cstdint>

namespace trawlet {

// The calling thread's capability sets (effective, permitted, inheritable) as
// bit masks of capability numbers, and the process's ambient set.
struct CapabilitySets {
    std::uint64_t effective = 0;
    std::uint64_t permitted = 0;
    std::uint64_t inheritable = 0;
    std::uint64_t ambient = 0;
};

bool ReadCapabilities(CapabilitySets& sets);

// Keeps only the capabilities in `mask` in every set of the calling thread
// (effective = permitted = mask & what was permitted; inheritable and ambient
// emptied). 0 or an errno. Call it while the process has one thread, or on
// each thread: the sets are per thread.
int KeepOnlyCapabilities(std::uint64_t mask);

// Removes the capability from the effective, permitted and inheritable sets
// and from the ambient set. 0 or an errno.
int DropCapability(unsigned capability);

}  // namespace trawlet
