#include "ui/SortableListCtrl.h"

#include <QItemSelectionModel>

#include <string>
#include <unordered_map>

namespace trawlet {

SortableListCtrl::SortableListCtrl(QWidget* parent) : ReportListCtrl(parent) {}

bool SortableListCtrl::SortByColumn(int column, TextCompare compare)
{
    sortColumn = column;
    compareFunction = compare;
    Flush();
    if (compareFunction == nullptr)
        return true;

    // Each row's text is read once, by its key, in the form the comparison
    // takes; the sort then only looks them up.
    ReportListModel& rows = Model();
    std::unordered_map<quintptr, std::string> texts;
    texts.reserve(static_cast<std::size_t>(rows.Count()));
    for (int row = 0; row < rows.Count(); ++row) {
        std::string text = rows.Text(row, column).toLocal8Bit().toStdString();
        if (text.size() > static_cast<std::size_t>(kCompareLength))
            text.resize(kCompareLength);
        texts.emplace(rows.Key(row), std::move(text));
    }

    // The focused and the selected row stay with their items wherever they
    // move, as a list control keeps an item's state with the item.
    const int current = GetSelectionMark();
    const quintptr currentKey = current >= 0 ? rows.Key(current) : 0;
    const QModelIndexList selected = selectionModel()->selectedRows();
    const bool hadSelection = !selected.isEmpty();
    const quintptr selectedKey = hadSelection ? rows.Key(selected.first().row()) : 0;

    rows.Sort([&texts, compare](const ReportListModel::Row& a, const ReportListModel::Row& b) {
        return compare(texts[a.key], texts[b.key]) < 0;
    });

    // Following the item must not scroll the list to it.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (hadSelection) {
        const int row = rows.FindKey(selectedKey);
        selectionModel()->select(rows.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (current >= 0)
        selectionModel()->setCurrentIndex(rows.index(rows.FindKey(currentKey), 0), QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
    return true;
}

}  // namespace trawlet
