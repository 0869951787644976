#pragma once

#include "ui/CPaneView.h"
#include "ui/PaneSplitter.h"

class QCheckBox;

namespace trawlet {

class CViewDoc;

// "Options": the packet-log and Wi-Fi-log switches, both off at start. The
// boxes are the only record of the settings on this side; each click is
// passed on at once.
class CViewOptions final : public CPaneView {
    Q_OBJECT

public:
    CViewOptions(QWidget* parent, CCreateContext* context);

    QCheckBox* PacketLoggingBox() const { return packetLogging; }
    QCheckBox* WifiLoggingBox() const { return wifiLogging; }

protected:
    void OnDraw(QPainter& painter) override;

private:
    CViewDoc* document;
    QCheckBox* packetLogging;
    QCheckBox* wifiLogging;
};

}  // namespace trawlet
