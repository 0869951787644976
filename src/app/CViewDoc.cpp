#include "app/CViewDoc.h"

#include <QMessageBox>

#include <cstdio>
#include <set>

#include "capture/CaptureHelperClient.h"
#include "capture/NetSocket.h"
#include "capture/RawListener.h"
#include "packets/CViewPacketInfo.h"
#include "platform/NdisuioEmulation.h"
#include "platform/NdisuioProtocol.h"
#include "platform/SocketErrorText.h"
#include "wifi/CViewWifi.h"

namespace trawlet {

namespace {

constexpr std::size_t kWifiListProbeSize = 8192;  // as large as a scan's own

CViewDoc::Seams SystemSeams()
{
    CViewDoc::Seams s;
    s.localAddresses = [] { return NetSocket::GetLocalAddresses(); };
    s.messageBox = [](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption.c_str()),
                        QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok);
        box.exec();
    };
    // One helper for the document's life, started at its first request. It
    // sends the scan triggers, which the kernel allows only a sender holding
    // CAP_NET_ADMIN; the window reads the results itself.
    auto helper = std::make_shared<CaptureHelperClient>(CaptureHelperPath());
    s.wifiDevice = [helper] {
        auto trigger = [helper](std::uint32_t ifindex) { return helper->TriggerScan(static_cast<int>(ifindex)); };
        return std::make_unique<NdisuioDevice>(std::make_unique<NdisuioEmulation>(trigger));
    };
    s.packetSockets = [helper](int ifindex, int& error) { return helper->OpenPacketSocket(ifindex, error); };
    s.socketsOpened = [helper] { helper->SocketsOpened(); };
    s.packetLogClock = LocalTimeNow;
    s.packetLogFile = "PacketLog.txt";
    return s;
}

// The box's first line as it always was, then why (the socket's error text)
// and, when a privilege is missing, how to get it.
std::string ListenFailureText(const std::string& address, const std::string& reason)
{
    std::string text = "Failed to listen on: " + address;
    if (!reason.empty())
        text += "\n" + reason;
    if (IsPermissionDeniedText(reason))
        text += "\nFix: sudo adduser $USER trawlet, then log in again (from a source tree: make run)";
    return text;
}

}  // namespace

CViewDoc::CViewDoc() : CViewDoc(SystemSeams()) {}

CViewDoc::CViewDoc(Seams given) : seams(std::move(given))
{
    const Seams system = SystemSeams();
    if (!seams.localAddresses)
        seams.localAddresses = system.localAddresses;
    if (!seams.messageBox)
        seams.messageBox = system.messageBox;
    if (!seams.wifiDevice)
        seams.wifiDevice = system.wifiDevice;
    if (!seams.packetSockets) {
        seams.packetSockets = system.packetSockets;
        seams.socketsOpened = system.socketsOpened;
    }
    if (!seams.socketsOpened)
        seams.socketsOpened = [] {};
    if (!seams.packetLogClock)
        seams.packetLogClock = system.packetLogClock;
    if (seams.packetLogFile.empty())
        seams.packetLogFile = system.packetLogFile;

    wifiDevice = seams.wifiDevice();
    AddDefaultRules(intake.Filters());
}

CViewDoc::~CViewDoc()
{
    // Normally the views have stopped everything by now; a document torn
    // down without them (a failed start) stops it here.
    StopCapture();
    if (wifiMonitor) {
        wifiMonitor->Stop();
        wifiMonitor.reset();
    }
    adapters.clear();
    wifiDevice.reset();
}

void CViewDoc::StartCapture()
{
    StopCapture();  // listeners of an earlier start would outlive their store
    packetLog = std::make_unique<PacketLog>(seams.packetLogClock, seams.packetLogFile);
    packetStore = std::make_unique<PacketStore>(std::vector<PacketStoreObserver*>{packetLog.get(), &packetRows});
    // The listeners end before the store goes (StopCapture).
    auto toStore = [this, store = packetStore.get()](const ReceivedDatagram& datagram) {
        intake.Take(datagram, *store);
    };
    const std::string addressList = seams.localAddresses();

    // One listener per interface: a packet on an interface with two
    // addresses is still one packet. An address whose interface could not
    // be listened on is tried (and named in its box) all the same.
    std::set<int> listening;
    std::size_t pos = 0;
    while (pos < addressList.size()) {
        std::size_t end = addressList.find(' ', pos);
        if (end == std::string::npos)
            end = addressList.size();
        const std::string address = addressList.substr(pos, end - pos);
        pos = end + 1;
        if (address.empty())
            continue;
        InterfaceOfAddress interface;
        if (FindInterfaceOfAddress(address, interface) && listening.count(interface.index) != 0)
            continue;
        auto listener = std::make_unique<RawListener>(toStore, seams.packetSockets);
        if (listener->Start(address, 0)) {
            listening.insert(interface.index);
            listeners.push_back(std::move(listener));
        } else {
            const std::string text = ListenFailureText(address, listener->GetErrorText());
            listener.reset();
            std::fprintf(stderr, "trawlet: %s\n", text.c_str());
            seams.messageBox(text, "Error");
        }
    }
    // The helper hands out no packet socket from here on.
    seams.socketsOpened();
}

void CViewDoc::StopCapture()
{
    // Every receive thread ends before the store goes, so no intake can
    // reach a store that is being destroyed; the log goes last, writing what
    // is still queued.
    for (auto& listener : listeners)
        listener.reset();
    listeners.clear();
    packetStore.reset();
    packetLog.reset();
}

void CViewDoc::StartWifiMonitor(std::function<void(WifiScan scan)> deliver)
{
    adapters = wifiDevice->EnumerateBindings();
    // On the monitor thread, whose channel this is between scans. An empty
    // scan while nothing has been heard does not say why: ask for the list
    // once more to see whether this machine lets us read it at all. Heard
    // means an entry with a signal below 0, the ones a table takes in.
    auto toView = [this, deliver = std::move(deliver), heard = false](std::vector<WifiScanEntry> entries) mutable {
        WifiScan scan;
        if (entries.empty() && !heard) {
            std::vector<std::uint8_t> request(kWifiListProbeSize);
            ndisuio::StoreLe32(request.data() + ndisuio::kOidOffset, ndisuio::kOidBssidList);
            scan.readable = wifiDevice->QueryOidValue(request);
        }
        for (const WifiScanEntry& entry : entries)
            heard = heard || entry.rssi < 0;
        scan.entries = std::move(entries);
        deliver(std::move(scan));
    };
    wifiMonitor = std::make_unique<WifiMonitor>(*wifiDevice, std::move(toView));
    if (!adapters.empty()) {
        wifiDevice->OpenAdapter(adapters.front().deviceName);
        if (!wifiMonitor->Start())
            std::fprintf(stderr, "trawlet: cannot start the Wi-Fi monitor's thread\n");
    }
}

void CViewDoc::SetPacketLogging(bool on)
{
    if (packetLog)
        packetLog->SetEnabled(on);
}

void CViewDoc::SetWifiLogging(bool on)
{
    if (auto* wifi = qobject_cast<CViewWifi*>(Lookup("CViewWifi")))
        wifi->loggingEnabled = on;
}

void CViewDoc::ShowPacketAt(std::int32_t position)
{
    auto* info = qobject_cast<CViewPacketInfo*>(Lookup("CPacketInfo"));
    if (info == nullptr)
        return;
    const CapturedPacket packet = packetStore ? packetStore->GetAt(position) : CapturedPacket{};
    info->ShowPacket(&packet);
}

}  // namespace trawlet
