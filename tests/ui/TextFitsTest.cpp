// Every pane, and the About box, with Debian's default font and with the
// metric-alike of the Windows one: no column title, label or button caption
// is cut. Run at the desktop's own scale and again at 2x (QT_SCALE_FACTOR,
// see CMakeLists.txt).

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ScriptedSeams.h"
#include "app/CAboutDlg.h"
#include "app/CViewDoc.h"
#include "filters/CViewIPFilter.h"
#include "filters/CViewOptions.h"
#include "filters/CViewPortFilter.h"
#include "packets/CViewPacket.h"
#include "packets/CViewPacketInfo.h"
#include "ui/ReportListCtrl.h"
#include "ui/TransparentStatic.h"
#include "wifi/CViewNetworks.h"
#include "wifi/CViewWifi.h"

namespace trawlet {
namespace {

// The font the panes ask for by name, and the application's, are `family`
// alone while this lives.
class OnlyFont {
public:
    // Keeps the current application font and the current substitutes of the asked-for family, so
    // the destructor can put both back.
    explicit OnlyFont(const QString& family)
        : applicationFont(QApplication::font()), kept(QFont::substitutes(kAskedFor))
    {
        // Clearing first makes `family` the only substitute, since insertSubstitution adds to
        // whatever list already exists.
        QFont::removeSubstitutions(kAskedFor);
        QFont::insertSubstitution(kAskedFor, family);
        QFont font(family);
        // The point size is taken from the old application font, so only the family differs
        // between runs.
        font.setPointSizeF(applicationFont.pointSizeF());
        QApplication::setFont(font);
    }
    ~OnlyFont()
    {
        QFont::removeSubstitutions(kAskedFor);
        // Restores the saved substitute list exactly, which is empty if there was none.
        QFont::insertSubstitutions(kAskedFor, kept);
        QApplication::setFont(applicationFont);
    }
    // Copies are deleted so that the restore runs only once.
    OnlyFont(const OnlyFont&) = delete;
    OnlyFont& operator=(const OnlyFont&) = delete;

private:
    // The family name the panes ask for. Substitution maps it to the font under test.
    static inline const QString kAskedFor = QStringLiteral("MS Shell Dlg");
    QFont applicationFont;
    QStringList kept;
};

// What is cut in `top` and everything in it, one line each.
std::string CutTexts(QWidget* top)
{
    QStringList cut;
    // findChildren searches recursively, and `top` itself is prepended so that a top-level list,
    // label or button is measured too.
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.prepend(top);
    for (QWidget* w : all) {
        // The branch order matters. A QPushButton is also a QAbstractButton, so it has to be
        // caught first, or it would be judged by its size hint.
        if (auto* list = qobject_cast<ReportListCtrl*>(w)) {
            for (int c = 0; c < list->header()->count(); ++c) {
                const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
                // A column counts as cut when it is narrower than the width TitleWidth gives for
                // its title.
                if (list->columnWidth(c) < list->TitleWidth(c))
                    cut << QStringLiteral("column \"%1\": %2 < %3")
                               .arg(title)
                               .arg(list->columnWidth(c))
                               .arg(list->TitleWidth(c));
            }
        } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            // The contents rect leaves out the frame and margins. Width and height are checked
            // separately, so a label that is wide enough but lower than one line of text is still
            // reported.
            if (label->contentsRect().width() < needed)
                cut << QStringLiteral("label \"%1\": %2 < %3")
                           .arg(label->text())
                           .arg(label->contentsRect().width())
                           .arg(needed);
            if (label->contentsRect().height() < label->fontMetrics().height())
                cut << QStringLiteral("label \"%1\": %2 high < %3")
                           .arg(label->text())
                           .arg(label->contentsRect().height())
                           .arg(label->fontMetrics().height());
        } else if (auto* push = qobject_cast<QPushButton*>(w); push && !push->text().isEmpty()) {
            // Its caption and the style's margins; the style's least width
            // for a button is a habit, not room the text needs.
            const int needed = push->fontMetrics().horizontalAdvance(push->text()) +
                               2 * push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
            if (push->width() < needed)
                cut << QStringLiteral("button \"%1\": %2 < %3").arg(push->text()).arg(push->width()).arg(needed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            // Other buttons, such as check boxes, are held to their size hint, which includes
            // whatever the style draws besides the text.
            if (button->width() < button->sizeHint().width())
                cut << QStringLiteral("button \"%1\": %2 < %3")
                           .arg(button->text())
                           .arg(button->width())
                           .arg(button->sizeHint().width());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const int needed = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
                // Compares the tab's rectangle with its bare text width, so only a tab narrower
                // than its text is reported.
                if (tabs->tabRect(i).width() < needed)
                    cut << QStringLiteral("tab \"%1\": %2 < %3")
                               .arg(tabs->tabText(i))
                               .arg(tabs->tabRect(i).width())
                               .arg(needed);
            }
        }
    }
    // One line per cut text. An empty string means nothing is cut, and the test expects exactly
    // that.
    return cut.join(QLatin1Char('\n')).toStdString();
}

class TextFits : public ::testing::TestWithParam<const char*> {};

TEST_P(TextFits, InEveryPaneAndTheAboutBox)
{
    const QString family = QString::fromLatin1(GetParam());
    if (!QFontDatabase::hasFamily(family))
        GTEST_SKIP() << family.toStdString() << " is not installed (scripts/install-deps.sh test installs it)";
    const OnlyFont only(family);
    // Measuring with a silent fallback font would prove nothing, so the test first confirms that
    // CPaneView::ControlFont resolves to the family under test.
    ASSERT_EQ(QFontInfo(CPaneView::ControlFont()).family(), family) << "the panes get the font under test";

    CViewDoc document(test::ScriptedSeams());
    CCreateContext context{&document};
    // Every pane is made without a parent, as its own window, and owned here. All share one
    // document and context.
    std::vector<std::unique_ptr<QWidget>> panes;
    panes.emplace_back(std::make_unique<CViewNetworks>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewIPFilter>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewPortFilter>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewOptions>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewWifi>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewPacket>(nullptr, &context));
    panes.emplace_back(std::make_unique<CViewPacketInfo>(nullptr, &context));
    panes.emplace_back(std::make_unique<CAboutDlg>(nullptr));

    if (const char* scale = std::getenv("QT_SCALE_FACTOR")) {
        // When QT_SCALE_FACTOR is set, the device pixel ratio must equal it, so the run really
        // measures at that scale.
        ASSERT_EQ(qApp->devicePixelRatio(), std::atof(scale)) << "the scale asked for is in effect";
    }
    for (auto& pane : panes) {
        // Each pane is grown to at least 900 by 400 but never shrunk, so a pane that is already
        // larger keeps its size.
        pane->resize(std::max(pane->width(), 900), std::max(pane->height(), 400));
        pane->show();
    }
    // Processing events lets the layouts run, giving every widget its final size before measuring.
    QApplication::processEvents();
    // Hidden controls (the other pages of Packet Info) are measured too.
    for (auto& pane : panes)
        EXPECT_EQ(CutTexts(pane.get()), "") << pane->metaObject()->className();
}

// The test-name suffix is the family's first word, "DejaVu" or "Liberation", because gtest
// parameter names cannot contain spaces.
INSTANTIATE_TEST_SUITE_P(Fonts, TextFits, ::testing::Values("DejaVu Sans", "Liberation Sans"), [](const auto& info) {
    return std::string(info.param).substr(0, std::string(info.param).find(' '));
});

}  // namespace
}  // namespace trawlet
