/*
 * Tests the packet detail view. A fixture builds a document and the view, shown at 510 by 300.
 * Each test passes a CapturedPacket made by Packet to ShowPacket, then reads the visible label and
 * value pairs, the dump area, or the accessibility tree. The tests cover the IP, transport and
 * data pages, and registration under a short name. They also cover the read-only dump, whose bytes
 * per line follow the view's width, and what a screen reader finds on the page frame and the tab
 * strip.
 */
#include "packets/CViewPacketInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "packets/HeaderDecoders.h"
#include "support/OwnedBytes.h"

namespace trawlet {
namespace {

// Decodes fixed IP header bytes, and TCP or UDP header bytes when asked, with the real decoders.
// Each result and the payload are attached to the packet through testing::Hold. payloadLength is
// the payload's size, so an empty list gives 0.
CapturedPacket Packet(bool tcp, bool udp, std::initializer_list<std::uint8_t> payload)
{
    std::uint8_t ipBytes[20] = {0x45, 0xE0, 0, 60, 0, 7, 0x40, 0, 128, 6, 0x12, 0x34, 10, 0, 0, 1, 10, 0, 0, 2};
    CapturedPacket p;
    p.ip = testing::Hold(p, std::make_shared<const IpHeaderInfo>(DecodeIpHeader(ipBytes)));
    if (tcp) {
        std::uint8_t t[20] = {0, 80, 0xC3, 0x50, 0, 0, 1, 0, 0, 0, 0, 9, 0x50, 0x12, 0xFF, 0xFF, 0, 1, 0, 0};
        p.tcp = testing::Hold(p, std::make_shared<const TcpHeaderInfo>(DecodeTcpHeader(t)));
    }
    if (udp) {
        std::uint8_t u[8] = {0, 53, 0x13, 0x88, 0, 11, 0xAB, 0xCD};
        p.udp = testing::Hold(p, std::make_shared<const UdpHeaderInfo>(DecodeUdpHeader(u)));
    }
    p.payload = testing::Hold(p, testing::OwnedBytes(payload));
    p.payloadLength = static_cast<std::int32_t>(payload.size());
    return p;
}

// Returns "<not shown>" when the current page has no such label, so a test can tell a missing
// field from an empty value.
QString Value(const CViewPacketInfo& view, const QString& label)
{
    for (const auto& [l, v] : view.VisibleFields()) {
        if (l == label)
            return v;
    }
    return QStringLiteral("<not shown>");
}

class PacketInfoTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order (document, context, then view), so context
    // already points at the document when the view is built.
    PacketInfoTest() : view(nullptr, &context)
    {
        // At this width the data page fits 14 bytes a line, as the dump test expects.
        view.resize(510, 300);
        view.show();
    }
    CViewDoc document{test::ScriptedSeams()};
    CCreateContext context{&document};
    CViewPacketInfo view;
};

TEST_F(PacketInfoTest, RegistersUnderItsShortName)
{
    // The document finds the view only under "CPacketInfo", not under its class name.
    EXPECT_EQ(document.Lookup("CPacketInfo"), &view);
    EXPECT_EQ(document.Lookup("CViewPacketInfo"), nullptr);
}

TEST_F(PacketInfoTest, IpPageValues)
{
    const CapturedPacket p = Packet(true, false, {});
    view.ShowPacket(&p);
    const auto fields = view.VisibleFields();
    // The IP page shows 17 label and value pairs for this packet.
    ASSERT_EQ(fields.size(), 17u);
    EXPECT_EQ(Value(view, "Version:"), "4");
    EXPECT_EQ(Value(view, "Total Length:"), "60");
    EXPECT_EQ(Value(view, "Precedence:"), "Network Control");
    EXPECT_EQ(Value(view, "Don't Fargment:"), "Yes");
    EXPECT_EQ(Value(view, "More Fragments:"), "No");
    EXPECT_EQ(Value(view, "Source:"), "10.0.0.1");
    EXPECT_EQ(Value(view, "Dest:"), "10.0.0.2");

    // The empty record of a row with no packet leaves the values as they were.
    const CapturedPacket empty;
    // An empty record and a null pointer both leave the earlier packet's values on the page.
    view.ShowPacket(&empty);
    EXPECT_EQ(Value(view, "Source:"), "10.0.0.1");
    view.ShowPacket(nullptr);
    EXPECT_EQ(Value(view, "TTL:"), "128");
}

TEST_F(PacketInfoTest, TransportPageFollowsThePacketKind)
{
    // The page is chosen before any packet is shown, so its fields must follow each packet's kind
    // as packets change.
    view.TabBar()->setCurrentIndex(CViewPacketInfo::kTransportPage);
    const CapturedPacket udp = Packet(false, true, {});
    view.ShowPacket(&udp);
    // A UDP header gives 4 fields and a TCP header 14. Length belongs only to UDP, so it
    // disappears with TCP.
    EXPECT_EQ(view.VisibleFields().size(), 4u);
    EXPECT_EQ(Value(view, "Length:"), "11");
    EXPECT_EQ(Value(view, "Dest Port:"), "5000");

    const CapturedPacket tcp = Packet(true, false, {});
    view.ShowPacket(&tcp);
    EXPECT_EQ(view.VisibleFields().size(), 14u);
    EXPECT_EQ(Value(view, "Seq:"), "256");
    EXPECT_EQ(Value(view, "Ctrl Syn:"), "Yes");
    EXPECT_EQ(Value(view, "Ctrl Push:"), "No");
    EXPECT_EQ(Value(view, "Length:"), "<not shown>");

    const CapturedPacket bare = Packet(false, false, {});
    view.ShowPacket(&bare);
    EXPECT_TRUE(view.VisibleFields().empty()) << "a packet without transport header shows nothing";
}

TEST_F(PacketInfoTest, DataPageDumpsAndRecutsOnResize)
{
    // 16 payload bytes. In Ascii mode the zero byte shows as 0; in the Hex text column it shows as
    // a dot.
    const CapturedPacket p = Packet(
        false, true, {0x48, 0x00, 0x49, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D});
    view.ShowPacket(&p);
    view.TabBar()->setCurrentIndex(CViewPacketInfo::kDataPage);
    EXPECT_TRUE(view.AsciiButton()->isVisible());
    EXPECT_EQ(view.DumpArea()->toPlainText(), QString("H0IABCDEFGHIJKLM"));

    EXPECT_EQ(view.BytesPerLine(), 14);
    QTest::mouseClick(view.HexButton(), Qt::LeftButton);
    QStringList lines = view.DumpArea()->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "48 00 49 41 42 43 44 45 46 47 48 49 4A 4B | H.IABCDEFGHIJK");
    // 16 bytes at 14 a line leave 2 bytes on the second line. The 12 absent bytes take 3
    // characters each ("XX "), so 36 spaces keep the bar aligned.
    EXPECT_EQ(lines[1], "4C 4D " + QString(36, ' ') + "| LM");

    // At this width 4 bytes fit on a line, so the 16 bytes make 4 lines.
    view.resize(210, 300);  // 4 bytes a line
    lines = view.DumpArea()->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "48 00 49 41 | H.IA");

    // A packet without payload leaves the dump as it was.
    CapturedPacket noPayload = Packet(false, true, {});
    // A null payload with a negative length; the dump keeps its 4 lines.
    noPayload.payload = nullptr;
    noPayload.payloadLength = -8;
    view.ShowPacket(&noPayload);
    EXPECT_EQ(view.DumpArea()->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 4);
}

// The dump is for reading: keys that would edit it change nothing, the
// keyboard still selects its text, and Tab goes on to the next control.
TEST_F(PacketInfoTest, DumpIsReadOnlyAndTabMovesOn)
{
    const CapturedPacket p = Packet(false, true, {0x41, 0x42});
    view.ShowPacket(&p);
    // Switches to the Data page by clicking the centre of its tab.
    QTest::mouseClick(view.TabBar(), Qt::LeftButton, {}, view.TabBar()->tabRect(CViewPacketInfo::kDataPage).center());
    ASSERT_EQ(view.TabBar()->currentIndex(), CViewPacketInfo::kDataPage);
    view.activateWindow();
    // Key events reach the focus widget only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(view.DumpArea()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(QApplication::focusWidget(), view.DumpArea());

    // Typed characters, Backspace and Return all leave the text "AB" unchanged.
    QTest::keyClicks(view.DumpArea(), "xy");
    QTest::keyClick(view.DumpArea(), Qt::Key_Backspace);
    QTest::keyClick(view.DumpArea(), Qt::Key_Return);
    EXPECT_EQ(view.DumpArea()->toPlainText(), "AB");
    QTest::keyClick(view.DumpArea(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.DumpArea()->textCursor().selectedText(), "AB");

    // Tab moves the focus to the next control instead of inserting a tab character.
    QTest::keyClick(view.DumpArea(), Qt::Key_Tab);
    EXPECT_EQ(view.DumpArea()->toPlainText(), "AB") << "no tab typed";
    EXPECT_NE(QApplication::focusWidget(), view.DumpArea()) << "the focus moved on";
}

// What a screen reader finds on the page frame, child by child: a value
// labelled by its field reads as "Field: value".
QStringList ReadOut(const CViewPacketInfo& view)
{
    // The tab bar's parent is the page frame, whose accessible children are the visible controls.
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(view.TabBar()->parentWidget());
    QStringList out;
    for (int i = 0; i < pages->childCount(); ++i) {
        QAccessibleInterface* child = pages->child(i);
        QString text = child->text(QAccessible::Name);
        const auto labels = child->relations(QAccessible::Label);
        // A child with a Label relation is read with its label's name first, so "Version:" and "4"
        // become "Version: 4".
        if (!labels.isEmpty())
            text = labels.front().first->text(QAccessible::Name) + " " + text;
        out << text;
    }
    return out;
}

// Counts the lines containing ": ", which is the number of values read together with their field
// label.
int LabelledCount(const QStringList& readOut)
{
    return static_cast<int>(std::count_if(readOut.begin(), readOut.end(),
                                          [](const QString& line) { return line.contains(QStringLiteral(": ")); }));
}

TEST_F(PacketInfoTest, ScreenReadersReadEachValueByItsFieldAndOnlyThePageOnShow)
{
    const CapturedPacket p = Packet(true, false, {0x41});
    view.ShowPacket(&p);
    QStringList read = ReadOut(view);
    EXPECT_TRUE(read.contains("Version: 4"));
    EXPECT_TRUE(read.contains("Don't Fargment: Yes"));
    EXPECT_TRUE(read.contains("Dest: 10.0.0.2"));
    EXPECT_EQ(LabelledCount(read), CViewPacketInfo::kIpFields);
    // Fields on hidden pages are not exposed, so only the current page's fields are counted.
    EXPECT_FALSE(read.contains("Seq:")) << "the TCP page is behind";
    EXPECT_FALSE(read.contains("Ascii"));

    view.TabBar()->setCurrentIndex(CViewPacketInfo::kTransportPage);
    read = ReadOut(view);
    EXPECT_TRUE(read.contains("Seq: 256"));
    EXPECT_EQ(LabelledCount(read), CViewPacketInfo::kTcpFields);
    EXPECT_FALSE(read.contains("Version:"));

    view.TabBar()->setCurrentIndex(CViewPacketInfo::kDataPage);
    read = ReadOut(view);
    // The data page exposes exactly these four children, in this order.
    EXPECT_EQ(read, (QStringList{"Packet pages", "Data", "Ascii", "Hex"}));

    // The field name is a label for its value, the value a label's buddy.
    QAccessibleInterface* version = nullptr;
    view.TabBar()->setCurrentIndex(CViewPacketInfo::kIpPage);
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(view.TabBar()->parentWidget());
    for (int i = 0; i < pages->childCount() && version == nullptr; ++i) {
        if (pages->child(i)->text(QAccessible::Name) == "Version:")
            version = pages->child(i);
    }
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->role(), QAccessible::StaticText);
    // The Labelled relation runs from the label to the value it names, the reverse of the Label
    // relation used in ReadOut.
    const auto named = version->relations(QAccessible::Labelled);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.front().first->text(QAccessible::Name), "4");
}

// The strip keeps one name whichever page is on show; its tabs are read by
// their own names, the current one selected, and pressing one turns to it.
TEST_F(PacketInfoTest, TabStripHasAFixedNameAndReadableTabs)
{
    // The strip is the tab bar itself, with one child for each of its three tabs.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(view.TabBar());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    ASSERT_EQ(strip->childCount(), 3);
    for (int page : {CViewPacketInfo::kIpPage, CViewPacketInfo::kTransportPage, CViewPacketInfo::kDataPage}) {
        view.TabBar()->setCurrentIndex(page);
        EXPECT_EQ(strip->text(QAccessible::Name), "Packet pages");
        QStringList tabs;
        for (int i = 0; i < strip->childCount(); ++i) {
            QAccessibleInterface* tab = strip->child(i);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(strip->indexOfChild(tab), i);
            EXPECT_EQ(tab->parent(), strip);
            tabs << tab->text(QAccessible::Name) + (tab->state().selected ? "*" : "");
            // Each tab's accessible rectangle has the size of its drawn tab.
            EXPECT_EQ(tab->rect().size(), view.TabBar()->tabRect(i).size());
        }
        const QStringList names{"IP Header", "TCP/UDP Header", "Data"};
        QStringList expected = names;
        // Only the current tab carries the selected state, marked here with "*".
        expected[page] += "*";
        EXPECT_EQ(tabs, expected);
    }
    QAccessibleInterface* ipTab = strip->child(CViewPacketInfo::kIpPage);
    // The accessible press action turns the page just as a click would, and the page then shows
    // the kIpFields fields.
    ipTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.TabBar()->currentIndex(), CViewPacketInfo::kIpPage);
    EXPECT_EQ(view.VisibleFields().size(), static_cast<std::size_t>(CViewPacketInfo::kIpFields));
}

}  // namespace
}  // namespace trawlet
