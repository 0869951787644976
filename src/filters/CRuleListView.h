#pragma once

#include <QString>

#include <optional>

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

namespace trawlet {

struct FilterSet;
class ReportListCtrl;

// What the IP and port filter panes share: one column of rule texts, edited
// in place, a double-click adding the catch-all rule, Delete removing the
// selected one. The list never takes a typed text by itself: only an edit
// the rules accept changes a row.
class CRuleListView : public CPaneView {
    Q_OBJECT

public:
    ReportListCtrl* List() const { return list; }

protected:
    CRuleListView(QWidget* parent, CCreateContext* context, const QString& title, const QString& heading);

    // The rows, one per rule in list order.
    virtual QStringList RuleTexts() const = 0;
    // Removes the rule a row shows.
    virtual void RemoveRule(const QString& rowText) = 0;
    // Applies an edit of row `row`; the row's new text when the rules took it.
    virtual std::optional<QString> EditRule(int row, const QString& typed) = 0;
    // Adds the catch-all rule; its row text when it was added.
    virtual std::optional<QString> AddCatchAll() = 0;

    void RebuildRows();

    // The document's rules; only called once they are known to be there
    // (the hooks above run only when a document was given).
    FilterSet& Filters() const { return *filters; }

private:
    FilterSet* filters;

    void OnKeyDown(int key);
    void OnLabelEdited(int row, const QString& typed);
    void OnDoubleClick();

    ReportListCtrl* list;
};

}  // namespace trawlet
