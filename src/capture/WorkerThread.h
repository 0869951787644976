#pragma once

#include <atomic>
#include <thread>

namespace trawlet {

// Base of every background worker: a subclass supplies Run, which keeps
// going while IsRunning() is true. Workers end only cooperatively: Stop
// lowers the flag, wakes the body (Interrupt) and waits for Run to return. No
// worker ever waits for the window thread, so that wait is always short.
//
// A subclass whose Run uses its own fields must call Stop in its own
// destructor: by the time ~WorkerThread runs, those fields are gone.
class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Stops a thread of an earlier Start first; false when no thread could
    // be created.
    [[nodiscard]] bool Start();
    // Lowers the flag, calls Interrupt, waits for Run to return.
    void Stop();
    bool IsRunning() const;

protected:
    virtual void Run() = 0;

    // Called by Stop once the flag is down and before the wait: a body that
    // blocks (a receive, a pause) is woken here. Runs on the stopping
    // thread, also when no thread was started (but not from a Start that
    // finds none).
    virtual void Interrupt() {}

private:
    std::thread threadHandle;
    std::atomic<bool> running{false};
};

}  // namespace trawlet
