// The application object in this process, offscreen, with the built-in
// bundle: the whole program comes up, its main window is photographed, and
// it quits; and the shut-down runs its steps in order down to the last
// module thread.
#include "app/naloapp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/zuxmldoc.h"
#include "core/winmsgthread.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemedit.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/forms.h"
#include "framework/modulemanager.h"
#include "framework/moduleregistry.h"
#include "framework/uiif.h"
#include "framework/uimodulethread.h"
#include "platform/files.h"
#include "shell/listwnd.h"
#include "shell/mainframe.h"
#include "shell/mainview.h"
#include "shell/taskwnd.h"
#include "tests/app/realprogram.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/support/guienvironment.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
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

using realprogram::Pump;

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
    TestWatchdog dog("whole program");
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(app.Frame(), nullptr);
    ASSERT_NE(app.View(), nullptr);
    EXPECT_EQ(app.Services().Installed().front(), "gui calls");
    // Every module of the bundle reports ready on its own thread.
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    EXPECT_EQ(app.View()->UIModules().size(), 12u);
    EXPECT_NE(app.View()->CurrentModule(), nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(app.Frame()->isEnabled());
    timers_.Advance(CSplashWnd::DisplayMs);
    Pump([] { return CSplashWnd::Current() == nullptr; });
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
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    EXPECT_EQ(app.Frame(), nullptr);
    EXPECT_EQ(app.Document()->Manager(), nullptr);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(app.Services().Installed().empty());
    EXPECT_EQ(boxes_.Take(), std::vector<std::string>{});  // no box at start or end
}

// The splash closed by the window manager (Alt+F4 on the first window of
// the start) gives the main window back for the rest of the session, as its
// time or a click does.
TEST_F(NaloAppTest, TheSplashClosedByTheWindowManagerGivesTheMainWindowBack)
{
    TestWatchdog dog("splash closed");
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    ASSERT_NE(CSplashWnd::Current()->windowHandle(), nullptr);
    EXPECT_FALSE(app.Frame()->isEnabled());
    CSplashWnd::Current()->windowHandle()->close();
    Pump([] { return CSplashWnd::Current() == nullptr; });
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(app.Frame()->isEnabled());
    // The wait cursor the splash set goes with it (a busy frame, and the
    // project module while it waits for the modules, show their own until
    // their work is done).
    Pump([&] { return !app.Frame()->IsBusy(); });
    EXPECT_FALSE(app.Frame()->IsBusy());
    EXPECT_TRUE(Pump([] { return QApplication::overrideCursor() == nullptr; })) << "a wait cursor left";
    // Its time running out later changes nothing.
    timers_.Advance(CSplashWnd::DisplayMs);
    QApplication::processEvents();
    EXPECT_TRUE(app.Frame()->isEnabled());
    app.RequestClose();
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(NaloAppTest, TheAboutBoxOpensCentredOnTheMainWindow)
{
    TestWatchdog dog("about box");
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    timers_.Advance(CSplashWnd::DisplayMs);
    Pump([] { return CSplashWnd::Current() == nullptr; });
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
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

TEST_F(NaloAppTest, ShutDownSavesTheSettingsDestroysTheFrameThenStopsTheModulesInIdOrder)
{
    TestWatchdog dog("shut-down order");
    ModuleClassFactory classes;
    for (const std::string& name : NaloModuleManager::ModuleClassNames())
        classes.Register<RecordingModule>(name);
    AppSetup setup = MakeSetup();
    setup.classes = &classes;
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    QObject::connect(app.Frame(), &QObject::destroyed, [this] { steps_.Add("frame destroyed"); });

    // A close button press is only a request: nothing goes yet.
    EXPECT_FALSE(app.Frame()->close());
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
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
    std::string joined;
    ASSERT_TRUE(CZuXMLDoc::ReadFileText(file.string(), joined));
    EXPECT_EQ(joined, "<ZUVO> <A/></ZUVO>");
    ASSERT_TRUE(app.InitInstance({"-ignored", file.string()}));
    // Handed to the project module, the text is not kept a second time.
    EXPECT_EQ(app.Document()->FileText(), "");
    EXPECT_EQ(app.Document()->PathName(), file.string());
    EXPECT_EQ(app.Frame()->windowTitle().toStdString(), "x.ZuXML - Nalo");
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    // The text reaches the project module, which names the project after
    // the file once it merged it; a merged project counts as changed, so
    // quitting asks, and "No" lets the program end.
    ASSERT_TRUE(Pump([&] { return app.View()->Title().Subtitle().ToString().find("x.ZuXML") != std::string::npos; }));
    services_.boxAnswer = 7;
    app.RequestClose();
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    const std::vector<std::string> boxes = boxes_.Take();
    EXPECT_NE(std::find_if(boxes.begin(), boxes.end(),
                           [](const std::string& b) { return b.rfind("box ProjectModifyQuitApp ", 0) == 0; }),
              boxes.end());
    app.ExitInstance();
}

TEST_F(NaloAppTest, ACommandLinePathBeyondAsciiNamesTheProjectAndIsSavedUnderThatName)
{
    TestWatchdog dog("path beyond ASCII");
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
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    ASSERT_TRUE(
        Pump([&] { return app.View()->Title().Subtitle().ToString().find("M\xFCller.ZuXML") != std::string::npos; }));

    // Saving under the current name rewrites that file and makes no other.
    auto* tasks = dynamic_cast<TaskUserIf*>(app.View()->ProjectModule());
    ASSERT_NE(tasks, nullptr);
    tasks->OnTask("SaveProject", std::string());
    auto text = [&] {
        std::ifstream in(native, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(Pump([&] { return text() != original; }));
    std::vector<std::string> projects;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        if (entry.path().extension() == ".ZuXML")
            projects.push_back(entry.path().filename().string());
    EXPECT_EQ(projects, std::vector<std::string>{"M\xC3\xBCller.ZuXML"});
    app.RequestClose();
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

// A path the program cannot spell in its single-byte text is refused with a
// message, not opened under a garbled name.
TEST_F(NaloAppTest, ACommandLinePathOutsideLatin1IsRefusedWithAMessage)
{
    TestWatchdog dog("path outside Latin-1");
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
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    app.RequestClose();
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

TEST_F(NaloAppTest, AnExitWithoutTheQuitProtocolReleasesTheViewBeforeTheServicesGo)
{
    // The event loop can end without the frame's close (a session that
    // ends, a test): the view must not outlive the timers and services it
    // was given.
    TestWatchdog dog("exit instance");
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    QObject::connect(app.View(), &QObject::destroyed, [this, &app] {
        steps_.Add(app.Services().Installed().empty() ? "view destroyed without services" : "view destroyed");
    });
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(steps_.Take(), std::vector<std::string>{"view destroyed"});
    EXPECT_TRUE(app.Services().Installed().empty());
}

// ---------------------------------------------------------------- from the keyboard

// The program started as main starts it, past its splash, its frame the
// active window.
bool StartProgram(CNaloApp& app, viewtest::ManualTimers& timers, const std::vector<std::string>& args = {})
{
    if (!app.InitInstance(args) || !Pump([&] { return app.View()->IsStarted(); }))
        return false;
    timers.Advance(CSplashWnd::DisplayMs);
    Pump([] { return CSplashWnd::Current() == nullptr; });
    app.Frame()->activateWindow();
    return QTest::qWaitForWindowActive(app.Frame());
}

void Quit(CNaloApp& app)
{
    app.RequestClose();
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

UIModuleThread* ModuleOf(CNaloApp& app, int id)
{
    ModuleThread* module = nullptr;
    app.Document()->Manager()->GetModule(id, module);
    return dynamic_cast<UIModuleThread*>(module);
}

// Switches to the module and waits until its window is on screen.
bool SwitchTo(CNaloApp& app, int id)
{
    app.View()->SwitchToModule(id);
    return Pump([&] {
        auto* module = dynamic_cast<UIModuleIf*>(ModuleOf(app, id));
        return app.View()->CurrentModule() == module && app.View()->ShownModule() == module
            && app.View()->CurrentModuleWindow() && app.View()->CurrentModuleWindow()->isVisible();
    });
}

// Runs a task of the pane on screen, as a click on it does.
bool RunPaneTask(CNaloApp& app, const std::string& taskId)
{
    TaskBarControl* group = nullptr;
    TaskItem* item = nullptr;
    Pump([&] {
        auto* pane = dynamic_cast<TaskWnd*>(app.View()->CurrentTaskWindow());
        for (TaskBarControl* g : pane ? pane->Groups() : std::vector<TaskBarControl*>{})
            if ((item = g->Group().FindItem(taskId)) != nullptr && TaskBarControl::IsShown(*item)) {
                group = g;
                return true;
            }
        return false;
    });
    if (!group)
        return false;
    group->InvokeItem(item);
    QApplication::processEvents();
    return true;
}

template <class W>
W* ItemWindow(CNaloApp& app, const std::string& itemId)
{
    auto* form = dynamic_cast<FormWnd*>(app.View()->CurrentModuleWindow());
    FormItemRow* row = form ? form->FindRow(itemId) : nullptr;
    for (FormItemWndBase* window : row ? row->Windows() : std::vector<FormItemWndBase*>{})
        if (auto* w = dynamic_cast<W*>(window))
            return w;
    return nullptr;
}

// Each entry of a menu (or the bar) has one letter, none shared with
// another entry of the same menu.
void ExpectOneLetterEach(const QList<QAction*>& actions, const QString& menu)
{
    std::map<QString, QString> letters;
    for (const QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QKeySequence letter = QKeySequence::mnemonic(action->text());
        EXPECT_FALSE(letter.isEmpty()) << menu.toStdString() << ": " << action->text().toStdString()
                                       << " has no letter";
        if (letter.isEmpty())
            continue;
        const QString key = letter.toString().toUpper();
        auto [at, fresh] = letters.emplace(key, action->text());
        EXPECT_TRUE(fresh) << menu.toStdString() << ": " << action->text().toStdString() << " and "
                           << at->second.toStdString() << " share " << key.toStdString();
    }
}

TEST_F(NaloAppTest, TheMenusCarryOneLetterPerEntryInBothLanguagesAndTheStandardKeys)
{
    TestWatchdog dog("menu letters and keys");
    // A project read from a file counts as changed: every entry with a key
    // is offered.
    const fs::path project = dir_ / "keys.ZuXML";
    std::ofstream(project) << "<ZUVO>\r\n</ZUVO>\r\n";
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(StartProgram(app, timers_, {project.string()}));
    ASSERT_TRUE(
        Pump([&] { return app.View()->Title().Subtitle().ToString().find("keys.ZuXML") != std::string::npos; }));
    QMenuBar* bar = app.Frame()->menuBar();
    const std::string language = MLString::GetLanguage();
    for (const char* shown : {"de", "en"}) {
        SCOPED_TRACE(shown);
        MLString::SetLanguage(shown);
        app.View()->TaskMenu().Retranslate();
        ExpectOneLetterEach(bar->actions(), QStringLiteral("menu bar"));
        for (const QAction* popup : bar->actions())
            if (popup->menu())
                ExpectOneLetterEach(popup->menu()->actions(), popup->text());
    }
    MLString::SetLanguage(language);
    app.View()->TaskMenu().Retranslate();

    // The standard keys, shown beside their entries, choose them.
    const std::map<std::string, QKeySequence> keys = {
        {"NewProject", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"LoadProject", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"SaveProject", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SaveProjectAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"QuitApp", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"OpenNALOManual", QKeySequence(Qt::Key_F1)},
    };
    std::map<std::string, QAction*> bound;
    for (const auto& [id, command] : app.View()->TaskMenu().GetCommands()) {
        if (!command.menuItem || !command.action)
            continue;
        const auto key = keys.find(command.menuItem->GetTaskId());
        EXPECT_EQ(command.action->shortcut(), key == keys.end() ? QKeySequence() : key->second)
            << command.menuItem->GetTaskId();
        if (key != keys.end())
            bound[key->first] = command.action;
    }
    ASSERT_EQ(bound.size(), keys.size());
    QMenu* file = bar->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    file->popup(app.Frame()->mapToGlobal(QPoint(0, bar->height())));
    QApplication::processEvents();
    SaveReviewPicture(Snapshot(*file), "menu-file");
    file->hide();
    QMenu* help = bar->actions().last()->menu();
    ASSERT_NE(help, nullptr);
    help->popup(app.Frame()->mapToGlobal(QPoint(200, bar->height())));
    QApplication::processEvents();
    SaveReviewPicture(Snapshot(*help), "menu-help");
    help->hide();

    std::map<std::string, int> chosen;
    for (const auto& [id, action] : bound)
        QObject::connect(action, &QAction::triggered, [&chosen, id = id] { ++chosen[id]; });
    services_.boxAnswer = 7;  // "No" to saving the changed project first
    for (const char* id : {"SaveProject", "SaveProjectAs", "LoadProject", "OpenNALOManual", "NewProject"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Pump([&] { return bound[id]->isEnabled(); }));
        const QKeyCombination key = keys.at(id)[0];
        QTest::keyClick(app.Frame(), key.key(), key.keyboardModifiers());
        ASSERT_TRUE(Pump([&] { return chosen[id] == 1; }));
    }
    // Ctrl+Shift+S and Ctrl+O asked for a file.
    std::vector<std::string> asked;
    EXPECT_TRUE(Pump([&] {
        for (const std::string& b : boxes_.Take())
            if (b.find("ZuXML") != std::string::npos && (b.rfind("open ", 0) == 0 || b.rfind("save ", 0) == 0))
                asked.push_back(b.substr(0, 4));
        return asked.size() >= 2;
    })) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked, (std::vector<std::string>{"save", "open"}));
    QTest::keyClick(app.Frame(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(chosen["QuitApp"], 1);
    ASSERT_TRUE(Pump([&] { return app.IsEnded(); }));
    app.ExitInstance();
}

// The program's windows carry its own picture, in every size the desktop
// asks for, pixel for pixel the icon its menu entry names.
TEST_F(NaloAppTest, TheMainWindowCarriesTheProgramsIcon)
{
    TestWatchdog dog("window icon");
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    const QIcon icon = app.Frame()->windowIcon();
    ASSERT_FALSE(icon.isNull()) << "the main window has no icon";
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString file = QString::fromStdString(
            (kSource / "resources/icon/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/nalo.png")
                .string());
        // A window's picture is premultiplied: the file's pixels compare so.
        const QImage shipped = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shipped.size(), QSize(size, size));
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
        ASSERT_EQ(shown.size(), shipped.size());
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) == shipped)
            << "the window's icon is not the program's picture";
    }
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    Quit(app);
}

// The first window fits the screen's available area.
TEST_F(NaloAppTest, TheFirstWindowFitsTheScreen)
{
    TestWatchdog dog("first size");
    AppSetup setup = MakeSetup();
    setup.splash = false;
    CNaloApp app(setup);
    ASSERT_TRUE(app.InitInstance({}));
    const QRect area = app.Frame()->screen()->availableGeometry();
    ASSERT_LT(area.width(), 960) << "the screen takes the whole default size";
    EXPECT_LE(app.Frame()->width(), area.width());
    EXPECT_LE(app.Frame()->height(), area.height());
    EXPECT_TRUE(area.contains(app.Frame()->geometry().topLeft()));
    ASSERT_TRUE(Pump([&] { return app.View()->IsStarted(); }));
    Quit(app);
}

// A dialog came and went and the frame is not active: Ctrl+Tab hides the
// connections form that had the focus, and a Down that follows changes
// nothing in it, wherever it is delivered.
TEST_F(NaloAppTest, AFormNotOnScreenTakesNoKey)
{
    TestWatchdog dog("hidden form keys");
    constexpr int kConnectionsModule = 12;
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(StartProgram(app, timers_));
    ASSERT_TRUE(SwitchTo(app, kConnectionsModule));
    ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemComboBox>(app, "ConnectionType") != nullptr; }));
    FormItemComboBox* type = ItemWindow<FormItemComboBox>(app, "ConnectionType");
    // The window that holds the item, once the switch has put it in place.
    QWidget* form = app.View()->CurrentModuleWindow();
    ASSERT_TRUE(form && form->isAncestorOf(type));
    const int before = type->currentIndex();
    ASSERT_LT(before + 1, type->count()) << "Down would choose another type";
    type->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), type);

    QWidget dialog;
    dialog.resize(200, 100);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_FALSE(app.Frame()->isActiveWindow());
    QTest::keyClick(type, Qt::Key_Tab, Qt::ControlModifier);  // where the frame's keys go
    // The switch is over once the next module's window stands in the area.
    ASSERT_TRUE(Pump([&] {
        QWidget* shown = app.View()->CurrentModuleWindow();
        return !form->isVisible() && shown != nullptr && shown != form && shown->isVisible();
    }));
    QApplication::processEvents();
    QWidget* focus = app.Frame()->focusWidget();
    EXPECT_FALSE(focus && form->isAncestorOf(focus)) << "the hidden form keeps the focus";
    // What the module itself set meanwhile is no key's doing.
    const int hidden = type->currentIndex();
    ASSERT_LT(hidden + 1, type->count()) << "Down would choose another type";
    for (QWidget* target : {focus, static_cast<QWidget*>(type)})
        if (target)
            QTest::keyClick(target, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(type->currentIndex(), hidden);
    Quit(app);
}

// An edit form takes Enter as OK and Escape as Cancel, the tasks its pane
// runs; in its list, Delete runs the delete task with its question.
TEST_F(NaloAppTest, AnEditFormTakesEnterAsOkAndEscapeAsCancel)
{
    TestWatchdog dog("edit form keys");
    constexpr int kAddressBookModule = 2;
    CNaloApp app(MakeSetup());
    ASSERT_TRUE(StartProgram(app, timers_));
    ASSERT_TRUE(SwitchTo(app, kAddressBookModule));
    UIModuleThread* module = ModuleOf(app, kAddressBookModule);
    ASSERT_NE(module, nullptr);
    FormEntry* entry = module->GetForms().Find("Contact");
    ASSERT_NE(entry, nullptr);
    auto* list = dynamic_cast<ListWnd*>(entry->list);
    ASSERT_NE(list, nullptr);
    const int rows = list->RowCount();

    NaloMainView& view = *app.View();
    auto edit = [&](const std::string& name, Qt::Key key) {
        ASSERT_TRUE(RunPaneTask(app, "NewAddress"));
        ASSERT_TRUE(Pump([&] { return view.CurrentPaneOffers("Accept"); }));
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>(app, "ContactName") != nullptr; }));
        QLineEdit* line = ItemWindow<FormItemEdit>(app, "ContactName")->LineEditor();
        ASSERT_NE(line, nullptr);
        line->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(line, QString::fromLatin1(name.c_str()));
        QTest::keyClick(line, key);
        ASSERT_TRUE(Pump([&] { return !view.CurrentPaneOffers("Accept"); })) << "the edit stays open";
    };
    edit("Keyboard Contact", Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return list->RowCount() == rows + 1; }));
    edit("Dropped Contact", Qt::Key_Escape);
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(list->RowCount(), rows + 1) << "Escape kept nothing";

    // Delete on the selected row asks the delete question.
    ASSERT_TRUE(Pump([&] { return list->isVisible(); }));
    boxes_.Take();
    list->Table()->setFocus(Qt::TabFocusReason);
    list->Table()->selectRow(list->RowCount() - 1);
    services_.boxAnswer = 7;  // No: the contact stays
    QTest::keyClick(list->Table(), Qt::Key_Delete);
    ASSERT_TRUE(Pump([&] {
        const std::vector<std::string> seen = boxes_.Take();
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& b) { return b.find(".DeleteItem ") != std::string::npos; });
    }));
    EXPECT_EQ(list->RowCount(), rows + 1);
    Quit(app);
}

TEST(ZuXMLDocTest, APathGivenRelativeToTheStartFolderIsKeptInFull)
{
    const std::string cwd = platform::FromNativePath(fs::current_path().string());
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
