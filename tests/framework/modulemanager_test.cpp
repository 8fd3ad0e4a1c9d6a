// The module manager over a temporary program directory: start step, bundle
// loading, module creation and configuration, links, the quit protocol and
// shut-down.  Modules are probes registered under the program's class names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/threads.h"
#include "core/timerthread.h"
#include "core/xml.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "platform/files.h"
#include "tests/support/idlethreads.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/threadchecker.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- probes

enum class QuitBehaviour { Agree, Object, Silent, Stale };

// Record shared by the test thread and the module threads. The lock guards the three containers;
// the counters are atomic, so that a waiting test can poll them without it.
struct ProbeState {
    std::mutex lock;
    std::map<int, QuitBehaviour> behaviour;  // by module id; absent: Agree
    std::set<int> configured;                // module ids that read their definition
    std::map<int, size_t> linkCounts;
    // Goes up in a probe's constructor and down in its destructor, so 0 means that no module
    // object is left.
    std::atomic<int> alive{0};
    std::atomic<int> quitRequests{0};  // handled quit requests
    std::atomic<int> flushes{0};

    // Makes all modules agree again and sets the counts back. The count of living objects is left
    // out, because it must keep matching the objects that still exist.
    void Reset()
    {
        std::lock_guard<std::mutex> g(lock);
        behaviour.clear();
        configured.clear();
        linkCounts.clear();
        quitRequests = 0;
        flushes = 0;
    }
    // A module without an entry agrees, so a test names only those that behave differently.
    QuitBehaviour BehaviourOf(int id)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = behaviour.find(id);
        return it == behaviour.end() ? QuitBehaviour::Agree : it->second;
    }
};

ProbeState& Probes()
{
    // Built at the first call; the language guarantees that this happens once even when several
    // threads arrive together.
    static ProbeState state;
    return state;
}

// The interface that links are resolved to. Its tag lets a test tell which module it was led to.
class ProbeIf {
public:
    virtual ~ProbeIf() = default;
    virtual int ProbeTag() const = 0;
};

// A module that does no work of its own but records what the manager does to it, and answers quit
// requests the way the test has set for its id.
class ProbeModule : public ModuleThread {
public:
    ProbeModule() { ++Probes().alive; }
    ~ProbeModule() override { --Probes().alive; }
    int Release() override
    {
        // The object frees itself, so it must come from new and must not be touched after Release.
        delete this;
        return 0;
    }
    int ReadModuleDef(xmlistream& reader) override
    {
        // The base class reads the definition first, so that the id and the links recorded below
        // are those of this definition.
        int r = ModuleThread::ReadModuleDef(reader);
        std::lock_guard<std::mutex> g(Probes().lock);
        Probes().configured.insert(GetId());
        Probes().linkCounts[GetId()] = GetLinks().size();
        return r;
    }
    void HandleQuitRequest(int number) override
    {
        // An answer carries the number of the request it belongs to, and the manager counts only
        // answers to the current one.
        switch (Probes().BehaviourOf(GetId())) {
        case QuitBehaviour::Agree:
            GetManager()->QuitAnswer(true, number);
            break;
        case QuitBehaviour::Object:
            GetManager()->QuitAnswer(false, number);
            break;
        case QuitBehaviour::Silent:
            break;
        case QuitBehaviour::Stale:
            // One less than the current number: an answer to request 1 is sent with 0 and must not
            // count as agreement.
            GetManager()->QuitAnswer(true, number - 1);
            break;
        }
        // Counted after the answer is sent, so a test that sees the full count knows that the
        // answers are already on their way. SettleQuit relies on this order.
        ++Probes().quitRequests;
    }
    void HandlePublicObject(const std::string& name, PublicObject* /*object*/) override
    {
        // SettleQuit broadcasts this name as a marker; other public objects are ignored.
        if (name == "Flush")
            ++Probes().flushes;
    }
};

// The probe that offers ProbeIf as well. Its tag is the module id, so the test can compare it with
// the id in the link.
class ProbeWithIf : public ProbeModule, public ProbeIf {
public:
    int ProbeTag() const override { return GetId(); }
};

const ModuleClassFactory& ProbeClasses()
{
    // Built once and then shared by all tests, which pass its address to the manager.
    static const ModuleClassFactory factory = [] {
        ModuleClassFactory f;
        // Each class name of the program gets a probe, so that bundles, including the built-in
        // one, can be created without the real modules. Only AlarmModule offers ProbeIf, which
        // gives the link tests both kinds.
        for (const std::string& name : NaloModuleManager::ModuleClassNames()) {
            if (name == "AlarmModule")
                f.Register(name, &CreateModuleOf<ProbeWithIf>);
            else
                f.Register(name, &CreateModuleOf<ProbeModule>);
        }
        return f;
    }();
    return factory;
}

// Counts how often permission to quit was given. The count is atomic because the test reads it
// while the manager's threads may still raise it.
class GrantCounter : public ModuleManagerQuitUserIf {
public:
    void OnQuitGranted() override { ++grants; }
    std::atomic<int> grants{0};
};

const fs::path kSource = NALO_SOURCE_DIR;
const fs::path kFixtures = kSource / "tests/framework/fixtures";

// ---------------------------------------------------------------- fixture

class ModuleManagerTest : public ::testing::Test {
protected:
    // A shown message with the thread that showed it, so that a test can check that it was not the
    // manager's.
    struct Box {
        ManagerMessageBox box;
        uint32_t thread;
    };

    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path();
        // Each test works on its own copy of the settings and options files and may therefore
        // delete them. Without the options file no manager is created.
        fs::copy_file(kSource / "resources/programdir/nalo.ini", dir_ / "nalo.ini");
        fs::copy_file(kSource / "resources/programdir/options.xml", dir_ / "options.xml");
        Probes().Reset();
        // The hooks keep a pointer to this fixture and may be called from other threads. So they
        // take the lock, and TearDown has to remove them before the fixture goes away.
        ModuleManagerThread::SetMessageBoxHook([this](const ManagerMessageBox& box) {
            std::lock_guard<std::mutex> g(hookLock_);
            boxes_.push_back({box, Thread::CurrentThreadId()});
        });
        ModuleManagerThread::SetLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> g(hookLock_);
            log_.push_back(line);
        });
        // Records the code in place of ending the process, so that a test can go on and check it.
        NaloModuleManager::SetExitHook([this](int code) {
            std::lock_guard<std::mutex> g(hookLock_);
            exitCodes_.push_back(code);
        });
    }

    void TearDown() override
    {
        // The manager goes first: while its threads run they could still call the hooks, and the
        // count of module objects reaches 0 only after it is gone.
        StopManager();
        EXPECT_EQ(Probes().alive.load(), 0) << "module objects left behind";
        ModuleManagerThread::SetMessageBoxHook({});
        ModuleManagerThread::SetLogHook({});
        NaloModuleManager::SetExitHook({});
        // The language table and the image library are program-wide and would otherwise carry over
        // into the next test.
        MLStringTable::ClearGlobal();
        ImageLib::Destroy();
    }

    // Put in place under the name bundle.xml, the fixture is used instead of the built-in bundle.
    // It must be copied before Start, and once per test, as copy_file throws when the target
    // exists.
    void UseBundle(const std::string& fixture) { fs::copy_file(kFixtures / fixture, dir_ / "bundle.xml"); }

    // Creates the manager over the program directory and runs its start
    // step; the start result.
    int Start(int mode = ImageLib::FileThenBuiltin)
    {
        // Bundle and language texts are looked up through the image library, so it has to exist
        // before the manager is created and started.
        ImageLib::Create(dir_.string() + "/", mode);
        if (NaloModuleManager::Create(manager_, "nalo.ini", 0, &ProbeClasses()) != 0)
            return -1;
        // The result is 0 on success and 1 when the language table can't be loaded; the -1 above
        // keeps a failed creation apart from both.
        return manager_->StartAndWait(true, -1);
    }

    void StopManager()
    {
        // Lets TearDown call this again after a test that has stopped the manager itself, or that
        // never had one.
        if (manager_ == nullptr)
            return;
        TestWatchdog dog("stopping the module manager");
        // Stop waits for the thread to end before Release gives the object back. Clearing the
        // pointer afterwards turns a second call into a no-op.
        manager_->Stop(true);
        manager_->Release();
        manager_ = nullptr;
    }

    ModuleMap Modules()
    {
        // The map is the caller's own, but the modules in it still belong to the manager and are
        // valid only until it deletes them.
        ModuleMap map;
        manager_->GetModules(map);
        return map;
    }

    std::vector<int> ModuleIds()
    {
        // The ids come in the order of the map, which the tests expect to be ascending.
        std::vector<int> ids;
        for (const auto& entry : Modules())
            ids.push_back(entry.first);
        return ids;
    }

    // Waits until every module has handled its quit request and every answer
    // posted before has reached the manager: a broadcast posted after the
    // answers reaches the modules only once the manager has taken them.
    void SettleQuit(int expectedRequests)
    {
        // The count adds up over requests until the probes are reset: with twelve modules it is 12
        // after the first request and 24 after the second. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(WaitUntil([&] { return Probes().quitRequests.load() >= expectedRequests; }));
        // Read before the broadcast, so that the first module to handle the new Flush lifts the
        // count above it.
        int before = Probes().flushes.load();
        manager_->Broadcast("Flush", nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Probes().flushes.load() > before; }));
    }

    std::vector<Box> Boxes()
    {
        // Returns a copy, so the caller can go through it without holding the lock while the hook
        // may add more.
        std::lock_guard<std::mutex> g(hookLock_);
        return boxes_;
    }
    std::vector<std::string> LogLines()
    {
        std::lock_guard<std::mutex> g(hookLock_);
        return log_;
    }
    std::vector<int> ExitCodes()
    {
        std::lock_guard<std::mutex> g(hookLock_);
        return exitCodes_;
    }

    TempDir temp_{"nalo-modmgr"};
    fs::path dir_;
    // Owned by the test, but given back through Release in StopManager and not by delete.
    NaloModuleManager* manager_ = nullptr;
    // Guards the three lists below, which the hooks fill from whatever thread calls them.
    std::mutex hookLock_;
    std::vector<Box> boxes_;
    std::vector<std::string> log_;
    std::vector<int> exitCodes_;
};

// ---------------------------------------------------------------- bundles

struct BundleCase {
    const char* name;
    const char* fixture;  // empty: the built-in bundle
    std::vector<int> modules;
    int startModule;  // 0: GetStartModule leaves its output as it was
    int boxes;        // "Error in configuration file" boxes
    // Text that some log line must contain; when empty, the log is not checked.
    const char* logged;
    const char* image2 = "";  // expected Image of module 2's definition
};

void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.name; }

// Joins the manager fixture with a test parameter, so that the cases run on the same SetUp and
// TearDown as the plain tests.
class BundleTable : public ModuleManagerTest, public ::testing::WithParamInterface<BundleCase> { };

TEST_P(BundleTable, CreatesAndConfiguresTheModulesOfTheBundle)
{
    const BundleCase& c = GetParam();
    // Without a fixture no bundle.xml is written, and the lookup falls through to the built-in
    // bundle.
    if (*c.fixture != '\0')
        UseBundle(c.fixture);
    TestWatchdog dog(c.name);
    ASSERT_EQ(Start(), 0);

    // The start step runs on the manager's thread and only queues its messages. They appear when
    // ShowPendingMessages is called, on the calling thread, and its result is the number shown.
    EXPECT_TRUE(Boxes().empty()) << "a box shown while the start step ran";
    EXPECT_EQ(manager_->ShowPendingMessages(), c.boxes);
    EXPECT_EQ(manager_->ShowPendingMessages(), 0) << "a box shown twice";
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes);
    for (const Box& b : boxes) {
        EXPECT_EQ(b.box.caption, "Error in configuration file");
        // Finding the text at position 0 means that the box starts with it. The wording of the
        // error itself is left open; the next check only asks that there is some.
        EXPECT_EQ(b.box.text.rfind("File: Resource\n\nError: ", 0), 0u) << b.box.text;
        EXPECT_GT(b.box.text.size(), std::string("File: Resource\n\nError: ").size());
        EXPECT_EQ(b.thread, Thread::CurrentThreadId()) << "shown on the manager's thread";
    }

    EXPECT_EQ(ModuleIds(), c.modules);
    {
        std::lock_guard<std::mutex> g(Probes().lock);
        // A set is sorted, so it can be compared with the ascending list. Each module that exists
        // must also have read its definition.
        EXPECT_EQ(std::vector<int>(Probes().configured.begin(), Probes().configured.end()), c.modules);
    }

    // An address that can't be a module's, used for comparison only and never followed. Starting
    // from null would not show whether GetStartModule left its argument alone or set it to null.
    ModuleThread* sentinel = reinterpret_cast<ModuleThread*>(&dog);
    ModuleThread* start = sentinel;
    manager_->GetStartModule(start);
    if (c.startModule == 0)
        EXPECT_EQ(start, sentinel);
    else
        EXPECT_EQ(start, Modules().at(c.startModule));

    // Both definitions in the fixture for duplicates claim the same id; the image tells which one
    // was kept.
    if (*c.image2 != '\0') {
        const ModuleDef* def = nullptr;
        manager_->GetModuleDef(2, def);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->GetImage(), c.image2);
        EXPECT_EQ(def->GetPosition(), 1);
    }

    if (*c.logged != '\0') {
        std::vector<std::string> log = LogLines();
        bool found = false;
        // One matching line is enough; the rest of the log doesn't matter.
        for (const std::string& line : log)
            found = found || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << "no log line names " << c.logged;
    }
}

// A faulty bundle does not fail the start. An unknown class in sixth place leaves the five modules
// before it, and the class name goes to the log without a box. A malformed file gives no modules
// and one box.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BundleTable,
    ::testing::Values(BundleCase{"BuiltIn", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 0, ""},
                      BundleCase{"UnknownClassAtSix", "unknown_class.xml", {1, 2, 3, 4, 5}, 1, 0, "\"NoSuchModule\""},
                      BundleCase{"DuplicateIdKeepsFirst", "duplicate_id.xml", {1, 2}, 2, 0, "", "first.png"},
                      BundleCase{"Malformed", "malformed.xml", {}, 0, 1, ""},
                      BundleCase{"NoStartModule", "no_start.xml", {1, 2}, 0, 0, ""}),
    [](const ::testing::TestParamInfo<BundleCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleManagerTest, BuiltInBundleOrdersDefinitionsByPositionAndSubstitutesSettings)
{
    TestWatchdog dog("built-in bundle");
    ASSERT_EQ(Start(), 0);

    ModuleDefList defs;
    manager_->GetModuleDefs(defs);
    // The definitions come by their position and not by id, which is why 12 stands before 1.
    std::vector<int> ids;
    std::set<std::string> classes;
    for (const ModuleDef* d : defs) {
        ids.push_back(d->GetModuleId());
        classes.insert(d->GetClass());
    }
    EXPECT_EQ(ids, (std::vector<int>{12, 1, 5, 8, 9, 2, 6, 3, 10, 4, 7, 11}));
    EXPECT_EQ(classes.count("EasyAlarmModule"), 0u);
    EXPECT_EQ(classes.size(), 12u);

    // Null beforehand, so a timer found afterwards must have come from the manager.
    TimerUserIf* timer = nullptr;
    manager_->GetTimer(timer);
    EXPECT_NE(timer, nullptr);

    std::string bundle;
    manager_->GetBundleName(bundle);
    EXPECT_EQ(bundle, "Nalo");

    // The options module's file name comes from the settings file.
    const ModuleDef* options = nullptr;
    manager_->GetModuleDef(11, options);
    ASSERT_NE(options, nullptr);
    std::unique_ptr<xmlistream> xml(options->GetXml());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->GetValue("/OptionDefinition/File"), "options.xml");

    // Every module but the project module links the project module.
    for (const auto& [id, module] : Modules()) {
        if (id != 1) {
            EXPECT_EQ(module->GetLinkedModuleId("ProjectModuleIf", 0), 1) << "module " << id;
        }
        // The way back from a module object to its definition must end at the id under which the
        // map holds it.
        const ModuleDef* def = nullptr;
        manager_->GetModuleDefOf(module, def);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->GetModuleId(), id);
    }

    // The stream passes to the caller, who deletes it below.
    xmlistream* global = nullptr;
    manager_->GetGlobalXml(global);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetValue("/Windows/TitleBar/BgColor"), "0,51,102");
    delete global;

    MenuDef* menu = nullptr;
    manager_->TakeMenuDef(menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->GetPopups().empty());
    // Starts with a pointer that is not null, so the null afterwards proves that the call wrote
    // it. The menu definition can be taken once; from then on it belongs to the caller.
    MenuDef* second = menu;
    manager_->TakeMenuDef(second);
    EXPECT_EQ(second, nullptr);
    delete menu;

    // The language table was loaded after the same substitution.
    MLString::SetLanguage("en");
    EXPECT_EQ(MLString("OptionsModule.Help").ToString(), "Global Options and Settings");
    EXPECT_EQ(MLString("PlcModule.Name").ToString(), "PLC");
    MLString::SetLanguage("de");
    EXPECT_EQ(MLString("AddressBookModule.Name").ToString(), "Adressbuch");
    // The expected text holds a single byte for the umlaut, as in Latin-1. The escape ends before
    // the t, which is no hexadecimal digit.
    EXPECT_EQ(MLString("DeviceSettingsModule.Name").ToString(), "Ger\xe4teeinstellungen");
}

TEST_F(ModuleManagerTest, MissingOptionsFileShowsItsBoxAndEndsWithNonZeroCode)
{
    fs::remove(dir_ / "options.xml");
    ImageLib::Create(dir_.string() + "/", ImageLib::FileThenBuiltin);
    NaloModuleManager* manager = nullptr;
    // Create itself reports the missing file: it returns 1, leaves the pointer null and shows the
    // box at once on the calling thread, with no need for ShowPendingMessages.
    EXPECT_EQ(NaloModuleManager::Create(manager, "nalo.ini", 0, &ProbeClasses()), 1);
    EXPECT_EQ(manager, nullptr);
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].box.caption, "File: options.xml is missing!");
    EXPECT_EQ(boxes[0].box.text, "Use the setup for reinstall your application with options.xml file");
    EXPECT_EQ(boxes[0].thread, Thread::CurrentThreadId());
    ASSERT_EQ(ExitCodes().size(), 1u);
    EXPECT_NE(ExitCodes()[0], 0);
}

TEST_F(ModuleManagerTest, OptionsFileNamedByEmptySettingIsMissing)
{
    // Without a settings file the name is empty: the program directory
    // itself must not pass for the options file.
    fs::remove(dir_ / "nalo.ini");
    // With an empty name the path is the directory alone, which exists. A check for mere existence
    // would therefore accept it.
    ImageLib::Create(dir_.string() + "/", ImageLib::FileThenBuiltin);
    NaloModuleManager* manager = nullptr;
    EXPECT_EQ(NaloModuleManager::Create(manager, "nalo.ini", 0, &ProbeClasses()), 1);
    ASSERT_EQ(ExitCodes().size(), 1u);
    EXPECT_NE(ExitCodes()[0], 0);
}

TEST_F(ModuleManagerTest, LanguageTableThatCannotBeLoadedFailsTheStart)
{
    TestWatchdog dog("failed start");
    // File only: there is no languages.xml in the program directory.
    EXPECT_EQ(Start(ImageLib::FileOnly), 1);
    // Start overwrites the pointer, so the first manager has to be gone before the second attempt.
    StopManager();

    // The text breaks off inside a tag and can't be parsed. The unnamed stream closes at the end
    // of the statement, so the file is complete before the next start.
    std::ofstream(dir_ / "languages.xml") << "<MLStringTable><MLString Name=\"A\"><String";
    ImageLib::Destroy();
    // This time the built-in table would be available, but a file that exists and is broken fails
    // the start and is not replaced by it.
    EXPECT_EQ(Start(), 1);
}

TEST_F(ModuleManagerTest, BundleFileAddsItsModulesOrShowsItsPathInTheErrorBox)
{
    // A malformed bundle starts the manager without modules, so those counted at the end can only
    // come from the file loaded later.
    UseBundle("malformed.xml");
    TestWatchdog dog("bundle file");
    ASSERT_EQ(Start(), 0);
    // Takes the box of the start out of the queue, so that the next count concerns the loaded file
    // alone.
    EXPECT_EQ(manager_->ShowPendingMessages(), 1);

    const std::string bad = platform::FromNativePath((kFixtures / "malformed.xml").string());
    manager_->LoadBundleFile(bad);
    ASSERT_EQ(manager_->ShowPendingMessages(), 1);
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].box.caption, "Error in configuration file");
    // The box names the path just as it was passed in, whereas the bundle read at the start is
    // called "Resource".
    EXPECT_EQ(boxes[1].box.text.rfind("File: " + bad + "\n\nError: ", 0), 0u) << boxes[1].box.text;
    EXPECT_TRUE(ModuleIds().empty());

    // The earlier errors must not prevent a good file from adding its modules to the manager that
    // is already started.
    manager_->LoadBundleFile(platform::FromNativePath((kFixtures / "links.xml").string()));
    EXPECT_EQ(manager_->ShowPendingMessages(), 0);
    EXPECT_EQ(ModuleIds(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// ---------------------------------------------------------------- links

TEST_F(ModuleManagerTest, LinksAreFoundInDocumentOrderAndResolvedByInterface)
{
    UseBundle("links.xml");
    TestWatchdog dog("links");
    ASSERT_EQ(Start(), 0);
    ModuleMap modules = Modules();
    ASSERT_EQ(modules.size(), 5u);
    ModuleThread* project = modules.at(1);

    std::vector<int> found;
    // The number counts only links with the same interface name. The project module has three of
    // them, so number 3 gives -1.
    for (int n = 0; n < 4; ++n)
        found.push_back(project->GetLinkedModuleId("ProbeIf", n));
    EXPECT_EQ(found, (std::vector<int>{2, 3, 4, -1}));
    EXPECT_EQ(project->GetLinkedModuleId("UnknownIf", 0), -1);

    for (int n = 0; n < 3; ++n) {
        ProbeIf* probe = project->ResolveLink<ProbeIf>("ProbeIf", n);
        ASSERT_NE(probe, nullptr) << n;
        // The tag is the id of the module reached, so resolving by number must lead to the same
        // module as the id lookup above.
        EXPECT_EQ(probe->ProbeTag(), found[n]);
    }
    EXPECT_EQ(project->ResolveLink<ProbeIf>("ProbeIf", 3), nullptr);

    // Module 5 exists but does not offer the interface.
    EXPECT_EQ(project->GetLinkedModule("OtherIf", 0), modules.at(5));
    EXPECT_EQ(project->ResolveLink<ProbeIf>("OtherIf", 0), nullptr);

    // A link without module id points at module 0, which never exists.
    EXPECT_EQ(project->GetLinkedModuleId("NoIdIf", 0), 0);
    EXPECT_EQ(project->GetLinkedModule("NoIdIf", 0), nullptr);
}

// ---------------------------------------------------------------- quit protocol

struct QuitCase {
    const char* name;
    // The list may be shorter than the number of modules; those beyond its end agree.
    std::vector<QuitBehaviour> behaviours;  // modules 1, 2, ... of the built-in bundle
    // How often the first request must be granted: once if all agree, otherwise not at all.
    int grants;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitTable : public ModuleManagerTest, public ::testing::WithParamInterface<QuitCase> { };

TEST_P(QuitTable, GrantedOnceAndOnlyWhenEveryModuleAgreed)
{
    const QuitCase& c = GetParam();
    TestWatchdog dog(c.name);
    {
        // Set before the modules run. Index i belongs to module i + 1, so in "OneObjects" it is
        // module 2 that objects.
        std::lock_guard<std::mutex> g(Probes().lock);
        for (size_t i = 0; i < c.behaviours.size(); ++i)
            Probes().behaviour[static_cast<int>(i) + 1] = c.behaviours[i];
    }
    ASSERT_EQ(Start(), 0);
    // Waits until the module threads run, as they have to answer the request themselves.
    ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);

    GrantCounter user;
    manager_->Quit(&user);
    // That no grant came can be judged only when all twelve requests are handled and the answers
    // have reached the manager; checking earlier would prove nothing.
    SettleQuit(12);
    EXPECT_EQ(user.grants.load(), c.grants);

    // A new request asks every module again; only agreeing modules now.
    Probes().Reset();
    // The reset has also put the request count back to 0, so the second round waits for 12 again
    // and not for 24.
    GrantCounter again;
    manager_->Quit(&again);
    SettleQuit(12);
    EXPECT_EQ(again.grants.load(), 1);
    // The second request belongs to the new user alone, even where the first was never granted.
    EXPECT_EQ(user.grants.load(), c.grants) << "the first quit user told again";
}

using QB = QuitBehaviour;
// In "OneStaleNumber" module 1 agrees with number 0 while the request has number 1. Its answer is
// missing from the count, and the request stays open.
INSTANTIATE_TEST_SUITE_P(Answers, QuitTable,
                         ::testing::Values(QuitCase{"AllAgree", {}, 1},
                                           QuitCase{"OneObjects", {QB::Agree, QB::Object, QB::Agree}, 0},
                                           QuitCase{"OneSilent", {QB::Agree, QB::Agree, QB::Silent}, 0},
                                           QuitCase{"OneStaleNumber", {QB::Stale}, 0},
                                           QuitCase{"ObjectsAndSilent", {QB::Object, QB::Silent, QB::Object}, 0}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleManagerTest, QuitWithoutModulesIsGrantedAtOnce)
{
    UseBundle("malformed.xml");
    TestWatchdog dog("quit without modules");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(ModuleIds().empty());
    GrantCounter user;
    // With no module there is no answer to wait for, so the manager has to give the grant by
    // itself.
    manager_->Quit(&user);
    EXPECT_TRUE(WaitUntil([&] { return user.grants.load() == 1; }));
}

TEST_F(ModuleManagerTest, LateAnswerOfAnEarlierRequestIsIgnored)
{
    TestWatchdog dog("late answer");
    {
        std::lock_guard<std::mutex> g(Probes().lock);
        // One silent module keeps each request one answer short, which lets the test supply that
        // answer at a chosen moment.
        Probes().behaviour[4] = QB::Silent;
    }
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
    GrantCounter first;
    // The manager numbers its requests from 1, so this is request 1 and the next one is request 2.
    manager_->Quit(&first);
    SettleQuit(12);
    EXPECT_EQ(first.grants.load(), 0);

    // Module 4 keeps silent on request 2 as well; its late agreement to
    // request 1 must not complete request 2.
    GrantCounter second;
    manager_->Quit(&second);
    manager_->QuitAnswer(true, 1);
    // The probes were not reset, so the twelve requests of the first round are still in the count.
    SettleQuit(24);
    EXPECT_EQ(second.grants.load(), 0);
    // Eleven modules have agreed to request 2, and this is the twelfth answer. It completes that
    // request alone, so the first user still gets no grant.
    manager_->QuitAnswer(true, 2);
    EXPECT_TRUE(WaitUntil([&] { return second.grants.load() == 1; }));
    EXPECT_EQ(first.grants.load(), 0);
}

// ---------------------------------------------------------------- start and stop

TEST_F(ModuleManagerTest, DeletingModulesSparesThreadsThatStillRun)
{
    TestWatchdog dog("delete running modules");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
    ASSERT_EQ(Probes().alive.load(), 12);

    // Deleting an object whose thread runs would pull it away from under the thread, so
    // DeleteModules leaves such modules in place and in the map.
    manager_->DeleteModules();
    EXPECT_EQ(Probes().alive.load(), 12);
    EXPECT_EQ(ModuleIds().size(), 12u);

    // The modules still serve their queues.
    GrantCounter user;
    manager_->Quit(&user);
    EXPECT_TRUE(WaitUntil([&] { return user.grants.load() == 1; }));

    // Waits for the threads to end; after that the same call to DeleteModules removes all twelve.
    manager_->StopModules(true);
    manager_->DeleteModules();
    EXPECT_EQ(Probes().alive.load(), 0);
    EXPECT_TRUE(ModuleIds().empty());
}

TEST_F(ModuleManagerTest, ModuleThatRefusesToStopDoesNotKeepTheOthersRunning)
{
    TestWatchdog dog("stop with one refusal");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
    // Taken beforehand, since the test needs the module pointers for the single stop and for the
    // checks after it.
    ModuleMap modules = Modules();
    // Module 3's quit is on its way already: stopping it again fails.
    ASSERT_EQ(modules.at(3)->Stop(false), 0);

    // The failed stop of module 3 must not end the round early, or modules after it would keep
    // running.
    manager_->StopModules(true);
    // The objects still exist here, as they are deleted only below.
    for (const auto& [id, module] : modules)
        EXPECT_FALSE(module->IsRunning()) << "module " << id;
    manager_->DeleteModules();
    EXPECT_EQ(Probes().alive.load(), 0);
}

TEST_F(ModuleManagerTest, StartsAndStopsAllModulesRepeatedly)
{
    // Ten rounds, fewer (at least one with and one without a quit) when
    // their time is up, as a loaded machine takes many times longer.
    TestWatchdog dog("start and stop loop");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // The first two rounds run whatever the time, round 0 with a quit and round 1 without; later
    // ones start only while the 40 seconds last.
    for (int round = 0; round < 10 && (round < 2 || std::chrono::steady_clock::now() < end); ++round) {
        ASSERT_EQ(Start(), 0) << "round " << round;
        ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
        for (const auto& entry : Modules())
            EXPECT_TRUE(entry.second->IsRunning());
        // Even rounds ask for permission to quit before stopping, odd rounds stop the manager
        // straight away.
        if (round % 2 == 0) {
            GrantCounter user;
            manager_->Quit(&user);
            ASSERT_TRUE(WaitUntil([&] { return user.grants.load() == 1; }));
        }
        StopManager();
        EXPECT_EQ(Probes().alive.load(), 0);
        // Each round builds its program-wide parts anew, so Start finds the same state as in the
        // first one.
        ImageLib::Destroy();
        MLStringTable::ClearGlobal();
    }
}

TEST_F(ModuleManagerTest, RunningManagerWithNothingToDoUsesNoProcessor)
{
    TestWatchdog dog("idle manager");
    if (kUnderThreadChecker)
        GTEST_SKIP() << "the thread checker's own thread wakes ten times a second";
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(manager_->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
    // No quit was requested, so the first wait ends at once. The Flush round then makes sure that
    // the start messages have passed through the manager before the idle time is measured.
    SettleQuit(0);
    // The manager, its timer and every module thread now wait for work; a
    // thread that polls on a time-out wakes eight times in the two seconds
    // even at a quarter second, one that spins gets processor ticks. Waiting
    // threads do neither, however busy the machine is.
    const IdleInterval idle = QuietestInterval();
    // The figures go into the test report even when the test passes, so that a slow rise can be
    // noticed.
    RecordProperty("wakeUps", static_cast<int>(idle.wakeUps));
    RecordProperty("ticks", static_cast<int>(idle.ticks));
    RecordProperty("busySamples", idle.busySamples);
    EXPECT_TRUE(idle.Idle()) << idle.Describe();
}

TEST_F(ModuleManagerTest, PostedStartLetsQueuedMessagesWaitForTheModuleThreads)
{
    TestWatchdog dog("posted start");
    ASSERT_EQ(Start(), 0);
    // Published before any module thread runs: the messages wait.
    manager_->Broadcast("Flush", nullptr);
    // Called without arguments it only posts the start and does not wait, so the count is awaited
    // below.
    manager_->StartModules();
    // One Flush for each of the twelve modules: none was lost while the threads were not yet
    // running.
    EXPECT_TRUE(WaitUntil([&] { return Probes().flushes.load() == 12; }));
}

}  // namespace
