#include "packets/CViewPacketInfo.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CViewDoc.h"
#include "packets/HeaderDecoders.h"
#include "support/OwnedBytes.h"
#include "ScriptedSeams.h"

namespace trawlet {
namespace {

CapturedPacket Packet(bool tcp, bool udp, std::initializer_list<std::uint8_t> payload)
{
    std::uint8_t ipBytes[20] = {0x45, 0xE0, 0, 60, 0, 7, 0x40, 0, 128, 6, 0x12, 0x34, 10, 0, 0, 1, 10, 0, 0, 2};
    CapturedPacket p;
    p.ip = std::make_shared<const IpHeaderInfo>(DecodeIpHeader(ipBytes));
    if (tcp) {
        std::uint8_t t[20] = {0, 80, 0xC3, 0x50, 0, 0, 1, 0, 0, 0, 0, 9, 0x50, 0x12, 0xFF, 0xFF, 0, 1, 0, 0};
        p.tcp = std::make_shared<const TcpHeaderInfo>(DecodeTcpHeader(t));
    }
    if (udp) {
        std::uint8_t u[8] = {0, 53, 0x13, 0x88, 0, 11, 0xAB, 0xCD};
        p.udp = std::make_shared<const UdpHeaderInfo>(DecodeUdpHeader(u));
    }
    p.payload = testing::OwnedBytes(payload);
    p.payloadLength = static_cast<std::int32_t>(payload.size());
    return p;
}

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
    PacketInfoTest() : view(nullptr, &context)
    {
        view.resize(510, 300);
        view.show();
    }
    CViewDoc document{test::ScriptedSeams()};
    CCreateContext context{&document};
    CViewPacketInfo view;
};

TEST_F(PacketInfoTest, RegistersUnderItsShortName)
{
    EXPECT_EQ(document.Lookup("CPacketInfo"), &view);
    EXPECT_EQ(document.Lookup("CViewPacketInfo"), nullptr);
}

TEST_F(PacketInfoTest, IpPageValues)
{
    const CapturedPacket p = Packet(true, false, {});
    view.ShowPacket(&p);
    const auto fields = view.VisibleFields();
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
    view.ShowPacket(&empty);
    EXPECT_EQ(Value(view, "Source:"), "10.0.0.1");
    view.ShowPacket(nullptr);
    EXPECT_EQ(Value(view, "TTL:"), "128");
}

TEST_F(PacketInfoTest, TransportPageFollowsThePacketKind)
{
    view.TabBar()->setCurrentIndex(CViewPacketInfo::kTransportPage);
    const CapturedPacket udp = Packet(false, true, {});
    view.ShowPacket(&udp);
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
    const CapturedPacket p = Packet(false, true, {0x48, 0x00, 0x49, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                                  0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D});
    view.ShowPacket(&p);
    view.TabBar()->setCurrentIndex(CViewPacketInfo::kDataPage);
    EXPECT_TRUE(view.AsciiButton()->isVisible());
    EXPECT_EQ(view.DumpArea()->toPlainText(), QString("H0IABCDEFGHIJKLM"));

    EXPECT_EQ(view.BytesPerLine(), 14);
    QTest::mouseClick(view.HexButton(), Qt::LeftButton);
    QStringList lines = view.DumpArea()->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "48 00 49 41 42 43 44 45 46 47 48 49 4A 4B | H.IABCDEFGHIJK");
    EXPECT_EQ(lines[1], "4C 4D " + QString(36, ' ') + "| LM");

    view.resize(210, 300);  // 4 bytes a line
    lines = view.DumpArea()->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "48 00 49 41 | H.IA");

    // A packet without payload leaves the dump as it was.
    CapturedPacket noPayload = Packet(false, true, {});
    noPayload.payload.reset();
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
    QTest::mouseClick(view.TabBar(), Qt::LeftButton, {}, view.TabBar()->tabRect(CViewPacketInfo::kDataPage).center());
    ASSERT_EQ(view.TabBar()->currentIndex(), CViewPacketInfo::kDataPage);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(view.DumpArea()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(QApplication::focusWidget(), view.DumpArea());

    QTest::keyClicks(view.DumpArea(), "xy");
    QTest::keyClick(view.DumpArea(), Qt::Key_Backspace);
    QTest::keyClick(view.DumpArea(), Qt::Key_Return);
    EXPECT_EQ(view.DumpArea()->toPlainText(), "AB");
    QTest::keyClick(view.DumpArea(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.DumpArea()->textCursor().selectedText(), "AB");

    QTest::keyClick(view.DumpArea(), Qt::Key_Tab);
    EXPECT_EQ(view.DumpArea()->toPlainText(), "AB") << "no tab typed";
    EXPECT_NE(QApplication::focusWidget(), view.DumpArea()) << "the focus moved on";
}

}  // namespace
}  // namespace trawlet
