#pragma once

#include <functional>

#include <string_view>

#include "ui/ReportListCtrl.h"

namespace trawlet {

// A report list that puts its rows in order by the texts of one column, on
// request only, with the caller's comparison. Every row to be sorted carries
// an item key that no other row of the list carries.
class SortableListCtrl final : public ReportListCtrl {
    Q_OBJECT

public:
    // Negative: the first row goes before the second; 0: equal; positive: after.
    using TextCompare = std::function<int(std::string_view first, std::string_view second)>;

    // Texts are compared on their first 1023 characters.
    static constexpr int kCompareLength = 1023;

    explicit SortableListCtrl(QWidget* parent);

    // Without a comparison every pair is equal and the order stays. True on success.
    bool SortByColumn(int column, TextCompare compare);

    int SortColumn() const { return sortColumn; }

private:
    int sortColumn = 0;
    TextCompare compareFunction;
};

}  // namespace trawlet
