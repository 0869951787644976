/*
 * Checks WifiMonitor, which runs a thread that scans the device of a ScriptedChannel, hands each
 * scan's entries to a delivery callback and then pauses for the given period. Deliveries collects
 * scans under its mutex and can keep the monitor thread inside the callback while holdDelivery is
 * set, which lets a test stop the monitor mid-delivery. Each cycle sends two requests whether or
 * not the device answers; Stop cuts the pause short but waits for a running delivery, and
 * destroying a monitor ends its thread.
 */
#include "ScriptedChannel.h"

#include "wifi/WifiMonitor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace trawlet::test {
namespace {

using namespace std::chrono_literals;
using namespace ndisuio;

// Where deliveries land, on the monitor thread; the test waits on it.
struct Deliveries {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<WifiScanEntry>> scans;
    bool holdDelivery = false;  // a delivery waits here while true

    void Deliver(std::vector<WifiScanEntry> scan)
    {
        std::unique_lock guard(lock);
        scans.push_back(std::move(scan));
        arrived.notify_all();
        // The scan is recorded and announced before blocking, so WaitFor sees it while the monitor
        // thread is still inside the callback.
        arrived.wait(guard, [this] { return !holdDelivery; });
    }
    ScanDelivery Delivery()
    {
        return [this](std::vector<WifiScanEntry> scan) { Deliver(std::move(scan)); };
    }

    // A generous bound that only catches a hang.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock guard(lock);
        // Returns false only when 60 seconds pass without enough scans.
        return arrived.wait_for(guard, 60s, [&] { return scans.size() >= count; });
    }

    void Release()
    {
        std::lock_guard guard(lock);
        holdDelivery = false;
        arrived.notify_all();
    }
};

// A list reply: the OID at offset 0, a count of one at 4, then one 104-byte entry whose length
// field sits at 8; the byte after that field is the first MAC byte, so the entry reads as
// AA:00:00:00:00:00.
std::vector<std::uint8_t> OneNetworkList()
{
    std::vector<std::uint8_t> reply;
    Put32(reply, 0, kOidBssidList);
    Put32(reply, 4, 1);
    Put32(reply, 8, 104);
    reply.resize(8 + 104);
    reply[8 + 4] = 0xAA;
    return reply;
}

struct WifiMonitorTest : ::testing::Test {
    ScriptedChannel channel;
    Deliveries deliveries;

    void AnswerScans()
    {
        channel.driver->Always(kIoctlSetOidValue, {});
        channel.driver->Always(kIoctlQueryOidValue, {0, OneNetworkList(), {}});
    }
};

TEST(WifiMonitorCycleTest, EveryCycleScansOnceAndDeliversOnce)
{
    struct Case {
        const char* name;
        bool channelWorks;
    };
    for (const Case c : {Case{"working channel", true}, Case{"unbound channel", false}}) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        Deliveries deliveries;
        if (c.channelWorks) {
            channel.driver->Always(kIoctlSetOidValue, {});
            channel.driver->Always(kIoctlQueryOidValue, {0, OneNetworkList(), {}});
        } else {
            // Every request fails with ENODEV, and each cycle still delivers an empty scan.
            channel.driver->FailUnscripted(ENODEV);
        }
        // A 2 ms pause lets three cycles pass quickly.
        WifiMonitor monitor(*channel.device, deliveries.Delivery(), 2ms);
        ASSERT_TRUE(monitor.Start());
        ASSERT_TRUE(deliveries.WaitFor(3));
        monitor.Stop();

        // The thread is gone: what it did can be read without a lock.
        const auto sent = channel.Sent();
        // A failed trigger does not keep the list from being asked for.
        EXPECT_EQ(sent.size(), 2 * deliveries.scans.size());
        for (const auto& scan : deliveries.scans) {
            ASSERT_EQ(scan.size(), c.channelWorks ? 1u : 0u);
            if (c.channelWorks) {
                EXPECT_EQ(scan[0].macText, "AA:00:00:00:00:00");
            }
        }
    }
}

TEST_F(WifiMonitorTest, StopCutsThePauseShort)
{
    AnswerScans();
    // A day-long pause: the test finishes quickly only if Stop interrupts it.
    WifiMonitor monitor(*channel.device, deliveries.Delivery(), 24h);
    ASSERT_TRUE(monitor.Start());
    ASSERT_TRUE(deliveries.WaitFor(1));
    const auto before = std::chrono::steady_clock::now();
    monitor.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 60s);
    EXPECT_FALSE(monitor.IsRunning());
    // The pause never ended, so only the first scan happened.
    EXPECT_EQ(deliveries.scans.size(), 1u);

    // A stopped monitor starts again with a fresh pause.
    ASSERT_TRUE(monitor.Start());
    ASSERT_TRUE(deliveries.WaitFor(2));
    monitor.Stop();
    EXPECT_EQ(deliveries.scans.size(), 2u);
}

TEST_F(WifiMonitorTest, StopLetsADeliveryUnderWayFinish)
{
    AnswerScans();
    // Set before Start so that the first delivery blocks in the callback.
    deliveries.holdDelivery = true;
    WifiMonitor monitor(*channel.device, deliveries.Delivery(), 24h);
    ASSERT_TRUE(monitor.Start());
    ASSERT_TRUE(deliveries.WaitFor(1));

    auto stopped = std::async(std::launch::async, [&] { monitor.Stop(); });
    // Stop is still waiting after 50 ms because the delivery is held.
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    deliveries.Release();
    EXPECT_EQ(stopped.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(deliveries.scans.size(), 1u);
}

TEST_F(WifiMonitorTest, DestroyingAMonitorEndsItsThreadFirst)
{
    AnswerScans();
    {
        // A monitor that was never started is destroyed without waiting on any thread.
        WifiMonitor neverStarted(*channel.device, deliveries.Delivery());
    }
    {
        WifiMonitor running(*channel.device, deliveries.Delivery(), 24h);
        ASSERT_TRUE(running.Start());
        ASSERT_TRUE(deliveries.WaitFor(1));
    }
    EXPECT_EQ(deliveries.scans.size(), 1u);
    // One cycle ran before destruction: two requests, one scan.
    EXPECT_EQ(channel.Sent().size(), 2u);
}

}  // namespace
}  // namespace trawlet::test
