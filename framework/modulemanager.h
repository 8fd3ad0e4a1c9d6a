// The module manager: the one object that knows every module.  It runs on
// its own message thread; its start step loads the language table and the
// bundle, creates one module per module definition and lets each read its
// definition.  Afterwards it answers lookups, starts and stops the module
// threads, passes published objects on and runs the quit protocol.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/threads.h"
#include "framework/moduledef.h"
#include "framework/modulemanagerif.h"
#include "framework/moduleregistry.h"
#include "framework/msgboxflags.h"
#include "framework/settingsfile.h"

class TimerThread;
class xmltag;

// A message box the manager asks for.  Boxes raised on the manager's own
// thread wait until the thread that owns the windows shows them
// (ModuleManagerThread::ShowPendingMessages).
struct ManagerMessageBox {
    enum Flags : unsigned {
        ButtonOk = MsgBoxOk,
        IconError = MsgBoxIconError,
        TopMost = MsgBoxTopmost,
    };
    std::string caption;
    std::string text;
    unsigned flags = ButtonOk;
};

class ModuleManagerThread : public MsgThread, public ModuleManagerIf {
public:
    using MessageBoxHook = std::function<void(const ManagerMessageBox&)>;
    using LogHook = std::function<void(const std::string&)>;

    ModuleManagerThread();
    ~ModuleManagerThread() override;

    int Release() override;

    // Creates and starts the timer thread (without waiting); its failure
    // only leaves the manager without timer.
    int OnStart() override;
    // Stops and deletes the modules, deletes the definitions and the global
    // element, stops the timer thread.  1 when a module could not be
    // stopped: it is left alone, with the definitions it may still read.
    int OnExit() override;
    int Dispatch(MsgBase* msg) override;
    // Parses a bundle text and creates its modules (sent as message 91).
    virtual int LoadBundleText(const std::string& text);

    // ModuleManagerIf
    int RegisterModuleClass(const std::string& className, ModuleCreateFn create) override;
    int LoadBundleFile(const std::string& path) override;
    int ConfigureModules() override;
    int GetModule(int moduleId, ModuleThread*& out) override;
    int GetModules(ModuleMap& out) override;
    int GetModuleDefs(ModuleDefList& out) override;
    int StartModules(bool wait, unsigned timeoutMs) override;
    int StopModules(bool wait) override;
    int DeleteModules() override;
    int GetModuleDefOf(ModuleThread* module, const ModuleDef*& out) override;
    int GetModuleDef(int moduleId, const ModuleDef*& out) override;
    int GetBundleName(std::string& out) override;
    int GetStartModule(ModuleThread*& out) override;
    int GetTimer(TimerUserIf*& out) override;
    int GetGlobalXml(xmlistream*& out) override;
    int Broadcast(std::string name, PublicObject* object) override;
    int Quit(ModuleManagerQuitUserIf* user) override;
    int QuitAnswer(bool agree, int number) override;
    int TakeMenuDef(MenuDef*& out) override;
    int StartModules() override;

    // Shows, on the calling thread, every box the manager's thread raised
    // and has not been shown yet; the number shown.  The creator calls it
    // after the start step and after LoadBundleFile have returned.
    int ShowPendingMessages();

    // Process-wide receivers of message boxes and log lines; the defaults
    // write to the standard error stream.  An empty function restores them.
    static void SetMessageBoxHook(MessageBoxHook hook);
    static void SetLogHook(LogHook hook);
    static void ShowMessageBox(const ManagerMessageBox& box);
    static void Log(const std::string& line);

    static constexpr unsigned NoTimeLimit = 0xFFFFFFFFu;

protected:
    // The handlers, run on the manager's thread (or directly when called
    // from its own start or end step).
    int DoRegisterModuleClass(const std::string& className, ModuleCreateFn create);
    int DoLoadBundleText(const std::string& text);
    int DoLoadBundleFile(const std::string& path);
    int DoCreateModules();
    int DoConfigureModules();
    int DoStartModules(bool wait, unsigned timeoutMs);
    int DoStopModules(bool wait);
    int DoDeleteModules();
    void DoGetModuleDefs(ModuleDefList& out) const;
    const ModuleDef* FindDef(int moduleId) const;
    void DoBroadcast(const std::string& name, PublicObject* object);
    void DoQuit(ModuleManagerQuitUserIf* user);
    void DoQuitAnswer(bool agree, int number);
    void DoDeleteDefinitions();
    void ReleaseTimer();
    TimerUserIf* TimerInterface() const;

    // Queues a box for ShowPendingMessages.
    void RaiseMessageBox(const ManagerMessageBox& box);
    bool OnOwnThread() const;
    // Sends the message, or runs it at once on the manager's own thread.
    int SendOrRun(MsgBase* msg);
    int RunHandler(MsgBase* msg);

    std::map<std::string, ModuleCreateFn> classes;
    std::map<int, ModuleDef*> definitions;
    std::map<int, ModuleThread*> modules;
    TimerThread* timer = nullptr;
    int pendingAnswers = 0;
    bool refused = false;
    std::string bundleName;
    int startModuleId = 0;
    ModuleManagerQuitUserIf* quitUser = nullptr;
    int quitRequestNumber = 0;
    xmltag* globalElement = nullptr;
    MenuDef* menuDef = nullptr;

private:
    std::atomic<uint32_t> ownThread{0};
    CritSec pendingLock;
    std::vector<ManagerMessageBox> pending;
};

// The manager of this program: the settings file, the check for the options
// file, the thirteen module classes and the names of the language and bundle
// texts.
class NaloModuleManager : public ModuleManagerThread {
public:
    using ExitHook = std::function<void(int code)>;

    // Allocates the manager for the settings file (read at once from the
    // program directory through the resource library) and sets its thread
    // id: 0.  1 (out null) when memory runs out, or when the options file
    // is missing and the exit hook returned.  The module classes come from
    // the given table, by default ModuleClassFactory::Instance(); it must
    // outlive the start step.
    static int Create(NaloModuleManager*& out, const std::string& settingsName, uint16_t threadId,
                      const ModuleClassFactory* classes = nullptr);

    explicit NaloModuleManager(const std::string& settingsName, const ModuleClassFactory* classes = nullptr);
    ~NaloModuleManager() override;

    int OnStart() override;
    int OnExit() override;

    const SettingsFile& GetSettings() const { return settings; }
    bool OptionsFileFound() const { return optionsFound; }

    // The thirteen class names, in the order of registration.
    static const std::vector<std::string>& ModuleClassNames();

    // Ends the process after the "options file is missing" box; the default
    // exits with code 1.  An empty function restores it.
    static void SetExitHook(ExitHook hook);

    static constexpr const char* LanguageFile = "languages.xml";
    static constexpr const char* BundleFile = "bundle.xml";

private:
    void CheckOptionsFile();

    SettingsFile settings;
    const ModuleClassFactory* moduleClasses;
    bool optionsFound = false;
};
