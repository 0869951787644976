#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/RedrawWhileShown.h"
#include "wifi/SignalHistory.h"

class QLabel;
class QTabWidget;
class QValueAxis;

namespace trawlet {

class ChartView;

// View > Wi-Fi Signal: two tabs over the signal history. "Signal": the RSSI
// of the chosen networks over the last ten minutes, one line each. "Channels":
// every network heard as a curve over its channel's width, as high as its
// signal, 2.4, 5 and 6 GHz side by side. A window of its own; it draws once a
// second while on show, and not at all while hidden or minimised.
class CWifiSignal final : public QWidget {
    Q_OBJECT

public:
    // Milliseconds of the steady clock the history is kept on.
    using Clock = std::function<std::int64_t()>;

    CWifiSignal(const SignalHistory& history, QWidget* parent, Clock clock = nullptr);

    // The networks (by MAC text) whose signal lines are drawn; none chosen:
    // every network.
    void SetChosen(std::vector<std::string> macTexts);
    void Redraw();

    QTabWidget* Tabs() const { return tabs; }
    ChartView* SignalChart() const { return signal; }
    // 2.4, 5 and 6 GHz.
    ChartView* ChannelChart(std::size_t band) const { return channels[band]; }
    bool Drawing() const { return drawing->Active(); }

private:
    void DrawSignal(std::int64_t nowMs);
    void DrawChannels();

    const SignalHistory& history;
    Clock clock;
    RedrawWhileShown* drawing;
    QTabWidget* tabs;
    ChartView* signal;
    QValueAxis* signalTime;
    QValueAxis* signalLevel;
    std::array<ChartView*, 3> channels{};
    std::array<QValueAxis*, 3> channelFrequency{};
    std::array<QValueAxis*, 3> channelLevel{};
    QLabel* empty;
    std::vector<std::string> chosen;
};

}  // namespace trawlet
