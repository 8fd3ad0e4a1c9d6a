// Opening, saving and templates: the file kinds by extension, files that
// cannot be read or written, the start page's template list, and the
// project text of the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/sendwait.h"
#include "core/threads.h"
#include "framework/entity.h"
#include "framework/formitem.h"
#include "framework/modulemanager.h"
#include "modules/project/projectmodule.h"
#include "platform/programdir.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/consolemoduletest.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/watchdog.h"

namespace projecttest {
namespace {

using namespace std::chrono_literals;
using namespace moduletest;

std::string ProjectText(const std::string& boxName)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n   <USER>\r\n"
           "    <BoxName _=\""
        + boxName + "\"/>\r\n   </USER>\r\n  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ProjectFiles : public ProjectModuleTest {
protected:
    void Start()
    {
        StartModule(false);
        Publish();
        m_journal.Take();
    }
    std::string BoxName()
    {
        std::string value;
        Run([&] { value = m_module->GetDocument().GetItemValue("/D/USER/BoxName", nullptr); });
        return value;
    }
    std::string Path(const std::string& name) { return m_programDir / name; }
};

// What each file kind makes of the project.
struct LoadCase {
    const char* file;
    std::string content;
    std::string boxName;          // afterwards; "mine" when the project stayed
    bool named;                   // the file became the save target
    bool error;                   // "ErrorLoadingProject" shown
    const char* asked = nullptr;  // the name the load is given, when not the file's own
};

TEST_F(ProjectFiles, FilesLoadByTheirExtensionWhateverItsCase)
{
    TestWatchdog dog("load table");
    Start();
    WriteFile(m_programDir.Path() / "list" / "user.dat",
              "[<SetConfig _=\"USER\">]\r\n<USER>\r\n <BoxName _=\"cnf\"/>\r\n"
              "</USER>\r\n[</SetConfig>]\r\n");
    const LoadCase cases[] = {
        {"lower.zuxml", ProjectText("lower"), "lower", true, false},
        {"upper.ZUXML", ProjectText("upper"), "upper", true, false},
        {"mixed.ZuXml", ProjectText("mixed"), "mixed", true, false},
        // Named in another case: the file read is the one saved to later.
        {"Case.ZuXML", ProjectText("case"), "case", true, false, "CASE.zuxml"},
        {"plate.zuxlt", ProjectText("plate"), "plate", false, false},
        {"list.CNF", "[Box-USER]\r\nFileName=user.dat\r\n", "cnf", true, false},
        {"other.txt", ProjectText("other"), "mine", false, true},
        {"broken.ZuXML", "<ZUVO><NALO><Settings><USER>", "mine", false, true},
        {"foreign.ZuXML", "<Other><USER/></Other>", "mine", false, true},
        {"missing.ZuXML", "", "mine", false, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.file);
        Task("NewProject");
        Edit("mine");
        m_view.AnswerBox("ProjectModifyLoadProject", UIModuleThread::AnswerNo);
        if (std::string(c.file) != "missing.ZuXML")
            WriteFile(Path(c.file), c.content);
        const std::string before = FileName();
        m_journal.Take();
        // The pane's name line holds the task last clicked.
        m_view.task->SetDetail("Name", MLString(std::string(), "Read project from the modem"), true);
        Task("RecentFiles", Path(c.asked ? c.asked : c.file));
        EXPECT_EQ(BoxName(), c.boxName);
        EXPECT_EQ(FileName(), c.named ? Path(c.file) : before);
        EXPECT_EQ(!m_journal.With("Box ErrorLoadingProject: Internal error code: ").empty(), c.error);
        // A failed load leaves the edit unsaved; a good one counts as unchanged.
        EXPECT_EQ(Changed(), c.error);
        if (c.named) {
            EXPECT_TRUE(m_view.rec.Has(m_journal.Peek(), "SetDocument " + Path(c.file) + "|" + c.file + "|recent"));
            // The Details name the file, as the header does.
            EXPECT_EQ(m_view.task->Detail("Help"), "Project File: " + Path(c.file));
        }
        // Over it the project, not the task last clicked.
        EXPECT_EQ(m_view.task->Detail("Name"), "Project");
    }
}

// The text of a file written by another program: in UTF-16 (little endian,
// with or without its byte order mark).
std::string Utf16(const std::string& text, bool mark)
{
    std::string out = mark ? std::string("\xFF\xFE") : std::string();
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(ProjectFiles, AFileThatIsNoProjectTextIsRefusedWhetherOpenedOrHandedOver)
{
    // Read as it stands, such a file is an empty project under the file's
    // name, and the next Save overwrites it.
    TestWatchdog dog("file encodings");
    Start();
    struct Bytes {
        const char* file;
        std::string content;
        bool loads;
    };
    const std::string declaredUtf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ZUVO><NALO><Settings><USER>"
                                      "<BoxName _=\"declared\"/></USER></Settings></NALO></ZUVO>\r\n";
    // Without a declaration: the element alone is a project, other bytes
    // before it are not.
    const std::string bare = ProjectText("mark").substr(ProjectText("mark").find("<ZUVO>"));
    const Bytes cases[] = {
        {"mark.ZuXML", "\xEF\xBB\xBF" + ProjectText("mark"), true},
        {"bare.ZuXML", bare, true},
        {"junk-bare.ZuXML", "PK\x03\x04" + bare, false},
        {"text-bare.ZuXML", "project: " + bare, false},
        {"utf16.ZuXML", Utf16(ProjectText("utf16"), true), false},
        {"utf16-bare.ZuXML", Utf16(ProjectText("utf16"), false), false},
        {"zeros.ZuXML", ProjectText("zeros") + std::string(64, '\0'), false},
        {"zero-inside.ZuXML", "<?xml version=\"1.0\"?>" + std::string(1, '\0') + ProjectText("inside"), false},
        {"junk.ZuXML", "PK\x03\x04" + ProjectText("junk"), false},
        {"declared.ZuXML", declaredUtf16, false},
        {"mark-only.ZuXML", "\xEF\xBB\xBF", false},
        {"other-root.ZuXML", "<?xml version=\"1.0\"?><Book><USER><BoxName _=\"book\"/></USER></Book>", false},
    };
    for (bool handedOver : {false, true}) {
        for (const Bytes& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (handedOver ? " handed over" : " opened"));
            Task("NewProject");
            Edit("mine");
            m_view.AnswerBox("ProjectModifyLoadProject", UIModuleThread::AnswerNo);
            WriteFile(Path(c.file), c.content);
            const std::string before = FileName();
            m_journal.Take();
            if (handedOver) {
                m_module->LoadProjectText(Path(c.file), c.content);
                Run([] {});
            } else {
                Task("RecentFiles", Path(c.file));
            }
            EXPECT_EQ(BoxName(), c.loads ? "mark" : "mine");
            EXPECT_EQ(FileName(), c.loads ? Path(c.file) : before);
            EXPECT_EQ(!m_journal.With("Box ErrorLoadingProject: Internal error code: ").empty(), !c.loads);
        }
    }
}

TEST_F(ProjectFiles, AFailedSaveKeepsTheProjectUnsavedAndItsName)
{
    TestWatchdog dog("save");
    Start();
    Edit("mine");
    // A folder that cannot hold the file (a file of that name is in the way;
    // permissions do not stop every user).
    WriteFile(m_programDir.Path() / "blocked", "not a folder");
    m_view.savePath = Path("blocked") + "/project.ZuXML";
    Task("SaveProjectAs");
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box SaveFailed"});
    EXPECT_TRUE(Changed());
    EXPECT_EQ(FileName(), "New Project (not saved)");
    EXPECT_FALSE(m_view.MenuEnabled("SaveProject"));

    m_view.savePath = Path("project.ZuXML");
    m_journal.Take();
    Task("SaveProjectAs");
    EXPECT_TRUE(m_journal.With("Box").empty());
    EXPECT_FALSE(Changed());
    EXPECT_EQ(FileName(), Path("project.ZuXML"));
    EXPECT_TRUE(m_view.MenuEnabled("SaveProject"));
    EXPECT_TRUE(m_view.rec.Has(m_journal.Peek(), "SetDocument " + Path("project.ZuXML") + "|project.ZuXML|recent"));
    ZuXMLProject saved;
    std::string error;
    ASSERT_EQ(saved.LoadFile(Path("project.ZuXML"), error), 0) << error;
    EXPECT_EQ(saved.GetItemValue("/D/USER/BoxName", nullptr), "mine");

    // Saving under the name again, into a file that cannot be replaced.
    Edit("again");
    std::filesystem::remove(Path("project.ZuXML"));
    std::filesystem::create_directories(m_programDir.Path() / "project.ZuXML" / "inside");
    m_journal.Take();
    Task("SaveProject");
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box SaveFailed"});
    EXPECT_TRUE(Changed());
}

// Work posted to a module before a save (a form's OK or Cancel rebuilding
// another module's entries) is in the file: the save's sent writes, which
// overtake what is queued, wait until it has run.
TEST_F(ProjectFiles, ASaveWaitsForWhatWasPostedToTheModulesBeforeIt)
{
    TestWatchdog dog("save after posted work");
    Start();
    ModuleThread* user = m_manager.modules.at(9);
    Event gate;
    ASSERT_EQ(user->RunOnThread([&] { gate.Enter(); }), 0);
    ASSERT_EQ(user->RunOnThread([&] { m_journal.Add("Posted 9"); }), 0);
    m_view.savePath = Path("posted.ZuXML");
    m_journal.Take();
    std::thread opener([&] {
        std::this_thread::sleep_for(300ms);  // the save is under way meanwhile
        gate.Set();
    });
    Task("SaveProjectAs");
    opener.join();
    const std::vector<std::string> log = m_journal.Take();
    const auto posted = std::find(log.begin(), log.end(), "Posted 9");
    const auto written = std::find(log.begin(), log.end(), "Write 9");
    ASSERT_NE(posted, log.end());
    ASSERT_NE(written, log.end());
    EXPECT_LT(posted, written) << "the write overtook what was posted before the save";
}

// A clock whose time moves only when the test moves it; its waits look at
// the event in short real slices and tell when the one under way has gone
// unanswered for a while.
class SteppedClock : public WaitClock {
public:
    int64_t NowMs() override { return m_now.load(); }
    int WaitUntil(Event& event, int64_t deadlineMs) override
    {
        int r = 2;
        for (int slice = 0; slice < kMostSlices; ++slice) {
            if (event.Enter(kSliceMs) == 0) {
                r = 0;
                break;
            }
            if (m_now.load() >= deadlineMs)
                break;
            if (slice == kStalledSlices)
                m_stalled = true;
        }
        m_stalled = false;
        return r;
    }
    void Advance(int ms) { m_now += ms; }
    // Waits (bounded) until the module's wait under way has stalled.
    bool Stalled()
    {
        for (int round = 0; round < kMostSlices && !m_stalled.load(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        return m_stalled.load();
    }

private:
    static constexpr int kSliceMs = 10;
    static constexpr int kStalledSlices = 50;
    static constexpr int kMostSlices = 6000;  // a minute of real time
    std::atomic<int64_t> m_now{1000};
    std::atomic<bool> m_stalled{false};
};

// Two modules that cannot answer (their threads held in a handler) hold a
// save for one deadline, however many there are: the save then names them
// and leaves the file on disk as it was. Free again, the next save is whole.
TEST_F(ProjectModuleTest, ASaveThatAModuleDoesNotAnswerNamesItAndLeavesTheFile)
{
    TestWatchdog dog("save with stuck modules");
    std::vector<std::string> log;
    std::mutex logMutex;
    ModuleManagerThread::SetLogHook([&](const std::string& line) {
        std::lock_guard<std::mutex> g(logMutex);
        log.push_back(line);
    });
    struct Unhook {
        ~Unhook() { ModuleManagerThread::SetLogHook(nullptr); }
    } unhook;
    StartConsole(false);
    for (int id : {2, 3, 9, 13, 14})
        Link(id, new RecordingProjectUser(m_journal));
    SteppedClock clock;
    auto* created = new ProjectModule();
    created->SetWaitClock(&clock);
    Start(created, 1);
    Publish();
    const std::string path = m_programDir / "kept.ZuXML";
    m_view.savePath = path;
    Task("SaveProjectAs");
    ASSERT_TRUE(m_journal.With("Box").empty());
    const std::string before = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(before.empty());

    Edit("not saved");
    auto gate = std::make_shared<Event>();
    struct Opener {
        std::shared_ptr<Event> gate;
        ~Opener() { gate->Set(); }  // also when the test fails half-way
    } opener{gate};
    for (int id : {13, 14})
        ASSERT_EQ(m_manager.modules.at(id)->RunOnThread([gate] { gate->Enter(); }), 0);
    m_journal.Take();
    m_module->OnTask("SaveProject", std::string());
    ASSERT_TRUE(clock.Stalled());
    clock.Advance(ProjectModule::kCollectWaitMs);
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box SaveModuleNotAnswering: 13, 14"});
    EXPECT_TRUE(Changed());
    {
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    {
        std::lock_guard<std::mutex> g(logMutex);
        for (const char* id : {"13", "14"})
            EXPECT_NE(std::find_if(log.begin(), log.end(),
                                   [&](const std::string& line) {
                                       return line.find(std::string("module ") + id + " did not run its queued work")
                                           != std::string::npos;
                                   }),
                      log.end())
                << id;
    }

    // Free again, the modules answer the next save, which writes the edit.
    gate->Set();
    m_journal.Take();
    Task("SaveProject");
    EXPECT_TRUE(m_journal.With("Box").empty());
    EXPECT_FALSE(Changed());
    {
        std::ifstream in(path, std::ios::binary);
        const std::string after(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(after.find("not saved"), std::string::npos);
    }
}

TEST_F(ProjectFiles, SaveWritesTheFileALinkNamesAndRefusesAWriteProtectedOne)
{
    TestWatchdog dog("save through a link");
    Start();
    WriteFile(Path("real.ZuXML"), ProjectText("real"));
    std::filesystem::create_symlink("real.ZuXML", Path("link.ZuXML"));
    Task("RecentFiles", Path("link.ZuXML"));
    ASSERT_EQ(BoxName(), "real");
    Edit("edited");
    m_journal.Take();
    Task("SaveProject");
    EXPECT_TRUE(m_journal.With("Box").empty());
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ZuXML")));
    ZuXMLProject saved;
    std::string error;
    ASSERT_EQ(saved.LoadFile(Path("real.ZuXML"), error), 0) << error;
    EXPECT_EQ(saved.GetItemValue("/D/USER/BoxName", nullptr), "edited");

    // Made read-only meanwhile: Save says so and the file stays.
    const std::string before = saved.GetFileText();
    std::filesystem::permissions(Path("real.ZuXML"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                     | std::filesystem::perms::others_read);
    Edit("again");
    m_journal.Take();
    Task("SaveProject");
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box SaveFailed"});
    EXPECT_TRUE(Changed());
    ASSERT_EQ(saved.LoadFile(Path("real.ZuXML"), error), 0) << error;
    EXPECT_EQ(saved.GetFileText(), before);
    EXPECT_EQ(FileName(), Path("link.ZuXML"));
}

TEST_F(ProjectFiles, TheTemplateListFollowsTheGroup)
{
    TestWatchdog dog("templates");
    const std::filesystem::path folder = m_programDir.Path() / "Templates";
    WriteFile(folder / "Alpha.ZuXLT", ProjectText("a") + "<!-- protocol=\"Logger,S40\" -->\r\n");
    WriteFile(folder / "Beta.zuxlt", "<X protocol=\"Logger,S20/22\"/>\r\n");
    WriteFile(folder / "Long.ZuXLT", std::string(5000, 'x') + "\r\nprotocol=\"Logger,S40\"\r\n");
    WriteFile(folder / "NewProject.ZuXLT", ProjectText("empty"));
    WriteFile(folder / "Gamma.ZuXLT", "<X protocol=\"Logger,S45-CU\"/>\r\n");
    WriteFile(folder / "notes.txt", "protocol=\"Logger,S40\"\r\n");
    StartModule(false);
    Publish();
    const std::string dir = platform::ProgramDirectory() + "Templates/";
    // The shipped bundle's groups, the first of them chosen at first.
    Run([&] {
        FormEntry* entry = m_module->GetForms().Find("StartPage");
        ASSERT_NE(entry, nullptr);
        const FormItem* item = entry->form.FindItem("TemplateGroup");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Default, "Logger,S20/22");
        std::vector<std::pair<std::string, std::string>> groups;
        for (const FormSelection& selection : item->Selections)
            groups.emplace_back(selection.Value, selection.Name);
        EXPECT_EQ(
            groups,
            (std::vector<std::pair<std::string, std::string>>{{"Logger,S20/22", "Logger series 20/22"},
                                                              {"Logger,S40", "Logger series 40/60/90"},
                                                              {"Logger,S45-CU", "Logger series 45 control unit"}}));
    });
    auto choose = [&](const std::string& group) {
        Run([&] {
            FormEntry* entry = m_module->GetForms().Find("StartPage");
            ASSERT_NE(entry, nullptr);
            auto entity = std::make_unique<Entity>(&entry->form);
            entity->SetValue("TemplateGroup", group);
            m_module->OnEntityChanged(std::move(entity), entry->form.FindItem("TemplateGroup"));
        });
        Run([] {});
    };
    // At first the list is that of the group the start page shows.
    EXPECT_EQ(m_view.startPage->Templates(),
              (std::map<std::string, std::string>{{dir + "Beta.zuxlt", "Beta"},
                                                  {dir + "NewProject.ZuXLT", "(Empty Project)"}}));
    choose("Logger,S40");
    EXPECT_EQ(m_view.startPage->Templates(),
              (std::map<std::string, std::string>{{dir + "Alpha.ZuXLT", "Alpha"},
                                                  {dir + "NewProject.ZuXLT", "(Empty Project)"}}));
    choose("Logger,S20/22");
    EXPECT_EQ(m_view.startPage->Templates(),
              (std::map<std::string, std::string>{{dir + "Beta.zuxlt", "Beta"},
                                                  {dir + "NewProject.ZuXLT", "(Empty Project)"}}));
    choose("Logger,S45-CU");
    EXPECT_EQ(m_view.startPage->Templates(),
              (std::map<std::string, std::string>{{dir + "Gamma.ZuXLT", "Gamma"},
                                                  {dir + "NewProject.ZuXLT", "(Empty Project)"}}));
    // A language change reaches the list without a restart.
    MLString::SetLanguage("de");
    m_module->RefreshViews();
    Run([] {});
    const std::map<std::string, std::string> german = m_view.startPage->Templates();
    MLString::SetLanguage("en");
    EXPECT_EQ(german,
              (std::map<std::string, std::string>{{dir + "Gamma.ZuXLT", "Gamma"},
                                                  {dir + "NewProject.ZuXLT", "(Leeres Projekt)"}}));
}

TEST_F(ProjectFiles, LoadingATemplateNeedsAChoiceAndChangesNothingWhenDeclined)
{
    TestWatchdog dog("template load");
    Start();
    Edit("mine");
    std::string before;
    Run([&] { before = m_module->GetDocument().GetFileText(); });

    // The start page's button with nothing chosen.
    Task("NewProjectFromSelectedTemplate");
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box NoTemplateSelected"});
    EXPECT_EQ(FileName(), "New Project (not saved)");

    // The dialog's template, and Cancel in the question about the changes.
    WriteFile(Path("Templates/T.ZuXLT"), ProjectText("template"));
    m_view.openPath = Path("Templates/T.ZuXLT");
    m_view.AnswerBox("ProjectModifyLoadProject", 2);
    Task("NewProjectFromTemplate");
    {
        // The dialog opened in the program's template folder.
        std::lock_guard<std::mutex> g(m_view.m_boxMutex);
        EXPECT_EQ(m_view.openInitial, platform::ProgramDirectory() + "Templates/");
    }
    std::string after;
    Run([&] { after = m_module->GetDocument().GetFileText(); });
    EXPECT_EQ(after, before);

    // Agreed: the template, untitled, with fresh stamps.
    m_view.AnswerBox("ProjectModifyLoadProject", UIModuleThread::AnswerNo);
    Task("NewProjectFromTemplate");
    EXPECT_EQ(BoxName(), "template");
    EXPECT_EQ(FileName(), "New Project (not saved)");
    std::string creator;
    Run([&] { creator = m_module->GetDocument().GetItemValue("/D/Advanced/Generator/Creator/NALO2", nullptr); });
    EXPECT_EQ(creator, "Nalo");
}

TEST_F(ProjectFiles, ACommandLineProjectWaitsForTheConsoleAndNamesTheProjectOnlyWhenMerged)
{
    TestWatchdog dog("command line");
    StartModule(false);
    m_module->LoadProjectText(Path("cmd.ZuXML"), ProjectText("cmd"));
    Run([] {});
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + Path("cmd.ZuXML") + "|cmd.ZuXML|recent"));
    EXPECT_EQ(BoxName(), "cmd");
    EXPECT_EQ(FileName(), Path("cmd.ZuXML"));
    EXPECT_TRUE(m_journal.With("Box").empty());

    m_module->LoadProjectText(Path("bad.ZuXML"), "<ZUVO><NALO>");
    Run([] {});
    const std::vector<std::string> boxes = m_journal.With("Box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Box ErrorLoadingProject: Internal error code: ", 0), 0u) << boxes[0];
    EXPECT_EQ(FileName(), Path("cmd.ZuXML"));
    EXPECT_EQ(BoxName(), "cmd");
}

TEST_F(ProjectFiles, AProjectTextOfAnyOtherFileKindStaysUntitledSoSaveAsksForAName)
{
    // Saving must never write project XML over a template or a file of
    // another kind that the shell handed over.
    TestWatchdog dog("command line template");
    StartModule(false);
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument New Project (not saved)|New Project (not saved)"));
    for (const char* file : {"plate.ZuXLT", "notes.txt", "project.ZuXML.bak"}) {
        SCOPED_TRACE(file);
        m_journal.Take();
        m_module->LoadProjectText(Path(file), ProjectText(file));
        Run([] {});
        EXPECT_EQ(BoxName(), file);
        EXPECT_EQ(FileName(), "New Project (not saved)");
        EXPECT_FALSE(m_view.MenuEnabled("SaveProject"));
        EXPECT_TRUE(m_view.MenuEnabled("SaveProjectAs"));
    }
}

TEST_F(ProjectFiles, EveryProjectTextThatCameBeforeTheConsoleIsTakenUpInTurn)
{
    // Two files opened by the shell while the program still starts: each
    // is read in turn as a file opened is read, so the later one is the
    // project, its sections alone, and names it.
    TestWatchdog dog("two texts before the console");
    StartModule(false);
    Run([] {});
    m_journal.Take();
    const std::string isp = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO><NALO><Settings><ISP>"
                            "<Provider _=\"net\"/></ISP></Settings></NALO></ZUVO>\r\n";
    m_module->LoadProjectText(Path("first.ZuXML"), ProjectText("first"));
    m_module->LoadProjectText(Path("second.ZuXML"), isp);
    Run([] {});
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + Path("first.ZuXML") + "|first.ZuXML|recent"));
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + Path("second.ZuXML") + "|second.ZuXML|recent"));
    Run([] {});
    EXPECT_EQ(BoxName(), "");
    std::string provider;
    Run([&] { provider = m_module->GetDocument().GetItemValue("/D/ISP/Provider", nullptr); });
    EXPECT_EQ(provider, "net");
    EXPECT_EQ(FileName(), Path("second.ZuXML"));
    EXPECT_TRUE(m_journal.With("SetDocument New Project").empty());
}

TEST_F(ProjectFiles, ACommandLineProjectThatOvertakesTheStartUpsNewProjectStays)
{
    // The text arrives just after the console: the new project that the
    // console's coming posts runs only after the merge and must not replace it.
    TestWatchdog dog("command line after the console");
    StartModule(false);
    Run([] {});
    m_journal.Take();
    // Both posted while the module is busy, so the text is queued before
    // the new project that the console's coming posts.
    const std::string cmd = Path("cmd.ZuXML");
    Run([&] {
        m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
        m_module->LoadProjectText(cmd, ProjectText("cmd"));
    });
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + Path("cmd.ZuXML") + "|cmd.ZuXML|recent"));
    Run([] {});
    Run([] {});
    EXPECT_EQ(BoxName(), "cmd");
    EXPECT_EQ(FileName(), Path("cmd.ZuXML"));
    // No new project is named after the merged one.
    const std::vector<std::string> lines = m_journal.Peek();
    auto merged = std::find(lines.begin(), lines.end(), "SetDocument " + Path("cmd.ZuXML") + "|cmd.ZuXML|recent");
    ASSERT_NE(merged, lines.end());
    EXPECT_EQ(std::count_if(merged, lines.end(),
                            [](const std::string& l) { return l.rfind("SetDocument New Project", 0) == 0; }),
              0);
    EXPECT_TRUE(m_journal.With("Box").empty());

    // A later "NewProject" is the user's own and runs, once the user has
    // let the merged project go.
    m_view.AnswerBox("ProjectModifyNewProject", UIModuleThread::AnswerNo);
    m_module->OnTask("NewProject", std::string());
    ASSERT_TRUE(m_journal.WaitFor("SetDocument New Project (not saved)|New Project (not saved)"));
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box ProjectModifyNewProject"});
}

// A file of several sections opened on the command line, and a Save As the
// user gives while the program still starts: before the console (and with
// it the merge of the file) has come, or queued right behind its coming.
// The file saved is the one opened, whole.
class EarlySaveAs : public ProjectFiles, public ::testing::WithParamInterface<bool> { };

TEST_P(EarlySaveAs, WritesTheCommandLineProjectWhole)
{
    TestWatchdog dog("early save as");
    const std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO><NALO><Settings>"
                             "<USER><BoxName _=\"site\"/></USER><ISP><Provider _=\"net\"/></ISP>"
                             "<AddressBook><Contact_0 Name=\"Ann\"><Email _=\"ann@example.org\"/></Contact_0>"
                             "</AddressBook><Advanced><Settings><ConfigVersion _=\"2\"/></Settings></Advanced>"
                             "</Settings></NALO></ZUVO>\r\n";
    const struct {
        const char* path;
        const char* value;
    } opened[] = {
        {"/D/USER/BoxName", "site"},
        {"/D/ISP/Provider", "net"},
        {"/D/AddressBook/Contact_0/Email", "ann@example.org"},
        {"/D/Advanced/Settings/ConfigVersion", "2"},
    };
    StartModule(false);
    const std::string saved = Path("saved.ZuXML");
    m_view.savePath = saved;
    m_module->LoadProjectText(Path("site.ZuXML"), text);
    if (GetParam()) {
        Run([] {});
        Run([&] {
            m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
            m_module->OnTask("SaveProjectAs", std::string());
        });
    } else {
        m_module->OnTask("SaveProjectAs", std::string());
        Run([] {});
        m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    }
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + saved + "|saved.ZuXML|recent"));
    Run([] {});
    ZuXMLProject file;
    std::string error;
    ASSERT_EQ(file.LoadFile(saved, error), 0) << error;
    for (const auto& element : opened)
        EXPECT_EQ(file.GetItemValue(element.path, nullptr), element.value) << element.path;
    // The project is the file saved: no later merge names it otherwise.
    EXPECT_EQ(FileName(), saved);
    EXPECT_FALSE(Changed());
    EXPECT_TRUE(m_journal.With("Box").empty());
}

INSTANTIATE_TEST_SUITE_P(ProjectFiles, EarlySaveAs, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "QueuedBehindTheConsole" : "BeforeTheConsole";
});

// A task the module has disabled does nothing, though it was posted: the
// click or the key came before the module disabled it.
TEST_F(ProjectFiles, ATaskTheModuleHasDisabledDoesNothing)
{
    TestWatchdog dog("disabled tasks");
    StartModule(false);
    m_view.savePath = Path("saved.ZuXML");
    // Before the first project there is no file name: nothing to save or show.
    Run([] {});
    ASSERT_FALSE(m_view.MenuEnabled("SaveProjectAs"));
    m_journal.Take();
    for (const char* task : {"SaveProjectAs", "SaveProject", "ViewProjectXml"})
        Task(task);
    EXPECT_TRUE(m_journal.With("FileSaveDialog").empty());
    EXPECT_TRUE(m_journal.With("ShowXmlView").empty());
    EXPECT_FALSE(std::filesystem::exists(Path("saved.ZuXML")));
    EXPECT_EQ(FileName(), "");

    // The new project has a name but no file: Save does nothing, Save As
    // asks for a file and writes it.
    Publish();
    const std::filesystem::path untitled = std::filesystem::current_path() / "New Project (not saved)";
    ASSERT_FALSE(std::filesystem::exists(untitled));
    m_journal.Take();
    Task("SaveProject");
    const bool written = std::filesystem::exists(untitled);
    std::filesystem::remove(untitled);
    EXPECT_FALSE(written);
    EXPECT_TRUE(m_journal.With("Box").empty());
    EXPECT_FALSE(m_view.MenuEnabled("SaveProject"));
    Task("SaveProjectAs");
    EXPECT_EQ(m_journal.With("FileSaveDialog").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Path("saved.ZuXML")));
}

}  // namespace
}  // namespace projecttest
