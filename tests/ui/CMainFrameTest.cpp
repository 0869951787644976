#include "app/CMainFrame.h"

#include <QApplication>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "app/CViewDoc.h"
#include "ui/CPaneView.h"
#include "ScriptedSeams.h"

namespace trawlet {
namespace {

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
    QApplication::processEvents();

    // Wi-Fi first, then capture, then the detail view registers last.
    EXPECT_EQ(document.RegisteredNames(), (std::vector<std::string>{"CViewWifi", "CViewPacket", "CPacketInfo"}));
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
    EXPECT_EQ(frame.leftSplitter->geometry(), QRect(0, 0, 202, clientHeight));
    EXPECT_EQ(frame.leftTopSplitter->geometry(), QRect(0, 0, 202, 202));
    EXPECT_EQ(frame.leftTopSplitter->Pane(0)->geometry(), QRect(1, 1, 200, 100));
    EXPECT_EQ(frame.rightSplitter->geometry().left(), 206);
    EXPECT_EQ(frame.rightTopSplitter->geometry().height(), 402);
    EXPECT_EQ(frame.rightTopSplitter->Pane(0)->geometry().height(), 200);
    EXPECT_EQ(frame.rightTopSplitter->Pane(0)->width(), 1000 - 206 - 2);
}

TEST(MainFrame, MenuHasExitHelpAndAbout)
{
    CViewDoc document(NoAddresses());
    CCreateContext context{&document};
    CMainFrame frame(&context);
    QStringList items;
    for (QAction* menu : frame.menuBar()->actions()) {
        items << menu->text();
        for (QAction* item : menu->menu()->actions())
            items << "  " + item->text() + " " + item->data().toString();
    }
    EXPECT_EQ(items, (QStringList{"&File", "  E&xit 57665", "&Help", "  &Help 32771", "  &About 57664"}));
    const QAction* help = frame.menuBar()->actions().at(1)->menu()->actions().at(0);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST(Document, StartsWithTheDefaultRules)
{
    CViewDoc document(NoAddresses());
    ASSERT_EQ(document.Filters().ipRules.Count(), 1u);
    EXPECT_EQ(document.Filters().ipRules.PatternAt(0), "*.*.*.*");
    EXPECT_EQ(document.Filters().ipRules.RuleAt(0)->pass, 1);
    ASSERT_EQ(document.Filters().portRules.Count(), 1u);
    EXPECT_EQ(document.Filters().portRules.RuleAt(0)->port, 0);
    EXPECT_EQ(document.Lookup("CViewWifi"), nullptr);
    document.StopCapture();  // never started: nothing to do
    document.StopCapture();
}

}  // namespace
}  // namespace trawlet
