#include "RecordedKernel.h"

#include "platform/NdisuioEmulation.h"
#include "platform/SystemMessageText.h"
#include "wifi/NdisuioDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace trawlet::test {
namespace {

// The whole channel, driver emulation included, over a kernel that answers
// from what the test gave it.
struct NdisuioReplayTest : ::testing::Test {
    RecordedKernel kernel;

    NdisuioReplayTest() { kernel.AddInterface(3, "wlan0"); }

    std::unique_ptr<NdisuioDevice> BoundChannel()
    {
        auto device = std::make_unique<NdisuioDevice>(std::make_unique<NdisuioEmulation>(kernel.Peer()));
        EXPECT_TRUE(device->OpenAdapter("wlan0")) << device->LastErrorText();
        return device;
    }
};

std::vector<std::string> Macs(const std::vector<WifiScanEntry>& scan)
{
    std::vector<std::string> macs;
    for (const auto& entry : scan)
        macs.push_back(entry.macText);
    return macs;
}

BssResult Network(std::uint8_t last, const std::string& ssid)
{
    return {{0x02, 0, 0, 0, 0, last}, ssid, -4200};
}

TEST_F(NdisuioReplayTest, BindsToTheKernelsInterfaceTriggersAndReadsItsScan)
{
    kernel.QueueDump({{Network(1, "one").Payload(), Network(2, "two").Payload()}});
    auto device = BoundChannel();
    const auto bindings = device->EnumerateBindings();
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].deviceName, "wlan0");

    const auto scan = device->ScanNetworks();
    EXPECT_EQ(Macs(scan), (std::vector<std::string>{"02:00:00:00:00:01", "02:00:00:00:00:02"}));
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[1].ssid, "two");
    EXPECT_EQ(scan[1].rssi, -42);
    EXPECT_EQ(kernel.Triggers(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(kernel.DumpsServed(), 1);
}

}  // namespace
}  // namespace trawlet::test
