#pragma once

#include <QObject>

#include <vector>

class QTabBar;
class QWidget;

namespace trawlet {

// Getting about the window without the mouse: F6 and Shift+F6 go from pane
// to pane, Ctrl+Tab / Ctrl+PgDn and Ctrl+Shift+Tab / Ctrl+PgUp turn the
// Packet Info pages wherever the focus is, and Tab visits the panes'
// controls in the order the panes are laid out. Every move wraps round.
class PaneNavigator final : public QObject {
    Q_OBJECT

public:
    // `panes` in screen order; `pages` the tab strip the page keys turn.
    PaneNavigator(QWidget* window, std::vector<QWidget*> panes, QTabBar* pages);

    // The pane holding the keyboard focus, or -1.
    int FocusedPane() const;
    // Focus to the pane `step` places on (1 next, -1 previous): to its
    // first control on show.
    void MoveToPane(int step);
    // The page `step` places on.
    void TurnPage(int step);

    // The controls of `pane` that Tab stops at, top to bottom and left to
    // right (hidden ones included: Tab passes them by while they are).
    static std::vector<QWidget*> TabStops(QWidget* pane);

private:
    void OrderTabStops();

    QWidget* window;
    std::vector<QWidget*> panes;
    QTabBar* pages;
};

}  // namespace trawlet
