/*
 * Registers an accessibility factory that gives each ChartView a Chart interface whose children
 * are its series. Each series that carries a value property gets a read-only StaticText interface
 * with its name and value. The chart interface hands out its children through
 * queryAccessibleInterface, which calls the factory again for each series. A series finds its
 * parent by going from its chart to the scene and then to the scene's first view.
 */
#include "ui/ChartAccessibility.h"

#include <QAbstractSeries>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QChart>
#include <QGraphicsScene>

#include "ui/ChartView.h"

namespace trawlet {
namespace {

QList<QAbstractSeries*> SeriesOf(const ChartView* view)
{
    // A view without a chart yields an empty list, so it reports no children.
    return view->chart() != nullptr ? view->chart()->series() : QList<QAbstractSeries*>();
}

// One series: its name, and its value as a number and as text.
class SeriesAccessible final : public QAccessibleObject, public QAccessibleValueInterface {
public:
    explicit SeriesAccessible(QAbstractSeries* series) : QAccessibleObject(series) {}

    QAbstractSeries* Series() const { return static_cast<QAbstractSeries*>(object()); }
    ChartView* View() const
    {
        QChart* chart = Series()->chart();
        QGraphicsScene* scene = chart != nullptr ? chart->scene() : nullptr;
        // A series knows its view only through the chart's scene. When there is no scene, no view,
        // or a first view that is not a ChartView, this is null, and then parent is null, rect is
        // empty and state is invisible.
        return scene != nullptr && !scene->views().isEmpty() ? qobject_cast<ChartView*>(scene->views().first())
                                                             : nullptr;
    }

    QAccessibleInterface* parent() const override
    {
        ChartView* view = View();
        return view != nullptr ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        ChartView* view = View();
        s.invisible = view == nullptr || !view->isVisible() || !Series()->isVisible();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return Series()->name();
        case QAccessible::Value:
        // Value and Description both read the stored text; the number comes through currentValue.
        case QAccessible::Description: return ChartView::SeriesValueText(Series());
        default: return {};
        }
    }
    QRect rect() const override
    {
        ChartView* view = View();
        if (view == nullptr)
            return {};
        // A series has no area of its own, so it reports the whole view in screen coordinates.
        return {view->mapToGlobal(QPoint(0, 0)), view->size()};
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Exposing the value interface lets screen readers read the series' number.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override { return ChartView::SeriesValue(Series()); }
    // Read-only with no range: setting does nothing, and the bounds and step are empty.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }
};

// The chart: its series are its children.
class ChartViewAccessible final : public QAccessibleWidget {
public:
    explicit ChartViewAccessible(ChartView* view) : QAccessibleWidget(view, QAccessible::Chart) {}

    ChartView* View() const { return static_cast<ChartView*>(widget()); }

    int childCount() const override { return static_cast<int>(SeriesOf(View()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAbstractSeries*> series = SeriesOf(View());
        if (index < 0 || index >= series.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(series[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Objects that are not series of this chart give -1 through indexOf.
        return child != nullptr ? static_cast<int>(SeriesOf(View()).indexOf(child->object())) : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* ChartFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<ChartView*>(object))
        return new ChartViewAccessible(view);
    // A series without a stored value gets no interface here; returning null leaves the object to
    // Qt's other factories.
    if (auto* series = qobject_cast<QAbstractSeries*>(object); series && ChartView::HasSeriesValue(series))
        return new SeriesAccessible(series);
    return nullptr;
}

}  // namespace

void InstallChartAccessibility()
{
    // A function-local static is initialised once, even under concurrent calls, so the factory is
    // installed only once.
    static const bool installed = [] {
        QAccessible::installFactory(ChartFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace trawlet
