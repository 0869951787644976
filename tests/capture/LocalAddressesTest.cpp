#include "capture/NetSocket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "CaptureNamespace.h"

namespace trawlet {
namespace {

// In the test's own namespace the address list is fully ours to shape.
TEST(LocalAddresses, ListsTheAddressesOfInterfacesThatAreUp)
{
    if (!test::CaptureSkipReason().empty()) {
        GTEST_SKIP() << test::CaptureSkipReason();
    }
    EXPECT_EQ(NetSocket::GetLocalAddresses(), "127.0.0.1 ");

    const std::string link = "trwL" + std::to_string(getpid());
    ASSERT_TRUE(test::RunCommand("ip link add " + link + " type veth peer name " + link + "p"));
    ASSERT_TRUE(test::RunCommand("ip addr add 10.199.84.1/24 dev " + link));
    EXPECT_EQ(NetSocket::GetLocalAddresses(), "127.0.0.1 ");  // still down

    ASSERT_TRUE(test::RunCommand("ip link set " + link + " up"));
    EXPECT_EQ(NetSocket::GetLocalAddresses(), "127.0.0.1 10.199.84.1 ");

    test::RunCommand("ip link del " + link);
}

}  // namespace
}  // namespace trawlet
