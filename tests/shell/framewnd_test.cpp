// The painted window base: background colour, tiled and placed pictures,
// the task pane's border, focus hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QPainter>

#include <vector>

#include "shell/framewnd.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

// The three channels differ, so a mix-up of red and blue would show in the comparisons. It carries
// alpha for PixelAt, while the two half colours below have none and go with RgbAt.
constexpr Argb kBack = 0xFF336699;
constexpr uint32_t kLeftHalf = 0xFF0000;
constexpr uint32_t kRightHalf = 0x00FF00;

// 4 x 4: the left two columns red, the right two green.
Picture TwoColourPicture(int w = 4, int h = 4)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, 0xFF000000u | (x < w / 2 ? kLeftHalf : kRightHalf));
    return image;
}

// Creates the window without a parent at exactly w x h, so pixel coordinates in the returned image
// are window coordinates.
QImage Paint(FrameWnd& window, const FrameWndParams& params, int w, int h)
{
    window.Create(params, false, FrameWnd::StyleChild, QRect(0, 0, w, h), nullptr);
    return Snapshot(window);
}

// The whole area is compared, and an ASSERT stops at the first wrong pixel instead of reporting up
// to 91 of them.
TEST(FrameWndTest, WithoutPictureTheColourFillsEverything)
{
    FrameWnd window;
    QImage image = Paint(window, FrameWndParams::WithColour(kBack), 13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(PixelAt(image, x, y), kBack) << x << "," << y;
}

// At 10 x 6 the 4 x 4 tile does not fit evenly: columns 8 and 9 are the left half of a third tile,
// and row 5 lies in the second row of tiles.
TEST(FrameWndTest, ATiledPictureRepeatsFromTheOrigin)
{
    FrameWnd window;
    QImage image = Paint(window, FrameWndParams::WithImage(TwoColourPicture()), 10, 6);
    for (int x : {0, 1, 4, 5, 8, 9})
        EXPECT_EQ(RgbAt(image, x, 5), kLeftHalf) << x;
    for (int x : {2, 3, 6, 7})
        EXPECT_EQ(RgbAt(image, x, 0), kRightHalf) << x;
}

TEST(FrameWndTest, AnUntiledPictureWithoutBitsSitsTopLeftInTheColour)
{
    FrameWnd window;
    // The empty BitSet asks for neither tiling nor fitting. The picture covers 0 to 3 both ways,
    // so (4, 0) and (0, 4) are the first pixels outside it.
    QImage image = Paint(window, FrameWndParams::FromParts(kBack, BitSet(), TwoColourPicture()), 12, 9);
    EXPECT_EQ(RgbAt(image, 0, 0), kLeftHalf);
    EXPECT_EQ(RgbAt(image, 3, 3), kRightHalf);
    EXPECT_EQ(PixelAt(image, 4, 0), kBack);
    EXPECT_EQ(PixelAt(image, 0, 4), kBack);
    EXPECT_EQ(PixelAt(image, 11, 8), kBack);
}

TEST(FrameWndTest, AFittedCentredPictureHasColourBandsOnTwoSides)
{
    FrameWnd window;
    // Fitting keeps the proportions, so the shorter side decides: 8 x 8 becomes 20 x 20 in both
    // windows. In the tall one it starts at (50 - 20) / 2 = 15 and ends at 34, so rows 14 and 35
    // are the nearest colour rows.
    BitSet bits = BitSet::Of({AlignFit, AlignHCentre, AlignVCentre});
    QImage wide = Paint(window, FrameWndParams::FromParts(kBack, bits, TwoColourPicture(8, 8)), 60, 20);
    // Scaled to 20 x 20 between x 20 and 40.
    for (int x : {0, 19, 40, 59})
        EXPECT_EQ(PixelAt(wide, x, 10), kBack) << x;
    EXPECT_EQ(RgbAt(wide, 21, 0), kLeftHalf);
    EXPECT_EQ(RgbAt(wide, 38, 19), kRightHalf);

    FrameWnd tall;
    QImage high = Paint(tall, FrameWndParams::FromParts(kBack, bits, TwoColourPicture(8, 8)), 20, 50);
    for (int y : {0, 14, 35, 49})
        EXPECT_EQ(PixelAt(high, 10, y), kBack) << y;
    EXPECT_EQ(RgbAt(high, 1, 16), kLeftHalf);
    EXPECT_EQ(RgbAt(high, 18, 33), kRightHalf);
}

TEST(FrameWndTest, MissingOrEmptyPicturesLeaveTheColour)
{
    TestWatchdog watchdog("painting pictures without area");
    // No picture at all, one without width and one without height: each would give a step or a
    // scale of zero in some direction.
    const Picture pictures[] = {Picture(), QImage(0, 5, QImage::Format_ARGB32), QImage(5, 0, QImage::Format_ARGB32)};
    for (const Picture& picture : pictures) {
        FrameWnd tiled;
        QImage a = Paint(tiled, FrameWndParams::FromParts(kBack, BitSet(), picture), 8, 8);
        EXPECT_EQ(PixelAt(a, 7, 7), kBack);
        FrameWnd fitted;
        QImage b = Paint(fitted, FrameWndParams::FromParts(kBack, BitSet(AlignFit), picture), 8, 8);
        EXPECT_EQ(PixelAt(b, 0, 0), kBack);
        FrameWndParams params = FrameWndParams::WithImage(picture);
        // WithImage takes no colour, so a known one is set here for the check below.
        params.m_colour = kBack;
        FrameWnd tile;
        QImage c = Paint(tile, params, 8, 8);  // would loop for ever on a zero step
        EXPECT_EQ(PixelAt(c, 3, 3), kBack);
    }
}

TEST(FrameWndTest, ANoPaintWindowDrawsNothing)
{
    FrameWnd window(true, true);
    window.Create(FrameWndParams::WithColour(kBack), false, FrameWnd::StyleChild, QRect(0, 0, 6, 6), nullptr);
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(0xFF123456u);
    // Empty render flags keep Qt from filling the window background itself, so a changed pixel
    // could come only from the window's own painting.
    window.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(PixelAt(image, 3, 3), 0xFF123456u);
}

TEST(ControlWndTest, TheRightColumnIsTheGreySeam)
{
    ControlWnd pane;
    pane.Create(FrameWndParams::WithColour(0xFFFFFFFF), false, FrameWnd::StyleChild, QRect(0, 0, 30, 12), nullptr);
    QImage image = Snapshot(pane);
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(PixelAt(image, 29, y), ControlWnd::BorderColour) << y;
        EXPECT_EQ(PixelAt(image, 28, y), 0xFFFFFFFFu) << y;
    }
}

// Stores the hook's argument next to IsFocused() at the moment of the call. Equal pairs show that
// the window's state is already updated when the hook runs.
class FocusProbe : public FrameWnd {
public:
    void OnFocusChanged(bool focused) override { calls.push_back({focused, IsFocused()}); }
    std::vector<std::pair<bool, bool>> calls;
};

TEST(FrameWndTest, FocusArrivingAndLeavingReachesTheHook)
{
    FocusProbe window;
    QFocusEvent in(QEvent::FocusIn);
    QFocusEvent out(QEvent::FocusOut);
    // sendEvent delivers at once, so the window need not be shown or hold the real focus.
    QApplication::sendEvent(&window, &in);
    QApplication::sendEvent(&window, &out);
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0], std::make_pair(true, true));
    EXPECT_EQ(window.calls[1], std::make_pair(false, false));
}

}  // namespace
