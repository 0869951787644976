/*
 * Checks the Programs window: it asks its row supplier only while shown, sorts rows by a column,
 * refreshes on a timer, and copies a row from its context menu. The fixture's callback counts each
 * call in `asked` and returns the current `rows` vector. The tests edit that vector to change what
 * the next refresh sees.
 */
#include "programs/CProgramsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace trawlet {
namespace {

// Every counter is fixed except the ones passed in. The user is "ann" only when pid > 0, so the
// pid 0 row has an empty user. This fixes the copied text for curl as the nine values 41, ann, 3,
// 2, 10, 900, 5, 1.
ProgramTrafficRow Row(ProgramId id, const char* program, int pid, std::uint64_t bytesOut, std::uint64_t packetsIn)
{
    ProgramTrafficRow row;
    row.id = id;
    row.program = program;
    row.pid = pid;
    row.user = pid > 0 ? "ann" : "";
    row.packetsIn = packetsIn;
    row.packetsOut = 2;
    row.bytesIn = 10;
    row.bytesOut = bytesOut;
    row.bytesLastSecond = 5;
    row.peers = 1;
    return row;
}

// Reads display text through the model the view shows, so row numbers follow the view's sorted
// order, not the order of `rows`.
QString Cell(const CProgramsWindow& window, int row, int column)
{
    const auto* model = window.Table()->model();
    return model->data(model->index(row, column)).toString();
}

class ProgramsWindowTest : public ::testing::Test {
protected:
    std::vector<ProgramTrafficRow> rows{Row(2, "curl", 41, 900, 3), Row(3, "tw-server", 300, 12000, 1),
                                        Row(1, "?", 0, 0, 7)};
    int asked = 0;
    // `window` is declared after `rows` and `asked`, so both exist before the window can call the
    // callback. Each call returns a copy of `rows`.
    CProgramsWindow window{[this] {
        ++asked;
        return rows;
    }};
};

TEST_F(ProgramsWindowTest, ShowsARowPerProgramSortedByWhatItSent)
{
    // The window must not pull data before it is first shown.
    EXPECT_EQ(asked, 0);  // nothing asked while not shown
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isWindow());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle(), "Programs");
    ASSERT_EQ(window.Table()->model()->rowCount(), 3);
    EXPECT_EQ(window.Table()->model()->headerData(0, Qt::Horizontal).toString(), "Program");
    // Bytes out, largest first, compared as numbers (12000 after 900 as text).
    EXPECT_EQ(Cell(window, 0, ProgramsTableModel::Program), "tw-server");
    EXPECT_EQ(Cell(window, 1, ProgramsTableModel::Program), "curl");
    EXPECT_EQ(Cell(window, 1, ProgramsTableModel::Pid), "41");
    // The pid 0 row shows an empty Pid cell and sorts last because it sent 0 bytes.
    EXPECT_EQ(Cell(window, 2, ProgramsTableModel::Pid), "");

    // A click on a header sorts by it; again, the other way.
    QHeaderView* header = window.Table()->header();
    // Clicks 5 pixels inside the section, halfway down the header.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const auto packetsIn = [&] {
        std::vector<int> column;
        for (int row = 0; row < 3; ++row)
            column.push_back(Cell(window, row, ProgramsTableModel::PacketsIn).toInt());
        return column;
    };
    clickHeader(ProgramsTableModel::PacketsIn);
    const std::vector<int> once = packetsIn();
    clickHeader(ProgramsTableModel::PacketsIn);
    const std::vector<int> twice = packetsIn();
    // The test does not fix the direction of the first click, so max and min of the two results
    // check one order of each. Packets in are 3, 1, 7, giving {7, 3, 1} and {1, 3, 7}.
    EXPECT_EQ(std::max(once, twice), (std::vector<int>{7, 3, 1}));
    EXPECT_EQ(std::min(once, twice), (std::vector<int>{1, 3, 7}));
}

TEST_F(ProgramsWindowTest, RefreshesOnceASecondWhileShownOnly)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.Refreshing());
    // curl's 50000 bytes out now beats tw-server's 12000, so after a refresh curl must come first.
    rows[0].bytesOut = 50000;
    rows.push_back(Row(4, "late", 77, 1, 1));
    // Polls for up to 5000 ms, which covers several one-second refreshes.
    QTRY_COMPARE_WITH_TIMEOUT(window.Table()->model()->rowCount(), 4, 5000);
    EXPECT_EQ(Cell(window, 0, ProgramsTableModel::Program), "curl");
    // Drops tw-server; the next refresh must bring the count back to 3.
    rows.erase(rows.begin() + 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.Table()->model()->rowCount(), 3, 5000);

    window.hide();
    EXPECT_FALSE(window.Refreshing());
    const int before = asked;
    window.show();
    // Showing again must call the supplier before show() returns, not on the next tick.
    EXPECT_EQ(asked, before + 1);  // at once on showing again
}

TEST_F(ProgramsWindowTest, TheContextMenuCopiesTheRow)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::clipboard()->clear();
    bool triggered = false;
    // The assertion right after the emit relies on this timer firing while the menu is still open,
    // inside the menu's own event loop. `triggered` proves that happened.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "&Copy");
        menu->actions()[0]->trigger();
        menu->close();
        triggered = true;
    });
    QTreeView* table = window.Table();
    // In sorted order, row 1 is curl.
    const QRect second = table->visualRect(table->model()->index(1, 0));
    emit table->customContextMenuRequested(second.center());
    ASSERT_TRUE(triggered);
    // A tab follows every field, the last one included.
    EXPECT_EQ(QApplication::clipboard()->text(), "curl\t41\tann\t3\t2\t10\t900\t5\t1\t");
    EXPECT_EQ(window.CopyText(1), QApplication::clipboard()->text());
}

}  // namespace
}  // namespace trawlet
