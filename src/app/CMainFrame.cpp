/*
 * The main window builds its menus in OnCreate, then its tree of splitters and views in
 * OnCreateClient, which also connects most of the actions to the document when there is one. The
 * constructor needs that order: the actions must exist before they are connected, and
 * ShowDocumentTitle uses the Close action. The nested splitter pointers may be null and are
 * checked wherever they are used. The traffic graph, Wi-Fi signal and Programs windows are made at
 * their first showing and then reused. A one-second timer, started only while the status bar is
 * shown, refills the capture counts and the rate from the document and the panes.
 */
#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include <chrono>

#include "app/CTrawletApp.h"
#include "app/CViewDoc.h"
#include "app/CaptureStatusBar.h"
#include "app/PaneNavigator.h"
#include "app/TrawletIcon.h"
#include "filters/CViewIPFilter.h"
#include "filters/CViewOptions.h"
#include "filters/CViewPortFilter.h"
#include "packets/CTrafficGraph.h"
#include "packets/CViewPacket.h"
#include "packets/CViewPacketInfo.h"
#include "programs/CProgramsWindow.h"
#include "ui/ReportListCtrl.h"
#include "ui/SortableListCtrl.h"
#include "wifi/CViewNetworks.h"
#include "wifi/CViewWifi.h"
#include "wifi/CWifiSignal.h"

namespace trawlet {

namespace {

// The client area: the root splitter fills it.
class FrameClient final : public QWidget {
public:
    // Holds a reference to the frame's root splitter and resizes it to its own rectangle on every
    // resize.
    FrameClient(QWidget* parent, PaneSplitter& root) : QWidget(parent), root(root) {}

protected:
    void resizeEvent(QResizeEvent*) override { root.setGeometry(rect()); }

private:
    PaneSplitter& root;
};

}  // namespace

CMainFrame::CMainFrame(CCreateContext* context)
    : client(new FrameClient(this, rootSplitter)), document(context ? context->document : nullptr)
{
    // The clock runs from construction, and every tick passes its elapsed milliseconds; the timer
    // is started only by ShowCaptureStatus.
    statusClock.start();
    statusTimer.setInterval(1000);
    connect(&statusTimer, &QTimer::timeout, this, [this] { RefreshCaptureStatus(statusClock.elapsed()); });
    setCentralWidget(client);
    OnCreate();
    OnCreateClient(context);
    ShowDocumentTitle();
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    setWindowIcon(TrawletIcon());

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    openAction = file->addAction(QStringLiteral("&Open\u2026"));
    // Each action carries its command number as data.
    openAction->setData(kOpenCommand);
    openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    closeAction = file->addAction(QStringLiteral("&Close"));
    closeAction->setData(kCloseCommand);
    // Disabled until a file is shown; ShowDocumentTitle keeps it in step.
    closeAction->setEnabled(false);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setData(kExitCommand);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    captureStatus = new CaptureStatusBar(this);
    setStatusBar(captureStatus);
    // Hidden, to match the unchecked Status Bar action; toggling the action calls
    // ShowCaptureStatus.
    captureStatus->hide();
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    statusBarAction = view->addAction(QStringLiteral("&Status Bar"));
    statusBarAction->setData(kStatusBarCommand);
    statusBarAction->setCheckable(true);
    connect(statusBarAction, &QAction::toggled, this, &CMainFrame::ShowCaptureStatus);
    resetLayoutAction = view->addAction(QStringLiteral("Reset &Layout"));
    resetLayoutAction->setData(kResetLayoutCommand);
    connect(resetLayoutAction, &QAction::triggered, this, &CMainFrame::ResetLayout);
    view->addSeparator();
    trafficGraphAction = view->addAction(QStringLiteral("Traffic &Graph"));
    trafficGraphAction->setData(kTrafficGraphCommand);
    trafficGraphAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    wifiSignalAction = view->addAction(QStringLiteral("&Wi-Fi Signal"));
    wifiSignalAction->setData(kWifiSignalCommand);
    namesAction = view->addAction(QStringLiteral("&Names"));
    namesAction->setData(kNamesCommand);
    namesAction->setCheckable(true);
    programsAction = view->addAction(QStringLiteral("&Programs"));
    programsAction->setData(kProgramsCommand);

    QMenu* capture = menuBar()->addMenu(QStringLiteral("&Capture"));
    pauseAction = capture->addAction(QStringLiteral("&Pause List"));
    pauseAction->setData(kPauseCommand);
    pauseAction->setCheckable(true);
    pauseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    saveAsAction = capture->addAction(QStringLiteral("Save Packets &As\u2026"));
    saveAsAction->setData(kSaveAsCommand);
    saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAsAction->setEnabled(false);
    // The Save As state is also checked each time the Capture menu opens.
    connect(capture, &QMenu::aboutToShow, this, &CMainFrame::UpdateSaveAs);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* helpOpen = help->addAction(QStringLiteral("&Help"));
    helpOpen->setData(kHelpCommand);
    helpOpen->setShortcut(QKeySequence::HelpContents);
    connect(helpOpen, &QAction::triggered, this, [] {
        // Help and About do something only when the running application object is a CTrawletApp.
        if (auto* app = qobject_cast<CTrawletApp*>(QCoreApplication::instance()))
            app->OnHelpOpen();
    });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setData(kAboutCommand);
    connect(about, &QAction::triggered, this, [] {
        if (auto* app = qobject_cast<CTrawletApp*>(QCoreApplication::instance()))
            app->OnAppAbout();
    });

    PlaceOnDesktop();
    return 0;
}

void CMainFrame::PlaceOnDesktop()
{
    // The desktop's usual size for a new window, centred on it.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // For example, a work area of 1920 by 1040 gives 1440 by 780, which alignedRect centres in
        // that area.
        resize(desk.width() * 3 / 4, desk.height() * 3 / 4);
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), desk));
    }
}

void CMainFrame::SetPaneSizes()
{
    // Only splitters that were made get sizes; the root always exists and always gets its first
    // column's.
    if (leftSplitter)
        leftSplitter->SetRowInfo(0, 200, 20);
    if (leftTopSplitter)
        leftTopSplitter->SetRowInfo(0, 100, 20);
    if (leftBottomSplitter)
        leftBottomSplitter->SetRowInfo(0, 100, 20);
    if (rightSplitter)
        rightSplitter->SetRowInfo(0, 400, 20);
    if (rightTopSplitter)
        rightTopSplitter->SetRowInfo(0, 200, 20);
    rootSplitter.SetColumnInfo(0, 200, 20);
}

std::vector<PaneSplitter*> CMainFrame::Splitters()
{
    return {&rootSplitter, leftSplitter, leftTopSplitter, leftBottomSplitter, rightSplitter, rightTopSplitter};
}

void CMainFrame::RecalcPanes()
{
    // The root is sized to the client first, so the nested splitters lay out inside the current
    // area.
    rootSplitter.setGeometry(client->rect());
    for (PaneSplitter* s : Splitters()) {
        if (s)
            s->RecalcLayout();
    }
}

void CMainFrame::ResetLayout()
{
    // A maximised or full-screen window is restored first, so the resize and move below take
    // effect.
    if (isMaximized() || isFullScreen())
        showNormal();
    PlaceOnDesktop();
    SetPaneSizes();
    RecalcPanes();
    for (QWidget* pane : PanesInScreenOrder()) {
        // Only panes that hold a ReportListCtrl get their default column widths back; the others
        // are skipped.
        if (auto* list = pane->findChild<ReportListCtrl*>())
            list->SetColumnWidths(list->DefaultColumnWidths());
    }
    // If the bar was on, this toggles it off, and through ShowCaptureStatus hides it and stops the
    // timer.
    statusBarAction->setChecked(false);
}

bool CMainFrame::OnCreateClient(CCreateContext* context)
{
    // If the root cannot be split, the frame has no panes: every nested pointer stays null,
    // PanesInScreenOrder is empty and no navigator is made.
    if (!rootSplitter.CreateSplit(client, false, context, nullptr, nullptr, PaneSplitter::kFirstPaneId))
        return true;
    leftSplitter = rootSplitter.CreateNested(0, true, context, nullptr, nullptr);
    if (leftSplitter) {
        leftTopSplitter =
            leftSplitter->CreateNested(0, true, context, ViewClassOf<CViewNetworks>, ViewClassOf<CViewIPFilter>);
        leftBottomSplitter =
            leftSplitter->CreateNested(1, true, context, ViewClassOf<CViewPortFilter>, ViewClassOf<CViewOptions>);
    }
    rightSplitter = rootSplitter.CreateNested(1, true, context, nullptr, ViewClassOf<CViewWifi>);
    if (rightSplitter) {
        rightTopSplitter =
            rightSplitter->CreateNested(0, true, context, ViewClassOf<CViewPacket>, ViewClassOf<CViewPacketInfo>);
    }
    SetPaneSizes();
    RecalcPanes();
    // Without a document, Save As, Open, Close, Traffic Graph, Wi-Fi Signal and Programs stay
    // unconnected, because their handlers use the document.
    if (document) {
        connect(saveAsAction, &QAction::triggered, this, [this] { document->SavePacketsAs(); });
        connect(openAction, &QAction::triggered, this, [this] {
            const std::string path = document->AskCaptureFileName();
            // An empty path, for example when no file was chosen, does nothing.
            if (!path.empty())
                OpenCaptureFile(path);
        });
        connect(closeAction, &QAction::triggered, this, &CMainFrame::CloseCaptureFile);
        connect(trafficGraphAction, &QAction::triggered, this, &CMainFrame::ShowTrafficGraph);
        connect(wifiSignalAction, &QAction::triggered, this, &CMainFrame::ShowWifiSignal);
        connect(programsAction, &QAction::triggered, this, &CMainFrame::ShowProgramsWindow);
    }
    // "Paused" at once, the counts at the next second.
    connect(pauseAction, &QAction::toggled, this, [this](bool on) {
        // Only the paused flag changes; the other counts shown are kept until the next refresh.
        CaptureCounters counters = captureStatus->Counters();
        counters.paused = on;
        captureStatus->SetCounters(counters);
    });
    // If the packet view is not found, Pause and Names change only the status bar.
    if (auto* packets = rightTopSplitter ? qobject_cast<CViewPacket*>(rightTopSplitter->Pane(0)) : nullptr) {
        connect(pauseAction, &QAction::toggled, packets, &CViewPacket::SetPaused);
        connect(namesAction, &QAction::toggled, packets, &CViewPacket::SetShowNames);
        // Queued: Clear List empties the list before the store.
        const QAbstractItemModel* rows = packets->List()->model();
        connect(rows, &QAbstractItemModel::rowsInserted, this, &CMainFrame::UpdateSaveAs, Qt::QueuedConnection);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &CMainFrame::UpdateSaveAs, Qt::QueuedConnection);
        connect(rows, &QAbstractItemModel::modelReset, this, &CMainFrame::UpdateSaveAs, Qt::QueuedConnection);
    }
    // Sets the first state before any row arrives.
    UpdateSaveAs();
    const std::vector<QWidget*> panes = PanesInScreenOrder();
    // The keyboard navigator is made only when all seven panes exist.
    if (panes.size() == 7) {
        // Seven panes imply that rightTopSplitter exists, since without it at most five are
        // counted.
        auto* info = qobject_cast<CViewPacketInfo*>(rightTopSplitter->Pane(1));
        new PaneNavigator(this, panes, info ? info->TabBar() : nullptr);  // a child of the frame
    }
    return true;
}

void CMainFrame::ShowProgramsWindow()
{
    // Made once; later calls only show and raise it again.
    if (!programsWindow) {
        ProgramWatch& watch = document->Programs();
        auto* window = new CProgramsWindow(
            [&watch] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                // Each call asks for the rows at the current wall-clock time in nanoseconds. The
                // document's ProgramWatch is captured by reference, so it must outlive the window.
                return watch.TrafficRows(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
            },
            this);
        // Never what keeps the program running once the main window is closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        programsWindow = window;
    }
    programsWindow->show();
    programsWindow->raise();
    programsWindow->activateWindow();
}

void CMainFrame::UpdateSaveAs()
{
    // Needs a document, a packet store and at least one packet in it.
    saveAsAction->setEnabled(document != nullptr && document->packetStore && document->packetStore->Count() > 0);
}

void CMainFrame::OpenCaptureFile(const std::string& path)
{
    // A file that fails to open leaves the pause state and the title as they were.
    if (!document || !document->OpenCaptureFile(path))
        return;
    // The file's rows are what the list is for now: not held back.
    pauseAction->setChecked(false);
    ShowDocumentTitle();
}

void CMainFrame::CloseCaptureFile()
{
    if (document)
        document->CloseCaptureFile();
    ShowDocumentTitle();
}

void CMainFrame::ShowDocumentTitle()
{
    // An empty name means live capture.
    const std::string file = document ? document->ShownFile() : std::string();
    closeAction->setEnabled(!file.empty());
    if (file.empty())
        setWindowTitle(QStringLiteral("Trawlet"));
    else
        setWindowTitle(QFileInfo(QString::fromLocal8Bit(file.c_str())).fileName() + QStringLiteral(" - Trawlet"));
}

void CMainFrame::ShowCaptureStatus(bool on)
{
    captureStatus->setVisible(on);
    if (!on) {
        statusTimer.stop();
        return;
    }
    lastSeenAtMs = -1;  // the rate starts again from now
    RefreshCaptureStatus(statusClock.elapsed());
    statusTimer.start();
}

void CMainFrame::RefreshCaptureStatus(std::int64_t nowMs)
{
    CaptureCounters counters;
    counters.paused = pauseAction->isChecked();
    if (document) {
        counters.seen = document->Intake().Seen();
        counters.kernelDropped = document->KernelDrops();
    }
    // For example, 1500 seen at 3000 ms after 1000 seen at 2000 ms gives 500 per second. The first
    // refresh after -1, or a clock that has not moved, leaves the rate at its default.
    if (lastSeenAtMs >= 0 && nowMs > lastSeenAtMs)
        counters.perSecond =
            static_cast<double>(counters.seen - lastSeen) * 1000.0 / static_cast<double>(nowMs - lastSeenAtMs);
    lastSeen = counters.seen;
    lastSeenAtMs = nowMs;
    if (auto* packets = rightTopSplitter ? qobject_cast<CViewPacket*>(rightTopSplitter->Pane(0)) : nullptr)
        counters.listed = static_cast<std::uint64_t>(packets->List()->GetItemCount());
    if (auto* wifi = rightSplitter ? qobject_cast<CViewWifi*>(rightSplitter->Pane(1)) : nullptr)
        counters.networks = wifi->List()->GetItemCount();
    captureStatus->SetCounters(counters);
}

CTrafficGraph* CMainFrame::TrafficGraph() const
{
    return trafficGraph;
}

CWifiSignal* CMainFrame::WifiSignal() const
{
    return wifiSignal;
}

void CMainFrame::ShowTrafficGraph()
{
    // The QPointer turns null if the graph window is deleted, and the next call makes a new one.
    if (!trafficGraph)
        trafficGraph = new CTrafficGraph(document->Traffic(), this);
    trafficGraph->show();
    trafficGraph->raise();
    trafficGraph->activateWindow();
}

// The networks chosen in the WiFi list are the ones whose signal is drawn.
void CMainFrame::ShowWifiSignal()
{
    if (!wifiSignal) {
        wifiSignal = new CWifiSignal(document->WifiSignals(), this);
        if (auto* wifi = rightSplitter ? qobject_cast<CViewWifi*>(rightSplitter->Pane(1)) : nullptr) {
            SortableListCtrl* list = wifi->List();
            // The init-capture copies the QPointer, so the check below sees whether the signal
            // window still exists.
            auto choose = [list, shown = wifiSignal] {
                std::vector<std::string> macs;
                for (const QModelIndex& row : list->selectionModel()->selectedRows())
                    macs.push_back(row.data().toString().toLocal8Bit().toStdString());
                if (shown)
                    shown->SetChosen(std::move(macs));
            };
            // The signal window is the context object, so this connection ends when that window
            // goes.
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, wifiSignal, choose);
            // Applies the selection that is current when the window is first made.
            choose();
        }
    }
    wifiSignal->show();
    wifiSignal->raise();
    wifiSignal->activateWindow();
}

std::vector<QWidget*> CMainFrame::PanesInScreenOrder() const
{
    std::vector<QWidget*> panes;
    // Left top, left bottom and right top give two panes each, and the right splitter's second
    // pane comes last. Missing panes are skipped, so fewer than seven can come back.
    for (PaneSplitter* s : {leftTopSplitter, leftBottomSplitter, rightTopSplitter}) {
        for (int i = 0; s && i < 2; ++i) {
            if (QWidget* pane = s->Pane(i))
                panes.push_back(pane);
        }
    }
    if (rightSplitter && rightSplitter->Pane(1))
        panes.push_back(rightSplitter->Pane(1));
    return panes;
}

}  // namespace trawlet
