#include "ui/CPaneView.h"

#include <QApplication>
#include <QPainter>

namespace trawlet {

CPaneView::CPaneView(QWidget* parent, const QString& title) : QWidget(parent), title(title)
{
    setAccessibleName(title);
}

QFont CPaneView::ControlFont()
{
    // Asked for by name; fontconfig substitutes what the machine has.
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

void CPaneView::SetBody(QWidget* newBody)
{
    body = newBody;
    if (body)
        body->setGeometry(0, kTitleHeight, width(), std::max(0, height() - kTitleHeight));
}

void CPaneView::OnDraw(QPainter& painter)
{
    const QRect strip(0, 0, width(), kTitleHeight);
    const QPalette& pal = palette();
    painter.fillRect(strip, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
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
