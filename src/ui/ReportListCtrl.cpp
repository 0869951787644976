#include "ui/ReportListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "ui/DialogUnits.h"
#include "ui/ReportCellDelegate.h"

namespace trawlet {

namespace {

// The list lays its rows out again whenever rows come or go, and has its
// header do the same, which repaints it: with its sections unchanged there
// is nothing to lay out or repaint.
class ReportHeader final : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // What the style needs to show a section's title whole.
    int TitleWidth(int column) const { return sectionSizeFromContents(column).width(); }

    void doItemsLayout() override
    {
        if (model() != nullptr && count() > 0 && count() == model()->columnCount(rootIndex()))
            return;
        QHeaderView::doItemsLayout();
    }
};

}  // namespace

ReportListCtrl::ReportListCtrl(QWidget* parent)
    : QTreeView(parent), rows(new ReportListModel(this)), cells(new ReportCellDelegate(*rows, this))
{
    setHeader(new ReportHeader(this));
    setModel(rows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(cells);

    // Changes gathered meanwhile reach the screen in one go: at once after a
    // quiet spell, else one display frame after the last flush.
    flushTimer.setSingleShot(true);
    connect(&flushTimer, &QTimer::timeout, this, &ReportListCtrl::Flush);
    connect(rows, &ReportListModel::PendingChanges, this, &ReportListCtrl::ScheduleFlush);
    connect(rows, &ReportListModel::LabelEdited, this, &ReportListCtrl::LabelEdited);
    connect(rows, &ReportListModel::CellsRedrawn, this, [this](const QModelIndex& cell) {
        if (cell.isValid())
            viewport()->update(visualRect(cell));
        else
            viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (scrollToNewEnd)
            verticalScrollBar()->setValue(maximum);
    });
    // Moved off the end meanwhile (by the user): the list stays where it is put.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value < verticalScrollBar()->maximum())
            scrollToNewEnd = false;
    });
}

void ReportListCtrl::InsertColumns(const std::vector<Column>& columns)
{
    QStringList headers;
    for (const Column& c : columns)
        headers << c.header;
    rows->SetHeaders(headers);
    // The widths were drawn for the Windows dialog font: scaled to ours, and
    // never narrower than the title.
    const DialogUnits units(font());
    defaultWidths.clear();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        defaultWidths.push_back(std::max(units.X(columns[static_cast<std::size_t>(i)].width), TitleWidth(i)));
        setColumnWidth(i, defaultWidths.back());
    }
}

int ReportListCtrl::TitleWidth(int column) const
{
    return static_cast<const ReportHeader*>(header())->TitleWidth(column);
}

std::vector<int> ReportListCtrl::ColumnWidths() const
{
    std::vector<int> widths(static_cast<std::size_t>(header()->count()));
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = columnWidth(static_cast<int>(i));
    return widths;
}

void ReportListCtrl::SetColumnWidths(const std::vector<int>& widths)
{
    for (int i = 0; i < header()->count() && i < static_cast<int>(widths.size()); ++i) {
        if (widths[static_cast<std::size_t>(i)] > 0)
            setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
    }
}

int ReportListCtrl::InsertItem(const QStringList& cells, quintptr key)
{
    rows->Append({cells, key, {}});
    return rows->Count() - 1;
}

void ReportListCtrl::DeleteItem(int row)
{
    rows->Remove(row);
}

void ReportListCtrl::DeleteAllItems()
{
    rows->Clear();
}

int ReportListCtrl::GetSelectionMark() const
{
    // The selected row, not the focus row: tabbing into a list gives it a
    // focus row that nobody chose.
    // The view's rows lag the list's until the next flush.
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : rows->LogicalRow(selected.first().row());
}

void ReportListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The view would make a neighbour of a removed current row current and,
    // one row being selectable, select it: under a flood the highlight would
    // walk down the list with every eviction. The row's state goes with it.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end)
        selectionModel()->clearCurrentIndex();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void ReportListCtrl::EnableLabelEditing(bool on)
{
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void ReportListCtrl::ScheduleFlush()
{
    if (flushTimer.isActive())
        return;
    constexpr qint64 frameMs = 1000 / kFlushesPerSecond;
    const qint64 since = sinceFlush.isValid() ? sinceFlush.elapsed() : frameMs;
    flushTimer.start(static_cast<int>(std::max<qint64>(0, frameMs - since)));
}

void ReportListCtrl::updateGeometries()
{
    // The view lays out its header and scroll bars again after every change
    // of its rows, and the scroll area then raises both scroll bars, which
    // swaps their stacking order when both are shown and so repaints them
    // and the frame behind them: under a flood, with every update. A full
    // list that loses as many rows at the top as it gains at the end keeps
    // everything these depend on, and needs no new layout of them.
    const QRect area = viewport()->geometry();
    const std::array<int, 12> inputs{
        model() != nullptr ? model()->rowCount(rootIndex()) : -1,
        model() != nullptr ? model()->columnCount(rootIndex()) : -1,
        area.x(),
        area.y(),
        area.width(),
        area.height(),
        header()->length(),
        header()->isHidden() ? -1 : header()->sizeHint().height(),
        fontMetrics().height(),
        verticalScrollBar()->value(),
        horizontalScrollBar()->value(),
        static_cast<int>(verticalScrollMode()) * 2 + static_cast<int>(horizontalScrollMode())};
    if (inputs == laidOutFor)
        return;
    laidOutFor = inputs;
    QTreeView::updateGeometries();
}

void ReportListCtrl::Flush()
{
    flushTimer.stop();
    if (!rows->HasPending())
        return;
    sinceFlush.start();
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = scrollToNewEnd || bar->value() >= bar->maximum();
    // The view lays the new rows out once, when it next gets to it; the
    // scroll bar follows when that gives it its new range, with no layout
    // of its own.
    // Rows going from the top can take the current row with them; the view
    // then makes a neighbour current and, scrolling automatically, shows it:
    // the list would jump to its top and stop following. Only the user's own
    // moves scroll to the current row.
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    const bool changed = rows->Flush();
    setAutoScroll(autoScrolling);
    scrollToNewEnd = changed && followEnd && atEnd;
}

void ReportListCtrl::mousePressEvent(QMouseEvent* event)
{
    emit InputArriving();
    Flush();  // positions the user sees are the rows that exist
    const QModelIndex at = indexAt(event->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemClicked(row);
    else if (event->button() == Qt::RightButton)
        emit ItemRightClicked(row, event->globalPosition().toPoint());
}

void ReportListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit InputArriving();
    Flush();
    const QModelIndex at = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemDoubleClicked(at.isValid() ? at.row() : -1);
}

void ReportListCtrl::keyPressEvent(QKeyEvent* event)
{
    emit InputArriving();
    Flush();
    emit KeyDown(event->key());
    QTreeView::keyPressEvent(event);
}

void ReportListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Nearly every row on screen is plain: the delegate paints its text
    // without the style's per-cell work. The selected row, the current one
    // a hovered one (where the style shows it) and a bold one are the tree
    // view's.
    const bool plain = !alternatingRowColors() && index.row() != currentIndex().row() &&
                       !index.data(Qt::FontRole).isValid() &&
                       !selectionModel()->rowIntersectsSelection(index.row(), index.parent()) &&
                       !(cells->StyleShowsHover() && viewport()->underMouse());
    if (!plain || !cells->PaintPlainRow(painter, option, index, *this))
        QTreeView::drawRow(painter, option, index);
    // Grid lines under every row and between the columns, one pixel wide:
    // filled, which the painter does without a pen's stroking.
    const QColor grid = palette().color(QPalette::Midlight);
    const QRect r = option.rect;
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), grid);
    int x = r.left() - horizontalOffset();
    for (int c = 0; c < header()->count(); ++c) {
        x += columnWidth(c);
        painter->fillRect(QRect(x - 1, r.top(), 1, r.height()), grid);
    }
}

int ReportListCtrl::sizeHintForColumn(int column) const
{
    // Only here does a cell's width count: every other size asked of the
    // delegate is a row's height.
    cells->SetMeasuringWidths(true);
    const int width = QTreeView::sizeHintForColumn(column);
    cells->SetMeasuringWidths(false);
    return width;
}

void ReportListCtrl::SetPlaceholderText(const QString& text)
{
    if (text == placeholder)
        return;
    placeholder = text;
    // A screen reader reads it with the list, as a sighted user sees it on it.
    setAccessibleDescription(text);
    viewport()->update();
}

void ReportListCtrl::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (placeholder.isEmpty() || model()->rowCount() != 0)
        return;
    // On the empty list, never as a row: it cannot be selected, sorted or logged.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height() / 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, placeholder);
}

}  // namespace trawlet
