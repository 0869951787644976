#include "filters/CViewOptions.h"

#include <QCheckBox>
#include <QPainter>

#include "app/CViewDoc.h"
#include "ui/DialogUnits.h"

namespace trawlet {

CViewOptions::CViewOptions(QWidget* parent, CCreateContext* context)
    : CPaneView(parent, QStringLiteral("Options")), document(context ? context->document : nullptr),
      packetLogging(new QCheckBox(QStringLiteral("Enable Packet Logging"), this)),
      wifiLogging(new QCheckBox(QStringLiteral("Enable Wifi Logging"), this))
{
    // Fixed places, whatever the pane's size, in the control font's measure;
    // a box is never narrower than its caption.
    const QFont font = ControlFont();
    const DialogUnits units(font);
    packetLogging->setGeometry(units.Rect(QRect(5, 25, 145, 15)));
    wifiLogging->setGeometry(units.Rect(QRect(5, 45, 145, 15)));
    for (QCheckBox* box : {packetLogging, wifiLogging}) {
        box->setFont(font);
        box->resize(std::max(box->width(), box->sizeHint().width()), std::max(box->height(), box->sizeHint().height()));
    }
    connect(packetLogging, &QCheckBox::clicked, this, [this](bool checked) {
        if (document)
            document->SetPacketLogging(checked);
    });
    connect(wifiLogging, &QCheckBox::clicked, this, [this](bool checked) {
        if (document)
            document->SetWifiLogging(checked);
    });
}

void CViewOptions::OnDraw(QPainter& painter)
{
    // No control covers this pane's body: it shows the button face.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    CPaneView::OnDraw(painter);
}

}  // namespace trawlet
