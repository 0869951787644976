#pragma once

#include <QChartView>

#include <functional>

class QAbstractSeries;

namespace trawlet {

// A chart as the picture windows show it: coloured after the window's
// palette (light or dark), each series a child for screen readers with its
// name and its value (SetSeriesValue), the position under the mouse told in
// the x axis' values, and a context menu that saves the picture as a PNG.
class ChartView final : public QChartView {
    Q_OBJECT

public:
    explicit ChartView(QWidget* parent);

    // What a screen reader reads for the series: a number and its text.
    static void SetSeriesValue(QAbstractSeries* series, double value, const QString& text);
    static double SeriesValue(const QAbstractSeries* series);
    static QString SeriesValueText(const QAbstractSeries* series);
    static bool HasSeriesValue(const QAbstractSeries* series);

    // Chart > Save Image As: the file is asked of `chooseImageFile` (a save
    // dialog unless replaced); a PNG of the chart as shown.
    bool SaveImage(const QString& path);
    std::function<QString()> chooseImageFile;  // NOLINT(misc-non-private-member-variables-in-classes)

    // Colours, fonts and lines of the chart from the palette and font now.
    void FollowPalette();

signals:
    void Hovered(double x);  // the x axis' value under the mouse
    void Left();             // the mouse has left the plot

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace trawlet
