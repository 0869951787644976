#pragma once

#include "capture/WorkerThread.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/WifiScanEntry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace trawlet {

// Receives each scan on the monitor thread and owns it from then on; context
// is what the monitor was given alongside it.
using ScanDelivery = void (*)(std::vector<WifiScanEntry> scan, void* context);

// Scans with the bound channel, hands the result over, pauses, and again, for
// as long as it runs. The channel is not owned and must outlive the monitor;
// while the monitor runs, nothing else may use it.
class WifiMonitor final : public WorkerThread {
public:
    WifiMonitor(NdisuioDevice& device, ScanDelivery deliver, void* context = nullptr,
                std::chrono::milliseconds pause = std::chrono::milliseconds(1000));
    ~WifiMonitor();

    // These hide the base's so that a stop cuts the pause short instead of
    // waiting it out. Called through the base, a stop still works; it just
    // waits for the pause to end.
    bool Start();
    void Stop();

protected:
    void Run() override;

private:
    bool PauseUnlessStopped();

    NdisuioDevice& device;
    ScanDelivery deliver;
    void* context;
    std::chrono::milliseconds pause;

    std::mutex pauseLock;
    std::condition_variable wake;
    bool stopRequested = false;
};

}  // namespace trawlet
