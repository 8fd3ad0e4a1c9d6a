// Anchoring, share groups, scrolling, placements and column fitting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/windowaligner.h"
#include "tests/shell/memorystore.h"

namespace {

// Exercises CWindowAligner with plain widgets, mostly in one sequence: size the parent, attach it,
// add children at their design rectangles, resize the parent, then call Layout or UpdateScrollBars
// and compare geometries. Extra space is measured from the size at Attach, or from a size passed
// to it, so the order of these calls matters. The placement tests share window rectangles through
// a MemoryStore under "WindowLayout", and the free functions for group shares and column widths
// are checked with plain numbers. Child makes a widget that its parent owns and deletes.
QWidget* Child(QWidget& parent, int x, int y, int w, int h)
{
    auto* child = new QWidget(&parent);
    child->setGeometry(x, y, w, h);
    return child;
}

// The order of the members matters: the aligner is built with the store, so the store comes first.
// Members are destroyed in reverse, so the parent and its children go while the aligner still
// exists.
class AlignerTest : public ::testing::Test {
protected:
    MemoryStore m_store;
    CWindowAligner m_aligner{m_store};
    QWidget m_parent;
};

TEST_F(AlignerTest, RightAnchoredMovesStretchedGrows)
{
    m_parent.resize(400, 300);
    // Attach takes the parent's current size, 400x300, as the design size, so the resize has to
    // come before it.
    m_aligner.Attach(&m_parent);
    QWidget* right = Child(m_parent, 300, 10, 80, 20);
    QWidget* wide = Child(m_parent, 10, 40, 380, 20);
    QWidget* fixed = Child(m_parent, 10, 70, 50, 20);
    QWidget* bottom = Child(m_parent, 10, 250, 50, 20);
    QWidget* tall = Child(m_parent, 100, 70, 50, 200);
    m_aligner.AddWindow(right, AnchorRight);
    m_aligner.AddWindow(wide, AnchorStretchX);
    m_aligner.AddWindow(fixed, AnchorFixed);
    m_aligner.AddWindow(bottom, AnchorBottom | AnchorStretchX);
    m_aligner.AddWindow(tall, AnchorStretchY);
    // The parent grows by 100 and 50. The right-anchored child moves from x 300 to 400, the wide
    // one grows from 380 to 480, the bottom one moves from y 250 to 300, and the tall one grows
    // from 200 to 250.
    m_parent.resize(500, 350);
    m_aligner.Layout();
    EXPECT_EQ(right->geometry(), QRect(400, 10, 80, 20));
    EXPECT_EQ(wide->geometry(), QRect(10, 40, 480, 20));
    EXPECT_EQ(fixed->geometry(), QRect(10, 70, 50, 20));
    EXPECT_EQ(bottom->geometry(), QRect(10, 300, 150, 20));
    EXPECT_EQ(tall->geometry(), QRect(100, 70, 50, 250));
    // The second layout again starts from the design: 450 is 50 more than 400, so x is 300 + 50 =
    // 350, whatever the layout at 500 had set.
    m_parent.resize(450, 300);
    m_aligner.Layout();
    EXPECT_EQ(right->geometry(), QRect(350, 10, 80, 20)) << "layouts do not add up";
}

// GroupShareStart gives the point where share k of n begins, so a share is the difference of two
// neighbouring starts. That leaves no gap between shares, and the start for k = n is the whole
// extra space. Negative extras stand for a parent that shrinks.
TEST(GroupShareTest, SharesAbutAndAddUpToTheSpace)
{
    for (int extra : {101, 100, 7, 1, 0, -1, -7, -101}) {
        for (int n : {1, 2, 3, 4}) {
            EXPECT_EQ(GroupShareStart(0, extra, n), 0);
            EXPECT_EQ(GroupShareStart(n, extra, n), extra) << extra << "/" << n;
            for (int k = 0; k < n; ++k) {
                int share = GroupShareStart(k + 1, extra, n) - GroupShareStart(k, extra, n);
                // Multiplying by n avoids a rounded division: the bound says that each share is
                // within one pixel of extra / n. For 101 and n = 2 a share of 51 gives 102 - 101 =
                // 1, and a share of 50 gives -1.
                EXPECT_LE(std::abs(share * n - extra), n) << "even shares: " << extra << "/" << n;
            }
        }
    }
}

// The height the parent gains or loses, and the rectangles the three stacked children should have
// afterwards.
struct GroupCase {
    int extra;
    QRect first, second, after;
};

// With 101 more pixels the first member gets 51 and ends at 151. The second starts there and gets
// 50, and the widget below moves by the full 101 from 200 to 301. With 101 fewer the members lose
// 50 and 51, and the widget below ends up at 99.
TEST_F(AlignerTest, HeightSharingGroupMembersAbut)
{
    // Two 0x80 members stacked at design height 200, one 0x20 member below.
    const GroupCase cases[] = {
        {101, QRect(0, 0, 50, 151), QRect(0, 151, 50, 150), QRect(0, 301, 50, 20)},
        {-101, QRect(0, 0, 50, 50), QRect(0, 50, 50, 49), QRect(0, 99, 50, 20)},
    };
    for (const GroupCase& c : cases) {
        // Parent and aligner are made anew for each case, so both cases start from the design
        // height of 220.
        QWidget parent;
        parent.resize(100, 220);
        CWindowAligner aligner(m_store);
        // The third argument is false for the shrinking case, where the members are expected to
        // become smaller than their design size.
        aligner.Attach(&parent, nullptr, c.extra > 0);
        QWidget* a = Child(parent, 0, 0, 50, 100);
        QWidget* b = Child(parent, 0, 100, 50, 100);
        QWidget* after = Child(parent, 0, 200, 50, 20);
        // The flags build on each other: the first member only grows, the second also moves by the
        // shares above it, and the last one moves with the group without growing.
        aligner.AddWindow(a, AnchorShareY, 0);
        aligner.AddWindow(b, AnchorShareY | AnchorGroupY, 0);
        aligner.AddWindow(after, AnchorGroupY, 0);
        parent.resize(100, 220 + c.extra);
        aligner.Layout();
        EXPECT_EQ(a->geometry(), c.first) << c.extra;
        EXPECT_EQ(b->geometry(), c.second) << c.extra;
        EXPECT_EQ(after->geometry(), c.after) << c.extra;
        EXPECT_EQ(a->geometry().bottom() + 1, b->geometry().top()) << "members abut";
    }
}

// The 100 extra pixels are split 34, 33 and 33 in group 0, which gives the edges 134, 267 and 400.
// The single member of group 1 takes all 100; counted together, the four would get 25 each.
TEST_F(AlignerTest, WidthSharingGroupsAreCountedApart)
{
    m_parent.resize(300, 50);
    m_aligner.Attach(&m_parent);
    QWidget* a = Child(m_parent, 0, 0, 100, 20);
    QWidget* b = Child(m_parent, 100, 0, 100, 20);
    QWidget* c = Child(m_parent, 200, 0, 100, 20);
    QWidget* other = Child(m_parent, 0, 25, 300, 20);
    m_aligner.AddWindow(a, AnchorShareX, 0);
    m_aligner.AddWindow(b, AnchorShareX, 0);
    m_aligner.AddWindow(c, AnchorShareX, 0);
    m_aligner.AddWindow(other, AnchorShareX, 1);
    m_parent.resize(400, 50);
    m_aligner.Layout();
    EXPECT_EQ(a->geometry(), QRect(0, 0, 134, 20));
    EXPECT_EQ(b->geometry(), QRect(134, 0, 133, 20));
    EXPECT_EQ(c->geometry(), QRect(267, 0, 133, 20));
    EXPECT_EQ(other->geometry(), QRect(0, 25, 400, 20));
}

TEST_F(AlignerTest, ASmallParentScrollsTheDesignSize)
{
    m_parent.resize(300, 200);
    m_aligner.Attach(&m_parent);
    QWidget* top = Child(m_parent, 10, 10, 100, 20);
    QWidget* stretched = Child(m_parent, 10, 50, 280, 100);
    m_aligner.AddWindow(top, AnchorFixed);
    m_aligner.AddWindow(stretched, AnchorStretchX | AnchorStretchY);
    m_parent.resize(200, 100);
    // The parent is now smaller than the design in both directions. The stretched child does not
    // shrink; the parent becomes a view onto the 300x200 design area.
    m_aligner.UpdateScrollBars(200, 100);
    EXPECT_EQ(stretched->geometry(), QRect(10, 50, 280, 100)) << "kept at the design size";
    // A line step is 10 pixels. Offsets are zero or negative and are added to the design
    // positions, so scrolling down moves the children up.
    m_aligner.OnVScroll(ScrollLineDown, 0);
    EXPECT_EQ(top->geometry(), QRect(10, 0, 100, 20));
    EXPECT_EQ(stretched->geometry(), QRect(10, 40, 280, 100));
    // The lowest offset is the view height less the design height: 100 - 200 = -100.
    m_aligner.OnVScroll(ScrollBottom, 0);
    EXPECT_EQ(m_aligner.VerticalOffset(), -100);
    m_aligner.OnVScroll(ScrollPageDown, 0);
    EXPECT_EQ(m_aligner.VerticalOffset(), -100) << "not beyond the end";
    // Tracking the thumb sets the position itself, not a step. The first child then stands at 10 -
    // 60 = -50 and 10 - 100 = -90.
    m_aligner.OnHScroll(ScrollThumbTrack, 60);
    EXPECT_EQ(m_aligner.HorizontalOffset(), -60);
    EXPECT_EQ(top->geometry(), QRect(-50, -90, 100, 20));
    m_aligner.OnVScroll(ScrollTop, 0);
    // The same codes serve both axes; "up" on the horizontal one is a step to the left, from -60
    // to -50.
    m_aligner.OnHScroll(ScrollLineUp, 0);
    EXPECT_EQ(m_aligner.HorizontalOffset(), -50);
    EXPECT_EQ(m_aligner.VerticalOffset(), 0);
}

TEST_F(AlignerTest, ChildScrollBarsDriveTheOffsets)
{
    m_parent.resize(300, 200);
    m_aligner.Attach(&m_parent);
    QWidget* child = Child(m_parent, 10, 150, 50, 20);
    m_aligner.AddWindow(child, AnchorFixed);
    // With this on, the aligner has real QScrollBar children in the parent, which the test finds
    // through findChildren and tells apart by orientation.
    m_aligner.EnableScrollBars(true);
    m_parent.resize(300, 100);
    m_aligner.UpdateScrollBars(300, 100);
    QScrollBar* vertical = nullptr;
    QScrollBar* horizontal = nullptr;
    for (QScrollBar* bar : m_parent.findChildren<QScrollBar*>())
        (bar->orientation() == Qt::Vertical ? vertical : horizontal) = bar;
    ASSERT_NE(vertical, nullptr);
    ASSERT_NE(horizontal, nullptr);
    // isHidden() is used because the parent is never shown: isVisible() would be false for both
    // bars.
    EXPECT_FALSE(vertical->isHidden());
    EXPECT_TRUE(horizontal->isHidden()) << "the width fits";
    // The range is the part that does not fit, 200 - 100. The bar sits at the right edge, and
    // QRect::right() is the last pixel inside, 299 for a width of 300.
    EXPECT_EQ(vertical->maximum(), 100);
    EXPECT_EQ(vertical->geometry().right(), 299);
    // Bar and offset follow each other in both directions: a new bar value moves the child to 150
    // - 60 = 90, and OnVScroll below sets the bar back to 0.
    vertical->setValue(60);
    EXPECT_EQ(m_aligner.VerticalOffset(), -60);
    EXPECT_EQ(child->pos(), QPoint(10, 90));
    m_aligner.OnVScroll(ScrollTop, 0);
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(child->pos(), QPoint(10, 150));
}

// The design size is given as 100x50 in a window of 300x200, so the scroll range is empty. The
// position 30 counts for the thumb code, and it too must end at 0.
TEST_F(AlignerTest, ContentSmallerThanTheWindowNeverScrolls)
{
    m_parent.resize(300, 200);
    m_aligner.Attach(&m_parent, QSize(100, 50));
    QWidget* child = Child(m_parent, 5, 5, 20, 20);
    m_aligner.AddWindow(child, AnchorFixed);
    m_aligner.UpdateScrollBars(300, 200);
    for (int code : {ScrollLineDown, ScrollPageDown, ScrollBottom, ScrollThumbTrack, ScrollLineUp}) {
        m_aligner.OnVScroll(code, 30);
        m_aligner.OnHScroll(code, 30);
        EXPECT_EQ(m_aligner.VerticalOffset(), 0) << code;
        EXPECT_EQ(m_aligner.HorizontalOffset(), 0) << code;
        EXPECT_EQ(child->pos(), QPoint(5, 5)) << code;
    }
}

// SetChildRect replaces the design rectangle and keeps the anchor. The new right edge is 350, 50
// pixels from the parent's edge at 400, and it keeps that distance at 450, which puts x at 300.
TEST_F(AlignerTest, SetChildRectKeepsTheAnchoring)
{
    m_parent.resize(400, 100);
    m_aligner.Attach(&m_parent);
    QWidget* child = Child(m_parent, 300, 10, 80, 20);
    m_aligner.AddWindow(child, AnchorRight);
    m_aligner.SetChildRect(child, 250, 10, 100, 20);
    m_parent.resize(450, 100);
    m_aligner.Layout();
    EXPECT_EQ(child->geometry(), QRect(300, 10, 100, 20));
}

// Both widgets are deleted behind the aligner's back. The first was added with control id 7, so a
// new child with that "controlId" property takes its place at the next layout. The second has no
// id and Layout has to do without it.
TEST_F(AlignerTest, AWindowGoneIsFoundAgainByItsControlId)
{
    m_parent.resize(200, 100);
    m_aligner.Attach(&m_parent);
    QWidget* first = Child(m_parent, 10, 10, 20, 20);
    m_aligner.AddWindow(first, AnchorRight, -1, 7);
    QWidget* lost = Child(m_parent, 10, 40, 20, 20);
    m_aligner.AddWindow(lost, AnchorRight);
    delete first;
    delete lost;
    QWidget* again = Child(m_parent, 0, 0, 5, 5);
    again->setProperty("controlId", 7);
    m_parent.resize(250, 100);
    m_aligner.Layout();
    // The horizontal values come from the lost widget's design, x 10 + 50 and width 20. The
    // vertical ones, 0 and 5, are the new widget's own.
    EXPECT_EQ(again->geometry(), QRect(60, 0, 20, 5)) << "no vertical anchor: its own height stays";
    // Clear reports whether there was something to remove, so the second call returns false.
    EXPECT_TRUE(m_aligner.Clear());
    EXPECT_TRUE(m_aligner.IsEmpty());
    EXPECT_FALSE(m_aligner.Clear());
}

// A design size of 0x0 counts as no minimum, and GetMinTrackSize returns false. Attaching the same
// parent again replaces the design size.
TEST_F(AlignerTest, MinimumTrackSizeIsTheDesignSize)
{
    QSize minimum;
    m_aligner.Attach(&m_parent, QSize(0, 0));
    EXPECT_FALSE(m_aligner.GetMinTrackSize(minimum));
    m_aligner.Attach(&m_parent, QSize(640, 239));
    ASSERT_TRUE(m_aligner.GetMinTrackSize(minimum));
    EXPECT_EQ(minimum, QSize(640, 239));
}

// Without stored keys Attach keeps the geometry the frame already has, and it writes nothing to
// the store by itself.
TEST_F(AlignerTest, MissingPlacementKeysLeaveTheWindowAlone)
{
    QWidget frame;
    frame.setGeometry(40, 50, 320, 240);
    m_aligner.Attach(&frame, nullptr, true, "MainFrame");
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_FALSE(m_store.Has("WindowLayout", "MainFrame_W")) << "nothing laid out yet";
}

TEST_F(AlignerTest, AMaximisedFrameSavesItsNormalRectangle)
{
    QWidget frame;
    frame.setGeometry(40, 50, 320, 240);
    frame.show();
    m_aligner.Attach(&frame, nullptr, true, "MainFrame");
    m_aligner.AddWindow(Child(frame, 0, 0, 10, 10), AnchorStretchX);
    frame.showMaximized();
    // The change of state has to reach the frame before Layout saves the placement.
    QApplication::processEvents();
    m_aligner.Layout();
    EXPECT_EQ(m_store.Int("WindowLayout", "MainFrame_M"), 16777216);
    // Width and height are those of the normal window, not of the maximised one, so a restored
    // frame still has a size to go back to.
    EXPECT_EQ(m_store.Int("WindowLayout", "MainFrame_W"), 320);
    EXPECT_EQ(m_store.Int("WindowLayout", "MainFrame_H"), 240);

    // A second frame and aligner with the same store and name play the next start: the frame comes
    // back maximised, with 320x240 as its size.
    QWidget next;
    CWindowAligner restorer(m_store);
    restorer.Attach(&next, nullptr, true, "MainFrame");
    EXPECT_EQ(next.size(), QSize(320, 240));
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
}

// Position and size are treated apart: the window is moved until it meets the screen, but keeps
// its 300x200. No "Frame_M" key is stored, so it does not open maximised.
TEST_F(AlignerTest, APlacementOffEveryScreenIsMovedOntoOne)
{
    m_store.WriteInt("WindowLayout", "Frame_X", -5000);
    m_store.WriteInt("WindowLayout", "Frame_Y", 9000);
    m_store.WriteInt("WindowLayout", "Frame_W", 300);
    m_store.WriteInt("WindowLayout", "Frame_H", 200);
    QWidget frame;
    m_aligner.Attach(&frame, nullptr, true, "Frame");
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.intersects(frame.geometry())) << frame.geometry().x() << "," << frame.geometry().y();
    EXPECT_EQ(frame.size(), QSize(300, 200));
    EXPECT_FALSE(frame.isMaximized());
}

// The first size and a saved one both fit the screen's available area: a
// size from a larger screen (or a scale factor of 2) shrinks to the area
// and a window hanging over its edge moves inside; one that fits stays.
TEST_F(AlignerTest, AWindowLargerThanTheScreenIsFittedIntoItsAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(area.isEmpty());
    // QRect::right() and bottom() are the last pixels inside the area, so a window 300 wide that
    // ends at the edge starts at right() - 299.
    const struct {
        const char* what;
        bool saved;
        QRect placement;  // saved, or the window's first geometry
        QRect expected;
    } cases[] = {
        {"a first size larger than the screen", false, QRect(area.topLeft(), area.size() * 2),
         QRect(area.topLeft(), area.size())},
        {"a saved size larger than the screen", true, QRect(area.x() + 10, area.y() + 20, 2 * area.width(), 1360),
         QRect(area.topLeft(), QSize(area.width(), std::min(1360, area.height())))},
        {"a saved window over the right and bottom edges", true,
         QRect(area.right() - 100, area.bottom() - 50, 300, 200),
         QRect(area.right() - 299, area.bottom() - 199, 300, 200)},
        {"a saved window that fits", true, QRect(area.x() + 30, area.y() + 40, 300, 200),
         QRect(area.x() + 30, area.y() + 40, 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own store, so the keys of a saved case cannot reach the next one.
        MemoryStore store;
        if (c.saved) {
            store.WriteInt("WindowLayout", "Frame_X", c.placement.x());
            store.WriteInt("WindowLayout", "Frame_Y", c.placement.y());
            store.WriteInt("WindowLayout", "Frame_W", c.placement.width());
            store.WriteInt("WindowLayout", "Frame_H", c.placement.height());
        }
        QWidget frame;
        // Only an unsaved case sets the geometry by hand; in the others it has to come from the
        // store.
        if (!c.saved)
            frame.setGeometry(c.placement);
        CWindowAligner aligner(store);
        aligner.Attach(&frame, nullptr, true, "Frame");
        EXPECT_EQ(frame.size(), c.expected.size());
        EXPECT_TRUE(area.contains(frame.geometry()))
            << frame.geometry().x() << "," << frame.geometry().y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.geometry(), c.expected);
    }
}

// One entry per column in each of the vectors, all in pixels; a content of 0 means that the column
// has nothing but empty cells.
struct ColumnCase {
    const char* what;
    int listWidth;
    bool hasRows;
    std::vector<int> headers, contents, expected;
};

// Content gets 8 pixels added: 92 becomes 100 and 142 becomes 150. In the last case the first
// column uses up all 150, yet the second still gets the 60 of its header, so the sum can exceed
// the list width.
TEST(FitColumnWidthsTest, ShareTheWidthByContent)
{
    const ColumnCase cases[] = {
        {"share by content", 400, true, {40, 40}, {92, 192}, {100, 266}},
        {"empty column hidden while there are rows", 400, true, {40, 40}, {92, 0}, {100, 0}},
        {"empty column keeps its header without rows", 400, false, {40, 50}, {0, 0}, {40, 50}},
        {"header wins over narrow content", 300, true, {40, 120}, {92, 22}, {100, 120}},
        {"limited to the rest of the list, never below the header", 150, true, {40, 60}, {142, 192}, {150, 60}},
    };
    for (const ColumnCase& c : cases)
        EXPECT_EQ(FitColumnWidths(c.listWidth, c.hasRows, c.headers, c.contents), c.expected) << c.what;
}

// The same rule on a real list: there are rows, and the second column is empty in all three, so
// its header text does not keep it open. This needs no store, so the aligner is built without one.
TEST(FitListColumnsTest, AColumnOfEmptyCellsGetsNoWidth)
{
    QTreeWidget list;
    list.setColumnCount(2);
    list.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Number")});
    list.resize(300, 200);
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(&list, QStringList{QStringLiteral("Entry %1").arg(i), QString()});
    CWindowAligner aligner;
    EXPECT_TRUE(aligner.FitListColumns(&list));
    EXPECT_EQ(list.header()->sectionSize(1), 0);
    EXPECT_GT(list.header()->sectionSize(0), 0);
}

}  // namespace
