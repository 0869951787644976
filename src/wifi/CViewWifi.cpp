#include "wifi/CViewWifi.h"

#include <QCoreApplication>

#include <chrono>

#include "ui/SortableListCtrl.h"
#include "ui/WindowHandOff.h"
#include "wifi/MergeScan.h"
#include "wifi/TimeTexts.h"
#include "wifi/WifiLog.h"
#include "wifi/WifiSecurity.h"

namespace trawlet {
namespace {

constexpr int kLastSeenColumn = 6;
constexpr const char* kNoAdapter = "No wireless adapter found";
constexpr const char* kNotReadable = "Wi-Fi scan results are not readable here";

QString Text(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The seven columns of the table as the log knows it, then what the list
// adds: channel, band and security as last heard. A hidden network's empty
// name reads "(hidden)" here only; the log keeps it empty.
QStringList CellsOf(const WifiNetwork& network)
{
    return {Text(network.macText),     Text(DisplaySsid(network.ssid)), QString::number(network.rssi),
            Text(network.modeText),    network.privacy ? "Y" : "N",     Text(network.firstSeen),
            Text(network.lastSeen),    Text(network.channelText),       Text(network.bandText),
            Text(network.securityText)};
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
                         {"Last Seen", 60},
                         {"Channel", 55},
                         {"Band", 40},
                         {"Security", 60}});
    SetBody(list);
    if (document) {
        document->Register(this, "CViewWifi");
        // The scan is handed over by value; the monitor never waits for us.
        document->StartWifiMonitor([this](CViewDoc::WifiScan scan) {
            HandToWindowThread(this, [this, scan = std::move(scan)] { TakeScan(scan); });
        });
        if (document->Adapters().empty())
            list->SetPlaceholderText(QString::fromLatin1(kNoAdapter));
    }
}

CViewWifi::~CViewWifi()
{
    if (document && document->wifiMonitor) {
        document->wifiMonitor->Stop();
        document->wifiMonitor.reset();
    }
    // Scans handed over but not yet taken are taken now, so the log holds
    // every scan the monitor made.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The monitor has ended: the table is ours alone now.
    if (loggingEnabled)
        WriteWifiLog();
}

std::int64_t CViewWifi::SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string CViewWifi::CurrentTimeText() const
{
    return TimeOfDayText(seams.clock());
}

void CViewWifi::TakeScan(const CViewDoc::WifiScan& scan)
{
    const std::size_t oldCount = networks.size();
    const std::vector<std::size_t> touched = MergeScan(networks, scan.entries, [this] { return CurrentTimeText(); });
    list->SetPlaceholderText(scan.readable || !networks.empty() ? QString() : QString::fromLatin1(kNotReadable));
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

    const QString connected = Text(scan.connectedMac);
    if (connected != connectedMac) {
        list->SetItemNote(list->FindItemText(connectedMac), QString());
        connectedMac = connected;
    }
    if (!connectedMac.isEmpty())
        list->SetItemNote(list->FindItemText(connectedMac), QStringLiteral("connected"));
    if (document)
        document->WifiSignals().Take(scan.entries, seams.steadyMs());
}

void CViewWifi::WriteWifiLog() const
{
    // A log that cannot be opened costs the log and nothing else.
    AppendWifiLog(networks, seams.logFileName);
}

}  // namespace trawlet
