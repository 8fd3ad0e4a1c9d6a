// The communication log window: runs per source, collapsing, pruning,
// scrolling, saving, loading and the live log file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/imagelib.h"
#include "shell/logwindow.h"
#include "shell/windowaligner.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using shelltest::Deliver;

// Every time in these tests falls on 15/12/2026: Set takes hour, minute and second, then day,
// month and year. That is the date the saved lines must show, so At(12, 34, 56) comes out as
// "12:34:56, 15/12/2026".
_datetime_t At(int h, int m, int s)
{
    _datetime_t t;
    t.Set(h, m, s, 15, 12, 2026);
    return t;
}

// Each test gets a fresh window of 400 by 140 pixels. The rows are 14 pixels high, so ten fit, and
// the numbers in the scroll and pixel checks rest on this size.
class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 400, 140), nullptr);
        // With a clock that stands still, the texts of Save and the live log file can be compared
        // character by character.
        m_log.SetTimeSource([] { return At(12, 34, 56); });
        // The number after the source is its level, which decides collapsing. With SetLevel(1),
        // runs of IN (level 1) collapse and runs of OUT (level 5) stay open; the tests pick their
        // sources by this.
        m_log.SetSourceColor("IN", 1, 0, 0, 200);
        m_log.SetSourceColor("OUT", 5, 0, 128, 0);
        Deliver();
    }
    void Add(const std::string& source, const std::string& text)
    {
        m_log.AddLine(source, text);
        // Deliver comes before anything is read back, so a test can look at the entries right
        // after Add.
        Deliver();
    }
    // Lists all entries, hidden ones included, as "source:text"; Shown lists just the visible
    // ones, without the source. Comparing the two tells a line that is hidden from one that is
    // gone.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const LogEntry& e : m_log.Entries())
            texts.push_back(e.m_source + ":" + e.m_text);
        return texts;
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const LogEntry* e : m_log.VisibleEntries())
            texts.push_back(e->m_text);
        return texts;
    }
    // Only the release of the left button is sent, with no press before it. sendEvent returns
    // after the window has handled the event, so the result can be checked at once without
    // Deliver.
    void ClickAt(QPoint p)
    {
        QMouseEvent up(QEvent::MouseButtonRelease, p, m_log.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&m_log, &up);
    }
    bool ToggleOfFirst() const { return !m_log.Entries().empty() && m_log.Entries().front().m_toggle; }

    LogWindow m_log;
};

// One row of the table below: the AddLine calls in order as source and text, and the entries they
// must leave, written the way Texts() gives them.
struct JoinCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<std::string> entries;
};

TEST_F(LogWindowTest, LinesJoinAndSplitPerSource)
{
    // Only "\r\n" closes an entry. In the third case the first call leaves "thr" open, and "ee"
    // from the next call completes it to "three". In the last case "" adds no entry, but "\r\n"
    // alone adds one with an empty text.
    const JoinCase cases[] = {
        {"open text continues", {{"IN", "AB"}, {"IN", "CD"}}, {"IN:ABCD"}},
        {"a line end closes", {{"IN", "AB\r\n"}, {"IN", "CD"}}, {"IN:AB", "IN:CD"}},
        {"several lines in one call",
         {{"OUT", "one\r\ntwo\r\nthr"}, {"OUT", "ee\r\nfour\r\n"}},
         {"OUT:one", "OUT:two", "OUT:three", "OUT:four"}},
        {"another source does not continue",
         {{"IN", "AB"}, {"OUT", "CD\r\n"}, {"OUT", "EF"}},
         {"IN:AB", "OUT:CD", "OUT:EF"}},
        {"bare line feeds stay in the text", {{"LOG", "a\nb\r\n"}}, {"LOG:a\nb"}},
        {"an empty text adds nothing", {{"IN", ""}, {"IN", "\r\n"}}, {"IN:"}},
    };
    for (const JoinCase& c : cases) {
        // Some cases end with open text, such as "ABCD" from IN. Without clearing, the next case's
        // first text from the same source would be joined to it.
        m_log.Clear();
        Deliver();
        for (const auto& [source, text] : c.calls)
            Add(source, text);
        EXPECT_EQ(Texts(), c.entries) << c.what;
    }
}

TEST_F(LogWindowTest, ACollapsedRunOfThreeOpensWithAClick)
{
    m_log.SetLevel(1);
    Add("OUT", "request\r\n");
    Add("IN", "first\r\nsecond\r\nthird\r\n");
    // A collapsed run still shows its first entry; "second" and "third" are hidden behind it.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"request", "first"}));
    EXPECT_FALSE(m_log.Entries()[0].m_toggle) << "a run of one shows no toggle";
    Snapshot(m_log);
    std::vector<QRect> targets = m_log.ClickTargets();
    ASSERT_EQ(targets.size(), 1u);
    // The run starts in the second row, at y = 14. The toggle leaves 2 pixels free above and
    // below, so it begins at 16 and is 14 - 4 = 10 high.
    EXPECT_EQ(targets[0], QRect(5, 14 + 2, 16, 10));
    ClickAt(targets[0].center());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"request", "first", "second", "third"}));
    Snapshot(m_log);
    // The targets are read again after the repaint; the same toggle now closes the run, leaving
    // "request" and "first".
    ClickAt(m_log.ClickTargets().at(0).center());
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(LogWindowTest, TheToggleIconFitsItsRow)
{
    m_log.SetLevel(5);
    Add("IN", "a\r\nb\r\n");
    QImage image = Snapshot(m_log);
    const Picture icon = ImageLib::GetImage("LogCollapsed.png");
    ASSERT_FALSE(icon.isNull());
    EXPECT_LE(icon.height(), LogWindow::LineHeight - 4);
    // Nothing of the icon below its row: the row of the next entry would
    // begin at 14, but the run is collapsed, so row 2 shows the background.
    for (int y = LogWindow::LineHeight; y < 2 * LogWindow::LineHeight; ++y)
        for (int x = 5; x < 21; ++x)
            ASSERT_EQ(PixelAt(image, x, y), 0xFFFFFFFFu) << x << "," << y;
    // The loop above would also pass if no icon were drawn. Dark pixels inside the toggle's area,
    // x 5 to 20 and y 2 to 11, show that it was.
    int dark = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 5; x < 21; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
}

TEST_F(LogWindowTest, AnEmptyTextOfAnotherSourceKeepsTheToggle)
{
    m_log.SetLevel(1);
    Add("IN", "first\r\n");
    Add("OUT", "");
    // The empty OUT text made no entry, so it must not end the IN run either. The toggle is
    // expected here on a run of one that is still the last and can grow; "request" in the test
    // above has none once IN has followed it.
    EXPECT_TRUE(ToggleOfFirst());
    Add("IN", "second\r\n");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"first"}));
    Snapshot(m_log);
    ASSERT_EQ(m_log.ClickTargets().size(), 1u) << "the hidden line can still be shown";
    ClickAt(m_log.ClickTargets()[0].center());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "second"}));

    // Load replaces what the window held, otherwise four entries would be found below. The blank
    // line between the two must not split their run.
    std::istringstream saved("12:00:00, 15/12/2026\tIN\tfirst\r\n\r\n12:00:01, 15/12/2026\tIN\tsecond\r\n");
    m_log.Load(saved);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"IN:first", "IN:second"})) << "empty lines add nothing";
    EXPECT_TRUE(ToggleOfFirst());
}

TEST_F(LogWindowTest, PruningDropsTheOldestAndItsClickTarget)
{
    m_log.SetMaxLines(3);
    m_log.SetLevel(1);
    Add("IN", "a\r\nb\r\n");  // collapsed run, toggle on "a"
    Snapshot(m_log);
    // A copy, taken before the pruning, so that the click below can go to a place whose entry no
    // longer exists.
    const std::vector<QRect> before = m_log.ClickTargets();
    ASSERT_EQ(before.size(), 1u);
    // This makes four entries with a cap of three, so "a", the start of the collapsed run, is
    // dropped.
    Add("OUT", "c\r\nd\r\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"IN:b", "OUT:c", "OUT:d"}));
    ClickAt(before[0].center());  // the entry it pointed at is gone
    EXPECT_EQ(Texts().size(), 3u);
    // With "a" gone no toggle is left to open the run, so "b" must not stay collapsed.
    for (const LogEntry& e : m_log.Entries())
        EXPECT_FALSE(e.m_collapsed && e.m_source == "IN");
}

// The shown count is kept as lines come, the oldest go and runs open and
// close: after every step it is the count a walk over the entries finds.
TEST_F(LogWindowTest, TheShownCountFollowsAddsDropsAndClicks)
{
    m_log.SetMaxLines(6);
    // The kept count is checked against a fresh walk, and the height against the count: one spare
    // row is added, so one shown entry gives 2 * 14 = 28.
    auto expectCounted = [&](const char* step) {
        EXPECT_EQ(m_log.VisibleCount(), static_cast<int>(m_log.VisibleEntries().size())) << step;
        EXPECT_EQ(m_log.ContentHeight(), LogWindow::LineHeight * (m_log.VisibleCount() + 1)) << step;
    };
    auto clickFirstToggle = [&]() {
        Snapshot(m_log);
        // A failed ASSERT leaves just this lambda, not the test, but it does keep the click from
        // using an element that isn't there.
        ASSERT_FALSE(m_log.ClickTargets().empty());
        ClickAt(m_log.ClickTargets()[0].center());
    };
    m_log.SetLevel(1);
    Add("IN", "a\r\nb\r\nc\r\n");  // collapsed: one shown
    expectCounted("a collapsed run");
    Add("IN", "d\r\n");  // continues the hidden run
    expectCounted("a line that continues a collapsed run");
    clickFirstToggle();
    expectCounted("the run opened");
    Add("IN", "e\r\n");
    expectCounted("a line that continues an open run");
    clickFirstToggle();
    expectCounted("the run closed again");
    Add("OUT", "f\r\ng\r\n");  // the cap drops the collapsed start: its hidden lines show
    expectCounted("the collapsed start dropped");
    EXPECT_EQ(m_log.Entries().front().m_text, "b");
    m_log.SetLevel(5);
    Add("IN", "h\r\ni\r\n");  // OUT's run ends, IN collapsed at the new level
    expectCounted("a new run under another level");
    // Each pass adds two lines, 16 in all against a cap of 6. LOG comes at 0, 3 and 6, so IN's
    // passes in between join into runs of four, and the cap cuts runs at their start and in the
    // middle.
    for (int i = 0; i < 8; ++i) {
        Add(i % 3 ? "IN" : "LOG", std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n");
        expectCounted("a run through the cap");
    }
    std::istringstream saved("12:00:00, 15/12/2026\tIN\tx\r\n12:00:00, 15/12/2026\tIN\ty\r\n");
    m_log.Load(saved);
    expectCounted("loaded");
    // Level 5 is still set, so the loaded IN run of two is collapsed to its first line.
    EXPECT_EQ(m_log.VisibleCount(), 1);
    m_log.Clear();
    Deliver();
    expectCounted("cleared");
    EXPECT_EQ(m_log.VisibleCount(), 0);
}

// A long download's log looks at each entry a bounded number of times,
// not at all entries for every line, also once the cap drops the oldest.
TEST_F(LogWindowTest, EachLineAddedLooksAtABoundedNumberOfEntries)
{
    m_log.SetMaxLines(1000);
    m_log.SetLevel(1);
    const int lines = 4000;
    // The counter is read before and after, so only the work for these lines is measured.
    const uint64_t before = m_log.EntriesExamined();
    for (int i = 0; i < lines; i += 4) {
        m_log.AddLine("OUT", "request " + std::to_string(i) + "\r\n");
        m_log.AddLine("IN", "answer\r\nmore\r\nend\r\n");  // a collapsed run of three
    }
    Deliver();
    ASSERT_EQ(m_log.Entries().size(), 1000u);
    // Two looks per line allow 8000. Walking all the kept entries for every line would take
    // millions.
    EXPECT_LE(m_log.EntriesExamined() - before, static_cast<uint64_t>(2 * lines));
    // The last 1000 entries are 250 whole groups of four, and each shows the request and the first
    // answer line: 250 * 2 = 500.
    EXPECT_EQ(m_log.VisibleCount(), 500);
}

TEST_F(LogWindowTest, TheViewFollowsTheEndOnlyWhileAtTheEnd)
{
    for (int i = 0; i < 30; ++i)
        Add("OUT", "line " + std::to_string(i) + "\r\n");  // a level above the threshold: not collapsed
    // The offset is zero at the top and negative further down. Thirty rows and the spare one are
    // 31 * 14 = 434 high, so the end is at -(434 - 140) = -294, and one line up gives -284.
    const int end = -(m_log.ContentHeight() - 140);
    EXPECT_EQ(m_log.Offset(), end);
    m_log.OnVScroll(ScrollLineUp, 0);
    EXPECT_EQ(m_log.Offset(), end + 10);
    Add("OUT", "more\r\n");
    EXPECT_EQ(m_log.Offset(), end + 10) << "reading older lines is not disturbed";
    m_log.OnVScroll(ScrollBottom, 0);
    Add("OUT", "again\r\n");
    EXPECT_EQ(m_log.Offset(), -(m_log.ContentHeight() - 140));
    m_log.OnVScroll(ScrollTop, 0);
    EXPECT_EQ(m_log.Offset(), 0);
}

TEST_F(LogWindowTest, ContentSmallerThanTheWindowNeverScrolls)
{
    Add("LOG", "one\r\ntwo\r\n");
    // Two rows need 3 * 14 = 42 of 140 pixels. The end formula would give +98 here and push the
    // rows down, so the offset must stay at 0 for each of these codes.
    for (int code : {ScrollLineDown, ScrollPageDown, ScrollBottom, ScrollThumbTrack, ScrollLineUp}) {
        m_log.OnVScroll(code, 50);
        EXPECT_EQ(m_log.Offset(), 0) << code;
    }
    QImage image = Snapshot(m_log);
    int ink = 0;
    // Counting starts at x = 21, right of the toggle, and at y = 7, the middle of the first row,
    // so only the text can give dark pixels.
    for (int x = 21; x < 200; ++x)
        ink += qGray(image.pixel(x, 7)) < 128;
    EXPECT_GT(ink, 0) << "the first row stays at the top";
}

TEST_F(LogWindowTest, SourceColoursPaintTheRows)
{
    // The first colour is the text, white, and the second the background: 200, 0, 0 is the
    // 0xFFC80000 checked below.
    m_log.SetSourceColors("ERR", 0, 255, 255, 255, 200, 0, 0);
    m_log.SetSourceColor("IN", 0, 10, 20, 30);  // ignored: IN keeps its first setting
    Add("IN", "in\r\n");
    Add("ERR", "err\r\n");
    Add("NEW", "new\r\n");
    const auto& e = m_log.Entries();
    EXPECT_EQ(e[0].m_textColour, MakeColourRef(0, 0, 200));
    // No background was set for IN, so it is derived from the text colour: 0 becomes 240 and 200
    // becomes 251, which is 0xF0F0FB in the image.
    EXPECT_EQ(e[0].m_backColour, MakeColourRef(240, 240, 251)) << "a light tint of the text colour";
    EXPECT_EQ(e[2].m_textColour, 0u);
    QImage image = Snapshot(m_log);
    // At x = 390 these short texts are long over, so the pixel is pure background.
    EXPECT_EQ(PixelAt(image, 390, 14 + 1), 0xFFC80000u) << "the error row's background";
    EXPECT_EQ(PixelAt(image, 390, 1), 0xFFF0F0FBu);
    EXPECT_EQ(PixelAt(image, 390, 28 + 1), 0xFFFFFFFFu) << "an unknown source: the window's colour";
}

TEST_F(LogWindowTest, SaveAndLoadRoundTrip)
{
    Add("OUT", "[<GetConfig/>]\r\n");
    Add("IN", "[<GetConfig>\r\n</GetConfig>]\r\n");
    Add("ERR", "time-out\r\n");
    std::ostringstream out;
    ASSERT_EQ(m_log.Save(out), 0);
    EXPECT_EQ(out.str().substr(0, 32), "12:34:56, 15/12/2026\tOUT\t[<GetCo");

    LogWindow other;
    other.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 400, 140), nullptr);
    // This clock differs from the times in the text, 12:34:56 and 09:00:00, so a time taken from
    // the file would be noticed.
    other.SetTimeSource([] { return At(8, 0, 0); });
    // The garbled line has no time and no tabs, so it is kept whole under the source ERROR. In the
    // line after it the colon behind "ERR" is dropped. Both rely on the saved text ending with a
    // line end.
    std::string text = out.str() + "garbled line\r\n09:00:00, 15/12/2026\tERR:\tnext\r\n";
    std::istringstream in(text);
    ASSERT_EQ(other.Load(in), 0);
    std::vector<std::string> loaded;
    for (const LogEntry& e : other.Entries()) {
        loaded.push_back(e.m_source + ":" + e.m_text);
        EXPECT_EQ(e.m_time, At(8, 0, 0)) << "entries carry the loading time";
    }
    EXPECT_EQ(loaded,
              (std::vector<std::string>{"OUT:[<GetConfig/>]", "IN:[<GetConfig>", "IN:</GetConfig>]", "ERR:time-out",
                                        "ERROR:garbled line", "ERR:next"}));
}

TEST_F(LogWindowTest, AVeryLongLineLoadsWhole)
{
    TestWatchdog watchdog("loading a long log line");
    const std::string longText(20000, 'x');
    // The second line shows that reading goes on at the right place after the long one, with no
    // piece of it turned into an entry of its own.
    std::istringstream in("12:00:00, 15/12/2026\tIN\t" + longText + "\r\n12:00:01, 15/12/2026\tOUT\tafter\r\n");
    ASSERT_EQ(m_log.Load(in), 0);
    ASSERT_EQ(m_log.Entries().size(), 2u);
    EXPECT_EQ(m_log.Entries()[0].m_text, longText);
    EXPECT_EQ(m_log.Entries()[1].m_text, "after");
    Snapshot(m_log);
}

TEST_F(LogWindowTest, TheLiveLogFileGetsEveryEntryAsItArrives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders "logs/today" don't exist yet in the temporary directory; opening the log file
    // has to create them.
    const std::string path = dir.path().toStdString() + "/logs/today/comm.log";
    m_log.OpenLogFile(path);
    Add("OUT", "AT\r\n");
    // Two calls for one entry: "K" must be appended to the "O" in the file without a second time
    // and source.
    Add("IN", "O");
    Add("IN", "K\r\n");
    {
        std::ifstream read(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        // The file is read while the log is still open, so the text must already have been written
        // out. Each entry is preceded by its line end, not followed by it, which is why the file
        // starts with "\r\n" and stops right after "OK".
        EXPECT_EQ(text, "\r\n12:34:56, 15/12/2026\tOUT\tAT\r\n12:34:56, 15/12/2026\tIN\tOK");
    }
    m_log.CloseLogFile();
    Add("IN", "not written\r\n");
    std::ifstream read(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("not written"), std::string::npos);

    std::ifstream again(path, std::ios::binary);
    LogWindow reader;
    reader.Create(FrameWndParams::WithColour(0xFFFFFFFFu), FrameWnd::StyleChild, QRect(0, 0, 400, 140), nullptr);
    reader.Load(again);
    ASSERT_EQ(reader.Entries().size(), 2u) << "the leading empty line adds nothing";
    EXPECT_EQ(reader.Entries()[1].m_text, "OK");
}

TEST_F(LogWindowTest, CallsFromAWorkerArriveInOrder)
{
    TestWatchdog watchdog("log calls from a worker");
    std::atomic<bool> saved{false};
    std::thread worker([this, &saved] {
        for (int i = 0; i < 50; ++i)
            m_log.AddLine(i % 2 ? "IN" : "OUT", std::to_string(i) + "\r\n");
        std::ostringstream out;
        m_log.Save(out);  // waits for the window, so the GUI thread keeps delivering
        saved = true;
    });
    // The GUI thread must keep processing events until Save has returned. Joining the worker
    // straight away would leave both threads waiting for each other.
    const bool done = WaitUntil([&] {
        QApplication::processEvents();
        return saved.load();
    });
    // Joined before the ASSERTs, because returning from the test with the thread still joinable
    // would end the whole program.
    worker.join();
    ASSERT_TRUE(done);
    // No Deliver is needed: Save came after the 50 calls from the same thread, so they have been
    // carried out by the time it returns.
    ASSERT_EQ(m_log.Entries().size(), 50u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(m_log.Entries()[i].m_text, std::to_string(i));
    Snapshot(m_log);
}

}  // namespace
