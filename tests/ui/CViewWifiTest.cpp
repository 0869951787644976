#include "wifi/CViewWifi.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../wifi/ScriptedReplies.h"
#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "support/WaitUntil.h"
#include "ui/DialogUnits.h"
#include "ui/SortableListCtrl.h"
#include "ui/WindowHandOff.h"
#include "wifi/WifiMonitor.h"

namespace trawlet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Heard;
using test::HeardBssid;

constexpr char kHome[] = "00:0F:66:0A:B3:10";
constexpr char kCafe[] = "05:50:00:FF:0A:A0";
constexpr char kHall[] = "00:0F:66:0A:B3:11";
constexpr std::array<std::uint8_t, 6> kHomeBytes{0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x10};
constexpr std::array<std::uint8_t, 6> kCafeBytes{0x05, 0x50, 0x00, 0xFF, 0x0A, 0xA0};
constexpr std::array<std::uint8_t, 6> kHallBytes{0x00, 0x0F, 0x66, 0x0A, 0xB3, 0x11};

// The fixed clock: the time a test sets.
std::tm fixedNow{};
std::tm FixedClock()
{
    return fixedNow;
}
void SetClock(int hour, int minute, int second)
{
    fixedNow = {};
    fixedNow.tm_hour = hour;
    fixedNow.tm_min = minute;
    fixedNow.tm_sec = second;
}

// A clock one second later at every reading, from 10:00:00; it also tells a
// test that a delivery has begun on the monitor thread.
std::atomic<int> ticks{0};
std::tm TickingClock()
{
    const int n = ticks++;
    std::tm t{};
    t.tm_hour = 10;
    t.tm_min = n / 60 % 60;
    t.tm_sec = n % 60;
    return t;
}

// The list as shown, top to bottom, one "cell|cell|..." per row.
QStringList ListRows(CViewWifi& view)
{
    SortableListCtrl* list = view.List();
    list->Flush();
    QStringList rows;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 7; ++column)
            cells << list->GetItemText(row, column);
        rows << cells.join('|');
    }
    return rows;
}

// Runs the event loop until `done` or a bound that only catches a hang.
template <class Done>
bool PumpUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(WifiViewTest, SevenColumnsThenChannelBandSecurityBelowTheTitleStrip)
{
    SetClock(9, 5, 30);
    CViewWifi view(nullptr, nullptr, {FixedClock, "unused"});
    view.resize(500, 300);
    view.show();
    EXPECT_EQ(view.Title(), "WiFi");
    EXPECT_EQ(view.List()->geometry(), QRect(0, 20, 500, 280));
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < view.List()->header()->count(); ++c) {
        headers << view.List()->model()->headerData(c, Qt::Horizontal).toString();
        widths << view.List()->columnWidth(c);
    }
    EXPECT_EQ(headers, (QStringList{"MAC", "SSID", "RSSI", "Infrastructure Mode", "WEP", "First Seen", "Last Seen",
                                    "Channel", "Band", "Security"}));
    // The widths as drawn, in the list font's measure, never below a title.
    const DialogUnits units(view.List()->font());
    QList<int> drawn;
    const int asDrawn[] = {100, 100, 40, 120, 40, 60, 60, 55, 40, 60};
    for (int c = 0; c < 10; ++c)
        drawn << std::max(units.X(asDrawn[c]), view.List()->TitleWidth(c));
    EXPECT_EQ(widths, drawn);
    EXPECT_FALSE(view.List()->header()->sectionsClickable());
    EXPECT_FALSE(view.loggingEnabled);

    EXPECT_EQ(view.CurrentTimeText(), "09:05:30");
    CViewWifi real(nullptr, nullptr);
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(QString::fromStdString(real.CurrentTimeText())).hasMatch());
}

// The added columns as last heard; a hidden network's name in the list only.
TEST(WifiViewTest, ChannelBandSecurityAndHiddenNameInTheList)
{
    // Element bytes after the 12 fixed ones: an RSN element offering PSK
    // (WPA2), then one offering SAE (WPA3).
    const std::vector<std::uint8_t> rsnPsk{0,    0,    0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 48,   20,   1, 0, 0,
                                           0x0F, 0xAC, 4, 1, 0, 0, 0x0F, 0xAC, 4, 1, 0, 0, 0x0F, 0xAC, 2, 0, 0};
    std::vector<std::uint8_t> rsnSae = rsnPsk;
    rsnSae[12 + 2 + 17] = 8;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> ies;
        std::uint32_t privacy;
        std::uint32_t kHz;
        const char* ssid;
        QStringList cells;  // SSID, then Channel, Band, Security
    };
    const Case cases[] = {
        {"2.4 GHz, open", {}, 0, 2412000, "cafe", {"cafe", "1", "2.4", "Open"}},
        {"5 GHz, WPA2", rsnPsk, 1, 5180000, "home", {"home", "36", "5", "WPA2"}},
        {"6 GHz, WPA3, hidden", rsnSae, 1, 5955000, "", {"(hidden)", "1", "6", "WPA3"}},
        {"privacy without elements", {}, 1, 2437000, "old", {"old", "6", "2.4", "WEP"}},
        {"no known channel", {}, 0, 0, "odd", {"odd", "", "", "Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClock(10, 0, 0);
        CViewWifi view(nullptr, nullptr, {FixedClock, "unused"});
        WifiScanEntry entry = Heard(kHome, c.ssid, -50, c.privacy);
        entry.configuration.dsConfig = c.kHz;
        entry.ies = c.ies;
        view.TakeScan({{entry}, true});
        SortableListCtrl* list = view.List();
        list->Flush();
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ((QStringList{list->GetItemText(0, 1), list->GetItemText(0, 7), list->GetItemText(0, 8),
                               list->GetItemText(0, 9)}),
                  c.cells);
        // The table, which the log writes, keeps the name as heard.
        EXPECT_EQ(view.Networks().at(0).ssid, c.ssid);
    }
}

// Scans handed straight to the view on the window thread.
TEST(WifiViewTest, DeliveriesMergeIntoTheListNewestFirst)
{
    struct Delivery {
        int hour, minute, second;
        std::vector<WifiScanEntry> scan;
    };
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        QStringList rows;
    };
    const Case cases[] = {
        {"ordered by Last Seen, later first",
         {{10, 0, 0, {Heard(kHome, "home", -40)}},
          {12, 30, 0, {Heard(kCafe, "cafe", -60)}},
          {9, 15, 0, {Heard(kHall, "hall", -70)}}},
         {"05:50:00:FF:0A:A0|cafe|-60|802.11 Infrastructure|N|12:30:00|12:30:00",
          "00:0F:66:0A:B3:10|home|-40|802.11 Infrastructure|N|10:00:00|10:00:00",
          "00:0F:66:0A:B3:11|hall|-70|802.11 Infrastructure|N|09:15:00|09:15:00"}},
        {"00:00:05 sorts below 23:59:59",
         {{23, 59, 59, {Heard(kHome, "home", -40)}}, {0, 0, 5, {Heard(kCafe, "cafe", -60)}}},
         {"00:0F:66:0A:B3:10|home|-40|802.11 Infrastructure|N|23:59:59|23:59:59",
          "05:50:00:FF:0A:A0|cafe|-60|802.11 Infrastructure|N|00:00:05|00:00:05"}},
        {"rssi 0 adds no row but refreshes a known one",
         {{10, 0, 0, {Heard(kHome, "home", -40), Heard(kCafe, "cafe", 0)}},
          {10, 0, 9, {Heard(kHome, "home", 0, 0, "802.11 IBSS")}}},
         {"00:0F:66:0A:B3:10|home|0|802.11 IBSS|N|10:00:00|10:00:09"}},
        {"WEP stays as first heard",
         {{10, 0, 0, {Heard(kHome, "home", -40, 1)}}, {10, 0, 1, {Heard(kHome, "renamed", -41, 0)}}},
         {"00:0F:66:0A:B3:10|renamed|-41|802.11 Infrastructure|Y|10:00:00|10:00:01"}},
        {"one row per BSSID, even when a scan names it twice; rows are never removed",
         {{10, 0, 0, {Heard(kHome, "home", -40), Heard(kHome, "home", -45)}},
          {10, 0, 1, {Heard(kCafe, "cafe", -60)}},
          {10, 0, 2, {}}},
         {"05:50:00:FF:0A:A0|cafe|-60|802.11 Infrastructure|N|10:00:01|10:00:01",
          "00:0F:66:0A:B3:10|home|-45|802.11 Infrastructure|N|10:00:00|10:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CViewWifi view(nullptr, nullptr, {FixedClock, "unused"});
        QAbstractItemModelTester tester(view.List()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const Delivery& d : c.deliveries) {
            SetClock(d.hour, d.minute, d.second);
            view.TakeScan({d.scan, true});
        }
        EXPECT_EQ(ListRows(view), c.rows);
        EXPECT_EQ(view.Networks().size(), static_cast<std::size_t>(c.rows.size()));
    }
}

int ByMac(std::string_view first, std::string_view second)
{
    return first.compare(second);
}

TEST(WifiViewTest, AnEmptyDeliveryReordersAndChangesNoRow)
{
    CViewWifi view(nullptr, nullptr, {FixedClock, "unused"});
    view.TakeScan({});
    EXPECT_EQ(view.List()->SortColumn(), 6) << "even the first, empty delivery sorts";

    SetClock(10, 0, 0);
    view.TakeScan({{Heard(kHome, "home", -40)}, true});
    SetClock(11, 0, 0);
    view.TakeScan({{Heard(kCafe, "cafe", -60)}, true});
    const QStringList newestFirst = ListRows(view);
    ASSERT_EQ(newestFirst.size(), 2);
    EXPECT_TRUE(newestFirst[0].startsWith(kCafe));

    view.List()->SortByColumn(0, ByMac);  // home's address sorts first
    ASSERT_NE(ListRows(view), newestFirst);
    SetClock(12, 0, 0);
    view.TakeScan({});
    EXPECT_EQ(ListRows(view), newestFirst) << "back in Last Seen order, no time changed";
}

// Listens to the list's model and notes every change made off the window thread.
// The connections end with the watch (their context object goes with it), so
// a view that outlives it may still take scans as it goes.
struct ChangeWatch {
    QObject context;
    std::atomic<int> changes{0};
    std::atomic<int> offWindowThread{0};

    explicit ChangeWatch(QAbstractItemModel* model)
    {
        auto note = [this] {
            ++changes;
            if (QThread::currentThread() != QApplication::instance()->thread())
                ++offWindowThread;
        };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context, note, Qt::DirectConnection);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context, note, Qt::DirectConnection);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &context, note, Qt::DirectConnection);
    }
};

// Why the list is empty, in grey on it and never as a row: no adapter; an
// adapter whose scan results cannot be read; one whose air is empty.
// The network we are associated with stands out: bold, "connected" in its
// tooltip (and for a screen reader); when we move, the mark moves with us.
TEST(WifiViewTest, TheConnectedNetworkIsBoldWithATooltip)
{
    SetClock(10, 0, 0);
    CViewWifi view(nullptr, nullptr, {FixedClock, "unused"});
    auto noteOf = [&view](const char* mac) {
        SortableListCtrl* list = view.List();
        list->Flush();
        const QModelIndex cell = list->model()->index(list->FindItemText(QString::fromLatin1(mac)), 1);
        const bool bold = cell.data(Qt::FontRole).value<QFont>().bold();
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), tip);
        return bold ? QStringLiteral("bold ") + tip : tip;
    };
    const std::vector<WifiScanEntry> both = {Heard(kHome, "home", -40), Heard(kCafe, "cafe", -70)};
    view.TakeScan({both, true, kHome});
    EXPECT_EQ(noteOf(kHome), "bold connected");
    EXPECT_EQ(noteOf(kCafe), "");

    view.TakeScan({both, true, kCafe});
    EXPECT_EQ(noteOf(kHome), "");
    EXPECT_EQ(noteOf(kCafe), "bold connected");

    view.TakeScan({both, true, ""});
    EXPECT_EQ(noteOf(kCafe), "") << "no longer associated";
}

TEST(WifiViewTest, AnEmptyListSaysWhy)
{
    struct Case {
        const char* name;
        bool adapter;
        int listError;  // what reading the scan results fails with
        const char* placeholder;
    };
    const Case cases[] = {
        {"no adapter", false, 0, "No wireless adapter found"},
        {"results not readable", true, EPERM, "Wi-Fi scan results are not readable here"},
        {"nothing heard", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CViewDoc::Seams seams = test::ScriptedSeams();
        seams.localAddresses = [] { return std::string(); };
        seams.wifiDevice = [&c] {
            auto scripted = std::make_unique<ScriptedDeviceControl>();
            scripted->Queue({});  // bind wait
            if (c.adapter)
                scripted->Queue(test::BindingReply(0, "wlan0", "Test adapter"));
            scripted->Queue({ENODATA, {}, {}});
            scripted->Queue({});  // open device
            scripted->Always(ndisuio::kIoctlSetOidValue, {});
            scripted->Always(ndisuio::kIoctlQueryOidValue, {c.listError, test::BssidListReply({}), {}});
            return std::make_unique<NdisuioDevice>(std::move(scripted));
        };
        CViewDoc document(seams);
        CCreateContext context{&document};
        CViewWifi view(nullptr, &context, {TickingClock, "unused"});
        ChangeWatch watch(view.List()->model());
        if (c.adapter) {  // two deliveries have reached the list (each sorts it)
            EXPECT_TRUE(PumpUntil([&watch] { return watch.changes >= 2; }));
        }
        EXPECT_EQ(view.List()->PlaceholderText(), c.placeholder);
        EXPECT_TRUE(ListRows(view).isEmpty());
    }
}

TEST(WifiViewMonitorTest, ScansFromTheMonitorThreadReachTheListOnTheWindowThread)
{
    ticks = 0;
    test::ScriptedChannel channel;
    test::QueueScan(*channel.driver, {HeardBssid{kHomeBytes, "home", -40, 1}, HeardBssid{kHallBytes, "hall", 0}});
    test::QueueScan(*channel.driver, {HeardBssid{kHomeBytes, "home2", -41, 0},
                                      HeardBssid{kCafeBytes, "cafe", -70, 0, ndisuio::kModeIbss}});
    // Every later scan fails, and so arrives empty.

    CViewWifi view(nullptr, nullptr, {TickingClock, "unused"});
    ChangeWatch watch(view.List()->model());
    WifiMonitor monitor(
        *channel.device,
        [&view](std::vector<WifiScanEntry> scan) {
            HandToWindowThread(&view, [&view, scan = std::move(scan)] { view.TakeScan({scan, true}); });
        },
        1ms);
    ASSERT_TRUE(monitor.Start());
    const QStringList expected{
        "05:50:00:FF:0A:A0|cafe|-70|802.11 IBSS|N|10:00:02|10:00:02",
        "00:0F:66:0A:B3:10|home2|-41|802.11 Infrastructure|Y|10:00:00|10:00:01",
    };
    EXPECT_TRUE(PumpUntil([&] { return ListRows(view) == expected; })) << ListRows(view).join('\n').toStdString();
    // A few empty deliveries more change nothing.
    const int seen = ticks;
    EXPECT_TRUE(PumpUntil([&] { return watch.changes > 10; }));
    monitor.Stop();
    EXPECT_EQ(ListRows(view), expected);
    EXPECT_EQ(ticks, seen);
    EXPECT_EQ(watch.offWindowThread, 0);
}

// Writes the log of a view's run into a directory of the test's own.
class WifiLogRunTest : public ::testing::Test {
protected:
    WifiLogRunTest()
        : dir(fs::temp_directory_path() / ("trawlet-wifiview-" + std::to_string(::getpid()))),
          logFile((dir / "WiFi.txt").string())
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~WifiLogRunTest() override { fs::remove_all(dir); }

    void Run(bool logging, const std::vector<std::vector<WifiScanEntry>>& deliveries)
    {
        CViewWifi view(nullptr, nullptr, {FixedClock, logFile});
        for (const auto& scan : deliveries)
            view.TakeScan({scan, true});
        view.loggingEnabled = logging;
    }

    std::string LogText() const
    {
        std::ifstream in(logFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir;
    std::string logFile;
};

// The name piece: the name, then spaces to 33 characters, then two more.
std::string Name(const std::string& ssid)
{
    return ssid + std::string(33 - ssid.size() + 2, ' ');
}

const std::string kHeader =
    "#     | MAC               | SSID                             | Mode | WEP | First Seen | Last Seen\r\n" +
    std::string(98, '-') + "\r\n";

TEST_F(WifiLogRunTest, WrittenAtTeardownOnlyWhenSwitchedOnAndAppendedRunAfterRun)
{
    SetClock(10, 0, 0);
    Run(false, {{Heard(kHome, "home", -40)}});
    EXPECT_FALSE(fs::exists(logFile)) << "logging off creates no file";

    Run(true, {});
    EXPECT_EQ(LogText(), kHeader + "\r\n") << "no network heard";

    Run(true, {{Heard(kHome, "home", -40, 1)}, {Heard(kCafe, "", -60, 0, "802.11 IBSS")}});
    const std::string secondRun = kHeader + "1       00:0F:66:0A:B3:10   " + Name("home") +
                                  "AP     Yes   10:00:00     10:00:00\r\n" + "2       05:50:00:FF:0A:A0   " + Name("") +
                                  "IBSS   No    10:00:00     10:00:00\r\n" + "\r\n";
    EXPECT_EQ(LogText(), kHeader + "\r\n" + secondRun) << "the later block after the earlier one";

    Run(false, {{Heard(kHall, "hall", -40)}});
    EXPECT_EQ(LogText(), kHeader + "\r\n" + secondRun) << "logging off leaves the file alone";
}

// The driver's requests counted as they are made, on whichever thread.
class CountedControl final : public DeviceControl {
public:
    CountedControl(std::unique_ptr<DeviceControl> inner, std::atomic<int>& calls)
        : inner(std::move(inner)), calls(calls)
    {
    }
    int Open(const std::string& deviceName) override { return inner->Open(deviceName); }
    int Control(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output, std::uint32_t outputSize,
                std::uint32_t& bytesReturned) override
    {
        const int result = inner->Control(code, input, inputSize, output, outputSize, bytesReturned);
        ++calls;
        return result;
    }
    void Close() override { inner->Close(); }

private:
    std::unique_ptr<DeviceControl> inner;
    std::atomic<int>& calls;
};

// The whole road: the document's monitor on a scripted adapter, the options'
// switch through the document, and a teardown while a scan waits for the
// window thread, which is busy tearing down: the scan still reaches the log.
TEST_F(WifiLogRunTest, TeardownWhileADeliveryWaitsStopsTheMonitorAndLogs)
{
    ticks = 0;
    ScriptedDeviceControl* driver = nullptr;
    std::atomic<int> calls{0};
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    seams.wifiDevice = [&driver, &calls] {
        auto scripted = std::make_unique<ScriptedDeviceControl>();
        driver = scripted.get();
        scripted->Queue({});  // bind wait
        scripted->Queue(test::BindingReply(0, "wlan0", "Test adapter"));
        scripted->Queue({ENODATA, {}, {}});
        scripted->Queue({});  // open device
        scripted->Always(ndisuio::kIoctlSetOidValue, {});
        scripted->Always(ndisuio::kIoctlQueryOidValue,
                         {0, test::BssidListReply({HeardBssid{kHomeBytes, "home", -40, 1}}), {}});
        return std::make_unique<NdisuioDevice>(std::make_unique<CountedControl>(std::move(scripted), calls));
    };
    CViewDoc document(seams);
    CCreateContext context{&document};
    auto view = std::make_unique<CViewWifi>(nullptr, &context, CViewWifi::Seams{TickingClock, logFile});
    ASSERT_NE(document.wifiMonitor, nullptr);
    document.SetWifiLogging(true);
    EXPECT_TRUE(view->loggingEnabled);

    // Four requests bind the adapter, two make a scan and one asks which
    // network we are associated with; the next one comes after the first
    // scan was handed over. It waits, since this thread serves no events
    // meanwhile.
    ASSERT_TRUE(testing::WaitUntil([&] { return calls.load() >= 8; }, 60s));
    EXPECT_EQ(ticks, 0) << "not merged yet";
    view.reset();
    EXPECT_EQ(document.wifiMonitor, nullptr);

    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->Requests().at(3).code, ndisuio::kIoctlOpenDevice) << "bound to the first adapter";
    // One row, first heard in the first scan; a second scan may have come
    // before the stop (last seen a tick later).
    const std::string row =
        kHeader + "1       00:0F:66:0A:B3:10   " + Name("home") + "AP     Yes   10:00:00     10:00:0";
    const std::string log = LogText();
    EXPECT_EQ(log.substr(0, row.size()), row);
    EXPECT_EQ(log.size(), row.size() + 1 + 4) << log;
}

}  // namespace
}  // namespace trawlet
