#include "packets/CViewPacket.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/CViewDoc.h"
#include "programs/ProgramLabels.h"
#include "ui/ReportListCtrl.h"
#include "ui/WindowHandOff.h"

namespace trawlet {

CViewPacket::CViewPacket(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("Packets")), document(context ? context->document : nullptr),
      font(ControlFont()), list(new ReportListCtrl(this)), popup(new QMenu(this))
{
    list->setFont(font);
    list->setAccessibleName(QStringLiteral("Packets"));
    list->InsertColumns({{"#", 50},
                         {"Protocol", 60},
                         {"Source IP", 125},
                         {"Source Port", 50},
                         {"Destination IP", 125},
                         {"Destination Port", 50},
                         {"Size", 50},
                         {"Time", 85},
                         {"Program", 110}});
    list->SetFollowEnd(true);
    list->Model().SetCellSource([this](int row, int column) { return CellText(row, column); });
    list->Model().SetToolTipSource([this](int row, int column) { return ToolTipText(row, column); });
    programClock.start();
    programTimer.setInterval(250);
    connect(&programTimer, &QTimer::timeout, this, &CViewPacket::SettlePrograms);
    SetBody(list);
    newPackets.reserve(PacketStore::kLimit);
    runTimer.setSingleShot(true);
    connect(&runTimer, &QTimer::timeout, this, &CViewPacket::RunQueuedChanges);

    QAction* clear = popup->addAction(QStringLiteral("Clear List"));
    clear->setData(kClearListCommand);
    connect(clear, &QAction::triggered, this, &CViewPacket::OnClearList);
    QAction* copy = popup->addAction(QStringLiteral("Copy"));
    copy->setData(kCopyCommand);
    copy->setShortcut(QKeySequence::Copy);  // shown in the menu; the key itself is taken below
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &CViewPacket::OnCopy);
    // The list's own Ctrl+C copies one cell, and the keyboard's ways to the
    // context menu are taken before the list sees them.
    list->installEventFilter(this);

    connect(list, &ReportListCtrl::ItemClicked, this, &CViewPacket::ShowRow);
    connect(list, &ReportListCtrl::InputArriving, this, &CViewPacket::RunQueuedChanges);
    connect(list, &ReportListCtrl::KeyDown, this, &CViewPacket::OnKeyDown);
    connect(list, &ReportListCtrl::ItemRightClicked, this,
            [this](int, const QPoint& globalPos) { OnRightClick(globalPos); });

    if (document) {
        document->Register(this, "CViewPacket");
        // One wake per gathering, handed to this thread; never waited for.
        document->PacketRows().SetWake([this] { HandToWindowThread(this, [this] { ScheduleRun(); }); });
        document->StartCapture();
        // Capture that could not start leaves the list empty: it says why.
        list->SetPlaceholderText(QString::fromLocal8Bit(document->CaptureFailure().c_str()));
    }
}

CViewPacket::~CViewPacket()
{
    // Changes still gathered are dropped with the list; the receive threads
    // never wait for it, so ending capture cannot hang on it.
    closing = true;
    // The list outlives this object by a moment (a child, destroyed after
    // it): it asks this object for no more text.
    list->Model().SetCellSource({});
    list->Model().SetToolTipSource({});
    if (document) {
        document->StopCapture();
        document->PacketRows().SetWake({});
    }
}

QString CViewPacket::CellText(int row, int column)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowPackets.size())
        return {};
    const auto at = static_cast<std::size_t>(row);
    const PacketRow packet = PacketRow::Of(rowPackets[at]);
    switch (column) {
    case 0: return QString::number(rowNumbers[at]);
    case 1: {
        static const QString kProtocols[] = {QStringLiteral("???"), QStringLiteral("TCP"), QStringLiteral("UDP")};
        return packet.kind >= kNeither && packet.kind <= kUdp ? kProtocols[packet.kind] : kProtocols[kNeither];
    }
    case 2: return AddressText(rowPackets[at].ip->source, packet.sourceAddress);
    case 3: return PortText(packet.sourcePort, packet.kind);
    case 4: return AddressText(rowPackets[at].ip->destination, packet.destinationAddress);
    case 5: return PortText(packet.destinationPort, packet.kind);
    case 6: return QString::number(packet.payloadLength);
    case 7: return TimeText(packet.timestampNs);
    case kProgramColumn: {
        const RowProgram& program = rowPrograms[at];
        if (!program.settled || !document)
            return QStringLiteral("\u2026");
        const FlowLookup lookup{FlowState::Resolved, program.owners};
        return QString::fromStdString(
            LabelsOf(lookup, rowPackets[at].flow.senderIsA, document->Programs().Programs()).column);
    }
    default: return {};
    }
}

QString CViewPacket::ToolTipText(int row, int column)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowPackets.size() || !document)
        return {};
    const auto at = static_cast<std::size_t>(row);
    const CapturedPacket& packet = rowPackets[at];
    if ((column == 2 || column == 4) && packet.ip) {
        // The learned name always, with the address it stands for.
        const auto& address = column == 2 ? packet.ip->source : packet.ip->destination;
        const auto name = document->Programs().Peers().NameOf(PeerAddress::Ipv4(address));
        if (!name)
            return {};
        const PacketRow shown = PacketRow::Of(packet);
        return QString::fromStdString(*name) + QStringLiteral(" (") +
               QString::fromLatin1(column == 2 ? shown.sourceAddress : shown.destinationAddress) + QLatin1Char(')');
    }
    if (column == kProgramColumn) {
        const RowProgram& program = rowPrograms[at];
        if (!program.settled)
            return QStringLiteral("\u2026");
        const FlowLookup lookup{FlowState::Resolved, program.owners};
        return QString::fromStdString(LabelsOf(lookup, packet.flow.senderIsA, document->Programs().Programs()).tooltip);
    }
    return {};
}

QString CViewPacket::AddressText(const std::array<std::uint8_t, 4>& address, const char* shown) const
{
    if (showNames && document) {
        if (const auto name = document->Programs().Peers().NameOf(PeerAddress::Ipv4(address)))
            return QString::fromStdString(*name);
    }
    return QString::fromLatin1(shown);
}

QString CViewPacket::PortText(std::uint16_t port, int kind) const
{
    if (showNames && document && (kind == kTcp || kind == kUdp)) {
        const std::string name = document->Programs().Services().NameOf(port, kind == kTcp ? 6 : 17);
        if (!name.empty())
            return QString::fromStdString(name);
    }
    return QString::number(port);
}

void CViewPacket::SetShowNames(bool on)
{
    if (on == showNames)
        return;
    showNames = on;
    list->Model().AllTextsChanged();
}

void CViewPacket::SettlePrograms()
{
    // Paused, the rows stand still, their programs too; resumed, the turn
    // looks again.
    if (paused) {
        programTimer.stop();
        return;
    }
    const std::uint64_t first = rowsListed - rowPrograms.size();
    const qint64 now = programClock.elapsed();
    std::deque<std::uint64_t> still;
    // Rows of one flow come in runs: the flow is looked up once for its run.
    const PacketFlow* lastFlow = nullptr;
    FlowLookup lastLookup;
    for (const std::uint64_t listed : waiting) {
        if (listed < first)
            continue;  // gone from the top
        const auto at = static_cast<std::size_t>(listed - first);
        RowProgram& program = rowPrograms[at];
        const CapturedPacket& packet = rowPackets[at];
        // A packet of no socket here (one read from a file) has none to wait for.
        if (packet.flow.key.protocol != 0 && document && (lastFlow == nullptr || !(lastFlow->key == packet.flow.key))) {
            lastFlow = &packet.flow;
            lastLookup = document->Programs().Lookup(packet.flow);
        }
        const FlowLookup lookup = packet.flow.key.protocol != 0 && document ? lastLookup : FlowLookup{};
        if (lookup.state == FlowState::Resolved) {
            program.owners = lookup.owners;
        } else if (packet.flow.key.protocol != 0 && now - program.listedMs < kProgramWaitMs) {
            still.push_back(listed);
            continue;
        } else {
            program.owners = {kProgramNone, kProgramNone};
        }
        program.settled = true;
        list->Model().TextChanged(static_cast<int>(at), kProgramColumn);
    }
    waiting.swap(still);
    if (waiting.empty())
        programTimer.stop();
    else if (!programTimer.isActive())
        programTimer.start();
}

QString CViewPacket::TimeText(std::int64_t timestampNs)
{
    // Local time of day to the millisecond. The rows of one second share
    // their "HH:MM:SS.", so the calendar is asked once a second at most.
    const std::int64_t ms = std::max<std::int64_t>(timestampNs, 0) / 1'000'000;
    const std::int64_t second = ms / 1000;
    if (second != timeSecond) {
        const auto seconds = static_cast<std::time_t>(second);
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.", local.tm_hour, local.tm_min, local.tm_sec);
        timeText = QString::fromLatin1(text);
        timeSecond = second;
    }
    char millis[4];
    std::snprintf(millis, sizeof millis, "%03d", static_cast<int>(ms % 1000));
    return timeText + QLatin1StringView(millis);
}

std::uint32_t CViewPacket::NextRowNumber()
{
    const std::uint32_t number = rowCounter;
    ++rowsNumbered;
    if (++rowCounter == 4294967295u)
        rowCounter = 1;
    return number;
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
    if (closing || paused || !document || !document->packetStore)
        return;
    // Held still, the store holds every packet the feed has told of among
    // its newest 1000, so each new row gets its own packet; copying them
    // later, by position or by number, could meet the store moved on.
    document->packetStore->ReadHeld([this](const PacketStore::Held& held) {
        document->PacketRows().Take(held.Generation(), batch);
        newPackets.clear();
        std::uint64_t number = rowsNumbered + batch.numberedOnly;
        for (std::size_t i = 0; i < batch.rows.size(); ++i)
            newPackets.push_back(held.Numbered(++number));
    });
    for (std::size_t i = 0; i < batch.removeTop; ++i) {
        list->DeleteItem(0);
        rowPackets.pop_front();
        rowNumbers.pop_front();
        rowPrograms.pop_front();
    }
    for (std::size_t i = 0; i < batch.numberedOnly; ++i)
        NextRowNumber();
    const qint64 listedMs = programClock.elapsed();
    for (std::size_t i = 0; i < batch.rows.size(); ++i) {
        list->Model().AppendWithoutText();
        rowPackets.push_back(std::move(newPackets[i]));
        rowNumbers.push_back(NextRowNumber());
        rowPrograms.push_back({{}, listedMs, false});
        waiting.push_back(rowsListed++);
    }
    newPackets.clear();
    SettlePrograms();
    // Shown at once: the list's rows and those that hold their packets
    // stay the same rows, so a cell is always asked of the row it shows.
    list->Flush();
}

void CViewPacket::OnClearList()
{
    list->DeleteAllItems();
    PacketRing(PacketStore::kLimit).swap(rowPackets);
    FixedRing<std::uint32_t>(PacketStore::kLimit).swap(rowNumbers);
    FixedRing<RowProgram>(PacketStore::kLimit).swap(rowPrograms);
    rowsListed = 0;
    waiting.clear();
    programTimer.stop();
    rowCounter = 1;
    rowsNumbered = 0;
    if (document) {
        document->Programs().ClearTraffic();
        document->PacketRows().Clear();
        if (document->packetStore)
            document->packetStore->Clear();
    }
}

QString CViewPacket::SelectedRowText() const
{
    // As the view draws it: until the next flush the view still draws the
    // rows gone from the top, and counts them in its positions.
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return {};
    const QAbstractItemModel* model = list->model();
    QStringList titles, cells;
    for (int c = 0; c < model->columnCount(); ++c) {
        titles << model->headerData(c, Qt::Horizontal).toString();
        cells << selected.first().siblingAtColumn(c).data().toString();
    }
    return titles.join(QLatin1Char('\t')) + QLatin1Char('\n') + cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

void CViewPacket::OnCopy()
{
    const QString text = SelectedRowText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

bool CViewPacket::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return CPaneView::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    const bool menu = (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
                      (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    if (!copy && !menu)
        return CPaneView::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        if (copy)
            OnCopy();
        else
            OnMenuKey();
    }
    return true;
}

void CViewPacket::OnMenuKey()
{
    // Under the selected row, else at the list's top left.
    list->Flush();
    if (list->GetItemCount() == 0)
        return;
    const int row = list->GetSelectionMark();
    const QRect at = row >= 0 ? list->visualRect(list->model()->index(row, 0)) : QRect();
    const QPoint local = at.isValid() ? at.bottomLeft() : QPoint(0, 0);
    popup->popup(list->viewport()->mapToGlobal(local));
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
    ShowRow(position);
}

void CViewPacket::SetPaused(bool on)
{
    if (on == paused)
        return;
    if (on) {
        // The rows as they stand then, each with its packet.
        RunQueuedChanges();
        list->Flush();
        paused = true;
    } else {
        paused = false;
        RunQueuedChanges();
    }
}

CapturedPacket CViewPacket::PacketAtRow(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowPackets.size())
        return {};
    return rowPackets[static_cast<std::size_t>(row)];
}

void CViewPacket::ShowRow(int row)
{
    if (document)
        document->ShowPacket(PacketAtRow(row));
}

void CViewPacket::OnRightClick(const QPoint& globalPos)
{
    if (list->GetItemCount() > 0)
        popup->popup(globalPos);
}

}  // namespace trawlet
