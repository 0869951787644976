#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/RequestTarget.h"

namespace trawlet {

// The window thread's request queue: a worker hands it a callable and blocks
// until the window thread has run it.
//
// Speed matters here: a worker that waits for every row it adds gets as many
// rows through as the window thread completes round trips. So the window side
// drains in bulk (it keeps serving, and briefly waits for the next request,
// for up to a few milliseconds before it returns to its event loop, which
// then gets to repaint), and producers spin a few microseconds on their done
// flag before they sleep. A request lives on its producer's stack: no
// allocation per request.
class WindowRequests final {
public:
    using WakeHook = std::function<void()>;

    static constexpr std::chrono::microseconds kDrainBudget{5000};
    static constexpr std::chrono::microseconds kIdleGap{200};
    static constexpr std::chrono::microseconds kProducerSpin{20};

    WindowRequests();
    ~WindowRequests();

    WindowRequests(const WindowRequests&) = delete;
    WindowRequests& operator=(const WindowRequests&) = delete;

    // The queue the program's window thread serves.
    static WindowRequests& Main();

    // The calling thread becomes the one that runs requests. Until a thread
    // attaches (tools and tests without a window), requests run on their caller.
    void AttachWindowThread();
    // Runs what is still queued, then requests run on their callers again.
    void DetachWindowThread();
    bool OnWindowThread() const;

    // Called on the requesting thread when the window thread should wake up and
    // call RunPending; once per wake, not once per request. Thread-safe: the GUI
    // posts an event to its loop.
    void SetWakeHook(WakeHook hook);

    // Runs `request` on the window thread and returns when it has run (true) or
    // been dropped because `target` is closed (false). On the window thread
    // itself, or with no window thread, it runs inline. Requests must not throw.
    template <class F>
    bool Call(const RequestTarget& target, F&& request)
    {
        using Callable = std::remove_reference_t<F>;
        Pending pending;
        pending.invoke = [](void* callable) { (*static_cast<Callable*>(callable))(); };
        pending.callable = const_cast<void*>(static_cast<const void*>(std::addressof(request)));
        pending.target = &target;
        return Submit(pending);
    }

    // Window thread: runs pending requests, and those that follow closely, for
    // up to `budget`. True when some are left; the wake hook has then been
    // called again so the event loop comes back after its own work.
    bool RunPending(std::chrono::microseconds budget = kDrainBudget);

    // Window thread: runs requests as they come until `done` is true. `done`
    // is evaluated with the queue locked; whoever makes it true calls Notify.
    void RunUntil(const std::function<bool()>& done);

    // Wakes a RunUntil so that it evaluates its condition again.
    void Notify();

private:
    struct Pending {
        void (*invoke)(void*) = nullptr;
        void* callable = nullptr;
        const RequestTarget* target = nullptr;
        Pending* next = nullptr;
        bool ran = false;
        std::atomic<bool> done{false};
    };

    bool Submit(Pending& pending);
    void WaitDone(Pending& pending);
    Pending* PopLocked();
    void Execute(Pending& pending);
    // Ends a drain; returns the hook to call when requests are left over.
    WakeHook FinishDrainLocked();

    mutable std::mutex lock;
    std::condition_variable windowWake;
    std::condition_variable producersWake;
    Pending* head = nullptr;
    Pending* tail = nullptr;
    std::atomic<std::thread::id> windowThread{};
    WakeHook wakeHook;
    int drainDepth = 0;
    int sleepingProducers = 0;
    bool windowSleeping = false;
    bool wakeRequested = false;
};

}  // namespace trawlet
