#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace trawlet {

// Turns the fixed sizes Trawlet's layout was drawn in into sizes for the font
// a control really gets, the way Windows turns dialog units into pixels.
//
// The layout was drawn for the 8-point Windows dialog font (MS Shell Dlg at
// 96 dpi), whose dialog base units are 6 pixels across (the average advance
// of "A".."Z" and "a".."z") and 13 down (the font's height). A size is scaled
// by the given font's own average advance and height against those, so the
// proportions stay whatever font the desktop substitutes. Where a text must
// fit in a size, Fit widens the horizontal scale (never the text's own
// size alone) until it does, so the rest of the layout moves with it.
class DialogUnits final {
public:
    static constexpr double kReferenceWidth = 6.0;
    static constexpr double kReferenceHeight = 13.0;

    explicit DialogUnits(const QFont& font);

    // The font's average advance of the 52 letters, and its height.
    double AverageCharWidth() const { return averageWidth; }
    double Height() const { return height; }

    // A horizontal size or position, and a vertical one, in the given font.
    int X(int reference) const;
    int Y(int reference) const;
    QRect Rect(const QRect& reference) const;
    // Dialog units proper, as a dialog template gives them: a quarter of the
    // average advance across, an eighth of the height down.
    int DluX(int units) const;
    int DluY(int units) const;
    QRect DluRect(int x, int y, int cx, int cy) const;

    // Widens the horizontal scale, when needed, so that `text` plus `margin`
    // pixels fits in `reference` scaled.
    void Fit(const QString& text, int reference, int margin = 0);

    // The horizontal advance of `text` in this font, rounded up.
    int TextWidth(const QString& text) const;

private:
    QFont font;
    double averageWidth;
    double height;
    double scaleX;
    double scaleY;
};

}  // namespace trawlet
