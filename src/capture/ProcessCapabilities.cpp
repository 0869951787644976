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

std::uint64_t Join(std::uint32_t low, std::uint32_t high)
{
    return static_cast<std::uint64_t>(high) << 32 | low;
}

void Split(std::uint64_t mask, std::uint32_t& low, std::uint32_t& high)
{
    low = static_cast<std::uint32_t>(mask);
    high = static_cast<std::uint32_t>(mask >> 32);
}

}  // namespace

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
    // Everything permitted but that one; the ambient set is emptied anyway.
    return KeepOnlyCapabilities(~(std::uint64_t{1} << capability));
}

}  // namespace trawlet
