/*
 * Sets up shortcuts on the window that move focus between panes and turn the tab bar's pages. At
 * construction it also chains Tab order through every pane's stops, in the given pane order.
 * TabStops finds a pane's focusable controls and sorts them by position. MoveToPane uses TabStops
 * to focus the first visible, enabled stop of the next pane, starting from the pane FocusedPane
 * reports.
 */
#include "app/PaneNavigator.h"

#include <QApplication>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

namespace trawlet {

PaneNavigator::PaneNavigator(QWidget* window, std::vector<QWidget*> panes, QTabBar* pages)
    : QObject(window), window(window), panes(std::move(panes)), pages(pages)
{
    // Each key gets its own QShortcut parented to the window, so the key works wherever the focus
    // is within it.
    auto bind = [this, window](std::initializer_list<QKeySequence> keys, auto move) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, window), &QShortcut::activated, this, move);
    };
    bind({QKeySequence(Qt::Key_F6)}, [this] { MoveToPane(1); });
    bind({QKeySequence(Qt::SHIFT | Qt::Key_F6)}, [this] { MoveToPane(-1); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, [this] { TurnPage(1); });
    // X11 reports Shift+Tab as Backtab: bind both spellings.
    bind({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         [this] { TurnPage(-1); });
    OrderTabStops();
}

int PaneNavigator::FocusedPane() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (std::size_t i = 0; focus && i < panes.size(); ++i) {
        if (panes[i] == focus || panes[i]->isAncestorOf(focus))
            return static_cast<int>(i);
    }
    return -1;
}

void PaneNavigator::MoveToPane(int step)
{
    const int count = static_cast<int>(panes.size());
    if (count == 0)
        return;
    const int from = FocusedPane();
    // With focus in no pane, the start is one step short of where the move should land: F6 lands
    // on pane 0, Shift+F6 on the last pane.
    int at = from < 0 ? (step > 0 ? count - 1 : 0) : from;
    // A pane with nothing to focus on is passed over.
    for (int tried = 0; tried < count; ++tried) {
        // Adding count before the second % keeps the index non-negative for step -1: with 3 panes,
        // (0 - 1) % 3 is -1, and (-1 + 3) % 3 is 2.
        at = ((at + step) % count + count) % count;
        for (QWidget* stop : TabStops(panes[at])) {
            if (stop->isVisibleTo(window) && stop->isEnabled()) {
                stop->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }
}

void PaneNavigator::TurnPage(int step)
{
    // With no tab bar or no tabs nothing turns; the check also keeps the modulo below from
    // dividing by zero.
    if (pages == nullptr || pages->count() == 0)
        return;
    const int count = pages->count();
    pages->setCurrentIndex(((pages->currentIndex() + step) % count + count) % count);
}

std::vector<QWidget*> PaneNavigator::TabStops(QWidget* pane)
{
    std::vector<QWidget*> stops;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        // Widgets that Tab cannot reach, separate windows, and widgets that pass focus to a proxy
        // are not stops.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow() || w->focusProxy())
            continue;
        // The parts of a control (a list's viewport, its editor) go with it.
        bool part = false;
        // A widget under a Tab-focusable ancestor inside the pane belongs to that control, so only
        // the outermost one is a stop.
        for (QWidget* up = w->parentWidget(); up && up != pane; up = up->parentWidget())
            part = part || (up->focusPolicy() & Qt::TabFocus);
        if (!part)
            stops.push_back(w);
    }
    // Sorted by top-left corner in pane coordinates, row first; stable_sort keeps the child order
    // of widgets at the same point.
    std::stable_sort(stops.begin(), stops.end(), [pane](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(pane, QPoint(0, 0)), pb = b->mapTo(pane, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return stops;
}

void PaneNavigator::OrderTabStops()
{
    // The panes came into being in their own order, not the screen's: chain
    // every stop after the one before it.
    QWidget* previous = nullptr;
    for (QWidget* pane : panes) {
        for (QWidget* stop : TabStops(pane)) {
            // Linking the last stop of one pane to the first of the next makes Tab cross the panes
            // in the given order.
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

}  // namespace trawlet
