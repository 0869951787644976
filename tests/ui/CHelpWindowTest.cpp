/*
 * Drives the help window against the help file built with the program. It checks the contents
 * tree, links, back and forward history, the closing keys, placement on a screen smaller than the
 * window, and a file that opens nothing. TopicNames and ToolAction reach the tree's items and the
 * toolbar's actions by walking the widgets rather than through the window's own methods.
 */
#include "app/CHelpWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace trawlet {
namespace {

// Walks every item depth-first, nested ones included, so the expected list is the tree flattened
// in display order.
QStringList TopicNames(const QTreeWidget& tree)
{
    QStringList names;
    // The iterator takes a non-const tree; it is only read here.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it)
        names << (*it)->text(0);
    return names;
}

// Returns null when no toolbar action has exactly that text, mnemonic ampersand included.
QAction* ToolAction(CHelpWindow& window, const QString& text)
{
    for (QAction* action : window.findChild<QToolBar*>()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST(HelpWindow, ShowsTheBuiltHelpFileFollowsItsLinksAndGoesBack)
{
    // Skipped rather than failed when the build produced no help file.
    if (::access(TRAWLET_BUILT_HELP_FILE, R_OK) != 0)
        GTEST_SKIP() << "no Trawlet.chm in the build (chmcmd from fp-utils compiles it)";
    CHelpWindow window;
    ASSERT_TRUE(window.Open(QStringLiteral(TRAWLET_BUILT_HELP_FILE)));
    window.show();
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.windowTitle(), "Trawlet Help");

    // The contents file's topics, in its order.
    EXPECT_EQ(TopicNames(*window.Contents()), (QStringList{"Trawlet", "Packets", "Packet Info", "IP and port filters",
                                                           "Options", "WiFi", "Networks", "Log files", "Privileges"}));
    HelpBrowser& browser = *window.Browser();
    EXPECT_EQ(browser.source(), QUrl("chm:/index.html"));
    EXPECT_EQ(browser.documentTitle(), "Trawlet");
    EXPECT_TRUE(browser.toPlainText().contains("One window holds seven panes"));

    // A link on the page, followed as a click on it would.
    QTextCursor link = browser.document()->find(QStringLiteral("Packet Info"));
    ASSERT_FALSE(link.isNull());
    EXPECT_EQ(link.charFormat().anchorHref(), "packet-info.html");
    // Focus plus a cursor on the link lets Return activate it as a keyboard user would.
    browser.setFocus();
    browser.setTextCursor(link);
    QTest::keyClick(&browser, Qt::Key_Return);
    EXPECT_EQ(browser.source(), QUrl("chm:/packet-info.html"));
    // The contents tree follows the page shown, not only the reverse.
    EXPECT_EQ(window.Contents()->currentItem()->text(0), "Packet Info");

    // A topic chosen in the contents, then back twice and forward once.
    QTreeWidgetItem* wifi = window.Contents()->findItems(QStringLiteral("WiFi"), Qt::MatchExactly).value(0);
    ASSERT_NE(wifi, nullptr);
    // Emitting itemActivated directly stands in for a double click or Enter on the item.
    emit window.Contents()->itemActivated(wifi, 0);
    EXPECT_EQ(browser.source(), QUrl("chm:/wifi.html"));
    QAction* back = ToolAction(window, "&Back");
    QAction* forward = ToolAction(window, "&Forward");
    ASSERT_TRUE(back && forward);
    // The history is index, packet-info, wifi. Two Backs reach index, where Back turns off; one
    // Forward returns to packet-info.
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->trigger();
    back->trigger();
    EXPECT_EQ(browser.source(), QUrl("chm:/index.html"));
    EXPECT_FALSE(back->isEnabled());
    forward->trigger();
    EXPECT_EQ(browser.source(), QUrl("chm:/packet-info.html"));
}

TEST(HelpWindow, EscapeAndCtrlWCloseIt)
{
    CHelpWindow window;
    // The same window is shown again for each key, so the second key acts on a window that was
    // closed once already.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        window.show();
        // Key clicks reach the focused widget only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Wherever the focus is in the window.
        window.Contents()->setFocus();
        // Sent to the contents tree, not the window, to show the keys work from inside it.
        QTest::keyClick(window.Contents(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(HelpWindow, OpensWholeAndCentredOnTheScreenItIsPlacedOn)
{
    // The offscreen screen (800 by 600) is smaller than the window would be.
    CHelpWindow window;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The test only means something when the screen is narrower than the window would be.
    ASSERT_LT(area.width(), 860);
    window.PlaceOn(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect placed = window.frameGeometry();
    EXPECT_TRUE(area.contains(placed));
    // Centred, but for the frame the platform added once it was shown.
    const QSize frame = placed.size() - window.geometry().size();
    EXPECT_LE(std::abs(placed.center().x() - area.center().x()), frame.width());
    EXPECT_LE(std::abs(placed.center().y() - area.center().y()), frame.height());
}

TEST(HelpWindow, AFileThatIsNoHelpFileOpensNothing)
{
    CHelpWindow window;
    // The file does not exist: Open fails and leaves both the contents and the browser's source
    // empty.
    EXPECT_FALSE(window.Open(QString::fromStdString(::testing::TempDir() + "no-such-help.chm")));
    EXPECT_EQ(window.Contents()->topLevelItemCount(), 0);
    EXPECT_TRUE(window.Browser()->source().isEmpty());
}

}  // namespace
}  // namespace trawlet
