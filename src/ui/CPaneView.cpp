/*
 * Paints each pane's title strip and keeps one optional body widget below it. The static helpers
 * pick an installed substitute family and shrink its pixel size until the cell fits.
 */
#include "ui/CPaneView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace trawlet {

CPaneView::CPaneView(QWidget* parent, const QString& title) : QWidget(parent), title(title)
{
    setAccessibleName(title);
}

QFont CPaneView::ControlFont()
{
    // Asked for by name; the machine substitutes what it has.
    return FontWithCellHeight(QStringLiteral("MS Shell Dlg"), 12);
}

QFont CPaneView::FontWithCellHeight(const QString& family, int height)
{
    // fontconfig answers every name with some font, often a much wider one;
    // prefer a free font with the metrics of the one asked for.
    QString chosen = family;
    // The first installed substitute wins; with none installed, the asked-for name goes to QFont
    // unchanged.
    for (const QString& alike : QFont::substitutes(family)) {
        if (QFontDatabase::hasFamily(alike)) {
            chosen = alike;
            break;
        }
    }
    QFont font(chosen);
    font.setWeight(QFont::Normal);
    int pixels = height;
    // Starts at the target size and steps down while the cell is still taller. The pre-decrement
    // stops the loop once the size would reach 6, so the smallest size set is 7. Example: a target
    // of 12 whose 12-pixel cell measures 14 tries 11 next.
    do {
        font.setPixelSize(pixels);
    } while (QFontMetrics(font).height() > height && --pixels > 6);
    return font;
}

void CPaneView::SetBody(QWidget* newBody)
{
    body = newBody;
    // Sized at once so a body set after the pane already has a size still fills it; resizeEvent
    // repeats this on every resize.
    if (body)
        body->setGeometry(0, kTitleHeight, width(), std::max(0, height() - kTitleHeight));
}

void CPaneView::OnDraw(QPainter& painter)
{
    const QRect strip(0, 0, width(), kTitleHeight);
    const QPalette& pal = palette();
    painter.fillRect(strip, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
    // Light top and left edges with dark bottom and right edges give the strip its raised look.
    painter.drawLine(strip.topLeft(), strip.topRight());
    painter.drawLine(strip.topLeft(), strip.bottomLeft());
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(strip.bottomLeft(), strip.bottomRight());
    painter.drawLine(strip.topRight(), strip.bottomRight());
    painter.setFont(QApplication::font());
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(strip, Qt::AlignCenter | Qt::TextSingleLine, title);
}

void CPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnDraw(painter);
}

void CPaneView::resizeEvent(QResizeEvent*)
{
    if (body)
        body->setGeometry(0, kTitleHeight, width(), std::max(0, height() - kTitleHeight));
}

}  // namespace trawlet
