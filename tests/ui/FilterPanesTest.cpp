/*
 * Drives the IP, port and options panes through real widget input, then checks both the listed
 * rows and the document's rule lists. Input includes label edits in the inline editor,
 * double-clicks below the rows, the Delete and Space keys, and mouse clicks on check boxes. Each
 * pane gets a CCreateContext that points at one CViewDoc, so an edit in a pane is seen in
 * document.Filters(). Rows, EditRow, DoubleClickBelowTheRows and PressDeleteOn follow the path a
 * user's mouse and keys take.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "filters/CRuleListView.h"
#include "filters/CViewIPFilter.h"
#include "filters/CViewOptions.h"
#include "filters/CViewPortFilter.h"
#include "ui/DialogUnits.h"
#include "ui/ReportListCtrl.h"
#include "wifi/CViewWifi.h"

namespace trawlet {
namespace {

// Starts from the scripted seams and replaces localAddresses with one that returns an empty
// string.
CViewDoc::Seams NoCapture()
{
    CViewDoc::Seams seams = test::ScriptedSeams();
    seams.localAddresses = [] { return std::string(); };
    return seams;
}

QStringList Rows(ReportListCtrl* list)
{
    // The rows are read only after Flush, and only column 0, the pattern or port as shown, is
    // taken.
    list->Flush();
    QStringList rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows << list->GetItemText(i, 0);
    return rows;
}

// Types `text` into row `row` the way a person edits a label: open the
// editor, type, press Enter.
void EditRow(ReportListCtrl* list, int row, const QString& text)
{
    // The editor of the last edit goes at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QModelIndex index = list->model()->index(row, 0);
    list->setCurrentIndex(index);
    list->edit(index);
    // The editor is found as a QLineEdit child of the viewport. A leftover editor from the
    // previous edit would be found first, which is why deferred deletes run before it.
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // All of the old label is selected so the typed text replaces it rather than being inserted
    // into it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Events are processed so the commit from Enter reaches the pane and the document before the
    // caller checks the rows.
    QApplication::processEvents();
}

void DoubleClickBelowTheRows(ReportListCtrl* list)
{
    // The click lands 5 pixels above the viewport's bottom edge, below the few rows, so it hits no
    // row. The tests expect this to add the catch-all rule at the end.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
}

void PressDeleteOn(ReportListCtrl* list, int row)
{
    // A negative row leaves the current index alone, so Delete acts on whatever is selected, which
    // in a fresh pane is nothing.
    if (row >= 0)
        list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Delete);
}

class FilterPanesTest : public ::testing::Test {
protected:
    // Both panes share one context and so edit the same document. They are shown so that key and
    // mouse events reach them.
    FilterPanesTest() : document(NoCapture()), context{&document}, ip(nullptr, &context), ports(nullptr, &context)
    {
        for (QWidget* w : std::initializer_list<QWidget*>{&ip, &ports}) {
            w->resize(220, 200);
            w->show();
        }
    }
    // The constructor's initializer list passes NoCapture(), which takes the place of this default
    // initializer.
    CViewDoc document{test::ScriptedSeams()};
    CCreateContext context;
    CViewIPFilter ip;
    CViewPortFilter ports;
};

TEST_F(FilterPanesTest, IpEditsTable)
{
    struct Edit {
        const char* typed;
        QStringList rowsAfter;
    } edits[] = {
        {"10.0.*.*", {"10.0.*.*"}}, {"300.1.1.1", {"10.0.*.*"}},  // invalid
        {"10.0.0", {"10.0.*.*"}},                                 // three fields
        {"10.0.*.*", {"10.0.*.*"}},                               // unchanged
        {"1..2.3.4", {"1..2.3.4"}},                               // taken as typed
    };
    // A new IP pane starts with the single catch-all row.
    EXPECT_EQ(Rows(ip.List()), QStringList{"*.*.*.*"});
    // Every edit goes to row 0. A refused edit leaves the previous text in place, so each expected
    // list is the state after that step.
    for (const Edit& e : edits) {
        EditRow(ip.List(), 0, e.typed);
        EXPECT_EQ(Rows(ip.List()), e.rowsAfter) << e.typed;
    }
    EXPECT_EQ(document.Filters().ipRules.PatternAt(0), "1..2.3.4");
    EXPECT_EQ(document.Filters().ipRules.RuleAt(0)->pass, 1);
    EXPECT_EQ(document.Filters().ipRules.Match({1, 2, 3, 4}), 1);
    EXPECT_EQ(document.Filters().ipRules.Match({9, 9, 9, 9}), 0) << "no catch-all any more";

    // A double-click below the rows appends the catch-all; a second one adds nothing while the
    // catch-all is already listed.
    DoubleClickBelowTheRows(ip.List());
    EXPECT_EQ(Rows(ip.List()), (QStringList{"1..2.3.4", "*.*.*.*"}));
    DoubleClickBelowTheRows(ip.List());
    EXPECT_EQ(Rows(ip.List()), (QStringList{"1..2.3.4", "*.*.*.*"})) << "the catch-all is there already";
    // Typing row 0's pattern into row 1 is refused, so row 1 stays the catch-all.
    EditRow(ip.List(), 1, "1..2.3.4");
    EXPECT_EQ(Rows(ip.List()), (QStringList{"1..2.3.4", "*.*.*.*"})) << "a duplicate is refused";
}

TEST_F(FilterPanesTest, IpDeleteUsesTheWholeRowText)
{
    PressDeleteOn(ip.List(), -1);
    EXPECT_EQ(Rows(ip.List()), QStringList{"*.*.*.*"}) << "nothing selected: nothing happens";

    // A valid pattern longer than 99 characters, dots being free.
    const QString longPattern = QString(120, '.') + "10.0.0.1";
    EditRow(ip.List(), 0, longPattern);
    ASSERT_EQ(Rows(ip.List()), QStringList{longPattern});
    PressDeleteOn(ip.List(), 0);
    EXPECT_TRUE(Rows(ip.List()).isEmpty());
    EXPECT_EQ(document.Filters().ipRules.Count(), 0u);
    // With the last rule gone the list is empty, and an empty list matches no address.
    EXPECT_EQ(document.Filters().ipRules.Match({10, 0, 0, 1}), 0) << "an empty list passes nothing";
}

TEST_F(FilterPanesTest, PortEditsTable)
{
    struct Edit {
        const char* typed;
        QStringList rowsAfter;
    } edits[] = {
        {"0443", {"443"}},  {"443", {"443"}},  // its own port
        {"70000", {"443"}},                    // no port: refused, not wrapped
        {"-1", {"443"}},    {"abc", {"0"}},    // no digits: port 0
        {" 80x", {"80"}},                      // read as atoi reads it
    };
    // A new port pane starts with the single row 0.
    EXPECT_EQ(Rows(ports.List()), QStringList{"0"});
    // "-1" is refused like 70000. "abc" has no digits, so it reads as 0 and replaces 443. " 80x"
    // skips the space and stops at the x, which gives 80.
    for (const Edit& e : edits) {
        EditRow(ports.List(), 0, e.typed);
        EXPECT_EQ(Rows(ports.List()), e.rowsAfter) << e.typed;
    }
    // The catch-all appended here is port 0. Typing 80 into it is refused as a duplicate of row 0.
    DoubleClickBelowTheRows(ports.List());
    EXPECT_EQ(Rows(ports.List()), (QStringList{"80", "0"}));
    EditRow(ports.List(), 1, "80");
    EXPECT_EQ(Rows(ports.List()), (QStringList{"80", "0"}));
    EXPECT_EQ(document.Filters().portRules.Match(80), 1);

    // Deleting row 0 removes rule 80, which leaves the catch-all port 0 as the only rule.
    PressDeleteOn(ports.List(), 0);
    EXPECT_EQ(Rows(ports.List()), QStringList{"0"});
    EXPECT_EQ(document.Filters().portRules.Count(), 1u);
    EXPECT_EQ(document.Filters().portRules.RuleAt(0)->port, 0);
}

// Shift+Tab into a rule list gives it a focus row but selects nothing:
// Delete then leaves the rules alone. Space selects the focus row, and only
// then does Delete remove its rule.
TEST_F(FilterPanesTest, DeleteNeedsASelectedRule)
{
    // Each pane with its starting row and a getter for the matching rule count in the document.
    struct Pane {
        CRuleListView* view;
        QStringList rows;
        std::function<std::size_t()> rules;
    } panes[] = {
        {&ip, {"*.*.*.*"}, [this] { return document.Filters().ipRules.Count(); }},
        {&ports, {"0"}, [this] { return document.Filters().portRules.Count(); }},
    };
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.rows.front().toStdString());
        ReportListCtrl* list = pane.view->List();
        // Key events only move focus within an active window, so the test blocks until the window
        // system reports the pane active.
        pane.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view));
        // Shift+Tab moves focus backwards into the list, as the next assertion checks.
        QTest::keyClick(pane.view, Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), list);
        ASSERT_TRUE(list->currentIndex().isValid()) << "the list has a focus row";

        // Keys go to whichever widget has focus, here the list, as a user's keystrokes would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_EQ(Rows(list), pane.rows) << "nothing selected: nothing happens";
        EXPECT_EQ(pane.rules(), 1u);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Space selects the focus row, row 0, which the selection mark then reports.
        ASSERT_EQ(list->GetSelectionMark(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_TRUE(Rows(list).isEmpty());
        EXPECT_EQ(pane.rules(), 0u);
    }
}

TEST(OptionsPane, EachBoxSwitchesItsOwnLog)
{
    CViewDoc document(NoCapture());
    CCreateContext context{&document};
    document.StartCapture();            // the store the packet box switches
    CViewWifi wifi(nullptr, &context);  // the view the Wi-Fi box switches
    CViewOptions options(nullptr, &context);
    options.resize(200, 100);
    options.show();

    // Both boxes start unchecked.
    EXPECT_FALSE(options.PacketLoggingBox()->isChecked());
    EXPECT_FALSE(options.WifiLoggingBox()->isChecked());
    // The places as drawn, in the control font's measure.
    const DialogUnits units(CPaneView::ControlFont());
    const QPoint packetBoxAt(units.X(5), units.Y(25));
    EXPECT_EQ(options.PacketLoggingBox()->geometry().topLeft(), packetBoxAt);
    EXPECT_EQ(options.WifiLoggingBox()->geometry().topLeft(), QPoint(units.X(5), units.Y(45)));

    struct Click {
        QCheckBox* box;
        bool packetLogging, wifiLogging;  // afterwards
    } clicks[] = {
        {options.PacketLoggingBox(), true, false},
        {options.WifiLoggingBox(), true, true},
        {options.PacketLoggingBox(), false, true},
        {options.WifiLoggingBox(), false, false},
    };
    // Each click toggles one box, and the table gives both log states after it, so a click on one
    // box is shown to leave the other's log as it was.
    for (const Click& c : clicks) {
        QTest::mouseClick(c.box, Qt::LeftButton);
        EXPECT_EQ(document.packetLog->IsEnabled(), c.packetLogging) << c.box->text().toStdString();
        EXPECT_EQ(wifi.loggingEnabled, c.wifiLogging) << c.box->text().toStdString();
    }

    // Growing the pane keeps the packet box at the corner measured before.
    options.resize(400, 300);
    EXPECT_EQ(options.PacketLoggingBox()->geometry().topLeft(), packetBoxAt) << "resizing never moves the boxes";
}

}  // namespace
}  // namespace trawlet
