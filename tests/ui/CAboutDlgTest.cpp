/*
 * Checks that the About dialog is modal and carries its title, its labels and a default OK button.
 * It also checks that Escape, and Return through that default button, close it.
 */
#include "app/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace trawlet {
namespace {

TEST(AboutBox, ModalWithItsTextsAndClosedByTheUsualKeys)
{
    // Return can close the dialog only because OK is the default button, which is checked below.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // A fresh dialog for each key, since the first key closes it.
        CAboutDlg about(nullptr);
        EXPECT_EQ(about.windowTitle(), "Trawlet v2.1");
        EXPECT_TRUE(about.isModal());
        QStringList texts;
        for (QLabel* label : about.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        EXPECT_TRUE(texts.contains("Author:") && texts.contains("Email:") && texts.contains("Website:"));
        EXPECT_TRUE(texts.contains("Licence:") && texts.contains("MIT, see the LICENSE file"));
        auto* ok = about.findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());

        // The key ends the dialog's own event loop, as a person's would.
        QTimer::singleShot(0, &about, [&about, key] { QTest::keyClick(&about, key); });
        // exec blocks in the dialog's own loop. The zero-delay timer fires inside that loop, so
        // the key arrives while the dialog runs; sent before exec, it would be lost and exec would
        // not return.
        about.exec();
        EXPECT_FALSE(about.isVisible()) << key;
    }
}

}  // namespace
}  // namespace trawlet
