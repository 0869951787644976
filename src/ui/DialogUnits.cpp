#include "ui/DialogUnits.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace trawlet {

DialogUnits::DialogUnits(const QFont& font) : font(font)
{
    const QFontMetricsF metrics(font);
    // Windows' own measure of a dialog font: the 52 letters, not the font's
    // declared average, which some fonts leave out or get wrong.
    averageWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    height = metrics.height();
    scaleX = averageWidth / kReferenceWidth;
    scaleY = height / kReferenceHeight;
}

int DialogUnits::X(int reference) const
{
    return static_cast<int>(std::lround(reference * scaleX));
}

int DialogUnits::Y(int reference) const
{
    return static_cast<int>(std::lround(reference * scaleY));
}

QRect DialogUnits::Rect(const QRect& reference) const
{
    return QRect(X(reference.x()), Y(reference.y()), X(reference.width()), Y(reference.height()));
}

int DialogUnits::DluX(int units) const
{
    return static_cast<int>(std::lround(units * averageWidth / 4.0));
}

int DialogUnits::DluY(int units) const
{
    return static_cast<int>(std::lround(units * height / 8.0));
}

QRect DialogUnits::DluRect(int x, int y, int cx, int cy) const
{
    return QRect(DluX(x), DluY(y), DluX(cx), DluY(cy));
}

void DialogUnits::Fit(const QString& text, int reference, int margin)
{
    // A whole number of pixels at least: X rounds it to no less.
    if (reference > 0)
        scaleX = std::max(scaleX, (TextWidth(text) + margin) / static_cast<double>(reference));
}

int DialogUnits::TextWidth(const QString& text) const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace trawlet
