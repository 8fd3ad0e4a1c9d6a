// The application object in this process, offscreen, with the built-in
// bundle: the whole program comes up, its main window is photographed, and
// it quits; and the shut-down runs its steps in order down to the last
// module thread.
#include "app/naloapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/zuxmldoc.h"
#include "core/winmsgthread.h"
#include "framework/modulemanager.h"
#include "framework/moduleregistry.h"
#include "framework/uiif.h"
#include "framework/uimodulethread.h"
#include "platform/files.h"
#include "shell/mainframe.h"
#include "shell/mainview.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/support/guienvironment.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

// One offscreen application for the tests of this file; the application
// object opens the channel for window calls itself.
class OffscreenApplication : public GuiTestEnvironment {
public:
    OffscreenApplication() : GuiTestEnvironment(false) { }
    void SetUp() override
    {
        GuiTestEnvironment::SetUp();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
};
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

template <class Cond>
bool PumpUntil(Cond cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The order of what happened, from every thread.
struct StepLog {
    void Add(const std::string& step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back(step);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return steps;
    }
    std::mutex mutex;
    std::vector<std::string> steps;
};
StepLog* g_steps = nullptr;

// A module of every class of the bundle that notes when its thread ends.
std::atomic<int> g_refusedLateCalls{0};

class RecordingModule : public UIModuleThread {
public:
    int OnExit() override
    {
        if (g_steps)
            g_steps->Add("module " + std::to_string(GetId()) + " stopped");
        // A module that still calls the view while it stops, after the frame
        // is gone, is refused rather than reaching freed memory.
        if (m_view && m_view->SetInvalidCount(GetId(), 0) == 1)
            ++g_refusedLateCalls;
        return UIModuleThread::OnExit();
    }
};

// Notes when the user settings are saved.
class NotingStore : public MemoryStore {
public:
    void WriteInt(const std::string& section, const std::string& name, int value) override
    {
        if (section == "NaloSettings" && name == "FirstStartup" && g_steps)
            g_steps->Add("settings saved");
        MemoryStore::WriteInt(section, name, value);
    }
};

class NaloAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = temp_.Path();
        for (const char* name : {"nalo.ini", "options.xml"})
            fs::copy_file(kSource / "resources/programdir" / name, dir_ / name);
        g_steps = &steps_;
        g_refusedLateCalls = 0;
    }
    void TearDown() override { g_steps = nullptr; }

    AppSetup MakeSetup()
    {
        AppSetup s;
        s.programDir = dir_.string() + "/";
        s.store = &store_;
        s.timers = &timers_;
        s.services = &services_;
        s.onEnded = [this] { steps_.Add("ended"); };
        return s;
    }

    TempDir temp_{"nalo-app"};
    fs::path dir_;
    StepLog steps_;
    NotingStore store_;
    viewtest::ManualTimers timers_;
    viewtest::CallLog boxes_;
    viewtest::RecordingServices services_{boxes_};
};

// Where the review pictures go: NALO_SCREENSHOT_DIR, else the temporary
// folder (never the source tree).
fs::path ShotFolder()
{
    const char* dir = std::getenv("NALO_SCREENSHOT_DIR");
    fs::path folder = dir && *dir ? fs::path(dir) : fs::temp_directory_path() / "nalo-screenshots";
    fs::create_directories(folder);
    return folder;
}

TEST_F(NaloAppTest, TheWholeProgramComesUpOffscreenShowsItsMainWindowAndQuits)
{
    TestWatchdog dog("whole program", std::chrono::seconds(60));
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(app.Frame(), nullptr);
    ASSERT_NE(app.View(), nullptr);
    EXPECT_EQ(app.Services().Installed().front(), "gui calls");
    // Every module of the bundle reports ready on its own thread.
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    EXPECT_EQ(app.View()->UIModules().size(), 12u);
    EXPECT_NE(app.View()->CurrentModule(), nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(app.Frame()->isEnabled());
    timers_.Advance(CSplashWnd::DisplayMs);
    PumpUntil([] { return CSplashWnd::Current() == nullptr; });
    EXPECT_TRUE(app.Frame()->isEnabled());
    // The project module's new project names the document.
    EXPECT_EQ(app.Frame()->windowTitle().toStdString(), "New Project (not saved) - Nalo");
    ASSERT_FALSE(app.Frame()->menuBar()->actions().isEmpty());
    EXPECT_NE(app.Frame()->menuBar()->actions().first()->text().toStdString(), "Loading...");

    app.Frame()->resize(960, 680);
    QApplication::processEvents();
    const QImage shot = app.Frame()->grab().toImage();
    const fs::path png = ShotFolder() / "mainwindow-offscreen.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(png.string())));
    // The title bar in the bundle's colour (0,51,102), right of the icon strip.
    const QPoint inTitle = app.View()->Title().mapTo(app.Frame(), QPoint(50, 5));
    EXPECT_EQ(shot.pixel(inTitle) & 0xFFFFFFu, 0x003366u);

    app.RequestClose();
    // An untouched new project quits without asking to be saved.
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    EXPECT_EQ(app.Frame(), nullptr);
    EXPECT_EQ(app.Document()->Manager(), nullptr);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(app.Services().Installed().empty());
    EXPECT_EQ(boxes_.Take(), std::vector<std::string>{});  // no box at start or end
}

TEST_F(NaloAppTest, TheAboutBoxOpensCentredOnTheMainWindow)
{
    TestWatchdog dog("about box", std::chrono::seconds(60));
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    timers_.Advance(CSplashWnd::DisplayMs);
    PumpUntil([] { return CSplashWnd::Current() == nullptr; });
    // Within the offscreen screen, which a box is kept inside.
    app.Frame()->setGeometry(60, 40, 640, 480);
    QApplication::processEvents();
    QRect box;
    QWidget* parent = nullptr;
    // The box is modal: it is looked at and closed from the event loop it runs.
    std::function<void()> look = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            QTimer::singleShot(10, look);
            return;
        }
        box = modal->frameGeometry();
        parent = modal->parentWidget();
        modal->close();
    };
    QTimer::singleShot(0, look);
    app.OnAppAbout();
    EXPECT_EQ(parent, app.Frame());
    ASSERT_FALSE(box.isEmpty());
    const QPoint offset = box.center() - app.Frame()->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    app.RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

TEST_F(NaloAppTest, ShutDownSavesTheSettingsDestroysTheFrameThenStopsTheModulesInIdOrder)
{
    TestWatchdog dog("shut-down order", std::chrono::seconds(60));
    ModuleClassFactory classes;
    for (const std::string& name : NaloModuleManager::ModuleClassNames())
        classes.Register<RecordingModule>(name);
    AppSetup setup = MakeSetup();
    setup.classes = &classes;
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    QObject::connect(app.Frame(), &QObject::destroyed, [this] { steps_.Add("frame destroyed"); });

    // A close button press is only a request: nothing goes yet.
    EXPECT_FALSE(app.Frame()->close());
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    std::vector<std::string> expected = {"settings saved", "frame destroyed"};
    for (int id = 1; id <= 12; ++id)
        expected.push_back("module " + std::to_string(id) + " stopped");
    expected.push_back("ended");
    EXPECT_EQ(steps_.Take(), expected);
    EXPECT_EQ(g_refusedLateCalls.load(), 12);
    app.ExitInstance();
}

TEST_F(NaloAppTest, AProjectFileOnTheCommandLineIsReadWithItsLinesJoined)
{
    const fs::path file = dir_ / "x.ZuXML";
    {
        std::ofstream out(file);
        out << "<ZUVO>\r\n <A/>\n</ZUVO>\n";
    }
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({"-ignored", file.string()}));
    EXPECT_EQ(app.Document()->FileText(), "<ZUVO> <A/></ZUVO>");
    EXPECT_EQ(app.Document()->PathName(), file.string());
    EXPECT_EQ(app.Frame()->windowTitle().toStdString(), "x.ZuXML - Nalo");
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    // The text reaches the project module, which names the project after
    // the file once it merged it; a merged project counts as changed, so
    // quitting asks, and "No" lets the program end.
    ASSERT_TRUE(
        PumpUntil([&] { return app.View()->Title().Subtitle().ToString().find("x.ZuXML") != std::string::npos; }));
    services_.boxAnswer = 7;
    app.RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    const std::vector<std::string> boxes = boxes_.Take();
    EXPECT_NE(std::find_if(boxes.begin(), boxes.end(),
                           [](const std::string& b) { return b.rfind("box ProjectModifyQuitApp ", 0) == 0; }),
              boxes.end());
    app.ExitInstance();
}

TEST_F(NaloAppTest, ACommandLinePathBeyondAsciiNamesTheProjectAndIsSavedUnderThatName)
{
    TestWatchdog dog("path beyond ASCII", std::chrono::seconds(60));
    // "M\u00fcller.ZuXML" as the file system spells it (UTF-8), and as the
    // program's single-byte text.
    const std::string native = dir_.string() + "/M\xC3\xBCller.ZuXML";
    const std::string inside = platform::FromNativePath(dir_.string()) + "/M\xFCller.ZuXML";
    const std::string original = "<ZUVO>\r\n</ZUVO>\r\n";
    {
        std::ofstream out(native, std::ios::binary);
        out << original;
    }
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({native}));
    EXPECT_EQ(app.Document()->PathName(), inside);
    EXPECT_EQ(app.Frame()->windowTitle(), QString::fromUtf8("M\xC3\xBCller.ZuXML - Nalo"));
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    ASSERT_TRUE(PumpUntil(
        [&] { return app.View()->Title().Subtitle().ToString().find("M\xFCller.ZuXML") != std::string::npos; }));

    // Saving under the current name rewrites that file and makes no other.
    auto* tasks = dynamic_cast<TaskUserIf*>(app.View()->ProjectModule());
    ASSERT_NE(tasks, nullptr);
    tasks->OnTask("SaveProject", std::string());
    auto text = [&] {
        std::ifstream in(native, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(PumpUntil([&] { return text() != original; }));
    std::vector<std::string> projects;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        if (entry.path().extension() == ".ZuXML")
            projects.push_back(entry.path().filename().string());
    EXPECT_EQ(projects, std::vector<std::string>{"M\xC3\xBCller.ZuXML"});
    app.RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

// A path the program cannot spell in its single-byte text is refused with a
// message, not opened under a garbled name.
TEST_F(NaloAppTest, ACommandLinePathOutsideLatin1IsRefusedWithAMessage)
{
    TestWatchdog dog("path outside Latin-1", std::chrono::seconds(60));
    const std::string native = dir_.string() + "/\xE2\x82\xAC-Projekt.ZuXML";  // "\u20ac-Projekt"
    {
        std::ofstream out(native, std::ios::binary);
        out << "<ZUVO>\r\n</ZUVO>\r\n";
    }
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({native}));
    EXPECT_EQ(app.Document()->PathName(), "");
    EXPECT_EQ(boxes_.Take(), std::vector<std::string>{"box PathNotSingleByte 0x10 1"});
    // Handed over later (a second start), the same.
    EXPECT_FALSE(app.OpenDocumentFile(native));
    EXPECT_EQ(boxes_.Take(), std::vector<std::string>{"box PathNotSingleByte 0x10 1"});
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    app.RequestClose();
    ASSERT_TRUE(PumpUntil([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

TEST_F(NaloAppTest, AnExitWithoutTheQuitProtocolReleasesTheViewBeforeTheServicesGo)
{
    // The event loop can end without the frame's close (a session that
    // ends, a test): the view must not outlive the timers and services it
    // was given.
    TestWatchdog dog("exit instance", std::chrono::seconds(60));
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(PumpUntil([&] { return app.View()->IsStarted(); }));
    QObject::connect(app.View(), &QObject::destroyed, [this, &app] {
        steps_.Add(app.Services().Installed().empty() ? "view destroyed without services" : "view destroyed");
    });
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(steps_.Take(), std::vector<std::string>{"view destroyed"});
    EXPECT_TRUE(app.Services().Installed().empty());
}

TEST(ZuXMLDocTest, APathGivenRelativeToTheStartFolderIsKeptInFull)
{
    const std::string cwd = fs::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"x.ZuXML", cwd + "/x.ZuXML"},
        {"a/../b/./x.ZuXML", cwd + "/b/x.ZuXML"},
        {"/p/x.ZuXML", "/p/x.ZuXML"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CZuXMLDoc::FullPath(in), out) << in;
}

TEST(ResolveDefaultValueTest, OnlyTheCountryDialPrefixIsReplaced)
{
    const std::pair<std::string, std::string> cases[]
        = {{"{DEFAULT_COUNTRY_DIALPREFIX}", "49"}, {"{DEFAULT}", "{DEFAULT}"}, {"{}", "{}"}, {"", ""}, {"49", "49"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ResolveDefaultValue(in), out) << in;
}

}  // namespace
