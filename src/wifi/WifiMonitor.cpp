#include "wifi/WifiMonitor.h"

namespace trawlet {

WifiMonitor::WifiMonitor(NdisuioDevice& device, ScanDelivery deliver, void* context, std::chrono::milliseconds pause)
    : device(device), deliver(deliver), context(context), pause(pause)
{
}

WifiMonitor::~WifiMonitor()
{
    // The body uses this object's own fields: it must be over before they go.
    Stop();
}

bool WifiMonitor::Start()
{
    Stop();
    return WorkerThread::Start();
}

void WifiMonitor::Stop()
{
    {
        std::lock_guard lock(pauseLock);
        stopRequested = true;
    }
    wake.notify_all();
    WorkerThread::Stop();
    std::lock_guard lock(pauseLock);
    stopRequested = false;
}

void WifiMonitor::Run()
{
    // One scan, one delivery, one pause: the period is a little over the pause.
    while (IsRunning()) {
        auto scan = device.ScanNetworks();
        if (deliver != nullptr)
            deliver(std::move(scan), context);
        if (!PauseUnlessStopped())
            return;
    }
}

bool WifiMonitor::PauseUnlessStopped()
{
    std::unique_lock lock(pauseLock);
    return !wake.wait_for(lock, pause, [this] { return stopRequested; });
}

}  // namespace trawlet
