#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CViewDoc.h"
#include "platform/LocalTime.h"
#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"
#include "wifi/WifiNetwork.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

class SortableListCtrl;

// The networks heard since start, newest first. Creating the view starts the
// Wi-Fi monitor, which hands each scan over to this view's thread, where it
// is merged into the table; destroying the view stops the monitor and, when
// logging is on, appends the table to the Wi-Fi log.
class CViewWifi final : public CPaneView {
    Q_OBJECT

public:
    // What the view takes from the system, replaceable in tests.
    struct Seams {
        LocalClock clock = LocalTimeNow;
        std::string logFileName = "WiFi.txt";
        // Milliseconds of a steady clock, for the signal history.
        std::function<std::int64_t()> steadyMs = SteadyMilliseconds;
    };
    static std::int64_t SteadyMilliseconds();

    CViewWifi(QWidget* parent, CCreateContext* context);
    CViewWifi(QWidget* parent, CCreateContext* context, Seams seams);
    ~CViewWifi() override;

    // Merges one scan into the table and the list (the network we are
    // associated with in bold), and into the document's signal history.
    void TakeScan(const CViewDoc::WifiScan& scan);

    // The local time now as HH:MM:SS.
    std::string CurrentTimeText() const;

    SortableListCtrl* List() const { return list; }
    const std::vector<WifiNetwork>& Networks() const { return networks; }

    // Switched by the document's options (CViewDoc::SetWifiLogging): a plain
    // switch that no other member depends on, read when the view goes.
    bool loggingEnabled = false;  // NOLINT(misc-non-private-member-variables-in-classes)

private:
    void WriteWifiLog() const;

    Seams seams;
    CViewDoc* document;
    SortableListCtrl* list;
    std::vector<WifiNetwork> networks;
    QString connectedMac;
};

}  // namespace trawlet
