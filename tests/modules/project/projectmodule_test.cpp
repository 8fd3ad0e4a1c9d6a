// The project module itself: the project users in module-id order, the
// first project, the task dispatch of the bundle's tasks, the XML view and
// the quit protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/modulemanager.h"
#include "modules/project/projectmodule.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/consolemoduletest.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/watchdog.h"

namespace projecttest {
namespace {

using namespace std::chrono_literals;
using namespace moduletest;

using Helper = TcpLinkUser;

// Drives the project module through a fake console and view and checks what it did from the lines
// these leave in a journal. A test starts the module, usually lets Publish bring the first
// project, empties the journal, sends a task or a callback and then compares the new lines. The
// module works on its own thread, so an empty Run serves as a barrier: it returns once the work
// queued before it is done, and only then does a missing line prove anything. The quit protocol is
// a table of cases run through one test body.
class ProjectModuleBasics : public ProjectModuleTest { };

TEST_F(ProjectModuleBasics, FirstProjectResetsMergesAndReadsEveryUserInModuleIdOrder)
{
    TestWatchdog dog("first project");
    StartModule(false);
    // Drops the lines of the start, so that the order below is made only of what Publish causes.
    m_journal.Take();
    Publish();
    std::vector<std::string> order;
    for (const std::string& line : m_journal.Peek())
        if (line.rfind("New ", 0) == 0 || line.rfind("Read ", 0) == 0 || line == "Merge")
            order.push_back(line);
    // One comparison covers two rules: ids ascend within each group, and the groups do not mix. A
    // "Read 2" before "New 11", or before "Merge", would fail it.
    EXPECT_EQ(order,
              (std::vector<std::string>{"New 2", "New 3", "New 5", "New 9", "New 11", "Merge", "Read 2", "Read 3",
                                        "Read 5", "Read 9", "Read 11"}));
    EXPECT_EQ(FileName(), "New Project (not saved)");
    EXPECT_FALSE(m_view.MenuEnabled("SaveProject"));
    EXPECT_TRUE(m_view.MenuEnabled("SaveProjectAs"));
    EXPECT_FALSE(m_view.MenuEnabled("Download"));
    EXPECT_FALSE(Changed());
    // The first project asks nothing; a second one without changes neither.
    Task("NewProject");
    // The journal was last emptied before Publish, so this covers the first project as well as the
    // second.
    EXPECT_TRUE(m_journal.With("Box").empty());
    m_journal.Take();
    Edit();
    Task("NewProject");
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box ProjectModifyNewProject"});
    const std::vector<std::string> writes = m_journal.With("Write ");
    // Stops the test before begin() + 5 could run past the end. More than five writes are
    // accepted; only the first five have their order checked.
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 5),
              (std::vector<std::string>{"Write 2", "Write 3", "Write 5", "Write 9", "Write 11"}));
}

TEST_F(ProjectModuleBasics, BundleTasksAreTheDispatchedOnes)
{
    // Every task of the module's task pane is one the dispatch knows (a form
    // id or a command), so none falls through to a form that is not there.
    xmlistream bundle(BundleText());
    // A set, since a task may stand in more than one group of the pane; the comparison is about
    // ids, not places.
    std::set<std::string> ids;
    auto modules = bundle.GetRoot()->FindChild("BundleDef")->ChildrenByName().equal_range("ModuleDef");
    for (auto it = modules.first; it != modules.second; ++it) {
        if (it->second->FindChild("ModuleId")->text != "1")
            continue;
        for (const xmltag* group : it->second->FindChild("TaskDef")->Children())
            for (const xmltag* item : group->Children())
                if (const xmltag* id = item->FindChild("TaskId"))
                    ids.insert(id->text);
    }
    // This is what the pane offers, not everything the dispatch accepts: DeleteProject and
    // PrintProject get an answer in TasksReachTheirTargets but are not listed here. The final
    // comparison works both ways, so a task added to the pane needs an entry here and a task
    // removed from it must go here too.
    std::set<std::string> known = {"StartPage",
                                   "NewProject",
                                   "NewProjectFromTemplate",
                                   "LoadProject",
                                   "SaveProject",
                                   "SaveProjectAs",
                                   "QuitApp",
                                   "Upload",
                                   "Download",
                                   "ViewProjectXml",
                                   "ShowConnectionsForm",
                                   "ShowModemForm",
                                   "Options",
                                   "About",
                                   "Name",
                                   "Help",
                                   "Example",
                                   "FormatHelp"};
    for (const ProjectModule::DocLink& link : ProjectModule::BuiltInDocLinks())
        known.insert(link.taskId);
    EXPECT_EQ(ids, known);
}

TEST_F(ProjectModuleBasics, TasksReachTheirTargets)
{
    TestWatchdog dog("tasks");
    StartModule(false);
    Publish();
    // Ends with a separator, as the expected paths below append to it directly.
    const std::string program = platform::ProgramDirectory();
    // Local documentation on disk is found whatever the case of its names;
    // one that is missing is named in a box with "/" for the table's "\",
    // and the desktop is not asked to open it.
    std::filesystem::create_directories(m_programDir.Path() / "documentation");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a task looks for them. Only their names matter.
    for (const char* name : {"zuxml-reference-manual-EN.pdf", "ZuXML-Tutorial-en.pdf"})
        std::ofstream(m_programDir.Path() / "documentation" / name) << "pdf";
    // Missing documents are expected under "Documentation/", as the link table spells it, but
    // found ones under "documentation/", as it was created on disk: the path handed to the desktop
    // must be the real one where case counts.
    const struct {
        const char* task;
        std::string expected;
    } cases[] = {
        {"ShowConnectionsForm", "SwitchToModule 12"},
        {"ShowModemForm", "SwitchToModule 5"},
        {"OpenNALOPemtoManual", "Box DocumentMissing: " + program + "Documentation/Pemto-Manual-en.pdf"},
        {"OpenNALOManual", "Box DocumentMissing: " + program + "Documentation/NALO2-Manual-de.pdf"},
        {"OpenNALOZuXMLManual", "ShellOpen " + program + "documentation/zuxml-reference-manual-EN.pdf"},
        {"OpenNALOZuXMLTutorial", "ShellOpen " + program + "documentation/ZuXML-Tutorial-en.pdf"},
        {"OpenNALOWebZuvoCom", "ShellOpen http://www.nalo.example/index_en.html"},
        {"DeleteProject", "Box WorkingArea"},
        {"PrintProject", "Box WorkingArea"},
        {"QuitApp", "Quit"},
        {"Options", "ShowOptions 0"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that a line from an earlier task cannot satisfy a later one;
        // both WorkingArea cases expect the same line.
        m_journal.Take();
        Task(c.task);
        EXPECT_TRUE(m_view.rec.Has(m_journal.Peek(), c.expected)) << c.task;
        if (c.expected.rfind("Box DocumentMissing", 0) == 0) {
            EXPECT_TRUE(m_journal.With("ShellOpen").empty()) << c.task;
        }
    }
    // Needs the loop above to have shown both boxes. Their flags differ only in 0x40000, the bit
    // for a box on top.
    EXPECT_EQ(m_view.FlagsOf("WorkingArea"), 0x40u | 0x40000u | 0x10000000u);
    EXPECT_EQ(m_view.FlagsOf("DocumentMissing"), 0x40u | 0x10000000u);

    // A form id leaves the XML view for that form.
    Task("ViewProjectXml");
    // Clears what opening the XML view recorded, so the ShowForm found next comes from StartPage.
    m_view.rec.Take();
    Task("StartPage");
    EXPECT_TRUE(m_view.rec.Has(m_view.rec.Take(), "View.ShowForm"));
    m_journal.Take();
    // Activating the module again must not bring back the view the user has left.
    m_module->Activate();
    Run([] {});
    EXPECT_TRUE(m_journal.With("ShowXmlView").empty());
}

TEST_F(ProjectModuleBasics, XmlViewShowsTheCollectedProjectWithTwoBlanksAndCrLf)
{
    TestWatchdog dog("xml view");
    StartModule(false);
    Publish();
    Edit("shown");
    m_journal.Take();
    Task("ViewProjectXml");
    std::string text;
    {
        // The text is shared with another thread; it is copied under the lock and examined after
        // the lock is released.
        std::lock_guard<std::mutex> g(m_view.xmlView.mutex);
        text = m_view.xmlView.shown;
    }
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n  <NALO>\r\n", 0), 0u) << text;
    // The edit was made after Publish, so finding it shows that the modules' shares were collected
    // for the view.
    EXPECT_NE(text.find("<BoxName _=\"shown\"/>"), std::string::npos);
    EXPECT_TRUE(m_journal.WaitFor("ShowXmlView"));
    // Every distribution rebuilds the view while it shows.
    m_journal.Take();
    // The edit still counts as a change, so NewProject asks first; No discards it and lets the new
    // project be distributed.
    m_view.AnswerBox("ProjectModifyNewProject", UIModuleThread::AnswerNo);
    Task("NewProject");
    EXPECT_FALSE(m_journal.With("XmlView.Show").empty());
}

TEST_F(ProjectModuleBasics, XmlViewMasksThePasswordsAndThePinTheProjectKeeps)
{
    TestWatchdog dog("xml view secrets");
    StartModule(false);
    Publish();
    const struct {
        const char* path;
        const char* value;
    } secrets[] = {
        {"/D/ISP/PPPComm/PPPPassword", "ppp-secret"},
        {"/D/ISP/SMTP/Password", "smtp-secret"},
        {"/D/USER/Pin1", "4711"},
    };
    // The values go straight into the document, on the module's thread because the module works
    // with it there. The const_cast is needed since GetDocument gives only a const reference.
    Run([&] {
        auto& document = const_cast<ZuXMLProject&>(m_module->GetDocument());
        for (const auto& s : secrets)
            document.SetItemValue(s.path, s.value, nullptr);
    });
    Task("ViewProjectXml");
    std::string text;
    {
        std::lock_guard<std::mutex> g(m_view.xmlView.mutex);
        text = m_view.xmlView.shown;
    }
    for (const auto& s : secrets)
        EXPECT_EQ(text.find(s.value), std::string::npos) << s.path << "\n" << text;
    // The mask has a fixed length: the ten characters of "ppp-secret" and the four of "4711" both
    // become eight stars, so the view does not tell how long a secret is.
    EXPECT_NE(text.find("<PPPPassword _=\"********\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Pin1 _=\"********\"/>"), std::string::npos) << text;
    // The project itself keeps them as the device needs them.
    std::string kept;
    // Masking must happen on the way to the view only. If it changed the document, a later save or
    // upload would carry the stars.
    Run([&] { kept = m_module->GetDocument().GetItemValue("/D/USER/Pin1", nullptr); });
    EXPECT_EQ(kept, "4711");
}

TEST_F(ProjectModuleBasics, ALateConsoleResultNeverEndsAnotherModulesTransaction)
{
    TestWatchdog dog("late result");
    StartModule(false);
    Publish();
    // Starts as true, so the ASSERT_FALSE below proves that BeginTransaction granted the
    // transaction to the helper and did not merely leave the flag alone.
    bool busy = true;
    m_console->BeginTransaction(&m_helper, MLString("Transaction.Test"), busy);
    ASSERT_FALSE(busy);
    m_journal.Take();
    // Three results reach the module while the helper, not the module, holds the transaction. None
    // may end it or show a box.
    m_module->OnTransactionFailed(MLString("Transaction.Download"), ErrorFrame(-10006, "OK"));
    m_module->OnPortClosed(true, ErrorFrame(0, "OK"));
    m_module->OnSwitched(ErrorFrame(0, "OK"));
    Run([] {});
    Helper other;
    // A refusal is the proof: busy turns true only if the helper's transaction is still open. The
    // refused user has nothing to end, so only the helper ends its own.
    m_console->BeginTransaction(&other, MLString("Transaction.Other"), busy);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(m_journal.With("Box").empty());
    m_console->EndTransaction(&m_helper);
}

// changed x answer x connected x Disconnect answer -> quit or not, and
// whether the project then still counts as changed.
struct QuitCase {
    // Also becomes the test's name, so it must be unique and made of letters and digits.
    const char* name;
    bool changed;
    int modifyAnswer;  // 0: not asked
    bool connected;
    int disconnectAnswer;  // 0: not asked
    bool quits;
    bool stillChanged;
    // Defaults to false so that the cases can leave it out; only the last one sets it.
    bool closeFails = false;  // the console cannot close the port
};

class QuitTable : public ProjectModuleTest, public ::testing::WithParamInterface<QuitCase> { };

TEST_P(QuitTable, QuitsOnlyWhenAgreedAndKeepsChangesOtherwise)
{
    const QuitCase& c = GetParam();
    TestWatchdog dog(c.name);
    StartModule(true);
    Publish();
    if (c.connected)
        Connect();
    // The project has no file yet, so answering Yes to the changes question needs a path to save
    // to.
    m_view.savePath = m_programDir / "saved.ZuXML";
    if (c.changed)
        Edit();
    if (c.modifyAnswer)
        m_view.AnswerBox("ProjectModifyQuitApp", c.modifyAnswer);
    if (c.disconnectAnswer)
        m_view.AnswerBox("Disconnect", c.disconnectAnswer);
    // The log hook captures both by reference and may run on another thread: hence the lock, and
    // hence the hook is removed before the test leaves this scope.
    std::mutex logMutex;
    std::vector<std::string> logged;
    if (c.closeFails) {
        // Stands in for the console's disconnect and reports at once that the port did not close.
        m_console->SetDisconnectInstead(
            [this] { m_module->OnPortClosed(false, ErrorFrame(ERR_UNSPECIFIED, "close failed")); });
        ModuleManagerThread::SetLogHook([&](const std::string& line) {
            std::lock_guard<std::mutex> g(logMutex);
            logged.push_back(line);
        });
    }
    m_journal.Take();
    // The number comes back in the answer, "QuitAnswer yes 7", which ties the answer to this
    // request.
    m_module->RequestQuit(7);
    Run([] {});
    if (c.quits)
        EXPECT_TRUE(m_journal.WaitFor("QuitAnswer yes 7"));
    else
        EXPECT_TRUE(m_journal.With("QuitAnswer").empty());
    if (c.closeFails) {
        Run([] {});
        ModuleManagerThread::SetLogHook({});
        m_console->SetDisconnectInstead({});
        // The quit goes on without the line, and the log says so.
        EXPECT_TRUE(m_view.rec.Has(m_journal.With("Box"), "Box CloseFailed"));
        std::lock_guard<std::mutex> g(logMutex);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("given up"), std::string::npos) << logged[0];
    }
    std::vector<std::string> boxes = m_journal.With("Box");
    EXPECT_EQ(m_view.rec.Has(boxes, "Box ProjectModifyQuitApp"), c.changed);
    // Answer 2 cancels at the first question, so the second is not reached. No present case
    // combines 2 with a connection; the condition matters once one is added.
    EXPECT_EQ(m_view.rec.Has(boxes, "Box Disconnect"), c.connected && c.modifyAnswer != 2);
    if (m_view.rec.Has(boxes, "Box Disconnect")) {
        // Yes and No, a question, on top; may be silenced, and then answers 1, which agrees.
        EXPECT_EQ(m_view.FlagsOf("Disconnect"), 0x4u | 0x20u | 0x40000u);
        EXPECT_EQ(m_view.DefaultOf("Disconnect"), 1);
    }
    // Discarding takes effect only with the whole quit: in ChangedConnectedDisconnectNo the user
    // gives up the changes, then keeps the connection, and the project still counts as changed.
    EXPECT_EQ(Changed(), c.stillChanged);
    if (c.quits && c.connected) {
        // The answer is given once: a later port closing repeats nothing.
        m_module->OnPortClosed(true, ErrorFrame(0, "OK"));
        Run([] {});
        // The journal has not been emptied since the request, so the one line counted is the first
        // answer.
        EXPECT_EQ(m_journal.With("QuitAnswer").size(), 1u);
    }
}

TEST_F(ProjectModuleTest, AQuitBeforeTheFirstProjectAsksNothing)
{
    TestWatchdog dog("early quit");
    StartModule(true);
    // The modules are still filling their start in: no project yet.
    Edit();
    m_journal.Take();
    m_module->RequestQuit(3);
    Run([] {});
    EXPECT_TRUE(m_journal.WaitFor("QuitAnswer yes 3"));
    EXPECT_TRUE(m_journal.With("Box").empty());
}

constexpr int kYes = UIModuleThread::AnswerYes;
constexpr int kNo = UIModuleThread::AnswerNo;
// The table uses 0 for a question not asked, so an answer constant must not be 0.
constexpr int kCancelOrEscape = 2;
constexpr int kSilenced = 1;  // the default answer of a box the user silenced

// The values follow the order of QuitCase's fields. ChangedCancelled reads: changed, answered 2,
// not connected, no second question, does not quit, still changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuitTable,
    ::testing::Values(QuitCase{"Unchanged", false, 0, false, 0, true, false},
                      QuitCase{"ChangedDiscarded", true, kNo, false, 0, true, false},
                      QuitCase{"ChangedCancelled", true, kCancelOrEscape, false, 0, false, true},
                      QuitCase{"ChangedSaved", true, kYes, false, 0, true, false},
                      QuitCase{"ConnectedDisconnectYes", false, 0, true, kYes, true, false},
                      QuitCase{"ConnectedDisconnectSilenced", false, 0, true, kSilenced, true, false},
                      QuitCase{"ChangedConnectedDisconnectYes", true, kNo, true, kYes, true, false},
                      QuitCase{"ChangedConnectedDisconnectNo", true, kNo, true, kNo, false, true},
                      QuitCase{"ChangedConnectedDisconnectEscape", true, kNo, true, kCancelOrEscape, false, true},
                      QuitCase{"ConnectedCloseFails", false, 0, true, kYes, true, false, true}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace projecttest
