/*
 * Tests SortableListCtrl's sorting: a column is sorted with the comparison the caller passes,
 * texts are compared only on their first 1023 characters, and a move of rows carries the selection
 * with its item without scrolling the view. Fill adds two columns and inserts rows with keys
 * counting up from 100. Names flushes the list and then reads column 0 of every row from top to
 * bottom.
 */
#include "ui/SortableListCtrl.h"

#include <QItemSelectionModel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "wifi/TimeTexts.h"

namespace trawlet {
namespace {

// Column 0 names the row, column 1 holds what is sorted.
struct Item {
    const char* name;
    QString text;
};

void Fill(SortableListCtrl& list, const std::vector<Item>& items)
{
    list.InsertColumns({{"Name", 60}, {"Text", 60}});
    // Keys start at 100 and rise by one per row, so no item's key equals its row index.
    quintptr key = 100;
    for (const Item& item : items)
        list.InsertItem({item.name, item.text}, key++);
}

QStringList Names(SortableListCtrl& list)
{
    list.Flush();
    QStringList names;
    for (int row = 0; row < list.GetItemCount(); ++row)
        names << list.GetItemText(row, 0);
    return names;
}

// Plain byte order of the texts as handed over: negative when `first` belongs before `second`.
int ByteOrder(std::string_view first, std::string_view second)
{
    return first.compare(second);
}

// A global, so a plain function used as the comparison can record into it. The test resets it
// before sorting.
std::size_t longestCompared = 0;

// Keeps the length of the longest text the list ever passed to the comparison.
int ByteOrderMeasured(std::string_view first, std::string_view second)
{
    longestCompared = std::max({longestCompared, first.size(), second.size()});
    return first.compare(second);
}

TEST(SortableListCtrlTest, SortsByOneColumnWithTheCallersComparison)
{
    struct Case {
        const char* name;
        std::vector<Item> items;
        SortableListCtrl::TextCompare compare;
        QStringList order;
    };
    // The list follows the comparison's sign as given. ByteOrder puts apple, fig, pear in rising
    // order, giving b, c, a, while CompareTimeTexts ranks 12:30:00 over 10:00:00 over 09:15:00.
    // With nullptr every pair counts as equal and the insertion order is kept.
    const Case cases[] = {
        {"the later time first",
         {{"a", "10:00:00"}, {"b", "12:30:00"}, {"c", "09:15:00"}},
         CompareTimeTexts,
         {"b", "a", "c"}},
        {"a time of day: just after midnight sorts last",
         {{"a", "00:00:05"}, {"b", "23:59:59"}},
         CompareTimeTexts,
         {"b", "a"}},
        {"the caller's order", {{"a", "pear"}, {"b", "apple"}, {"c", "fig"}}, ByteOrder, {"b", "c", "a"}},
        {"no comparison: every pair equal, the order stays",
         {{"a", "10:00:00"}, {"b", "12:30:00"}},
         nullptr,
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortableListCtrl list(nullptr);
        Fill(list, c.items);
        // A fresh list reports column 0 as its sort column before any sort.
        EXPECT_EQ(list.SortColumn(), 0);
        // SortByColumn returns true and moves the sort column to 1 even when no comparison is
        // given.
        EXPECT_TRUE(list.SortByColumn(1, c.compare));
        EXPECT_EQ(list.SortColumn(), 1);
        EXPECT_EQ(Names(list), c.order);
    }
}

TEST(SortableListCtrlTest, TextsAreComparedOnTheirFirst1023Characters)
{
    SortableListCtrl list(nullptr);
    const QString common(1023, 'a');
    // Beyond character 1023, "z" would go after "b"; cut there, the two are equal.
    Fill(list, {{"late", common + "z"}, {"early", common + "b"}, {"short", "b"}});
    longestCompared = 0;
    list.SortByColumn(1, ByteOrderMeasured);
    // "late" and "early" tie once cut and keep their insertion order. "short" ("b") sorts after
    // 1023 'a's.
    EXPECT_EQ(Names(list), (QStringList{"late", "early", "short"}));
    // The longest text compared is exactly 1023 characters, so both 1024-character texts were cut
    // before being passed in.
    EXPECT_EQ(longestCompared, 1023u);
}

TEST(SortableListCtrlTest, TheSelectedRowStaysWithItsItem)
{
    SortableListCtrl list(nullptr);
    Fill(list, {{"a", "10:00:00"}, {"b", "12:30:00"}, {"c", "09:15:00"}});
    list.Flush();
    // Row 0 ("a", 10:00:00) is made current and selected before the sort.
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.SortByColumn(1, CompareTimeTexts);
    ASSERT_EQ(Names(list), (QStringList{"b", "a", "c"}));
    // After the sort, "a" sits at row 1, and both the selection mark and the single selected row
    // have moved there with it.
    EXPECT_EQ(list.GetSelectionMark(), 1);
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 1);
}

TEST(SortableListCtrlTest, FollowingTheSelectionDoesNotScroll)
{
    SortableListCtrl list(nullptr);
    std::vector<Item> items;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back(std::to_string(i));
    // All names are pushed before any c_str is taken, because further growth of the vector could
    // move the strings and leave earlier Item::name pointers dangling.
    for (int i = 0; i < 60; ++i)
        items.push_back({names[static_cast<std::size_t>(i)].c_str(), QString("10:%1:00").arg(i, 2, 10, QChar('0'))});
    Fill(list, items);
    // At 120 pixels high only a few of the 60 rows are visible, so following the selection to the
    // last row would need a scroll.
    list.resize(200, 120);
    list.show();
    list.Flush();
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list.verticalScrollBar()->setValue(0);
    list.SortByColumn(1, CompareTimeTexts);  // the earliest time, row 0, goes to the end
    EXPECT_EQ(list.GetSelectionMark(), 59);
    // The scroll bar stays at 0 although the selected row is now 59, far past the visible rows.
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace trawlet
