#pragma once

#include <QAccessibleWidget>

#include <vector>

class QTabBar;

namespace trawlet {

// What a screen reader finds where Qt's own interfaces fall short.

// A widget whose children in the accessibility tree are its child widgets on
// show, and only those: controls hidden with a page are not read out.
class ShownChildrenAccessible final : public QAccessibleWidget {
public:
    explicit ShownChildrenAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList Shown() const;
};

// A strip of tabs under its own accessible name, which stays as it is
// whichever tab is current (Qt's own names the strip after that tab). Its
// children are the tabs, then the strip's scroll buttons while on show.
class TabStripAccessible final : public QAccessibleWidget {
public:
    explicit TabStripAccessible(QTabBar* tabs);
    ~TabStripAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QTabBar* Tabs() const;
    QWidgetList ShownButtons() const;

    mutable std::vector<QAccessible::Id> tabIds;  // one interface per tab, made when first asked for
};

}  // namespace trawlet
