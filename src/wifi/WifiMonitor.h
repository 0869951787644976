#pragma once

#include "capture/WorkerThread.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/WifiScanEntry.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace trawlet {

// Receives each scan on the monitor thread and owns it from then on. It must
// not wait for the window thread.
using ScanDelivery = std::function<void(std::vector<WifiScanEntry> scan)>;

// Scans with the bound channel, hands the result over, pauses, and again, for
// as long as it runs. The channel is not owned and must outlive the monitor;
// while the monitor runs, nothing else may use it. A stop cuts the pause
// short.
class WifiMonitor final : public WorkerThread {
public:
    WifiMonitor(NdisuioDevice& device, ScanDelivery deliver,
                std::chrono::milliseconds pause = std::chrono::milliseconds(1000));
    ~WifiMonitor() override;

protected:
    void Run() override;
    void Interrupt() override;

private:
    bool PauseUnlessStopped();

    NdisuioDevice& device;
    const ScanDelivery deliver;
    const std::chrono::milliseconds pause;

    std::mutex pauseLock;
    std::condition_variable wake;
};

}  // namespace trawlet
