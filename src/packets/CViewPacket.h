#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <cstdint>
#include <mutex>
#include <vector>

#include "packets/CapturedPacket.h"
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
// The receive threads do not wait for each row: they queue the change and
// the window thread carries out everything queued in one go. Waiting for the
// window thread per packet caps a flood at the rate of thread hand-offs (on
// two cores, some ten thousand a second), far below what the listeners take
// in. The queue keeps the store's order, and a change that a Clear List has
// overtaken is dropped, so row i still shows the store's packet i. The
// window thread takes the queue at most as often as the list is shown
// (ReportListCtrl::kFlushesPerSecond): under a flood each turn then finds
// many changes, and the rows pushed out within a turn are never built.
class CViewPacket final : public CPaneView {
    Q_OBJECT

public:
    static constexpr int kClearListCommand = 32772;
    enum Kind { kNeither = 0, kTcp = 1, kUdp = 2 };

    CViewPacket(QWidget* parent, CCreateContext* context);
    ~CViewPacket() override;

    void AddPacketRow(int kind, const char* sourceAddress, std::uint16_t sourcePort,
                      const char* destinationAddress, std::uint16_t destinationPort, std::int32_t payloadLength);
    void OnClearList();

    // The store's change callback, on a receive thread: queues the row to add
    // (or the top row to delete) for the window thread.
    static void OnPacketStoreChanged(const CapturedPacket* packet);

    // Window thread: carries out every queued change.
    void RunQueuedChanges();

    ReportListCtrl* List() const { return list; }
    QMenu* PopupMenu() const { return popup; }
    std::uint32_t RowCounter() const { return rowCounter; }

private:
    // One change the store reported, as the window thread will carry it out.
    struct QueuedChange {
        std::uint64_t generation;  // the store's, when the change happened
        bool evictTop;
        int kind;
        char sourceAddress[24];
        char destinationAddress[24];
        std::uint16_t sourcePort;
        std::uint16_t destinationPort;
        std::int32_t payloadLength;
    };

    void Queue(const QueuedChange& change);
    void ScheduleRun();
    std::uint32_t NextRowNumber();  // counts up, wrapping to 1 before 4294967295
    void OnKeyDown(int key);
    void OnRightClick(const QPoint& globalPos);

    CViewDoc* document;
    QFont font;
    ReportListCtrl* list;
    QMenu* popup;
    std::uint32_t rowCounter = 1;

    std::mutex queueLock;
    std::vector<QueuedChange> queued;  // under queueLock
    bool runPosted = false;            // under queueLock
    bool closing = false;              // window thread only
    QTimer runTimer;                   // window thread only
    QElapsedTimer sinceRun;            // window thread only
    // Evictions carried out before the store reported them; window thread only.
    std::size_t evictionsAhead = 0;
};

}  // namespace trawlet
