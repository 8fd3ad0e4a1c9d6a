// The module switch bar: cells, states, badges, scrolling, hits, credits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "core/imagelib.h"
#include "shell/moduleswitchwnd.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"

namespace {

using shelltest::Deliver;
using shelltest::Solid;

// The bar's background and the module pictures are each one opaque colour, so a single pixel tells
// whether a picture covers that point.
constexpr Argb kBack = 0xFFFFFFFFu;
constexpr QRgb kModule = 0xFF2040C0u;

// Keeps the ids in the order the clicks arrive. It selects nothing in return, so a test can see
// that a click alone leaves the selection as it was.
class RecordingUser : public ModuleSwitchUserIf {
public:
    int OnModuleClicked(int moduleId) override
    {
        clicked.push_back(moduleId);
        return 0;
    }
    std::vector<int> clicked;
};

// The bar is created with a pointer to m_user, so m_user is declared first: members are destroyed
// in reverse order, and the user outlives the bar.
class SwitchBarTest : public ::testing::Test {
protected:
    // Ids start at 1 and follow the cell order. Cells are 70 pixels wide, so a width of 280 has
    // room for four and 420 for six. The bar has no parent and is the widget the events are sent
    // to directly.
    void Make(int width, int modules)
    {
        m_bar.Create(FrameWndParams::WithColour(kBack), FrameWnd::StyleChild, QRect(0, 0, width, 88), nullptr, &m_user);
        for (int i = 1; i <= modules; ++i)
            m_bar.AddEntry(i, MLString("M" + std::to_string(i), "Module " + std::to_string(i)), Solid(40, 40, kModule));
    }
    void Move(QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, p, m_bar.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&m_bar, &move);
    }
    // In Qt the buttons of a release event no longer include the one just let go, so only the
    // press reports the left button as held.
    void Button(QEvent::Type type, QPoint p)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, p, m_bar.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&m_bar, &event);
    }
    // Pressed and released there, with no move before: the window system
    // sends none when the mouse has not moved since it was last seen.
    void Click(QPoint p, QPoint release)
    {
        Button(QEvent::MouseButtonPress, p);
        Button(QEvent::MouseButtonRelease, release);
    }
    void Click(QPoint p) { Click(p, p); }

    RecordingUser m_user;
    ModuleSwitchWnd m_bar;
};

TEST(ModuleSwitchEntryTest, FadedPicturesKeepAThirdOfTheAlpha)
{
    // The format is not premultiplied, so a pixel keeps its colour even when its alpha falls to 0.
    // The expected alphas are a third, cut down to a whole number: 255 gives 85 (0x55), 128 gives
    // 42 (0x2A) and 2 gives 0.
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, 0xFF102030u);
    picture.setPixel(1, 0, 0x80405060u);
    picture.setPixel(2, 0, 0x02FFFFFFu);
    Picture faded = ModuleSwitchEntry::MakeFaded(picture, 0.333);
    ASSERT_EQ(faded.size(), picture.size());
    EXPECT_EQ(faded.pixel(0, 0), 0x55102030u);
    EXPECT_EQ(faded.pixel(1, 0), 0x2A405060u);
    EXPECT_EQ(faded.pixel(2, 0), 0x00FFFFFFu);
    // A factor of 0 and a null picture both give a null result rather than a fully transparent
    // picture.
    EXPECT_TRUE(ModuleSwitchEntry::MakeFaded(picture, 0).isNull());
    EXPECT_TRUE(ModuleSwitchEntry::MakeFaded(Picture(), 0.333).isNull());
}

TEST_F(SwitchBarTest, SelectedBrightHoveredInsetOthersFaded)
{
    Make(280, 3);
    m_bar.SelectModule(1);
    Deliver();
    Snapshot(m_bar);  // cells are hit where they were drawn
    // Pictures 40 x 40 centred in each 70-pixel cell, top at 5: x 15 .. 55.
    Move(QPoint(70 + 35, 40));
    ASSERT_NE(m_bar.Hovered(), nullptr);
    EXPECT_EQ(m_bar.Hovered()->m_moduleId, 2);
    EXPECT_EQ(m_bar.cursor().shape(), Qt::PointingHandCursor);
    QImage image = Snapshot(m_bar);
    // An inset picture is 30 x 30 at (20, 10) in its cell, a natural one 40 x 40 at (15, 5). The
    // point (16, 6) is therefore covered only at natural size, while (21, 11) is covered either
    // way.
    EXPECT_EQ(PixelAt(image, 16, 6), kModule) << "selected: natural size";
    EXPECT_EQ(PixelAt(image, 70 + 16, 6), kBack) << "hovered: inset by 5";
    EXPECT_EQ(PixelAt(image, 70 + 21, 11), kModule) << "hovered: bright";
    EXPECT_EQ(PixelAt(image, 140 + 16, 6), kBack) << "other: inset";
    const uint32_t faded = PixelAt(image, 140 + 35, 25);
    // The weight 0x55 is 85 of 255. For blue that is 255 - 63 * 85 / 255 = 234. The loop compares
    // blue, green and red and allows a difference of 2 for rounding while painting.
    const uint32_t expected = BlendColour(kBack, kModule, 0x55);  // a third of the colour over the background
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>(faded >> shift & 0xFF), static_cast<int>(expected >> shift & 0xFF), 2)
            << std::hex << faded;

    Move(QPoint(35, 40));
    EXPECT_NE(m_bar.cursor().shape(), Qt::PointingHandCursor) << "no hand over the selected cell";
}

TEST_F(SwitchBarTest, TheBadgeShowsAtMost99)
{
    Make(70, 1);
    // Sets the count on the same single cell each time and draws it anew, so two results can
    // differ only by the badge.
    auto badgeOf = [&](int count) {
        m_bar.SetInvalidCount(1, count);
        Deliver();
        return Snapshot(m_bar);
    };
    QImage none = badgeOf(0);
    QImage many = badgeOf(120);
    QImage most = badgeOf(99);
    QImage fewer = badgeOf(98);
    // Badge at the picture's bottom right (inset picture 30 x 30 at 20, 10).
    const QRect badge(55 - 16, 45 - 16, 16, 16);
    const Picture red = ImageLib::GetImage("RedButton.png");
    ASSERT_FALSE(red.isNull());
    EXPECT_NE(none.copy(badge), many.copy(badge));
    EXPECT_EQ(many.copy(badge), most.copy(badge)) << "120 shows as 99";
    // 98 has to look different from 99; otherwise equal pictures for 120 and 99 would prove
    // nothing about the limit.
    EXPECT_NE(most.copy(badge), fewer.copy(badge));
    EXPECT_EQ(RgbAt(many, badge.x() + 8, badge.y() + 13), red.pixel(8, 13) & 0xFFFFFF) << "the red badge";
}

TEST_F(SwitchBarTest, MoreModulesThanCellsScrollBehindThePinnedOnes)
{
    // Six cells for nine modules: 1 to 4 are pinned, and the last two cells show a pair out of 5
    // to 9. The offset therefore runs from 0 (5 and 6) to 3 (8 and 9).
    Make(6 * 70, 9);
    QImage image = Snapshot(m_bar);
    // Lists the modules that have a cell. The rectangles are those of the last drawing, so a
    // Snapshot has to come before each call.
    auto shownIds = [&]() {
        std::vector<int> ids;
        for (const ModuleSwitchEntry& e : m_bar.Entries())
            if (!e.m_rect.isEmpty())
                ids.push_back(e.m_moduleId);
        return ids;
    };
    EXPECT_EQ(shownIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(m_bar.LeftButton().m_rect.isEmpty());
    const QRect right = m_bar.RightButton().m_rect;
    ASSERT_FALSE(right.isEmpty());
    EXPECT_GE(right.x(), 5 * 70);
    EXPECT_EQ(right.x() + right.width(), 6 * 70) << "over the sixth cell, on its right";

    // The scroll button lies over the sixth cell, yet the click must only scroll. The check at the
    // end of the test makes sure that no module click was reported on the way.
    Click(right.center());
    EXPECT_EQ(m_bar.ScrollOffset(), 1);
    Snapshot(m_bar);
    EXPECT_EQ(shownIds(), (std::vector<int>{1, 2, 3, 4, 6, 7}));
    const QRect left = m_bar.LeftButton().m_rect;
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.x(), 4 * 70) << "over the fifth cell";

    // Two more clicks reach the last offset. After that the right button's rectangle is empty, and
    // the remaining rounds only draw. Each round draws first because the button may have gone
    // since the click before.
    for (int i = 0; i < 5; ++i) {
        Snapshot(m_bar);
        if (!m_bar.RightButton().m_rect.isEmpty())
            Click(m_bar.RightButton().m_rect.center());
    }
    Snapshot(m_bar);
    EXPECT_EQ(shownIds(), (std::vector<int>{1, 2, 3, 4, 8, 9}));
    EXPECT_TRUE(m_bar.RightButton().m_rect.isEmpty()) << "the last module is in view";
    EXPECT_TRUE(m_user.clicked.empty());
}

TEST_F(SwitchBarTest, OnlyWhatIsDrawnCanBeHit)
{
    Make(40, 2);  // narrower than one cell: nothing drawn
    Snapshot(m_bar);
    EXPECT_EQ(m_bar.HitTest(QPoint(0, 0)), nullptr);
    Click(QPoint(0, 0));
    EXPECT_TRUE(m_user.clicked.empty());

    // Two cells of 70 pixels. The module without a picture still takes up the first one: module 2
    // is found at x = 100, inside 70 to 140, and not at the left edge.
    ModuleSwitchWnd bar;
    bar.Create(FrameWndParams::WithColour(kBack), FrameWnd::StyleChild, QRect(0, 0, 140, 88), nullptr, &m_user);
    bar.AddEntry(1, MLString("NoPicture"), Picture());
    bar.AddEntry(2, MLString("Two"), Solid(40, 40, kModule));
    Snapshot(bar);
    EXPECT_EQ(bar.HitTest(QPoint(0, 0)), nullptr) << "a module without picture cannot be clicked";
    ASSERT_NE(bar.HitTest(QPoint(100, 40)), nullptr);
    EXPECT_EQ(bar.HitTest(QPoint(100, 40))->m_moduleId, 2);
}

TEST_F(SwitchBarTest, ClicksAskTheUserUnlessTheCellIsSelected)
{
    Make(280, 3);
    m_bar.SelectModule(2);
    Deliver();
    Snapshot(m_bar);
    // The three points are the centres of cells 1, 2 and 3. Cell 2 is selected, so the click on it
    // must not reach the user.
    Click(QPoint(35, 40));
    Click(QPoint(105, 40));
    Click(QPoint(175, 40));
    EXPECT_EQ(m_user.clicked, (std::vector<int>{1, 3}));
    EXPECT_EQ(m_bar.Selected()->m_moduleId, 2) << "the view selects, not the click";
}

// The cell is the one under the click, not the one the mouse was last seen
// moving over (say before the window took no input for a while, or before
// the mouse left the bar); a press and a release on different cells are no
// click.
TEST_F(SwitchBarTest, AClickTakesTheCellUnderItWhereverTheMouseLastMoved)
{
    // The centres of the first and third cells, and a point below the bar, which is 88 pixels
    // high.
    const QPoint one(35, 40), three(175, 40), outside(35, 200);
    // One run: the moves sent first, where the button goes down and up, and the ids the user must
    // then have received.
    struct Case {
        const char* name;
        std::vector<QPoint> moves;
        QPoint press, release;
        std::vector<int> clicked;
    };
    const Case cases[] = {
        {"moved over it first", {three}, three, three, {3}},
        {"last moved over another cell", {one}, three, three, {3}},
        {"last moved off the bar", {one, outside}, three, three, {3}},
        {"never moved", {}, three, three, {3}},
        {"last moved over the selected cell", {QPoint(105, 40)}, one, one, {1}},
        {"pressed on one cell, released on another", {one}, one, three, {}},
        {"released off the bar", {three}, three, outside, {}},
    };
    Make(280, 3);
    m_bar.SelectModule(2);
    Deliver();
    Snapshot(m_bar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one bar and one user, so the clicks of the case before have to go first.
        m_user.clicked.clear();
        for (const QPoint p : c.moves)
            Move(p);
        Click(c.press, c.release);
        EXPECT_EQ(m_user.clicked, c.clicked);
        // The cell under the release shows as under the mouse.
        const ModuleSwitchEntry* under = m_bar.HitTest(c.release);
        // After a release off the cells HitTest finds nothing, and then no cell may stay hovered
        // either.
        EXPECT_EQ(m_bar.Hovered(), under);
    }
}

TEST_F(SwitchBarTest, SelectRelativeWrapsOverVisibleCells)
{
    Make(420, 4);
    // With module 3 hidden the order is 1, 2, 4. One step on from 4 wraps to 1, and one step back
    // from 1 wraps to 4.
    m_bar.ShowModule(3, false);
    m_bar.SelectModule(4);
    Deliver();
    EXPECT_EQ(m_bar.SelectRelative(1), 1);
    Deliver();
    EXPECT_EQ(m_bar.SelectRelative(-1), 4);
    Deliver();
    EXPECT_EQ(m_bar.SelectRelative(-1), 2) << "the hidden third is passed over";
    Deliver();
    // Two steps on from 2 pass 4 and wrap round to 1.
    EXPECT_EQ(m_bar.SelectRelative(2), 1);
    // An id that no entry has clears the selection. The next step forward then starts at the first
    // cell.
    m_bar.SelectModule(99);
    Deliver();
    EXPECT_EQ(m_bar.Selected(), nullptr);
    EXPECT_EQ(m_bar.SelectRelative(1), 1) << "from past the end";

    // A bar without entries has nothing to select and answers 0, which is none of the ids used
    // here.
    ModuleSwitchWnd empty;
    EXPECT_EQ(empty.SelectRelative(1), 0);
}

TEST_F(SwitchBarTest, CreditsReplaceTheCellsAndGiveThemBack)
{
    Make(280, 3);
    // Names and mode are static, so they apply to every bar and outlast this test's own. The mode
    // is switched off again below, before the test ends.
    ModuleSwitchWnd::SetCreditNames({});
    ModuleSwitchWnd::SetCreditsMode(true);
    Snapshot(m_bar);
    EXPECT_EQ(m_bar.Entries()[0].m_label.Text("\n"), "Module 1") << "no names: nothing changes";

    ModuleSwitchWnd::SetCreditNames({"Ann", "Bob"});
    Snapshot(m_bar);
    EXPECT_EQ(m_bar.Entries()[0].m_label.Text("\n"), "Ann");
    EXPECT_EQ(m_bar.Entries()[1].m_label.Text("\n"), "Bob");
    // Two names for three cells: the names start over, so the third cell shows the first one
    // again.
    EXPECT_EQ(m_bar.Entries()[2].m_label.Text("\n"), "Ann");
    EXPECT_FALSE(m_bar.Entries()[2].m_picture.isNull());

    ModuleSwitchWnd::SetCreditsMode(false);
    Snapshot(m_bar);
    // With the mode off, new names must not reach the cells; the labels stay those of the modules.
    ModuleSwitchWnd::SetCreditNames({"Nalo"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_bar.Entries()[i].m_label.Text("\n"), "Module " + std::to_string(i + 1));
}

}  // namespace
