/*
 * Tests the NDISUIO emulation against the running machine: its bindings must be the wireless
 * interfaces that sysfs lists, checked without going through netlink. A channel that never binds
 * must fail its requests with ENODEV. Each raw Control code must either be answered or be refused
 * with a specific errno, depending on open state, buffer sizes and the ioctl code.
 */
#include "platform/NdisuioEmulation.h"
#include "platform/NdisuioProtocol.h"
#include "platform/SystemMessageText.h"
#include "platform/Utf16Text.h"
#include "wifi/NdisuioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace trawlet {
namespace {

using namespace ndisuio;

// The machine's wireless interfaces as sysfs lists them, independent of netlink.
std::vector<std::string> SysfsWirelessInterfaces()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload keeps a missing /sys/class/net from throwing; the loop then finds
    // nothing, and the list is empty.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        // An interface counts as wireless when sysfs gives it a phy80211 link or a wireless
        // directory.
        if (std::filesystem::exists(entry.path() / "phy80211") || std::filesystem::exists(entry.path() / "wireless"))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NdisuioEmulationTest, TheBindingsAreTheMachinesWirelessInterfaces)
{
    NdisuioDevice device;
    std::vector<std::string> names;
    for (const auto& binding : device.EnumerateBindings()) {
        names.push_back(binding.deviceName);
        EXPECT_NE(binding.description.find("802.11 adapter"), std::string::npos);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, SysfsWirelessInterfaces());
    // The enumeration stops at the first index with no binding, and that query leaves ENODATA
    // behind.
    EXPECT_FALSE(device.LastOk());
    EXPECT_EQ(device.LastErrorText(), SystemMessageText(ENODATA));
}

TEST(NdisuioEmulationTest, AnUnboundChannelFailsItsOidRequestsCleanly)
{
    NdisuioDevice device;
    // Loopback is never wireless, so the open fails with ENODEV.
    EXPECT_FALSE(device.OpenAdapter("lo"));  // never wireless
    EXPECT_EQ(device.LastErrorText(), SystemMessageText(ENODEV));
    // With no adapter bound, the scan returns no entries and reports the same ENODEV.
    EXPECT_TRUE(device.ScanNetworks().empty());
    EXPECT_EQ(device.LastErrorText(), SystemMessageText(ENODEV));
}

TEST(NdisuioEmulationTest, AnswersTheDriversRequestsOrRefusesThemByCode)
{
    NdisuioEmulation driver;
    std::uint32_t count = 99;
    // Before Open, every request gets EBADF.
    EXPECT_EQ(driver.Control(kIoctlBindWait, nullptr, 0, nullptr, 0, count), EBADF);
    EXPECT_EQ(driver.Open("\\\\.\\Other"), ENOENT);
    ASSERT_EQ(driver.Open(kDeviceName), 0);

    EXPECT_EQ(driver.Control(kIoctlBindWait, nullptr, 0, nullptr, 0, count), 0);
    EXPECT_EQ(count, 0u);

    std::uint8_t buffer[1024] = {};
    // Two bytes are too few to hold the binding index.
    EXPECT_EQ(driver.Control(kIoctlQueryBinding, buffer, 2, buffer, sizeof buffer, count), EINVAL);
    StoreLe32(buffer, 0xFFFFFFFF);
    // An index past the last binding gives ENODATA, which is the code that ends enumeration.
    EXPECT_EQ(driver.Control(kIoctlQueryBinding, buffer, 20, buffer, sizeof buffer, count), ENODATA);

    const auto loopback = Utf8ToUtf16Le("lo");
    EXPECT_EQ(driver.Control(kIoctlOpenDevice, loopback.data(), static_cast<std::uint32_t>(loopback.size()), nullptr, 0,
                             count),
              ENODEV);

    StoreLe32(buffer, kOidRssi);
    EXPECT_EQ(driver.Control(kIoctlQueryOidValue, buffer, sizeof buffer, buffer, sizeof buffer, count), ENODEV);
    // Buffers of 3 bytes are too short for the OID, and this is refused with EINVAL even with no
    // adapter bound.
    EXPECT_EQ(driver.Control(kIoctlQueryOidValue, buffer, 3, buffer, 3, count), EINVAL);
    // An unknown ioctl code gives ENOTTY.
    EXPECT_EQ(driver.Control(0x12C8FF, buffer, sizeof buffer, buffer, sizeof buffer, count), ENOTTY);
    // A null buffer with a nonzero length gives EFAULT.
    EXPECT_EQ(driver.Control(kIoctlSetOidValue, nullptr, 8, nullptr, 0, count), EFAULT);

    driver.Close();
    EXPECT_EQ(driver.Control(kIoctlBindWait, nullptr, 0, nullptr, 0, count), EBADF);
}

}  // namespace
}  // namespace trawlet
