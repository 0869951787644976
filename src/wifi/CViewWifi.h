#pragma once

#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "platform/RequestTarget.h"
#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"
#include "wifi/WifiNetwork.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

class CViewDoc;
class SortableListCtrl;

// The networks heard since start, newest first. Creating the view starts the
// Wi-Fi monitor; destroying it stops the monitor and, when logging is on,
// appends the table to the Wi-Fi log.
class CViewWifi final : public CPaneView {
    Q_OBJECT

public:
    // What the view takes from the system, replaceable in tests.
    struct Seams {
        LocalClock clock = LocalTimeNow;
        std::string logFileName = "WiFi.txt";
    };

    CViewWifi(QWidget* parent, CCreateContext* context);
    CViewWifi(QWidget* parent, CCreateContext* context, Seams seams);
    ~CViewWifi() override;

    // The monitor's delivery, on the monitor thread; `view` is this view.
    static void DeliverScan(std::vector<WifiScanEntry> scan, void* view);

    // The local time now as HH:MM:SS.
    std::string CurrentTimeText() const;

    SortableListCtrl* List() const { return list; }
    // Read it only while no monitor runs.
    const std::vector<WifiNetwork>& Networks() const { return networks; }

    bool loggingEnabled = false;

private:
    void Merge(const std::vector<WifiScanEntry>& scan);
    void WriteWifiLog() const;

    Seams seams;
    CViewDoc* document;
    SortableListCtrl* list;
    // Written by the monitor thread while it runs, by nobody else until it has stopped.
    std::vector<WifiNetwork> networks;
    RequestTarget target;
};

}  // namespace trawlet
