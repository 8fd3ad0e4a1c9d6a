// The device settings module on the module test harness, with the built-in
// definition, recording windows, a recording console and fakes of the
// modules it links to (the project module, and the event module as event
// book and settings user).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "modules/device/devicesettingsmodule.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/device/formrecorder.h"
#include "tests/modules/device/shippedmodule.h"
#include "tests/support/journal.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullconsole.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"

namespace devicetest {

using namespace std::chrono_literals;

// A shared log of what the fakes were asked, in order.
using Journal = moduletest::Journal;

// The main view: every form a recording form kept for the test, message
// boxes with key, flags and default answer, answered per key.
class DeviceView : public FakeView {
public:
    explicit DeviceView(Journal& j) : journal(j) { }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        forms.push_back(std::make_unique<RecordingForm>());
        if (newWindows)
            forms.back()->AsANewWindow();
        out = forms.back().get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        lists.push_back(std::make_unique<FakeList>(rec));
        out = lists.back().get();
        return 0;
    }
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        std::ostringstream line;
        line << "Box " << key << " 0x" << std::hex << flags << std::dec << " " << defaultAnswer;
        journal.Add(line.str());
        std::lock_guard<std::mutex> g(mutex);
        const auto it = boxAnswers.find(key);
        result = it == boxAnswers.end() ? defaultAnswer : it->second;
        return 0;
    }
    int EnableMenuTask(const std::string& taskId, bool enable) override
    {
        std::lock_guard<std::mutex> g(mutex);
        menu[taskId] = enable;
        return 0;
    }
    void AnswerBox(const std::string& key, int answer)
    {
        std::lock_guard<std::mutex> g(mutex);
        boxAnswers[key] = answer;
    }
    int SetTitle(const MLString&, const MLString& subtitle) override
    {
        std::lock_guard<std::mutex> g(mutex);
        header = subtitle.ToString();
        return 0;
    }
    // The header's second line, as the module last set it.
    std::string Header()
    {
        std::lock_guard<std::mutex> g(mutex);
        return header;
    }
    bool MenuEnabled(const std::string& taskId)
    {
        std::lock_guard<std::mutex> g(mutex);
        return menu[taskId];
    }
    RecordingForm* Form(const std::string& id)
    {
        for (auto& f : forms) {
            if (f->formId == id)
                return f.get();
        }
        return nullptr;
    }

    Journal& journal;
    bool newWindows = false;  // forms that hold what a new form window holds
    std::vector<std::unique_ptr<RecordingForm>> forms;
    std::vector<std::unique_ptr<FakeList>> lists;
    std::map<std::string, int> boxAnswers;
    std::map<std::string, bool> menu;
    std::string header;
};

// The console: requests and transactions into the journal.
class DeviceConsole : public NullConsole {
public:
    explicit DeviceConsole(Journal& j) : journal(j) { }
    int AddUser(ZuvoConsoleUserIf* u) override
    {
        user = u;
        return 0;
    }
    int BeginTransaction(ZuvoConsoleUserIf*, MLString title, bool& isBusy) override
    {
        isBusy = busy;
        journal.Add("Begin " + title.GetKey() + (busy ? " busy" : ""));
        return 0;
    }
    int EndTransaction(ZuvoConsoleUserIf*) override { return journal.Add("End"), 0; }
    int Get(std::string path) override { return journal.Add("Get '" + path + "'"), 0; }
    int Reset(EResetType type, std::string code) override
    {
        return journal.Add("Reset " + std::to_string(static_cast<int>(type)) + " '" + code + "'"), 0;
    }
    int Disconnect() override { return journal.Add("Disconnect"), 0; }
    int ClosePort() override { return journal.Add("ClosePort"), 0; }

    Journal& journal;
    ZuvoConsoleUserIf* user = nullptr;
    bool busy = false;
};

// The project module: "NewProject" asked of it.
class FakeProjectModule : public ModuleThread, public ProjectModuleIf, public TaskUserIf {
public:
    explicit FakeProjectModule(Journal& j) : journal(j) { }
    int OnTask(const std::string& taskId, const std::string&) override { return journal.Add("Project " + taskId), 0; }
    int OnTaskWindowDestroyed(TaskIf*) override { return 0; }
    Journal& journal;
};

// The event module as event book and settings user.
class FakeEventModule : public ModuleThread, public EventBookIf, public DeviceSettingsUserIf {
public:
    explicit FakeEventModule(Journal& j) : journal(j) { }
    int AppendEventHandlerJobs(std::string, std::string) override { return 0; }
    int SetEventHandlerName(std::string, std::string) override { return 0; }
    int SetEventState(std::string, std::string, std::string, std::string) override { return 0; }
    int SetMessageJobTemplate(std::string, std::string, std::string, std::string) override { return 0; }
    int AddIncomingCallTrigger(std::string, std::string) override { return 0; }
    int DeleteEventHandler(std::string) override { return 0; }
    int DeleteEventState(std::string) override { return 0; }
    int DeleteMessageJobTemplate(std::string) override { return 0; }
    int DeleteIncomingCallTriggerByCallerId(std::string) override { return 0; }
    int DeleteIncomingCallTriggerByHandler(std::string) override { return 0; }
    int ClearEventHandlerJobs(std::string) override { return 0; }
    int SetSmsMode(SmsMode mode) override { return journal.Add("SmsMode " + std::to_string(mode)), 0; }
    int OnProducts(Book* products, std::string pnp) override
    {
        std::string names;
        for (const auto& [key, e] : *products)
            names += (names.empty() ? "" : ",") + e->GetProperty("ProductName").GetValue();
        delete products;
        return journal.Add("Products [" + names + "] '" + pnp + "'"), 0;
    }
    int OnSettingsChanged(Entity entity) override
    {
        return journal.Add("Settings " + (entity.GetFormDef() ? entity.GetFormDef()->Id : std::string())), 0;
    }
    Journal& journal;
};

class DeviceModuleTest : public ::testing::Test {
protected:
    void SetUp() override { StartModule(&m_console); }
    // The module, started with its definition on the harness, given that
    // console.
    void StartModule(ZuvoConsoleIf* console)
    {
        deftest::ProgramDir();  // the resource library, for the definition files
        m_harness.Stop();
        // A module started again in a test gets windows of its own.
        m_view.ready = std::promise<void>();
        m_view.forms.clear();
        m_view.lists.clear();
        m_module = new DeviceSettingsModule();
        m_manager.modules = {{1, &m_project}, {4, &m_events}, {5, m_module}};
        m_harness.Start(m_module, moduletest::ModuleDefOf(moduletest::BundleText(), 5), m_view, &m_manager);
        m_module->AnnouncePublicObject("ZuvoConsoleIf", console);
        Sync();
        m_journal.Take();
    }
    void TearDown() override
    {
        m_harness.Stop();
        m_module = nullptr;
    }
    // Runs fn on the module's thread behind everything posted before.
    void Run(std::function<void()> fn) { m_harness.Run(fn); }
    void Sync()
    {
        for (int i = 0; i < 2; ++i)
            m_harness.Run();
    }
    void Connect(bool connected = true)
    {
        ZuvoConsoleState s;
        s.m_localConnected = connected;
        m_module->OnStateChanged(s);
        Sync();
    }
    // A system answer of the device, and what the module then asks.
    std::vector<std::string> Answer(const std::string& text, int errNo = 0)
    {
        m_module->OnGot(text, ErrorFrame(errNo, "OK"));
        Sync();
        return m_journal.Take();
    }
    std::string Main()
    {
        std::string name;
        Run([&] { name = m_module->Products().MainProductName(); });
        return name;
    }
    std::vector<std::string> BookNames()
    {
        std::vector<std::string> names;
        Run([&] {
            for (const auto& [key, e] : m_module->Products().GetBook())
                names.push_back(e->GetProperty("ProductName").GetValue());
        });
        return names;
    }

    Journal m_journal;
    DeviceView m_view{m_journal};
    DeviceConsole m_console{m_journal};
    LinkedModulesManager m_manager;
    FakeProjectModule m_project{m_journal};
    FakeEventModule m_events{m_journal};
    moduletest::ModuleHarness<DeviceSettingsModule> m_harness;
    DeviceSettingsModule* m_module = nullptr;
};

// A system tree with a firmware ("-" none) and a product in "Modem0".
inline std::string SystemTree(const std::string& firmware, const std::string& product,
                              const std::string& extra = std::string())
{
    std::string tree = "<Get><SYSTEM><PNP_String _=\"NALO ALARM MODEM\"/><SerialNo _=\"SN-1\"/>"
                       "<FreeFileSize _=\"2048\"/><Hardware><RAM><Size _=\"4096\"/></RAM>"
                       "<FileSystem><Size _=\"8192\"/></FileSystem><Modules><Modem0 _=\""
        + product + "\"/><C42 _=\"DX8I4Q-I/O\"/></Modules></Hardware>";
    if (firmware != "-")
        tree += "<Firmware><Version _=\"" + firmware + "\"/></Firmware>";
    return tree + extra + "</SYSTEM></Get>";
}

}  // namespace devicetest
