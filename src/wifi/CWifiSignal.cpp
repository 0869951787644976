/*
 * Builds a window that charts a shared SignalHistory in two tabs: a signal-over-time chart and one
 * channel chart per band. Redraw shows or hides the empty note, draws the signal lines with a
 * single reading of the clock, then the channel curves. In both charts a line is keyed by its
 * "SSID (MAC)" name. Lines still wanted are reused with fresh points, and the rest are removed and
 * deleted. Redraw runs on a tab change, after SetChosen while drawing is active, and from the
 * RedrawWhileShown helper.
 */
#include "wifi/CWifiSignal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/ChartView.h"
#include "wifi/WifiBand.h"

namespace trawlet {
namespace {

// Every dBm axis spans -100 to -10, and -100 is also the foot of each channel hump.
constexpr double kFloorDbm = -100;
constexpr double kTopDbm = -10;
// A hump is drawn with 25 points, because k runs from 0 to 24 inclusive.
constexpr int kCurvePoints = 24;

struct BandRange {
    const char* title;
    double from, to, tick;  // MHz
};
// The index here is the band index used by DrawChannels, which maps the band enum value minus one
// onto it, so index 0 is 2.4 GHz.
constexpr std::array<BandRange, 3> kBands = {{
    {"2.4 GHz", 2400, 2500, 20},
    {"5 GHz", 5150, 5900, 150},
    {"6 GHz", 5925, 7125, 200},
}};

QString Text(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString NameOf(const SignalTrack& track)
{
    return Text(track.Ssid()) + QStringLiteral(" (") + Text(track.MacText()) + QStringLiteral(")");
}

// Dynamic ticks anchored at the range start put a whole-number label every tick units, e.g. 2400,
// 2420, … 2500 for 2.4 GHz.
QValueAxis* AddAxis(ChartView* view, Qt::Alignment where, const QString& title, double from, double to, double tick)
{
    auto* axis = new QValueAxis(view->chart());
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setRange(from, to);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(from);
    axis->setTickInterval(tick);
    view->chart()->addAxis(axis, where);
    return axis;
}

// The chart's lines by name: those still wanted are kept (and reused),
// the others removed.
QLineSeries* LineFor(ChartView* view, const QString& name, QValueAxis* x, QValueAxis* y)
{
    // A line with the same name is reused, so its points are replaced instead of a second series
    // being added.
    for (QAbstractSeries* series : view->chart()->series()) {
        if (series->name() == name)
            return static_cast<QLineSeries*>(series);
    }
    // A new line is parented to the chart and attached to both axes, so it scales with them.
    auto* line = new QLineSeries(view->chart());
    line->setName(name);
    view->chart()->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
    return line;
}

void RemoveOthers(ChartView* view, const QStringList& wanted)
{
    // A line whose name is not wanted, e.g. a track no longer chosen, is taken out of the chart
    // and deleted.
    for (QAbstractSeries* series : view->chart()->series()) {
        if (!wanted.contains(series->name())) {
            view->chart()->removeSeries(series);
            delete series;
        }
    }
}

// A hump over [centre - width/2, centre + width/2], flat at its signal.
void AddHump(QList<QPointF>& points, double centre, double width, double rssi)
{
    for (int k = 0; k <= kCurvePoints; ++k) {
        // t runs from -1 to 1 across the hump.
        const double t = -1.0 + 2.0 * k / kCurvePoints;
        // The level is the signal at t = 0 and the -100 floor at t = ±1. E.g. at rssi -60 and t =
        // 0.5, 40 × (1 - 0.015625) = 39.375 gives -60.625.
        const double level = kFloorDbm + (rssi - kFloorDbm) * (1.0 - std::pow(t, 6));
        points.append({centre + t * width / 2, level});
    }
}

}  // namespace

CWifiSignal::CWifiSignal(const SignalHistory& history, QWidget* parent, Clock givenClock)
    : QWidget(parent, Qt::Window), history(history), clock(std::move(givenClock)), tabs(new QTabWidget(this)),
      signal(new ChartView(this)), empty(new QLabel(this))
{
    // Without a given clock, milliseconds of the steady clock are used.
    if (!clock) {
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    setWindowTitle(QStringLiteral("Trawlet Wi-Fi Signal"));
    // Closing this window never ends the application, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1100, 600);

    signal->setAccessibleName(QStringLiteral("Signal over time"));
    signal->chart()->setTitle(QStringLiteral("RSSI of the networks chosen in the WiFi list (all when none is)"));
    // The time axis spans the last 600 seconds up to 0, where each sample is placed at (sample.ms
    // - now) / 1000.
    signalTime = AddAxis(signal, Qt::AlignBottom, QStringLiteral("Seconds ago"), -600, 0, 60);
    signalLevel = AddAxis(signal, Qt::AlignLeft, QStringLiteral("dBm"), kFloorDbm, kTopDbm, 10);
    signal->chart()->legend()->setAlignment(Qt::AlignRight);
    signal->FollowPalette();
    tabs->addTab(signal, QStringLiteral("&Signal"));

    auto* channelPage = new QWidget(tabs);
    auto* side = new QHBoxLayout(channelPage);
    for (std::size_t band = 0; band < kBands.size(); ++band) {
        auto* view = new ChartView(channelPage);
        view->setAccessibleName(QStringLiteral("Channels at %1").arg(QLatin1String(kBands[band].title)));
        view->chart()->setTitle(QLatin1String(kBands[band].title));
        channelFrequency[band] = AddAxis(view, Qt::AlignBottom, QStringLiteral("MHz"), kBands[band].from,
                                         kBands[band].to, kBands[band].tick);
        channelLevel[band] = AddAxis(view, Qt::AlignLeft, QStringLiteral("dBm"), kFloorDbm, kTopDbm, 10);
        view->FollowPalette();
        // Stretch 2 for 2.4 GHz against 3 each for the wider 5 and 6 GHz ranges.
        side->addWidget(view, band == 0 ? 2 : 3);
        channels[band] = view;
    }
    channels[2]->hide();  // until a network is heard there
    tabs->addTab(channelPage, QStringLiteral("&Channels"));
    // Switching tabs redraws at once rather than waiting for the next timed draw.
    connect(tabs, &QTabWidget::currentChanged, this, &CWifiSignal::Redraw);

    empty->setText(QStringLiteral("No network heard in the last ten minutes."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty);
    layout->addWidget(tabs, 1);

    // Redraw is handed over only after every chart, axis and label it reads exists.
    drawing = new RedrawWhileShown(this, [this] { Redraw(); });
}

void CWifiSignal::SetChosen(std::vector<std::string> macTexts)
{
    chosen = std::move(macTexts);
    // While drawing is inactive, the new choice is only stored and shows at the next redraw.
    if (drawing->Active())
        Redraw();
}

void CWifiSignal::Redraw()
{
    // The note shows only when the history holds no track at all; the tabs stay visible.
    empty->setVisible(history.Tracks().empty());
    // One clock reading per redraw puts every line on the same now.
    DrawSignal(clock());
    DrawChannels();
}

void CWifiSignal::DrawSignal(std::int64_t nowMs)
{
    QStringList wanted;
    for (const SignalTrack& track : history.Tracks()) {
        // A track is skipped only when some MACs are chosen and its MAC text is not among them.
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), track.MacText()) == chosen.end())
            continue;
        const QString name = NameOf(track);
        wanted << name;
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(track.SampleCount()));
        for (std::size_t i = 0; i < track.SampleCount(); ++i) {
            const SignalTrack::Sample sample = track.At(i);
            // E.g. a sample taken 90,000 ms before now lands at x = -90.
            points.append({static_cast<double>(sample.ms - nowMs) / 1000.0, static_cast<double>(sample.rssi)});
        }
        QLineSeries* line = LineFor(signal, name, signalTime, signalLevel);
        line->replace(points);
        ChartView::SetSeriesValue(line, track.Rssi(), QStringLiteral("%1 dBm").arg(track.Rssi()));
    }
    RemoveOthers(signal, wanted);
}

void CWifiSignal::DrawChannels()
{
    std::array<QStringList, 3> wanted;
    for (const SignalTrack& track : history.Tracks()) {
        const WifiChannel channel = WifiChannelOfFrequency(track.FrequencyMhz());
        if (channel.band == WifiBand::Unknown)
            continue;
        // Tracks of unknown band were skipped above, so band is 0, 1 or 2 here.
        const auto band = static_cast<std::size_t>(channel.band) - 1;
        const QString name = NameOf(track);
        wanted[band] << name;
        const WifiChannelSpan& span = track.Span();
        QList<QPointF> points;
        // A span with a second centre gets two humps, each half the width; e.g. a width of 160
        // gives two 80 MHz humps.
        const double segment = span.secondMhz != 0 ? span.widthMhz / 2.0 : span.widthMhz;
        AddHump(points, span.centreMhz, segment, track.Rssi());
        // Both humps share one series, so the line runs straight from the first hump's right foot
        // to the second's left foot.
        if (span.secondMhz != 0)
            AddHump(points, span.secondMhz, segment, track.Rssi());
        QLineSeries* line = LineFor(channels[band], name, channelFrequency[band], channelLevel[band]);
        line->replace(points);
        const QString width = span.secondMhz != 0 ? QStringLiteral("80+80") : QString::number(span.widthMhz);
        ChartView::SetSeriesValue(line, track.Rssi(),
                                  QStringLiteral("channel %1, %2 MHz, %3 dBm")
                                      .arg(QString::number(channel.number), width, QString::number(track.Rssi())));
    }
    // Every band is pruned, so a band with no wanted names ends with no lines.
    for (std::size_t band = 0; band < channels.size(); ++band)
        RemoveOthers(channels[band], wanted[band]);
    // The 6 GHz chart shows only while at least one track falls in that band.
    channels[2]->setVisible(!wanted[2].isEmpty());
}

}  // namespace trawlet
