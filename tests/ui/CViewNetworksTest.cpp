/*
 * Tests the networks view, which lists the wireless adapters that a driver reports. Each test
 * builds a document whose Wi-Fi channels come from scripted drivers, creates the view from that
 * document, and checks the rows, the empty-list placeholder, the column layout, and that the list
 * stays fixed after creation. ScriptedDrivers hands out drivers in the order they are created: the
 * first goes to the document and the second to the view. It records a pointer to each driver so
 * that a test can count the requests each one received.
 */
#include "wifi/CViewNetworks.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "../wifi/ScriptedReplies.h"
#include "ScriptedSeams.h"
#include "app/CViewDoc.h"
#include "ui/DialogUnits.h"
#include "ui/ReportListCtrl.h"

namespace trawlet {
namespace {

using Script = std::function<void(ScriptedDeviceControl&)>;

// A document whose every Wi-Fi channel runs on a scripted driver: the first
// is the document's own, the second the one the adapter list opens.
struct ScriptedDrivers {
    // The driver created n-th, counting from zero, gets scripts[n]. A driver beyond the end of
    // this list gets no replies queued.
    std::vector<Script> scripts;
    // Pointers kept after each driver is moved into its device, so a test can still read that
    // driver's requests.
    std::vector<ScriptedDeviceControl*> made;

    CViewDoc::Seams Seams()
    {
        CViewDoc::Seams seams = test::ScriptedSeams();
        seams.localAddresses = [] { return std::string(); };
        seams.wifiDevice = [this] {
            auto driver = std::make_unique<ScriptedDeviceControl>();
            // The index is taken before push_back, so the document's driver gets scripts[0] and
            // the view's driver gets scripts[1].
            const std::size_t n = made.size();
            made.push_back(driver.get());
            if (n < scripts.size())
                scripts[n](*driver);
            return std::make_unique<NdisuioDevice>(std::move(driver));
        };
        return seams;
    }
};

// An empty reply for the bind wait, then ENODATA, which ends the enumeration before any adapter is
// found.
void NoAdapter(ScriptedDeviceControl& driver)
{
    driver.Queue({});  // bind wait
    driver.Queue({ENODATA, {}, {}});
}

// Bindings arrive with indices 0 and 1; the view shows them numbered 1 and 2, in the same order.
void TwoAdapters(ScriptedDeviceControl& driver)
{
    driver.Queue({});
    driver.Queue(test::BindingReply(0, "wlan0", "Intel Wireless 8265"));
    driver.Queue(test::BindingReply(1, "wlx00c0ca", "USB Wi-Fi Stick"));
    driver.Queue({ENODATA, {}, {}});
}

// Flush first so that pending rows are in the list. Each row is read as "number|name" from columns
// 0 and 1.
QStringList Rows(ReportListCtrl* list)
{
    list->Flush();
    QStringList rows;
    for (int row = 0; row < list->GetItemCount(); ++row)
        rows << list->GetItemText(row, 0) + "|" + list->GetItemText(row, 1);
    return rows;
}

// Whether the list draws its placeholder: the text changes the empty list's
// picture, and no row holds it.
bool ShowsPlaceholder(ReportListCtrl* list)
{
    // The list needs a size so its viewport has something to paint. Grabbing the viewport with and
    // without the text, and comparing the two images, shows the placeholder is actually drawn.
    list->resize(300, 120);
    list->Flush();
    EXPECT_EQ(list->PlaceholderText(), "No wireless adapter found");
    const QImage with = list->viewport()->grab().toImage();
    const QString text = list->PlaceholderText();
    list->SetPlaceholderText(QString());
    const QImage without = list->viewport()->grab().toImage();
    // Puts the text back so the list is left as it was found.
    list->SetPlaceholderText(text);
    return with != without && list->GetItemCount() == 0;
}

TEST(NetworksViewTest, ListsTheDriversAdaptersNumberedFromOne)
{
    struct Case {
        const char* name;
        Script script;
        QStringList rows;
        bool saysWhyEmpty;
    };
    const Case cases[] = {
        {"two adapters in the driver's order", TwoAdapters, {"1|Intel Wireless 8265", "2|USB Wi-Fi Stick"}, false},
        {"no adapter", NoAdapter, {}, true},
        {"no driver", [](ScriptedDeviceControl& d) { d.FailOpen(ENOENT); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document's own driver always has no adapter; only the view's driver changes from
        // case to case.
        ScriptedDrivers drivers{{NoAdapter, c.script}, {}};
        CViewDoc document(drivers.Seams());
        CCreateContext context{&document};
        CViewNetworks view(nullptr, &context);
        EXPECT_EQ(Rows(view.List()), c.rows);
        EXPECT_EQ(ShowsPlaceholder(view.List()), c.saysWhyEmpty);
        ASSERT_EQ(drivers.made.size(), 2u) << "a channel of its own";
        // A single request on the document's driver shows that the view asked its own channel for
        // adapters, not the document's channel.
        EXPECT_EQ(drivers.made[0]->Requests().size(), 1u) << "the document's channel is left alone";
        for (const auto& request : drivers.made[1]->Requests())
            EXPECT_NE(request.code, ndisuio::kIoctlOpenDevice) << "never bound to an adapter";
    }
}

TEST(NetworksViewTest, ColumnsTitleAndPlace)
{
    ScriptedDrivers drivers{{NoAdapter, TwoAdapters}, {}};
    CViewDoc document(drivers.Seams());
    CCreateContext context{&document};
    CViewNetworks view(nullptr, &context);
    view.resize(300, 200);
    view.show();
    EXPECT_EQ(view.Title(), "Networks");
    // The list fills the view below a 20-pixel band: a height of 200 minus 20 gives 180.
    EXPECT_EQ(view.List()->geometry(), QRect(0, 20, 300, 180));
    ReportListCtrl* list = view.List();
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "#");
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "Name");
    const DialogUnits units(list->font());
    // Each column width comes from dialog units, widened when its title needs more room.
    EXPECT_EQ(list->columnWidth(0), std::max(units.X(25), list->TitleWidth(0)));
    EXPECT_EQ(list->columnWidth(1), std::max(units.X(175), list->TitleWidth(1)));
    EXPECT_FALSE(list->header()->sectionsClickable());
}

// Filled once: a click, a key or an adapter that turns up later changes
// nothing, and no driver is asked anything.
TEST(NetworksViewTest, NothingChangesAfterCreation)
{
    ScriptedDrivers drivers{{NoAdapter, TwoAdapters}, {}};
    CViewDoc document(drivers.Seams());
    CCreateContext context{&document};
    CViewNetworks view(nullptr, &context);
    view.resize(300, 200);
    view.show();
    const std::size_t documentRequests = drivers.made[0]->Requests().size();
    const std::size_t viewRequests = drivers.made[1]->Requests().size();
    // If the view enumerated adapters again, this binding would appear as a third row, and the
    // request counts would grow.
    drivers.made[1]->Queue(test::BindingReply(2, "wlan9", "Plugged in later"));

    ReportListCtrl* list = view.List();
    list->Flush();
    // Row 1 exists because TwoAdapters produced two rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QTest::keyClick(list, Qt::Key_Up);
    view.resize(320, 240);
    QApplication::processEvents();

    EXPECT_EQ(Rows(list), (QStringList{"1|Intel Wireless 8265", "2|USB Wi-Fi Stick"}));
    EXPECT_EQ(drivers.made.size(), 2u);
    EXPECT_EQ(drivers.made[0]->Requests().size(), documentRequests);
    EXPECT_EQ(drivers.made[1]->Requests().size(), viewRequests);
}

}  // namespace
}  // namespace trawlet
