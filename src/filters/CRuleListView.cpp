/*
 * Shared body of the rule panes. The constructor wires the list's key, label-edit and double-click
 * signals to handlers that each do nothing without a document. Every change goes through the
 * subclass's four rule hooks before the list shows it. Rows stay in rule order because edits
 * address a rule by its row index.
 */
#include "filters/CRuleListView.h"

#include "app/CViewDoc.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {

// filters stays null without a context or a document; every handler checks it first, so the pane
// then shows an empty, inert list.
CRuleListView::CRuleListView(QWidget* parent, CCreateContext* context, const QString& title, const QString& heading)
    : CPaneView(parent, title), filters(context && context->document ? &context->document->Filters() : nullptr),
      list(new ReportListCtrl(this))
{
    list->setFont(ControlFont());
    list->setAccessibleName(title);
    list->InsertColumns({{heading, 200}});
    list->EnableLabelEditing(true);
    SetBody(list);
    connect(list, &ReportListCtrl::KeyDown, this, &CRuleListView::OnKeyDown);
    connect(list, &ReportListCtrl::LabelEdited, this, &CRuleListView::OnLabelEdited);
    connect(list, &ReportListCtrl::ItemDoubleClicked, this, &CRuleListView::OnDoubleClick);
}

void CRuleListView::RebuildRows()
{
    list->DeleteAllItems();
    if (filters) {
        for (const QString& text : RuleTexts())
            list->InsertItem({text});
    }
    list->Flush();
}

void CRuleListView::OnKeyDown(int key)
{
    if (key != Qt::Key_Delete || filters == nullptr)
        return;
    const int mark = list->GetSelectionMark();
    if (mark < 0)
        return;
    // The whole text: a valid pattern may be longer than any fixed buffer.
    RemoveRule(list->GetItemText(mark, 0));
    // All rows are rebuilt from the rules rather than one row being deleted, so the rows after the
    // removed one keep matching their rule indexes.
    RebuildRows();
}

void CRuleListView::OnLabelEdited(int row, const QString& typed)
{
    if (filters == nullptr)
        return;
    if (const std::optional<QString> shown = EditRule(row, typed))
        list->SetItemText(row, 0, *shown);
}

void CRuleListView::OnDoubleClick()
{
    if (filters == nullptr)
        return;
    if (const std::optional<QString> shown = AddCatchAll()) {
        list->InsertItem({*shown});
        list->Flush();
    }
}

}  // namespace trawlet
