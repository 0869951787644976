#pragma once

#include <atomic>
#include <thread>

namespace trawlet {

// Base of every background worker: a subclass supplies Run, which keeps
// going while IsRunning() is true. Workers end only cooperatively: Stop
// lowers the flag and waits for Run to return. On the window thread that wait
// keeps carrying out the requests workers hand to it, so a worker waiting for
// the window thread cannot deadlock the Stop.
//
// A subclass whose Run uses its own fields must call Stop in its own
// destructor: by the time ~WorkerThread runs, those fields are gone.
class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Ends a thread of an earlier Start first; false when no thread could be
    // created.
    bool Start();
    void Stop();
    bool IsRunning() const;

protected:
    virtual void Run() = 0;

    // Tells the body to finish without waiting for it, for a subclass that
    // must unblock its body between lowering the flag and the wait.
    void LowerRunning();

private:
    static void ThreadEntry(WorkerThread* self);

    std::thread threadHandle;
    std::atomic<bool> running{false};
    // Raised by the thread itself after Run has returned, so that Stop on the
    // window thread knows when to stop serving requests and join.
    std::atomic<bool> finished{false};
};

}  // namespace trawlet
