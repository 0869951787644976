#include "app/CAboutDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "app/TrawletIcon.h"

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

    // The layout is given in dialog units: a quarter of the font's average
    // character width across, an eighth of its height down.
    const QFontMetrics metrics(font);
    const double unitX = metrics.averageCharWidth() / 4.0;
    const double unitY = metrics.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry(qRound(x * unitX), qRound(y * unitY), qRound(cx * unitX), qRound(cy * unitY));
    };
    // One row more than the three contact rows: the licence.
    setFixedSize(qRound(219 * unitX), qRound(64 * unitY));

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
        // A value wider than its box is shown whole.
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }
}

}  // namespace trawlet
