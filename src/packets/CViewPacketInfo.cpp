#include "packets/CViewPacketInfo.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

#include "app/CViewDoc.h"
#include "packets/PacketDump.h"
#include "packets/PacketFieldTexts.h"
#include "ui/PaneAccessibility.h"
#include "ui/TransparentStatic.h"

namespace trawlet {

// Where a label and its value sit on the tab control, as left, top, right, bottom.
struct FieldPlace {
    const char* label;
    int labelRect[4];
    int valueRect[4];
};

namespace {

constexpr FieldPlace kIpPlaces[CViewPacketInfo::kIpFields] = {
    {"Version:", {5, 30, 80, 45}, {85, 30, 160, 45}},
    {"IHL:", {5, 50, 80, 65}, {85, 50, 160, 65}},
    {"Total Length:", {5, 70, 80, 85}, {85, 70, 160, 85}},
    {"ID:", {5, 90, 80, 105}, {85, 90, 160, 105}},
    {"TTL:", {5, 110, 80, 125}, {85, 110, 160, 125}},
    {"Protocol:", {5, 130, 80, 145}, {85, 130, 160, 145}},
    {"Checksum:", {5, 150, 80, 165}, {85, 150, 160, 165}},
    {"Precedence:", {170, 30, 245, 45}, {250, 30, 325, 45}},
    {"Delay:", {170, 50, 245, 65}, {250, 50, 325, 65}},
    {"Throughput:", {170, 70, 245, 85}, {250, 70, 325, 85}},
    {"Reliability:", {170, 90, 245, 105}, {250, 90, 325, 105}},
    {"Reserved:", {330, 30, 405, 45}, {410, 30, 485, 45}},
    // "Fargment" as the program has always labelled it: kept, do not correct.
    {"Don't Fargment:", {330, 50, 405, 65}, {410, 50, 485, 65}},
    {"More Fragments:", {330, 70, 405, 85}, {410, 70, 485, 85}},
    {"Fragment Offset:", {330, 90, 405, 105}, {410, 90, 485, 105}},
    {"Source:", {330, 110, 405, 125}, {410, 110, 500, 125}},
    {"Dest:", {330, 130, 405, 145}, {410, 130, 500, 145}},
};

constexpr FieldPlace kTcpPlaces[CViewPacketInfo::kTcpFields] = {
    {"Source Port:", {5, 30, 80, 45}, {85, 30, 160, 45}},
    {"Dest Port:", {5, 50, 80, 65}, {85, 50, 160, 65}},
    {"Data Offset:", {5, 70, 80, 85}, {85, 70, 160, 85}},
    {"Urgent Ptr:", {5, 90, 80, 105}, {85, 90, 160, 105}},
    {"Seq:", {5, 110, 80, 125}, {85, 110, 160, 125}},
    {"Ack:", {5, 130, 80, 145}, {85, 130, 160, 145}},
    {"Window:", {170, 30, 245, 45}, {250, 30, 325, 45}},
    {"Checksum:", {170, 50, 245, 65}, {250, 50, 325, 65}},
    {"Ctrl Urgent:", {330, 30, 405, 45}, {410, 30, 485, 45}},
    {"Ctrl Ack:", {330, 50, 405, 65}, {410, 50, 485, 65}},
    {"Ctrl Push:", {330, 70, 405, 85}, {410, 70, 485, 85}},
    {"Ctrl Reset:", {330, 90, 405, 105}, {410, 90, 485, 105}},
    {"Ctrl Syn:", {330, 110, 405, 125}, {410, 110, 485, 125}},
    {"Ctrl Fin:", {330, 130, 405, 145}, {410, 130, 485, 145}},
};

constexpr FieldPlace kUdpPlaces[CViewPacketInfo::kUdpFields] = {
    {"Source Port:", {5, 30, 80, 45}, {85, 30, 160, 45}},
    {"Dest Port:", {5, 50, 80, 65}, {85, 50, 160, 65}},
    {"Length:", {5, 70, 80, 85}, {85, 70, 160, 85}},
    {"Checksum:", {5, 90, 80, 105}, {85, 90, 160, 105}},
};

// The tab control's body: the page frame under the strip of tabs.
class TabPages final : public QWidget {
public:
    explicit TabPages(QWidget* parent) : QWidget(parent) {}
    QTabBar* tabs = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        const int top = tabs ? tabs->geometry().bottom() : 0;
        frame.rect = rect().adjusted(0, top, 0, 0);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    }
};

QRect FromLtrb(const int r[4])
{
    return QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1));
}

// The page frame and its tab strip as a screen reader finds them: the
// controls of the page on show, and a strip whose name stays put.
QAccessibleInterface* PageAccessibility(const QString&, QObject* object)
{
    if (auto* pages = dynamic_cast<TabPages*>(object))
        return new ShownChildrenAccessible(pages);
    auto* tabs = qobject_cast<QTabBar*>(object);
    if (tabs && dynamic_cast<TabPages*>(tabs->parent()))
        return new TabStripAccessible(tabs);
    return nullptr;
}

}  // namespace

CViewPacketInfo::CViewPacketInfo(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("Packet Info")), labelFont(ControlFont()),
      dumpFont(FontWithCellHeight(QStringLiteral("Courier"), 12)), units(labelFont)
{
    // Every label whole, and the longest address: the rest of the page
    // widens with them.
    for (const auto& [places, count] :
         {std::pair{kIpPlaces, kIpFields}, std::pair{kTcpPlaces, kTcpFields}, std::pair{kUdpPlaces, kUdpFields}}) {
        for (int i = 0; i < count; ++i) {
            const FieldPlace& place = places[i];
            units.Fit(QString::fromLatin1(place.label), place.labelRect[2] - place.labelRect[0], 1);
        }
    }
    units.Fit(QStringLiteral("255.255.255.255"), kIpPlaces[15].valueRect[2] - kIpPlaces[15].valueRect[0], 1);
    dumpFont.setStyleHint(QFont::Monospace);
    // Before any control is made: the first question a screen reader asks
    // about a control fixes its interface for good.
    static const bool accessibilityInstalled = (QAccessible::installFactory(PageAccessibility), true);
    (void)accessibilityInstalled;

    // The tab control: its strip of three pages, and the fields placed in its
    // own coordinates below the strip.
    auto* pages = new TabPages(this);
    tabControl = pages;
    tabs = new QTabBar(tabControl);
    pages->tabs = tabs;
    tabs->setFont(labelFont);
    tabs->addTab(QStringLiteral("IP Header"));
    tabs->addTab(QStringLiteral("TCP/UDP Header"));
    tabs->addTab(QStringLiteral("Data"));
    tabs->setCurrentIndex(kIpPage);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    tabs->setAccessibleName(QStringLiteral("Packet pages"));

    CreateFields(ipFields, kIpPlaces, true);
    CreateFields(tcpFields, kTcpPlaces, false);
    CreateFields(udpFields, kUdpPlaces, false);

    dumpArea = new QPlainTextEdit(tabControl);
    dumpArea->setFont(dumpFont);
    dumpArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The dump shows what was received: nothing to type into, but its text
    // can still be selected and copied with the keys, and Tab goes on to the
    // next control as everywhere else.
    dumpArea->setReadOnly(true);
    dumpArea->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dumpArea->setTabChangesFocus(true);
    dumpArea->setAccessibleName(QStringLiteral("Data"));
    dumpArea->move(units.X(5), units.Y(50));  // its size follows the pane's (resizeEvent)
    dumpArea->hide();

    // On the page frame, so that they leave the accessibility tree with their page.
    asciiButton = new QRadioButton(QStringLiteral("Ascii"), tabControl);
    hexButton = new QRadioButton(QStringLiteral("Hex"), tabControl);
    asciiButton->setGeometry(units.Rect(QRect(5, 45 - kTitleHeight, 40, 20)));
    hexButton->setGeometry(units.Rect(QRect(70, 45 - kTitleHeight, 45, 20)));
    for (QRadioButton* b : {asciiButton, hexButton}) {
        b->setFont(labelFont);
        // Our check mark is wider than the classic one: never cut the caption.
        b->resize(std::max(b->width(), b->sizeHint().width()), b->height());
        b->hide();
    }
    asciiButton->setChecked(true);

    connect(tabs, &QTabBar::currentChanged, this, [this](int page) { ShowTab(page); });
    connect(asciiButton, &QRadioButton::clicked, this, [this] { ShowTab(tabs->currentIndex()); });
    connect(hexButton, &QRadioButton::clicked, this, [this] { ShowTab(tabs->currentIndex()); });

    if (context && context->document)
        context->document->Register(this, "CPacketInfo");
}

CViewPacketInfo::~CViewPacketInfo() = default;

template <std::size_t N>
void CViewPacketInfo::CreateFields(std::array<Field, N>& fields, const FieldPlace* places, bool visible)
{
    for (std::size_t i = 0; i < N; ++i) {
        Field& f = fields[i];
        f.label = new TransparentStatic(tabControl);
        f.label->SetWindowText(QString::fromLatin1(places[i].label));
        f.label->setGeometry(units.Rect(FromLtrb(places[i].labelRect)));
        f.value = new TransparentStatic(tabControl);
        f.value->setGeometry(units.Rect(FromLtrb(places[i].valueRect)));
        // A screen reader reads the value with its field name: "Version: 4".
        f.label->setBuddy(f.value);
        for (TransparentStatic* s : {f.label, f.value}) {
            s->setFont(labelFont);
            s->setVisible(visible);
        }
    }
}

template <std::size_t N, std::size_t M>
void CViewPacketInfo::ShowFields(std::array<Field, N>& fields, const std::array<std::string, M>* values)
{
    static_assert(N == M);
    for (std::size_t i = 0; i < N; ++i) {
        fields[i].label->show();
        fields[i].value->show();
        if (values)
            fields[i].value->SetWindowText(QString::fromLocal8Bit((*values)[i].c_str()));
    }
}

void CViewPacketInfo::ShowPacket(const CapturedPacket* packet)
{
    if (packet == nullptr)
        return;
    shownPacket = *packet;
    ShowTab(tabs->currentIndex());
}

void CViewPacketInfo::ShowTab(int page)
{
    for (Field& f : ipFields) {
        f.label->hide();
        f.value->hide();
    }
    for (Field& f : tcpFields) {
        f.label->hide();
        f.value->hide();
    }
    for (Field& f : udpFields) {
        f.label->hide();
        f.value->hide();
    }
    asciiButton->hide();
    hexButton->hide();
    dumpArea->hide();

    const CapturedPacket* packet = shownPacket ? &*shownPacket : nullptr;
    switch (page) {
    case kIpPage: {
        // Without an IP header the values keep what they showed before.
        std::optional<std::array<std::string, kIpFields>> texts;
        if (packet && packet->ip)
            texts = IpValueTexts(*packet->ip);
        ShowFields(ipFields, texts ? &*texts : nullptr);
        break;
    }
    case kTransportPage:
        if (packet && packet->tcp) {
            const auto texts = TcpValueTexts(*packet->tcp);
            ShowFields(tcpFields, &texts);
        } else if (packet && packet->udp) {
            const auto texts = UdpValueTexts(*packet->udp);
            ShowFields(udpFields, &texts);
        }
        break;
    case kDataPage:
        asciiButton->show();
        hexButton->show();
        dumpArea->show();
        if (packet && packet->payload) {
            // One character per byte: Latin-1 keeps every byte value as itself.
            const std::string text =
                hexButton->isChecked() ? HexDumpText(*packet->payload, bytesPerLine) : AsciiDumpText(*packet->payload);
            QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // the edit control breaks lines at LF
            dumpArea->setPlainText(shown);
        }
        break;
    default: break;
    }
    // Other controls are on show now: the accessibility tree follows.
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(tabControl, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
}

void CViewPacketInfo::resizeEvent(QResizeEvent* event)
{
    CPaneView::resizeEvent(event);
    const int w = width(), h = height();
    tabControl->setGeometry(0, kTitleHeight, w, h - kTitleHeight);
    tabs->setGeometry(2, 2, std::min(w - 4, tabs->sizeHint().width()), tabs->sizeHint().height());
    dumpArea->setGeometry(units.X(5), units.Y(50), std::max(0, w - units.X(10)), std::max(0, h - units.Y(75)));
    bytesPerLine = HexBytesPerLine(w);
    if (tabs->currentIndex() == kDataPage)
        ShowTab(kDataPage);
}

std::vector<std::pair<QString, QString>> CViewPacketInfo::VisibleFields() const
{
    std::vector<std::pair<QString, QString>> out;
    auto collect = [&out](const auto& fields) {
        for (const Field& f : fields) {
            if (f.label->isVisibleTo(f.label->parentWidget()))
                out.emplace_back(f.label->GetWindowText(), f.value->GetWindowText());
        }
    };
    collect(ipFields);
    collect(tcpFields);
    collect(udpFields);
    return out;
}

}  // namespace trawlet
