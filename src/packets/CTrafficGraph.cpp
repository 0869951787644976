/*
 * A window that draws per-second packet and byte rates from a TrafficHistory as TCP and UDP lines
 * in each direction. It shows either the last minute by second or the last ten minutes by
 * ten-second span. Redraw takes one snapshot of the history together with the wall-clock time,
 * rebuilds every series and fits the rate axes. The hover text is then worked out from that same
 * snapshot, so its counts match the drawn points. Both charts use the one line table, whose index
 * picks the series in packetLines and byteLines.
 */
#include "packets/CTrafficGraph.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "ui/ChartView.h"

namespace trawlet {
namespace {

using D = TrafficDirection;
using P = TrafficProtocol;

struct Line {
    const char* name;
    D direction;
    P protocol;
};
// Other protocols are not drawn; they appear only in the hover text.
constexpr std::array<Line, 4> kLines = {{
    {"TCP in", D::In, P::Tcp},
    {"UDP in", D::In, P::Udp},
    {"TCP out", D::Out, P::Tcp},
    {"UDP out", D::Out, P::Udp},
}};

QValueAxis* AddAxis(ChartView* view, Qt::Alignment where, const QString& title)
{
    // The chart is the axis's parent, so the axis is freed with the chart.
    auto* axis = new QValueAxis(view->chart());
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    view->chart()->addAxis(axis, where);
    return axis;
}

// A rate's axis: from 0 to a little over the highest point, never below 10.
void FitRate(QValueAxis* axis, double highest)
{
    // Doubles up to 1000 and then grows by half. A highest of 30 needs a top of 33, so 10, 20, 40
    // stops at 40; no traffic at all keeps 10. The nice numbers may then move the top.
    double top = 10;
    while (top < highest * 1.1)
        top *= top < 1e3 ? 2 : 1.5;
    axis->setRange(0, std::round(top));
    axis->applyNiceNumbers();
}

// The first second of the oldest ten on show.
std::int64_t FirstTen(const TrafficHistory::View& view)
{
    // The newest ten began lastTenSpan-1 seconds before newestSecond, and each older ten began ten
    // seconds before the next. For example, newestSecond 1000 with lastTenSpan 3 puts the newest
    // ten at 998, and the oldest lies kTenSeconds-1 tens before that.
    return view.newestSecond - (view.lastTenSpan - 1) - std::int64_t{TrafficHistory::kTenSeconds - 1} * 10;
}

QString Number(double value)
{
    // Whole values get no decimals and others get one, in the user's locale: 3 gives "3" and 2.5
    // gives "2.5".
    return QLocale().toString(value, 'f', value == std::floor(value) ? 0 : 1);
}

}  // namespace

CTrafficGraph::CTrafficGraph(const TrafficHistory& history, QWidget* parent, WallClock givenWallClock)
    : QWidget(parent, Qt::Window), history(history), wallClock(std::move(givenWallClock)),
      lastMinute(new QRadioButton(QStringLiteral("Last &minute (1 s)"), this)),
      tenMinutes(new QRadioButton(QStringLiteral("Last &10 minutes (10 s)"), this)), packets(new ChartView(this)),
      bytes(new ChartView(this)), exact(new QLabel(this))
{
    // Calling an empty std::function would throw in every Redraw, so the system clock is used
    // instead.
    if (!wallClock)
        wallClock = [] { return QDateTime::currentSecsSinceEpoch(); };
    setWindowTitle(QStringLiteral("Trawlet Traffic Graph"));
    // This window does not count toward quitting when the last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 620);

    auto* note = new QLabel(QStringLiteral("Every IPv4 datagram captured is counted, whether the IP and port "
                                           "filters pass it or not. In: to this machine; out: from it."),
                            this);
    note->setWordWrap(true);
    auto* range = new QButtonGroup(this);
    range->addButton(lastMinute);
    range->addButton(tenMinutes);
    lastMinute->setChecked(true);
    // buttonToggled fires for the button turned off as well as the one turned on. Redrawing only
    // on the latter draws once per switch.
    connect(range, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            Redraw();
    });
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(lastMinute);
    ranges->addWidget(tenMinutes);
    ranges->addStretch();

    packets->setAccessibleName(QStringLiteral("Packets per second"));
    bytes->setAccessibleName(QStringLiteral("Bytes per second"));
    packets->chart()->setTitle(packets->accessibleName());
    bytes->chart()->setTitle(bytes->accessibleName());
    packetsTime = AddAxis(packets, Qt::AlignBottom, QStringLiteral("Seconds ago"));
    packetsRate = AddAxis(packets, Qt::AlignLeft, QStringLiteral("Packets/s"));
    bytesTime = AddAxis(bytes, Qt::AlignBottom, QStringLiteral("Seconds ago"));
    bytesRate = AddAxis(bytes, Qt::AlignLeft, QStringLiteral("Bytes/s"));
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        for (auto [view, lines, unit, time, rate] :
             {std::tuple(packets, &packetLines, "packets/s", packetsTime, packetsRate),
              std::tuple(bytes, &byteLines, "bytes/s", bytesTime, bytesRate)}) {
            auto* line = new QLineSeries(view->chart());
            line->setName(QStringLiteral("%1 %2").arg(QLatin1String(kLines[i].name), QLatin1String(unit)));
            view->chart()->addSeries(line);
            line->attachAxis(time);
            line->attachAxis(rate);
            ChartView::SetSeriesValue(line, 0, QStringLiteral("0"));
            (*lines)[i] = line;
        }
    }
    packets->FollowPalette();
    bytes->FollowPalette();
    for (ChartView* view : {packets, bytes}) {
        connect(view, &ChartView::Hovered, this, &CTrafficGraph::ShowExact);
        connect(view, &ChartView::Left, this, [this] {
            // Any x above 0.5 means nothing is pointed at, because every drawn point lies at x 0
            // or below; 1 is that mark.
            hoveredX = 1;
            exact->setText(ExactText());
        });
    }
    exact->setAccessibleName(QStringLiteral("Exact counts"));
    exact->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(ranges);
    layout->addWidget(packets, 1);
    layout->addWidget(bytes, 1);
    layout->addWidget(exact);

    // Redraw needs every series and axis above, so this comes last.
    drawing = new RedrawWhileShown(this, [this] { Redraw(); });
}

void CTrafficGraph::Redraw()
{
    // The snapshot and its clock time are taken together so that ExactText turns seconds into
    // clock times for this very snapshot.
    shown = history.Read();
    shownAtWall = wallClock();
    const bool tens = tenMinutes->isChecked();
    const int count = tens ? TrafficHistory::kTenSeconds : TrafficHistory::kSeconds;
    const int step = tens ? 10 : 1;
    const std::int64_t firstTen = FirstTen(shown);
    double highestPackets = 0;
    double highestBytes = 0;
    for (std::size_t line = 0; line < kLines.size(); ++line) {
        QList<QPointF> packetPoints;
        QList<QPointF> bytePoints;
        packetPoints.reserve(count);
        bytePoints.reserve(count);
        double lastPackets = 0;
        double lastBytes = 0;
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const TrafficCounts& counts = tens ? shown.tenSeconds[at] : shown.seconds[at];
            // The newest ten may be partial: 45 packets over a lastTenSpan of 3 give 15 per second
            // rather than 4.5.
            const int span = tens && i == count - 1 ? shown.lastTenSpan : step;
            // In seconds mode the newest point sits at 0 and the oldest at -(count-1). In tens
            // mode each point sits at its first second, measured from newestSecond.
            const double x =
                tens ? static_cast<double>(firstTen + std::int64_t{i} * 10 - shown.newestSecond) : i - (count - 1);
            lastPackets = static_cast<double>(counts.Packets(kLines[line].direction, kLines[line].protocol)) / span;
            lastBytes = static_cast<double>(counts.Bytes(kLines[line].direction, kLines[line].protocol)) / span;
            packetPoints.append({x, lastPackets});
            bytePoints.append({x, lastBytes});
            // The highest value is taken over all four lines, so every line on a chart shares one
            // rate axis.
            highestPackets = std::max(highestPackets, lastPackets);
            highestBytes = std::max(highestBytes, lastBytes);
        }
        packetLines[line]->replace(packetPoints);
        byteLines[line]->replace(bytePoints);
        // After the inner loop, lastPackets and lastBytes hold the newest point's rate.
        ChartView::SetSeriesValue(packetLines[line], lastPackets, Number(lastPackets) + QStringLiteral(" packets/s"));
        ChartView::SetSeriesValue(byteLines[line], lastBytes, Number(lastBytes) + QStringLiteral(" bytes/s"));
    }
    // Whole minutes, ticked every 15 s or every 100 s.
    for (QValueAxis* time : {packetsTime, bytesTime}) {
        time->setRange(tens ? -600 : -60, 0);
        time->setTickCount(tens ? 7 : 5);
    }
    FitRate(packetsRate, highestPackets);
    FitRate(bytesRate, highestBytes);
    exact->setText(ExactText());
}

void CTrafficGraph::ShowExact(double x)
{
    hoveredX = x;
    exact->setText(ExactText());
}

QString CTrafficGraph::ExactText() const
{
    if (hoveredX > 0.5)
        return QStringLiteral("Point at the graph for the exact counts of a second.");
    auto wallOf = [this](std::int64_t second) {
        // A second s maps to shownAtWall-(newestSecond+1-s), so the newest second shows as one
        // second before the snapshot's clock time.
        return QDateTime::fromSecsSinceEpoch(shownAtWall - (shown.newestSecond + 1 - second))
            .toString(QStringLiteral("HH:mm:ss"));
    };
    if (!tenMinutes->isChecked()) {
        // Rounds to the nearest drawn second and clamps into the history, so x -4.6 gives 5
        // seconds ago. The array runs oldest first, hence the index counted from its end.
        const int ago = std::clamp(static_cast<int>(std::lround(-hoveredX)), 0, TrafficHistory::kSeconds - 1);
        const std::int64_t second = shown.newestSecond - ago;
        return wallOf(second) + QStringLiteral(": ") +
               CountsText(shown.seconds[static_cast<std::size_t>(TrafficHistory::kSeconds - 1 - ago)], 1);
    }
    // The tens are drawn at their first seconds: the nearest one.
    const std::int64_t firstTen = FirstTen(shown);
    // The x is measured from the oldest ten's first second. For example, 14 past it rounds to ten
    // 1, which starts at firstTen+10.
    const int ten = std::clamp(
        static_cast<int>(std::lround((hoveredX - static_cast<double>(firstTen - shown.newestSecond)) / 10.0)), 0,
        TrafficHistory::kTenSeconds - 1);
    const std::int64_t start = firstTen + std::int64_t{ten} * 10;
    // Only the newest ten can be shorter than ten seconds.
    const int span = ten == TrafficHistory::kTenSeconds - 1 ? shown.lastTenSpan : 10;
    return wallOf(start) + QStringLiteral("\u2013") + wallOf(start + span - 1) + QStringLiteral(" (per second): ") +
           CountsText(shown.tenSeconds[static_cast<std::size_t>(ten)], span);
}

QString CTrafficGraph::CountsText(const TrafficCounts& counts, int seconds) const
{
    QStringList parts;
    for (D direction : {D::In, D::Out}) {
        QStringList protocols;
        // Dividing by `seconds` turns a ten's totals into per-second averages; in seconds mode the
        // divisor is 1.
        for (auto [protocol, name] : {std::pair(P::Tcp, "TCP"), std::pair(P::Udp, "UDP"), std::pair(P::Other, "other")})
            protocols << QStringLiteral("%1 %2 packets, %3 bytes")
                             .arg(QLatin1String(name),
                                  Number(static_cast<double>(counts.Packets(direction, protocol)) / seconds),
                                  Number(static_cast<double>(counts.Bytes(direction, protocol)) / seconds));
        parts << (direction == D::In ? QStringLiteral("in: ") : QStringLiteral("out: ")) +
                     protocols.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace trawlet
