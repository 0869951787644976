#include "capture/WorkerThread.h"

#include <system_error>

namespace trawlet {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread()
{
    Stop();
}

bool WorkerThread::Start()
{
    if (threadHandle.joinable()) {
        Stop();
    }
    // Raised before the thread exists, so Run never finds it lowered on its
    // first test.
    running.store(true);
    try {
        threadHandle = std::thread(&WorkerThread::Run, this);
    } catch (const std::system_error&) {
        running.store(false);
        return false;
    }
    return true;
}

void WorkerThread::Stop()
{
    running.store(false);
    Interrupt();
    if (threadHandle.joinable()) {
        threadHandle.join();
    }
}

bool WorkerThread::IsRunning() const
{
    return running.load();
}

}  // namespace trawlet
