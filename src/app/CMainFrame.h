#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>

#include <string>
#include <vector>

#include "ui/PaneSplitter.h"

class QAction;

namespace trawlet {

class CaptureStatusBar;
class CTrafficGraph;
class CWifiSignal;
class CViewDoc;

// The main window: the menu, the tree of six splitters holding the seven
// panes, and a status bar of capture counts (hidden until View > Status Bar).
class CMainFrame final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kExitCommand = 57665;
    static constexpr int kHelpCommand = 32771;
    static constexpr int kAboutCommand = 57664;
    static constexpr int kStatusBarCommand = 59393;
    static constexpr int kPauseCommand = 32773;  // not 32772: that is Clear List
    static constexpr int kSaveAsCommand = 57604;
    static constexpr int kResetLayoutCommand = 32774;
    static constexpr int kOpenCommand = 57601;
    static constexpr int kCloseCommand = 57602;
    static constexpr int kTrafficGraphCommand = 32775;
    static constexpr int kWifiSignalCommand = 32776;
    static constexpr int kNamesCommand = 32777;
    static constexpr int kProgramsCommand = 32778;

    explicit CMainFrame(CCreateContext* context);
    ~CMainFrame() override;

    // Builds the menu and the panes; the views come into being in the order
    // Networks, IP filters, port filters, options, Wi-Fi, packets, packet info.
    int OnCreate();
    bool OnCreateClient(CCreateContext* context);

    // Capture > Pause List (checkable, Ctrl+E) and Capture > Save Packets As
    // (Ctrl+S): the frame only offers them; their owners connect to
    // toggled() and triggered().
    QAction* PauseAction() const { return pauseAction; }
    QAction* SaveAsAction() const { return saveAsAction; }
    // Save Packets As is offered only while the store holds a packet: asked
    // when the list's rows change and when the Capture menu opens.
    void UpdateSaveAs();
    // File > Open (Ctrl+O) asks for a capture file and shows it in place of
    // live capture; File > Close, enabled while a file is shown, goes back
    // to live capture.
    QAction* OpenAction() const { return openAction; }
    QAction* CloseAction() const { return closeAction; }
    // Shows `path`'s packets in place of live capture, as File > Open does
    // once the file is chosen.
    void OpenCaptureFile(const std::string& path);
    void CloseCaptureFile();
    // "Trawlet", or the file shown and "Trawlet"; File > Close enabled with a file.
    void ShowDocumentTitle();
    // View > Status Bar, off at start; it shows and hides CaptureStatus().
    QAction* StatusBarAction() const { return statusBarAction; }
    // View > Reset Layout: the window as it first comes up, whatever was
    // kept from an earlier run: its size and place, the panes' sizes, the
    // columns' widths, no status bar.
    QAction* ResetLayoutAction() const { return resetLayoutAction; }
    // View > Names (checkable, off at start): the packet list shows the
    // names learned for addresses and ports. View > Programs opens the
    // Programs window beside the main one (made at its first use).
    QAction* NamesAction() const { return namesAction; }
    QAction* ProgramsAction() const { return programsAction; }
    QWidget* ProgramsWindow() const { return programsWindow; }
    void ResetLayout();
    CaptureStatusBar* CaptureStatus() const { return captureStatus; }
    // View > Traffic Graph (Ctrl+G) and View > Wi-Fi Signal: windows of their
    // own over the document's traffic and signal histories, made at their
    // first showing; null until then.
    QAction* TrafficGraphAction() const { return trafficGraphAction; }
    QAction* WifiSignalAction() const { return wifiSignalAction; }
    CTrafficGraph* TrafficGraph() const;
    CWifiSignal* WifiSignal() const;
    // Fills the status bar from the document and the panes; `nowMs` is a
    // steady clock's reading, which the rate is worked out from. Once a
    // second while the bar is on show, and not at all while it is hidden.
    void RefreshCaptureStatus(std::int64_t nowMs);

    // The seven panes in screen order: the left column, then the right one,
    // each from top to bottom. Empty until the panes exist.
    std::vector<QWidget*> PanesInScreenOrder() const;

    PaneSplitter& RootSplitter() { return rootSplitter; }
    // The six splitters from the root down: root, left, left top, left
    // bottom, right, right top (null where one could not be made).
    std::vector<PaneSplitter*> Splitters();
    // Lays every splitter out again after their sizes were set.
    void RecalcPanes();
    // The nested splitters, set once by OnCreateClient and read by the views
    // and tests that find panes through them.
    // NOLINTBEGIN(misc-non-private-member-variables-in-classes)
    PaneSplitter* leftSplitter = nullptr;
    PaneSplitter* leftTopSplitter = nullptr;
    PaneSplitter* leftBottomSplitter = nullptr;
    PaneSplitter* rightSplitter = nullptr;
    PaneSplitter* rightTopSplitter = nullptr;
    // NOLINTEND(misc-non-private-member-variables-in-classes)

private:
    void ShowCaptureStatus(bool on);
    void ShowProgramsWindow();
    void PlaceOnDesktop();
    void SetPaneSizes();
    void ShowTrafficGraph();
    void ShowWifiSignal();

    QWidget* client;
    CViewDoc* document = nullptr;
    PaneSplitter rootSplitter;
    QAction* pauseAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* openAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* statusBarAction = nullptr;
    QAction* resetLayoutAction = nullptr;
    QAction* namesAction = nullptr;
    QAction* programsAction = nullptr;
    QWidget* programsWindow = nullptr;
    CaptureStatusBar* captureStatus = nullptr;
    QAction* trafficGraphAction = nullptr;
    QAction* wifiSignalAction = nullptr;
    QPointer<CTrafficGraph> trafficGraph;
    QPointer<CWifiSignal> wifiSignal;
    QTimer statusTimer;
    QElapsedTimer statusClock;
    std::uint64_t lastSeen = 0;
    std::int64_t lastSeenAtMs = -1;  // none yet
};

}  // namespace trawlet
