#include "wifi/WifiMonitor.h"

#include <pthread.h>

namespace trawlet {

WifiMonitor::WifiMonitor(NdisuioDevice& device, ScanDelivery deliver, std::chrono::milliseconds pause)
    : device(device), deliver(std::move(deliver)), pause(pause)
{
}

WifiMonitor::~WifiMonitor()
{
    // The body uses this object's own fields: it must be over before they go.
    Stop();
}

void WifiMonitor::Interrupt()
{
    // Taken so that the flag, already down, cannot fall between the pause's
    // test and its wait.
    {
        std::lock_guard lock(pauseLock);
    }
    wake.notify_all();
}

void WifiMonitor::Run()
{
    pthread_setname_np(pthread_self(), "trawlet-wifi");
    // One scan, one delivery, one pause: the period is a little over the pause.
    while (IsRunning()) {
        auto scan = device.ScanNetworks();
        if (deliver)
            deliver(std::move(scan));
        if (!PauseUnlessStopped())
            return;
    }
}

bool WifiMonitor::PauseUnlessStopped()
{
    std::unique_lock lock(pauseLock);
    return !wake.wait_for(lock, pause, [this] { return !IsRunning(); });
}

}  // namespace trawlet
