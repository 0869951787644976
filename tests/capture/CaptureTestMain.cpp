/*
 * Test entry point: it moves the process into a network namespace of its own before any test runs
 * and keeps the reason, if any, why capture tests must skip.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CaptureNamespace.h"
#include "support/NetworkNamespace.h"

namespace trawlet::test {

namespace {

std::string skipReason = "the network namespace was not prepared";

void PrepareNamespace()
{
    // Never capture the machine's real interfaces: without a namespace of
    // our own, nothing runs.
    skipReason = testing::EnterOwnNetworkNamespace();
    // Packet sockets are probed only once the namespace exists; any non-empty reason gets a common
    // prefix.
    if (skipReason.empty())
        skipReason = testing::PacketSocketsRefused();
    if (!skipReason.empty())
        skipReason = "capture tests skipped: " + skipReason;
}

}  // namespace

const std::string& CaptureSkipReason()
{
    return skipReason;
}

bool RunCommand(const std::string& command)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

}  // namespace trawlet::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Runs before RUN_ALL_TESTS, so every test sees the final skip reason.
    trawlet::test::PrepareNamespace();
    return RUN_ALL_TESTS();
}
