/*
 * Builds the main frame over a document with scripted seams and no local addresses, then checks
 * the pane tree and its sizes, the menus, the status bar, Save Packets As, Names and Programs, and
 * keyboard movement among the panes. No capture runs. Datagrams are handed straight to the
 * document's intake, and the packet view's queued changes are run by hand. Panes are reached by
 * index in PanesInScreenOrder: 0 Networks, 1 IP Filters, 2 Port Filters, 3 Options, 4 Packets, 5
 * Packet Info and 6 WiFi.
 */
#include "app/CMainFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "app/CaptureStatusBar.h"
#include "app/PaneNavigator.h"
#include "capture/RawListener.h"
#include "filters/FilterSet.h"
#include "packets/CViewPacket.h"
#include "packets/CViewPacketInfo.h"
#include "programs/CProgramsWindow.h"
#include "support/DatagramBuilder.h"
#include "ui/CPaneView.h"
#include "ui/ReportListCtrl.h"
#include "wifi/CViewWifi.h"
#include "wifi/ScriptedReplies.h"

namespace trawlet {
namespace {

// Starts from the scripted seams and replaces only localAddresses, with one that returns an empty
// string.
CViewDoc::Seams NoAddresses()
{
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    return seams;
}

QString TitleOf(QWidget* pane)
{
    auto* view = qobject_cast<CPaneView*>(pane);
    return view ? view->Title() : QStringLiteral("<none>");
}

TEST(MainFrame, BuildsThePaneTreeAndStartsInOrder)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    frame.resize(1000, 700);
    frame.show();
    // Lets the shown frame lay itself out before its geometry is read.
    QApplication::processEvents();

    // Wi-Fi first, then capture, then the detail view registers last.
    EXPECT_EQ(document.RegisteredNames(), (std::vector<std::string>{"CViewWifi", "CViewPacket", "CPacketInfo"}));
    // A non-null store shows capture was started during construction.
    EXPECT_NE(document.packetStore, nullptr) << "capture started";
    ASSERT_NE(document.wifiMonitor, nullptr) << "the monitor exists even without an adapter";

    ASSERT_TRUE(frame.leftSplitter && frame.leftTopSplitter && frame.leftBottomSplitter && frame.rightSplitter &&
                frame.rightTopSplitter);
    EXPECT_EQ(TitleOf(frame.leftTopSplitter->Pane(0)), "Networks");
    EXPECT_EQ(TitleOf(frame.leftTopSplitter->Pane(1)), "IP Filters");
    EXPECT_EQ(TitleOf(frame.leftBottomSplitter->Pane(0)), "Port Filters");
    EXPECT_EQ(TitleOf(frame.leftBottomSplitter->Pane(1)), "Options");
    EXPECT_EQ(TitleOf(frame.rightTopSplitter->Pane(0)), "Packets");
    EXPECT_EQ(TitleOf(frame.rightTopSplitter->Pane(1)), "Packet Info");
    EXPECT_EQ(TitleOf(frame.rightSplitter->Pane(1)), "WiFi");

    // The left column 200 wide, its upper half 200 high holding the adapter
    // list (100) above the IP filters; the right column's upper part 400
    // high holding the packet list (200) above the detail view.
    const int clientHeight = frame.centralWidget()->height();
    // Each pane has a 1-pixel border: 200 wide inside is 202 outside, with the pane at (1,1). The
    // right column starts at 206, 4 pixels after the left one's 202. The packet pane's width is
    // the 1000 frame width less that 206 and its own 2 border pixels.
    EXPECT_EQ(frame.leftSplitter->geometry(), QRect(0, 0, 202, clientHeight));
    EXPECT_EQ(frame.leftTopSplitter->geometry(), QRect(0, 0, 202, 202));
    EXPECT_EQ(frame.leftTopSplitter->Pane(0)->geometry(), QRect(1, 1, 200, 100));
    EXPECT_EQ(frame.rightSplitter->geometry().left(), 206);
    EXPECT_EQ(frame.rightTopSplitter->geometry().height(), 402);
    EXPECT_EQ(frame.rightTopSplitter->Pane(0)->geometry().height(), 200);
    EXPECT_EQ(frame.rightTopSplitter->Pane(0)->width(), 1000 - 206 - 2);
}

TEST(MainFrame, MenusWithTheirCommandsAndKeys)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    QStringList items;
    // Each menu item becomes one line: its text, its data (the command number), its portable
    // shortcut and a checkable mark. A separator has none of these, which leaves the four-space
    // lines.
    for (QAction* menu : frame.menuBar()->actions()) {
        items << menu->text();
        for (QAction* item : menu->menu()->actions()) {
            items << "  " + item->text() + " " + item->data().toString() + " " +
                         item->shortcut().toString(QKeySequence::PortableText) +
                         (item->isCheckable() ? " [checkable]" : "");
        }
    }
    EXPECT_EQ(
        items,
        (QStringList{"&File", "  &Open\u2026 57601 Ctrl+O", "  &Close 57602 ", "    " /* a separator */,
                     "  E&xit 57665 Ctrl+Q", "&View", "  &Status Bar 59393  [checkable]", "  Reset &Layout 32774 ",
                     "    ", "  Traffic &Graph 32775 Ctrl+G", "  &Wi-Fi Signal 32776 ", "  &Names 32777  [checkable]",
                     "  &Programs 32778 ", "&Capture", "  &Pause List 32773 Ctrl+E [checkable]",
                     "  Save Packets &As\u2026 57604 Ctrl+S", "&Help", "  &Help 32771 F1", "  &About 57664 "}));
    // The frame's accessors must hand out the very actions in the menus.
    EXPECT_EQ(frame.PauseAction()->text(), "&Pause List");
    EXPECT_EQ(frame.SaveAsAction()->text(), "Save Packets &As\u2026");
    EXPECT_EQ(frame.StatusBarAction()->text(), "&Status Bar");
}

// The window as specified until the user asks for more: no status bar, no
// pause. The Capture items only signal; their owners act on them.
TEST(MainFrame, StatusBarHiddenUntilAskedAndCaptureItemsSignal)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    frame.resize(1000, 700);
    frame.show();
    frame.activateWindow();
    // Activation is waited for so the key clicks below reach the focus and the shortcuts fire.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Read while the bar is hidden, for comparison once it shows.
    const int clientHeight = frame.centralWidget()->height();

    ASSERT_NE(frame.CaptureStatus(), nullptr);
    // The capture status bar is installed as the frame's own status bar.
    EXPECT_EQ(frame.statusBar(), frame.CaptureStatus());
    EXPECT_FALSE(frame.CaptureStatus()->isVisible());
    EXPECT_FALSE(frame.StatusBarAction()->isChecked());
    frame.StatusBarAction()->trigger();
    EXPECT_TRUE(frame.CaptureStatus()->isVisible());
    QApplication::processEvents();
    EXPECT_LT(frame.centralWidget()->height(), clientHeight) << "the bar takes its room below the panes";
    frame.StatusBarAction()->trigger();
    EXPECT_FALSE(frame.CaptureStatus()->isVisible());

    QSignalSpy paused(frame.PauseAction(), &QAction::toggled);
    QSignalSpy saveAs(frame.SaveAsAction(), &QAction::triggered);
    // Pane 4 is the packet list. Focus inside its tree view shows the frame's shortcuts work from
    // within a pane.
    QWidget* focus = frame.PanesInScreenOrder().at(4)->findChild<QTreeView*>();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4))->IsPaused()) << "the list paused";
    // Ctrl+S comes while Save As is still disabled, so it must not trigger; saveAs stays at 0.
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    // Two toggles: paused by the first Ctrl+E, resumed by the second.
    ASSERT_EQ(paused.size(), 2);
    EXPECT_EQ(paused.at(0).at(0).toBool(), true);
    EXPECT_FALSE(qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4))->IsPaused());
    EXPECT_EQ(paused.at(1).at(0).toBool(), false);
    EXPECT_EQ(saveAs.size(), 0) << "nothing to save yet: Save Packets As is off";
}

// View > Names, off at start, switches the packet list's names; View >
// Programs opens one Programs window of its own beside the frame, not modal.
TEST(MainFrame, NamesSwitchesTheListAndProgramsOpensItsWindow)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    frame.show();
    auto* packets = qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4));
    ASSERT_NE(packets, nullptr);
    EXPECT_FALSE(frame.NamesAction()->isChecked());
    EXPECT_FALSE(packets->ShowsNames());
    frame.NamesAction()->trigger();
    EXPECT_TRUE(packets->ShowsNames());
    frame.NamesAction()->trigger();
    EXPECT_FALSE(packets->ShowsNames());

    EXPECT_EQ(frame.ProgramsWindow(), nullptr);
    frame.ProgramsAction()->trigger();
    auto* programs = qobject_cast<CProgramsWindow*>(frame.ProgramsWindow());
    ASSERT_NE(programs, nullptr);
    EXPECT_TRUE(programs->isVisible());
    EXPECT_TRUE(programs->isWindow());
    EXPECT_FALSE(programs->isModal());
    EXPECT_TRUE(programs->Refreshing()) << "updated while shown";
    frame.ProgramsAction()->trigger();
    // A second trigger shows the same window again rather than making a new one.
    EXPECT_EQ(frame.ProgramsWindow(), programs) << "one window, shown again";
    EXPECT_EQ(frame.PanesInScreenOrder().size(), 7u) << "the panes unchanged";
}

// Save Packets As is offered while the store holds a packet: on with the
// first row, off again after Clear List, and asked afresh when the Capture
// menu opens (a paused list does not show what the store took meanwhile).
TEST(MainFrame, SaveAsOnlyWhileTheStoreHoldsPackets)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    auto* packets = qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4));
    ASSERT_TRUE(packets && document.packetStore);
    AddDefaultRules(document.Filters());
    // A whole receive buffer is handed to ReceivedDatagram::Of with the datagram's length. The
    // datagram fills only its first bytes, and the rest stays zero.
    std::vector<std::uint8_t> buffer(RawListener::kBufferSize);
    const auto d = testing::DatagramBuilder(17, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Build();
    std::copy(d.begin(), d.end(), buffer.begin());
    // The intake stores one datagram. The view then applies its queued changes, the list flushes
    // and events run, so Save As has been updated before it is checked.
    auto receive = [&] {
        document.Intake().Take(ReceivedDatagram::Of(buffer, static_cast<std::int32_t>(d.size())),
                               *document.packetStore);
        packets->RunQueuedChanges();
        packets->List()->Flush();
        QApplication::processEvents();
    };
    EXPECT_FALSE(frame.SaveAsAction()->isEnabled()) << "at start";
    receive();
    EXPECT_TRUE(frame.SaveAsAction()->isEnabled()) << "with the first row";
    packets->OnClearList();
    packets->List()->Flush();
    QApplication::processEvents();
    EXPECT_FALSE(frame.SaveAsAction()->isEnabled()) << "after Clear List";

    // While paused, the store still takes the datagram but the list stays empty. Only the menu's
    // check on opening can then turn Save As on.
    frame.PauseAction()->trigger();
    receive();
    EXPECT_EQ(packets->List()->GetItemCount(), 0) << "paused";
    // The Capture menu is taken as the first object the action is associated with, or null when
    // there is none.
    QMenu* capture = frame.SaveAsAction()->associatedObjects().isEmpty()
                         ? nullptr
                         : qobject_cast<QMenu*>(frame.SaveAsAction()->associatedObjects().first());
    ASSERT_NE(capture, nullptr);
    emit capture->aboutToShow();
    EXPECT_TRUE(frame.SaveAsAction()->isEnabled()) << "the store holds one, the menu offers it";
}

// The status bar's counts from scripted datagrams, rows and networks: seen
// counts every datagram the intake got, listed the rows, the rate the
// datagrams between two readings. Hidden, the bar is left alone.
TEST(MainFrame, StatusBarCountsWhatCaptureSaw)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    auto* packets = qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4));
    auto* wifi = qobject_cast<CViewWifi*>(frame.PanesInScreenOrder().at(6));
    ASSERT_TRUE(packets && wifi && document.packetStore);
    AddDefaultRules(document.Filters());
    std::vector<std::uint8_t> buffer(RawListener::kBufferSize);
    // The intake takes the same datagram of the given protocol count times. The list's queued
    // changes run, but nothing is flushed.
    auto receive = [&](int count, std::uint8_t protocol) {
        const auto d = testing::DatagramBuilder(protocol, {10, 0, 0, 1}, {10, 0, 0, 2}).Udp(5353, 53).Build();
        std::copy(d.begin(), d.end(), buffer.begin());
        for (int i = 0; i < count; ++i)
            document.Intake().Take(ReceivedDatagram::Of(buffer, static_cast<std::int32_t>(d.size())),
                                   *document.packetStore);
        packets->RunQueuedChanges();
    };
    receive(3, 17);
    receive(1, 1);  // not TCP or UDP: seen, never listed
    wifi->TakeScan(
        {{test::Heard("00:0F:66:0A:B3:10", "home", -40), test::Heard("02:1A:11:F0:00:42", "cafe", -60)}, true});

    // Showing the bar fills it at once. Seen is 3+1=4, Listed is 3, and the rate is 0 with no
    // reading taken yet.
    frame.StatusBarAction()->trigger();
    EXPECT_EQ(frame.CaptureStatus()->FieldTexts(),
              (QStringList{"Seen: 4", "Listed: 3", "Dropped by kernel: 0", "Per second: 0", "Networks: 2"}))
        << "filled as soon as it shows";
    // Times are in milliseconds. 50 datagrams between readings 1000 ms apart give 50 per second,
    // and Seen grows to 4+50=54.
    frame.RefreshCaptureStatus(10'000);
    receive(50, 17);
    frame.RefreshCaptureStatus(11'000);
    EXPECT_EQ(frame.CaptureStatus()->FieldTexts(),
              (QStringList{"Seen: 54", "Listed: 53", "Dropped by kernel: 0", "Per second: 50", "Networks: 2"}));
    frame.PauseAction()->trigger();
    // "Paused" appears on pausing, without waiting for a reading.
    EXPECT_TRUE(frame.CaptureStatus()->FieldTexts().contains("Paused")) << "at once";
    receive(20, 17);
    // Seen 54+20=74 while Listed holds at 53. The rate is 20 datagrams over the 500 ms since
    // 11'000, so 40 per second.
    frame.RefreshCaptureStatus(11'500);
    EXPECT_EQ(frame.CaptureStatus()->FieldTexts(), (QStringList{"Seen: 74", "Listed: 53", "Dropped by kernel: 0",
                                                                "Per second: 40", "Paused", "Networks: 2"}))
        << "the list held; the rate over the half second since the last reading";
    frame.PauseAction()->trigger();

    // Once a second on its own while shown; not while hidden.
    receive(1, 17);
    // Waiting over a second lets the bar's own timer refresh it to 75. After the bar is hidden,
    // another datagram leaves the text at 75.
    QTest::qWait(1100);
    EXPECT_EQ(frame.CaptureStatus()->FieldTexts().first(), "Seen: 75");
    frame.StatusBarAction()->trigger();
    receive(1, 17);
    QTest::qWait(1100);
    EXPECT_EQ(frame.CaptureStatus()->FieldTexts().first(), "Seen: 75");
}

// What the focus is on, as a screen reader names it.
QString Focused()
{
    // Falls back from accessible name to button text to class name, and gives "<nothing>" when no
    // widget has focus, so expectations compare plain strings.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr)
        return QStringLiteral("<nothing>");
    if (!focus->accessibleName().isEmpty())
        return focus->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(focus))
        return button->text();
    return QString::fromLatin1(focus->metaObject()->className());
}

// Sends the key to whatever holds focus, as a real press would. The ASSERT ends only this helper,
// not the calling test.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

// Each test gets a shown, active frame with seven panes. The members are built in declaration
// order (document, the context pointing at it, then the frame) and destroyed in reverse.
class FrameKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.resize(1000, 700);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        ASSERT_EQ(frame.PanesInScreenOrder().size(), 7u);
        // Pane 5 is the packet detail view, whose tab bar the tests turn.
        info = qobject_cast<CViewPacketInfo*>(frame.PanesInScreenOrder()[5]);
        ASSERT_NE(info, nullptr);
    }
    // Focuses the first of the pane's tab stops as PaneNavigator lists them.
    void FocusOn(int pane) { PaneNavigator::TabStops(frame.PanesInScreenOrder().at(pane)).front()->setFocus(); }

    CViewDoc document{NoAddresses()};
    CCreateContext context{&document};
    CMainFrame frame{&context};
    CViewPacketInfo* info = nullptr;
};

TEST_F(FrameKeys, TabFollowsTheLayoutAndWraps)
{
    FocusOn(0);
    ASSERT_EQ(Focused(), "Networks");
    QStringList visited;
    // Eight Tabs from Networks go round all seven panes and wrap back. Options holds two stops,
    // Enable Packet Logging and Enable Wifi Logging, which makes eight.
    for (int i = 0; i < 8; ++i) {
        Press(Qt::Key_Tab);
        visited << Focused();
    }
    EXPECT_EQ(visited, (QStringList{"IP Filters", "Port Filters", "Enable Packet Logging", "Enable Wifi Logging",
                                    "Packets", "Packet pages", "WiFi", "Networks"}));
    // Shift+Tab from Networks wraps backwards to the last pane.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), "WiFi");

    // On the Data page: the strip, the checked one of the two buttons, the dump.
    info->TabBar()->setCurrentIndex(CViewPacketInfo::kDataPage);
    FocusOn(5);
    visited.clear();
    // Three Tabs from the detail pane's tab strip: the checked button, the dump, then on to WiFi.
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_Tab);
        visited << Focused();
    }
    EXPECT_EQ(visited, (QStringList{"Ascii", "Data", "WiFi"}));
}

TEST_F(FrameKeys, F6MovesFromPaneToPaneInScreenOrder)
{
    // With no widget focused, F6 goes to the frame itself.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(&frame, Qt::Key_F6);
    EXPECT_EQ(Focused(), "Networks") << "from nowhere to the first pane";
    QStringList visited;
    // F6 stops once per pane, so unlike Tab it never lands on Enable Wifi Logging.
    for (int i = 0; i < 7; ++i) {
        Press(Qt::Key_F6);
        visited << Focused();
    }
    EXPECT_EQ(visited, (QStringList{"IP Filters", "Port Filters", "Enable Packet Logging", "Packets", "Packet pages",
                                    "WiFi", "Networks"}));
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), "WiFi");

    // From a control further in a pane, to the first control of the next
    // (or previous) one.
    struct Case {
        const char* from;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* to;
    };
    // From a stop further into a pane, F6 goes to the next pane's first stop and Shift+F6 to the
    // previous pane's first stop, never back to the pane's own first.
    const Case cases[] = {
        {"Enable Wifi Logging", Qt::Key_F6, Qt::NoModifier, "Packets"},
        {"Enable Wifi Logging", Qt::Key_F6, Qt::ShiftModifier, "Port Filters"},
        {"Data", Qt::Key_F6, Qt::NoModifier, "WiFi"},
        {"Data", Qt::Key_F6, Qt::ShiftModifier, "Packets"},
    };
    // On the Data page the dump, named "Data", is one of the tab stops.
    info->TabBar()->setCurrentIndex(CViewPacketInfo::kDataPage);
    for (const Case& c : cases) {
        QWidget* from = nullptr;
        for (QWidget* pane : frame.PanesInScreenOrder()) {
            for (QWidget* stop : PaneNavigator::TabStops(pane)) {
                // A stop matches by accessible name, or a button by its text; a later match
                // replaces an earlier one.
                if (stop->accessibleName() == c.from ||
                    (qobject_cast<QAbstractButton*>(stop) && qobject_cast<QAbstractButton*>(stop)->text() == c.from))
                    from = stop;
            }
        }
        ASSERT_NE(from, nullptr) << c.from;
        from->setFocus();
        ASSERT_EQ(Focused(), c.from);
        Press(c.key, c.modifiers);
        EXPECT_EQ(Focused(), c.to) << "from " << c.from;
    }
}

TEST_F(FrameKeys, PageKeysTurnThePacketInfoPagesWhereverTheFocusIs)
{
    struct Turn {
        int key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    // Both directions wrap; X11 spells Shift+Tab as Backtab.
    const Turn turns[] = {
        {Qt::Key_Tab, Qt::ControlModifier, CViewPacketInfo::kTransportPage},
        {Qt::Key_PageDown, Qt::ControlModifier, CViewPacketInfo::kDataPage},
        {Qt::Key_Tab, Qt::ControlModifier, CViewPacketInfo::kIpPage},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, CViewPacketInfo::kDataPage},
        {Qt::Key_PageUp, Qt::ControlModifier, CViewPacketInfo::kTransportPage},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, CViewPacketInfo::kIpPage},
        {Qt::Key_PageUp, Qt::ControlModifier, CViewPacketInfo::kDataPage},
    };
    for (int pane : {0, 3, 4, 5, 6}) {
        // Each pane starts from the IP page so the same sequence of expected pages holds.
        info->TabBar()->setCurrentIndex(CViewPacketInfo::kIpPage);
        FocusOn(pane);
        const QString holder = Focused();
        for (const Turn& t : turns) {
            Press(t.key, t.modifiers);
            EXPECT_EQ(info->TabBar()->currentIndex(), t.page) << "focus on " << holder.toStdString();
            EXPECT_EQ(Focused(), holder) << "the focus stays where it was";
        }
        // The last turn lands on Data, whose dump must then be on show.
        EXPECT_TRUE(info->DumpArea()->isVisible()) << "the page turned to is the one on show";
    }
}

TEST_F(FrameKeys, CtrlQIsFileExit)
{
    // Turned off so closing the frame does not end the application for later tests, and restored
    // afterwards.
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    // Exit is the File menu's last action.
    QAction* exit = frame.menuBar()->actions().at(0)->menu()->actions().last();  // File > Exit
    QSignalSpy triggered(exit, &QAction::triggered);
    FocusOn(1);
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.size(), 1);
    // Exit closes the frame, leaving it hidden.
    EXPECT_FALSE(frame.isVisible());
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

TEST(Document, StartsWithTheDefaultRules)
{
    CViewDoc document(NoAddresses());
    // The document on its own, with no frame: one IP rule *.*.*.* passing, one port rule on port
    // 0, and no view registered.
    ASSERT_EQ(document.Filters().ipRules.Count(), 1u);
    EXPECT_EQ(document.Filters().ipRules.PatternAt(0), "*.*.*.*");
    EXPECT_EQ(document.Filters().ipRules.RuleAt(0)->pass, 1);
    ASSERT_EQ(document.Filters().portRules.Count(), 1u);
    EXPECT_EQ(document.Filters().portRules.RuleAt(0)->port, 0);
    EXPECT_EQ(document.Lookup("CViewWifi"), nullptr);
    // Stopping a capture that never started, twice in a row, must do nothing.
    document.StopCapture();  // never started: nothing to do
    document.StopCapture();
}

}  // namespace
}  // namespace trawlet
