#pragma once

#include <QIcon>

namespace trawlet {

// The program's icon (the main window's and the About box's), drawn rather
// than loaded so that the program carries no image files.
QIcon TrawletIcon();

}  // namespace trawlet
