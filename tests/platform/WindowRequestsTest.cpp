#include "platform/WindowRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace trawlet {
namespace {

using namespace std::chrono_literals;

// Stands in for Qt's event loop: sleeps until the wake hook posts an event,
// then lets the queue drain, as the GUI will.
class WindowLoop final {
public:
    explicit WindowLoop(WindowRequests& requests) : requests(requests)
    {
        std::promise<void> attached;
        thread = std::thread([this, &attached] {
            this->requests.AttachWindowThread();
            this->requests.SetWakeHook([this] { Post(); });
            attached.set_value();
            Loop();
            this->requests.DetachWindowThread();
        });
        attached.get_future().wait();
    }

    ~WindowLoop()
    {
        {
            std::lock_guard guard(lock);
            quit = true;
        }
        wake.notify_one();
        thread.join();
        requests.SetWakeHook({});
    }

    std::thread::id Id() const { return thread.get_id(); }

private:
    void Post()
    {
        {
            std::lock_guard guard(lock);
            posted = true;
        }
        wake.notify_one();
    }

    void Loop()
    {
        std::unique_lock guard(lock);
        while (!quit) {
            wake.wait(guard, [this] { return posted || quit; });
            if (posted) {
                posted = false;
                guard.unlock();
                requests.RunPending();
                guard.lock();
            }
        }
    }

    WindowRequests& requests;
    std::mutex lock;
    std::condition_variable wake;
    bool posted = false;
    bool quit = false;
    std::thread thread;
};

TEST(WindowRequests, RequestsRunOnTheWindowThreadInOrderAndCallWaitsForThem)
{
    WindowRequests requests;
    WindowLoop loop(requests);
    RequestTarget target;
    constexpr int kProducers = 3;
    constexpr int kRequests = 3000;
    // Written only by requests, read by their producers after Call returns:
    // plain ints, so ThreadSanitizer checks that Call orders the two.
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> offThread{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kRequests; ++i) {
                const bool ran = requests.Call(target, [&] {
                    if (std::this_thread::get_id() != loop.Id()) {
                        ++offThread;
                    }
                    seen[p].push_back(i);
                });
                if (!ran || seen[p].size() != static_cast<size_t>(i) + 1) {
                    ++offThread;
                }
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }

    EXPECT_EQ(offThread.load(), 0);
    for (const std::vector<int>& one : seen) {
        ASSERT_EQ(one.size(), static_cast<size_t>(kRequests));
        for (int i = 0; i < kRequests; ++i) {
            ASSERT_EQ(one[i], i);
        }
    }
}

TEST(WindowRequests, RunsInlineOnTheWindowThreadAndWithoutOne)
{
    WindowRequests requests;
    RequestTarget target;
    int runs = 0;

    // No window thread yet (a tool or test without a GUI): runs on the caller.
    EXPECT_TRUE(requests.Call(target, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);

    // On the window thread itself: inline, without waiting for a drain.
    requests.AttachWindowThread();
    EXPECT_TRUE(requests.OnWindowThread());
    EXPECT_TRUE(requests.Call(target, [&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    requests.DetachWindowThread();
    EXPECT_FALSE(requests.OnWindowThread());
}

// The window thread closes the target (its view is going away) either before
// the worker asks or while the request is queued: the worker is released and
// the request never runs.
struct ClosedTargetCase {
    const char* name;
    bool closeWhileQueued;
};

class WindowRequestsClosedTarget : public ::testing::TestWithParam<ClosedTargetCase> {};

TEST_P(WindowRequestsClosedTarget, RequestCompletesWithoutEffect)
{
    WindowRequests requests;
    requests.AttachWindowThread();
    std::atomic<bool> woken{false};
    requests.SetWakeHook([&] { woken.store(true); });
    RequestTarget target;
    if (!GetParam().closeWhileQueued) {
        target.Close();
    }

    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result.store(requests.Call(target, [&] { ran.store(true); }) ? 1 : 0);
        requests.Notify();
    });
    if (GetParam().closeWhileQueued) {
        while (!woken.load()) {
            std::this_thread::sleep_for(1ms);
        }
        target.Close();
        requests.RunUntil([&] { return result.load() != -1; });
    }
    worker.join();

    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ran.load());
    requests.DetachWindowThread();
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowRequestsClosedTarget,
                         ::testing::Values(ClosedTargetCase{"ClosedBeforeCall", false},
                                           ClosedTargetCase{"ClosedWhileQueued", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Producers that never pause must not keep the window thread from its event
// loop: the drain gives up after its budget and asks for another wake.
TEST(WindowRequests, DrainReturnsToTheEventLoopUnderEndlessRequests)
{
    WindowRequests requests;
    requests.AttachWindowThread();
    std::atomic<int> wakes{0};
    requests.SetWakeHook([&] { ++wakes; });
    RequestTarget target;
    std::atomic<bool> stop{false};
    std::atomic<int> producersLeft{2};
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&] {
            while (!stop.load()) {
                requests.Call(target, [] {});
            }
            --producersLeft;
            requests.Notify();
        });
    }
    while (wakes.load() == 0) {
        std::this_thread::sleep_for(1ms);
    }

    // Without the budget this call would never return.
    const auto started = std::chrono::steady_clock::now();
    requests.RunPending(1ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    stop.store(true);
    requests.RunUntil([&] { return producersLeft.load() == 0; });
    for (std::thread& producer : producers) {
        producer.join();
    }
    requests.DetachWindowThread();
}

}  // namespace
}  // namespace trawlet
