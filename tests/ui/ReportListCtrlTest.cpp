#include "ui/ReportListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <set>

namespace trawlet {
namespace {

void AddRows(ReportListCtrl& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.InsertItem({QString::number(list.GetItemCount() + 1), QStringLiteral("cell")});
}

// Flushes and lets the view lay the rows out, as the event loop would.
void Show(ReportListCtrl& list)
{
    list.Flush();
    QApplication::processEvents();
}

TEST(ReportListCtrlTest, FollowsNewRowsOnlyWhenShownToItsEnd)
{
    ReportListCtrl list(nullptr);
    list.InsertColumns({{"#", 60}, {"Text", 60}});
    list.SetFollowEnd(true);
    list.resize(200, 150);
    list.show();
    QScrollBar* bar = list.verticalScrollBar();

    AddRows(list, 100);
    Show(list);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolled away from the end: new rows leave the view where it is.
    bar->setValue(3);
    AddRows(list, 50);
    Show(list);
    EXPECT_EQ(bar->value(), 3);

    // Back at the end, it follows again, top rows going meanwhile.
    bar->setValue(bar->maximum());
    const int before = bar->maximum();
    AddRows(list, 50);
    list.DeleteItem(0);
    list.DeleteItem(0);
    Show(list);
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list.GetItemText(list.GetItemCount() - 1, 0), "200");

    // The current row (a row clicked earlier) going from the top as many
    // rows come as go, so the scroll range stays: the list goes on following
    // instead of showing the new top row.
    list.setCurrentIndex(list.model()->index(0, 0));
    bar->setValue(bar->maximum());
    AddRows(list, 20);
    for (int i = 0; i < 20; ++i)
        list.DeleteItem(0);
    Show(list);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list.GetItemText(list.GetItemCount() - 1, 0), "218");

    // Cleared (Clear List) while at the end: the rows that come next are
    // followed as well, whether the clear was shown before they came or not.
    for (const bool shownBetween : {true, false}) {
        SCOPED_TRACE(shownBetween ? "clear shown first" : "clear and rows in one flush");
        bar->setValue(bar->maximum());
        list.DeleteAllItems();
        if (shownBetween)
            Show(list);
        AddRows(list, 100);
        Show(list);
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

// A row that leaves takes its selection with it, as a list control keeps an
// item's state with the item: no neighbour is selected in its place, and
// the list has no focus row until the user moves. Until the view is told of
// the rows gone from the top, the selected row is the one it highlights.
TEST(ReportListCtrlTest, SelectionGoesWithItsRow)
{
    struct Case {
        const char* what;
        int selected;  // the row selected before two rows go from the top
        int markBeforeFlush;
        int markAfterFlush;
    } cases[] = {
        {"a row that stays", 5, 3, 3},
        {"the top row", 0, -1, -1},
        {"the second row", 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportListCtrl list(nullptr);
        list.InsertColumns({{"#", 60}, {"Text", 60}});
        list.resize(200, 150);
        list.show();
        AddRows(list, 10);
        Show(list);
        list.selectionModel()->setCurrentIndex(list.model()->index(c.selected, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list.DeleteItem(0);
        list.DeleteItem(0);
        EXPECT_EQ(list.GetSelectionMark(), c.markBeforeFlush);
        Show(list);
        EXPECT_EQ(list.GetSelectionMark(), c.markAfterFlush);
        const QModelIndexList selected = list.selectionModel()->selectedRows();
        if (c.markAfterFlush < 0) {
            EXPECT_TRUE(selected.isEmpty()) << "row " << selected.value(0).row() << " selected in its place";
            EXPECT_FALSE(list.currentIndex().isValid());
        } else {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(list.GetItemText(selected.first().row(), 0), QString::number(c.selected + 1));
        }
    }
}

QImage Picture(ReportListCtrl& list)
{
    Show(list);
    return list.viewport()->grab().toImage();
}

// Cells are painted from text laid out once; a changed text, a narrower
// column or another font must show as a list made that way from the start.
TEST(ReportListCtrlTest, CellsShowTheirCurrentTextWidthAndFont)
{
    struct Case {
        const char* what;
        void (*change)(ReportListCtrl&);
    } cases[] = {
        {"text", [](ReportListCtrl& l) { l.SetItemText(1, 1, QStringLiteral("changed text")); }},
        {"width", [](ReportListCtrl& l) { l.setColumnWidth(1, 40); }},
        {"font",
         [](ReportListCtrl& l) {
             QFont f = l.font();
             f.setPointSize(f.pointSize() + 3);
             l.setFont(f);
         }},
    };
    for (const Case& c : cases) {
        auto make = [] {
            auto list = std::make_unique<ReportListCtrl>(nullptr);
            list->InsertColumns({{"#", 60}, {"Text", 120}});
            list->InsertItem({"1", "a rather long cell text"});
            list->InsertItem({"2", "another long cell text"});
            // Wide enough for both columns in the list's font: no scroll bar
            // comes or goes with the change.
            list->resize(400, 120);
            list->show();
            return list;
        };
        auto changed = make();
        Picture(*changed);  // laid out once before the change
        c.change(*changed);
        auto fresh = make();
        c.change(*fresh);
        EXPECT_EQ(Picture(*changed), Picture(*fresh)) << c.what;
    }
}

// Most rows are painted by the list's delegate alone, text only; the
// selected and the current row go the tree view's way, through the style.
// Both must look the same: a list whose every row goes the tree view's way
// (alternating colours that do not alternate) shows the same picture.
TEST(ReportListCtrlTest, PlainRowsLookAsTheTreeViewPaintsThem)
{
    auto make = [](bool everyRowThroughTheStyle) {
        auto list = std::make_unique<ReportListCtrl>(nullptr);
        list->InsertColumns({{"#", 40}, {"Protocol", 50}, {"Text", 70}});
        for (int i = 1; i <= 9; ++i)
            list->InsertItem({QString::number(i), "UDP", i % 2 ? "a cell text too long for it" : "short"});
        QPalette palette = list->palette();
        palette.setColor(QPalette::AlternateBase, palette.color(QPalette::Base));
        list->setPalette(palette);
        list->setAlternatingRowColors(everyRowThroughTheStyle);
        list->resize(220, 160);
        list->show();
        Show(*list);
        QItemSelectionModel* selection = list->selectionModel();
        selection->select(list->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(list->model()->index(5, 0), QItemSelectionModel::NoUpdate);
        return list;
    };
    auto plain = make(false);
    auto styled = make(true);
    EXPECT_EQ(Picture(*plain), Picture(*styled));
}

// The delegate measures a row's height once per font and a cell's width
// only when a column is sized to its contents: both as the stock delegate.
TEST(ReportListCtrlTest, RowHeightAndContentWidthAsTheStockDelegate)
{
    ReportListCtrl list(nullptr);
    list.InsertColumns({{"#", 40}, {"Text", 40}});
    list.InsertItem({"1", "short"});
    list.InsertItem({"2", "a much longer cell text"});
    list.show();
    Show(list);
    QTreeView stock;
    stock.setModel(&list.Model());
    stock.setFont(list.font());
    stock.setRootIsDecorated(false);
    stock.setUniformRowHeights(true);
    stock.header()->setStretchLastSection(false);
    stock.show();
    QApplication::processEvents();
    const QModelIndex second = list.model()->index(1, 1);
    EXPECT_EQ(list.visualRect(second).height(), stock.visualRect(second).height());
    list.resizeColumnToContents(1);
    stock.resizeColumnToContents(1);
    EXPECT_EQ(list.columnWidth(1), stock.columnWidth(1));
    EXPECT_GT(list.columnWidth(1), 40);
}

}  // namespace
}  // namespace trawlet

namespace trawlet {
namespace {

// A list fed faster than anyone reads: rows without text of their own ask
// the owner for a cell only when it is painted or read, once per painted
// cell, and look exactly like rows that hold their text.
TEST(ReportListCtrlTest, RowsWithoutTextAreMadeOnlyForWhatIsPainted)
{
    constexpr int kRows = 1000;
    auto cell = [](int row, int column) { return QStringLiteral("r%1 c%2").arg(row).arg(column); };
    int asked = 0;
    std::set<int> askedRows;
    ReportListCtrl lazy(nullptr), plain(nullptr);
    for (ReportListCtrl* list : {&lazy, &plain}) {
        list->InsertColumns({{"#", 60}, {"Text", 80}});
        list->SetFollowEnd(true);
        list->resize(400, 160);  // no horizontal scroll bar, whatever the font
        list->show();
    }
    lazy.Model().SetCellSource([&](int row, int column) {
        ++asked;
        askedRows.insert(row);
        return cell(row, column);
    });
    for (int i = 0; i < kRows; ++i) {
        lazy.Model().AppendWithoutText();
        plain.InsertItem({cell(i, 0), cell(i, 1)});
    }
    Show(lazy);  // laid out and scrolled to its end, as the event loop leaves it
    const QImage picture = Picture(lazy);
    Show(plain);
    EXPECT_EQ(picture, Picture(plain));
    // A flood's turn: a hundred rows go from the top, a hundred come at the
    // end; only the rows then on screen are asked for.
    askedRows.clear();
    for (int i = 0; i < 100; ++i) {
        lazy.DeleteItem(0);
        lazy.Model().AppendWithoutText();
    }
    Picture(lazy);
    const int firstShown = lazy.indexAt(QPoint(1, 1)).row();
    ASSERT_GT(firstShown, kRows - 40) << "at the end it follows";
    ASSERT_FALSE(askedRows.empty());
    EXPECT_GE(*askedRows.begin(), firstShown - 1) << "only the rows on screen";
    EXPECT_LE(*askedRows.rbegin(), kRows - 1);
    const int afterPaint = asked;
    Picture(lazy);
    EXPECT_EQ(asked, afterPaint) << "a row painted again keeps its laid-out text";

    // Read by a caller, a cell comes from the source; given a text, the row
    // holds all of its cells from then on.
    EXPECT_EQ(lazy.GetItemText(3, 1), cell(3, 1));
    lazy.SetItemText(3, 1, QStringLiteral("own"));
    EXPECT_EQ(lazy.GetItemText(3, 0), cell(3, 0));
    EXPECT_EQ(lazy.GetItemText(3, 1), QStringLiteral("own"));
    // A row gone from the top that the view still shows has nothing to ask.
    lazy.DeleteItem(0);
    EXPECT_EQ(lazy.Model().data(lazy.Model().index(0, 0), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(lazy.GetItemText(0, 0), cell(0, 0)) << "callers address the rows that remain";
}

// Flushed, laid out and painted, as the event loop leaves it between two
// updates.
void Settle(ReportListCtrl& list)
{
    list.Flush();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A flood's turns on a full list that follows its end change rows, not the
// scroll bars: the rows are repainted, the bars are not. A change of the
// bars' own (a new height, rows that lengthen the list) repaints them.
TEST(ReportListCtrlTest, AFloodTurnRepaintsTheRowsNotTheScrollBars)
{
    ReportListCtrl list(nullptr);
    list.InsertColumns({{"#", 300}, {"Text", 300}});  // wider than the view: both bars
    list.SetFollowEnd(true);
    list.resize(200, 150);
    list.show();
    AddRows(list, 1000);
    Settle(list);
    ASSERT_TRUE(list.horizontalScrollBar()->isVisible() && list.verticalScrollBar()->isVisible());
    PaintCounter rows(list.viewport()), across(list.horizontalScrollBar()), down(list.verticalScrollBar());
    for (int turn = 0; turn < 5; ++turn) {
        for (int i = 0; i < 100; ++i) {
            list.DeleteItem(0);
            list.InsertItem({QStringLiteral("new"), QStringLiteral("cell")});
        }
        Settle(list);
    }
    EXPECT_EQ(rows.paints, 5);
    EXPECT_EQ(across.paints, 0);
    EXPECT_EQ(down.paints, 0);

    AddRows(list, 10);
    Settle(list);
    EXPECT_GT(down.paints, 0) << "a longer list moves the vertical bar's handle";
    const int before = across.paints;
    list.resize(150, 200);
    Settle(list);
    EXPECT_GT(across.paints, before) << "a narrower view changes the horizontal bar's page";
}

}  // namespace
}  // namespace trawlet
