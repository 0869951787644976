/*
 * A QChartView that installs chart accessibility and stores each series' value and text as dynamic
 * properties for the accessibility interfaces to read back. It recolours itself from the palette
 * and font at construction and on every palette or font change. It reports the x value under the
 * mouse through Hovered, or Left when outside the plot. Its context menu saves a PNG of the chart.
 */
#include "ui/ChartView.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLegend>
#include <QMenu>
#include <QPixmap>

#include <cmath>

#include "ui/ChartAccessibility.h"

namespace trawlet {
namespace {

// Dynamic property names for a series' number and its text; HasSeriesValue tests only the number.
constexpr const char* kValue = "trawletValue";
constexpr const char* kValueText = "trawletValueText";

}  // namespace

ChartView::ChartView(QWidget* parent) : QChartView(parent)
{
    InstallChartAccessibility();
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    // The default picker can be replaced. A cancelled dialog returns an empty name, and SaveImage
    // then writes nothing and returns false.
    chooseImageFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Image As"), QStringLiteral("Trawlet.png"),
                                            QStringLiteral("PNG images (*.png)"));
    };
    // Applied here because no change event has arrived yet.
    FollowPalette();
}

void ChartView::SetSeriesValue(QAbstractSeries* series, double value, const QString& text)
{
    series->setProperty(kValue, value);
    series->setProperty(kValueText, text);
}

double ChartView::SeriesValue(const QAbstractSeries* series)
{
    return series->property(kValue).toDouble();
}

QString ChartView::SeriesValueText(const QAbstractSeries* series)
{
    return series->property(kValueText).toString();
}

bool ChartView::HasSeriesValue(const QAbstractSeries* series)
{
    return series->property(kValue).isValid();
}

bool ChartView::SaveImage(const QString& path)
{
    return !path.isEmpty() && grab().save(path, "PNG");
}

void ChartView::FollowPalette()
{
    const QPalette p = palette();
    // Lightness runs from 0 to 255, so a window colour below 128 selects the dark theme.
    const bool dark = p.color(QPalette::Window).lightness() < 128;
    QChart* c = chart();
    // The theme gives the series colours that read on this background; the
    // rest is the palette's.
    const QChart::ChartTheme theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    // The theme is applied only when it changes; the palette colours below are set after it, so
    // they take precedence over the theme's.
    if (c->theme() != theme)
        c->setTheme(theme);
    c->setBackgroundBrush(p.brush(QPalette::Base));
    c->setPlotAreaBackgroundVisible(false);
    c->setTitleBrush(p.brush(QPalette::Text));
    c->setTitleFont(font());
    c->legend()->setLabelColor(p.color(QPalette::Text));
    c->legend()->setFont(font());
    // Styles only the axes attached now; axes added later are styled on the next palette or font
    // change.
    for (QAbstractAxis* axis : c->axes()) {
        axis->setLabelsBrush(p.brush(QPalette::Text));
        axis->setLabelsFont(font());
        axis->setTitleBrush(p.brush(QPalette::Text));
        axis->setTitleFont(font());
        axis->setLinePenColor(p.color(QPalette::Mid));
        axis->setGridLineColor(p.color(QPalette::Midlight));
    }
    setBackgroundBrush(p.brush(QPalette::Base));
}

void ChartView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save Image As\u2026"));
    // exec returns the chosen action, or null when the menu is dismissed, so only the save entry
    // with a picker set goes on to save.
    if (menu.exec(event->globalPos()) == save && chooseImageFile)
        SaveImage(chooseImageFile());
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    // Widget to scene to chart coordinates, because plotArea is given in chart coordinates.
    const QPointF inScene = mapToScene(event->position().toPoint());
    const QPointF inChart = chart()->mapFromScene(inScene);
    // Outside the plot, or with no series, the position counts as having left, just as leaving the
    // widget does.
    if (!chart()->plotArea().contains(inChart) || chart()->series().isEmpty()) {
        emit Left();
        return;
    }
    // The x value is read against the first series' axes; a non-finite result emits nothing.
    const double x = chart()->mapToValue(inChart, chart()->series().first()).x();
    if (std::isfinite(x))
        emit Hovered(x);
}

void ChartView::leaveEvent(QEvent* event)
{
    QChartView::leaveEvent(event);
    emit Left();
}

void ChartView::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    // A font change also triggers the update, because titles, legend and axis labels use font().
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        FollowPalette();
}

}  // namespace trawlet
