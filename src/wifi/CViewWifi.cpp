#include "wifi/CViewWifi.h"

#include "app/CViewDoc.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {

CViewWifi::CViewWifi(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("WiFi")), document(context ? context->document : nullptr),
      list(new ReportListCtrl(this))
{
    list->setFont(ControlFont());
    list->setAccessibleName(QStringLiteral("WiFi"));
    list->InsertColumns({{"MAC", 100},
                         {"SSID", 100},
                         {"RSSI", 40},
                         {"Infrastructure Mode", 120},
                         {"WEP", 40},
                         {"First Seen", 60},
                         {"Last Seen", 60}});
    SetBody(list);
    if (document) {
        document->Register(this, "CViewWifi");
        document->StartWifiMonitor(DeliverScan, this);
    }
}

CViewWifi::~CViewWifi()
{
    // A delivery under way finds the list gone and returns at once.
    target.Close();
    if (document && document->wifiMonitor) {
        document->wifiMonitor->Stop();
        document->wifiMonitor.reset();
    }
}

void CViewWifi::DeliverScan(std::vector<WifiScanEntry> scan, void* view)
{
    // The networks table and its list arrive with the Wi-Fi pane proper.
    (void)scan;
    (void)view;
}

}  // namespace trawlet
