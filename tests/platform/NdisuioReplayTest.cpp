#include "RecordedKernel.h"

#include "platform/NdisuioEmulation.h"
#include "platform/NdisuioProtocol.h"
#include "platform/SystemMessageText.h"
#include "wifi/NdisuioDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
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

    std::unique_ptr<NdisuioDevice> BoundChannel(NdisuioEmulation::ScanTrigger trigger = {})
    {
        auto device =
            std::make_unique<NdisuioDevice>(std::make_unique<NdisuioEmulation>(std::move(trigger), kernel.Peer()));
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
    BssResult network;
    network.bssid = {0x02, 0, 0, 0, 0, last};
    network.ssid = ssid;
    network.signalMbm = -4200;
    return network;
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

std::vector<std::vector<std::uint8_t>> Networks(std::uint8_t first, std::uint8_t count)
{
    std::vector<std::vector<std::uint8_t>> payloads;
    for (std::uint8_t i = 0; i < count; ++i)
        payloads.push_back(Network(static_cast<std::uint8_t>(first + i), std::to_string(first + i)).Payload());
    return payloads;
}

std::vector<std::string> MacsOf(std::uint8_t first, std::uint8_t count)
{
    std::vector<std::string> macs;
    for (std::uint8_t i = 0; i < count; ++i) {
        char text[18];
        std::snprintf(text, sizeof text, "02:00:00:00:00:%02X", unsigned(first + i));
        macs.push_back(text);
    }
    return macs;
}

// When the kernel's list changes while it is dumped, the dump says so and is
// read again from the start: no network of the old list lingers, none of the
// new goes missing, none appears twice.
TEST_F(NdisuioReplayTest, AnInterruptedDumpIsReadAgainFromTheStart)
{
    struct Case {
        const char* name;
        std::vector<RecordedKernel::ScanDump> dumps;  // the last one answers every later dump
        std::vector<std::string> expected;
        int expectedDumps;
        int expectedError;
    };
    const Case cases[] = {
        {"flagged on the done message only", {{Networks(1, 2), true}, {Networks(2, 2), false}}, MacsOf(2, 2), 2, 0},
        {"flagged from its second datagram on",
         {{Networks(1, 60), true}, {Networks(1, 59), false}},
         MacsOf(1, 59),
         2,
         0},
        {"interrupted twice",
         {{Networks(1, 3), true}, {Networks(1, 4), true}, {Networks(1, 5), false}},
         MacsOf(1, 5),
         3,
         0},
        {"a list that never holds still fails the query rather than give half of it",
         {{Networks(1, 3), true}},
         {},
         3,
         EAGAIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedKernel fresh;
        fresh.AddInterface(3, "wlan0");
        kernel = fresh;
        for (const auto& dump : c.dumps)
            kernel.QueueDump(dump);
        auto device = BoundChannel();
        EXPECT_EQ(Macs(device->ScanNetworks()), c.expected);
        EXPECT_EQ(kernel.DumpsServed(), c.expectedDumps);
        EXPECT_EQ(device->LastErrorText(), c.expectedError != 0 ? SystemMessageText(c.expectedError) : "");
    }
}

// Triggering takes a privilege the reader of the results need not hold: a
// trigger handed in (one that asks a privileged helper) is called instead of
// the session's own, and its answer counts as the kernel's would.
TEST_F(NdisuioReplayTest, AGivenScanTriggerIsCalledInsteadOfTheSessionsOwn)
{
    struct Case {
        const char* name;
        int answer;
        int expectedError;
    };
    const Case cases[] = {
        {"accepted", 0, 0},
        {"a scan already under way serves as well", EBUSY, 0},
        {"refused", EPERM, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> asked;
        auto device = BoundChannel([&](std::uint32_t ifindex) {
            asked.push_back(ifindex);
            return c.answer;
        });
        std::vector<std::uint8_t> request(8192);
        ndisuio::StoreLe32(request.data(), ndisuio::kOidBssidListScan);
        EXPECT_EQ(device->SetOidValue(request), c.expectedError == 0);
        EXPECT_EQ(asked, std::vector<std::uint32_t>{3});
        EXPECT_EQ(device->LastErrorText(), c.expectedError != 0 ? SystemMessageText(c.expectedError) : "");
    }
    EXPECT_TRUE(kernel.Triggers().empty()) << "the session sent no trigger of its own";
}

// A refused request fails with the kernel's own errno, not with the nearest
// of libnl's codes, so that its text is the system's.
TEST_F(NdisuioReplayTest, ARefusedTriggerFailsWithTheKernelsOwnErrno)
{
    for (const int refusal : {EPERM, ENETDOWN, EOPNOTSUPP, EINVAL, ENODEV}) {
        SCOPED_TRACE(refusal);
        kernel.RefuseTriggers(refusal);
        auto device = BoundChannel();
        std::vector<std::uint8_t> request(8192);
        ndisuio::StoreLe32(request.data(), ndisuio::kOidBssidListScan);
        EXPECT_FALSE(device->SetOidValue(request));
        EXPECT_EQ(device->LastErrorText(), SystemMessageText(refusal));
    }
}

// Without the right to scan, or with the adapter busy, the trigger fails;
// the results of the system's own scans are read and delivered all the same.
TEST_F(NdisuioReplayTest, AFailedTriggerStillHasTheResultsRead)
{
    struct Case {
        const char* name;
        int kernelsAnswer;  // to the session's own trigger
        int helpersAnswer;  // -1: no trigger handed in
        int expectedError;
    };
    const Case cases[] = {
        {"the kernel refuses for want of CAP_NET_ADMIN", EPERM, -1, EPERM},
        {"the adapter is busy", EBUSY, -1, 0},
        {"the adapter is down", ENETDOWN, -1, ENETDOWN},
        {"a helper refuses", 0, EPERM, EPERM},
        {"no helper to ask", 0, ECONNREFUSED, ECONNREFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedKernel fresh;
        fresh.AddInterface(3, "wlan0");
        kernel = fresh;
        kernel.RefuseTriggers(c.kernelsAnswer);
        kernel.QueueDump({Networks(1, 2)});
        NdisuioEmulation::ScanTrigger helper;
        if (c.helpersAnswer >= 0)
            helper = [&c](std::uint32_t) { return c.helpersAnswer; };
        auto device = BoundChannel(helper);

        EXPECT_EQ(Macs(device->ScanNetworks()), MacsOf(1, 2));
        EXPECT_EQ(kernel.DumpsServed(), 1);
        EXPECT_EQ(device->LastErrorText(), c.expectedError != 0 ? SystemMessageText(c.expectedError) : "");
    }
}

// Busy places hold more networks than the driver's 8192-byte list: the list
// query says how many bytes it needs, and the channel asks again with that.
TEST_F(NdisuioReplayTest, AListLargerThanTheBufferReportsTheSizeItNeeds)
{
    kernel.QueueDump({Networks(1, 90)});
    NdisuioEmulation driver({}, kernel.Peer());
    ASSERT_EQ(driver.Open(ndisuio::kDeviceName), 0);
    const std::vector<std::uint8_t> name{'w', 0, 'l', 0, 'a', 0, 'n', 0, '0', 0};
    std::uint32_t count = 0;
    ASSERT_EQ(driver.Control(ndisuio::kIoctlOpenDevice, name.data(), 10, nullptr, 0, count), 0);

    std::vector<std::uint8_t> request(8192, 0xEE);
    ndisuio::StoreLe32(request.data(), ndisuio::kOidBssidList);
    const auto size = static_cast<std::uint32_t>(request.size());
    EXPECT_EQ(driver.Control(ndisuio::kIoctlQueryOidValue, request.data(), size, request.data(), size, count),
              ndisuio::kBufferTooSmall);
    // Each entry 116 + 12 + an SSID element of 3 or 4 bytes, padded to 132.
    constexpr std::uint32_t kList = 4 + 90 * 132;
    EXPECT_EQ(count, 4u + kList + kList / 8) << "the list and an eighth more";
    EXPECT_EQ(request[8], 0xEE) << "nothing written";

    request.assign(count, 0);
    ndisuio::StoreLe32(request.data(), ndisuio::kOidBssidList);
    EXPECT_EQ(driver.Control(ndisuio::kIoctlQueryOidValue, request.data(), count, request.data(), count, count), 0);
    EXPECT_EQ(count, 4u + kList);
    EXPECT_EQ(ndisuio::LoadLe32(request.data() + 4), 90u);
}

// A busy place: 160 networks, each with some 300 bytes of elements as a
// modern access point sends (here an RSN element and vendor elements).
std::vector<std::vector<std::uint8_t>> BusyPlace(std::uint8_t count, std::uint8_t extraBytes)
{
    const std::vector<std::uint8_t> rsn = {48,   20,   1, 0, 0x00, 0x0F, 0xAC, 4,    1, 0,    0x00,
                                           0x0F, 0xAC, 4, 1, 0,    0x00, 0x0F, 0xAC, 2, 0x0C, 0};
    std::vector<std::vector<std::uint8_t>> payloads;
    for (std::uint8_t i = 0; i < count; ++i) {
        BssResult network = Network(i, "busy-" + std::to_string(i));
        network.moreElements = rsn;
        for (int vendor = 0; vendor < 2; ++vendor) {
            network.moreElements.insert(network.moreElements.end(), {221, 130, 0x00, 0x10, 0x18, 2});
            network.moreElements.resize(network.moreElements.size() + 126, static_cast<std::uint8_t>(i));
        }
        network.moreElements.insert(network.moreElements.end(),
                                    {5, static_cast<std::uint8_t>(4 + extraBytes), 0, 1, 0, 0});
        network.moreElements.resize(network.moreElements.size() + extraBytes, 0xFF);
        payloads.push_back(network.Payload());
    }
    return payloads;
}

TEST_F(NdisuioReplayTest, ABusyPlacesListWithItsElementsIsDeliveredWhole)
{
    kernel.QueueDump({BusyPlace(160, 0)});
    auto device = BoundChannel();
    const auto scan = device->ScanNetworks();
    ASSERT_EQ(scan.size(), 160u) << device->LastErrorText();
    EXPECT_EQ(scan[159].macText, "02:00:00:00:00:9F");
    EXPECT_EQ(scan[159].ssid, "busy-159");
    for (const auto& entry : scan) {
        ASSERT_EQ(entry.ies.size(), 12u + 2 + entry.ssid.size() + 22 + 2 * 132 + 6) << entry.macText;
        EXPECT_EQ(entry.ies[12 + 2 + entry.ssid.size()], 48) << "the RSN element after the SSID";
    }
    EXPECT_EQ(device->LastErrorText(), "");
    EXPECT_EQ(kernel.DumpsServed(), 2) << "asked with 8192 bytes, then with enough";
}

// Between the ask that learns the size and the one that reads the list, the
// list grows: here every network's traffic map by 8 bytes and two networks
// more. The room asked for covers it, and no third ask is needed.
TEST_F(NdisuioReplayTest, AListThatGrowsALittleBetweenTheAsksIsReadOnTheSecond)
{
    kernel.QueueDump({BusyPlace(160, 0)});
    kernel.QueueDump({BusyPlace(162, 8)});
    auto device = BoundChannel();
    EXPECT_EQ(device->ScanNetworks().size(), 162u) << device->LastErrorText();
    EXPECT_EQ(device->LastErrorText(), "");
    EXPECT_EQ(kernel.DumpsServed(), 2);
}

TEST_F(NdisuioReplayTest, NinetyNetworksAreAllDelivered)
{
    kernel.QueueDump({Networks(1, 90)});
    auto device = BoundChannel();
    EXPECT_EQ(Macs(device->ScanNetworks()), MacsOf(1, 90));
    EXPECT_EQ(device->LastErrorText(), "");
    EXPECT_EQ(kernel.DumpsServed(), 2) << "asked with 8192 bytes, then with enough";

    // The next scan asks with enough at once.
    EXPECT_EQ(device->ScanNetworks().size(), 90u);
    EXPECT_EQ(kernel.DumpsServed(), 3);
}

}  // namespace
}  // namespace trawlet::test
