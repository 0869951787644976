#pragma once

#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

#include "programs/ProgramsTableModel.h"

class QTreeView;

namespace trawlet {

// View > Programs: one row per program with its traffic, in a window of its
// own beside the main one (not modal). Refreshed once a second while shown,
// and not at all while hidden; sortable by any column; a row's context menu
// copies it to the clipboard.
class CProgramsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit CProgramsWindow(ProgramsTableModel::Source source, QWidget* parent = nullptr);

    QTreeView* Table() const { return table; }
    ProgramsTableModel& Model() { return model; }
    bool Refreshing() const { return timer.isActive(); }
    // The text the context menu's Copy puts on the clipboard for `row` (in
    // the order shown).
    QString CopyText(int row) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowContextMenu(const QPoint& at);

    ProgramsTableModel model;
    QSortFilterProxyModel sorted;
    QTreeView* table;
    QTimer timer;
};

}  // namespace trawlet
