#pragma once

#include <QIcon>

class QPainter;

namespace trawlet {

// The program's icon (the main window's and the About box's), drawn rather
// than loaded so that the program carries no image files.
QIcon TrawletIcon();

// Draws the icon into the square (0, 0, size, size); the desktop's icon
// files (data/icons) are made from it too.
void PaintTrawletIcon(QPainter& painter, qreal size);

}  // namespace trawlet
