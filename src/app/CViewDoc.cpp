#include "app/CViewDoc.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <net/if.h>

#include <cstdio>
#include <set>

#include "capture/CaptureHelperClient.h"
#include "capture/NetSocket.h"
#include "capture/RawListener.h"
#include "packets/CViewPacketInfo.h"
#include "packets/PcapngWriter.h"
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
    s.saveFileName = [](const std::string& suggested) {
        const QString chosen = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), QStringLiteral("Save Packets As"), QString::fromLocal8Bit(suggested.c_str()),
            QStringLiteral("pcapng files (*.pcapng);;All files (*)"));
        return chosen.toLocal8Bit().toStdString();
    };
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
    if (!seams.saveFileName)
        seams.saveFileName = system.saveFileName;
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

std::uint64_t CViewDoc::KernelDrops()
{
    for (auto& listener : listeners) {
        std::uint32_t packets = 0, drops = 0;
        if (listener->ReadStatistics(packets, drops))
            kernelDrops += drops;
    }
    return kernelDrops;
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

void CViewDoc::SavePacketsAs()
{
    const std::tm now = seams.packetLogClock();
    char name[64];
    std::snprintf(name, sizeof name, "Trawlet-%04d%02d%02d-%02d%02d%02d.pcapng", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    const std::string path =
        seams.saveFileName(QDir::current().filePath(QString::fromLatin1(name)).toLocal8Bit().toStdString());
    if (path.empty())
        return;

    std::vector<PcapngInterface> interfaces;
    for (const auto& listener : listeners) {
        char interfaceName[IF_NAMESIZE] = {};
        const int index = listener->InterfaceIndex();
        if (index > 0)
            interfaces.push_back({static_cast<std::uint32_t>(index),
                                  if_indextoname(static_cast<unsigned>(index), interfaceName) ? interfaceName : ""});
    }
    // Copied first, so the save never holds the store up.
    const PacketStore::Snapshot held = packetStore ? packetStore->TakeSnapshot() : PacketStore::Snapshot{};
    std::vector<PcapngPacket> packets;
    packets.reserve(held.packets.size());
    for (const CapturedPacket& packet : held.packets) {
        const PacketBytes bytes = packet.datagram ? *packet.datagram : PacketBytes{};
        packets.push_back({static_cast<std::uint32_t>(std::max(packet.ifindex, 0)), packet.timestampNs, bytes,
                           packet.datagramLength});
    }
    const PcapngSaveError error = SavePcapng(path, interfaces, packets);
    if (error)
        seams.messageBox("The packets could not be saved.\n" + error.message, "Save Packets As");
}

void CViewDoc::ShowPacketAt(std::int32_t position)
{
    ShowPacket(packetStore ? packetStore->GetAt(position) : CapturedPacket{});
}

void CViewDoc::ShowPacket(const CapturedPacket& packet)
{
    if (auto* info = qobject_cast<CViewPacketInfo*>(Lookup("CPacketInfo")))
        info->ShowPacket(&packet);
}

}  // namespace trawlet
