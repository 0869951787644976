/*
 * Tests how the main window's layout is kept: where the settings file lives, and that a saved
 * WindowState loads back equal. It also checks that a value of the wrong type falls back to its
 * default, that a layout taken from one frame and applied to another reproduces it, and that Reset
 * Layout returns to the first-start sizes. The fixture points XDG_CONFIG_HOME at a new temporary
 * directory for each test, so every test starts with no settings file and the user's own config is
 * not read or written. Frames are built over a CViewDoc with the scripted seams.
 */
#include "app/SavedLayout.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ScriptedSeams.h"
#include "app/CMainFrame.h"
#include "app/CViewDoc.h"
#include "app/CaptureStatusBar.h"
#include "packets/CViewPacket.h"
#include "support/TempDirectory.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {
namespace {

// XDG_CONFIG_HOME pointed at a fresh directory while the test runs.
class SavedLayoutTest : public ::testing::Test {
protected:
    // Records whether the variable was set at all, not only its value, because an unset variable
    // and an empty one differ and the destructor must put back the same state.
    SavedLayoutTest()
    {
        // The pointer getenv returns may not survive the setenv below, so its text is copied into
        // `before` first.
        const char* was = std::getenv("XDG_CONFIG_HOME");
        if (was)
            before = was;
        hadBefore = was != nullptr;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    }
    ~SavedLayoutTest() override
    {
        // Without the unset branch, a run that began with no XDG_CONFIG_HOME would keep pointing
        // later tests at this directory after it has been removed.
        if (hadBefore)
            ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // The INI file the application's settings go to under the redirected config home:
    // <dir>/trawlet/trawlet.conf.
    QString ConfigFile() const { return QString::fromStdString((dir.Path() / "trawlet" / "trawlet.conf").string()); }

    // Members are destroyed after the destructor body, so the variable is restored before this
    // directory goes away.
    testing::TempDirectory dir;
    std::string before;
    bool hadBefore = false;
};

// One ideal size per splitter, in the frame's splitter order: the first row for a stacked
// splitter, the first column otherwise. Take's splitter list is compared against this list.
std::vector<int> Sizes(CMainFrame& frame)
{
    std::vector<int> sizes;
    for (const PaneSplitter* s : frame.Splitters())
        sizes.push_back(s->IsStacked() ? s->Rows().front().ideal : s->Columns().front().ideal);
    return sizes;
}

// Relies on the packet view being the fifth pane in screen order; if that order changes, the cast
// gives null.
ReportListCtrl* PacketList(CMainFrame& frame)
{
    return qobject_cast<CViewPacket*>(frame.PanesInScreenOrder().at(4))->List();
}

TEST_F(SavedLayoutTest, KeptUnderTheUsersConfigDirectoryAndReadBackWhole)
{
    EXPECT_EQ(SavedLayout::DefaultFileName(), ConfigFile());
    const SavedLayout layout;
    // When no file exists, Load gives nullopt rather than a default WindowState.
    EXPECT_EQ(layout.Load(), std::nullopt) << "nothing kept yet";

    WindowState state;
    // The explicit length 13 (four raw bytes plus " geometry") keeps the whole literal, so binary
    // bytes must survive the INI round trip.
    state.geometry = QByteArray("\x01\x02\xd9\xd0 geometry", 13);
    state.statusBar = true;
    state.names = true;
    state.splitters = {250, 180, 90, 120, 380, 260};
    state.columns[QStringLiteral("Packets")] = {40, 70, 130, 60, 130, 60, 60, 90};
    state.columns[QStringLiteral("IP Filters")] = {210};
    ASSERT_TRUE(layout.Save(state));
    ASSERT_TRUE(QFile::exists(ConfigFile()));
    EXPECT_EQ(layout.Load(), state);

    // Only the layout is in the file: no filter rule, no log switch.
    const QSettings file(ConfigFile(), QSettings::IniFormat);
    // This exact list fails if Save writes anything besides the six layout entries. Column keys
    // carry the list titles.
    EXPECT_EQ(file.allKeys(), (QStringList{"columns/IP Filters", "columns/Packets", "panes/splitters", "view/names",
                                           "window/geometry", "window/statusBar"}));
}

TEST_F(SavedLayoutTest, AValueInAnotherFormKeepsItsDefault)
{
    QSettings file(ConfigFile(), QSettings::IniFormat);
    file.setValue("window/geometry", "not bytes");
    file.setValue("window/statusBar", "maybe");
    file.setValue("panes/splitters", QStringList{"200", "wide"});
    file.setValue("columns/Packets", QStringList{"40", "70"});
    file.sync();
    // A file whose values are unusable still loads as a state, not nullopt. Each bad value is
    // dropped on its own and the rest are kept.
    const std::optional<WindowState> state = SavedLayout().Load();
    ASSERT_TRUE(state);
    WindowState expected;
    // Only the two column widths, given as numeric strings, are read. The text geometry, the
    // "maybe" flag and the splitter list containing "wide" all stay at WindowState's defaults.
    expected.columns[QStringLiteral("Packets")] = {40, 70};
    EXPECT_EQ(*state, expected);
}

// What the frame gives is what brings another frame to the same layout;
// Reset Layout brings it back to the layout of a first start.
TEST_F(SavedLayoutTest, AFrameTakenAppliedAndReset)
{
    CViewDoc document(test::ScriptedSeams());
    CCreateContext context{&document};
    CMainFrame first(&context);
    // Sizing, showing and processing events gives the splitters real geometry before any size is
    // read.
    first.resize(1100, 800);
    first.show();
    QApplication::processEvents();
    const std::vector<int> initialSizes = Sizes(first);
    const std::vector<int> initialWidths = PacketList(first)->ColumnWidths();
    EXPECT_EQ(initialSizes, (std::vector<int>{200, 200, 100, 100, 400, 200}));

    // Moves the right-top splitter's first row to 260 and the root's first column to 310.
    // RecalcPanes applies them, which is why Take reports 310 first and 260 last.
    first.rightTopSplitter->SetRowInfo(0, 260, 20);
    first.RootSplitter().SetColumnInfo(0, 310, 20);
    first.RecalcPanes();
    PacketList(first)->setColumnWidth(2, 222);
    first.StatusBarAction()->setChecked(true);
    first.NamesAction()->setChecked(true);
    const WindowState taken = SavedLayout::Take(first);
    EXPECT_EQ(taken.splitters, (QList<int>{310, 200, 100, 100, 400, 260}));
    EXPECT_EQ(taken.columns.at(QStringLiteral("Packets")).at(2), 222);
    EXPECT_TRUE(taken.statusBar);
    EXPECT_TRUE(taken.names);
    // Take keeps the widths of every list, keyed by its title, not only those of the packet list.
    EXPECT_EQ(taken.columns.size(), 5u) << "the five lists: Networks, IP and port filters, packets, Wi-Fi";

    CViewDoc otherDocument(test::ScriptedSeams());
    CCreateContext otherContext{&otherDocument};
    CMainFrame second(&otherContext);
    // Apply runs before show, so the restored geometry decides the window's size, which must match
    // the first frame's.
    SavedLayout::Apply(taken, second);
    second.show();
    QApplication::processEvents();
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(Sizes(second), (std::vector<int>{310, 200, 100, 100, 400, 260}));
    // Checks the pane's actual height, so the stored ideal really reached the layout.
    EXPECT_EQ(second.rightTopSplitter->Pane(0)->height(), 260);
    EXPECT_EQ(PacketList(second)->columnWidth(2), 222);
    EXPECT_TRUE(second.CaptureStatus()->isVisible());
    EXPECT_TRUE(second.NamesAction()->isChecked());

    // Reset must bring splitter sizes and packet column widths back to those measured at first
    // start, and hide the status bar again.
    second.ResetLayoutAction()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Sizes(second), initialSizes);
    EXPECT_EQ(PacketList(second)->ColumnWidths(), initialWidths);
    EXPECT_FALSE(second.StatusBarAction()->isChecked());
    EXPECT_FALSE(second.CaptureStatus()->isVisible());
}

}  // namespace
}  // namespace trawlet
