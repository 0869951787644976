#include "packets/CViewPacket.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "packets/CViewPacketInfo.h"
#include "packets/HeaderDecoders.h"
#include "programs/DnsBuilder.h"
#include "support/OwnedBytes.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {
namespace {

// A packet whose source address carries its number: 10.0.x.y.
CapturedPacket Packet(int n, bool tcp, bool udp, std::int32_t payloadLength = 5, std::int64_t timestampNs = 0)
{
    std::uint8_t ip[20] = {0x45,
                           0,
                           0,
                           40,
                           0,
                           0,
                           0,
                           0,
                           64,
                           17,
                           0,
                           0,
                           10,
                           0,
                           static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n),
                           10,
                           9,
                           9,
                           9};
    std::uint8_t ports[20] = {0x13, 0x88, 0, 53};
    CapturedPacket p;
    p.ip = testing::Hold(p, std::make_shared<const IpHeaderInfo>(DecodeIpHeader(ip)));
    if (tcp)
        p.tcp = testing::Hold(p, std::make_shared<const TcpHeaderInfo>(DecodeTcpHeader(ports)));
    if (udp)
        p.udp = testing::Hold(p, std::make_shared<const UdpHeaderInfo>(DecodeUdpHeader(ports)));
    p.payloadLength = payloadLength;
    if (payloadLength >= 0)
        p.payload = testing::Hold(
            p, testing::OwnedBytes(std::vector<std::uint8_t>(static_cast<std::size_t>(payloadLength), 0x41)));
    p.timestampNs = timestampNs;
    return p;
}

class PacketListTest : public ::testing::Test {
protected:
    PacketListTest()
        : document([] {
              CViewDoc::Seams seams = test::ScriptedSeams();
              seams.localAddresses = [] { return std::string(); };
              return seams;
          }()),
          context{&document}, packets(nullptr, &context), info(nullptr, &context),
          // Every change the list model announces is checked against what it
          // then holds; a wrong announcement ends the test program.
          modelTester(packets.List()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        packets.resize(600, 300);
        info.resize(510, 300);
        packets.show();
    }

    QStringList Row(int row)
    {
        packets.RunQueuedChanges();
        packets.List()->Flush();
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << packets.List()->GetItemText(row, c);
        return cells;
    }
    int Rows()
    {
        packets.RunQueuedChanges();
        packets.List()->Flush();
        return packets.List()->GetItemCount();
    }
    // The source address Packet Info shows; Packet(n) carries n there.
    QString ShownSource() const
    {
        for (const auto& [label, value] : info.VisibleFields())
            if (label == "Source:")
                return value;
        return {};
    }
    // The cells of the row the list highlights, as drawn.
    QStringList Highlighted() const
    {
        const QModelIndexList selected = packets.List()->selectionModel()->selectedRows();
        QStringList cells;
        for (int c = 0; !selected.isEmpty() && c < packets.List()->model()->columnCount(); ++c)
            cells << selected.first().siblingAtColumn(c).data().toString();
        return cells;
    }
    void ClickMiddle()
    {
        QWidget* viewport = packets.List()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->rect().center());
    }

    CViewDoc document{test::ScriptedSeams()};
    CCreateContext context;
    CViewPacket packets;
    CViewPacketInfo info;
    QAbstractItemModelTester modelTester;
};

// The local time of day of a receive time, to the millisecond, as Qt's own
// calendar gives it.
QString LocalTimeOfDay(std::int64_t timestampNs)
{
    return QDateTime::fromMSecsSinceEpoch(timestampNs / 1'000'000).toString(QStringLiteral("HH:mm:ss.zzz"));
}

TEST_F(PacketListTest, RowsFollowTheStore)
{
    const std::int64_t t1 = 1'700'000'000'123'456'789, t2 = t1 + 999'000'000, t3 = t1 + 3'600'000'000'000;
    PacketStore& store = *document.packetStore;
    store.Add(Packet(1, true, false, 5, t1));
    store.Add(Packet(2, false, true, 0, t2));
    store.Add(Packet(3, false, false, -8, t3));
    EXPECT_EQ(packets.List()->model()->headerData(7, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(Row(0), (QStringList{"1", "TCP", "10.0.0.1", "5000", "10.9.9.9", "53", "5", LocalTimeOfDay(t1)}));
    EXPECT_EQ(Row(1), (QStringList{"2", "UDP", "10.0.0.2", "5000", "10.9.9.9", "53", "0", LocalTimeOfDay(t2)}));
    EXPECT_EQ(Row(2), (QStringList{"3", "???", "10.0.0.3", "0", "10.9.9.9", "0", "-8", LocalTimeOfDay(t3)}));
    EXPECT_TRUE(Row(0)[7].endsWith(".123")) << "milliseconds cut, not rounded";
    EXPECT_TRUE(Row(1)[7].endsWith(".122")) << "a second later";

    for (int n = 4; n <= 1001; ++n)
        store.Add(Packet(n, false, true));
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(0)[0], "2") << "the top row went with the oldest packet";
    EXPECT_EQ(Row(999)[0], "1001");

    // A later burst deletes shown rows and appends new ones; a burst longer
    // than the list leaves only its own newest rows, numbered on.
    for (int n = 1002; n <= 1006; ++n)
        store.Add(Packet(n, false, true));
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(0)[0], "7");
    EXPECT_EQ(Row(999)[0], "1006");
    for (int n = 1007; n <= 3500; ++n)
        store.Add(Packet(n, false, true));
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(0)[0], "2501");
    EXPECT_EQ(Row(999)[0], "3500");
    EXPECT_EQ(Row(999)[2], "10.0.13.172") << "packet 3500's own source";

    packets.OnClearList();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(store.Count(), 0);
    store.Add(Packet(7, true, false));
    EXPECT_EQ(Row(0)[0], "1") << "numbering starts again after Clear List";
}

TEST_F(PacketListTest, ClickAndKeysShowTheRowsPacket)
{
    for (int n = 1; n <= 3; ++n)
        document.packetStore->Add(Packet(n, false, true));
    Rows();
    auto source = [this] {
        for (const auto& [label, value] : info.VisibleFields())
            if (label == "Source:")
                return value;
        return QString();
    };
    ReportListCtrl* list = packets.List();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(source(), "10.0.0.2");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(source(), "10.0.0.3");
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(source(), "10.0.0.1");
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(source(), "10.0.0.3");
    // Down on the last row asks for a position with no packet: the detail
    // view keeps what it showed.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(source(), "10.0.0.3");
}

// Packets keep coming while a click or key is handled, after the list was
// brought up to date for it (here five, stored at that moment as a receive
// thread would): Packet Info shows the packet of the row the list selects,
// never one a few packets newer.
TEST_F(PacketListTest, InputShowsTheSelectedRowsPacketWhilePacketsArrive)
{
    PacketStore& store = *document.packetStore;
    int next = 1;
    for (; next <= 1000; ++next)
        store.Add(Packet(next, false, true));
    Rows();
    QObject::connect(packets.List(), &ReportListCtrl::InputArriving, [&store, &next] {
        for (int i = 0; i < 5; ++i, ++next)
            store.Add(Packet(next, false, true));
    });
    ReportListCtrl* list = packets.List();
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"click", [this] { ClickMiddle(); }},
        {"Up", [list] { QTest::keyClick(list, Qt::Key_Up); }},
        {"Down", [list] { QTest::keyClick(list, Qt::Key_Down); }},
        {"Home", [list] { QTest::keyClick(list, Qt::Key_Home); }},
        {"End", [list] { QTest::keyClick(list, Qt::Key_End); }},
        {"click again", [this] { ClickMiddle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        const QStringList row = Highlighted();
        ASSERT_FALSE(row.isEmpty()) << "a row is selected";
        EXPECT_EQ(ShownSource().toStdString(), row[2].toStdString()) << "row #" << row[0].toStdString();
    }
}

// Clicks and keys while a receive thread floods the store: every one shows
// the packet of the row it selects.
TEST_F(PacketListTest, ClicksAndKeysUnderAFloodShowTheirRowsPacket)
{
    std::atomic<bool> stop{false};
    std::thread receiver([this, &stop] {
        for (int n = 1; !stop; ++n)
            document.packetStore->Add(Packet(n, false, true, n));
    });
    ReportListCtrl* list = packets.List();
    while (Rows() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
    int checked = 0, wrong = 0;
    std::string firstWrong;
    for (int i = 0; i < 400; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        if (i % 5 == 4)
            ClickMiddle();
        else
            QTest::keyClick(list, keys[i % 5]);
        const QStringList row = Highlighted();
        if (row.isEmpty())
            continue;
        ++checked;
        if (ShownSource() != row[2] && wrong++ == 0)
            firstWrong = "row #" + row[0].toStdString() + " from " + row[2].toStdString() + ", shown " +
                         ShownSource().toStdString();
    }
    stop = true;
    receiver.join();
    EXPECT_GT(checked, 300);
    EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
}

// The selected row leaves the list with its packet: nothing is selected in
// its place, Packet Info keeps showing that packet, Copy copies nothing,
// and the keys start again from the top. A selected row that stays keeps
// its selection on its packet.
TEST_F(PacketListTest, ASelectedRowThatLeavesTakesItsSelectionWithIt)
{
    PacketStore& store = *document.packetStore;
    int next = 1;
    for (; next <= 1000; ++next)
        store.Add(Packet(next, false, true));
    Rows();
    ReportListCtrl* list = packets.List();
    list->setFocus();

    QTest::keyClick(list, Qt::Key_End);
    const QStringList last = Highlighted();
    for (int i = 0; i < 3; ++i, ++next)
        store.Add(Packet(next, false, true));
    Rows();
    EXPECT_EQ(Highlighted().join(' ').toStdString(), last.join(' ').toStdString())
        << "a row that stays keeps its selection";

    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    const QStringList second = Highlighted();
    ASSERT_EQ(ShownSource().toStdString(), second[2].toStdString());
    for (int i = 0; i < 3; ++i, ++next)
        store.Add(Packet(next, false, true));
    Rows();
    QApplication::processEvents();
    EXPECT_EQ(Highlighted().join(' ').toStdString(), "") << "no row selected in its place";
    EXPECT_EQ(list->GetSelectionMark(), -1);
    EXPECT_EQ(ShownSource().toStdString(), second[2].toStdString()) << "Packet Info keeps the packet";
    QApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    packets.PopupMenu()->actions()[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before") << "nothing selected: nothing copied";

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetSelectionMark(), 0);
    EXPECT_EQ(ShownSource().toStdString(), Row(0)[2].toStdString());
}

// Copy while rows go from the top: the clipboard gets the row the list
// highlights, by Ctrl+C and by the menu's Copy; a row that has gone took its
// highlight with it, and nothing is copied.
TEST_F(PacketListTest, CopyTakesTheHighlightedRowAsTheListChanges)
{
    struct Case {
        const char* what;
        int downs;  // from the top row
        std::function<void(CViewPacket&)> copy;
        bool rowStays;  // or leaves from the top with the five new packets
    } cases[] = {
        {"Ctrl+C", 6, [](CViewPacket& v) { QTest::keyClick(v.List(), Qt::Key_C, Qt::ControlModifier); }, true},
        {"Copy", 6, [](CViewPacket& v) { v.PopupMenu()->actions()[1]->trigger(); }, true},
        {"Copy after the row has gone", 2, [](CViewPacket& v) { v.PopupMenu()->actions()[1]->trigger(); }, false},
    };
    PacketStore& store = *document.packetStore;
    int next = 1;
    ReportListCtrl* list = packets.List();
    list->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (; next <= 1000 || next % 1000 != 1; ++next)
            store.Add(Packet(next, false, true));
        Rows();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        const QStringList highlighted = Highlighted();
        ASSERT_FALSE(highlighted.isEmpty());
        for (int i = 0; i < 5; ++i, ++next)
            store.Add(Packet(next, false, true));
        packets.RunQueuedChanges();  // the rows as they are drawn next
        QApplication::clipboard()->setText("before");
        c.copy(packets);
        if (!c.rowStays) {
            // Its selection left with it: nothing is highlighted, nothing copied.
            EXPECT_TRUE(Highlighted().isEmpty());
            EXPECT_EQ(QApplication::clipboard()->text(), "before");
            continue;
        }
        ASSERT_EQ(Highlighted(), highlighted);
        const QStringList lines = QApplication::clipboard()->text().split('\n');
        ASSERT_EQ(lines.size(), 3) << QApplication::clipboard()->text().toStdString();
        EXPECT_EQ(lines[1].toStdString(), highlighted.join('\t').toStdString());
    }
}

// The keys start from the selected row, not from a focus row that nobody
// selected (Tab into the list sets one, Ctrl+click deselects under one); the
// list lands on the packet the detail view shows.
TEST(PacketListKeys, StartFromTheSelectedRow)
{
    auto tabIn = [](CViewPacket& view) {
        view.List()->clearFocus();  // the focus is elsewhere in the window
        QTest::keyClick(&view, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view.List());
        ASSERT_TRUE(view.List()->currentIndex().isValid()) << "the list has a focus row";
    };
    auto click = [](CViewPacket& view, int row, Qt::KeyboardModifiers modifiers = {}) {
        ReportListCtrl* list = view.List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualRect(list->model()->index(row, 0)).center());
    };
    auto deselectRow1 = [click](CViewPacket& view) {
        click(view, 1);
        click(view, 1, Qt::ControlModifier);
        ASSERT_EQ(view.List()->currentIndex().row(), 1) << "the focus row stays";
    };
    struct Case {
        const char* name;
        std::function<void(CViewPacket&)> before;
        Qt::Key key;
        int shown;  // the row whose packet is shown and selected afterwards
    } cases[] = {
        {"Tab in, Down", tabIn, Qt::Key_Down, 0},
        {"Tab in, Up", tabIn, Qt::Key_Up, 0},
        {"Tab in, Home", tabIn, Qt::Key_Home, 0},
        {"Tab in, End", tabIn, Qt::Key_End, 2},
        {"row 1 deselected, Down", deselectRow1, Qt::Key_Down, 0},
        {"row 1 deselected, End", deselectRow1, Qt::Key_End, 2},
        {"row 1 selected, Down", [click](CViewPacket& v) { click(v, 1); }, Qt::Key_Down, 2},
        {"row 2 selected, Up", [click](CViewPacket& v) { click(v, 2); }, Qt::Key_Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CViewDoc::Seams seams = test::ScriptedSeams();
        seams.localAddresses = [] { return std::string(); };
        CViewDoc document(seams);
        CCreateContext context{&document};
        CViewPacket packets(nullptr, &context);
        CViewPacketInfo info(nullptr, &context);
        packets.resize(600, 300);
        info.resize(510, 300);
        packets.show();
        packets.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&packets));
        for (int n = 1; n <= 3; ++n)
            document.packetStore->Add(Packet(n, false, true));
        packets.RunQueuedChanges();
        packets.List()->Flush();

        c.before(packets);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QString source;
        for (const auto& [label, value] : info.VisibleFields())
            if (label == "Source:")
                source = value;
        EXPECT_EQ(source, QString("10.0.0.%1").arg(c.shown + 1));
        EXPECT_EQ(packets.List()->GetSelectionMark(), c.shown);
    }
}

TEST_F(PacketListTest, ContextMenuOnlyWithRows)
{
    ASSERT_EQ(packets.PopupMenu()->actions().size(), 2);
    EXPECT_EQ(packets.PopupMenu()->actions()[0]->text(), "Clear List");
    EXPECT_EQ(packets.PopupMenu()->actions()[1]->text(), "Copy");
    QTest::mouseClick(packets.List()->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_FALSE(packets.PopupMenu()->isVisible());
    document.packetStore->Add(Packet(1, true, false));
    Rows();
    QTest::mouseClick(packets.List()->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_TRUE(packets.PopupMenu()->isVisible());
    packets.PopupMenu()->hide();
}

// Ctrl+C and the menu's Copy: the selected row under the column titles, tab
// separated; the menu also opens from the keyboard.
TEST_F(PacketListTest, CopyTakesTheSelectedRowWithTheTitles)
{
    const std::int64_t t = 1'700'000'000'123'456'789;
    document.packetStore->Add(Packet(1, true, false, 5, t));
    document.packetStore->Add(Packet(2, false, false, -8, t));
    Rows();
    ReportListCtrl* list = packets.List();
    list->setFocus();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "no row selected: nothing copied";

    const QString titles =
        "#\tProtocol\tSource IP\tSource Port\tDestination IP\tDestination Port\tSize\tTime\tProgram\n";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              titles + "2\t???\t10.0.0.2\t0\t10.9.9.9\t0\t-8\t" + LocalTimeOfDay(t) + "\t?\n");

    QTest::keyClick(list, Qt::Key_Up);
    packets.PopupMenu()->actions()[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              titles + "1\tTCP\t10.0.0.1\t5000\t10.9.9.9\t53\t5\t" + LocalTimeOfDay(t) + "\t?\n");

    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10}) {
        QTest::keyClick(list, key.key(), key.keyboardModifiers());
        EXPECT_TRUE(packets.PopupMenu()->isVisible()) << QKeySequence(key).toString().toStdString();
        packets.PopupMenu()->hide();
    }
}

// Receive threads queue rows for the window thread while the user clears the
// list now and then: afterwards every row still shows the store's packet at
// the same position.
TEST_F(PacketListTest, FloodFromAReceiveThreadKeepsRowsInStepWithTheStore)
{
    std::atomic<bool> done{false};
    std::thread receiver([this, &done] {
        for (int n = 1; n <= 4000; ++n)
            document.packetStore->Add(Packet(n, false, true, n));
        done = true;
    });
    int turns = 0;
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (++turns % 50 == 0)
            packets.OnClearList();
        // Clicks meanwhile bring the rows up to date before they are looked at.
        if (turns % 7 == 0) {
            const QRect first = packets.List()->visualRect(packets.List()->model()->index(0, 0));
            QTest::mouseClick(packets.List()->viewport(), Qt::LeftButton, {}, first.center());
        }
    }
    receiver.join();
    QApplication::processEvents();

    PacketStore& store = *document.packetStore;
    ASSERT_EQ(Rows(), store.Count());
    for (int i = 0; i < store.Count(); ++i)
        ASSERT_EQ(Row(i)[6].toInt(), store.GetAt(i).payloadLength) << "row " << i;
}

// What a screen reader or a click meets while a flood arrives: the rows the
// view has been told about. Never more than the store holds, and the row
// numbers always run on by one from the top, so row i is the store's i.
TEST_F(PacketListTest, AFloodReadThroughTheModelNeverShowsMoreThanTheStoreHolds)
{
    QAbstractItemModel* model = packets.List()->model();
    int most = 0;
    int numberGaps = 0;
    auto read = [&] {
        const int rows = model->rowCount();
        most = std::max(most, rows);
        if (rows > 0) {
            const unsigned top = model->index(0, 0).data().toString().toUInt();
            const unsigned bottom = model->index(rows - 1, 0).data().toString().toUInt();
            numberGaps += bottom - top != static_cast<unsigned>(rows - 1);
        }
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, read);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, read);

    std::atomic<bool> done{false};
    std::thread receiver([this, &done] {
        for (int n = 1; n <= 30000; ++n)
            document.packetStore->Add(Packet(n, false, true, n));
        done = true;
    });
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        read();
    }
    receiver.join();
    QApplication::processEvents();
    read();
    EXPECT_LE(most, static_cast<int>(PacketStore::kLimit));
    EXPECT_EQ(numberGaps, 0);
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(999)[0], "30000");
}

// Paused under a flood from a receive thread: the list and the detail view
// stand still while the store goes on; a click meanwhile shows the row's own
// packet; on resume the list is the store as it is then, numbered on.
TEST_F(PacketListTest, PauseHoldsTheListWhileTheStoreGoesOn)
{
    std::atomic<int> added{0};
    std::atomic<bool> stop{false};
    std::thread receiver([this, &added, &stop] {
        for (int n = 1; !stop; ++n) {
            document.packetStore->Add(Packet(n, false, true, n % 30000));
            added = n;
        }
    });
    auto waitForMore = [&added](int more) {
        const int target = added + more;
        while (added < target)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    auto allRows = [this] {
        std::vector<QStringList> rows;
        for (int i = 0; i < packets.List()->GetItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 8; ++c)
                cells << packets.List()->GetItemText(i, c);
            rows.push_back(cells);
        }
        return rows;
    };
    auto source = [this] {
        for (const auto& [label, value] : info.VisibleFields())
            if (label == "Source:")
                return value;
        return QString();
    };

    waitForMore(3000);
    packets.SetPaused(true);
    EXPECT_TRUE(packets.IsPaused());
    const std::vector<QStringList> held = allRows();
    ASSERT_EQ(held.size(), 1000u);
    int modelChanges = 0;
    QAbstractItemModel* model = packets.List()->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, [&modelChanges] { ++modelChanges; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&modelChanges] { ++modelChanges; });

    const int addedAtPause = added;
    ReportListCtrl* list = packets.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(0, 0)).center());
    EXPECT_EQ(source(), held[0][2]) << "the top row's own packet, long gone from the store";
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(source(), held[999][2]);
    waitForMore(20000);
    EXPECT_GE(added - addedAtPause, 20000) << "the store kept taking packets";
    EXPECT_EQ(allRows(), held);
    EXPECT_EQ(modelChanges, 0);
    EXPECT_EQ(source(), held[999][2]) << "the detail view stands still too";

    stop = true;
    receiver.join();
    packets.SetPaused(false);
    EXPECT_FALSE(packets.IsPaused());
    PacketStore& store = *document.packetStore;
    ASSERT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(999)[0], QString::number(added.load())) << "numbered as if never paused";
    for (int i = 0; i < store.Count(); ++i)
        ASSERT_EQ(Row(i)[6].toInt(), store.GetAt(i).payloadLength) << "row " << i;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(0, 0)).center());
    EXPECT_EQ(source(), Row(0)[2]);
}

// Capture that could not start: the empty list says why in one line, grey,
// and tells a screen reader the same.
// A UDP socket of this process on loopback, and its port.
struct LoopbackSocket {
    LoopbackSocket()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd = -1;
    std::uint16_t port = 0;
};

// "name (PID)" of this process, as the Program column names it.
QString ThisProgram()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return QString::fromStdString(name) + QStringLiteral(" (") + QString::number(::getpid()) + QLatin1Char(')');
}

// The Program column follows Time and shows "…" until the row's flow is
// resolved, then the sender's program, changed once; its tooltip names both
// ends. A flow nobody resolves settles as "?", a packet of no flow at once.
TEST_F(PacketListTest, ProgramColumnWaitsThenNamesTheSenderOnce)
{
    QAbstractItemModel* model = packets.List()->model();
    EXPECT_EQ(model->headerData(CViewPacket::kProgramColumn, Qt::Horizontal).toString(), "Program");
    EXPECT_EQ(model->headerData(7, Qt::Horizontal).toString(), "Time");

    const LoopbackSocket socket;
    CapturedPacket sent = Packet(1, false, true);
    sent.flow = FlowOfPacket(17, {127, 0, 0, 1}, socket.port, {127, 0, 0, 1}, 9);
    CapturedPacket unowned = Packet(2, false, true);
    unowned.flow = FlowOfPacket(17, {127, 0, 0, 1}, 9, {127, 0, 0, 1}, 7);
    const CapturedPacket fromFile = Packet(3, false, true);
    document.packetStore->Add(sent);
    document.packetStore->Add(unowned);
    document.packetStore->Add(fromFile);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(packets.List()->GetItemText(0, CViewPacket::kProgramColumn), "\u2026")
        << "nobody has asked about the flow yet";
    EXPECT_EQ(packets.List()->GetItemText(1, CViewPacket::kProgramColumn), "\u2026");
    EXPECT_EQ(packets.List()->GetItemText(2, CViewPacket::kProgramColumn), "?");

    QSignalSpy changed(&packets.List()->Model(), &ReportListModel::CellsRedrawn);
    // As the intake does on the receive thread.
    const TrafficSample sample{sent.flow, 30, 0, 1};
    ASSERT_EQ(document.Programs().Count({&sample, 1}), 1u);
    const auto cell = [&](int row) { return model->index(row, CViewPacket::kProgramColumn).data().toString(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(0) != QStringLiteral("\u2026"); }, 5000));
    EXPECT_EQ(cell(0), ThisProgram());
    EXPECT_EQ(model->index(0, CViewPacket::kProgramColumn).data(Qt::ToolTipRole).toString(),
              "From: " + ThisProgram() + "\nTo: ?");
    const auto programChanges = [&] {
        return std::count_if(changed.begin(), changed.end(), [](const QList<QVariant>& signal) {
            return signal[0].toModelIndex().row() == 0 &&
                   signal[0].toModelIndex().column() == CViewPacket::kProgramColumn;
        });
    };
    EXPECT_EQ(programChanges(), 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(1) != QStringLiteral("\u2026"); },
                                static_cast<int>(CViewPacket::kProgramWaitMs) + 3000));
    EXPECT_EQ(cell(1), "?") << "never resolved: settles after the wait";
    packets.RunQueuedChanges();
    EXPECT_EQ(cell(0), ThisProgram()) << "a settled row keeps its program";
    EXPECT_EQ(programChanges(), 1);
}

// View > Names: addresses and ports read as their names where known; an
// address's tooltip names it either way. Clear List clears the traffic counts.
TEST_F(PacketListTest, NamesLearnedFromDnsShowInTooltipsAndWhenAsked)
{
    using testing::DnsBuilder;
    DnsBuilder reply(0x8180, 1, 1);
    reply.Name("peer.example").Question();
    reply.Name("peer.example").Record(1, {10, 9, 9, 9});
    const std::vector<std::uint8_t> payload = reply.Build();
    document.Programs().Peers().LearnFromPacket(17, 53, 40000, payload);

    document.packetStore->Add(Packet(1, false, true));
    QAbstractItemModel* model = packets.List()->model();
    EXPECT_EQ(Row(0)[4], "10.9.9.9");
    EXPECT_EQ(Row(0)[5], "53");
    EXPECT_EQ(model->index(0, 4).data(Qt::ToolTipRole).toString(), "peer.example (10.9.9.9)");
    EXPECT_FALSE(model->index(0, 2).data(Qt::ToolTipRole).isValid()) << "no name learned for 10.0.0.1";

    packets.SetShowNames(true);
    EXPECT_EQ(Row(0)[4], "peer.example");
    EXPECT_EQ(Row(0)[2], "10.0.0.1");
    const std::string service = document.Programs().Services().NameOf(53, 17);
    EXPECT_EQ(Row(0)[5], service.empty() ? QStringLiteral("53") : QString::fromStdString(service));
    EXPECT_EQ(model->index(0, 4).data(Qt::ToolTipRole).toString(), "peer.example (10.9.9.9)");
    packets.SetShowNames(false);
    EXPECT_EQ(Row(0)[4], "10.9.9.9");

    const PacketFlow flow = FlowOfPacket(17, {10, 0, 0, 1}, 5000, {10, 9, 9, 9}, 53);
    const TrafficSample sample{flow, 40, 1};
    document.Programs().Count(std::span<const TrafficSample>(&sample, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !document.Programs().TrafficRows(1).empty(); }, 5000))
        << "counted on the resolver's thread";
    packets.OnClearList();
    EXPECT_TRUE(document.Programs().TrafficRows(1).empty()) << "Clear List starts the counts again";
}

TEST(PacketListPlaceholder, SaysWhyCaptureIsOff)
{
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.captureSource = [] { return std::make_shared<test::RefusedCapture>(EACCES); };
    seams.captureAccess = [] { return CaptureAccess{"lena", Installation::Package}; };
    CViewDoc document(seams);
    CCreateContext context{&document};
    CViewPacket packets(nullptr, &context);
    const QString line =
        QStringLiteral("No capture: Permission denied. Fix: sudo adduser lena trawlet, then log out and log in again.");
    EXPECT_EQ(packets.List()->PlaceholderText(), line);
    EXPECT_EQ(packets.List()->accessibleDescription(), line);
}

}  // namespace
}  // namespace trawlet
