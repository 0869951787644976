/*
 * Tests the picture windows through what a screen reader gets from their charts: the traffic graph
 * over a scripted TrafficHistory, a chart view's image saving and palette, the WiFi signal window
 * over a SignalHistory, and the main frame opening both windows over a document. Spoken walks a
 * chart's accessible series, checks that the tree is consistent, and returns each series name with
 * its value text. ScriptedTraffic builds datagrams and counts them into a history whose clock the
 * test moves by hand.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFile>
#include <QLineSeries>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "ScriptedSeams.h"
#include "app/CMainFrame.h"
#include "app/CViewDoc.h"
#include "packets/CTrafficGraph.h"
#include "support/DatagramBuilder.h"
#include "ui/ChartView.h"
#include "ui/SortableListCtrl.h"
#include "wifi/CViewWifi.h"
#include "wifi/CWifiSignal.h"
#include "wifi/ScriptedReplies.h"

namespace trawlet {
namespace {

// Each series of a chart as a screen reader gets it: name -> value text,
// with the number behind it checked against the text's first word.
std::map<QString, QString> Spoken(ChartView* view)
{
    std::map<QString, QString> out;
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(view);
    EXPECT_NE(chart, nullptr);
    if (chart == nullptr)
        return out;
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), view->accessibleName());
    for (int i = 0; i < chart->childCount(); ++i) {
        QAccessibleInterface* series = chart->child(i);
        EXPECT_NE(series, nullptr);
        if (series == nullptr)
            continue;
        EXPECT_EQ(chart->indexOfChild(series), i);
        EXPECT_EQ(series->parent(), chart);
        QAccessibleValueInterface* value = series->valueInterface();
        EXPECT_NE(value, nullptr);
        const QString text = series->text(QAccessible::Value);
        // Channel-map texts begin with "channel" rather than the value, so only the other series
        // have their number checked.
        if (value != nullptr && !text.startsWith(QStringLiteral("channel"))) {
            // The texts are written in the current locale, so the first word is parsed with
            // QLocale: "-45 dBm" must match a value of -45.
            EXPECT_EQ(value->currentValue().toDouble(), QLocale().toDouble(text.section(' ', 0, 0)))
                << text.toStdString();
        }
        // Series are keyed by name, so of two series with one name only the last stays in the map.
        out[series->text(QAccessible::Name)] = text;
    }
    return out;
}

// A number as the graph writes it, in the locale's way.
QString N(double value, int decimals = 0)
{
    // The current locale's separators keep the expected texts in the graph's form, e.g. N(3.5, 1)
    // for 3.5 packets/s.
    return QLocale().toString(value, 'f', decimals);
}

struct ScriptedTraffic {
    ScriptedTraffic() { history.SetLocalAddresses("10.0.0.2 "); }

    void Feed(int packets, bool out, std::uint8_t protocol, std::size_t size)
    {
        // The payload is size - 20 bytes, so each datagram comes to size bytes with its 20-byte
        // header, and size must be at least 20. Outgoing datagrams come from the local address set
        // on the history, and incoming ones go to it.
        const auto datagram = out ? testing::DatagramBuilder(protocol, {10, 0, 0, 2}, {1, 1, 1, 1})
                                        .Bytes(std::string(size - 20, 'x'))
                                        .Build()
                                  : testing::DatagramBuilder(protocol, {1, 1, 1, 1}, {10, 0, 0, 2})
                                        .Bytes(std::string(size - 20, 'x'))
                                        .Build();
        for (int i = 0; i < packets; ++i)
            history.Count(ReceivedDatagram::Of(datagram, static_cast<std::int32_t>(datagram.size())));
    }

    std::atomic<std::int64_t> now{5000};
    // now is declared before history, so it is set up before the history's clock can read it; the
    // tests move the clock by adding seconds.
    TrafficHistory history{[this] { return now.load(); }};
};

TEST(TrafficGraph, SeriesValuesHoverAndTheTenMinuteView)
{
    // Protocols 17, 6 and 1 are UDP, TCP and ICMP. Second 5000 takes 30 × 100 = 3000 UDP bytes in.
    // Second 5001 takes 7 × 60 = 420 TCP bytes out and one ICMP datagram of 84 bytes. The clock
    // then moves to 5002, which leaves 5001 the newest finished second.
    ScriptedTraffic traffic;
    traffic.Feed(30, false, 17, 100);  // second 5000: UDP in
    traffic.now += 1;
    traffic.Feed(7, true, 6, 60);  // 5001: TCP out, and one ICMP in
    traffic.Feed(1, false, 1, 84);
    traffic.now += 1;

    // 2026-12-15 10:00:02 UTC is the wall clock's second 5002.
    CTrafficGraph graph(traffic.history, nullptr, [] { return std::int64_t{1797328802}; });
    graph.Redraw();
    // The per-second charts show second 5001: only TCP out has packets, and ICMP has no series of
    // its own. In the exact text it goes under other.
    EXPECT_EQ(Spoken(graph.PacketsChart()), (std::map<QString, QString>{{"TCP in packets/s", "0 packets/s"},
                                                                        {"UDP in packets/s", "0 packets/s"},
                                                                        {"TCP out packets/s", "7 packets/s"},
                                                                        {"UDP out packets/s", "0 packets/s"}}));
    EXPECT_EQ(Spoken(graph.BytesChart())["TCP out bytes/s"], "420 bytes/s");

    // The graph's wall clock is fixed at history second 5002, so history second 5000 is the
    // wall-clock second two earlier, formatted here.
    const QString exactFirst = QDateTime::fromSecsSinceEpoch(1797328800).toString("HH:mm:ss");
    graph.ShowExact(-1.2);  // a second before the newest: 5000
    EXPECT_EQ(graph.ExactText(), exactFirst + ": in: TCP 0 packets, 0 bytes, UDP 30 packets, " + N(3000) +
                                     " bytes, other 0 packets, 0 bytes; out: TCP 0 packets, 0 bytes, UDP 0 packets, 0 "
                                     "bytes, other 0 packets, 0 bytes");
    graph.ShowExact(0);
    EXPECT_TRUE(
        graph.ExactText().contains("in: TCP 0 packets, 0 bytes, UDP 0 packets, 0 bytes, other 1 packets, "
                                   "84 bytes; out: TCP 7 packets, 420 bytes"))
        << graph.ExactText().toStdString();

    // Ten minutes at 10 s: the ten under way holds two finished seconds, 38
    // packets in all, shown per second.
    graph.TenMinutesButton()->setChecked(true);
    // In the ten-minute view each 10-second point averages its finished seconds: 30 / 2 = 15 UDP
    // in, 7 / 2 = 3.5 TCP out, and 3000 / 2 = 1500 bytes. The hovered point's text names a span
    // from the first second, joined by an en dash.
    EXPECT_EQ(Spoken(graph.PacketsChart())["UDP in packets/s"], "15 packets/s");
    EXPECT_EQ(Spoken(graph.PacketsChart())["TCP out packets/s"], N(3.5, 1) + " packets/s");
    graph.ShowExact(-0.5);
    EXPECT_TRUE(graph.ExactText().startsWith(exactFirst + QStringLiteral("\u2013"))) << graph.ExactText().toStdString();
    EXPECT_TRUE(graph.ExactText().contains("UDP 15 packets, " + N(1500) + " bytes")) << graph.ExactText().toStdString();
}

// Drawing follows visibility: it is false before show, after hide and while minimised. The
// minimised and restored states are checked only after pending events are processed.
TEST(TrafficGraph, DrawsOnlyWhileOnShow)
{
    ScriptedTraffic traffic;
    CTrafficGraph graph(traffic.history, nullptr);
    EXPECT_FALSE(graph.Drawing());
    graph.show();
    EXPECT_TRUE(graph.Drawing());
    graph.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(graph.Drawing()) << "minimised";
    graph.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(graph.Drawing());
    graph.hide();
    EXPECT_FALSE(graph.Drawing());
}

TEST(ChartViewTest, SavesAPngAndFollowsALightOrDarkPalette)
{
    ChartView view(nullptr);
    view.resize(300, 200);
    QTemporaryDir dir;
    const QString path = dir.filePath("graph.png");
    // SaveImage is given the path that chooseImageFile returns; an empty path, as from a cancelled
    // choice, makes it return false.
    view.chooseImageFile = [&path] { return path; };
    ASSERT_TRUE(view.SaveImage(view.chooseImageFile()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first eight bytes are the standard PNG signature.
    EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(view.SaveImage(QString())) << "a cancelled choice saves nothing";

    // A window lightness under 128 gives the dark chart theme, and anything else gives the light
    // one. The chart's background follows the palette's Base, and its title follows the palette's
    // Text.
    for (const QColor& window : {QColor(240, 240, 240), QColor(30, 30, 30)}) {
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Base, window.darker(105));
        palette.setColor(QPalette::Text, window.lightness() < 128 ? Qt::white : Qt::black);
        view.setPalette(palette);
        EXPECT_EQ(view.chart()->theme(), window.lightness() < 128 ? QChart::ChartThemeDark : QChart::ChartThemeLight);
        EXPECT_EQ(view.chart()->backgroundBrush().color(), palette.color(QPalette::Base));
        EXPECT_EQ(view.chart()->titleBrush().color(), palette.color(QPalette::Text));
    }
}

WifiScanEntry At(const char* mac, const char* ssid, std::int32_t rssi, std::uint32_t mhz,
                 std::vector<std::uint8_t> elements = {})
{
    WifiScanEntry entry = test::Heard(mac, ssid, rssi);
    // The frequency comes in MHz and is stored in kHz, so 2412 becomes 2412000. The element bytes
    // follow 12 zero bytes in ies.
    entry.configuration.dsConfig = mhz * 1000;
    entry.ies.assign(12, 0);
    for (const std::uint8_t b : elements)  // byte by byte: GCC 12 warns falsely about small ranges
        entry.ies.push_back(b);
    return entry;
}

TEST(WifiSignalWindow, ChosenNetworksSignalAndEveryNetworkOnTheChannelMap)
{
    SignalHistory history;
    // HT: 40 MHz above channel 36; VHT: 80 MHz about channel 42.
    std::vector<std::uint8_t> vht80(24 + 7, 0);
    const std::pair<std::size_t, std::uint8_t> set[] = {{0, 61}, {1, 22}, {2, 36},  {3, 0x05},  {24, 192},
                                                        {25, 5}, {26, 1}, {27, 42}, {29, 0xfc}, {30, 0xff}};
    for (const auto& [at, value] : set)
        vht80[at] = value;
    history.Take({At("00:00:00:00:00:01", "home", -40, 2412), At("00:00:00:00:00:02", "", -70, 5180, vht80)}, 0);
    // The first network is heard at 0 and 2000, the second only at 0, yet the signal chart still
    // gives the second's last level, -70. With the clock at 3000, the points fall at (0 - 3000) /
    // 1000 = -3 and (2000 - 3000) / 1000 = -1 seconds.
    history.Take({At("00:00:00:00:00:01", "home", -45, 2412)}, 2000);

    CWifiSignal window(history, nullptr, [] { return std::int64_t{3000}; });
    window.Redraw();
    EXPECT_EQ(Spoken(window.SignalChart()), (std::map<QString, QString>{{"home (00:00:00:00:00:01)", "-45 dBm"},
                                                                        {"(hidden) (00:00:00:00:00:02)", "-70 dBm"}}));
    auto* line = qobject_cast<QLineSeries*>(window.SignalChart()->chart()->series().at(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points(), (QList<QPointF>{{-3, -40}, {-1, -45}})) << "seconds ago, dBm";

    // Choosing narrows only the signal chart; the channel charts below still show every network.
    window.SetChosen({"00:00:00:00:00:02"});
    window.Redraw();
    EXPECT_EQ(Spoken(window.SignalChart()), (std::map<QString, QString>{{"(hidden) (00:00:00:00:00:02)", "-70 dBm"}}));

    // Chart 0 holds the 2412 MHz network on channel 1, chart 1 holds the 5180 MHz one on channel
    // 36 at the 80 MHz width its elements give, and chart 2 holds none.
    EXPECT_EQ(Spoken(window.ChannelChart(0)),
              (std::map<QString, QString>{{"home (00:00:00:00:00:01)", "channel 1, 20 MHz, -45 dBm"}}));
    EXPECT_EQ(Spoken(window.ChannelChart(1)),
              (std::map<QString, QString>{{"(hidden) (00:00:00:00:00:02)", "channel 36, 80 MHz, -70 dBm"}}));
    EXPECT_TRUE(Spoken(window.ChannelChart(2)).empty());
    auto* hump = qobject_cast<QLineSeries*>(window.ChannelChart(1)->chart()->series().at(0));
    ASSERT_NE(hump, nullptr);
    // 5210 ± 40 gives the hump's ends at 5170 and 5250 on the -100 floor, and its middle point
    // peaks at the network's -70.
    EXPECT_EQ(hump->points().first(), QPointF(5170, -100)) << "over the 80 MHz about 5210";
    EXPECT_EQ(hump->points().last(), QPointF(5250, -100));
    EXPECT_EQ(hump->points().at(hump->count() / 2), QPointF(5210, -70));
}

// The frame binds the windows to the document: the graph to its traffic,
// the signal window to its signals and to the rows chosen in the WiFi list.
TEST(PictureWindows, TheFrameOpensThemOverTheDocument)
{
    // The document runs on scripted seams with no local addresses. The frame has no graph until
    // its action is triggered, and then shows it as a window of its own.
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    CViewDoc document(seams);
    CCreateContext context{&document};
    CMainFrame frame(&context);
    frame.show();
    EXPECT_EQ(frame.TrafficGraph(), nullptr);
    frame.TrafficGraphAction()->trigger();
    ASSERT_NE(frame.TrafficGraph(), nullptr);
    EXPECT_TRUE(frame.TrafficGraph()->isVisible());
    EXPECT_TRUE(frame.TrafficGraph()->isWindow());

    // Pane 1 of the frame's right splitter holds the WiFi view, which is given a scan of two
    // networks.
    auto* wifi = qobject_cast<CViewWifi*>(frame.rightSplitter->Pane(1));
    ASSERT_NE(wifi, nullptr);
    wifi->TakeScan(
        {{At("00:00:00:00:00:01", "home", -40, 2412), At("00:00:00:00:00:02", "cafe", -60, 2437)}, true, ""});
    frame.WifiSignalAction()->trigger();
    CWifiSignal* signal = frame.WifiSignal();
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(Spoken(signal->SignalChart()).size(), 2u) << "none chosen: all";
    // Flush puts the scanned rows into the list's model so that FindItemText finds the second
    // network's row. Selecting that row narrows the open signal window to it without a Redraw
    // call.
    wifi->List()->Flush();
    wifi->List()->selectionModel()->select(
        wifi->List()->model()->index(wifi->List()->FindItemText("00:00:00:00:00:02"), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(Spoken(signal->SignalChart()), (std::map<QString, QString>{{"cafe (00:00:00:00:00:02)", "-60 dBm"}}));
}

}  // namespace
}  // namespace trawlet
