#include "capture/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "support/WaitUntil.h"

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
    ASSERT_TRUE(testing::WaitUntil([&] { return flag.load(); }));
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
    ASSERT_TRUE(testing::WaitUntil([&] { return runs.load() >= 1; }));
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(testing::WaitUntil([&] { return runs.load() >= 2; }));
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();

    EXPECT_EQ(mostActive.load(), 1);
    EXPECT_EQ(active.load(), 0);
}

// Only the base destructor stops this one, as for a worker without fields
// of its own; its body uses nothing of the derived object after starting.
class BareWorker final : public WorkerThread {
public:
    BareWorker(std::atomic<bool>* started, std::atomic<bool>* finished) : started(started), finished(finished) {}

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

// A body that blocks until woken, as a receive or a pause does: Stop wakes it
// through Interrupt, which sees the flag already down, also when no thread
// was ever started.
class BlockingWorker final : public WorkerThread {
public:
    ~BlockingWorker() override { Stop(); }

    std::atomic<bool> blocked{false};
    std::atomic<int> interrupts{0};
    std::atomic<int> interruptsWhileRunning{0};

protected:
    void Run() override
    {
        std::unique_lock guard(lock);
        blocked = true;
        wake.wait(guard, [this] { return !IsRunning(); });
    }
    void Interrupt() override
    {
        ++interrupts;
        interruptsWhileRunning += IsRunning();
        {
            std::lock_guard guard(lock);
        }
        wake.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
};

TEST(WorkerThread, StopWakesABlockedBodyThroughInterrupt)
{
    BlockingWorker never;
    never.Stop();
    EXPECT_EQ(never.interrupts.load(), 1);

    BlockingWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_EQ(worker.interrupts.load(), 0) << "a Start that finds no thread stops nothing";
    WaitFor(worker.blocked);
    worker.Stop();  // would hang without the wake
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.interrupts.load(), 1);
    EXPECT_EQ(worker.interruptsWhileRunning.load(), 0) << "the flag is down before the wake";
}

}  // namespace
}  // namespace trawlet
