#include "packets/CViewPacket.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>
#include <cstring>

#include "app/CViewDoc.h"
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
    runTimer.setSingleShot(true);
    connect(&runTimer, &QTimer::timeout, this, &CViewPacket::RunQueuedChanges);

    QAction* clear = popup->addAction(QStringLiteral("Clear List"));
    clear->setData(kClearListCommand);
    connect(clear, &QAction::triggered, this, &CViewPacket::OnClearList);

    connect(list, &ReportListCtrl::ItemClicked, this, [this](int row) {
        if (document)
            document->ShowPacketAt(row);
    });
    connect(list, &ReportListCtrl::InputArriving, this, &CViewPacket::RunQueuedChanges);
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
    // Changes still queued are dropped with the list; the receive threads
    // never wait for it, so ending capture cannot hang on it.
    closing = true;
    if (document)
        document->StopCapture();
}

void CViewPacket::AddPacketRow(int kind, const char* sourceAddress, std::uint16_t sourcePort,
                               const char* destinationAddress, std::uint16_t destinationPort,
                               std::int32_t payloadLength)
{
    static const QString kProtocols[] = {QStringLiteral("???"), QStringLiteral("TCP"), QStringLiteral("UDP")};
    const QString& protocol = kind >= kNeither && kind <= kUdp ? kProtocols[kind] : kProtocols[kNeither];
    list->InsertItem({QString::number(NextRowNumber()), protocol, QString::fromLocal8Bit(sourceAddress),
                      QString::number(sourcePort), QString::fromLocal8Bit(destinationAddress),
                      QString::number(destinationPort), QString::number(payloadLength)});
}

std::uint32_t CViewPacket::NextRowNumber()
{
    const std::uint32_t number = rowCounter;
    if (++rowCounter == 4294967295u)
        rowCounter = 1;
    return number;
}

void CViewPacket::OnPacketStoreChanged(const CapturedPacket* packet)
{
    CViewDoc* doc = theDocument;
    if (doc == nullptr || !doc->packetStore)
        return;
    auto* view = static_cast<CViewPacket*>(doc->Lookup("CViewPacket"));
    if (view == nullptr)
        return;
    QueuedChange change{};
    change.generation = doc->packetStore->NotifyGeneration();
    change.evictTop = packet == nullptr;
    if (packet != nullptr) {
        change.kind = kNeither;
        if (packet->tcp) {
            change.kind = kTcp;
            change.sourcePort = packet->tcp->sourcePort;
            change.destinationPort = packet->tcp->destinationPort;
        } else if (packet->udp) {
            change.kind = kUdp;
            change.sourcePort = packet->udp->sourcePort;
            change.destinationPort = packet->udp->destinationPort;
        }
        std::memcpy(change.sourceAddress, packet->ip->sourceAddress, sizeof change.sourceAddress);
        std::memcpy(change.destinationAddress, packet->ip->destinationAddress, sizeof change.destinationAddress);
        change.payloadLength = packet->payloadLength;
    }
    view->Queue(change);
}

void CViewPacket::Queue(const QueuedChange& change)
{
    bool post = false;
    {
        std::lock_guard guard(queueLock);
        queued.push_back(change);
        post = !runPosted;
        runPosted = true;
    }
    // One wake for a whole burst. The view outlives every receive thread
    // (it stops capture before it goes), and Qt drops the posted call with it.
    if (post)
        QMetaObject::invokeMethod(this, [this] { ScheduleRun(); }, Qt::QueuedConnection);
}

void CViewPacket::ScheduleRun()
{
    if (runTimer.isActive())
        return;
    constexpr qint64 frameMs = 1000 / ReportListCtrl::kFlushesPerSecond;
    const qint64 since = sinceRun.isValid() ? sinceRun.elapsed() : frameMs;
    runTimer.start(static_cast<int>(std::max<qint64>(0, frameMs - since)));
}

void CViewPacket::RunQueuedChanges()
{
    runTimer.stop();
    sinceRun.start();
    std::vector<QueuedChange> changes;
    {
        std::lock_guard guard(queueLock);
        changes.swap(queued);
        runPosted = false;
    }
    if (closing || !document || !document->packetStore)
        return;
    // A change from before the last Clear List: both were emptied since.
    const std::uint64_t generation = document->packetStore->Generation();
    std::erase_if(changes, [generation](const QueuedChange& c) { return c.generation != generation; });

    // Every eviction takes the top row, so carrying them all out before the
    // additions gives the same rows as carrying the changes out in order;
    // done this way, no reader (a screen reader, a click) ever sees the list
    // above the store's limit. The store reports an eviction just after the
    // addition that caused it, so a batch can end between the two: when the
    // additions would take the list past the limit, that eviction is certain
    // and is carried out now, its report skipped when it comes.
    std::size_t additions = 0, evictions = 0;
    for (const QueuedChange& c : changes)
        ++(c.evictTop ? evictions : additions);
    const std::size_t early = std::min(evictionsAhead, evictions);
    evictionsAhead -= early;
    evictions -= early;
    const std::size_t existing = static_cast<std::size_t>(list->GetItemCount());
    const std::size_t rows = existing + additions;
    std::size_t removals = std::min(evictions, rows);
    if (rows - removals > PacketStore::kLimit) {
        evictionsAhead += rows - removals - PacketStore::kLimit;
        removals = rows - PacketStore::kLimit;
    }
    for (std::size_t i = 0; i < std::min(removals, existing); ++i)
        list->DeleteItem(0);
    // A new row that goes within the same batch is only counted: under a
    // flood that spares building most rows only to delete them again.
    std::size_t unbuilt = removals > existing ? removals - existing : 0;
    for (const QueuedChange& c : changes) {
        if (c.evictTop)
            continue;
        if (unbuilt > 0) {
            --unbuilt;
            NextRowNumber();
        } else {
            AddPacketRow(c.kind, c.sourceAddress, c.sourcePort, c.destinationAddress, c.destinationPort,
                         c.payloadLength);
        }
    }
}

void CViewPacket::OnClearList()
{
    list->DeleteAllItems();
    rowCounter = 1;
    evictionsAhead = 0;  // the store, emptied too, evicts nothing it owed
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
    // The list moves from its focus row, which can differ from the selected
    // one (tabbing in sets it, Ctrl+click deselects under it): start it from
    // the selected row too, so that it lands on the packet shown. Without a
    // focus row any move lands on row 0, End included, so End gets one.
    QItemSelectionModel* selection = list->selectionModel();
    if (mark >= 0)
        selection->setCurrentIndex(list->model()->index(mark, 0), QItemSelectionModel::NoUpdate);
    else if (key == Qt::Key_End && list->GetItemCount() > 0)
        selection->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    else
        selection->clearCurrentIndex();
    if (document)
        document->ShowPacketAt(position);
}

void CViewPacket::OnRightClick(const QPoint& globalPos)
{
    if (list->GetItemCount() > 0)
        popup->popup(globalPos);
}

}  // namespace trawlet
