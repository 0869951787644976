#include "packets/CViewPacket.h"

#include <QAction>
#include <QMenu>

#include "app/CViewDoc.h"
#include "platform/WindowRequests.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {

CViewPacket::CViewPacket(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("Packets")),
      document(context ? context->document : nullptr),
      font(ControlFont()),
      list(new ReportListCtrl(this)),
      popup(new QMenu(this))
{
    list->setFont(font);
    list->setAccessibleName(QStringLiteral("Packets"));
    list->InsertColumns({{"#", 50},
                         {"Protocol", 60},
                         {"Source IP", 125},
                         {"Source Port", 50},
                         {"Destination IP", 125},
                         {"Destination Port", 50},
                         {"Size", 50}});
    list->SetFollowEnd(true);
    SetBody(list);

    QAction* clear = popup->addAction(QStringLiteral("Clear List"));
    clear->setData(kClearListCommand);
    connect(clear, &QAction::triggered, this, &CViewPacket::OnClearList);

    connect(list, &ReportListCtrl::ItemClicked, this, [this](int row) {
        if (document)
            document->ShowPacketAt(row);
    });
    connect(list, &ReportListCtrl::KeyDown, this, &CViewPacket::OnKeyDown);
    connect(list, &ReportListCtrl::ItemRightClicked, this,
            [this](int, const QPoint& globalPos) { OnRightClick(globalPos); });

    if (document) {
        document->Register(this, "CViewPacket");
        document->StartCapture();
    }
}

CViewPacket::~CViewPacket()
{
    // Rows still on their way from the receive threads find the list gone and
    // complete at once; then capture ends.
    target.Close();
    if (document)
        document->StopCapture();
}

void CViewPacket::AddPacketRow(int kind, const char* sourceAddress, std::uint16_t sourcePort,
                               const char* destinationAddress, std::uint16_t destinationPort,
                               std::int32_t payloadLength)
{
    static const QString kProtocols[] = {QStringLiteral("???"), QStringLiteral("TCP"), QStringLiteral("UDP")};
    const QString& protocol = kind >= kNeither && kind <= kUdp ? kProtocols[kind] : kProtocols[kNeither];
    list->InsertItem({QString::number(rowCounter), protocol, QString::fromLocal8Bit(sourceAddress),
                      QString::number(sourcePort), QString::fromLocal8Bit(destinationAddress),
                      QString::number(destinationPort), QString::number(payloadLength)});
    if (++rowCounter == 4294967295u)
        rowCounter = 1;
}

bool CViewPacket::IsCurrent(std::uint64_t generation) const
{
    return document && document->packetStore && document->packetStore->Generation() == generation;
}

void CViewPacket::OnPacketStoreChanged(const CapturedPacket* packet)
{
    CViewDoc* doc = theDocument;
    if (doc == nullptr || !doc->packetStore)
        return;
    auto* view = static_cast<CViewPacket*>(doc->Lookup("CViewPacket"));
    if (view == nullptr)
        return;
    const std::uint64_t generation = doc->packetStore->NotifyGeneration();
    if (packet == nullptr) {
        WindowRequests::Main().Call(view->target, [view, generation] {
            if (view->IsCurrent(generation))
                view->list->DeleteItem(0);
        });
        return;
    }
    int kind = kNeither;
    std::uint16_t sourcePort = 0, destinationPort = 0;
    if (packet->tcp) {
        kind = kTcp;
        sourcePort = packet->tcp->sourcePort;
        destinationPort = packet->tcp->destinationPort;
    } else if (packet->udp) {
        kind = kUdp;
        sourcePort = packet->udp->sourcePort;
        destinationPort = packet->udp->destinationPort;
    }
    WindowRequests::Main().Call(view->target, [&] {
        if (view->IsCurrent(generation))
            view->AddPacketRow(kind, packet->ip->sourceAddress, sourcePort, packet->ip->destinationAddress,
                               destinationPort, packet->payloadLength);
    });
}

void CViewPacket::OnClearList()
{
    list->DeleteAllItems();
    rowCounter = 1;
    if (document && document->packetStore)
        document->packetStore->Clear();
}

void CViewPacket::OnKeyDown(int key)
{
    // The row the key is about to select, worked out before the list moves.
    const int mark = list->GetSelectionMark();
    int position;
    switch (key) {
    case Qt::Key_Up: position = std::max(mark - 1, 0); break;
    case Qt::Key_Down: position = std::max(mark + 1, 0); break;
    case Qt::Key_Home: position = 0; break;
    case Qt::Key_End: position = std::max(list->GetItemCount() - 1, 0); break;
    default: return;
    }
    if (document)
        document->ShowPacketAt(position);
}

void CViewPacket::OnRightClick(const QPoint& globalPos)
{
    if (list->GetItemCount() > 0)
        popup->popup(globalPos);
}

}  // namespace trawlet
