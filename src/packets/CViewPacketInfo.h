#pragma once

#include <QFont>

#include <array>
#include <optional>

#include "packets/CapturedPacket.h"
#include "ui/CPaneView.h"
#include "ui/DialogUnits.h"
#include "ui/PaneSplitter.h"

class QPlainTextEdit;
class QRadioButton;
class QTabBar;

namespace trawlet {

class TransparentStatic;

// One packet field by field on three pages: the IP header, the TCP or UDP
// header, and the payload as text or hex dump. Keeps its own copy of the
// packet (sharing its parts), so it stays readable after the store lets go.
class CViewPacketInfo final : public CPaneView {
    Q_OBJECT

public:
    enum Page { kIpPage = 0, kTransportPage = 1, kDataPage = 2 };
    static constexpr int kIpFields = 17, kTcpFields = 14, kUdpFields = 4;

    CViewPacketInfo(QWidget* parent, CCreateContext* context);
    ~CViewPacketInfo() override;

    void ShowPacket(const CapturedPacket* packet);
    void ShowTab(int page);

    // For tests and the accessibility tree.
    QTabBar* TabBar() const { return tabs; }
    QRadioButton* AsciiButton() const { return asciiButton; }
    QRadioButton* HexButton() const { return hexButton; }
    QPlainTextEdit* DumpArea() const { return dumpArea; }
    int BytesPerLine() const { return bytesPerLine; }
    // The visible labels with their values, in field order.
    std::vector<std::pair<QString, QString>> VisibleFields() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        TransparentStatic* label;
        TransparentStatic* value;
    };
    template <std::size_t N>
    void CreateFields(std::array<Field, N>& fields, const struct FieldPlace* places, bool visible);
    template <std::size_t N, std::size_t M>
    static void ShowFields(std::array<Field, N>& fields, const std::array<std::string, M>* values);

    QFont labelFont;
    QFont dumpFont;
    DialogUnits units;  // of the label font, wide enough for every label
    QWidget* tabControl = nullptr;
    QTabBar* tabs = nullptr;
    QRadioButton* asciiButton = nullptr;
    QRadioButton* hexButton = nullptr;
    int bytesPerLine = 0;
    std::optional<CapturedPacket> shownPacket;
    std::array<Field, kIpFields> ipFields{};
    std::array<Field, kTcpFields> tcpFields{};
    std::array<Field, kUdpFields> udpFields{};
    QPlainTextEdit* dumpArea = nullptr;
};

}  // namespace trawlet
