#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "packets/PacketFeed.h"
#include "packets/PacketRing.h"
#include "packets/PacketStore.h"
#include "programs/FlowTable.h"
#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

class QMenu;

namespace trawlet {

class CViewDoc;
class ReportListCtrl;

// The packet list: one row per packet in the store, oldest on top, in step
// with the store row for row. Starts capture when created and stops it when
// destroyed.
//
// The rows come through the document's packet feed (PacketFeed), which wakes
// the view once per gathering; the view takes the feed at most as often as
// the list is shown (ReportListCtrl::kFlushesPerSecond): under a flood each
// turn then finds many changes, and the rows pushed out within a turn are
// never built. A row holds its packet and number, no text: the list asks
// for a cell's text when it paints the row (CellText), so a turn costs what
// shows on screen, not what was added.
//
// A row stands for one packet, not for a position in the store: the view
// keeps each row's packet (a copy sharing its parts) from the moment the row
// is built, taken from the store held still together with the feed, and a
// click, a key and Packet Info go by that. Positions in the store move with
// every packet stored meanwhile; the row's packet does not, and stays
// readable after the store has let it go, for as long as the row is listed.
//
// The Program column names the program behind each row's packet (see
// ProgramWatch): "…" while its flow is being resolved, then, once, the
// name, or "?" when none is known after kProgramWaitMs. A row keeps what it
// settled on, whatever becomes of its flow later. With names shown (View >
// Names), addresses and ports read as the names learned for them; an
// address's tooltip always gives its learned name.
//
// Paused, the list stands still: the feed keeps gathering (bounded, see
// PacketFeed) and is taken only on resume, which brings the list to the
// store as it is then, each row numbered as it would have been without the
// pause. Meanwhile a click or key shows the packet of the row as it stands.
class CViewPacket final : public CPaneView {
    Q_OBJECT

public:
    static constexpr int kClearListCommand = 32772;
    static constexpr int kCopyCommand = 57634;
    enum Kind { kNeither = PacketRow::kNeither, kTcp = PacketRow::kTcp, kUdp = PacketRow::kUdp };
    static constexpr int kProgramColumn = 8;
    static constexpr qint64 kProgramWaitMs = 3000;

    CViewPacket(QWidget* parent, CCreateContext* context);
    ~CViewPacket() override;

    void OnClearList();
    // Ctrl+C and "Copy": the selected row, as the list highlights it, as
    // tab-separated text, the column titles on the line before it, each line
    // ended by LF.
    void OnCopy();
    QString SelectedRowText() const;  // "" without a selected row

    // Carries out every change the feed has gathered; nothing while paused.
    void RunQueuedChanges();

    void SetPaused(bool paused);
    bool IsPaused() const { return paused; }
    // View > Names.
    void SetShowNames(bool on);
    bool ShowsNames() const { return showNames; }
    // Looks again at the rows whose program is not settled yet; on each
    // turn, and a few times a second while any waits.
    void SettlePrograms();
    // The packet a row stands for, or an empty one for no row.
    CapturedPacket PacketAtRow(int row) const;

    ReportListCtrl* List() const { return list; }
    QMenu* PopupMenu() const { return popup; }
    std::uint32_t RowCounter() const { return rowCounter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleRun();
    std::uint32_t NextRowNumber();               // counts up, wrapping to 1 before 4294967295
    QString TimeText(std::int64_t timestampNs);  // "HH:MM:SS.mmm", local
    QString CellText(int row, int column);       // of a listed row, made when asked
    QString ToolTipText(int row, int column);
    QString AddressText(const std::array<std::uint8_t, 4>& address, const char* shown) const;
    QString PortText(std::uint16_t port, int kind) const;
    void OnKeyDown(int key);
    void OnRightClick(const QPoint& globalPos);
    void OnMenuKey();
    void ShowRow(int row);

    CViewDoc* document;
    QFont font;
    ReportListCtrl* list;
    QMenu* popup;
    std::uint32_t rowCounter = 1;
    std::uint64_t rowsNumbered = 0;  // since the last Clear List, never wrapping: the store's numbers
    bool paused = false;
    std::int64_t timeSecond = -1;                              // the second timeText was made for
    QString timeText;                                          // its "HH:MM:SS."
    PacketRing rowPackets{PacketStore::kLimit};                // row i's packet at i
    FixedRing<std::uint32_t> rowNumbers{PacketStore::kLimit};  // and its number

    // A row's program, once settled (owners of both ends of its flow).
    struct RowProgram {
        FlowOwners owners;
        qint64 listedMs = 0;
        bool settled = false;
    };
    FixedRing<RowProgram> rowPrograms{PacketStore::kLimit};
    std::uint64_t rowsListed = 0;       // rows appended since the last Clear List
    std::deque<std::uint64_t> waiting;  // rows (by rowsListed's count) not settled yet
    QElapsedTimer programClock;
    QTimer programTimer;
    bool showNames = false;

    bool closing = false;
    QTimer runTimer;
    QElapsedTimer sinceRun;
    PacketFeed::Batch batch;                 // its room kept from turn to turn
    std::vector<CapturedPacket> newPackets;  // of batch.rows; its room kept too
};

}  // namespace trawlet
