#include "capture/WorkerThread.h"

#include <system_error>

#include "platform/WindowRequests.h"

namespace trawlet {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start()
{
    Stop();
    // Raised before the thread exists, so Run never finds it lowered on its
    // first test.
    running.store(true);
    finished.store(false);
    try {
        threadHandle = std::thread(&WorkerThread::ThreadEntry, this);
    } catch (const std::system_error&) {
        running.store(false);
        return false;
    }
    return true;
}

void WorkerThread::Stop()
{
    if (!threadHandle.joinable()) {
        return;
    }
    running.store(false);
    WindowRequests& requests = WindowRequests::Main();
    if (requests.OnWindowThread()) {
        // The body may be waiting for us to carry out a request: keep serving
        // until it has returned, then the join below is immediate.
        requests.RunUntil([this] { return finished.load(); });
    }
    threadHandle.join();
}

bool WorkerThread::IsRunning() const { return running.load(); }

void WorkerThread::LowerRunning() { running.store(false); }

void WorkerThread::ThreadEntry(WorkerThread* self)
{
    self->Run();
    self->finished.store(true);
    WindowRequests::Main().Notify();
}

}  // namespace trawlet
