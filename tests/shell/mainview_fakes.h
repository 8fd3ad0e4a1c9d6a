// What the main view talks to, for its tests: a module manager that answers
// from tables (at once, or late from a thread of its own), modules that
// record what the view asks of them and answer a request to leave as told,
// hand-moved timers and recording dialogs. Every call goes into one log, so
// a test can read the order of the steps.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/threads.h"
#include "core/xml.h"
#include "framework/moduledef.h"
#include "framework/modulemanagerif.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "framework/taskdef.h"
#include "framework/uiif.h"
#include "shell/mainview.h"
#include "shell/shelltimers.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/hangguard.h"

namespace viewtest {

using windowtest::CallLog;
using windowtest::FakePaneWithDef;

template <class T>
std::unique_ptr<T> ReadDef(const std::string& xml)
{
    auto def = std::make_unique<T>();
    xmlistream doc(xml);
    auto it = doc.ChildrenBegin();
    def->Read(doc, it);
    return def;
}

inline std::unique_ptr<TaskDef> ReadTasks(const std::string& xml)
{
    auto def = std::make_unique<TaskDef>();
    xmlistream doc(xml);
    auto it = doc.ChildrenBegin();
    def->ReadXml(doc, it);
    return def;
}

// A module as the view sees it. Deactivate answers at once: agreed, or
// cancelled (the module stays) when cancelLeave is set.
class FakeModule : public ModuleThread, public UIModuleIf, public TaskUserIf {
public:
    FakeModule(std::string name, CallLog& log) : m_name(std::move(name)), m_log(log) { }

    int Init(const ModuleDef*, UserInterfaceIf* view) override
    {
        m_view = view;
        return Log("Init");
    }
    int Activate() override { return Log("Activate"); }
    int Deactivate() override
    {
        Log("Deactivate");
        return m_view ? m_view->ActivateModule(cancelLeave ? this : nullptr) : 0;
    }
    int ShowTitle() override { return Log("ShowTitle"); }
    int OnStarted() override { return Log("OnStarted"); }
    int SetAllValid(bool allValid) override { return Log(std::string("SetAllValid ") + (allValid ? "1" : "0")); }
    int OnTask(const std::string& taskId, const std::string& parameter) override
    {
        return Log("OnTask " + taskId + "(" + parameter + ")");
    }
    int OnTaskWindowDestroyed(TaskIf*) override { return 0; }

    int Ready() { return m_view ? m_view->ModuleReady(this) : 1; }
    UserInterfaceIf* View() const { return m_view; }

    bool cancelLeave = false;

private:
    int Log(const std::string& what)
    {
        m_log.Add(m_name + "." + what);
        return 0;
    }

    std::string m_name;
    CallLog& m_log;
    UserInterfaceIf* m_view = nullptr;
};

class FakeProjectModule : public FakeModule, public ProjectModuleIf {
public:
    using FakeModule::FakeModule;
};

// A busy manager's thread: each answer is worked out there, after a delay,
// while the caller waits in the program's own send (the window thread, so
// waiting, runs the window calls that come meanwhile).
class LateAnswers : public MsgThread {
public:
    using AnswerCall = Call<1, const std::function<void()>&>;

    explicit LateAnswers(std::chrono::milliseconds delay) : m_delay(delay) { StartAndWait(true, kHangGuardMs); }
    ~LateAnswers() override { Stop(true); }
    int Release() override { return 0; }  // the test's own
    int Dispatch(MsgBase* msg) override
    {
        if (AnswerCall::Is(msg))
            AnswerCall::Unpack(msg, [&](const std::function<void()>& answer) {
                std::this_thread::sleep_for(m_delay);
                answer();
            });
        return 0;
    }
    void Answer(const std::function<void()>& answer) { AnswerCall::Send(this, answer); }

private:
    std::chrono::milliseconds m_delay;
};

// The manager's answers from tables; the calls the view makes, logged. With
// late set, the look-ups (a module, the modules, a definition, the start
// module) are answered on that thread.
class FakeManager : public ModuleManagerIf {
public:
    explicit FakeManager(CallLog& log) : m_log(log) { }

    void AddDef(const std::string& xml) { m_defs.push_back(ReadDef<ModuleDef>(xml)); }
    void AddModule(int id, ModuleThread* module) { m_modules[id] = module; }

    int RegisterModuleClass(const std::string&, ModuleCreateFn) override { return 0; }
    int LoadBundleFile(const std::string&) override { return 0; }
    int ConfigureModules() override { return 0; }
    int GetModule(int moduleId, ModuleThread*& out) override
    {
        return Answer([&] {
            auto it = m_modules.find(moduleId);
            if (it != m_modules.end())
                out = it->second;
        });
    }
    int GetModules(ModuleMap& out) override
    {
        return Answer([&] { out.insert(m_modules.begin(), m_modules.end()); });
    }
    int GetModuleDefs(ModuleDefList& out) override
    {
        m_log.Add("manager.GetModuleDefs");
        for (const auto& def : m_defs)
            out.push_back(def.get());
        return 0;
    }
    int StartModules(bool, unsigned) override { return 0; }
    int StopModules(bool) override { return 0; }
    int DeleteModules() override { return 0; }
    int GetModuleDefOf(ModuleThread* module, const ModuleDef*& out) override
    {
        return Answer([&] {
            for (const auto& [id, m] : m_modules)
                if (const ModuleDef* def = m == module ? FindDef(id) : nullptr)
                    out = def;
        });
    }
    int GetModuleDef(int moduleId, const ModuleDef*& out) override
    {
        return Answer([&] {
            if (const ModuleDef* def = FindDef(moduleId))
                out = def;
        });
    }
    int GetBundleName(std::string& out) override
    {
        out = "Test";
        return 0;
    }
    int GetStartModule(ModuleThread*& out) override
    {
        m_log.Add("manager.GetStartModule");
        return GetModule(startId, out);
    }
    int GetTimer(TimerUserIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int GetGlobalXml(xmlistream*& out) override
    {
        // A reader whose root is a copy of the element, as the manager's.
        out = nullptr;
        if (whileReadingGlobal)
            whileReadingGlobal();
        if (!global.empty()) {
            xmlistream doc(global);
            out = new xmlistream(doc.FindPath("/Global"));
        }
        return 0;
    }
    int Broadcast(std::string, PublicObject*) override { return 0; }
    int Quit(ModuleManagerQuitUserIf* user) override
    {
        m_log.Add("manager.Quit");
        quitUser = user;
        return 0;
    }
    int QuitAnswer(bool, int) override { return 0; }
    int TakeMenuDef(MenuDef*& out) override
    {
        m_log.Add("manager.TakeMenuDef");
        out = menu.empty() ? nullptr : ReadDef<MenuDef>(menu).release();
        menu.clear();
        return 0;
    }
    int StartModules() override
    {
        m_log.Add("manager.StartModules");
        return 0;
    }

    int startId = 1;
    std::string global;  // the Global element
    std::string menu;    // the MenuDef element
    // Runs inside GetGlobalXml, where the real manager's caller waits.
    std::function<void()> whileReadingGlobal;
    ModuleManagerQuitUserIf* quitUser = nullptr;
    LateAnswers* late = nullptr;

private:
    int Answer(const std::function<void()>& answer)
    {
        if (late)
            late->Answer(answer);
        else
            answer();
        return 0;
    }
    const ModuleDef* FindDef(int moduleId) const
    {
        const ModuleDef* found = nullptr;
        for (const auto& def : m_defs)
            if (def->GetModuleId() == moduleId)
                found = def.get();
        return found;
    }

    CallLog& m_log;
    std::vector<std::unique_ptr<ModuleDef>> m_defs;
    ModuleMap m_modules;
};

// Timers moved by hand.
class ManualTimers : public ShellTimersIf {
public:
    int StartOnce(int ms, std::function<void()> fire) override
    {
        m_timers[m_next] = {m_now + ms, std::move(fire)};
        return m_next++;
    }
    void Cancel(int handle) override { m_timers.erase(handle); }
    // Fires, in order, every timer due by then.
    void Advance(int ms)
    {
        m_now += ms;
        for (bool fired = true; fired;) {
            fired = false;
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= m_now) {
                    auto fire = std::move(it->second.fire);
                    m_timers.erase(it);
                    fire();
                    fired = true;
                    break;
                }
            }
        }
    }
    size_t Pending() const { return m_timers.size(); }

private:
    struct Timer {
        long long due;
        std::function<void()> fire;
    };
    std::map<int, Timer> m_timers;
    long long m_now = 0;
    int m_next = 1;
};

// Dialogs that answer from fields and log what they were asked.
class RecordingServices : public ViewServicesIf {
public:
    explicit RecordingServices(CallLog& log) : m_log(log) { }
    int MessageBox(QWidget*, const std::string& key, unsigned flags, int defaultAnswer) override
    {
        m_log.Add("box " + key + " " + Hex(flags) + " " + std::to_string(defaultAnswer));
        return boxAnswer;
    }
    int MessageBoxWithInsert(QWidget*, const std::string& key, const std::string& insert, unsigned flags,
                             int defaultAnswer) override
    {
        m_log.Add("box " + key + " " + Hex(flags) + " " + std::to_string(defaultAnswer) + " naming " + insert);
        return boxAnswer;
    }
    int MessageBoxWithCaption(QWidget*, const std::string& key, const std::string& button, unsigned flags) override
    {
        m_log.Add("box " + key + " [" + button + "] " + Hex(flags));
        return boxAnswer;
    }
    bool FileDialog(QWidget*, bool save, const std::string& ext, const std::string& filter, std::string& path) override
    {
        m_log.Add(std::string(save ? "save " : "open ") + ext + " " + filter + " " + path);
        if (whileFileDialogOpen)
            whileFileDialogOpen();
        if (chosenPath.empty())
            return false;
        path = chosenPath;
        return true;
    }
    bool EditValue(QWidget*, long long, long long, std::string& value) override
    {
        if (editedValue.empty())
            return false;
        value = editedValue;
        return true;
    }
    bool Options(QWidget*, bool firstStart, Registry&, ZuvoConsoleIf*) override
    {
        m_log.Add(std::string("options ") + (firstStart ? "first" : "again"));
        return optionsChangeLanguage;
    }
    bool ShellOpen(const std::string& path) override
    {
        m_log.Add("open " + path);
        return shellOpens;
    }

    static std::string Hex(unsigned v)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%X", v);
        return text;
    }

    int boxAnswer = 1;
    std::function<void()> whileFileDialogOpen;  // run while the file dialog is "open"
    std::string chosenPath;
    std::string editedValue;
    bool optionsChangeLanguage = false;
    bool shellOpens = true;

private:
    CallLog& m_log;
};

}  // namespace viewtest
