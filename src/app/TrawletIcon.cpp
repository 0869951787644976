/*
 * Draws the program icon with QPainter at any size, and builds a QIcon from pixmaps painted at 16,
 * 32, 48 and 64 pixels.
 */
#include "app/TrawletIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace trawlet {

void PaintTrawletIcon(QPainter& p, qreal s)
{
    // save and restore leave the caller's painter settings as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A net: a round frame with a mesh, and a packet caught in it.
    p.setBrush(QColor(0x1f, 0x5f, 0x8f));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
    // Each mesh line is a 24th of the size wide, and never thinner than 1: at 16 px it is 1, at 48
    // px it is 2.
    p.setPen(QPen(QColor(0xe8, 0xf1, 0xf8), std::max(1.0, s / 24)));
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(s * i / 4, s * 0.12), QPointF(s * i / 4, s * 0.88));
        p.drawLine(QPointF(s * 0.12, s * i / 4), QPointF(s * 0.88, s * i / 4));
    }
    p.setBrush(QColor(0xf2, 0xa9, 0x00));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(s * 0.52, s * 0.52, s * 0.22, s * 0.22));
    p.restore();
}

QIcon TrawletIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, so it is filled transparent first and the corners
        // outside the circle stay clear.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        PaintTrawletIcon(p, size);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace trawlet
