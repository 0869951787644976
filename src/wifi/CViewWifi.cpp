#include "wifi/CViewWifi.h"

#include "app/CViewDoc.h"
#include "platform/NdisuioProtocol.h"
#include "platform/WindowRequests.h"
#include "ui/SortableListCtrl.h"
#include "wifi/MergeScan.h"
#include "wifi/TimeTexts.h"
#include "wifi/WifiLog.h"

namespace trawlet {
namespace {

constexpr int kLastSeenColumn = 6;
constexpr const char* kNoAdapter = "No wireless adapter found";
constexpr const char* kNotReadable = "Wi-Fi scan results are not readable here";
constexpr std::size_t kListProbeSize = 8192;  // as large as a scan's own

QString Text(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QStringList CellsOf(const WifiNetwork& network)
{
    return {Text(network.macText),   Text(network.ssid),      QString::number(network.rssi),
            Text(network.modeText),  network.privacy ? "Y" : "N",
            Text(network.firstSeen), Text(network.lastSeen)};
}

}  // namespace

CViewWifi::CViewWifi(QWidget* parent, CCreateContext* context) : CViewWifi(parent, context, Seams{}) {}

CViewWifi::CViewWifi(QWidget* parent, CCreateContext* context, Seams givenSeams)
    : CPaneView(parent, QStringLiteral("WiFi")), seams(std::move(givenSeams)),
      document(context ? context->document : nullptr), list(new SortableListCtrl(this))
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
        if (document->Adapters().empty())
            list->SetPlaceholderText(QString::fromLatin1(kNoAdapter));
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
    // The monitor has ended: the table is ours alone now.
    if (loggingEnabled)
        WriteWifiLog();
}

std::string CViewWifi::CurrentTimeText() const
{
    return TimeOfDayText(seams.clock());
}

void CViewWifi::DeliverScan(std::vector<WifiScanEntry> scan, void* view)
{
    if (view != nullptr)
        static_cast<CViewWifi*>(view)->Merge(scan);
}

void CViewWifi::Merge(const std::vector<WifiScanEntry>& scan)
{
    // On the monitor thread, whose channel this is between scans. An empty
    // scan on an empty table does not say why: ask for the list once more
    // to see whether this machine lets us read it at all.
    bool readable = true;
    if (scan.empty() && networks.empty() && document != nullptr && !document->Adapters().empty()) {
        std::vector<std::uint8_t> request(kListProbeSize);
        ndisuio::StoreLe32(request.data() + ndisuio::kOidOffset, ndisuio::kOidBssidList);
        readable = document->WifiDevice().QueryOidValue(request);
    }
    const std::size_t oldCount = networks.size();
    const std::vector<std::size_t> touched = MergeScan(networks, scan, [this] { return CurrentTimeText(); });

    // One trip to the window thread per delivery: the monitor waits while the
    // list takes every change and sorts. The table stays still meanwhile.
    WindowRequests::Main().Call(target, [&] {
        list->SetPlaceholderText(readable ? QString() : QString::fromLatin1(kNotReadable));
        for (const std::size_t row : touched) {
            const WifiNetwork& network = networks[row];
            QStringList cells = CellsOf(network);
            if (row >= oldCount) {
                // Table positions never repeat, so they make unique keys.
                list->InsertItem(cells, static_cast<quintptr>(row) + 1);
                continue;
            }
            const int item = list->FindItemText(cells[0]);
            if (item < 0)
                continue;
            for (int column = 1; column < cells.size(); ++column)
                list->SetItemText(item, column, cells[column]);
        }
        list->SortByColumn(kLastSeenColumn, CompareTimeTexts);
    });
}

void CViewWifi::WriteWifiLog() const
{
    // A log that cannot be opened costs the log and nothing else.
    AppendWifiLog(networks, seams.logFileName);
}

}  // namespace trawlet
