// The main view: start-up order, the wait for modules, module switching
// with consent, menu commands that switch first, the bar and the menu while
// the manager answers late, invalid counts, boxes and dialogs, the quit path
// and the layout of the fixed windows.
#include "shell/mainview.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/mlstring.h"
#include "framework/modulemanager.h"
#include "platform/guithread.h"
#include "shell/headbars.h"
#include "shell/recentfiles.h"
#include "shell/taskwnd.h"
#include "tests/shell/mainview_fakes.h"
#include "tests/shell/memorystore.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using namespace viewtest;
namespace fs = std::filesystem;
using shelltest::Deliver;

// The lines of the log that begin with one of the prefixes, in order.
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    // Searching backwards from position 0 leaves rfind one place to match, the start of the line,
    // so this is a prefix test: "A." keeps "A.Init" and drops "manager.GetStartModule".
    for (const std::string& line : lines)
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                // Leaves the prefix loop, not the line loop, so a line that fits two prefixes is
                // still kept once and the counts in the expected lists hold.
                break;
            }
    return out;
}

// Turns the hand-over of a project text into a line of the shared log, so its place among the
// module and manager calls can be checked.
class ProjectTextLog {
public:
    explicit ProjectTextLog(CallLog& log) : m_log(log) { }
    ProjectTextHandler Handler()
    {
        // The handler captures this, so the object has to outlive every view that was given it.
        // The fixture sees to that by ending its view in the destructor body, before its members
        // go.
        return [this](ProjectModuleIf* project, const std::string& path, const std::string& text) {
            // A null project pointer is marked with " (none)", so an expected line without that
            // mark also checks that a project module was passed.
            m_log.Add("project.LoadProjectText " + path + " " + text + (project ? "" : " (none)"));
            return 0;
        };
    }

private:
    CallLog& m_log;
};

// A view over three modules A (1, the start module and project module),
// B (2) and D (4); the bundle also names module 3, which does not exist.
class MainViewTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, not of this list: log has to be
    // declared before the fakes that keep a reference to it, and store before recent.
    MainViewTest() : manager(log), services(log), texts(log), a("A", log), b("B", log), d("D", log), recent(store)
    {
        // The four definitions and the three modules added below differ on purpose: id 3 has a
        // definition only, which lets the tests check that the view neither counts nor initialises
        // it.
        manager.AddDef(R"(<ModuleDef ModuleId="1" Class="ModA" Image="Project.png"/>)");
        manager.AddDef(R"(<ModuleDef ModuleId="2" Class="ModB" Image="PLC.png"/>)");
        manager.AddDef(R"(<ModuleDef ModuleId="3" Class="ModC"/>)");
        manager.AddDef(R"(<ModuleDef ModuleId="4" Class="ModD" Image="Switch.png"/>)");
        manager.AddModule(1, &a);
        manager.AddModule(2, &b);
        manager.AddModule(4, &d);
        // The entries cover the ways a command may switch: "Plain" carries no mark, "Jump" names
        // module 2, and "Own" goes to whichever module owns the entry. TakeMenuDef hands this text
        // out once and clears it, so a second Start in the same test gets no menu unless the test
        // sets it again.
        manager.menu = R"(<MenuDef Name="MainMenu"><MenuPopup Name="File">
            <MenuItem TaskId="Plain"/><MenuItem TaskId="Jump" Switch="2"/><MenuItem TaskId="Own" Switch="auto"/>
            <MenuItem TaskId="RecentFiles"/></MenuPopup></MenuDef>)";
        // The table that holds a TaskId decides which module gets OnTask. "Jump" is in A's table
        // although it switches to module 2, so after the switch the task still goes to A; "Own" is
        // in B's table.
        tasksA = ReadTasks(R"(<TaskDef><TaskGroup Id="G"><TaskItem TaskId="Plain"/><TaskItem TaskId="Jump"/>
            <TaskItem TaskId="RecentFiles"/></TaskGroup></TaskDef>)");
        tasksB = ReadTasks(R"(<TaskDef><TaskGroup Id="G"><TaskItem TaskId="Own"/></TaskGroup></TaskDef>)");
    }
    ~MainViewTest() override
    {
        // The view goes first and what it leaves queued is delivered while the manager, the
        // modules and the log are still there to be called.
        view.reset();
        Deliver();
    }

    MainViewSetup ViewSetup()
    {
        MainViewSetup s;
        s.manager = &manager;
        s.services = &services;
        // Time moves only when a test calls Advance on these timers, so the ten seconds of
        // readyWaitMs below cost no real waiting.
        s.timers = &timers;
        s.store = &store;
        s.recentFiles = &recent;
        s.loadProjectText = texts.Handler();
        s.infoBarTimer = false;
        s.readyWaitMs = 10000;
        // Nothing is destroyed here; the call just leaves a line, so a test can go on using the
        // view after a granted quit.
        s.destroyFrame = [this] { log.Add("frame.Destroy"); };
        return s;
    }

    // Leaves the view waiting: the fake modules have been initialised, but they report ready only
    // when a test calls Ready. Tests that need a current module call AllReady next.
    void Start(const std::string& path = "", const std::string& text = "")
    {
        view = std::make_unique<NaloMainView>(ViewSetup());
        view->OnInitialUpdate(&bar, path, text);
        view->show();
        Deliver();
    }
    // Needs Start before it. FakeModule::Ready reports through the view pointer that Init stored,
    // and without one it returns 1 and tells nobody.
    void AllReady()
    {
        a.Ready();
        b.Ready();
        d.Ready();
        Deliver();
    }
    // Finds a command by its task because the ids are given out by the menu. Returns 0 when there
    // is no such entry; the entries for recent files have no menuItem and are passed over.
    int CommandOf(const std::string& taskId)
    {
        for (const auto& [id, command] : view->TaskMenu().GetCommands())
            if (command.menuItem && command.menuItem->GetTaskId() == taskId)
                return id;
        return 0;
    }

    CallLog log;
    FakeManager manager;
    RecordingServices services;
    ProjectTextLog texts;
    ManualTimers timers;
    // Belongs to the fixture and not to the view, so a second view in the same test finds what the
    // first one stored.
    MemoryStore store;
    FakeProjectModule a;
    FakeModule b;
    FakeModule d;
    RecentFileList recent;
    QMenuBar bar;
    // The fixture owns the task tables; panes and task windows are handed the bare pointer, so the
    // tables have to outlive them.
    std::unique_ptr<TaskDef> tasksA;
    std::unique_ptr<TaskDef> tasksB;
    std::unique_ptr<NaloMainView> view;
};

TEST_F(MainViewTest, InitialUpdateRunsItsStepsInOrderAndTheLastReadyModuleActivatesTheStartModule)
{
    TestWatchdog dog("initial update");
    bar.addAction(QStringLiteral("Loading..."));
    Start("/p/x.ZuXML", "<ZUVO/>");
    // Module 3 has a definition but no module: no Init and not counted.
    EXPECT_EQ(Only(log.Take(), {"manager.", "A.", "B.", "D.", "project."}),
              (std::vector<std::string>{"manager.GetModuleDefs", "A.Init", "B.Init", "D.Init", "manager.TakeMenuDef",
                                        "manager.StartModules", "A.OnStarted", "B.OnStarted", "D.OnStarted",
                                        "project.LoadProjectText /p/x.ZuXML <ZUVO/>"}));
    // Three and not four: module 3 has no module object and would otherwise keep the view waiting
    // until the timer ran out.
    EXPECT_EQ(view->ModulesStarting(), 3);
    EXPECT_EQ(view->ProjectModule(), static_cast<ProjectModuleIf*>(&a));
    // Painting of the view is held back during the wait and comes back together with the first
    // active module, as checked further down.
    EXPECT_FALSE(view->updatesEnabled());
    // The placeholder entry made way for the bundle's menu.
    ASSERT_FALSE(bar.actions().isEmpty());
    EXPECT_EQ(bar.actions().first()->text().toStdString(), "File");

    a.Ready();
    b.Ready();
    Deliver();
    // Two of three reports must not start anything; the start module is not even looked up before
    // the last one is in.
    EXPECT_EQ(Only(log.Take(), {"A.", "manager.GetStartModule"}), std::vector<std::string>{});
    d.Ready();
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"A.", "B.", "D.", "manager."}),
              (std::vector<std::string>{"manager.GetStartModule", "A.Activate", "A.ShowTitle"}));
    EXPECT_TRUE(view->updatesEnabled());
    EXPECT_EQ(view->CurrentModule(), static_cast<UIModuleIf*>(&a));
    EXPECT_EQ(timers.Pending(), 0u);  // the wait is over
}

TEST_F(MainViewTest, AModuleThatNeverReportsReadyIsNamedAndTheWindowIsShownAfterTheWait)
{
    std::vector<std::string> lines;
    // The hook is static and writes into a local vector, so it is taken off again before the first
    // ASSERT, which could leave the test early.
    ModuleManagerThread::SetLogHook([&](const std::string& line) { lines.push_back(line); });
    Start();
    a.Ready();
    d.Ready();
    Deliver();
    // One millisecond short of the 10000 set in ViewSetup; the single step further down is what
    // ends the wait.
    timers.Advance(9999);
    EXPECT_FALSE(view->updatesEnabled());
    EXPECT_EQ(view->CurrentModule(), nullptr);
    timers.Advance(1);
    Deliver();
    ModuleManagerThread::SetLogHook({});
    EXPECT_TRUE(view->updatesEnabled());
    EXPECT_EQ(view->CurrentModule(), static_cast<UIModuleIf*>(&a));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ModB (module 2)"), std::string::npos) << lines[0];
    // Reporting late changes nothing.
    log.Take();
    // B was given up on when the wait ended. Its report must not bring the count to its end a
    // second time, which would activate A again.
    b.Ready();
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"A.", "B."}), std::vector<std::string>{});
}

TEST_F(MainViewTest, ASecondDocumentOnlyHandsItsTextToTheProjectModule)
{
    Start();
    AllReady();
    log.Take();
    // The same entry point as at start-up. On a view that is already set up it must not read the
    // definitions or initialise the modules again, hence the unchanged count of three below.
    view->OnInitialUpdate(&bar, "/p/second.ZuXML", "<ZUVO>2</ZUVO>");
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"manager.", "A.", "B.", "D.", "project."}),
              std::vector<std::string>{"project.LoadProjectText /p/second.ZuXML <ZUVO>2</ZUVO>"});
    EXPECT_EQ(view->UIModules().size(), 3u);
}

TEST_F(MainViewTest, SwitchingAsksTheModuleThatIsLeftAndACancelKeepsIt)
{
    Start();
    AllReady();
    struct Case {
        const char* name;
        int target;
        bool cancel;
        std::vector<std::string> expected;
        UIModuleIf* current;
    } cases[] = {
        {"to itself", 1, false, {}, &a},
        {"unknown id", 9, false, {}, &a},
        {"A to B", 2, false, {"A.Deactivate", "B.Activate", "B.ShowTitle"}, &b},
        {"B to D, cancelled", 4, true, {"B.Deactivate", "B.Activate", "B.ShowTitle"}, &b},
        {"B to A", 1, false, {"B.Deactivate", "A.Activate", "A.ShowTitle"}, &a},
    };
    // The rows build on each other, each starting from the module the last one left current. In
    // the cancelled row B answers Deactivate by naming itself to ActivateModule, so B is activated
    // and shows its title again while D hears nothing.
    for (const Case& c : cases) {
        log.Take();
        // D needs no setting, as no row leaves it. The last row sets both flags back to false,
        // which the click after the loop relies on.
        a.cancelLeave = b.cancelLeave = c.cancel;
        view->SwitchToModule(c.target);
        Deliver();
        EXPECT_EQ(Only(log.Take(), {"A.", "B.", "D."}), c.expected) << c.name;
        EXPECT_EQ(view->CurrentModule(), c.current) << c.name;
    }
    // Clicks in the switch bar take the same road.
    log.Take();
    view->OnModuleClicked(4);
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"A.", "D."}), (std::vector<std::string>{"A.Deactivate", "D.Activate", "D.ShowTitle"}));
    // The marked cell has to follow the module that is really current, whichever way the switch
    // was asked for.
    EXPECT_EQ(view->Switch().Selected()->m_moduleId, 4);
}

// The modules whose cells the bar draws, in order.
std::vector<int> DrawnModules(ModuleSwitchWnd& bar)
{
    // grab() paints the bar there and then, so the rectangles are read after a paint of its
    // present state and not after whichever paint came last.
    bar.grab();
    std::vector<int> ids;
    // An entry can exist without being drawn, so its rectangle decides, not its presence. Entries
    // with id 0 belong to no module and are left out.
    for (const ModuleSwitchEntry& entry : bar.Entries())
        if (entry.m_moduleId != 0 && !entry.m_rect.isEmpty())
            ids.push_back(entry.m_moduleId);
    return ids;
}

// The same view with a busy manager: its answers come late, from its own
// thread, and the window thread runs the calls that come while it waits.
class MainViewLateManagerTest : public MainViewTest {
protected:
    // The address is taken in the body, where the member late is already constructed; the base
    // class has built the manager by then.
    MainViewLateManagerTest() { manager.late = &late; }
    ~MainViewLateManagerTest() override
    {
        // The view has to go while the answering thread still runs, since its look-ups are sent
        // there. The manager belongs to the base class and outlives late, so its pointer is
        // cleared last.
        view.reset();
        Deliver();
        manager.late = nullptr;
    }

    // Each look-up takes at least 20 ms, and in that time the window thread runs calls that come
    // in. That gives a second report or click room to overtake the first.
    LateAnswers late{std::chrono::milliseconds(20)};
};

TEST_F(MainViewLateManagerTest, TheBarAndTheMenuFollowAModulesLastReport)
{
    TestWatchdog dog("module reports while the manager answers late");
    Start();
    AllReady();
    FakePaneWithDef paneB(tasksB.get());
    // Gives B its task table, which ties the "Own" entry to B, so the entry's enabled state can be
    // followed below.
    view->ShowTasks(2, &paneB);
    Deliver();
    // The pointer is used in every case of the loop, so no step that rebuilds the menu may be put
    // in between.
    const MenuCommand* own = view->TaskMenu().GetCommand(CommandOf("Own"));  // B's entry
    ASSERT_TRUE(own != nullptr && own->action != nullptr);
    ASSERT_EQ(DrawnModules(view->Switch()), (std::vector<int>{1, 2, 4}));
    const struct {
        const char* name;
        bool first;
        bool last;
        std::vector<int> drawn;
    } cases[] = {
        {"hidden, then shown", false, true, {1, 2, 4}},
        {"shown, then hidden", true, false, {1, 4}},
        {"hidden twice", false, false, {1, 4}},
        {"hidden, then shown again", false, true, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        // B's thread reports twice in a row.
        std::thread module([&] {
            view->ShowModule(&b, c.first);
            view->ShowModule(&b, c.last);
        });
        // Joining without running window calls works because ShowModule does not wait for the
        // window thread. Both reports are therefore queued before Deliver starts on the first.
        module.join();
        Deliver();
        EXPECT_EQ(DrawnModules(view->Switch()), c.drawn) << c.name;
        // The menu entry has to agree with the bar: after "shown, then hidden" B's cell is gone
        // and "Own" is disabled, although the first report said otherwise.
        EXPECT_EQ(own->action->isEnabled(), c.last) << c.name;
    }
}

TEST_F(MainViewLateManagerTest, TheLastModuleAskedForIsTheOneShown)
{
    TestWatchdog dog("switches while the manager answers late");
    Start();
    AllReady();
    ASSERT_EQ(view->CurrentModule(), static_cast<UIModuleIf*>(&a));
    std::thread user([&] {
        // The second click comes before the first has been worked through. While the switch to 2
        // waits for its late look-ups the one to 4 arrives, and finishing the older one last would
        // leave B on screen.
        view->OnModuleClicked(2);
        view->OnModuleClicked(4);
    });
    user.join();
    Deliver();
    EXPECT_EQ(view->CurrentModule(), static_cast<UIModuleIf*>(&d));
    // Checked besides the current module and the selected cell, because the three could drift
    // apart when two switches overlap.
    EXPECT_EQ(view->ShownModule(), static_cast<UIModuleIf*>(&d));
    ASSERT_NE(view->Switch().Selected(), nullptr);
    EXPECT_EQ(view->Switch().Selected()->m_moduleId, 4);
}

TEST_F(MainViewTest, ASwitchTakesTheLeavingModulesWindowsOffTheScreenUnlessTheLeaveIsCancelled)
{
    TestWatchdog dog("windows of the module that goes");
    Start();
    AllReady();
    ListIf* page = nullptr;
    TaskIf* tasks = nullptr;
    // The Create calls fill their out parameter by the time they return, so they are made from a
    // module's thread while this one serves the window calls.
    ASSERT_TRUE(windowtest::RunAsModule([&] {
        view->CreateListWnd(page);
        view->CreateTaskWnd(tasks);
    }));
    auto* pageWindow = dynamic_cast<QWidget*>(page);
    auto* taskWindow = dynamic_cast<QWidget*>(tasks);
    // An ASSERT in a lambda leaves the lambda and not the test, so a failure here is reported and
    // the test goes on.
    auto showA = [&] {
        view->ShowList(page);
        view->ShowTasks(1, tasks);
        Deliver();
        ASSERT_TRUE(pageWindow->isVisible());
        ASSERT_TRUE(taskWindow->isVisible());
    };
    showA();
    struct Case {
        const char* name;
        int target;
        bool cancel;
        bool shown;  // A's windows still on screen
    } cases[] = {
        {"to a module that shows nothing", 2, false, false},
        {"a leave that is cancelled", 4, true, true},
    };
    for (const Case& c : cases) {
        // The first case ends on B, so the second has to return to A before it can leave it. On
        // the first pass A is already current and nothing happens.
        view->SwitchToModule(1);
        Deliver();
        ASSERT_EQ(view->CurrentModule(), static_cast<UIModuleIf*>(&a));
        showA();
        a.cancelLeave = c.cancel;
        view->SwitchToModule(c.target);
        Deliver();
        EXPECT_EQ(pageWindow->isVisible(), c.shown) << c.name;
        EXPECT_EQ(taskWindow->isVisible(), c.shown) << c.name;
        // After the switch to B, which shows no window of its own, the module area must be empty
        // rather than still point at A's hidden page.
        EXPECT_EQ(view->CurrentModuleWindow(), c.shown ? pageWindow : nullptr) << c.name;
        a.cancelLeave = false;
    }
}

TEST_F(MainViewTest, MenuCommandsThatSwitchRunTheirTaskOnlyOnceTheSwitchWentThrough)
{
    Start();
    AllReady();
    FakePaneWithDef paneA(tasksA.get());
    FakePaneWithDef paneB(tasksB.get());
    // The menu learns from these two calls which module owns which task. Without them the entries
    // would have no module to send OnTask to.
    view->ShowTasks(1, &paneA);
    view->ShowTasks(2, &paneB);
    Deliver();
    ASSERT_NE(CommandOf("Jump"), 0);
    struct Case {
        const char* name;
        const char* task;
        bool cancel;
        std::vector<std::string> expected;
    } cases[] = {
        {"no switch mark", "Plain", false, {"A.OnTask Plain()"}},
        {"cancelled", "Jump", true, {"A.Deactivate", "A.Activate", "A.ShowTitle"}},
        {"agreed", "Jump", false, {"A.Deactivate", "B.Activate", "B.ShowTitle", "A.OnTask Jump()"}},
        {"already there", "Jump", false, {"A.OnTask Jump()"}},
    };
    // The rows share one course. The cancelled "Jump" ends with A active again and no OnTask, so
    // the task is dropped and not kept for later. The agreed one reaches B and then runs the task
    // in A, its owner. The last finds B current and runs at once, with no Deactivate.
    for (const Case& c : cases) {
        log.Take();
        a.cancelLeave = c.cancel;
        view->OnMenuCommand(CommandOf(c.task));
        Deliver();
        EXPECT_EQ(Only(log.Take(), {"A.", "B."}), c.expected) << c.name;
    }
    // "auto" switches to the entry's own module.
    view->SwitchToModule(1);
    Deliver();
    log.Take();
    view->OnMenuCommand(CommandOf("Own"));
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"A.", "B."}),
              (std::vector<std::string>{"A.Deactivate", "B.Activate", "B.ShowTitle", "B.OnTask Own()"}));
    // A command id without an entry does nothing.
    view->OnMenuCommand(1099);
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"A.", "B."}), std::vector<std::string>{});
}

TEST_F(MainViewTest, RecentFilesGoToTheProjectModuleWithTheirPath)
{
    Start();
    AllReady();
    FakePaneWithDef paneA(tasksA.get());
    view->ShowTasks(1, &paneA);
    view->SetDocument("/p/one.ZuXML", "one.ZuXML", true);
    view->SetDocument("", "untitled", true);  // nothing added, the popup still rebuilt
    Deliver();
    EXPECT_EQ(recent.Files(), std::vector<std::string>{"/p/one.ZuXML"});
    EXPECT_EQ(view->DocumentTitle(), "untitled");
    // An entry for a recent file has neither a menu item nor a task item and is known by its
    // parameter, the path, so CommandOf cannot find it.
    int recentId = 0;
    for (const auto& [id, command] : view->TaskMenu().GetCommands())
        if (!command.menuItem && !command.taskItem && command.parameter == "/p/one.ZuXML")
            recentId = id;
    ASSERT_NE(recentId, 0);
    log.Take();
    view->OnMenuCommand(recentId);
    Deliver();
    // The task goes out under the id of the placeholder "RecentFiles" in A's table, with the path
    // as its parameter.
    EXPECT_EQ(Only(log.Take(), {"A."}), std::vector<std::string>{"A.OnTask RecentFiles(/p/one.ZuXML)"});
}

// Opening a, b and a again lists a and b, the last opened first: a file
// is listed once, in the menu and in the user settings.
TEST_F(MainViewTest, AFileOpenedAgainIsListedOnceAtTheTopOfTheRecentFiles)
{
    Start();
    AllReady();
    // The list goes from a, to b and a, to a and b: opening a again moves it to the top instead of
    // adding it twice.
    for (const char* path : {"/p/a.ZuXML", "/p/b.ZuXML", "/p/a.ZuXML"})
        view->SetDocument(path, "title", true);
    Deliver();
    const std::vector<std::string> expected = {"/p/a.ZuXML", "/p/b.ZuXML"};
    EXPECT_EQ(recent.Files(), expected);
    std::vector<std::string> offered;
    for (const auto& [id, command] : view->TaskMenu().GetCommands())
        if (!command.menuItem && !command.taskItem && !command.parameter.empty())
            offered.push_back(command.parameter);
    // The commands come in the order of their ids, which need not be that of the list. Sorting
    // makes the comparison one of content; the expected list happens to be sorted already.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, expected);
    // A second list over the same store reads back what was written, which shows that the change
    // is stored at once and not when the view goes.
    RecentFileList stored(store);
    stored.Load();
    EXPECT_EQ(stored.Files(), expected);
}

TEST_F(MainViewTest, AllValidIsToldOnlyWhenItFlips)
{
    Start();
    AllReady();
    log.Take();
    const struct {
        int module;
        int count;
        std::vector<std::string> told;
    } steps[] = {
        {2, 0, {}},
        {2, 3, {"A.SetAllValid 0", "B.SetAllValid 0", "D.SetAllValid 0"}},
        {4, 1, {}},
        {2, 0, {}},  // module 4 still counts
        {4, 0, {"A.SetAllValid 1", "B.SetAllValid 1", "D.SetAllValid 1"}},
    };
    // A count replaces the module's former one and what matters is whether any is left. 3 for
    // module 2 flips the state to invalid; 1 for module 4 changes nothing; 0 for module 2 still
    // leaves that 1; with 0 for module 4 the modules are told 1.
    for (const auto& s : steps) {
        view->SetInvalidCount(s.module, s.count);
        Deliver();
        EXPECT_EQ(Only(log.Take(), {"A.SetAllValid", "B.SetAllValid", "D.SetAllValid"}), s.told)
            << s.module << " " << s.count;
    }
    EXPECT_TRUE(view->AllValid());
}

TEST_F(MainViewTest, BoxesDialogsAndTheDesktopGoThroughTheServices)
{
    Start();
    AllReady();
    log.Take();
    TestWatchdog dog("sent calls from a module thread");
    int answer = 0;
    bool ok = true;
    std::string path = "/p/start.ZuXML";
    // Differs from the default answers 2 and 1 passed below, so a 6 that comes back can only be
    // the dialog's answer.
    services.boxAnswer = 6;
    int named = 0;
    ASSERT_TRUE(windowtest::RunAsModule([&] {
        view->MessageBox("AcceptChangesOrCancel", 0x23, 2, answer);
        view->MessageBoxWithInsert("DocumentMissing", "/doc/Pemto-Manual-en.pdf", 0x10000040, 1, named);
        view->FileOpenDialog(".ZuXML", MLString("", "Projects (*.ZuXML)|*.ZuXML||"), ok, path);
    }));
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(named, 6);
    EXPECT_FALSE(ok);  // cancelled: path unchanged
    EXPECT_EQ(path, "/p/start.ZuXML");
    // The fake logs the path it is given before it replaces it, so the save line below still shows
    // /p/start.ZuXML while path ends as the chosen file.
    services.chosenPath = "/p/chosen.ZuXML";
    ASSERT_TRUE(windowtest::RunAsModule(
        [&] { view->FileSaveDialog(".ZuXML", MLString("", "Projects (*.ZuXML)|*.ZuXML||"), ok, path); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(path, "/p/chosen.ZuXML");

    // A document the desktop cannot open has to lead to a box that names its path; the error is
    // reported to the user and not returned to the caller.
    services.shellOpens = false;
    view->ShellOpen("/doc/manual.pdf");
    view->OnEndSessionQuery();
    Deliver();
    // The prefix "open" fits both the open dialog and the call to the desktop, so the list also
    // checks the order between them.
    EXPECT_EQ(
        Only(log.Take(), {"box", "open", "save"}),
        (std::vector<std::string>{"box AcceptChangesOrCancel 0x23 2",
                                  "box DocumentMissing 0x10000040 1 naming /doc/Pemto-Manual-en.pdf",
                                  "open .ZuXML Projects (*.ZuXML)|*.ZuXML|| /p/start.ZuXML",
                                  "save .ZuXML Projects (*.ZuXML)|*.ZuXML|| /p/start.ZuXML", "open /doc/manual.pdf",
                                  "box ErrorShellExecuteOpen 0x10000040 1 naming /doc/manual.pdf",
                                  "box CloseAppBeforeEndSession 0x10040040 1"}));
}

// A file dialog the module gives no folder starts in the folder a file was
// chosen in last, else in the user's documents folder (never the program's
// working folder); a dialog with its own folder keeps it and leaves the last
// folder as it was. The last folder outlives the view.
TEST_F(MainViewTest, AFileDialogStartsInTheFolderLastUsedElseInTheDocuments)
{
    TempDir home("nalo-home");
    const fs::path documents = home.Path() / "Documents";
    // writableLocation just names a folder and does not create it, so the test makes it.
    fs::create_directories(documents);
    const QByteArray savedHome = qgetenv("HOME");
    // On Linux Qt derives the documents folder from HOME, so pointing it at a temporary folder
    // keeps the user's own documents out of the result.
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    const std::string expectedDocuments
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    EXPECT_NE(expectedDocuments, fs::current_path().string());
    TempDir elsewhere("nalo-elsewhere");
    const std::string other = elsewhere.Path().string();
    Start();
    AllReady();
    log.Take();
    TestWatchdog dog("file dialogs from a module thread");
    const MLString filter("", "Projects (*.ZuXML)|*.ZuXML||");
    // Asks once and returns the logged line, which ends with the folder the dialog started in. The
    // path is a copy, so one question does not affect the next, and an empty chosen stands for a
    // cancelled dialog.
    auto ask = [&](bool save, std::string path, const std::string& chosen) {
        services.chosenPath = chosen;
        bool ok = false;
        EXPECT_TRUE(windowtest::RunAsModule([&] {
            if (save)
                view->FileSaveDialog(".ZuXML", filter, ok, path);
            else
                view->FileOpenDialog(".ZuXML", filter, ok, path);
        }));
        return Only(log.Take(), {"open", "save"});
    };
    const std::string prefix = "save .ZuXML Projects (*.ZuXML)|*.ZuXML|| ";
    const std::string openPrefix = "open .ZuXML Projects (*.ZuXML)|*.ZuXML|| ";
    // Nothing chosen yet: the documents; a cancelled dialog keeps nothing.
    EXPECT_EQ(ask(true, "", ""), std::vector<std::string>{prefix + expectedDocuments + "/"});
    EXPECT_EQ(ask(false, "", other + "/project.ZuXML"), std::vector<std::string>{openPrefix + expectedDocuments + "/"});
    // The next one, of either kind, starts where the last file was chosen.
    EXPECT_EQ(ask(true, "", other + "/copy.ZuXML"), std::vector<std::string>{prefix + other + "/"});
    // A module's own folder (the templates') stays, and is not kept.
    EXPECT_EQ(ask(false, "/templates/", "/templates/GSM.ZuXLT"), std::vector<std::string>{openPrefix + "/templates/"});
    // Still the folder of copy.ZuXML: the choice in /templates/ just before did not replace it,
    // because that dialog came with its own folder.
    EXPECT_EQ(ask(true, "", ""), std::vector<std::string>{prefix + other + "/"});
    // A new view (the program started again) remembers it.
    view.reset();
    Deliver();
    Start();
    AllReady();
    log.Take();
    EXPECT_EQ(ask(true, "", ""), std::vector<std::string>{prefix + other + "/"});
    // A folder that has gone: the documents again.
    const fs::path gone = home.Path() / "gone";
    fs::create_directories(gone);
    // Written straight to the store, past the view, so that the remembered folder is one that no
    // longer exists when the next dialog opens.
    store.WriteString(NaloMainView::FileDialogSection, NaloMainView::LastFolderName, gone.string());
    fs::remove_all(gone);
    EXPECT_EQ(ask(true, "", ""), std::vector<std::string>{prefix + expectedDocuments + "/"});
    // The checks in this test are EXPECTs, which do not leave it, so a failed one does not keep
    // HOME from being put back for the tests that follow.
    qputenv("HOME", savedHome);
}

// The top-level window of a view: keeps the status texts it is sent.
class StatusFrame : public QWidget {
public:
    // Sees the event before QWidget does and then passes it on, so the frame otherwise behaves as
    // a plain window.
    bool event(QEvent* e) override
    {
        if (e->type() == StatusTextEvent::Kind)
            texts.push_back(static_cast<StatusTextEvent*>(e)->Text());
        return QWidget::event(e);
    }
    std::vector<std::string> texts;
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not keep the bars from
        // painting.
        return false;
    }
    int paints = 0;
};

TEST_F(MainViewTest, AfterALanguageChangeEveryWindowDrawsAgainAndTheStatusTextIsInTheNewLanguage)
{
    // The string table and the language are shared by the whole program; both are put back at the
    // end so that later tests do not see these texts.
    MLStringTable::Instance().Clear();
    ASSERT_EQ(MLStringTable::Instance().Load(R"(<MLStringTable>
 <MLString Name="Test.Status"><String Lang="de" Value="Verbunden"/><String Lang="en" Value="Connected"/></MLString>
</MLStringTable>)"),
              0);
    MLString::SetLanguage("en");
    StatusFrame frame;
    frame.resize(600, 400);
    // Made by hand instead of by Start because the status text goes to the top-level window, which
    // here has to be the frame that records it.
    view = std::make_unique<NaloMainView>(ViewSetup(), &frame);
    view->OnInitialUpdate(&bar, "", "");
    frame.show();
    Deliver();
    AllReady();
    // The status is set once, by the name of a string. The later "Verbunden" therefore has to come
    // from the view sending it again, not from a new call.
    view->Info().SetStatus(MLString("Test.Status"), false, true, false);
    Deliver();
    ASSERT_FALSE(frame.texts.empty());
    EXPECT_EQ(frame.texts.back(), "Connected");
    PaintCounter bars;
    view->Switch().installEventFilter(&bars);
    view->Title().installEventFilter(&bars);
    Deliver();
    // Paints left over from showing the window were delivered just before, so those counted from
    // here on come from the language change.
    bars.paints = 0;

    MLString::SetLanguage("de");  // as the dialog's OK does
    services.optionsChangeLanguage = true;
    view->ShowOptions(nullptr, 0, &a);
    Deliver();
    EXPECT_EQ(frame.texts.back(), "Verbunden");
    EXPECT_GE(bars.paints, 2);  // the switch bar and the title bar
    // The frame is the view's parent and ends with this function, deleting its children. The view
    // has to go first, or the fixture's pointer would delete it a second time.
    view.reset();
    MLString::SetLanguage("en");
    MLStringTable::Instance().Clear();
}

TEST_F(MainViewTest, OptionsRunOnceAtFirstStartAndEveryTimeOnRequest)
{
    Start();
    AllReady();
    log.Take();
    view->ShowOptions(nullptr, 1, &a);  // first start: shown
    view->ShowOptions(nullptr, 1, &a);  // not again
    view->ShowOptions(nullptr, 0, &a);  // asked for: shown
    Deliver();
    // The second call leaves no line: neither the dialog nor OnStarted is repeated. Both calls
    // that do show the dialog tell the module afterwards.
    EXPECT_EQ(Only(log.Take(), {"options", "A.OnStarted"}),
              (std::vector<std::string>{"options first", "A.OnStarted", "options again", "A.OnStarted"}));
}

TEST_F(MainViewTest, AQuitAskedForWhileTheModulesStartIsMadeOnceTheStartModuleIsUp)
{
    Start();
    view->StartQuit();  // a close request (SIGTERM, the close button) at once
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"manager.Quit"}), std::vector<std::string>{});
    EXPECT_EQ(manager.quitUser, nullptr);
    AllReady();
    // The order is the point: the request made during start-up is kept, and the manager hears of
    // it after the start module is active.
    EXPECT_EQ(Only(log.Take(), {"manager.Quit", "A.Activate"}),
              (std::vector<std::string>{"A.Activate", "manager.Quit"}));
    EXPECT_EQ(manager.quitUser, static_cast<ModuleManagerQuitUserIf*>(view.get()));
    // Asked once, not again by a later start step.
    view->OnQuitGranted();
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"manager.Quit", "frame.Destroy"}), std::vector<std::string>{"frame.Destroy"});
}

TEST_F(MainViewTest, QuittingAsksTheManagerAndAGrantSavesTheSettingsBeforeTheFrameGoes)
{
    Start();
    AllReady();
    log.Take();
    view->StartQuit();
    // Checked before any Deliver, so StartQuit has to call the manager directly.
    ASSERT_EQ(manager.quitUser, static_cast<ModuleManagerQuitUserIf*>(view.get()));
    EXPECT_EQ(Only(log.Take(), {"manager.Quit", "frame."}), std::vector<std::string>{"manager.Quit"});
    // The setting must still be absent here. The view lives on until the end of the test, so its
    // later presence comes from the grant and not from the view's destruction.
    EXPECT_FALSE(store.Has("NaloSettings", "FirstStartup"));
    manager.quitUser->OnQuitGranted();
    Deliver();
    EXPECT_EQ(Only(log.Take(), {"frame."}), std::vector<std::string>{"frame.Destroy"});
    EXPECT_TRUE(store.Has("NaloSettings", "FirstStartup"));
}

TEST_F(MainViewTest, WhileClosingBoxesAreNotShownAndAnswerTheirDefault)
{
    Start();
    AllReady();
    TaskIf* tasks = nullptr;
    ASSERT_TRUE(windowtest::RunAsModule([&] { view->CreateTaskWnd(tasks); }));
    ASSERT_NE(tasks, nullptr);
    // A module that asks the user something while its task window goes.
    NaloMainView* raw = view.get();
    // Starting both answers at -1 shows that they were really written, even where the answer is 0.
    int answer = -1;
    int captionAnswer = -1;
    windowtest::RecordingTaskUser user;
    user.onDestroyed = [&] {
        raw->MessageBox("ProjectModifyQuitApp", 0x23, 7, answer);
        raw->MessageBoxWithCaption("Disconnect", "Ok", 0x40, captionAnswer);
        raw->PostMessageBox("Disconnect", 0x40, 1);
    };
    // Makes user the one who is told when the task window goes, which happens inside the view's
    // own destruction.
    tasks->SetTasks(&user, tasksA.get());
    Deliver();
    log.Take();
    services.boxAnswer = 6;
    view.reset();
    Deliver();
    EXPECT_EQ(user.log.Take(), std::vector<std::string>{"OnTaskWindowDestroyed"});
    EXPECT_EQ(answer, 7);
    // MessageBoxWithCaption takes no default answer, so a box that is not shown gives 0, while the
    // one above gives its default 7 and not the 6 the dialog would have answered.
    EXPECT_EQ(captionAnswer, 0);
    EXPECT_EQ(Only(log.Take(), {"box"}), std::vector<std::string>{});
}

// The end begun (the frame ends the view's dialogs before the view goes): a
// file dialog open then is counted as a box is, so that the frame waits for
// it, and a box asked from then on answers its default without opening.
TEST_F(MainViewTest, FromTheEndOnAnOpenFileDialogCountsAndBoxesAnswerTheirDefault)
{
    Start();
    AllReady();
    TestWatchdog dog("dialogs at the end");
    int openAtTheEnd = -1;
    // Runs inside the fake's FileDialog, while the dialog counts as open. EndDialogs returns how
    // many are open and also marks the end, which the boxes below depend on.
    services.whileFileDialogOpen = [&] { openAtTheEnd = view->EndDialogs(); };
    services.chosenPath = "/p/chosen.ZuXML";
    bool ok = false;
    std::string path = "/p/start.ZuXML";
    ASSERT_TRUE(windowtest::RunAsModule(
        [&] { view->FileSaveDialog(".ZuXML", MLString("", "Projects (*.ZuXML)|*.ZuXML||"), ok, path); }));
    EXPECT_EQ(openAtTheEnd, 1) << "the open file dialog is counted";
    services.whileFileDialogOpen = nullptr;
    log.Take();
    services.boxAnswer = 6;
    int answer = -1;
    int captionAnswer = -1;
    ASSERT_TRUE(windowtest::RunAsModule([&] {
        view->MessageBox("ProjectModifyQuitApp", 0x23, 7, answer);
        view->MessageBoxWithCaption("Disconnect", "Ok", 0x40, captionAnswer);
    }));
    view->PostMessageBox("Disconnect", 0x40, 1);
    Deliver();
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(captionAnswer, 0);
    EXPECT_EQ(Only(log.Take(), {"box"}), std::vector<std::string>{});
    // With no dialog open the count is 0, and asking a second time after the end has begun is
    // allowed.
    EXPECT_EQ(view->EndDialogs(), 0);
}

// A module its definition marks invisible has no cell in the switch bar,
// neither at the start nor when it reports itself shown; its menus follow
// its report all the same.
TEST_F(MainViewTest, AnInvisibleModuleNeverShowsInTheSwitchBar)
{
    // Has to be added before Start, because the view reads the definitions during its initial
    // update.
    manager.AddDef(R"(<ModuleDef ModuleId="5" Class="ModE" Image="Switch.png" Invisible="1"/>)");
    FakeModule e("E", log);
    manager.AddModule(5, &e);
    Start();
    AllReady();
    // AllReady knows A, B and D only. E is a fourth module the view waits for, so its report is
    // the one that ends the wait.
    e.Ready();
    Deliver();
    const auto shownIds = [&] {
        std::vector<int> ids;
        for (const ModuleSwitchEntry& entry : view->Switch().Entries())
            if (entry.m_visible)
                ids.push_back(entry.m_moduleId);
        return ids;
    };
    // Module 3 is among them because the entries come from the definitions, whether or not a
    // module exists. DrawnModules leaves it out, as its rectangle is empty.
    const std::vector<int> visible = {1, 2, 3, 4};
    EXPECT_EQ(shownIds(), visible);
    ASSERT_NE(e.View(), nullptr);
    for (bool show : {true, false, true}) {
        e.View()->ShowModule(&e, show);
        Deliver();
        EXPECT_EQ(shownIds(), visible) << "after show " << show;
    }
}

TEST(FilterToQtTest, TheBarSeparatedFilterBecomesQtsFilterList)
{
    const std::pair<std::string, std::string> cases[] = {
        {"NALO Project Files (*.ZuXML)|*.ZuXML|All Files (*.*)|*.*||", "NALO Project Files (*.ZuXML);;All Files (*.*)"},
        {"Pictures|*.png;*.bmp||", "Pictures (*.png *.bmp)"},
        {"", ""},
        {"Broken", ""},
    };
    // The input alternates text and patterns between bars. Qt joins filters with ";;" and reads
    // the patterns, parted by spaces, from the parentheses. So "Pictures|*.png;*.bmp||" gains
    // "(*.png *.bmp)", a text that already ends in its pattern does not get it twice, and a text
    // without a pattern is dropped.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NaloMainView::FilterToQt(in), out) << in;
}

// ---------------------------------------------------------------- layout

struct Geometry {
    QRect icon, title, info, bar, task, module;
};

class MainViewLayoutTest : public MainViewTest {
protected:
    Geometry Measure(TaskIf* tasks, ListIf* list)
    {
        Geometry g;
        g.icon = view->Icon().geometry();
        g.title = view->Title().geometry();
        g.info = view->Info().geometry();
        g.bar = view->Switch().geometry();
        // TaskIf and ListIf are not widgets themselves, so the window is reached by a cross cast;
        // the pointers must come from the view's Create calls.
        g.task = dynamic_cast<QWidget*>(tasks)->geometry();
        g.module = dynamic_cast<QWidget*>(list)->geometry();
        return g;
    }
    // Takes the four edges, while QRect takes width and height. R(200, 50, 370, 151) is a
    // rectangle at 200, 50 that is 170 wide and 101 high.
    static QRect R(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }
};

TEST_F(MainViewLayoutTest, TheFixedWindowsFollowTheLogoWidthAndTheAnchorsOnResize)
{
    ImageLib::AddImage(shelltest::Solid(140, 40, 0xFF336699), "TestLogo140.png");
    struct Case {
        const char* logo;
        int l;
    } cases[] = {{"", 0}, {"TestLogo140.png", 140}};
    for (const Case& c : cases) {
        manager.global = std::string("<Global><Windows><TitleBar BgColor=\"1,2,3\" Logo=\"") + c.logo
            + "\"/><TaskBar BorderColor=\"0,128,255\" TextColor=\"300,0,0\"/></Windows></Global>";
        // With an empty text TakeMenuDef hands out a null menu, so the view also has to start
        // without one.
        manager.menu.clear();
        Start();
        // Without a logo the top row is 60 for the icon, 100 for the title and 210 for the info
        // window, 370 together. The logo widens the icon's part, so with 140 the total is 510.
        const int w = c.l + 370;
        EXPECT_EQ(view->TopWidth(), w) << c.logo;
        EXPECT_EQ(view->TaskBorderColour(), 0xFF0080FFu);
        // A colour part above 255 keeps its low eight bits: 300 - 256 = 44, which is 0x2C in the
        // red place.
        EXPECT_EQ(view->TaskTextColour(), 0xFF2C0000u);
        TaskIf* tasks = nullptr;
        ListIf* list = nullptr;
        ASSERT_TRUE(windowtest::RunAsModule([&] {
            view->CreateTaskWnd(tasks);
            view->CreateListWnd(list);
        }));
        ASSERT_NE(tasks, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(dynamic_cast<QWidget*>(list)->isVisible());  // created hidden
        view->resize(w, 239);
        Deliver();
        Geometry g = Measure(tasks, list);
        EXPECT_EQ(g.icon, R(0, 0, c.l + 60, 50)) << c.logo;
        EXPECT_EQ(g.title, R(c.l + 60, 0, c.l + 160, 50)) << c.logo;
        EXPECT_EQ(g.info, R(c.l + 160, 0, w, 50)) << c.logo;
        EXPECT_EQ(g.bar, R(0, 151, w, 239)) << c.logo;
        EXPECT_EQ(g.task, R(0, 50, 200, 151)) << c.logo;
        EXPECT_EQ(g.module, R(200, 50, w, 151)) << c.logo;

        // A hundred more each way shows the anchors. The title takes all the extra width, from 100
        // to 200, and the info window keeps its 210 and moves right. The bar keeps its height of
        // 88 at the bottom, the task window grows downwards, and the module area grows both ways.
        view->resize(w + 100, 339);
        Deliver();
        g = Measure(tasks, list);
        EXPECT_EQ(g.icon, R(0, 0, c.l + 60, 50)) << c.logo;
        EXPECT_EQ(g.title, R(c.l + 60, 0, c.l + 260, 50)) << c.logo;
        EXPECT_EQ(g.info, R(c.l + 260, 0, w + 100, 50)) << c.logo;
        EXPECT_EQ(g.bar, R(0, 251, w + 100, 339)) << c.logo;
        EXPECT_EQ(g.task, R(0, 50, 200, 251)) << c.logo;
        EXPECT_EQ(g.module, R(200, 50, w + 100, 251)) << c.logo;

        // Only the shown window of the module area is visible.
        view->ShowList(list);
        Deliver();
        EXPECT_EQ(view->CurrentModuleWindow(), dynamic_cast<QWidget*>(list));
        view->ShowList(nullptr);
        Deliver();
        EXPECT_EQ(view->CurrentModuleWindow(), nullptr);
        // The settings are read when a view starts, so the next logo needs a new view.
        view.reset();
        Deliver();
    }
}

TEST_F(MainViewLayoutTest, WindowsAModuleMakesWhileTheViewReadsItsSettingsStillFollowTheAnchors)
{
    // The GUI thread runs window calls while it waits for the manager; a
    // module that starts at once asks for its windows just then. Whichever
    // thread wins, its windows come after the bars and follow the layout.
    TestWatchdog dog("early module windows");
    manager.global = "<Global><Windows><TaskBar BorderColor=\"0,128,255\" TextColor=\"9,9,9\"/></Windows></Global>";
    manager.menu.clear();
    // The module's thread hands its windows over when it has both.
    std::atomic<TaskIf*> madeTasks{nullptr};
    std::atomic<ListIf*> madeList{nullptr};
    std::thread module;
    // Called from within GetGlobalXml, that is, before the view has the element with its colours
    // and while its initial update is still under way.
    manager.whileReadingGlobal = [&] {
        // As the manager's caller waits: the GUI thread runs what has come.
        const uint64_t seen = platform::GuiActivityCount();
        // The activity count is taken before this thread starts, so a call that comes in before
        // the wait begins is still noticed.
        module = std::thread([&] {
            TaskIf* t = nullptr;
            ListIf* l = nullptr;
            view->CreateTaskWnd(t);
            view->CreateListWnd(l);
            madeTasks = t;
            madeList = l;
        });
        platform::WaitGuiActivity(seen);
        // Runs the module's first window call here, in the middle of the view's set-up; this is
        // the order of events the test is about.
        platform::RunPendingGuiCalls();
    };
    Start();
    // The second Create call may come after the hook has returned, so window calls have to be
    // served until both windows are there. Joining at once would leave the module waiting for this
    // thread.
    ASSERT_TRUE(windowtest::PumpUntil([&] { return madeTasks.load() != nullptr && madeList.load() != nullptr; }));
    module.join();
    TaskIf* tasks = madeTasks;
    ListIf* list = madeList;
    // The hook refers to locals of this test, so it is taken off before they go.
    manager.whileReadingGlobal = nullptr;
    // The window may have been made before the border colour was read and must have it all the
    // same.
    EXPECT_EQ(dynamic_cast<TaskWnd*>(tasks)->BorderColour(), 0xFF0080FFu);
    // Grows and then shrinks, so a window left out of the layout shows up at the second size at
    // the latest. For a height of 500 the bar starts at 500 - 88 = 412, which is also where the
    // task and module windows end.
    for (const QSize size : {QSize(370, 239), QSize(600, 500), QSize(470, 339)}) {
        view->resize(size);
        Deliver();
        const int w = size.width();
        const int h = size.height();
        EXPECT_EQ(dynamic_cast<QWidget*>(tasks)->geometry(), R(0, 50, 200, h - 88)) << w << "x" << h;
        EXPECT_EQ(dynamic_cast<QWidget*>(list)->geometry(), R(200, 50, w, h - 88)) << w << "x" << h;
        EXPECT_EQ(view->Switch().geometry(), R(0, h - 88, w, h)) << w << "x" << h;
    }
}

}  // namespace
