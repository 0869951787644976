#include "capture/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/RequestTarget.h"
#include "platform/WindowRequests.h"

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// A worker whose body the test supplies.
class TestWorker final : public WorkerThread {
public:
    explicit TestWorker(std::function<void(TestWorker&)> body) : body(std::move(body)) {}
    ~TestWorker() override { Stop(); }

protected:
    void Run() override { body(*this); }

private:
    std::function<void(TestWorker&)> body;
};

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load()) {
        std::this_thread::sleep_for(1ms);
    }
}

TEST(WorkerThread, StopAndDestructionWithoutStartReturnAtOnce)
{
    TestWorker worker([](TestWorker&) {});
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, BodySeesTheFlagRaisedAndMayReturnOnItsOwn)
{
    std::atomic<bool> sawRunning{false};
    std::atomic<bool> returned{false};
    TestWorker worker([&](TestWorker& self) {
        sawRunning.store(self.IsRunning());
        returned.store(true);
    });
    ASSERT_TRUE(worker.Start());
    WaitFor(returned);

    EXPECT_TRUE(sawRunning.load());
    // The object stays started until Stop, which only releases the thread.
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, StartAgainEndsTheFirstThreadBeforeTheSecondRuns)
{
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    std::atomic<int> runs{0};
    TestWorker worker([&](TestWorker& self) {
        const int now = ++active;
        int most = mostActive.load();
        while (now > most && !mostActive.compare_exchange_weak(most, now)) {
        }
        ++runs;
        while (self.IsRunning()) {
            std::this_thread::sleep_for(1ms);
        }
        --active;
    });
    ASSERT_TRUE(worker.Start());
    while (runs.load() < 1) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(worker.Start());
    while (runs.load() < 2) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();

    EXPECT_EQ(mostActive.load(), 1);
    EXPECT_EQ(active.load(), 0);
}

// Only the base destructor stops this one, as for a worker without fields
// of its own; its body uses nothing of the derived object after starting.
class BareWorker final : public WorkerThread {
public:
    BareWorker(std::atomic<bool>* started, std::atomic<bool>* finished)
        : started(started), finished(finished)
    {
    }

protected:
    void Run() override
    {
        std::atomic<bool>* done = finished;
        started->store(true);
        while (IsRunning()) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(20ms);
        done->store(true);
    }

private:
    std::atomic<bool>* started;
    std::atomic<bool>* finished;
};

TEST(WorkerThread, DestructionReturnsOnlyAfterRunHasReturned)
{
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    {
        BareWorker worker(&started, &finished);
        ASSERT_TRUE(worker.Start());
        WaitFor(started);
    }
    EXPECT_TRUE(finished.load());
}

// The body waits for the window thread on every pass, as a listener adding a
// row does. Stop on the window thread must serve it rather than deadlock, also
// when the row's view is already gone.
class WorkerStopOnWindowThread : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        WindowRequests::Main().AttachWindowThread();
        WindowRequests::Main().SetWakeHook([this] { requestWaiting.store(true); });
    }
    void TearDown() override
    {
        WindowRequests::Main().SetWakeHook({});
        WindowRequests::Main().DetachWindowThread();
    }

    std::atomic<bool> requestWaiting{false};
};

TEST_P(WorkerStopOnWindowThread, ServesTheBodysRequestWhileWaiting)
{
    const bool targetClosed = GetParam();
    RequestTarget target;
    int served = 0;  // touched on the window thread only
    std::atomic<int> dropped{0};
    TestWorker worker([&](TestWorker& self) {
        while (self.IsRunning()) {
            if (!WindowRequests::Main().Call(target, [&] { ++served; })) {
                ++dropped;
            }
        }
    });
    ASSERT_TRUE(worker.Start());
    WaitFor(requestWaiting);
    if (targetClosed) {
        target.Close();
    }

    worker.Stop();

    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(served, targetClosed ? 0 : 1);
    EXPECT_EQ(dropped.load(), targetClosed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Target, WorkerStopOnWindowThread, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Closed" : "Open"; });

}  // namespace
}  // namespace trawlet
