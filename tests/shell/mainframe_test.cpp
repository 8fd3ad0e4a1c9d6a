// The main frame: the module keys in every window, the splash over the
// disabled frame, the status text with its busy cursor, and closing.
#include "shell/mainframe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/aboutdlg.h"
#include "shell/headbars.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"

namespace {

using viewtest::ManualTimers;

// Counts what reaches a window.
class KeySink : public QLineEdit {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        QLineEdit::keyPressEvent(event);
    }
    bool focusNextPrevChild(bool) override { return false; }
};

// One key as the window system delivers it: the native codes of X11.
void Key(QWidget& target, QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode = 0,
         quint32 keySym = 0)
{
    QKeyEvent event(type, key, mods, scanCode, keySym, 0);
    QApplication::sendEvent(&target, &event);
}

// The cursor the window system shows over a widget of the program, as Qt
// sets it: the program's override cursor wherever one is set; else the
// widget's own (its parent's when it has none) in an enabled window; over a
// disabled window, none of its own, so the system's arrow.
Qt::CursorShape ShownCursor(const QWidget& widget)
{
    if (const QCursor* cursor = QApplication::overrideCursor())
        return cursor->shape();
    return widget.window()->isEnabled() ? widget.cursor().shape() : Qt::ArrowCursor;
}

constexpr quint32 kLeftShift = 50;
constexpr quint32 kRightShift = 62;

TEST(ModuleKeyFilterTest, CtrlTabStepsForwardCtrlLeftShiftTabBackAndOtherKeysPass)
{
    std::vector<int> steps;
    ModuleKeyFilter filter([&](int s) { steps.push_back(s); });
    filter.Install();
    KeySink sink;
    sink.show();  // keys reach only a window on screen
    struct Case {
        const char* name;
        quint32 shiftCode;  // 0: no Shift key pressed first
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<int> steps;
        bool reaches;
    } cases[] = {
        {"Ctrl+Tab", 0, Qt::Key_Tab, Qt::ControlModifier, {1}, false},
        {"Ctrl+left Shift+Tab", kLeftShift, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {-1}, false},
        {"Ctrl+right Shift+Tab", kRightShift, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {1}, false},
        {"Tab alone", 0, Qt::Key_Tab, Qt::NoModifier, {}, true},
        {"Shift+Tab", kLeftShift, Qt::Key_Backtab, Qt::ShiftModifier, {}, true},
        {"Ctrl+A", 0, Qt::Key_A, Qt::ControlModifier, {}, true},
    };
    for (const Case& c : cases) {
        steps.clear();
        sink.keys.clear();
        if (c.shiftCode)
            Key(sink, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, c.shiftCode);
        Key(sink, QEvent::KeyPress, c.key, c.mods);
        Key(sink, QEvent::KeyRelease, c.key, c.mods);
        if (c.shiftCode)
            Key(sink, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, c.shiftCode);
        EXPECT_EQ(steps, c.steps) << c.name;
        const bool reached = std::find(sink.keys.begin(), sink.keys.end(), c.key) != sink.keys.end();
        EXPECT_EQ(reached, c.reaches) << c.name;
    }
    // Held down: every repeated press steps again.
    steps.clear();
    for (int i = 0; i < 3; ++i)
        Key(sink, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1}));
    // A window not on screen takes no key, though Ctrl+Tab still steps.
    sink.hide();
    sink.keys.clear();
    steps.clear();
    Key(sink, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    Key(sink, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_EQ(steps, std::vector<int>{1});
    // Taken off, the keys pass again.
    filter.Remove();
    steps.clear();
    Key(sink, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(steps.empty());
}

TEST(ModuleKeyFilterTest, InsideAnOpenDialogTheKeysSwitchModulesAndNeverReachTheDialog)
{
    std::vector<int> steps;
    ModuleKeyFilter filter([&](int s) { steps.push_back(s); });
    filter.Install();
    QDialog dialog;
    auto* edit = new KeySink;
    edit->setParent(&dialog);
    bool sent = false;
    // The keys arrive while the dialog's own modal loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        Key(*edit, QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
        Key(*edit, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, kLeftShift);
        Key(*edit, QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        sent = true;
        dialog.reject();
    });
    QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); });  // bounded
    dialog.exec();
    ASSERT_TRUE(sent);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    EXPECT_TRUE(std::find(edit->keys.begin(), edit->keys.end(), Qt::Key_Tab) == edit->keys.end());
    EXPECT_TRUE(std::find(edit->keys.begin(), edit->keys.end(), Qt::Key_Backtab) == edit->keys.end());
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override { CSplashWnd::EnableSplashScreen(true); }
    void TearDown() override
    {
        CSplashWnd::HideSplashScreen();
        CSplashWnd::EnableSplashScreen(false);
        shelltest::Deliver();
    }
    MemoryStore store;
    ManualTimers timers;
};

TEST_F(SplashTest, TheSplashDisablesTheFrameUntilItEndsHoweverItEnds)
{
    CMainFrame frame(&store);
    auto* central = new QWidget;
    frame.setCentralWidget(central);
    frame.show();
    // Every way the splash can go gives the frame back.
    const std::pair<const char*, std::function<void(ManualTimers&)>> ends[] = {
        {"its time is up",
         [](ManualTimers& t) {
             t.Advance(CSplashWnd::DisplayMs - 1);
             EXPECT_NE(CSplashWnd::Current(), nullptr) << "gone before its time";
             t.Advance(1);
         }},
        {"a click", [](ManualTimers&) { windowtest::Click(*CSplashWnd::Current(), QPoint(10, 10)); }},
        // What the window manager sends for Alt+F4 or its close button.
        {"the window's close", [](ManualTimers&) { CSplashWnd::Current()->windowHandle()->close(); }},
        {"its destruction", [](ManualTimers&) { delete static_cast<QWidget*>(CSplashWnd::Current()); }},
    };
    for (const auto& [how, end] : ends) {
        SCOPED_TRACE(how);
        frame.ShowSplash(&timers, MakeSplashPicture("Nalo", "1.2.3"), "1.2.3");
        ASSERT_NE(CSplashWnd::Current(), nullptr);
        EXPECT_FALSE(frame.isEnabled());
        // The window tells that the program is still starting.
        EXPECT_EQ(ShownCursor(frame), Qt::WaitCursor);
        EXPECT_EQ(ShownCursor(*central), Qt::WaitCursor);
        EXPECT_EQ(CSplashWnd::Current()->size(), QSize(420, 240));
        // A second request while one is shown makes no second splash.
        CSplashWnd* first = CSplashWnd::Current();
        frame.ShowSplash(&timers, MakeSplashPicture("Nalo", "1.2.3"), "1.2.3");
        EXPECT_EQ(CSplashWnd::Current(), first);
        ASSERT_NE(first->windowHandle(), nullptr);
        end(timers);
        shelltest::Deliver();
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
        EXPECT_TRUE(frame.isEnabled());
        EXPECT_EQ(ShownCursor(frame), Qt::ArrowCursor);
        EXPECT_EQ(ShownCursor(*central), Qt::ArrowCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(timers.Pending(), 0u);
        // The frame takes a click again.
        auto* button = new QPushButton(QStringLiteral("Go"), central);
        button->setGeometry(10, 10, 80, 24);
        button->show();
        int clicked = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });
        windowtest::Click(*button, QPoint(40, 12));
        EXPECT_EQ(clicked, 1);
        delete button;
    }
    // A frame that goes while the splash holds it leaves no wait cursor.
    {
        CMainFrame early(&store);
        early.show();
        early.ShowSplash(&timers, MakeSplashPicture("Nalo", "1.2.3"), "1.2.3");
        ASSERT_NE(CSplashWnd::Current(), nullptr);
        EXPECT_EQ(ShownCursor(early), Qt::WaitCursor);
    }
    shelltest::Deliver();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(SplashVersionTest, TheSplashShowsTheFirstThreeNumbersOfTheVersion)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1.2.3.4", "Version 1.2.3"}, {"2.0.17.0", "Version 2.0.17"}, {"1.2.3", "Version 1.2.3"},
        {"7", "Version 7.0.0"},       {"", "Version 0.0.0"},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(CSplashWnd::VersionText(version), text) << version;
    // The about box shows all four.
    const std::pair<std::string, std::string> about[]
        = {{"2.1.0.142", "Version 2.1.0.142"}, {"1.2", "Version 1.2.0.0"}, {"3.4.5.6.7", "Version 3.4.5.6"}};
    for (const auto& [version, text] : about)
        EXPECT_EQ(CAboutDlg::VersionText(version), text) << version;
}

TEST_F(SplashTest, WithoutAPictureThereIsNoSplashAndTheFrameStaysEnabled)
{
    CMainFrame frame(&store);
    frame.show();
    frame.ShowSplash(&timers, Picture(), "1.2.3");
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(frame.isEnabled());
    CSplashWnd::EnableSplashScreen(false);
    frame.ShowSplash(&timers, MakeSplashPicture("Nalo", "1.2.3"), "1.2.3");
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(frame.isEnabled());
}

TEST(MainFrameTest, StatusTextBusyCursorTitleAndMinimumSize)
{
    MemoryStore store;
    CMainFrame frame(&store);
    EXPECT_EQ(frame.minimumSize(), QSize(400, 400));
    frame.SetAppTitle("Nalo");
    frame.SetDocumentTitle("x.ZuXML");
    EXPECT_EQ(frame.windowTitle().toStdString(), "x.ZuXML - Nalo");
    StatusTextEvent busy("Connecting", true);
    QApplication::sendEvent(&frame, &busy);
    EXPECT_EQ(frame.MessagePane()->text().toStdString(), "Connecting");
    EXPECT_TRUE(frame.IsBusy());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    StatusTextEvent idle("Ready", false);
    QApplication::sendEvent(&frame, &idle);
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The placeholder entry waits for the view's menu.
    ASSERT_EQ(frame.menuBar()->actions().size(), 1);
    EXPECT_EQ(frame.menuBar()->actions().first()->text().toStdString(), "Loading...");
}

TEST(MainFrameTest, ClosingAsksTheViewAndTheFrameStaysUntilEveryModuleAgreed)
{
    viewtest::CallLog log;
    viewtest::FakeManager manager(log);
    MemoryStore store;
    MainViewSetup setup;
    setup.manager = &manager;
    setup.store = &store;
    setup.infoBarTimer = false;
    CMainFrame frame(&store);
    setup.destroyFrame = [&] { frame.DestroyFrame(); };
    bool destroyed = false;
    frame.SetDestroyHandler([&] { destroyed = true; });
    auto* view = new NaloMainView(setup);
    frame.SetView(view);
    frame.show();
    EXPECT_FALSE(frame.close());  // refused: the modules are asked
    EXPECT_TRUE(frame.isVisible());
    ASSERT_EQ(manager.quitUser, static_cast<ModuleManagerQuitUserIf*>(view));
    EXPECT_FALSE(destroyed);
    manager.quitUser->OnQuitGranted();
    shelltest::Deliver();
    EXPECT_TRUE(destroyed);
    // A log-off or shut-down of the desktop is refused; the view is told
    // to show why.
    viewtest::CallLog boxes;
    viewtest::RecordingServices services(boxes);
    MainViewSetup boxSetup;
    boxSetup.services = &services;
    boxSetup.store = &store;
    boxSetup.infoBarTimer = false;
    auto* boxView = new NaloMainView(boxSetup);
    frame.SetView(boxView);
    EXPECT_FALSE(frame.QueryEndSession());
    shelltest::Deliver();
    EXPECT_EQ(boxes.Take(), std::vector<std::string>{"box CloseAppBeforeEndSession 0x10040040 1"});
    EXPECT_TRUE(frame.isVisible());
    // The standard close (1) closes at once; other values do nothing.
    frame.StandardClose(0);
    EXPECT_TRUE(frame.isVisible());
    frame.StandardClose(1);
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace
