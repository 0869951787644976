#pragma once

#include <vector>

#include "platform/RequestTarget.h"
#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"
#include "wifi/WifiScanEntry.h"

namespace trawlet {

class CViewDoc;
class ReportListCtrl;

// The networks heard since start. Creating the view starts the Wi-Fi
// monitor; destroying it stops the monitor.
class CViewWifi final : public CPaneView {
    Q_OBJECT

public:
    CViewWifi(QWidget* parent, CCreateContext* context);
    ~CViewWifi() override;

    // The monitor's delivery, on the monitor thread.
    static void DeliverScan(std::vector<WifiScanEntry> scan, void* view);

    ReportListCtrl* List() const { return list; }

    bool loggingEnabled = false;

private:
    CViewDoc* document;
    ReportListCtrl* list;
    RequestTarget target;
};

}  // namespace trawlet
