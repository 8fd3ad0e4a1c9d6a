// The connections module with its real console against the simulated device
// (pseudo-terminal and TCP on loopback), on a scaled clock.  The windows are
// recording fakes: the form keeps what the module showed, enabled and wrote,
// the view records every message box and answers it from a script.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/zuvoconsole.h"
#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/moduledef.h"
#include "framework/modulemanagerif.h"
#include "framework/settingsfile.h"
#include "framework/taskdef.h"
#include "modules/project/connectionsmodule.h"
#include "platform/portlist.h"
#include "simulator/devicesimulator.h"
#include "tests/support/consolesim.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/watchdog.h"

namespace conntest {

using namespace std::chrono_literals;

// Start ties this port to the simulator's pseudo-terminal path and lists it in the port source by
// its name "COM7", so the constant and that text must change together.
constexpr EComPort kPort = COM7;      // the simulated device's pseudo-terminal
constexpr EComPort kNoDevice = COM9;  // a port without a device behind it

using moduletest::RecordingForm;

// Keeps just the last state set for each task. The module sets it on its own thread while the test
// reads it from another, hence the lock on both sides.
class RecordingTasks : public TaskIf {
public:
    int SetTasks(TaskUserIf*, const TaskDef*) override { return 0; }
    int UpdateLayout() override { return 0; }
    int SetDetail(const std::string&, const MLString&, bool) override { return 0; }
    int EnableTask(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        enabled[id] = on;
        return 0;
    }
    int SetValidState(FormItem::EValideState) override { return 0; }
    int SetInvalidCounts(InvalidCountMap) override { return 0; }
    bool Enabled(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        // An id that was not set yet reads as false and is added to the map, so false can mean
        // "switched off" or "not mentioned". The insertion is also why a mere query needs the
        // lock.
        return enabled[id];
    }

private:
    std::mutex m;
    std::map<std::string, bool> enabled;
};

// One message box as the module asked for it.
struct ShownBox {
    std::string key;
    unsigned flags = 0;
    std::string button;  // the single button's key, empty for the standard buttons
};

// Hands the module pointers to its own form and tasks members, so the view has to outlive the
// module. The list, log, XML view and info bar calls report success but give out a null pointer.
class RecordingView : public UserInterfaceIf {
public:
    int ModuleReady(UIModuleIf*) override
    {
        // A promise can be fulfilled once; a second call on the same view would throw. A new
        // module therefore needs a new view, which Restart makes.
        ready.set_value();
        return 0;
    }
    int ApplyConnectDelays(ZuvoConsoleIf* console) override
    {
        // Records whether a console was passed at all, not which one; it is atomic because the
        // test reads it without the lock.
        delaysApplied = console != nullptr;
        return 0;
    }
    int Redraw() override { return 0; }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        out = &form;
        return 0;
    }
    int ShowForm(FormIf*) override { return 0; }
    int CreateTaskWnd(TaskIf*& out) override
    {
        out = &tasks;
        return 0;
    }
    int ShowTasks(int, TaskIf*) override { return 0; }
    int CreateListWnd(ListIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowList(ListIf*) override { return 0; }
    int CreateLogWindow(LogIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowLog(int, LogIf*) override { return 0; }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowXmlView(int, XmlViewIf*) override { return 0; }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        // Answers as if the user had cancelled, and leaves the path argument as it was. The save
        // and the edit dialog do the same.
        ok = false;
        return 0;
    }
    int FileSaveDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        ok = false;
        return 0;
    }
    int EditValueDialog(bool& ok, long long, long long, std::string&) override
    {
        ok = false;
        return 0;
    }
    int UpdateRecentFiles() override { return 0; }
    int EnableMenuTask(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        // Kept apart from the states in RecordingTasks, so a test can check that the menu and the
        // task window agree on the same id.
        menu[id] = on;
        return 0;
    }
    int CheckMenuTask(const std::string&, bool) override { return 0; }
    int ShowAbout() override { return 0; }
    int ShowOptions(ZuvoConsoleIf*, int, TaskUserIf*) override { return 0; }
    int MessageBoxWithCaption(const std::string& key, const std::string& button, unsigned flags, int& result) override
    {
        // The box has one button, so OK is the default answer; a scripted answer for the key still
        // goes before it.
        result = Show({key, flags, button}, MsgBoxOkResult);
        return 0;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        result = Show({key, flags, std::string()}, defaultAnswer);
        return 0;
    }
    int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) override
    {
        // The answer is dropped, but the box takes the same path as the others: it is recorded, it
        // uses up a scripted answer of its key, and the hook has run before this returns.
        Show({key, flags, std::string()}, defaultAnswer);
        return 0;
    }
    int SetTitle(const MLString&, const MLString&) override { return 0; }
    int SetDocument(const std::string&, const std::string&, bool) override { return 0; }
    int GetInfoBar(InfoIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ActivateModule(UIModuleIf*) override { return 0; }
    int ShowModule(UIModuleIf*, bool) override { return 0; }
    int SelectModuleIcon(int) override { return 0; }
    int SwitchToModule(int) override { return 0; }
    int SetInvalidCount(int, int) override { return 0; }
    int BeginWaitCursor() override { return 0; }
    int EndWaitCursor() override { return 0; }
    int ShellOpen(const std::string&) override { return 0; }

    // The answer to the next box of that key (else the box's default).
    void Answer(const std::string& key, int answer)
    {
        std::lock_guard<std::mutex> g(m);
        // Answers of one key queue up: after two calls the first box gets the first answer, the
        // second box the second, and a third box falls back to its default.
        answers[key].push_back(answer);
    }
    // Runs on the module's thread while the box of that key is up.
    void OnBox(std::function<void(const std::string&)> hook)
    {
        std::lock_guard<std::mutex> g(m);
        // One hook serves all boxes: it is handed the key of each and has to pick out its own. A
        // later call replaces it, and an empty function switches it off.
        boxHook = std::move(hook);
    }
    // Returns a copy, so the caller can index and compare at leisure while the module adds further
    // boxes.
    std::vector<ShownBox> Boxes()
    {
        std::lock_guard<std::mutex> g(m);
        return boxes;
    }
    std::vector<std::string> BoxKeys()
    {
        std::vector<std::string> keys;
        // Boxes takes the lock itself. Holding it here as well would deadlock, since a std::mutex
        // cannot be locked twice by one thread.
        for (const ShownBox& b : Boxes())
            keys.push_back(b.key);
        return keys;
    }
    bool Menu(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        return menu[id];
    }

    RecordingForm form;
    RecordingTasks tasks;
    std::promise<void> ready;
    std::atomic<bool> delaysApplied{false};

private:
    // All three message box calls end here. The box is recorded and its answer taken under the
    // lock before the hook runs, so a hook already finds the box in Boxes, while an answer it
    // scripts for the same key serves the next box, not this one.
    int Show(const ShownBox& box, int defaultAnswer)
    {
        // The hook is copied under the lock and called after the lock is released; otherwise a
        // hook that calls Answer, Boxes or Menu would wait for itself.
        std::function<void(const std::string&)> hook;
        int answer = defaultAnswer;
        {
            std::lock_guard<std::mutex> g(m);
            boxes.push_back(box);
            hook = boxHook;
            auto it = answers.find(box.key);
            if (it != answers.end() && !it->second.empty()) {
                answer = it->second.front();
                it->second.pop_front();
            }
        }
        if (hook)
            hook(box.key);
        return answer;
    }

    std::mutex m;
    std::vector<ShownBox> boxes;
    std::map<std::string, std::deque<int>> answers;
    std::function<void(const std::string&)> boxHook;
    std::map<std::string, bool> menu;
};

// A module linked as a connection user: counts the reports.
class CountingUser : public ModuleThread, public ConnectionUserIf {
public:
    int OnConnected() override
    {
        ++connected;
        return 0;
    }
    std::atomic<int> connected{0};
};

// The manager as the module sees it: the linked modules by id, and the
// broadcast that reaches every module.
class FakeManager : public LinkedModulesManager {
public:
    int Broadcast(std::string name, PublicObject* object) override
    {
        // The name is recorded without a lock, so a test should read the list after a Sync, when
        // the module's thread is done with its start.
        broadcasts.push_back(name);
        // Reaches each entry of the map, the broadcasting module included when it is entered
        // there, as Start does.
        for (auto& [id, module] : modules)
            module->AnnouncePublicObject(name, object);
        return 0;
    }
    int QuitAnswer(bool, int) override { return 0; }

    std::vector<std::string> broadcasts;
};

// The console's monitor: the transactions in order and every byte sent.
class RecordingMonitor : public ZuvoConsoleMonitorIf {
public:
    void OnModemLines(std::string) override { }
    void OnConnected(bool, std::string) override { }
    void OnDisconnected() override { }
    // Bytes are appended to one text per direction, so the chunks they came in are lost; tests
    // compare or search the whole stream.
    void OnTraffic(bool received, std::string bytes) override
    {
        std::lock_guard<std::mutex> g(m);
        (received ? in : out) += bytes;
    }
    void OnTransactionBegin(MLString title) override
    {
        std::lock_guard<std::mutex> g(m);
        // Stores the key and not the translated text, so what tests compare does not depend on the
        // language.
        titles.push_back(title.GetKey());
        open = true;
    }
    void OnTransactionEnd() override { Close(); }
    void OnTransactionConflict(MLString, MLString) override { }
    // A timeout or an abort ends the transaction just as a normal end does. Without these calls
    // open would stay true and a test waiting on Settled would run into its time limit.
    void OnTransactionTimeout() override { Close(); }
    void OnAnswerTimerStarted(int) override { }
    void OnAnswerTimerStopped() override { }
    void OnTransactionAborted() override { Close(); }
    void OnDeviceError(ErrorFrame) override { }
    void OnConsoleError(ErrorFrame) override { }
    void OnFailure() override { }

    std::vector<std::string> Titles()
    {
        std::lock_guard<std::mutex> g(m);
        return titles;
    }
    // Transactions begun so far, and none held now.
    bool Settled(std::size_t count)
    {
        std::lock_guard<std::mutex> g(m);
        // Both halves are needed: the count alone is already reached while the transaction still
        // runs, and "none open" alone is true before it has begun.
        return titles.size() >= count && !open;
    }
    // Forgets the titles and the traffic but leaves open alone, so a transaction held across the
    // call still counts as held.
    void Clear()
    {
        std::lock_guard<std::mutex> g(m);
        titles.clear();
        in.clear();
        out.clear();
    }
    std::string Sent()
    {
        std::lock_guard<std::mutex> g(m);
        return out;
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> g(m);
        return in;
    }

private:
    void Close()
    {
        std::lock_guard<std::mutex> g(m);
        open = false;
    }
    std::mutex m;
    std::vector<std::string> titles;
    bool open = false;
    std::string in, out;
};

// A console user of the test's own.
class ProbeUser : public ZuvoConsoleUserAdaptor<1> {
public:
    void OnTransactionFailed(MLString, ErrorFrame) override { }
};

// Ports of the machine as the test lays them out.
class TestPorts : public PortSourceIf {
public:
    // A listed port is reported as RS232. For any other name the answer is false and subtype keeps
    // the caller's value.
    bool GetDefaultConfig(const std::string& name, uint32_t& subtype) override
    {
        std::lock_guard<std::mutex> g(m);
        for (const std::string& n : names) {
            if (n == name) {
                subtype = PST_RS232;
                return true;
            }
        }
        return false;
    }
    bool ListSystemPorts(std::vector<std::string>& out) override
    {
        std::lock_guard<std::mutex> g(m);
        out = names;
        return true;
    }
    // Replaces the whole list, also while the module runs; the next query sees the new ports.
    void Set(std::vector<std::string> n)
    {
        std::lock_guard<std::mutex> g(m);
        names = std::move(n);
    }

private:
    std::mutex m;
    std::vector<std::string> names;
};

// The options of the module's definition (the settings file's section
// "Connections").
struct Options {
    std::string fixedBaud;
    std::string trigger;
    std::string toBeReplaced;
    std::string replaceWith;
};

// The built-in bundle, its placeholders filled from these options.
inline std::string BundleText(const Options& options)
{
    // An option left empty is still written, as a key without a value. The values go in as they
    // are and must not contain a line break, which would start a new entry.
    const std::string ini = "[Connections]\r\nFixedTransmodeBaudrate=" + options.fixedBaud
        + "\r\nPnpSelectTrigger=" + options.trigger + "\r\nPnpStringToBeReplaced=" + options.toBeReplaced
        + "\r\nPnpStringReplaceWith=" + options.replaceWith + "\r\nCOMPort3and4Invisible=0\r\n";
    return moduletest::BundleTextWith(ini);
}

// There is no SetUp: each test calls Start itself and so chooses the device and the options before
// the module exists. gtest calls TearDown after the test in any case.
class ConnectionsTest : public ::testing::Test {
protected:
    // Starts the simulated device and the module (which creates, starts and
    // publishes its console).
    void Start(SimConfig config = SimConfig(), Options options = Options())
    {
        // These settings override what the caller passed in config. A test can vary the rest of
        // the configuration, but not TCP or these four short delays.
        config.tcp = true;
        config.timing.dialDelayMs = 10;
        config.timing.guardMs = 20;
        config.timing.splitPauseMs = 20;
        config.timing.keepUnitMs = 10;
        sim = std::make_unique<DeviceSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        // The path comes from the running simulator, so the mapping has to follow its start, and
        // it has to stand before the module can open the port.
        ASSERT_TRUE(SerialPortMap::Instance().Assign(kPort, sim->PtyPath()));
        ports.Set({"COM7"});

        auto* created = new ConnectionsModule();
        // The setup gives the console pointers to the fixture's clock and ports, so both must live
        // until the module has stopped.
        created->SetConsoleSetup([this](ZuvoConsole& console) {
            console.SetClock(&clock);
            console.SetIoSetup([](AsyncCommThread& io) { io.SetReadInterval(20); });
            console.SetPortSource(&ports);
        });
        // Has to be filled before the module starts, because the console is broadcast during the
        // start and reaches the entries found here. The id 12 is also the one whose definition is
        // taken from the bundle below.
        manager.modules = {{1, &projectUser}, {5, &deviceUser}, {12, created}};
        harness.Start(created, moduletest::ModuleDefOf(BundleText(options), 12), *view, &manager);
        module = harness.module;
        ASSERT_NE(module, nullptr);
        Sync();
        ASSERT_NE(module->GetConsole(), nullptr);
        // The monitor is set by a posted call, which a sent transaction could
        // overtake: probe until the monitor sees one, then start afresh.
        ZuvoConsoleIf* console = module->GetConsole();
        console->SetMonitor(monitor.get());
        ProbeUser probe;
        ASSERT_TRUE(WaitUntil([&] {
            // Starts as true, so the transaction is ended only when BeginTransaction has said that
            // it was granted.
            bool busy = true;
            console->BeginTransaction(&probe, MLString("Transaction.Probe"), busy);
            if (!busy)
                console->EndTransaction(&probe);
            return !monitor->Titles().empty();
        }));
        monitor->Clear();
    }

    // A new module and device, the recordings started afresh.
    void Restart(SimConfig config = SimConfig(), Options options = Options())
    {
        // The old module has to stop first: it still writes into the view and the monitor that are
        // replaced next. The manager and the two users are kept, so their records are reset by
        // hand.
        TearDown();
        view = std::make_unique<RecordingView>();
        monitor = std::make_unique<RecordingMonitor>();
        manager.broadcasts.clear();
        projectUser.connected = 0;
        deviceUser.connected = 0;
        Start(std::move(config), std::move(options));
    }

    void TearDown() override
    {
        // The module goes first, while the device, the view and the clock it uses still exist.
        // Restart calls this too, so it runs more than once in a test and has to cope with a
        // simulator that is already gone.
        harness.Stop();
        module = nullptr;
        // The port map is shared by the whole process and would otherwise carry this test's
        // pseudo-terminal path into the next one.
        SerialPortMap::Instance().Assign(kPort, "");
        if (sim)
            sim->Stop();
        sim.reset();
    }

    // Runs fn on the module's thread behind everything posted before, and
    // what that posted.
    void Run(std::function<void()> fn) { harness.Run(fn); }
    void Sync()
    {
        // The job is empty; just the waiting counts. After it the test can check what the module
        // recorded for its last action.
        Run([] {});
    }

    // The user's edit of one form item, taken in by the module.
    void Set(const std::string& id, const std::string& value)
    {
        view->form.UserSets(id, value);
        Sync();
    }
    void Task(const std::string& id)
    {
        module->OnTask(id, std::string());
        Sync();
    }
    std::string State()
    {
        std::string s;
        // The text is read on the module's own thread, which may change it. Run waits for the job,
        // so writing to the local variable is sound.
        Run([&] { s = module->StateText(); });
        return s;
    }
    // The sum over both linked users: a connection reported once to each of them counts as 2.
    int Connected() const { return projectUser.connected + deviceUser.connected; }

    // The requests that reached the device, as "link command".
    std::vector<std::string> Requests()
    {
        std::vector<std::string> out;
        for (const SimRequest& r : sim->Recorder().All())
            out.push_back(r.link + " " + r.command);
        return out;
    }

    // Members are destroyed in reverse order, so the clock, ports, view, monitor, manager and
    // simulator declared ahead of the harness outlive it.
    ScaledClock clock{20};
    TestPorts ports;
    std::unique_ptr<RecordingView> view = std::make_unique<RecordingView>();
    std::unique_ptr<RecordingMonitor> monitor = std::make_unique<RecordingMonitor>();
    FakeManager manager;
    CountingUser projectUser;
    CountingUser deviceUser;
    std::unique_ptr<DeviceSimulator> sim;
    moduletest::ModuleHarness<ConnectionsModule> harness;
    ConnectionsModule* module = nullptr;
};

}  // namespace conntest
