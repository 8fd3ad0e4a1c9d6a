// The icon strip, the title bar and the information bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "shell/fonts.h"
#include "shell/headbars.h"
#include "shell/textstyle.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/textink.h"
#include "tests/support/watchdog.h"

namespace {

using shelltest::Deliver;
using shelltest::ManualClock;
using shelltest::Solid;

constexpr Argb kBarColour = 0xFFE6E6E6u;
// IsProgress compares for exact equality, so sample points have to lie inside a filled area, away
// from smoothed edges.
constexpr Argb kProgress = 0xFF0066CCu;
constexpr int kWidth = 210;
constexpr int kHeight = 50;

// Holds an information bar driven by a hand-moved clock. Calls such as SetStatus and StepProgress
// are queued, so a test runs Deliver before it looks at the state or the picture; blinking moves
// on when a test calls OnTick.
class InfoBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bar.Create(FrameWndParams::WithColour(kBarColour), 0xFF000000u, kProgress, FrameWnd::StyleChild,
                                 QRect(0, 0, kWidth, kHeight), nullptr, false));
    }
    // The progress bar's place depends on the size of the LED, so the size of a real LED picture
    // is passed in.
    QRectF Bar() const { return m_bar.ProgressBar(m_led.width(), m_led.height()); }
    bool IsProgress(const QImage& image, double x, double y) const
    {
        return PixelAt(image, static_cast<int>(x), static_cast<int>(y)) == kProgress;
    }

    // Declared before the bar, which is given its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the bar.
    ManualClock m_clock;
    InfoWnd m_bar{&m_clock};
    Picture m_led = ImageLib::GetImage("LedConnected.png");
};

// One row of the table: the state to set, the blink phase to reach and the LED picture expected
// for them.
struct LedCase {
    bool connected, busy, blink, remote;
    const char* led;
};

TEST_F(InfoBarTest, TheLedTellsTheConsoleState)
{
    // Without a connection the blink phase chooses between LedDisconnected and LedOff. With one,
    // the busy picture needs both busy and the lit phase; otherwise the connected picture stays.
    // The remote flag selects the Remote variant of a connected picture, while LedOff has none.
    const LedCase cases[] = {
        {false, false, true, false, "LedDisconnected.png"}, {false, true, false, true, "LedOff.png"},
        {true, false, false, false, "LedConnected.png"},    {true, false, true, true, "LedConnectedRemote.png"},
        {true, true, true, false, "LedBusy.png"},           {true, true, true, true, "LedBusyRemote.png"},
        {true, true, false, false, "LedConnected.png"},     {true, true, false, true, "LedConnectedRemote.png"},
    };
    for (const LedCase& c : cases) {
        // A new bar for each row, so that the blink phase of the row before does not carry over.
        InfoWnd bar(&m_clock);
        bar.Create(FrameWndParams::WithColour(kBarColour), 0xFF000000u, kProgress, FrameWnd::StyleChild,
                   QRect(0, 0, kWidth, kHeight), nullptr, false);
        bar.SetStatus(MLString("Status", "Ready"), c.busy, c.connected, c.remote);
        Deliver();
        if (bar.BlinkPhase() != c.blink)
            bar.OnTick();  // busy toggles, idle settles off
        if (bar.BlinkPhase() != c.blink)
            bar.OnTick();
        // The phase is a precondition of the row, so a bar that did not reach it within two ticks
        // ends the test before the LED is compared.
        ASSERT_EQ(bar.BlinkPhase(), c.blink);
        EXPECT_EQ(bar.LedName(), c.led);
        const Picture led = ImageLib::GetImage(c.led);
        ASSERT_FALSE(led.isNull()) << c.led;
        QImage image = Snapshot(bar);
        // Right edge 10 pixels from the content's right edge, centred.
        const int left = kWidth - 10 - led.width();
        const int top = (kHeight - led.height()) / 2;
        const int cx = led.width() / 2, cy = led.height() / 2;
        EXPECT_EQ(RgbAt(image, left + cx, top + cy), led.pixel(cx, cy) & 0xFFFFFF) << c.led;
    }
}

// An upload has no known length, so the bar runs in steps of 10 and starts again: 10 after the
// status, 130 after twelve steps, and back to 10 with the thirteenth.
TEST_F(InfoBarTest, TransferProgressAdvancesInBlocks)
{
    m_bar.SetStatus(MLString("Transaction.Upload"), true, true, false);
    Deliver();
    EXPECT_EQ(m_bar.Position(), 10);
    const QRectF bar = Bar();
    const double midY = bar.y() + bar.height() / 2;
    for (int step = 1; step <= 13; ++step) {
        m_bar.StepProgress(5000);
        Deliver();
        const int expected = step < 13 ? 10 + 10 * step : 10;
        ASSERT_EQ(m_bar.Position(), expected) << step;
        QImage image = Snapshot(m_bar);
        // Position 40, for example, means that blocks 0 to 3 are lit and 4 to 12 are not.
        const int blocks = expected / 10;
        for (int k = 0; k < 13; ++k) {
            // Blocks repeat every 10 pixels, the first one starting 9 pixels into the bar. Its
            // middle is sampled at 13 and the gap after it at 17.5, so a bar filled without gaps
            // fails too.
            const double blockMiddle = bar.x() + 10 * k + 9 + 4;
            EXPECT_EQ(IsProgress(image, blockMiddle, midY), k < blocks) << "step " << step << " block " << k;
            EXPECT_FALSE(IsProgress(image, bar.x() + 10 * k + 9 + 8.5, midY)) << "gap after block " << k;
        }
    }
}

TEST_F(InfoBarTest, TheTimeBarFillsByTheMonotonicClock)
{
    m_bar.SetStatus(MLString("Transaction.GetConfig"), true, true, false);
    m_bar.StepProgress(5000);
    Deliver();
    // The position stays at 0 despite the step: for this status the fill is worked out from the
    // clock while painting. That is why the clock can be advanced below and a picture taken
    // without another Deliver.
    EXPECT_EQ(m_bar.Position(), 0);
    const QRectF bar = Bar();
    // The fill runs inside a margin of 2 pixels on either side.
    const double inner = bar.width() - 4;
    const double y = bar.y() + bar.height() / 2;
    m_clock.Advance(2500);
    QImage half = Snapshot(m_bar);
    EXPECT_TRUE(IsProgress(half, bar.x() + 3, y));
    // At 2500 of 5000 ms the fill ends half-way. The two samples lie 2 pixels before and after
    // that point, which leaves room for rounding.
    EXPECT_TRUE(IsProgress(half, bar.x() + 2 + inner / 2 - 2, y));
    EXPECT_FALSE(IsProgress(half, bar.x() + 2 + inner / 2 + 2, y));
    // Now 7500 ms have passed, one and a half times the time-out.
    m_clock.Advance(5000);
    QImage past = Snapshot(m_bar);
    EXPECT_TRUE(IsProgress(past, bar.x() + bar.width() + 5, y)) << "past the time-out the bar grows beyond";
}

TEST_F(InfoBarTest, BusyBlinksAndStopSettles)
{
    m_bar.SetStatus(MLString("Connecting"), true, false, false);
    Deliver();
    EXPECT_EQ(m_bar.LedName(), "LedDisconnected.png");
    m_bar.OnTick();
    EXPECT_EQ(m_bar.LedName(), "LedOff.png");
    m_bar.OnTick();
    EXPECT_EQ(m_bar.LedName(), "LedDisconnected.png");

    // All three calls are queued before one Deliver, so the stop arrives right behind the step it
    // ends.
    m_bar.SetStatus(MLString("Transaction.Download"), false, true, false);
    m_bar.StepProgress(3000);
    m_bar.StopProgress();
    Deliver();
    m_bar.OnTick();
    EXPECT_FALSE(m_bar.BlinkPhase());
    // A second tick shows that an idle bar stays in the off phase instead of toggling back.
    m_bar.OnTick();
    EXPECT_EQ(m_bar.LedName(), "LedConnected.png") << "steady";
    QImage image = Snapshot(m_bar);
    const QRectF bar = Bar();
    // 13 pixels into the bar is the middle of the first block, the place that would be lit first
    // in a download.
    EXPECT_FALSE(IsProgress(image, bar.x() + 13, bar.y() + bar.height() / 2)) << "no progress after the stop";
}

TEST_F(InfoBarTest, ALongStatusEndsLeftOfTheLed)
{
    m_bar.SetStatus(MLString("Long", "A status text that is much too long for the space left of the LED"), false, true,
                    false);
    Deliver();
    QImage image = Snapshot(m_bar);
    // The text ends 14 pixels plus the LED's width from the right, and the LED starts 10 plus its
    // width from there. The columns checked below are the ones between the two.
    const int textRight = kWidth - m_led.width() - 14;
    for (int y = 0; y < kHeight; ++y)
        for (int x = textRight + 1; x < kWidth - 10 - m_led.width(); ++x)
            ASSERT_GT(qGray(image.pixel(x, y)), 150) << "ink between text and LED at " << x << "," << y;
    int ink = 0;
    // Dark pixels in the middle row prove that a text was drawn at all; without this a blank bar
    // would pass the check above.
    for (int x = 0; x < textRight; ++x)
        ink += qGray(image.pixel(x, kHeight / 2)) < 100;
    EXPECT_GT(ink, 0);
}

// The status of a download in both languages stands whole left of the
// LED, wrapped at a word where one line is too short, never cut at its
// beginning; a status that does not fit even so ends at a word, and the
// pointer shows it whole.
TEST_F(InfoBarTest, ATransferStatusWrapsWholeAndACutOneShowsWholeAtThePointer)
{
    MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    // Kept so that the language can be put back at the end, as it is shared by the whole program.
    const std::string language = MLString::GetLanguage();
    const QRectF room = m_bar.StatusRect();
    for (const char* lang : {"en", "de"}) {
        ASSERT_TRUE(MLString::SetLanguage(lang));
        m_bar.SetStatus(MLString("Transaction.Download"), true, true, false);
        Deliver();
        const QImage image = Snapshot(m_bar);
        SaveReviewPicture(image, std::string("infobar-download-") + lang);
        // Counts dark pixels in the first six columns. A line pushed out to the left would leave
        // ink there, while a whole one starts further in.
        int ink = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < 6; ++x)
                ink += qGray(image.pixel(x, y)) < 100;
        EXPECT_EQ(ink, 0) << lang << ": the status is cut at its beginning";
        // The help event is sent directly to the bar, so no mouse has to rest there and no delay
        // has to pass.
        QHelpEvent tip(QEvent::ToolTip, room.center().toPoint(), m_bar.mapToGlobal(room.center().toPoint()));
        QApplication::sendEvent(&m_bar, &tip);
        EXPECT_TRUE(QToolTip::text().isEmpty()) << lang << ": a whole status has no tip";
    }
    const std::string longText = "A status text that is much too long for the space left of the LED, even on two "
                                 "lines of it, and on three, and on four, five or six lines of the bar's height";
    m_bar.SetStatus(MLString("Long", longText), false, true, false);
    Deliver();
    QHelpEvent tip(QEvent::ToolTip, room.center().toPoint(), m_bar.mapToGlobal(room.center().toPoint()));
    QApplication::sendEvent(&m_bar, &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), longText);
    // The tip belongs to the application and not to the bar, so it is taken down before the next
    // test asks for one.
    QToolTip::hideText();
    MLString::SetLanguage(language);
}

// A status that does not fit on the lines the bar holds is drawn with its
// last line ending after its last whole word, without the comma after it,
// with an ellipsis: the ink of that line is as long as that text, not as a
// cut inside a word or one keeping the comma would be.
TEST_F(InfoBarTest, ACutStatusIsDrawnEndingAfterItsLastWholeWord)
{
    // Many short words separated by commas give the cut a choice of places, and almost any cut has
    // a comma to drop.
    const QString list = QStringLiteral("Alpha, Beta, Gamma, Delta, Epsilon, Zeta, Eta, Theta, Iota, Kappa, Lambda, "
                                        "Omikron, Sigma, Upsilon, Omega, Ale, Beth, Gimel, Daleth, Samekh, Resh");
    m_bar.SetStatus(MLString("List", list.toStdString()), false, true, false);
    Deliver();
    const QRectF room = m_bar.StatusRect();
    TextStyle bold;
    // Must be the font the bar draws its status with, since the wrapping and the widths below are
    // computed from it.
    bold.SetFont(kUiFontFamily, 8, TextStyle::StyleBold);
    const QFont& font = *bold.Font();
    const QFontMetricsF metrics(font);
    // Where the status's lines begin as they wrap in the room, and how many
    // of them its height holds: the last of them takes the cut rest.
    QTextLayout layout(list, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    std::vector<int> starts;
    layout.beginLayout();
    // createLine returns an invalid line when the text is used up; the limit of 20 bounds the loop
    // in any case.
    for (QTextLine line = layout.createLine(); line.isValid() && starts.size() < 20; line = layout.createLine()) {
        line.setLineWidth(room.width());
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    // The first line needs the font's full height and a further one the line spacing. With a room
    // of 40, a height of 13 and a spacing of 13, this gives 27 / 13 = 2, plus 1, so 3 lines. At
    // least one is assumed.
    const size_t lines = static_cast<size_t>(
        std::max(1, static_cast<int>((room.height() - metrics.height()) / metrics.lineSpacing()) + 1));
    // Also makes the index lines - 1 below valid.
    ASSERT_GT(starts.size(), lines) << "the status fits";
    // The rest runs from the start of the last visible line to the end of the whole list, not to
    // the end of that line: this is the text that has to be shortened.
    const QString rest = list.mid(starts[lines - 1]).trimmed();
    const QString shown = ListCutAtWord(rest, metrics, room.width());
    ASSERT_FALSE(shown.isEmpty());
    const int expected = TextInkWidth(shown, font);
    // The case tells the mistakes apart: each would draw a line at least two
    // pixels longer.
    ASSERT_GE(TextInkWidth(ListCutAtWord(rest, metrics, room.width(), true), font) - expected, 2);
    ASSERT_GE(TextInkWidth(metrics.elidedText(rest, Qt::ElideRight, room.width()), font) - expected, 2);
    // The rows of the last line's small letters and dots, above its
    // baseline and below the descenders of the line before (the lines stand
    // centred in the room).
    const double block = metrics.height() + static_cast<double>(lines - 1) * metrics.lineSpacing();
    // The block of lines is centred in the room. From its top it is one line spacing per earlier
    // line and then the ascent down to the last baseline.
    const double baseline = room.top() + (room.height() - block) / 2
        + static_cast<double>(lines - 1) * metrics.lineSpacing() + metrics.ascent();
    const QRect letters(static_cast<int>(room.left()), static_cast<int>(baseline - metrics.xHeight() / 2),
                        static_cast<int>(std::ceil(room.width())), static_cast<int>(metrics.xHeight() / 2) + 2);
    const QImage image = Snapshot(m_bar);
    SaveReviewPicture(image, "infobar-cut-list");
    const auto [first, last] = InkColumns(image, letters);
    ASSERT_GE(first, 0);
    // Both columns count, hence the + 1. The tolerance of 1 stays below the 2 pixels asserted
    // above, so neither of the wrong cuts can pass.
    EXPECT_NEAR(last - first + 1, expected, 1) << "the last line drawn is not \"" << shown.toStdString() << "\"";
}

TEST_F(InfoBarTest, StatusReachesTheTopLevelWindow)
{
    // Stands in for the main window: it collects the status events that the bar sends to its
    // top-level window and leaves other events to QWidget.
    class Frame : public QWidget {
    public:
        bool event(QEvent* e) override
        {
            // The type is compared first because the static_cast is valid for this kind of event
            // alone.
            if (e->type() == StatusTextEvent::Kind) {
                auto* status = static_cast<StatusTextEvent*>(e);
                texts.push_back(status->Text());
                busy = status->Busy();
                return true;
            }
            return QWidget::event(e);
        }
        std::vector<std::string> texts;
        bool busy = false;
    } frame;
    // Declared after its parent, so it is destroyed first and leaves the parent's list of
    // children. The other way round the parent would delete an object that lives on the stack.
    InfoWnd bar(&m_clock);
    bar.Create(FrameWndParams::WithColour(kBarColour), 0xFF000000u, kProgress, FrameWnd::StyleChild,
               QRect(0, 0, kWidth, kHeight), &frame, false);
    bar.SetStatus(MLString("Status", "Line one\\nLine two"), true, true, false);
    Deliver();
    // One SetStatus gives exactly one event, although the text has two lines.
    ASSERT_EQ(frame.texts.size(), 1u);
    EXPECT_TRUE(frame.busy);
}

TEST_F(InfoBarTest, CallsFromAWorkerArriveInOrder)
{
    TestWatchdog watchdog("info bar calls from a worker");
    std::thread worker([this] {
        m_bar.SetStatus(MLString("Transaction.Download"), true, true, false);
        for (int i = 0; i < 5; ++i)
            m_bar.StepProgress(1000);
        m_bar.StopProgress();
    });
    // The join comes before any events are processed, so the worker's calls must be queued and
    // return at once. A call that waited for this thread would hang here until the watchdog steps
    // in.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        // The start value of 10 and five steps of 10 make 60. The bar is idle only after the stop,
        // the last call, so both conditions together show that the whole sequence has arrived.
        return m_bar.Position() == 60 && !m_bar.IsBusy();
    }));
    EXPECT_EQ(m_bar.Status().GetKey(), "Transaction.Download");
}

TEST_F(InfoBarTest, AMissingLedLeavesTheBackgroundOnly)
{
    ImageLib::Destroy();
    // File pictures alone, from a folder that does not exist: no LED can be found.
    ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::FileOnly);
    InfoWnd bar(&m_clock);
    bar.Create(FrameWndParams::WithColour(kBarColour), 0xFF000000u, kProgress, FrameWnd::StyleChild,
               QRect(0, 0, kWidth, kHeight), nullptr, false);
    bar.SetStatus(MLString("Status", "Hidden text"), true, true, false);
    bar.StepProgress(100);
    Deliver();
    QImage image = Snapshot(bar);
    // The built-in pictures are set up again before the checks, because a failing ASSERT returns
    // at once and would leave later tests without pictures.
    ImageLib::Destroy();
    ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::BuiltinOnly);
    // The row through the middle would cross the text, the progress bar and the LED. The
    // background's grey is 230, and both the black text and the progress colour lie far below the
    // limit of 200.
    for (int x = 0; x < kWidth - 1; x += 7)
        ASSERT_GT(qGray(image.pixel(x, kHeight / 2)), 200) << x;
}

TEST(IconWndTest, LogoThenTheModulePictureFitted)
{
    IconWnd strip;
    const Picture logo = Solid(30, 50, 0xFFFF0000u);
    strip.Create(Picture(), FrameWndParams::WithColour(0xFF003366u), logo, FrameWnd::StyleChild, QRect(0, 0, 120, 50),
                 nullptr);
    QImage before = Snapshot(strip);
    EXPECT_EQ(PixelAt(before, 5, 25), 0xFF003366u) << "no logo before a module picture";

    // The logo appears together with the first module picture, not before it.
    strip.SetPicture(Solid(10, 10, 0xFF00FF00u));
    QImage after = Snapshot(strip);
    EXPECT_EQ(PixelAt(after, 5, 25), 0xFFFF0000u);
    // Fitted into (30, 2) .. (120, 48): 46 x 46 centred at x 52 .. 98.
    EXPECT_EQ(PixelAt(after, 75, 25), 0xFF00FF00u);
    // The remaining samples lie in the 2-pixel margin above the picture and in the strips to its
    // left and right, where the background must show through.
    EXPECT_EQ(PixelAt(after, 75, 1), 0xFF003366u);
    EXPECT_EQ(PixelAt(after, 50, 25), 0xFF003366u);
    EXPECT_EQ(PixelAt(after, 100, 25), 0xFF003366u);
}

TEST(TitleWndTest, ALongSubtitleStaysOnOneLine)
{
    TitleWnd title;
    title.Create(0xFF003366u, 0xFFFFFFFFu, FrameWnd::StyleChild, QRect(0, 0, 200, 50), nullptr);
    title.SetTexts(MLString("Title", "Project"),
                   MLString("File", "/home/user/projects/a/very/long/path/to/the/project/file.ZuXML"));
    QImage image = Snapshot(title);
    // Counts the rows from y0 up to, but not including, y1 that hold at least one bright pixel.
    // The text is white on dark blue, so bright means ink here.
    auto inkRows = [&](int y0, int y1) {
        int rows = 0;
        for (int y = y0; y < y1; ++y) {
            bool ink = false;
            for (int x = 0; x < 200 && !ink; ++x)
                ink = qGray(image.pixel(x, y)) > 160;
            rows += ink;
        }
        return rows;
    };
    EXPECT_GT(inkRows(4, 28), 8) << "the title";
    EXPECT_GT(inkRows(29, 50), 4) << "the subtitle";
    // An upper limit on the inked rows: a path wrapped onto a second line would fill more of the
    // 21 rows.
    EXPECT_LT(inkRows(29, 50), 15) << "one line only";
    int right = 0;
    // The path is wider than the window, so ink in the last 50 columns means that the line reaches
    // the right side.
    for (int x = 150; x < 200; ++x)
        for (int y = 29; y < 50; ++y)
            right += qGray(image.pixel(x, y)) > 160;
    EXPECT_GT(right, 0) << "the end of the path is shown";
}

}  // namespace
