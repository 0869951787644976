#pragma once

#include <QDialog>

namespace trawlet {

// "Trawlet v2.1": who makes the program. Closed by OK, Enter, Escape or its
// close box.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);
};

}  // namespace trawlet
