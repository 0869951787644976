/*
 * A QLabel that paints only its own single line of plain text in the palette's window-text colour,
 * keeping its accessible name equal to that text.
 */
#include "ui/TransparentStatic.h"

#include <QPainter>

namespace trawlet {

TransparentStatic::TransparentStatic(QWidget* parent, Qt::Alignment alignment) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setAlignment(alignment);
}

void TransparentStatic::SetWindowText(const QString& newText)
{
    // Setting the same text again is skipped, so neither the text nor the accessible name is set
    // again.
    if (newText == text())
        return;
    setText(newText);
    setAccessibleName(newText);
}

void TransparentStatic::paintEvent(QPaintEvent*)
{
    // Nothing is painted for an empty text, not even a background.
    if (text().isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

}  // namespace trawlet
