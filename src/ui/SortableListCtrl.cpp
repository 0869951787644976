#include "ui/SortableListCtrl.h"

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

    rows.Sort([&texts, &compare](const ReportListModel::Row& a, const ReportListModel::Row& b) {
        return compare(texts[a.key], texts[b.key]) < 0;
    });
    return true;
}

}  // namespace trawlet
