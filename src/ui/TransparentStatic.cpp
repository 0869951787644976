#include "ui/TransparentStatic.h"

#include <QPainter>

namespace trawlet {

TransparentStatic::TransparentStatic(QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent), alignment(alignment)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TransparentStatic::SetWindowText(const QString& newText)
{
    if (newText == text)
        return;
    text = newText;
    setAccessibleName(text);
    update();
}

void TransparentStatic::paintEvent(QPaintEvent*)
{
    if (text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(alignment) | Qt::TextSingleLine, text);
}

}  // namespace trawlet
