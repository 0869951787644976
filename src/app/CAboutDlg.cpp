#include "app/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/TrawletIcon.h"
#include "ui/DialogUnits.h"

namespace trawlet {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Trawlet v2.1"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    setFont(font);

    // The layout is given in dialog units of the font the machine gives us.
    const DialogUnits units(font);
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(units.DluRect(x, y, cx, cy)); };
    // One row more than the three contact rows: the licence.
    int width = units.DluX(219);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    place(ok, 173, 7, 39, 12);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* icon = new QLabel(this);
    place(icon, 7, 15, 20, 20);
    icon->setPixmap(TrawletIcon().pixmap(icon->size()));
    icon->setAccessibleName(QStringLiteral("Trawlet"));

    struct Text {
        const char* text;
        int x, y, cx;
    } texts[] = {
        {"Author:", 42, 7, 26},
        {"Email:", 42, 21, 20},
        {"Website:", 42, 35, 30},
        {"Licence:", 42, 49, 30},
        {"The Trawlet developers", 83, 7, 53},
        {"The project's issue tracker", 83, 21, 84},
        {"The Trawlet repository", 83, 35, 68},
        {"MIT, see the LICENSE file", 83, 49, 90},
    };
    for (const Text& t : texts) {
        auto* label = new QLabel(QString::fromLatin1(t.text), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, t.x, t.y, t.cx, 8);
        // A text wider than its box is shown whole, and the box grows to hold it.
        label->resize(std::max(label->width(), label->sizeHint().width()),
                      std::max(label->height(), label->sizeHint().height()));
        width = std::max(width, label->geometry().right() + 1 + units.DluX(7));
    }
    setFixedSize(width, units.DluY(64));
}

}  // namespace trawlet
