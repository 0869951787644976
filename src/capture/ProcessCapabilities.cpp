#include "capture/ProcessCapabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace trawlet {

namespace {

// The raw system calls: glibc has no wrapper, and libcap would be a library
// for four lines.
bool Get(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

int Set(const __user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0 ? 0 : errno;
}

std::uint64_t Join(std::uint32_t low, std::uint32_t high) { return static_cast<std::uint64_t>(high) << 32 | low; }

void Split(std::uint64_t mask, std::uint32_t& low, std::uint32_t& high)
{
    low = static_cast<std::uint32_t>(mask);
    high = static_cast<std::uint32_t>(mask >> 32);
}

}  // namespace

bool ReadCapabilities(CapabilitySets& sets)
{
    __user_cap_data_struct data[2] = {};
    if (!Get(data))
        return false;
    sets.effective = Join(data[0].effective, data[1].effective);
    sets.permitted = Join(data[0].permitted, data[1].permitted);
    sets.inheritable = Join(data[0].inheritable, data[1].inheritable);
    sets.ambient = 0;
    for (unsigned cap = 0; cap < 64; ++cap) {
        const int set = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0);
        if (set < 0)
            break;  // past the last capability this kernel knows
        if (set == 1)
            sets.ambient |= std::uint64_t{1} << cap;
    }
    return true;
}

int KeepOnlyCapabilities(std::uint64_t mask)
{
    __user_cap_data_struct data[2] = {};
    if (!Get(data))
        return errno;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    const std::uint64_t kept = Join(data[0].permitted, data[1].permitted) & mask;
    Split(kept, data[0].permitted, data[1].permitted);
    Split(kept, data[0].effective, data[1].effective);
    Split(0, data[0].inheritable, data[1].inheritable);
    return Set(data);
}

int DropCapability(unsigned capability)
{
    CapabilitySets sets;
    if (!ReadCapabilities(sets))
        return errno;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, capability, 0, 0);
    return KeepOnlyCapabilities(sets.permitted & ~(std::uint64_t{1} << capability));
}

}  // namespace trawlet
