/*
 * Drives PaneSplitter's layout. A split is created in a window, and SetColumnInfo or SetRowInfo
 * sets the first pane's ideal and minimum. RecalcLayout then shares the splitter's size, less one
 * pixel of border on each side, between the panes with a 6-pixel bar, as the ShareOut cases do.
 * Nested splitters take a pane's place, dragging the bar resizes the first pane, and a
 * TransparentStatic keeps its text as its accessible name.
 */
#include "ui/PaneSplitter.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/TransparentStatic.h"

namespace trawlet {
namespace {

QWidget* PlainView(QWidget* parent, CCreateContext*)
{
    return new QWidget(parent);
}

// A window with a side-by-side root splitter, as the main frame builds it.
struct Frame {
    QWidget window;
    PaneSplitter root;

    explicit Frame(int width)
    {
        window.resize(width, 300);
        // false asks for a side-by-side split; with no view factories, the panes are left for
        // nested splitters.
        root.CreateSplit(&window, false, nullptr, nullptr, nullptr, PaneSplitter::kFirstPaneId);
        root.resize(width, 300);
    }
};

TEST(PaneSplitter, NestedSplittersCoverTheirPaneFrames)
{
    Frame f(800);
    PaneSplitter* left = f.root.CreateNested(0, true, nullptr, PlainView, PlainView);
    PaneSplitter* right = f.root.CreateNested(1, true, nullptr, PlainView, PlainView);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->Id(), 0xE900);
    EXPECT_EQ(right->Id(), 0xE901);
    f.root.SetColumnInfo(0, 200, 20);
    f.root.RecalcLayout();

    // A pane's frame is its view area grown by one pixel each side. The first view spans x 1..201,
    // so its frame is 0..202. After the 6-pixel bar the second view starts at 207, so its frame
    // starts at 206 and is 800 - 206 = 594 wide.
    EXPECT_EQ(left->geometry(), QRect(0, 0, 202, 300));
    EXPECT_EQ(right->geometry(), QRect(206, 0, 594, 300));
    // Inside the stacked nested splitter the views sit inside its own border.
    left->SetRowInfo(0, 100, 20);
    left->RecalcLayout();
    EXPECT_EQ(left->Pane(0)->geometry(), QRect(1, 1, 200, 100));
    // The second view starts at 1 + 100 + 6 = 107 and takes the rest of the 298 inner pixels: 298
    // - 106 = 192.
    EXPECT_EQ(left->Pane(1)->geometry(), QRect(1, 107, 200, 300 - 2 - 106));
}

TEST(PaneSplitter, ViewsInASideBySideSplit)
{
    struct Case {
        int width;
        QRect first, second;
    } cases[] = {
        {800, QRect(1, 1, 200, 98), QRect(207, 1, 592, 98)},
        {102, QRect(1, 1, 96, 98), QRect(103, 1, 0, 98)},
    };
    // Width 800 leaves 798 inside the border, shared 200 and 592. Width 102 leaves 100, so the
    // first pane is cut to 96 and the second hidden, as in ShareOut's narrow case; the second view
    // then starts at 1 + 96 + 6 = 103.
    for (const Case& c : cases) {
        QWidget window;
        PaneSplitter split;
        split.CreateSplit(&window, false, nullptr, PlainView, PlainView, PaneSplitter::kFirstPaneId);
        split.SetColumnInfo(0, 200, 20);
        split.resize(c.width, 100);
        split.RecalcLayout();
        EXPECT_EQ(split.Pane(0)->geometry(), c.first) << c.width;
        EXPECT_EQ(split.Pane(1)->geometry().topLeft(), c.second.topLeft()) << c.width;
        EXPECT_EQ(split.Columns()[1].current, c.second.width()) << c.width;
    }
}

TEST(PaneSplitter, CreateNestedRejectsBadIndexAndReplaces)
{
    Frame f(400);
    // A split has panes 0 and 1 only, so index 2 is refused and pane 0 gets nothing.
    EXPECT_EQ(f.root.CreateNested(2, true, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(f.root.Nested(0), nullptr);

    // QPointer turns null once its object is destroyed, which shows that a second CreateNested on
    // the same index deletes the first.
    QPointer<PaneSplitter> first = f.root.CreateNested(0, true, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first);
    PaneSplitter* second = f.root.CreateNested(0, false, nullptr, nullptr, nullptr);
    EXPECT_TRUE(first.isNull()) << "the first nested splitter is destroyed";
    EXPECT_EQ(f.root.Nested(0), second);
    EXPECT_FALSE(second->IsStacked());
}

TEST(PaneSplitter, ViewCreationAsksForTenPixels)
{
    QWidget window;
    PaneSplitter split;
    split.CreateSplit(&window, true, nullptr, PlainView, nullptr, PaneSplitter::kFirstPaneId);
    EXPECT_EQ(split.Rows()[0].ideal, 10);
    EXPECT_EQ(split.Rows()[1].ideal, 0);
    EXPECT_EQ(split.Pane(1), nullptr);
}

TEST(PaneSplitter, DraggingTheBarMovesItAndHidesAPaneBelowItsMinimum)
{
    QWidget window;
    window.resize(400, 300);
    PaneSplitter split;
    split.CreateSplit(&window, true, nullptr, PlainView, PlainView, PaneSplitter::kFirstPaneId);
    split.SetRowInfo(0, 100, 20);
    split.resize(400, 300);
    split.RecalcLayout();
    window.show();

    // The bar lies under the first pane: rows 1..100, bar 101..106.
    QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(50, 103));
    // The press lands 2 pixels into the bar at 101. Moving 50 down puts the bar's top at 151, so
    // row 0 spans 1..150 and the second pane starts at 151 + 6 = 157.
    QTest::mouseMove(&split, QPoint(50, 153));
    QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(50, 153));
    EXPECT_EQ(split.Rows()[0].current, 150);
    EXPECT_EQ(split.Pane(1)->geometry().top(), 157);

    // Pressed 1 pixel into the bar at 151 and released at 12, the bar's top goes to 11. That gives
    // row 0 just 10 pixels, under its minimum of 20, so it is hidden.
    QTest::mousePress(&split, Qt::LeftButton, {}, QPoint(50, 152));
    QTest::mouseRelease(&split, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(split.Rows()[0].current, 0) << "dragged below its minimum of 20";
}

TEST(TransparentStatic, KeepsItsTextAsAccessibleName)
{
    QWidget parent;
    TransparentStatic label(&parent);
    EXPECT_EQ(label.GetWindowText(), QString());
    label.SetWindowText(QStringLiteral("Version:"));
    EXPECT_EQ(label.GetWindowText(), QStringLiteral("Version:"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Version:"));
    EXPECT_FALSE(label.autoFillBackground());
}

}  // namespace
}  // namespace trawlet
