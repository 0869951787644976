#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/ListenFailure.h"
#include "app/ViewRegistry.h"
#include "capture/CaptureSource.h"
#include "filters/FilterSet.h"
#include "packets/PacketFeed.h"
#include "packets/PacketIntake.h"
#include "packets/PacketLog.h"
#include "packets/PacketStore.h"
#include "packets/TrafficHistory.h"
#include "programs/ProgramWatch.h"
#include "wifi/AdapterBinding.h"
#include "wifi/NdisuioDevice.h"
#include "wifi/SignalHistory.h"
#include "wifi/WifiMonitor.h"

class QObject;

namespace trawlet {

class RawListener;

// The one document: owns everything behind the panes (the intake with its
// filter rules, the packet store, its log and the packet list's feed, the
// listeners, the Wi-Fi channel and monitor) and binds them to each other;
// the registry is how the window finds a view by name.
class CViewDoc final {
public:
    // What the document asks of the system, replaceable in tests.
    struct Seams {
        // The local IPv4 addresses, each followed by one blank.
        std::function<std::string()> localAddresses;
        // A modal message box with one OK button.
        std::function<void(const std::string& text, const std::string& caption)> messageBox;
        // The channel to the Wi-Fi driver.
        std::function<std::unique_ptr<NdisuioDevice>()> wifiDevice;
        // Where capture comes from: the capture helper, since the window
        // holds no privilege. Asked once per capture start.
        std::function<std::shared_ptr<CaptureSource>()> captureSource;
        // A line for the user about capture (its helper lost, capture
        // resumed): on any thread; shown without stopping anything.
        std::function<void(const std::string& text)> notice;
        // The same in the window only, for what standard error has been told
        // already (the packet log failing and writable again).
        std::function<void(const std::string& text)> windowNotice;
        // Who runs us and from where: what the fix for a refused capture says.
        std::function<CaptureAccess()> captureAccess;
        // The file a save goes to, asked of the user with `suggested` (a
        // name in the current directory) offered; "" when they cancel.
        std::function<std::string(const std::string& suggested)> saveFileName;
        // The capture file to open, asked of the user; "" when they cancel.
        std::function<std::string()> openFileName;
        // The packet log's clock and file; the clock also names saves.
        LocalClock packetLogClock;
        std::string packetLogFile;
    };

    // One scan as the Wi-Fi view takes it: the entries, and whether this
    // machine lets us read the scan list at all (asked only while nothing has
    // been heard, as an empty scan alone does not say why).
    struct WifiScan {
        std::vector<WifiScanEntry> entries;
        bool readable = true;
        std::string connectedMac = {};  // the network this machine is associated with; empty when none
    };

    CViewDoc();
    explicit CViewDoc(Seams seams);
    ~CViewDoc();
    CViewDoc(const CViewDoc&) = delete;
    CViewDoc& operator=(const CViewDoc&) = delete;

    void Register(QWidget* view, std::string name) { viewRegistry.Register(view, std::move(name)); }
    QWidget* Lookup(std::string_view name) const { return viewRegistry.Lookup(name); }
    std::vector<std::string> RegisteredNames() const { return viewRegistry.Names(); }

    void StartCapture();
    void StopCapture();
    // Why the last StartCapture left capture off, in one line; "" while it runs.
    const std::string& CaptureFailure() const { return captureFailure; }
    // `deliver` is called on the monitor thread with each scan; it must not
    // wait for the window thread.
    void StartWifiMonitor(std::function<void(WifiScan scan)> deliver);
    void SetPacketLogging(bool on);
    void SetWifiLogging(bool on);
    // Capture > Save Packets As: the store's packets, oldest first, as a
    // pcapng file the user names, each with its program as a comment and
    // the names learned for peers; a failure is shown in a message box.
    void SavePacketsAs();
    // In the Packet Info pane.
    void ShowPacket(const CapturedPacket& packet);

    // File > Open: the file the user picks, "" when they cancel.
    std::string AskCaptureFileName() const { return seams.openFileName(); }
    // Shows a pcap or pcapng file's packets in place of live capture: the
    // listeners stop, the packet list and the store are emptied, and the file
    // is read on a thread of its own through the intake, each IPv4 packet as
    // if captured then (so the list holds the newest 1000 the filters keep).
    // What stops the reading is shown in a box once it has ended. When the
    // file cannot be opened, a box says why and capture goes on as it was:
    // false. Needs the store (after StartCapture).
    bool OpenCaptureFile(const std::string& path);
    // Back to live capture: the file's packets are cleared, the listeners
    // start again.
    void CloseCaptureFile();
    // The file shown in place of live capture, "" while capturing.
    const std::string& ShownFile() const { return shownFile; }
    // Whether a file is still being read.
    bool ReadingFile() const { return reading.load(); }
    // StartCapture opens `path` instead of starting the listeners (a file on
    // the command line); when it cannot be opened, capture starts as usual.
    void SetStartFile(std::string path) { startFile = std::move(path); }

    const std::vector<std::unique_ptr<RawListener>>& Listeners() const { return listeners; }
    const std::vector<AdapterBinding>& Adapters() const { return adapters; }
    NdisuioDevice& WifiDevice() { return *wifiDevice; }
    // Another channel to the Wi-Fi driver, made the way the document's own was.
    std::unique_ptr<NdisuioDevice> NewWifiChannel() { return seams.wifiDevice(); }

    FilterSet& Filters() { return intake.Filters(); }
    // Where the listeners hand their datagrams.
    PacketIntake& Intake() { return intake; }
    // The kernel's drops since capture started, and the packets left in the
    // ring at its end (the kernel's own counts start again at each read, so
    // they are summed by the listener); a second behind the kernel.
    std::uint64_t KernelDrops();
    PacketFeed& PacketRows() { return packetRows; }
    // Every datagram seen since the program started, per second, for the
    // traffic graph; the Wi-Fi signal of each network heard, for the signal
    // and channel charts (fed by the Wi-Fi view).
    const TrafficHistory& Traffic() const { return traffic; }
    SignalHistory& WifiSignals() { return wifiSignals; }
    // Who is behind the packets: their programs, the peers' names, the
    // traffic per program. Running from the first StartCapture to the
    // document's end.
    ProgramWatch& Programs() { return *programWatch; }

    // While capture runs; the store tells its log, then the feed. Public
    // because the views share their lifetimes: the packet list reads the
    // store, the Wi-Fi view stops and releases the monitor.
    // NOLINTBEGIN(misc-non-private-member-variables-in-classes)
    std::unique_ptr<PacketLog> packetLog;
    std::unique_ptr<PacketStore> packetStore;
    std::unique_ptr<WifiMonitor> wifiMonitor;  // stopped and released by the Wi-Fi view
    // NOLINTEND(misc-non-private-member-variables-in-classes)

private:
    // The listeners for the store that StartCapture made.
    void StartListening();
    void StopReading();

    Seams seams;
    ViewRegistry viewRegistry;
    TrafficHistory traffic;
    std::unique_ptr<ProgramWatch> programWatch;  // before the intake, which feeds it
    PacketIntake intake;
    SignalHistory wifiSignals;
    PacketFeed packetRows;
    std::vector<std::unique_ptr<RawListener>> listeners;
    std::unique_ptr<NdisuioDevice> wifiDevice;
    std::vector<AdapterBinding> adapters;
    std::string captureFailure;

    std::string startFile;
    std::string shownFile;
    std::thread fileReader;
    std::atomic<bool> stopReading{false};
    std::atomic<bool> reading{false};
    std::uint64_t readsStarted = 0;  // window thread
    // What the file reader hands to the window thread; gone with the document,
    // so a hand-off that comes later never runs.
    std::unique_ptr<QObject> fileHandOff;
};

}  // namespace trawlet
