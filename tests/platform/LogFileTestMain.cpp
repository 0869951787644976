// GoogleTest main for the log file tests: with the privilege to, the program
// first moves into a mount namespace of its own, so that a test can mount a
// small file system that fills up without the machine ever seeing it.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "LogFileNamespace.h"

namespace trawlet::test {
namespace {

std::string skipReason = "the mount namespace was not prepared";

void PrepareNamespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        skipReason =
            std::string("a mount namespace of our own needs CAP_SYS_ADMIN, unshare failed: ") + std::strerror(errno);
        return;
    }
    // Mounts made here must not travel back to the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        skipReason = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return;
    }
    skipReason.clear();
}

}  // namespace

const std::string& MountSkipReason()
{
    return skipReason;
}

}  // namespace trawlet::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    trawlet::test::PrepareNamespace();
    return RUN_ALL_TESTS();
}
