/*
 * Builds the programs window as a tree view over a sort proxy over the programs model, sorting
 * each column by its cells' Qt::UserRole data and starting in descending order of the BytesOut
 * column. A timer calls the model's Refresh every second; it runs only between showEvent and
 * hideEvent. The context menu's single Copy action maps the clicked view row back through the
 * proxy to the model's row before asking the model for its text.
 */
#include "programs/CProgramsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace trawlet {

CProgramsWindow::CProgramsWindow(ProgramsTableModel::Source source, QWidget* parent)
    : QWidget(parent, Qt::Window), model(std::move(source)), table(new QTreeView(this))
{
    setWindowTitle(QStringLiteral("Programs"));
    setAccessibleName(QStringLiteral("Programs"));
    sorted.setSourceModel(&model);
    sorted.setSortRole(Qt::UserRole);
    table->setModel(&sorted);
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setSortingEnabled(true);
    table->sortByColumn(ProgramsTableModel::BytesOut, Qt::DescendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setAccessibleName(QStringLiteral("Programs"));
    connect(table, &QWidget::customContextMenuRequested, this, &CProgramsWindow::ShowContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    resize(760, 320);

    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, &model, &ProgramsTableModel::Refresh);
}

QString CProgramsWindow::CopyText(int row) const
{
    // `row` counts in the proxy's sorted order; mapToSource turns it into the model's own row, so
    // the copied text is that of the row the user actually sees.
    return model.RowText(sorted.mapToSource(sorted.index(row, 0)).row());
}

void CProgramsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshes at once so the first second after showing does not display stale rows while
    // waiting for the timer.
    model.Refresh();
    timer.start();
}

void CProgramsWindow::hideEvent(QHideEvent* event)
{
    timer.stop();
    QWidget::hideEvent(event);
}

void CProgramsWindow::ShowContextMenu(const QPoint& at)
{
    const QModelIndex index = table->indexAt(at);
    if (!index.isValid())
        return;
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    // The view's row is captured, not the model's; CopyText maps it through the proxy when the
    // action fires.
    const int row = index.row();
    connect(copy, &QAction::triggered, this, [this, row] { QApplication::clipboard()->setText(CopyText(row)); });
    menu.exec(table->viewport()->mapToGlobal(at));
}

}  // namespace trawlet
