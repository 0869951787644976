/*
 * Lays out two panes with a draggable bar between them. CreateSplit must run first: it fixes the
 * orientation by the number of rows and columns, which IsStacked reads, and creates the views.
 * RecalcLayout shares the space inside the border among those tracks with ShareOut and puts each
 * pane where PaneRect says. The mouse handlers move the bar through TrackBar, which changes the
 * first track's ideal size and lays out again. Nested splitters sit both in panes, for layout and
 * painting, and in nested, which owns them.
 */
#include "ui/PaneSplitter.h"

#include <QMouseEvent>
#include <QPainter>

namespace trawlet {

PaneSplitter::PaneSplitter() = default;

// Deleting a nested splitter takes it off this widget's children, so the QWidget destructor that
// runs afterwards does not delete it again.
PaneSplitter::~PaneSplitter()
{
    // Nested splitters first, then the Qt part (which deletes plain views).
    for (auto& n : nested)
        n.reset();
}

// Always returns true. It does not call RecalcLayout itself; CreateNested does after it.
bool PaneSplitter::CreateSplit(QWidget* parent, bool stacked, CCreateContext* context, ViewClass first,
                               ViewClass second, int controlId)
{
    setParent(parent);
    id = controlId;
    rows.assign(stacked ? 2 : 1, PaneTrack{});
    columns.assign(stacked ? 1 : 2, PaneTrack{});
    setAccessibleName(QStringLiteral("Splitter"));
    setMouseTracking(true);  // the bar cursor shows on hover
    show();
    if (first)
        CreateView(0, first, context);
    if (second)
        CreateView(1, second, context);
    return true;
}

void PaneSplitter::CreateView(int pane, ViewClass viewClass, CCreateContext* context)
{
    QWidget* view = viewClass(this, context);
    // A view that could not be made leaves the pane empty and its tracks as they were.
    if (view == nullptr)
        return;
    panes[static_cast<std::size_t>(pane)] = view;
    // A new view asks for its initial size of 10 by 10 pixels.
    const int row = IsStacked() ? pane : 0;
    const int column = IsStacked() ? 0 : pane;
    rows[static_cast<std::size_t>(row)].ideal = 10;
    columns[static_cast<std::size_t>(column)].ideal = 10;
    view->setGeometry(0, 0, 10, 10);
    view->show();
}

PaneSplitter* PaneSplitter::CreateNested(int index, bool stacked, CCreateContext* context, ViewClass first,
                                         ViewClass second)
{
    if (index != 0 && index != 1)
        return nullptr;
    auto& slot = nested[static_cast<std::size_t>(index)];
    slot.reset();
    // The nested splitter's id is the pane id of the slot it fills: the base plus 16 for the
    // second row when stacked, plus 1 for the second column otherwise.
    const int childId = IsStacked() ? PaneIdAt(index, 0) : PaneIdAt(0, index);
    slot = std::make_unique<PaneSplitter>();
    panes[static_cast<std::size_t>(index)] = slot.get();
    if (!slot->CreateSplit(this, stacked, context, first, second, childId))
        return nullptr;
    RecalcLayout();
    return slot.get();
}

void PaneSplitter::SetRowInfo(int row, int ideal, int minimum)
{
    // An index outside the tracks is ignored; the new sizes take effect at the next RecalcLayout.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    rows[static_cast<std::size_t>(row)].ideal = ideal;
    rows[static_cast<std::size_t>(row)].minimum = minimum;
}

void PaneSplitter::SetColumnInfo(int column, int ideal, int minimum)
{
    if (column < 0 || static_cast<std::size_t>(column) >= columns.size())
        return;
    columns[static_cast<std::size_t>(column)].ideal = ideal;
    columns[static_cast<std::size_t>(column)].minimum = minimum;
}

QWidget* PaneSplitter::Pane(int index) const
{
    return index == 0 || index == 1 ? panes[static_cast<std::size_t>(index)] : nullptr;
}

PaneSplitter* PaneSplitter::Nested(int index) const
{
    return index == 0 || index == 1 ? nested[static_cast<std::size_t>(index)].get() : nullptr;
}

QRect PaneSplitter::PaneRect(int pane) const
{
    // The second pane starts one gap after the first: side by side in a 200-pixel-wide splitter
    // with a first column of 100, the first pane is at x 1 and the second at x 107.
    const QRect inside = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    int x = inside.left(), y = inside.top();
    const std::size_t p = static_cast<std::size_t>(pane);
    if (IsStacked()) {
        if (pane == 1)
            y += rows[0].current + kGap;
        return QRect(x, y, columns[0].current, rows[p].current);
    }
    if (pane == 1)
        x += columns[0].current + kGap;
    return QRect(x, y, columns[p].current, rows[0].current);
}

QRect PaneSplitter::BarRect() const
{
    const QRect first = PaneRect(0);
    // Starts just past the first pane and, since kBar equals kGap, covers the gap exactly, across
    // the whole width or height including the border.
    if (IsStacked())
        return QRect(0, first.bottom() + 1, width(), kBar);
    return QRect(first.right() + 1, 0, kBar, height());
}

void PaneSplitter::RecalcLayout()
{
    if (rows.empty())
        return;
    const QRect inside = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    ShareOut(columns, inside.width(), kGap);
    ShareOut(rows, inside.height(), kGap);
    for (int pane = 0; pane < 2; ++pane) {
        QWidget* w = panes[static_cast<std::size_t>(pane)];
        if (w == nullptr)
            continue;
        QRect r = PaneRect(pane);
        // A nested splitter covers the frame this splitter draws around its pane.
        if (qobject_cast<PaneSplitter*>(w) != nullptr)
            r.adjust(-1, -1, 1, 1);
        if (w->geometry() != r)
            w->setGeometry(r);
    }
    update();
}

void PaneSplitter::resizeEvent(QResizeEvent*)
{
    // A zero size would cut every track to zero; then, as while the window is minimised, the last
    // layout is kept.
    if (width() > 0 && height() > 0 && !window()->isMinimized())
        RecalcLayout();
}

void PaneSplitter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    for (int pane = 0; pane < 2; ++pane) {
        QWidget* w = panes[static_cast<std::size_t>(pane)];
        if (w == nullptr || qobject_cast<PaneSplitter*>(w) != nullptr)
            continue;
        // A sunken line around each view: shadow above and left, light below and right.
        const QRect r = PaneRect(pane).adjusted(-kBorder, -kBorder, kBorder, kBorder);
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

void PaneSplitter::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && BarRect().contains(at)) {
        dragging = true;
        // How far into the bar the press landed, so the bar does not jump to the cursor when the
        // drag starts.
        grabOffset = IsStacked() ? at.y() - BarRect().top() : at.x() - BarRect().left();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PaneSplitter::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (dragging)
        TrackBar(IsStacked() ? at.y() : at.x());
    // Runs on every move, not only while dragging, because CreateSplit turned on mouse tracking.
    setCursor(dragging || BarRect().contains(at) ? (IsStacked() ? Qt::SplitVCursor : Qt::SplitHCursor)
                                                 : Qt::ArrowCursor);
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging && event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        TrackBar(IsStacked() ? at.y() : at.x());
        dragging = false;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The first pane's ideal size follows the bar; dragged below its minimum,
// the pane goes away until it is dragged out again.
void PaneSplitter::TrackBar(int position)
{
    PaneTrack& first = IsStacked() ? rows[0] : columns[0];
    // The bar's new start less the border: with the press 3 pixels into the bar, a cursor at 154
    // gives a first pane of 150 pixels, whose bar starts at 151 and puts the cursor 3 pixels in
    // again.
    first.ideal = std::max(0, position - grabOffset - kBorder);
    if (first.ideal < first.minimum)
        first.ideal = 0;
    RecalcLayout();
}

}  // namespace trawlet
