#include "platform/WindowRequests.h"

#include <algorithm>
#include <utility>

namespace trawlet {

namespace {

using Clock = std::chrono::steady_clock;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

WindowRequests::WindowRequests() = default;

WindowRequests::~WindowRequests() = default;

WindowRequests& WindowRequests::Main()
{
    static WindowRequests requests;
    return requests;
}

void WindowRequests::AttachWindowThread()
{
    std::lock_guard guard(lock);
    windowThread.store(std::this_thread::get_id());
    wakeRequested = false;
}

void WindowRequests::DetachWindowThread()
{
    std::unique_lock guard(lock);
    while (Pending* pending = PopLocked()) {
        guard.unlock();
        Execute(*pending);
        guard.lock();
    }
    // Under the same lock as the last look at the queue: nothing can slip in
    // between and wait for a window thread that no longer serves.
    windowThread.store(std::thread::id());
    wakeRequested = false;
}

bool WindowRequests::OnWindowThread() const
{
    return windowThread.load() == std::this_thread::get_id();
}

void WindowRequests::SetWakeHook(WakeHook hook)
{
    std::lock_guard guard(lock);
    wakeHook = std::move(hook);
    // A wake posted through the old hook is not ours to wait for.
    wakeRequested = false;
}

bool WindowRequests::Submit(Pending& pending)
{
    if (!pending.target->IsOpen()) {
        return false;
    }
    bool runInline = false;
    bool notifyWindow = false;
    WakeHook hook;
    {
        std::lock_guard guard(lock);
        const std::thread::id window = windowThread.load();
        if (window == std::thread::id() || window == std::this_thread::get_id()) {
            runInline = true;
        } else {
            if (tail != nullptr) {
                tail->next = &pending;
            } else {
                head = &pending;
            }
            tail = &pending;
            if (windowSleeping) {
                notifyWindow = true;
            } else if (drainDepth == 0 && !wakeRequested) {
                wakeRequested = true;
                hook = wakeHook;
            }
        }
    }
    if (runInline) {
        pending.invoke(pending.callable);
        return true;
    }
    if (notifyWindow) {
        windowWake.notify_one();
    }
    if (hook) {
        hook();
    }
    WaitDone(pending);
    return pending.ran;
}

void WindowRequests::WaitDone(Pending& pending)
{
    // The window thread usually answers within microseconds while it drains;
    // sleeping at once would add a wake-up to every round trip.
    const auto spinUntil = Clock::now() + kProducerSpin;
    while (!pending.done.load(std::memory_order_acquire)) {
        if (Clock::now() >= spinUntil) {
            std::unique_lock guard(lock);
            ++sleepingProducers;
            producersWake.wait(guard, [&] { return pending.done.load(std::memory_order_acquire); });
            --sleepingProducers;
            return;
        }
        CpuRelax();
    }
}

WindowRequests::Pending* WindowRequests::PopLocked()
{
    Pending* pending = head;
    if (pending != nullptr) {
        head = pending->next;
        if (head == nullptr) {
            tail = nullptr;
        }
    }
    return pending;
}

void WindowRequests::Execute(Pending& pending)
{
    // Targets are closed on this thread too, so the check cannot go stale
    // before the request has run.
    if (pending.target->IsOpen()) {
        pending.invoke(pending.callable);
        pending.ran = true;
    }
    bool wakeProducers = false;
    {
        std::lock_guard guard(lock);
        // The producer may return and free `pending` as soon as it sees this.
        pending.done.store(true, std::memory_order_release);
        wakeProducers = sleepingProducers > 0;
    }
    if (wakeProducers) {
        producersWake.notify_all();
    }
}

WindowRequests::WakeHook WindowRequests::FinishDrainLocked()
{
    --drainDepth;
    if (drainDepth == 0 && head != nullptr && !wakeRequested) {
        wakeRequested = true;
        return wakeHook;
    }
    return {};
}

bool WindowRequests::RunPending(std::chrono::microseconds budget)
{
    const auto deadline = Clock::now() + budget;
    std::unique_lock guard(lock);
    ++drainDepth;
    wakeRequested = false;
    for (;;) {
        if (Pending* pending = PopLocked()) {
            guard.unlock();
            Execute(*pending);
            guard.lock();
            if (Clock::now() >= deadline) {
                break;
            }
            continue;
        }
        // Empty: the producer we just released is probably about to send its
        // next request. Wait a moment for it instead of returning to the loop.
        const auto now = Clock::now();
        if (now >= deadline) {
            break;
        }
        windowSleeping = true;
        windowWake.wait_until(guard, std::min(now + kIdleGap, deadline),
                              [this] { return head != nullptr; });
        windowSleeping = false;
        if (head == nullptr) {
            break;
        }
    }
    const bool left = head != nullptr;
    WakeHook hook = FinishDrainLocked();
    guard.unlock();
    if (hook) {
        hook();
    }
    return left;
}

void WindowRequests::RunUntil(const std::function<bool()>& done)
{
    std::unique_lock guard(lock);
    ++drainDepth;
    for (;;) {
        if (Pending* pending = PopLocked()) {
            guard.unlock();
            Execute(*pending);
            guard.lock();
            continue;
        }
        if (done()) {
            break;
        }
        windowSleeping = true;
        windowWake.wait(guard, [&] { return head != nullptr || done(); });
        windowSleeping = false;
    }
    WakeHook hook = FinishDrainLocked();
    guard.unlock();
    if (hook) {
        hook();
    }
}

void WindowRequests::Notify()
{
    bool sleeping = false;
    {
        std::lock_guard guard(lock);
        sleeping = windowSleeping;
    }
    if (sleeping) {
        windowWake.notify_all();
    }
}

}  // namespace trawlet
