// The modules' shares of a save while a module is busy: what the user
// accepted is in the file or the save says so and leaves the file; a write
// given up on never lands in the next project; only the module that does
// not answer is named; the start-up's hold of the command line's file ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sendwait.h"
#include "core/threads.h"
#include "framework/modulemanager.h"
#include "framework/projectuser.h"
#include "modules/project/projectmodule.h"
#include "modules/project/projectshares.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/hangguard.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/watchdog.h"

namespace projecttest {
namespace {

using namespace std::chrono_literals;
using namespace moduletest;

// A clock whose time moves only when the test moves it. Its waits look at
// the event in short real slices; past the deadline a wait only polls, as
// the steady clock's does. Stalled tells when a wait of the project
// module's collections (not longer than one) has gone unanswered for a
// while since the time last moved.
class TestClock : public WaitClock {
public:
    int64_t NowMs() override { return m_now.load(); }
    int WaitUntil(Event& event, int64_t deadlineMs) override
    {
        int64_t seen = m_epoch.load();
        int quiet = 0;
        for (int slice = 0; slice < kMostSlices; ++slice) {
            if (m_now.load() >= deadlineMs)
                return event.Enter(0) == 0 ? 0 : 2;
            if (event.Enter(kSliceMs) == 0)
                return 0;
            const int64_t epoch = m_epoch.load();
            if (epoch != seen) {
                seen = epoch;
                quiet = 0;
            }
            if (++quiet == kQuietSlices && deadlineMs - m_now.load() <= ProjectModule::kCollectWaitMs)
                m_stalled.store(epoch);
        }
        return 2;
    }
    void Advance(int ms)
    {
        m_now += ms;
        ++m_epoch;
    }
    bool StalledNow() { return m_stalled.load() == m_epoch.load(); }
    // Waits (bounded) until a collection's wait has stalled since the time
    // last moved.
    bool Stalled()
    {
        for (int round = 0; round < kMostSlices; ++round) {
            if (m_stalled.load() == m_epoch.load())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        }
        return false;
    }

private:
    static constexpr int kSliceMs = 5;
    static constexpr int kQuietSlices = 200;  // a second: longer than a free module takes to answer on a loaded machine
    static constexpr int kMostSlices = 12000;  // a minute of real time
    std::atomic<int64_t> m_now{1000};
    std::atomic<int64_t> m_epoch{0};
    std::atomic<int64_t> m_stalled{-1};
};

// A gate a module's thread waits at; opened at the latest when the test
// ends.
struct Gate {
    std::shared_ptr<Event> event = std::make_shared<Event>();
    ~Gate() { event->Set(); }
    void Open() { event->Set(); }
    // Holds the module's thread from now on, until the gate opens.
    void Hold(ModuleThread* module)
    {
        auto e = event;
        ASSERT_EQ(module->RunOnThread([e] { e->Enter(); }), 0);
    }
};

// A project user with one value at its own place of the project: what it
// holds is written, a new project empties it, a read takes it from the
// document. Its write may be held at a gate (the module stuck inside its
// write), and an accept may hand work on to another user.
class ShareUser : public RecordingProjectUser {
public:
    ShareUser(Journal& journal, std::string path, std::string value)
        : RecordingProjectUser(journal), m_path(std::move(path)), m_value(std::move(value))
    {
    }
    void HandleWriteProject(ZuXMLProject& project) override
    {
        if (auto hook = std::exchange(m_onWrite, nullptr))
            hook();
        if (auto gate = std::exchange(m_writeGate, nullptr))
            gate->Enter();
        m_journal.Add("Write " + std::to_string(GetId()));
        project.SetItemValue(m_path, m_value, nullptr);
    }
    void HandleNewProject() override { m_value.clear(); }
    void HandleReadProject(const ZuXMLProject& project) override { m_value = project.GetItemValue(m_path, nullptr); }

    // A part of an accept that one module hands on to another.
    struct HandOn {
        ShareUser* user;
        std::string value;
    };
    // The user's OK on the module's form, posted as a window posts it; the
    // module hands the rest on to the first of handOns as it accepts, and
    // that one the rest after it in turn.
    void Accept(const std::string& value, std::vector<HandOn> handOns = {})
    {
        RunOnThread([this, value, handOns] {
            m_value = value;
            if (!handOns.empty())
                handOns.front().user->Accept(handOns.front().value, {handOns.begin() + 1, handOns.end()});
        });
    }
    // The next write waits at the gate.
    void HoldNextWrite(const Gate& gate)
    {
        auto e = gate.event;
        RunOnThread([this, e] { m_writeGate = e; });
    }
    // Runs at the next write, on the module's thread.
    void OnNextWrite(std::function<void()> hook)
    {
        RunOnThread([this, hook] { m_onWrite = hook; });
    }
    std::string Value()
    {
        std::string value;
        RunOn(*this, [&] { value = m_value; });
        return value;
    }

private:
    std::string m_path;
    std::string m_value;
    std::shared_ptr<Event> m_writeGate;  // on the module's thread
    std::function<void()> m_onWrite;     // on the module's thread
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ProjectWith(const std::string& share)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n   <USER>\r\n"
           "    <Share _=\""
        + share + "\"/>\r\n   </USER>\r\n  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
}

// The project module with a contact (3), an alarm (6) that hands its event
// part on to the event module (7), and a user of its own (9), on a clock of
// the test's.
class Shares : public ProjectModuleTest {
protected:
    void SetUp() override
    {
        ProjectModuleTest::SetUp();
        ModuleManagerThread::SetLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> g(m_logMutex);
            m_log.push_back(line);
        });
    }
    void TearDown() override
    {
        ProjectModuleTest::TearDown();
        ModuleManagerThread::SetLogHook(nullptr);
    }
    void LinkUsers(bool withSimulator = false)
    {
        StartConsole(withSimulator);
        contacts = new ShareUser(m_journal, "/D/AddressBook/Contact_3/Name", "");
        alarms = new ShareUser(m_journal, "/D/Alarms/Alarm_3/Trigger", "");
        events = new ShareUser(m_journal, "/D/EventHandler/Alarm_3/Job", "");
        Link(3, contacts);
        Link(6, alarms);
        Link(7, events);
        Link(9, new RecordingProjectUser(m_journal));
    }
    void StartProjectModule()
    {
        auto* created = new ProjectModule();
        created->SetWaitClock(&clock);
        Start(created, 1);
    }
    // The first project, saved as the file of the test.
    void StartSaved()
    {
        LinkUsers();
        StartProjectModule();
        Publish();
        m_view.savePath = path;
        Task("SaveProjectAs");
        ASSERT_TRUE(m_journal.With("Box").empty());
        m_journal.Take();
    }
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> g(m_logMutex);
        return std::any_of(m_log.begin(), m_log.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    // Moves the time past the deadline of every collection that stalls,
    // until done says so or the limit of real time has passed; done's last
    // answer.
    bool PushUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int round = 0; round < 100000 && std::chrono::steady_clock::now() < end; ++round) {
            if (done())
                return true;
            if (clock.StalledNow())
                clock.Advance(ProjectModule::kCollectWaitMs);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    std::string DocumentValue(const std::string& at)
    {
        std::string value;
        Run([&] { value = m_module->GetDocument().GetItemValue(at, nullptr); });
        return value;
    }

    TestClock clock;
    ShareUser* contacts = nullptr;
    ShareUser* alarms = nullptr;
    ShareUser* events = nullptr;
    std::string path = m_programDir / "shares.ZuXML";
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// ---------------------------------------------------------------- a busy module

enum class Accepted { Contact, AlarmWithEvent };
enum class BusyModule { Contacts, Alarms, Events };

struct BusyCase {
    const char* name;
    Accepted accepted;
    BusyModule busy;
    int busyMs;
};

class BusySave : public Shares, public ::testing::WithParamInterface<BusyCase> { };

// The user accepts an edit and saves at once while one module's thread is
// busy: the save waits for it up to its deadline and writes the file with
// the edit (and what the alarm handed on to the event module); a module
// busy for longer is named in the box and the file stays as it was. Never a
// file without the edit.
TEST_P(BusySave, TheFileHoldsTheAcceptedEditOrTheBoxSaysItWasNotSaved)
{
    const BusyCase& c = GetParam();
    TestWatchdog dog("busy save");
    StartSaved();
    const std::string before = ReadText(path);
    ASSERT_FALSE(before.empty());

    ShareUser* busy = c.busy == BusyModule::Contacts ? contacts : c.busy == BusyModule::Alarms ? alarms : events;
    Gate gate;
    gate.Hold(busy);
    if (c.accepted == Accepted::Contact)
        contacts->Accept("Anna");
    else
        alarms->Accept("Variable", {{events, "Alarm_3 job"}});
    m_module->OnTask("SaveProject", std::string());

    ASSERT_TRUE(clock.Stalled());
    clock.Advance(c.busyMs);
    const bool inTime = c.busyMs < ProjectModule::kCollectWaitMs;
    if (inTime) {
        ASSERT_TRUE(clock.Stalled());
        gate.Open();
    } else {
        ASSERT_TRUE(m_journal.WaitFor("Box SaveModuleNotAnswering: " + std::to_string(busy->GetId())));
        gate.Open();
    }
    Run([] {});

    const std::string after = ReadText(path);
    if (inTime) {
        EXPECT_TRUE(m_journal.With("Box").empty());
        EXPECT_FALSE(Changed());
        if (c.accepted == Accepted::Contact) {
            EXPECT_NE(after.find("<Contact_3>\r\n     <Name _=\"Anna\"/>"), std::string::npos) << after;
        } else {
            EXPECT_NE(after.find("<Alarm_3>\r\n     <Trigger _=\"Variable\"/>"), std::string::npos) << after;
            EXPECT_NE(after.find("<Alarm_3>\r\n     <Job _=\"Alarm_3 job\"/>"), std::string::npos) << after;
        }
    } else {
        EXPECT_EQ(m_journal.With("Box"),
                  std::vector<std::string>{"Box SaveModuleNotAnswering: " + std::to_string(busy->GetId())});
        EXPECT_EQ(after, before);
        // Free again, the module answers the next save, which writes the
        // edit.
        m_journal.Take();
        Task("SaveProject");
        EXPECT_TRUE(m_journal.With("Box").empty());
        const std::string again = ReadText(path);
        EXPECT_NE(again.find(c.accepted == Accepted::Contact ? "<Name _=\"Anna\"/>" : "<Job _=\"Alarm_3 job\"/>"),
                  std::string::npos)
            << again;
    }
}

std::vector<BusyCase> BusyCases()
{
    std::vector<BusyCase> cases;
    const struct {
        const char* name;
        Accepted accepted;
        BusyModule busy;
    } kinds[] = {
        {"ContactWithTheAddressBookBusy", Accepted::Contact, BusyModule::Contacts},
        {"AlarmWithTheAlarmModuleBusy", Accepted::AlarmWithEvent, BusyModule::Alarms},
        {"AlarmWithTheEventModuleBusy", Accepted::AlarmWithEvent, BusyModule::Events},
    };
    static std::vector<std::string> names;
    names.reserve(16);
    for (const auto& kind : kinds)
        for (int seconds : {5, 12, 15, 25}) {
            names.push_back(std::string(kind.name) + "For" + std::to_string(seconds) + "s");
            cases.push_back({names.back().c_str(), kind.accepted, kind.busy, seconds * 1000});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shares, BusySave, ::testing::ValuesIn(BusyCases()),
                         [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// Work handed on twice: the user's OK in the first module hands a part on
// to the second, whose work hands the last part on to the address book
// (3), before both in module-id order.
struct HandOnCase {
    const char* name;
    int first;
    int second;
};

class HandedOnTwice : public Shares, public ::testing::WithParamInterface<HandOnCase> { };

// The first module takes the OK only after the save's first round was
// handed to every module, the second takes its part only after it answered
// that round: the last part comes to the address book long after its
// rounds were handed over, and is in the file all the same.
TEST_P(HandedOnTwice, ReachesTheFileAlsoInAModuleBeforeTheOneItBeganIn)
{
    const HandOnCase& c = GetParam();
    TestWatchdog dog("handed on twice");
    StartSaved();
    auto user = [&](int id) { return id == 3 ? contacts : id == 6 ? alarms : events; };
    auto saved = [](int id) {
        return id == 3 ? "<Name _=\"Anna\"/>" : id == 6 ? "<Trigger _=\"Variable\"/>" : "<Job _=\"Alarm_3 job\"/>";
    };
    auto value = [](int id) { return id == 3 ? "Anna" : id == 6 ? "Variable" : "Alarm_3 job"; };
    ShareUser* first = user(c.first);
    ShareUser* second = user(c.second);
    Gate firstBusy;
    Gate secondBusy;
    firstBusy.Hold(first);
    first->Accept(value(c.first), {{second, value(c.second)}, {contacts, value(3)}});
    m_module->OnTask("SaveProject", std::string());

    ASSERT_TRUE(clock.Stalled());  // the first round waits for the first module
    RunOn(*second, [] {});         // the second has answered that round
    secondBusy.Hold(second);
    firstBusy.Open();
    clock.Advance(0);              // what stalls now is a wait of its own
    ASSERT_TRUE(clock.Stalled());  // the save waits for the second module
    secondBusy.Open();
    Run([] {});

    EXPECT_TRUE(m_journal.With("Box").empty());
    EXPECT_FALSE(Changed());
    const std::string after = ReadText(path);
    for (int id : {c.first, c.second, 3})
        EXPECT_NE(after.find(saved(id)), std::string::npos) << saved(id) << "\n" << after;
}

INSTANTIATE_TEST_SUITE_P(Shares, HandedOnTwice,
                         ::testing::Values(HandOnCase{"FromTheAlarmsOverTheEvents", 6, 7},
                                           HandOnCase{"FromTheEventsOverTheAlarms", 7, 6}),
                         [](const ::testing::TestParamInfo<HandOnCase>& info) { return std::string(info.param.name); });

// Where the event module (7) sticks during a save: inside its write, or
// busy with other work when its write is handed over.
enum class StuckAt { InItsWrite, BeforeItsWrite };

class OneStuckWriter : public Shares, public ::testing::WithParamInterface<StuckAt> { };

// The writes before the stuck module are in, the ones after it are not
// asked (the document takes the shares in module-id order); the box names
// the stuck module alone and the file stays as it was. Once free, a write
// under way ends, one still queued is dropped, and no module after it
// writes for the given-up save; the next save is whole.
TEST_P(OneStuckWriter, IsTheOnlyModuleNamed)
{
    TestWatchdog dog("one stuck writer");
    StartSaved();
    const std::string before = ReadText(path);
    Gate gate;
    if (GetParam() == StuckAt::InItsWrite)
        events->HoldNextWrite(gate);
    else
        alarms->OnNextWrite([&] { gate.Hold(events); });
    contacts->Accept("Anna");
    alarms->Accept("Variable", {{events, "Alarm_3 job"}});
    m_module->OnTask("SaveProject", std::string());
    for (const char* line : {"Write 3", "Write 6"})
        ASSERT_TRUE(m_journal.WaitFor(line)) << line;
    ASSERT_TRUE(clock.Stalled());
    clock.Advance(ProjectModule::kCollectWaitMs);
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box SaveModuleNotAnswering: 7"});
    EXPECT_EQ(ReadText(path), before);
    EXPECT_TRUE(Logged("module 7 did not answer its write"));
    for (const char* id : {"module 3 ", "module 6 ", "module 9 "})
        EXPECT_FALSE(Logged(id)) << id;

    gate.Open();
    RunOn(*events, [] {});
    RunOn(*m_manager.modules.at(9), [] {});
    const std::vector<std::string> late = m_journal.Take();
    EXPECT_EQ(std::count(late.begin(), late.end(), "Write 7"), GetParam() == StuckAt::InItsWrite ? 1 : 0);
    EXPECT_EQ(std::count(late.begin(), late.end(), "Write 9"), 0) << "a write came after the save was given up";
    if (GetParam() == StuckAt::BeforeItsWrite) {
        EXPECT_TRUE(Logged("module 7 wrote after its collection was given up; dropped"));
    }
    Task("SaveProject");
    EXPECT_TRUE(m_journal.With("Box").empty());
    const std::string after = ReadText(path);
    EXPECT_NE(after.find("<Name _=\"Anna\"/>"), std::string::npos) << after;
    EXPECT_NE(after.find("<Job _=\"Alarm_3 job\"/>"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Shares, OneStuckWriter, ::testing::Values(StuckAt::InItsWrite, StuckAt::BeforeItsWrite),
                         [](const ::testing::TestParamInfo<StuckAt>& info) {
                             return std::string(info.param == StuckAt::InItsWrite ? "InItsWrite" : "BeforeItsWrite");
                         });

// The users of Shares with definitions of their own, as the bundle's
// modules have them: the address book (3), the alarms (6) and the events
// (7).
struct NamedCase {
    const char* name;
    bool inItsWrite;  // the events stuck in their write, else the address book and the events busy before the save
    const char* box;
};

class NamedShares : public Shares, public ::testing::WithParamInterface<NamedCase> {
protected:
    void SetUp() override
    {
        Shares::SetUp();
        const std::string bundle = "<BundleDef>"
                                   "<ModuleDef ModuleId=\"3\" Class=\"AddressBookModule\"/>"
                                   "<ModuleDef ModuleId=\"6\" Class=\"AlarmModule\"/>"
                                   "<ModuleDef ModuleId=\"7\" Class=\"EventModule\"/>"
                                   "</BundleDef>";
        for (int id : {3, 6, 7})
            m_manager.defs[id] = ModuleDefOf(bundle, id);
    }
};

// The box names the modules that did not answer by their names, in
// module-id order.
TEST_P(NamedShares, TheBoxNamesTheModulesThatDidNotAnswer)
{
    const NamedCase& c = GetParam();
    TestWatchdog dog("named modules");
    StartSaved();
    Gate gate;
    if (c.inItsWrite) {
        events->HoldNextWrite(gate);
    } else {
        gate.Hold(events);
        gate.Hold(contacts);
    }
    alarms->Accept("Variable", {{events, "Alarm_3 job"}});
    m_module->OnTask("SaveProject", std::string());
    ASSERT_TRUE(clock.Stalled());
    clock.Advance(ProjectModule::kCollectWaitMs);
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{std::string("Box SaveModuleNotAnswering: ") + c.box});
}

INSTANTIATE_TEST_SUITE_P(Shares, NamedShares,
                         ::testing::Values(NamedCase{"InItsWrite", true, "Events"},
                                           NamedCase{"InTheirRounds", false, "Address Book, Events"}),
                         [](const ::testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

// An upload with a module stuck: the device would get a project without
// its share; the upload is refused, names that module and sends nothing.
TEST_F(Shares, AnUploadWithoutAModulesShareIsRefused)
{
    TestWatchdog dog("upload with a stuck module");
    LinkUsers(true);
    StartProjectModule();
    Publish();
    Connect();
    Run([&] { m_module->SetAllValid(true); });
    Gate gate;
    gate.Hold(contacts);
    contacts->Accept("Anna");
    m_journal.Take();
    m_module->OnTask("Upload", std::string());
    ASSERT_TRUE(PushUntil([&] { return !m_journal.With("Box").empty(); }, kHangGuard));
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box UploadModuleNotAnswering: 3"});
    for (const SimRequest& r : m_sim->Recorder().All())
        EXPECT_TRUE(r.command != "Set" && r.command != "SetConfig") << r.command << " reached the device";
}

// ---------------------------------------------------------------- the load generation

// A write asked for one generation of the document begins only while the
// document is of it; a write refused is not under way, so the next
// replacement does not wait for it.
TEST(ShareGate, AWriteOfAnEarlierGenerationIsRefused)
{
    TestWatchdog dog("share gate generations");
    ShareGate gate;
    const uint64_t first = gate.Generation();
    ASSERT_TRUE(gate.Enter(first));
    gate.Leave();
    gate.Retire();
    const uint64_t second = gate.Generation();
    EXPECT_NE(second, first);
    EXPECT_FALSE(gate.Enter(first));
    gate.Retire();
    EXPECT_FALSE(gate.Enter(first));
    EXPECT_FALSE(gate.Enter(second));
    const uint64_t third = gate.Generation();
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
    ASSERT_TRUE(gate.Enter(third));
    gate.Leave();
}

// The replacement of the document waits for a write already under way (it
// ends only after the write has left), and a write of the old generation
// that begins while it waits is refused: the generation has moved on
// before the wait.
TEST(ShareGate, TheReplacementWaitsForTheWriteUnderWay)
{
    TestWatchdog dog("share gate replacement");
    ShareGate gate;
    const uint64_t asked = gate.Generation();
    ASSERT_TRUE(gate.Enter(asked));  // the write under way, on this thread
    std::atomic<bool> left{false};
    bool leftBeforeItEnded = false;
    Event replaced;
    std::thread replacement([&] {
        gate.Retire();
        leftBeforeItEnded = left.load();
        replaced.Set();
    });
    const bool moved = WaitUntil([&] { return gate.Generation() != asked; });
    const bool lateWriteBegan = gate.Enter(asked);
    // Time for a replacement that does not wait to end (one that waits
    // ends only after the write has left).
    replaced.Enter(200);
    left = true;
    gate.Leave();
    if (lateWriteBegan)
        gate.Leave();
    replacement.join();
    EXPECT_TRUE(moved) << "the replacement did not move the generation on before it waited";
    EXPECT_FALSE(lateWriteBegan) << "a write of the replaced document began";
    EXPECT_TRUE(leftBeforeItEnded) << "the replacement ended while a write was under way";
}

// ---------------------------------------------------------------- the next project

enum class Replacement { Open, NewProject, CommandLine, Download };
enum class Stuck { BeforeItsWrite, InItsWrite };

struct NextCase {
    const char* name;
    Replacement replacement;
    Stuck stuck;
};

class NextProject : public Shares, public ::testing::WithParamInterface<NextCase> { };

// The module (9) holds a's value and is stuck past the deadline while the
// project is replaced; once free, it holds the new project's value, the
// document holds nothing of a, and the next save writes only the new one.
TEST_P(NextProject, AWriteGivenUpOnNeverLandsInIt)
{
    const NextCase& c = GetParam();
    TestWatchdog dog("write given up on");
    const std::string a = m_programDir / "a.ZuXML";
    const std::string b = m_programDir / "b.ZuXML";
    {
        std::ofstream(a, std::ios::binary) << ProjectWith("from A");
        std::ofstream(b, std::ios::binary) << ProjectWith("from B");
    }
    const std::string share = "/D/USER/Share";
    Gate gate;
    std::string expected
        = c.replacement == Replacement::Open || c.replacement == Replacement::CommandLine ? "from B" : "";
    StartConsole(c.replacement == Replacement::Download);
    Link(3, new RecordingProjectUser(m_journal));
    auto* user = new ShareUser(m_journal, share, c.replacement == Replacement::CommandLine ? "from A" : "");
    Link(9, user);
    auto stick = [&] {
        if (c.stuck == Stuck::BeforeItsWrite)
            gate.Hold(user);
        else
            user->HoldNextWrite(gate);
    };

    if (c.replacement == Replacement::CommandLine) {
        // Stuck from the start: the start-up's collection gives up on it.
        stick();
        std::atomic<bool> started{false};
        std::thread mover([&] { PushUntil([&] { return started.load(); }, kHangGuard); });
        StartProjectModule();
        started = true;
        mover.join();
        m_module->LoadProjectText(b, ProjectWith("from B"));
        Run([] {});
        m_journal.Take();
        m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    } else {
        StartProjectModule();
        Publish();
        if (c.replacement == Replacement::Download)
            Connect();
        Task("RecentFiles", a);
        ASSERT_EQ(user->Value(), "from A");
        m_journal.Take();
        stick();
        m_view.openPath = b;
        for (const char* key : {"ProjectModifyLoadProject", "ProjectModifyNewProject", "ProjectModifyDownload"})
            m_view.AnswerBox(key, UIModuleThread::AnswerNo);
        m_module->OnTask(c.replacement == Replacement::Open             ? "LoadProject"
                             : c.replacement == Replacement::NewProject ? "NewProject"
                                                                        : "Download",
                         std::string());
    }
    // The time moves on past every deadline until the new project has
    // reached the modules before the stuck one: it is then in place while
    // the module is still stuck. A write under way is waited for before
    // the project is replaced. The module is given up on first, however
    // slow the machine.
    ASSERT_TRUE(PushUntil([&] { return Logged("module 9 did not"); }, kHangGuard));
    const bool replaced = PushUntil([&] { return !m_journal.With("New 3").empty(); },
                                    c.stuck == Stuck::BeforeItsWrite ? kHangGuard : std::chrono::milliseconds(2000));
    EXPECT_EQ(replaced, c.stuck == Stuck::BeforeItsWrite);
    gate.Open();
    if (c.replacement == Replacement::Download) {
        ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    }
    Run([] {});
    Run([] {});

    // With a share missing the changes are not known: the user was asked.
    if (c.replacement != Replacement::CommandLine) {
        EXPECT_EQ(m_journal.With("Box ProjectModify").size(), 1u);
    }
    EXPECT_EQ(user->Value(), expected);
    EXPECT_EQ(DocumentValue(share), expected);
    const std::string saved = m_programDir / "next.ZuXML";
    m_view.savePath = saved;
    m_journal.Take();
    Task("SaveProjectAs");
    EXPECT_TRUE(m_journal.With("Box").empty());
    const std::string text = ReadText(saved);
    EXPECT_EQ(text.find("from A"), std::string::npos) << text;
    if (!expected.empty()) {
        EXPECT_NE(text.find("<Share _=\"from B\"/>"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, NextProject,
    ::testing::Values(NextCase{"OpenBeforeItsWrite", Replacement::Open, Stuck::BeforeItsWrite},
                      NextCase{"OpenInItsWrite", Replacement::Open, Stuck::InItsWrite},
                      NextCase{"NewProjectBeforeItsWrite", Replacement::NewProject, Stuck::BeforeItsWrite},
                      NextCase{"NewProjectInItsWrite", Replacement::NewProject, Stuck::InItsWrite},
                      NextCase{"CommandLineBeforeItsWrite", Replacement::CommandLine, Stuck::BeforeItsWrite},
                      NextCase{"CommandLineInItsWrite", Replacement::CommandLine, Stuck::InItsWrite},
                      NextCase{"DownloadBeforeItsWrite", Replacement::Download, Stuck::BeforeItsWrite},
                      NextCase{"DownloadInItsWrite", Replacement::Download, Stuck::InItsWrite}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the command line's file

// The project module with one user (9) and the command line's file b, its
// text handed over before the console came.
class CommandLine : public Shares {
protected:
    void StartHeld()
    {
        StartConsole(false);
        user = new ShareUser(m_journal, "/D/USER/Share", "");
        Link(9, user);
        StartProjectModule();
        m_module->LoadProjectText(b, ProjectWith("from B"));
        Run([] {});
        m_journal.Take();
    }
    ShareUser* user = nullptr;
    std::string b = m_programDir / "b.ZuXML";
};

// While the file waits for a console that does not come, Quit still quits,
// and the hold ends at its deadline: the file is merged without the
// console and the task held for it runs on it; a console that comes later
// replaces nothing.
TEST_F(CommandLine, TheHoldForTheConsoleGivesWayToQuitAndEndsAtItsDeadline)
{
    TestWatchdog dog("hold");
    StartHeld();
    const std::string saved = m_programDir / "early.ZuXML";
    m_view.savePath = saved;
    Task("SaveProjectAs");
    EXPECT_FALSE(std::filesystem::exists(saved)) << "a Save As before the merge wrote the start-up's project";
    Task("QuitApp");
    EXPECT_EQ(m_journal.With("Quit"), std::vector<std::string>{"Quit"});
    // The window's close asks the modules; the project module agrees.
    m_module->RequestQuit(5);
    Run([] {});
    EXPECT_EQ(m_journal.With("QuitAnswer"), std::vector<std::string>{"QuitAnswer yes 5"});

    clock.Advance(StartupHold::kHoldWaitMs);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + b + "|b.ZuXML|recent"));
    Run([] {});
    EXPECT_TRUE(Logged("no console after 60 s"));
    EXPECT_EQ(user->Value(), "from B");
    const std::string text = ReadText(saved);
    EXPECT_NE(text.find("<Share _=\"from B\"/>"), std::string::npos) << text;

    m_journal.Take();
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    Run([] {});
    Run([] {});
    EXPECT_TRUE(m_journal.With("SetDocument New Project").empty());
    EXPECT_EQ(user->Value(), "from B");
}

// The hold's deadline counts from the first text: a second text that comes
// later is held with it and does not move the deadline; at the deadline the
// later file is the project. An edit the user made meanwhile is asked about
// first, as Open asks: No gives the file, Cancel keeps the edit as a
// project of its own, untitled, saved by Save As and asked about at Quit.
struct HoldCase {
    const char* name;
    bool edited;
    int answer;  // to "ProjectModifyLoadProject"
    bool fileTaken;
};

class HoldDeadline : public CommandLine, public ::testing::WithParamInterface<HoldCase> { };

TEST_P(HoldDeadline, CountsFromTheFirstTextAndAsksAboutAnEditMadeMeanwhile)
{
    const HoldCase& c = GetParam();
    TestWatchdog dog("hold deadline");
    StartHeld();
    const std::string later = m_programDir / "c.ZuXML";
    clock.Advance(40000);
    m_module->LoadProjectText(later, ProjectWith("from C"));
    Run([] {});
    if (c.edited)
        user->Accept("edited");
    m_view.AnswerBox("ProjectModifyLoadProject", c.answer);
    clock.Advance(StartupHold::kHoldWaitMs - 40000 - 1);
    Run([] {});
    Run([] {});
    EXPECT_TRUE(m_journal.With("SetDocument").empty()) << "taken up before the deadline";
    EXPECT_TRUE(m_journal.With("Box").empty());
    clock.Advance(1);
    ASSERT_TRUE(PushUntil([&] { return !m_journal.With("SetDocument").empty(); }, kHangGuard));
    Run([] {});
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"),
              c.edited ? std::vector<std::string>{"Box ProjectModifyLoadProject"} : std::vector<std::string>{});
    if (c.fileTaken) {
        EXPECT_EQ(user->Value(), "from C");
        EXPECT_EQ(FileName(), later);
        return;
    }
    EXPECT_EQ(user->Value(), "edited");
    EXPECT_EQ(FileName(), "New Project (not saved)");
    EXPECT_TRUE(m_view.MenuEnabled("SaveProjectAs"));
    const std::string saved = m_programDir / "kept.ZuXML";
    m_view.savePath = saved;
    Task("SaveProjectAs");
    EXPECT_NE(ReadText(saved).find("<Share _=\"edited\"/>"), std::string::npos) << ReadText(saved);
    user->Accept("edited again");
    m_journal.Take();
    m_module->RequestQuit(5);
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box ProjectModifyQuitApp"});
}

INSTANTIATE_TEST_SUITE_P(Shares, HoldDeadline,
                         ::testing::Values(HoldCase{"Unedited", false, UIModuleThread::AnswerNo, true},
                                           HoldCase{"EditedAndGivenUp", true, UIModuleThread::AnswerNo, true},
                                           HoldCase{"EditedAndKept", true, MsgBoxCancelResult, false}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// A command-line file that is no project leaves the program as a start
// without a file: the box, then the start-up's new project, which Save As
// writes and Quit asks about once edited.
TEST_F(CommandLine, AFileThatIsNoProjectLeavesTheStartUpsNewProject)
{
    TestWatchdog dog("no project on the command line");
    StartConsole(false);
    user = new ShareUser(m_journal, "/D/USER/Share", "");
    Link(9, user);
    StartProjectModule();
    m_module->LoadProjectText(m_programDir / "notes.ZuXML", "Notes of the site visit");
    Run([] {});
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument New Project (not saved)|New Project (not saved)"));
    Run([] {});
    const std::vector<std::string> boxes = m_journal.With("Box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Box ErrorLoadingProject: Internal error code: ", 0), 0u) << boxes[0];
    EXPECT_TRUE(m_view.MenuEnabled("SaveProjectAs"));
    user->Accept("edited");
    m_journal.Take();
    m_module->RequestQuit(5);
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box ProjectModifyQuitApp"});
    const std::string saved = m_programDir / "new.ZuXML";
    m_view.savePath = saved;
    Task("SaveProjectAs");
    EXPECT_NE(ReadText(saved).find("<Share _=\"edited\"/>"), std::string::npos) << ReadText(saved);
}

struct AskCase {
    const char* name;
    const char* task;
    bool edited;
    bool savedFirst;
    const char* box;  // asked, else nothing
};

class CommandLineChanges : public CommandLine, public ::testing::WithParamInterface<AskCase> { };

// The command line's file, merged, is a project of its own that counts as
// changed until it is saved: a new project or another file asks before it
// replaces it (the question cancelled keeps the edit); once saved and
// untouched, nothing is asked.
TEST_P(CommandLineChanges, AreAskedAboutBeforeTheProjectIsReplaced)
{
    const AskCase& c = GetParam();
    TestWatchdog dog("command line changes");
    StartHeld();
    m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + b + "|b.ZuXML|recent"));
    Run([] {});
    if (c.savedFirst) {
        Task("SaveProject");
        ASSERT_TRUE(m_journal.With("Box").empty());
    }
    if (c.edited)
        user->Accept("edited");
    m_view.openPath = m_programDir / "other.ZuXML";
    std::ofstream(m_view.openPath, std::ios::binary) << ProjectWith("other");
    m_journal.Take();
    Task(c.task);
    if (c.box[0] != '\0') {
        EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{std::string("Box ") + c.box});
        EXPECT_EQ(user->Value(), c.edited ? "edited" : "from B");
        EXPECT_EQ(FileName(), b);
    } else {
        EXPECT_TRUE(m_journal.With("Box").empty());
        EXPECT_NE(FileName(), b);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, CommandLineChanges,
    ::testing::Values(AskCase{"NewProjectAfterAnEdit", "NewProject", true, false, "ProjectModifyNewProject"},
                      AskCase{"NewProjectUnsaved", "NewProject", false, false, "ProjectModifyNewProject"},
                      AskCase{"NewProjectAfterAnEditOfTheSavedFile", "NewProject", true, true,
                              "ProjectModifyNewProject"},
                      AskCase{"NewProjectOnTheSavedFile", "NewProject", false, true, ""},
                      AskCase{"OpenAfterAnEdit", "LoadProject", true, false, "ProjectModifyLoadProject"},
                      AskCase{"OpenOnTheSavedFile", "LoadProject", false, true, ""}),
    [](const ::testing::TestParamInfo<AskCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace projecttest
