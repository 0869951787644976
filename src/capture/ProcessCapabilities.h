#pragma once

#include <cstdint>

namespace trawlet {

// Keeps only the capabilities in `mask` in every set of the calling thread
// (effective = permitted = mask & what was permitted; inheritable and ambient
// emptied). 0 or an errno. Call it while the process has one thread, or on
// each thread: the sets are per thread.
int KeepOnlyCapabilities(std::uint64_t mask);

// Removes the capability from the effective and permitted sets; the
// inheritable and ambient sets are emptied. 0 or an errno.
int DropCapability(unsigned capability);

}  // namespace trawlet
