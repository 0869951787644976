#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CaptureNamespace.h"

namespace trawlet::test {

namespace {

std::string skipReason = "the network namespace was not prepared";

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

void PrepareNamespace()
{
    // Never capture the machine's real interfaces: without a namespace of
    // our own, nothing runs.
    if (unshare(CLONE_NEWNET) != 0) {
        skipReason = std::string("capture tests need a network namespace of their own "
                                 "(CAP_SYS_ADMIN), unshare failed: ") + std::strerror(errno);
        return;
    }
    if (!BringLoopbackUp()) {
        skipReason = std::string("cannot bring lo up in the test namespace: ") + std::strerror(errno);
        return;
    }
    const int probe = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        skipReason = std::string("capture tests need CAP_NET_RAW: ") + std::strerror(errno);
        return;
    }
    ::close(probe);
    skipReason.clear();
}

}  // namespace

const std::string& CaptureSkipReason() { return skipReason; }

bool RunCommand(const std::string& command)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

}  // namespace trawlet::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    trawlet::test::PrepareNamespace();
    return RUN_ALL_TESTS();
}
