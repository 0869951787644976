/*
 * Accessibility interfaces that list only a widget's shown, non-window children. The tab strip
 * reports one child per tab first, then its shown child widgets. Tabs have no QObject, so their
 * interfaces are created when first asked for, registered, and kept by id until the strip's
 * interface is deleted.
 */
#include "ui/PaneAccessibility.h"

#include <QPointer>
#include <QTabBar>

namespace trawlet {

namespace {

QWidgetList ShownChildWidgets(const QWidget* parent)
{
    QWidgetList shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Widgets explicitly hidden are left out, and so are child windows, which are top-levels
        // of their own.
        if (w && !w->isWindow() && !w->isHidden())
            shown << w;
    }
    return shown;
}

// One tab of a strip: it has no object of its own.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* tabs, int index) : tabs(tabs), index(index) {}

    // The QPointer goes null when the tab bar is destroyed, and an index at or past count after
    // tabs are removed also makes the tab invalid.
    bool isValid() const override { return tabs && index < tabs->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return tabs ? tabs->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return tabs ? QAccessible::queryAccessibleInterface(tabs.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        const QString name = tabs->accessibleTabName(index);
        // Without an accessible name, the tab text is used with its '&' mnemonic markers removed:
        // "&Details" reads "Details".
        return name.isEmpty() ? QString(tabs->tabText(index)).remove(QLatin1Char('&')) : name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid() || !tabs->isVisible())
            return QRect();
        const QRect r = tabs->tabRect(index);
        // tabRect is in the tab bar's own coordinates, so it is mapped to the screen.
        return QRect(tabs->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool current = index == tabs->currentIndex();
        s.selectable = true;
        s.selected = current;
        s.focusable = tabs->focusPolicy() != Qt::NoFocus;
        // Only the current tab reports focus, and only while the bar itself has focus.
        s.focused = current && tabs->hasFocus();
        s.disabled = !tabs->isEnabled() || !tabs->isTabEnabled(index);
        s.invisible = !tabs->isVisible() || !tabs->isTabVisible(index);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Only the action interface is offered; every other type gives null.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // Pressing a tab makes it the current tab, as a click would.
        if (isValid() && action == pressAction())
            tabs->setCurrentIndex(index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> tabs;
    int index;
};

}  // namespace

int ShownChildrenAccessible::childCount() const
{
    return static_cast<int>(Shown().size());
}

QAccessibleInterface* ShownChildrenAccessible::child(int index) const
{
    const QWidgetList shown = Shown();
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
}

int ShownChildrenAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // A child that is not a widget, or is not shown, gives -1.
    return child ? static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
}

QWidgetList ShownChildrenAccessible::Shown() const
{
    return ShownChildWidgets(widget());
}

TabStripAccessible::TabStripAccessible(QTabBar* tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}

TabStripAccessible::~TabStripAccessible()
{
    // Removing the registered ids from the registry deletes the tab interfaces it owns.
    for (QAccessible::Id id : tabIds)
        QAccessible::deleteAccessibleInterface(id);
}

QTabBar* TabStripAccessible::Tabs() const
{
    return static_cast<QTabBar*>(widget());
}

QWidgetList TabStripAccessible::ShownButtons() const
{
    return ShownChildWidgets(widget());
}

int TabStripAccessible::childCount() const
{
    return Tabs()->count() + static_cast<int>(ShownButtons().size());
}

QAccessibleInterface* TabStripAccessible::child(int index) const
{
    const int tabCount = Tabs()->count();
    if (index < 0)
        return nullptr;
    if (index < tabCount) {
        // Fills every missing index up to the one asked for, so an id's position equals its tab
        // index: asking for 2 first creates 0, 1 and 2. The kept ids give a reader the same
        // interface each time.
        while (static_cast<int>(tabIds.size()) <= index)
            tabIds.push_back(QAccessible::registerAccessibleInterface(
                new PageTabAccessible(Tabs(), static_cast<int>(tabIds.size()))));
        return QAccessible::accessibleInterface(tabIds[static_cast<std::size_t>(index)]);
    }
    const QWidgetList buttons = ShownButtons();
    // Buttons come after the tabs: with 3 tabs, index 3 is the first shown button and index 4 the
    // second.
    return index - tabCount < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[index - tabCount])
                                             : nullptr;
}

int TabStripAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (child == nullptr)
        return -1;
    // An objectless PageTab can only be one of this strip's tab interfaces; every other child is
    // matched as a widget.
    if (child->role() == QAccessible::PageTab && child->object() == nullptr) {
        for (std::size_t i = 0; i < tabIds.size(); ++i) {
            if (QAccessible::accessibleInterface(tabIds[i]) == child)
                return static_cast<int>(i);
        }
        return -1;
    }
    const int at = static_cast<int>(ShownButtons().indexOf(qobject_cast<QWidget*>(child->object())));
    // A button's index is its position among the shown buttons plus the tab count.
    return at < 0 ? -1 : Tabs()->count() + at;
}

QAccessibleInterface* TabStripAccessible::focusChild() const
{
    // currentIndex is -1 when there are no tabs, so no child has focus then.
    return Tabs()->hasFocus() && Tabs()->currentIndex() >= 0 ? child(Tabs()->currentIndex()) : nullptr;
}

}  // namespace trawlet
