#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "packets/TrafficHistory.h"
#include "ui/RedrawWhileShown.h"

class QLabel;
class QLineSeries;
class QRadioButton;
class QValueAxis;

namespace trawlet {

class ChartView;

// View > Traffic Graph: packets and bytes per second, in and out of this
// machine's addresses, TCP and UDP apart, over the last minute at 1 s or the
// last ten minutes at 10 s; pointing at a second shows its exact counts.
// A window of its own beside the main window. It draws from the history once
// a second while it is on show, and not at all while hidden or minimised.
class CTrafficGraph final : public QWidget {
    Q_OBJECT

public:
    // Wall-clock seconds since the epoch now, to name the seconds pointed at.
    using WallClock = std::function<std::int64_t()>;

    CTrafficGraph(const TrafficHistory& history, QWidget* parent, WallClock wallClock = nullptr);

    // From the history as it is now; what the timer does each second.
    void Redraw();
    // The counts of the second (or ten seconds) at `x` on the time axis.
    void ShowExact(double x);

    ChartView* PacketsChart() const { return packets; }
    ChartView* BytesChart() const { return bytes; }
    QRadioButton* TenMinutesButton() const { return tenMinutes; }
    QString ExactText() const;
    bool Drawing() const { return drawing->Active(); }

private:
    static constexpr std::size_t kLineCount = 4;  // TCP in, UDP in, TCP out, UDP out

    QString CountsText(const TrafficCounts& counts, int seconds) const;

    const TrafficHistory& history;
    WallClock wallClock;
    RedrawWhileShown* drawing;
    QRadioButton* lastMinute;
    QRadioButton* tenMinutes;
    ChartView* packets;
    ChartView* bytes;
    std::array<QLineSeries*, kLineCount> packetLines{};
    std::array<QLineSeries*, kLineCount> byteLines{};
    QValueAxis* packetsTime;
    QValueAxis* packetsRate;
    QValueAxis* bytesTime;
    QValueAxis* bytesRate;
    QLabel* exact;
    TrafficHistory::View shown;
    std::int64_t shownAtWall = 0;
    double hoveredX = 1;  // none: right of the axis
};

}  // namespace trawlet
