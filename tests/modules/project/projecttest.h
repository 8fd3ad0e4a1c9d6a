// The project module under test: its own thread with the built-in bundle's
// definition, recording project users and a recording main view, a module
// manager that knows only them, and a real console against the simulated
// device on loopback (the console's waits on a scaled clock).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/zuvoconsole.h"
#include "core/imagelib.h"
#include "core/messages.h"
#include "core/mlstring.h"
#include "framework/moduledef.h"
#include "framework/projectuser.h"
#include "framework/settingsfile.h"
#include "framework/xmlviewif.h"
#include "framework/zuxmlproject.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/optionsmoduleif.h"
#include "modules/project/projectmodule.h"
#include "platform/files.h"
#include "platform/programdir.h"
#include "simulator/devicesimulator.h"
#include "tests/support/consolesim.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/tempdir.h"
#include "tests/support/uifakes.h"
#include "tests/support/watchdog.h"

namespace projecttest {

using namespace std::chrono_literals;

// One log shared by the users, the fakes and the view, in call order.
class Journal {
public:
    // Users, fakes and the view may log from different threads, so the order of the lines is the
    // order in which the callers got the mutex.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back(line);
    }
    // Empties the journal while returning it. A test calls this after its set-up so that later
    // WaitFor and With calls see only lines logged from then on.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }
    // Returns a copy, so callers can walk the lines while other threads go on adding. With and
    // WaitFor are built on it and must not hold m_mutex themselves, because the mutex is not
    // recursive.
    std::vector<std::string> Peek()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    // The lines that start with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix)
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of a line: "Box" finds "Box
        // UploadSuccess", but not a line that has "Box" further on.
        for (const std::string& line : Peek())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Polls for a line equal to the whole text and does not remove it. A line logged before the
    // call satisfies it at once, so waiting for a second occurrence needs a count over With
    // instead.
    bool WaitFor(const std::string& line, std::chrono::milliseconds limit = 10s)
    {
        return WaitUntil(
            [&] {
                for (const std::string& l : Peek())
                    if (l == line)
                        return true;
                return false;
            },
            limit);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A project user that only says what it was asked.
class RecordingUser : public ProjectUser {
public:
    explicit RecordingUser(Journal& journal) : m_journal(journal) { }
    // Deletes the object, so a user must come from new, must be stopped first, and must not be
    // touched after this call. TearDown keeps that order.
    int Release() override
    {
        delete this;
        return 0;
    }
    // The id in the line tells the users apart: the user with id 5 logs "Write 5". SetId therefore
    // has to come before any of these calls.
    void HandleWriteProject(ZuXMLProject&) override { m_journal.Add("Write " + std::to_string(GetId())); }
    void HandleNewProject() override { m_journal.Add("New " + std::to_string(GetId())); }
    void HandleReadProject(const ZuXMLProject&) override { m_journal.Add("Read " + std::to_string(GetId())); }
    void HandleRefreshViews() override { m_journal.Add("Refresh " + std::to_string(GetId())); }

protected:
    // Protected so that the derived fakes log into the same journal, which makes their calls
    // comparable in order with the "Write" and "Read" lines. The journal must outlive the user.
    Journal& m_journal;
};

// Project user and device settings interface in one object; StartModule creates it for id 5. Its
// request for the system configuration is only logged, and nothing is sent to the device.
class FakeDeviceSettings : public RecordingUser, public DeviceSettingsIf {
public:
    using RecordingUser::RecordingUser;
    // The comma operator logs first and then yields 0 as the result; the other one-line fakes here
    // use the same form.
    int ReadSystemConfiguration() override { return m_journal.Add("ReadSystemConfiguration"), 0; }
};

// Takes the place of the options module under id 11. The merge leaves the project as it is and
// only shows in the journal that it was asked for.
class FakeOptions : public RecordingUser, public OptionsModuleIf {
public:
    using RecordingUser::RecordingUser;
    int MergeProjectSmsProviders(ZuXMLProject&) override { return m_journal.Add("Merge"), 0; }
};

// The module manager as the project module sees it: the given modules, the
// quit answers in the journal.
class FakeManager : public LinkedModulesManager {
public:
    explicit FakeManager(Journal& journal) : m_journal(journal) { }
    // Agreeing with number 3 gives the line "QuitAnswer yes 3", refusing gives "QuitAnswer no 3".
    int QuitAnswer(bool agree, int number) override
    {
        return m_journal.Add("QuitAnswer " + std::string(agree ? "yes " : "no ") + std::to_string(number)), 0;
    }
    // Stops nothing: the modules keep running until TearDown stops them.
    int Quit(ModuleManagerQuitUserIf*) override { return m_journal.Add("Quit"), 0; }

private:
    Journal& m_journal;
};

class RecordingXmlView : public XmlViewIf {
public:
    explicit RecordingXmlView(Journal& journal) : m_journal(journal) { }
    // The text is stored before the line is logged, so a test that has waited for "XmlView.Show"
    // finds the new text. The journal's mutex is taken inside this one, and the journal takes no
    // other lock, so the two cannot deadlock.
    int Show(const std::string& text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        shown = text;
        m_journal.Add("XmlView.Show");
        return 0;
    }
    std::mutex mutex;
    std::string shown;

private:
    Journal& m_journal;
};

// The start page's window: the template list it was given.
class StartPageForm : public FakeForm {
public:
    StartPageForm(Recorder& r, Journal& journal) : FakeForm(r), m_journal(journal) { }
    // Keeps the definition before the base class sees it, so that SetItemSelection can check item
    // ids against it. Only the pointer is kept: the definition has to live as long as the form
    // uses it.
    int SetForm(FormUserIf* user, const FormDef* form) override
    {
        m_def = form;
        return FakeForm::SetForm(user, form);
    }
    int SetItemSelection(const std::string& id, std::unique_ptr<ChoiceMap> choices, const std::string&) override
    {
        // A misspelt id would change nothing in the real form.
        if (m_def && m_def->FindItem(id) == nullptr) {
            // A non-fatal failure: the test is marked as failed but the call goes on, so the
            // caller's thread is not cut short.
            ADD_FAILURE() << "form " << m_def->Id << " has no item " << id;
        }
        std::lock_guard<std::mutex> g(mutex);
        // Only a real map for "TemplateList" replaces the stored list. A null choices pointer
        // leaves the earlier templates in place, and other items are just logged.
        if (id == "TemplateList" && choices)
            templates = *choices;
        // Logged after the list is stored, so whoever waits for this line reads the new list from
        // Templates.
        m_journal.Add("Form.SetItemSelection " + id);
        return 0;
    }
    std::map<std::string, std::string> Templates()
    {
        std::lock_guard<std::mutex> g(mutex);
        return templates;
    }
    std::mutex mutex;
    std::map<std::string, std::string> templates;

private:
    Journal& m_journal;
    // Null until SetForm has been called; until then the check of item ids is skipped.
    const FormDef* m_def = nullptr;
};

// The main view: boxes answered per key (else from the general queue,
// else Cancel), file dialogs answered with a given path.
class RecordingView : public FakeView {
public:
    // xmlView gets the parameter and not m_journal, because members are built in the order of
    // their declaration and m_journal is bound after xmlView.
    explicit RecordingView(Journal& journal) : xmlView(journal), m_journal(journal) { }
    // Logs the key, keeps the flags and the default answer, and returns at once with a prepared
    // answer, so no test waits for a person. A second box with the same key overwrites the flags
    // and default of the first.
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        m_journal.Add("Box " + key);
        std::lock_guard<std::mutex> g(m_boxMutex);
        boxFlags[key] = flags;
        boxDefaults[key] = defaultAnswer;
        auto it = keyAnswers.find(key);
        // A key stays in the map after its last answer was taken, so the queue has to be checked
        // for being empty as well before front is called.
        if (it != keyAnswers.end() && !it->second.empty()) {
            result = it->second.front();
            it->second.pop_front();
        } else {
            // Without a prepared answer the box counts as cancelled. A test that wants the action
            // to go on must call AnswerBox beforehand.
            result = 2;
        }
        return 0;
    }
    // Each call adds one answer for one box of that key, used up in the order of the calls. With
    // one AnswerNo queued, the first box gets it and the next one gets 2.
    void AnswerBox(const std::string& key, int answer)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        keyAnswers[key].push_back(answer);
    }
    // The lookup inserts an entry for an unknown key, so a box that was never shown reports 0. To
    // prove that a box appeared, check the journal and not this value. DefaultOf works the same
    // way.
    unsigned FlagsOf(const std::string& key)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        return boxFlags[key];
    }
    int DefaultOf(const std::string& key)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        return boxDefaults[key];
    }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string& path) override
    {
        m_journal.Add("FileOpenDialog");
        std::lock_guard<std::mutex> g(m_boxMutex);
        // Has to be read before path is overwritten below, since path carries the caller's start
        // value in and the chosen file out.
        openInitial = path;
        // An empty openPath plays a cancelled dialog: ok is false and path comes back empty.
        // FileSaveDialog does the same with savePath.
        ok = !openPath.empty();
        path = openPath;
        return 0;
    }
    int FileSaveDialog(const std::string&, const MLString&, bool& ok, std::string& path) override
    {
        m_journal.Add("FileSaveDialog");
        std::lock_guard<std::mutex> g(m_boxMutex);
        ok = !savePath.empty();
        path = savePath;
        return 0;
    }
    // The view owns the form and the caller gets a plain pointer. A further call destroys the
    // previous form, so a pointer from an earlier call must not be used after it.
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        startPage = std::make_unique<StartPageForm>(rec, m_journal);
        out = startPage.get();
        return 0;
    }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        // Points to a member of the view, so the receiver must not delete it and it lives as long
        // as the view.
        out = &xmlView;
        return 0;
    }
    int SetDocument(const std::string& path, const std::string& title, bool recent) override
    {
        // A saved file gives a line such as "SetDocument <path>|mine.ZuXML|recent"; without the
        // recent flag the last part is left out.
        return m_journal.Add("SetDocument " + path + "|" + title + (recent ? "|recent" : "")), 0;
    }
    // Keeps only the latest state of each menu task and logs nothing, so tests poll MenuEnabled
    // instead of waiting for a journal line.
    int EnableMenuTask(const std::string& id, bool enable) override
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        menuEnabled[id] = enable;
        return 0;
    }
    bool MenuEnabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m_boxMutex);
        // A task that was never enabled or disabled reads as false, like a disabled one.
        return menuEnabled[id];
    }
    int ShellOpen(const std::string& path) override { return m_journal.Add("ShellOpen " + path), 0; }
    int SwitchToModule(int id) override { return m_journal.Add("SwitchToModule " + std::to_string(id)), 0; }
    int ShowXmlView(int, XmlViewIf*) override { return m_journal.Add("ShowXmlView"), 0; }
    int ShowOptions(ZuvoConsoleIf*, int value, TaskUserIf*) override
    {
        return m_journal.Add("ShowOptions " + std::to_string(value)), 0;
    }

    // Guards the answer, flag and menu maps and the dialog paths inside the methods. startPage is
    // not covered by it.
    std::mutex m_boxMutex;
    std::map<std::string, std::deque<int>> keyAnswers;
    std::map<std::string, unsigned> boxFlags;
    std::map<std::string, int> boxDefaults;
    std::map<std::string, bool> menuEnabled;
    std::string openPath;
    std::string openInitial;  // the path the last open dialog was given
    std::string savePath;
    std::unique_ptr<StartPageForm> startPage;
    RecordingXmlView xmlView;

private:
    Journal& m_journal;
};

// The console with the login data it was handed after an upload.
class RecordingConsole : public ZuvoConsole {
public:
    int UploadFinished(std::string user, std::string password) override
    {
        {
            // The inner block releases the mutex before the base class runs, so LoginData can be
            // called while the real UploadFinished is at work.
            std::lock_guard<std::mutex> g(mutex);
            loginData.push_back(user + "|" + password);
        }
        return ZuvoConsole::UploadFinished(user, password);
    }
    std::vector<std::string> LoginData()
    {
        std::lock_guard<std::mutex> g(mutex);
        return loginData;
    }
    // When set, a Disconnect closes nothing and runs this instead (a port
    // that cannot be closed).
    int Disconnect() override
    {
        // The function is copied under the lock and called after it is released, so it may itself
        // call SetDisconnectInstead or take its time without blocking other threads.
        std::function<void()> instead;
        {
            std::lock_guard<std::mutex> g(mutex);
            instead = disconnectInstead;
        }
        if (!instead)
            return ZuvoConsole::Disconnect();
        instead();
        return 0;
    }
    // The function stays in force for each later Disconnect, not just the next one. Passing an
    // empty function brings the real Disconnect back.
    void SetDisconnectInstead(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> g(mutex);
        disconnectInstead = std::move(fn);
    }
    std::mutex mutex;
    std::vector<std::string> loginData;
    std::function<void()> disconnectInstead;
};

// The device's answer of a database, as the console hands it on.
inline std::string AnswerOf(const SimElement& database)
{
    // Works on a copy because the root is renamed to "D", the name under which the document's
    // paths begin, such as /D/USER/BoxName. The simulator's own database keeps its name.
    SimElement d = database;
    d.name = "D";
    return "<GetConfig>" + WriteSimElement(d);
}

using moduletest::BundleText;

// Fixture that a test drives in steps: StartModule, then Publish, then Connect if it needs a link.
// SetUp does not start the module, so a test can choose the simulator's configuration. The
// console, module and users are raw pointers that live until TearDown releases them.
class ProjectModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string languages;
        std::string ini;
        ASSERT_TRUE(
            platform::ReadFileBytes(std::string(NALO_SOURCE_DIR) + "/resources/builtin/languages.xml", languages));
        ASSERT_TRUE(platform::ReadFileBytes(std::string(NALO_SOURCE_DIR) + "/resources/programdir/nalo.ini", ini));
        // The values of the ini file are put into the language text before it is loaded. Without
        // the string table the titles and messages compared in the tests would not resolve.
        ASSERT_EQ(MLStringTable::LoadGlobal(SettingsFile(ini).Substitute(languages)), 0);
        // Fixed to English because tests compare whole titles such as "New Project (not saved)".
        MLString::SetLanguage("en");
    }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        // Must come before ImageLib::Create, which is given the program directory set here.
        platform::SetProgramDirectory(m_programDir.Path().string());
        std::filesystem::create_directories(m_programDir.Path() / "Templates");
        ASSERT_EQ(ImageLib::Create(platform::ProgramDirectory(), ImageLib::FileThenBuiltin), 0);
    }

    // Users 2, 3, 5 (device settings), 9 and 11 (options), created out of
    // order; then the module with its definition and the view.
    void StartModule(bool withSimulator = true, SimConfig config = SimConfig())
    {
        if (withSimulator) {
            // Overrides whatever the caller's configuration says, because Connect reaches the
            // device only through its TCP port.
            config.tcp = true;
            config.pty = false;
            m_sim = std::make_unique<DeviceSimulator>(std::move(config));
            std::string error;
            ASSERT_TRUE(m_sim->Start(error)) << error;
        }
        m_console = new RecordingConsole();
        m_console->SetId(0);
        // Set before the console's thread starts, so that its waits use the scaled clock from the
        // beginning.
        m_console->SetClock(&m_clock);
        ASSERT_EQ(m_console->StartAndWait(true, -1), 0);

        for (int id : {9, 3, 11, 2, 5}) {
            RecordingUser* user = id == 5 ? new FakeDeviceSettings(m_journal)
                : id == 11                ? new FakeOptions(m_journal)
                                          : new RecordingUser(m_journal);
            // The id is set before the thread starts, and all users are running and registered
            // with the manager before the module itself is started.
            user->SetId(static_cast<uint16_t>(id));
            ASSERT_EQ(user->StartAndWait(true, -1), 0);
            m_manager.modules[id] = user;
        }
        m_module = new ProjectModule();
        m_module->SetId(1);
        m_module->SetManager(&m_manager);
        // The module is listed under id 1 too; TearDown releases it separately and skips this
        // entry.
        m_manager.modules[1] = m_module;
        xmlistream bundle(BundleText());
        const xmltag* def = nullptr;
        auto range = bundle.GetRoot()->FindChild("BundleDef")->ChildrenByName().equal_range("ModuleDef");
        // The bundle has several ModuleDef entries under one name, so each is checked for the
        // ModuleId "1". An entry without an id is passed over.
        for (auto it = range.first; it != range.second; ++it) {
            const xmltag* id = it->second->FindChild("ModuleId");
            if (id && id->text == "1")
                def = it->second;
        }
        ASSERT_NE(def, nullptr);
        xmlistream reader(def);
        // The definition is read before the thread starts and before Init, so the module begins
        // with its definition in place.
        m_module->ReadModuleDef(reader);
        ASSERT_EQ(m_module->StartAndWait(true, -1), 0);
        m_module->Init(nullptr, &m_view);
        // The future of a promise can be taken only once, so StartModule can run only once per
        // test.
        ASSERT_EQ(m_view.ready.get_future().wait_for(10s), std::future_status::ready);
    }

    // Publishes the console; the first project follows.
    void Publish()
    {
        m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
        // This title is the sign that the module took the console and opened its first project.
        // The empty Run afterwards lets the work posted up to then finish.
        ASSERT_TRUE(m_journal.WaitFor("SetDocument New Project (not saved)|New Project (not saved)"));
        Run([] {});
    }

    // Stops the console first so that it sends nothing into modules that are going away, but
    // releases it only after them, since they may still hold its pointer. The null checks cover a
    // test that never started the module or failed halfway through StartModule.
    void TearDown() override
    {
        if (m_console)
            m_console->Stop(true);
        if (m_module) {
            m_module->Stop(true);
            m_module->Release();
        }
        for (auto& [id, module] : m_manager.modules)
            if (id != 1) {
                module->Stop(true);
                module->Release();
            }
        if (m_console)
            m_console->Release();
        if (m_sim)
            m_sim->Stop();
        ImageLib::Destroy();
        platform::SetProgramDirectory(std::string());
    }

    // Runs fn on the module's thread after everything posted before it, and
    // what that posted.
    void Run(const std::function<void()>& fn) { moduletest::RunOn(*m_module, fn); }
    // Hands over the task and waits for what the module posts to itself. Answers from the device
    // come later, so a download or upload may still be under way when this returns.
    void Task(const std::string& id, const std::string& parameter = std::string())
    {
        m_module->OnTask(id, parameter);
        Run([] {});
    }
    // The value is read on the module's thread, so it cannot be caught in the middle of a change.
    // Capturing the local by reference works because Run returns only after the function has run.
    bool Changed()
    {
        bool changed = false;
        Run([&] { changed = m_module->IsChanged(); });
        return changed;
    }
    std::string FileName()
    {
        std::string name;
        Run([&] { name = m_module->GetFileName(); });
        return name;
    }
    // Changes the document behind the modules' back, as an edit would.
    void Edit(const std::string& value = "changed")
    {
        // The const_cast gets past the read-only access, and the change is made on the module's
        // thread like its own work.
        Run([&] {
            const_cast<ZuXMLProject&>(m_module->GetDocument()).SetItemValue("/D/USER/BoxName", value, nullptr);
        });
    }

    // A link to the device through a transaction of a helper user; waits
    // until the module has seen it.
    void Connect()
    {
        // Starts as true so that the assertion below holds only if the console really reported
        // itself free. This needs a simulator, and Publish must have come first.
        bool busy = true;
        m_console->BeginTransaction(&m_helper, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        ASSERT_TRUE(WaitUntil([&] { return m_helper.connected.load(); }, 10s));
        // Ends the helper's transaction before the test goes on; otherwise the module would find
        // the console busy at its first download.
        m_console->EndTransaction(&m_helper);
        // Upload and Download are enabled exactly while the module sees the link.
        ASSERT_TRUE(WaitUntil([&] { return m_view.MenuEnabled("Download"); }, 10s));
        Run([] {});
    }

    // Minimal console user for making a link. Failures are ignored here, so a connection that
    // cannot be made shows up as a timeout in Connect.
    struct Helper : ZuvoConsoleUserAdaptor<0> {
        void OnTransactionFailed(MLString, ErrorFrame) override { }
        void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame) override { connected = ok; }
        // Atomic because the console's callback and the waiting test may be on different threads.
        // It keeps its value after a link ends, so a test that reconnects must reset it first.
        std::atomic<bool> connected{false};
    };

    TempDir m_programDir{"nalo-project"};
    // Declared before the view and the manager, which keep references to it: members are destroyed
    // in reverse order, so the journal goes after them.
    Journal m_journal;
    RecordingView m_view{m_journal};
    FakeManager m_manager{m_journal};
    ScaledClock m_clock{20};
    Helper m_helper;
    std::unique_ptr<DeviceSimulator> m_sim;
    RecordingConsole* m_console = nullptr;
    ProjectModule* m_module = nullptr;
};

}  // namespace projecttest
