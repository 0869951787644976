#include "app/CViewDoc.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <fcntl.h>
#include <net/if.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "capture/CaptureHelperClient.h"
#include "capture/NetSocket.h"
#include "capture/RawListener.h"
#include "packets/CViewPacket.h"
#include "packets/CViewPacketInfo.h"
#include "packets/CaptureFileReader.h"
#include "packets/PcapngWriter.h"
#include "platform/NdisuioEmulation.h"
#include "platform/NdisuioProtocol.h"
#include "platform/SocketErrorText.h"
#include "platform/SystemMessageText.h"
#include "ui/WindowHandOff.h"
#include "wifi/CViewWifi.h"
#include "wifi/WifiProperties.h"

namespace trawlet {

namespace {

constexpr std::size_t kWifiListProbeSize = 8192;  // as large as a scan's own

// In the window as a box that stops nothing: a second notice while the
// first is on show joins it.
void ShowNoticeInWindow(const std::string& text)
{
    if (QCoreApplication::instance() == nullptr)
        return;
    HandToWindowThread(QCoreApplication::instance(), [text] {
        static QPointer<QMessageBox> shown;
        const QString line = QString::fromLocal8Bit(text.c_str());
        if (shown && shown->isVisible()) {
            shown->setText(shown->text() + QStringLiteral("\n") + line);
            return;
        }
        // Over the main window, and never what keeps the program running
        // once the main window is closed.
        QWidget* over = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(top) != nullptr)
                over = top;
        }
        shown =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Trawlet Capture"), line, QMessageBox::Ok, over);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setAttribute(Qt::WA_QuitOnClose, false);
        shown->setModal(false);
        shown->show();
    });
}

// On stderr at once, and in the window.
void ShowNotice(const std::string& text)
{
    std::fprintf(stderr, "trawlet: %s\n", text.c_str());
    ShowNoticeInWindow(text);
}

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
    helper->SetNotice(ShowNotice);
    s.notice = ShowNotice;
    s.windowNotice = ShowNoticeInWindow;
    s.captureAccess = ThisCaptureAccess;
    s.wifiDevice = [helper] {
        auto trigger = [helper](std::uint32_t ifindex) { return helper->TriggerScan(static_cast<int>(ifindex)); };
        return std::make_unique<NdisuioDevice>(std::make_unique<NdisuioEmulation>(trigger));
    };
    s.captureSource = [helper] { return std::make_shared<HelperCaptureSource>(helper); };
    s.saveFileName = [](const std::string& suggested) {
        const QString chosen = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), QStringLiteral("Save Packets As"), QString::fromLocal8Bit(suggested.c_str()),
            QStringLiteral("pcapng files (*.pcapng);;All files (*)"));
        return chosen.toLocal8Bit().toStdString();
    };
    s.openFileName = [] {
        const QString chosen =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open"), QString(),
                                         QStringLiteral("Capture files (*.pcapng *.pcap *.cap);;All files (*)"));
        return chosen.toLocal8Bit().toStdString();
    };
    s.packetLogClock = LocalTimeNow;
    s.packetLogFile = "PacketLog.txt";
    return s;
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
    if (!seams.captureSource)
        seams.captureSource = system.captureSource;
    if (!seams.notice)
        seams.notice = system.notice;
    if (!seams.windowNotice)
        seams.windowNotice = system.windowNotice;
    if (!seams.captureAccess)
        seams.captureAccess = system.captureAccess;
    if (!seams.saveFileName)
        seams.saveFileName = system.saveFileName;
    if (!seams.openFileName)
        seams.openFileName = system.openFileName;
    if (!seams.packetLogClock)
        seams.packetLogClock = system.packetLogClock;
    if (seams.packetLogFile.empty())
        seams.packetLogFile = system.packetLogFile;

    wifiDevice = seams.wifiDevice();
    AddDefaultRules(intake.Filters());
    programWatch = std::make_unique<ProgramWatch>();
    intake.WatchPrograms(programWatch.get());
    fileHandOff = std::make_unique<QObject>();
    intake.SetTrafficHistory(&traffic);
}

CViewDoc::~CViewDoc()
{
    // Normally the views have stopped everything by now; a document torn
    // down without them (a failed start) stops it here.
    StopCapture();
    programWatch->Stop();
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
    programWatch->Start();
    packetLog = std::make_unique<PacketLog>(seams.packetLogClock, seams.packetLogFile);
    // Standard error has the line already; the window has it too, once per
    // spell of failing and once when the file takes entries again.
    packetLog->Writer().SetNotice(seams.windowNotice);
    packetStore = std::make_unique<PacketStore>(std::vector<PacketStoreObserver*>{packetLog.get(), &packetRows});
    if (!startFile.empty() && OpenCaptureFile(std::exchange(startFile, {})))
        return;
    StartListening();
}

void CViewDoc::StartListening()
{
    captureFailure.clear();
    // The listeners end before the store goes (StopCapture). The packets of
    // one ring block reach the store together.
    auto toStore = [this, store = packetStore.get()](const ReceivedDatagram& datagram) {
        intake.Gather(datagram, *store);
    };
    auto blockDone = [this, store = packetStore.get()] { intake.HandOver(*store); };
    // One listener for the machine: every interface, those that come later
    // too, each packet once and in the order the kernel took them.
    const std::string localAddresses = seams.localAddresses();
    traffic.SetLocalAddresses(localAddresses);
    std::istringstream addressList(localAddresses);
    std::string addresses;
    for (std::string address; addressList >> address;)
        addresses += (addresses.empty() ? "" : ", ") + address;
    auto listener = std::make_unique<RawListener>(toStore, seams.captureSource(), seams.notice, blockDone);
    if (listener->Start()) {
        listeners.push_back(std::move(listener));
        return;
    }
    const int error = listener->GetErrorCode();
    listener.reset();
    const CaptureAccess access = seams.captureAccess();
    const std::string text = ListenFailureText(addresses, error, access);
    captureFailure = ListenFailureLine(error, access);
    std::fprintf(stderr, "trawlet: %s\n", text.c_str());
    // Without an address of its own the machine has nothing to show yet:
    // standard error says why capture is off, no box stops the start.
    if (!addresses.empty())
        seams.messageBox(text, "Error");
}

std::uint64_t CViewDoc::KernelDrops()
{
    std::uint64_t drops = 0;
    for (auto& listener : listeners)
        drops += listener->KernelDrops();
    return drops;
}

void CViewDoc::StopCapture()
{
    // Every receive thread ends before the store goes, so no intake can
    // reach a store that is being destroyed; the log goes last, writing what
    // is still queued. A file's reader is a receive thread too.
    StopReading();
    shownFile.clear();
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
        // The network we are associated with, as the driver reports it.
        if (heard)
            scan.connectedMac = WifiProperties(*wifiDevice).QueryBssid();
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

    // Copied first, so the save never holds the store up.
    const PacketStore::Snapshot held = packetStore ? packetStore->TakeSnapshot() : PacketStore::Snapshot{};
    // One interface block for each interface the packets came in on, named
    // as it is called now (one gone since is left unnamed).
    std::set<int> seen;
    std::vector<PcapngInterface> interfaces;
    for (const CapturedPacket& packet : held.packets) {
        if (packet.ifindex <= 0 || !seen.insert(packet.ifindex).second)
            continue;
        char interfaceName[IF_NAMESIZE] = {};
        interfaces.push_back(
            {static_cast<std::uint32_t>(packet.ifindex),
             if_indextoname(static_cast<unsigned>(packet.ifindex), interfaceName) ? interfaceName : ""});
    }
    std::vector<PcapngPacket> packets;
    std::vector<std::string> comments;
    packets.reserve(held.packets.size());
    comments.reserve(held.packets.size());
    for (const CapturedPacket& packet : held.packets) {
        const PacketBytes bytes = packet.datagram ? *packet.datagram : PacketBytes{};
        packets.push_back({static_cast<std::uint32_t>(std::max(packet.ifindex, 0)), packet.timestampNs, bytes,
                           packet.datagramLength});
        // A packet of no socket here (one read from a file) has no comment.
        comments.push_back(packet.flow.key.protocol != 0 ? programWatch->Labels(packet.flow).column : std::string());
    }
    std::vector<PcapngName> names;
    for (const PeerName& peer : programWatch->Peers().All())
        names.push_back({peer.address.ipv6, peer.address.bytes, peer.name});
    const PcapngSaveError error = SavePcapng(path, interfaces, packets, {comments, names});
    if (error)
        seams.messageBox("The packets could not be saved.\n" + error.message, "Save Packets As");
}

bool CViewDoc::OpenCaptureFile(const std::string& path)
{
    if (!packetStore)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const int error = fd < 0 ? errno : ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        const std::string text = "Trawlet could not open " + path + ": " + SystemMessageText(error);
        std::fprintf(stderr, "trawlet: %s\n", text.c_str());
        seams.messageBox(text, "Open");
        return false;
    }
    // The file's packets alone, from the first row on.
    StopReading();
    for (auto& listener : listeners)
        listener.reset();
    listeners.clear();
    if (auto* list = qobject_cast<CViewPacket*>(Lookup("CViewPacket"))) {
        list->OnClearList();
    } else {
        packetRows.Clear();
        packetStore->Clear();
    }
    shownFile = path;
    stopReading.store(false);
    reading.store(true);
    const std::uint64_t number = ++readsStarted;
    fileReader = std::thread([this, fd, path, number, store = packetStore.get()] {
        pthread_setname_np(pthread_self(), "trawlet-file");
        const CaptureFileSource source = [fd](std::uint8_t* into, std::size_t size) {
            return static_cast<std::ptrdiff_t>(::read(fd, into, size));
        };
        std::uint64_t notListed = 0;
        const CaptureFileOutcome outcome = ReadCapture(source, [&](const CaptureFilePacket& packet) {
            if (stopReading.load(std::memory_order_relaxed))
                return false;
            // The intake decodes IPv4 alone, as the listeners capture.
            if (packet.ipVersion != 4) {
                ++notListed;
                return true;
            }
            ReceivedDatagram datagram;
            datagram.buffer = packet.datagram;
            datagram.count = static_cast<std::int32_t>(std::min<std::uint32_t>(packet.originalLength, INT32_MAX));
            datagram.captured = packet.datagram.size();
            datagram.timestampNs = packet.timestampNs;
            intake.Take(datagram, *store);
            return true;
        });
        ::close(fd);
        std::string problem = CaptureFileProblem(path, outcome);
        if (problem.empty() && !outcome.stopped && outcome.packets > 0 && notListed == outcome.packets)
            problem = path + " holds only IPv6 packets, which Trawlet does not list.";
        if (!problem.empty())
            std::fprintf(stderr, "trawlet: %s\n", problem.c_str());
        HandToWindowThread(fileHandOff.get(), [this, number, problem] {
            if (number == readsStarted)
                reading.store(false);
            if (!problem.empty())
                seams.messageBox(problem, "Open");
        });
    });
    return true;
}

void CViewDoc::CloseCaptureFile()
{
    if (shownFile.empty())
        return;
    StopReading();
    shownFile.clear();
    if (!packetStore)
        return;
    if (auto* list = qobject_cast<CViewPacket*>(Lookup("CViewPacket"))) {
        list->OnClearList();
    } else {
        packetRows.Clear();
        packetStore->Clear();
    }
    StartListening();
}

void CViewDoc::StopReading()
{
    stopReading.store(true);
    if (fileReader.joinable())
        fileReader.join();
    reading.store(false);
}

void CViewDoc::ShowPacket(const CapturedPacket& packet)
{
    if (auto* info = qobject_cast<CViewPacketInfo*>(Lookup("CPacketInfo")))
        info->ShowPacket(&packet);
}

}  // namespace trawlet
