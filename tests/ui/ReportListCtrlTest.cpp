#include "ui/ReportListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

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
        {"font", [](ReportListCtrl& l) {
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
            list->resize(220, 120);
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

}  // namespace
}  // namespace trawlet
