#pragma once

namespace trawlet {

// Makes every ChartView a chart for screen readers whose children are its
// series, each with its name and its value (ChartView::SetSeriesValue).
// Once per program; later calls do nothing.
void InstallChartAccessibility();

}  // namespace trawlet
