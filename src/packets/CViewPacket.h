#pragma once

#include <QFont>

#include <cstdint>

#include "packets/CapturedPacket.h"
#include "platform/RequestTarget.h"
#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

class QMenu;

namespace trawlet {

class CViewDoc;
class ReportListCtrl;

// The packet list: one row per packet in the store, oldest on top, in step
// with the store row for row. Starts capture when created and stops it when
// destroyed.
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

    // The store's change callback, on a receive thread: the row is added (or
    // the top row deleted) on the window thread while the caller waits.
    static void OnPacketStoreChanged(const CapturedPacket* packet);

    ReportListCtrl* List() const { return list; }
    QMenu* PopupMenu() const { return popup; }
    std::uint32_t RowCounter() const { return rowCounter; }

private:
    void OnKeyDown(int key);
    void OnRightClick(const QPoint& globalPos);
    // A change the store reported; dropped when a Clear has overtaken it.
    bool IsCurrent(std::uint64_t generation) const;

    CViewDoc* document;
    QFont font;
    ReportListCtrl* list;
    QMenu* popup;
    std::uint32_t rowCounter = 1;
    RequestTarget target;
};

}  // namespace trawlet
