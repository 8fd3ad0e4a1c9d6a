// A module test in which the test owns the console: the simulated device on
// loopback (TCP only), when the test wants one; a recording console on the
// scaled clock that the test publishes to the module; the module and the
// modules linked to it started by the fixture, one journal for all the
// fakes, the document view, the shipped texts and a program directory of
// the test's own (its templates folder made) with the resource library, and
// what a module that keeps the document says of it:
//   class MyTest : public ConsoleModuleTest<ProjectModule> { ... };
//   StartConsole(true, config); Link(3, new RecordingProjectUser(m_journal));
//   Start(new ProjectModule(), 1); PublishConsole(); ConnectTcp();
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/zuvoconsole.h"
#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/moduledef.h"
#include "framework/zuxmlproject.h"
#include "platform/programdir.h"
#include "simulator/devicesimulator.h"
#include "tests/support/consolesim.h"
#include "tests/support/documentview.h"
#include "tests/support/hangguard.h"
#include "tests/support/journal.h"
#include "tests/support/moduleharness.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace moduletest {

// A console that keeps the login data it was handed after an upload and,
// when told, stands for a port that cannot be closed.
class RecordingConsole : public ZuvoConsole {
public:
    int UploadFinished(std::string user, std::string password) override
    {
        {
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
    void SetDisconnectInstead(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> g(mutex);
        disconnectInstead = std::move(fn);
    }
    std::mutex mutex;
    std::vector<std::string> loginData;
    std::function<void()> disconnectInstead;
};

// A console user of the test's own that links the console to the device.
struct TcpLinkUser : ZuvoConsoleUserAdaptor<0> {
    void OnTransactionFailed(MLString, ErrorFrame) override { }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame) override { connected = ok; }
    std::atomic<bool> connected{false};
};

template <class Module>
class ConsoleModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadShippedTexts(); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        platform::SetProgramDirectory(m_programDir.Path().string());
        std::filesystem::create_directories(m_programDir.Path() / "Templates");
        ASSERT_EQ(ImageLib::Create(platform::ProgramDirectory(), ImageLib::FileThenBuiltin), 0);
    }

    // The device (when withSimulator; TCP only) and the console, started.
    void StartConsole(bool withSimulator = true, SimConfig config = SimConfig())
    {
        if (withSimulator) {
            config.tcp = true;
            config.pty = false;
            m_sim = std::make_unique<DeviceSimulator>(std::move(config));
            std::string error;
            ASSERT_TRUE(m_sim->Start(error)) << error;
        }
        m_console = new RecordingConsole();
        m_console->SetId(0);
        m_console->SetClock(&m_clock);
        ASSERT_EQ(m_console->StartAndWait(true, -1), 0);
    }
    // Starts a linked module and hands it out under its id; stopped and
    // freed with the fixture.
    void Link(int id, ModuleThread* linked)
    {
        linked->SetId(static_cast<uint16_t>(id));
        ASSERT_EQ(linked->StartAndWait(true, -1), 0);
        m_manager.modules[id] = linked;
    }
    // The module of the shipped bundle under that id, on the view.
    void Start(Module* created, int id)
    {
        m_module = created;
        m_module->SetId(static_cast<uint16_t>(id));
        m_module->SetManager(&m_manager);
        m_manager.modules[id] = m_module;
        m_def = ModuleDefOf(BundleText(), id);
        std::unique_ptr<xmlistream> reader(m_def.GetXml());
        ASSERT_TRUE(reader != nullptr);
        m_module->ReadModuleDef(*reader);
        ASSERT_EQ(m_module->StartAndWait(true, -1), 0);
        m_module->Init(nullptr, &m_view);
        ASSERT_EQ(m_view.ready.get_future().wait_for(kHangGuard), std::future_status::ready);
    }
    // Publishes the console, then waits for the journal's line that follows
    // (none when empty).
    void PublishConsole(const std::string& followedBy = std::string())
    {
        m_module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
        if (followedBy.empty())
            return;
        ASSERT_TRUE(m_journal.WaitFor(followedBy));
        Run([] {});
    }
    // A link to the device through a transaction of the test's own user; then
    // waits until the module enables that menu task (none when empty).
    void ConnectTcp(const std::string& enabledTask = std::string())
    {
        bool busy = true;
        m_console->BeginTransaction(&m_helper, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        ASSERT_TRUE(WaitUntil([&] { return m_helper.connected.load(); }));
        m_console->EndTransaction(&m_helper);
        if (enabledTask.empty())
            return;
        ASSERT_TRUE(WaitUntil([&] { return m_view.MenuEnabled(enabledTask); }));
        Run([] {});
    }

    void TearDown() override
    {
        if (m_console)
            m_console->Stop(true);
        if (m_module) {
            m_module->Stop(true);
            m_module->Release();
        }
        for (auto& [id, module] : m_manager.modules)
            if (module != m_module) {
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
    void Run(const std::function<void()>& fn) { RunOn(*m_module, fn); }
    void Task(const std::string& id, const std::string& parameter = std::string())
    {
        m_module->OnTask(id, parameter);
        Run([] {});
    }

    // What the module that keeps the document says of it.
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
        Run([&] {
            const_cast<ZuXMLProject&>(m_module->GetDocument()).SetItemValue("/D/USER/BoxName", value, nullptr);
        });
    }

    TempDir m_programDir{"nalo-module"};
    Journal m_journal;
    DocumentView m_view{m_journal};
    JournalManager m_manager{m_journal};
    ScaledClock m_clock{20};
    TcpLinkUser m_helper;
    std::unique_ptr<DeviceSimulator> m_sim;
    RecordingConsole* m_console = nullptr;
    Module* m_module = nullptr;
    ModuleDef m_def;
};

}  // namespace moduletest
