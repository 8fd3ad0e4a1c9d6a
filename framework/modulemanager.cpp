#include "framework/modulemanager.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "core/imagelib.h"
#include "core/messages.h"
#include "core/mlstring.h"
#include "core/timerthread.h"
#include "core/xml.h"
#include "framework/modulethread.h"
#include "platform/files.h"

namespace {

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

ModuleManagerThread::MessageBoxHook& BoxHook()
{
    static ModuleManagerThread::MessageBoxHook hook;
    return hook;
}

ModuleManagerThread::LogHook& LogLineHook()
{
    static ModuleManagerThread::LogHook hook;
    return hook;
}

NaloModuleManager::ExitHook& ProcessExitHook()
{
    static NaloModuleManager::ExitHook hook;
    return hook;
}

int ToTimeout(unsigned ms)
{
    return ms > static_cast<unsigned>(INT_MAX) ? -1 : static_cast<int>(ms);
}

using MsgRegister = Msg2v<const std::string&, ModuleCreateFn>;
using MsgText = Msg1v<std::string>;
using MsgStart = Msg2v<bool, unsigned>;
using MsgStop = Msg1v<bool>;
using MsgGetModule = Msg2v<int, ModuleThread*&>;
using MsgGetModules = Msg1v<ModuleMap&>;
using MsgGetDefs = Msg1v<ModuleDefList&>;
using MsgGetDef = Msg2v<int, const ModuleDef*&>;
using MsgGetDefOf = Msg2v<ModuleThread*, const ModuleDef*&>;
using MsgString = Msg1v<std::string&>;
using MsgModuleOut = Msg1v<ModuleThread*&>;
using MsgQuit = Msg1v<ModuleManagerQuitUserIf*>;
using MsgQuitAnswer = Msg2v<bool, int>;
using MsgTimer = Msg1v<TimerUserIf*&>;
using MsgGlobal = Msg1v<xmlistream*&>;
using MsgBroadcast = Msg2v<std::string, PublicObject*>;
using MsgMenu = Msg1v<MenuDef*&>;

}  // namespace

// ---------------------------------------------------------------- hooks

void ModuleManagerThread::SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    BoxHook() = std::move(hook);
}

void ModuleManagerThread::SetLogHook(LogHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    LogLineHook() = std::move(hook);
}

void ModuleManagerThread::ShowMessageBox(const ManagerMessageBox& box)
{
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = BoxHook();
    }
    if (hook)
        hook(box);
    else
        std::cerr << box.caption << "\n" << box.text << std::endl;
}

void ModuleManagerThread::Log(const std::string& line)
{
    LogHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = LogLineHook();
    }
    if (hook)
        hook(line);
    else
        std::cerr << "nalo: " << line << std::endl;
}

void NaloModuleManager::SetExitHook(ExitHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    ProcessExitHook() = std::move(hook);
}

// ---------------------------------------------------------------- life

ModuleManagerThread::ModuleManagerThread() = default;

ModuleManagerThread::~ModuleManagerThread()
{
    // Modules still here could not be stopped; they may still read their
    // definitions, so both stay (see OnExit).
    if (modules.empty()) {
        DoDeleteDefinitions();
        ReleaseTimer();
    }
    delete menuDef;
}

int ModuleManagerThread::Release()
{
    delete this;
    return 0;
}

bool ModuleManagerThread::OnOwnThread() const
{
    uint32_t own = ownThread.load();
    return own != 0 && own == Thread::CurrentThreadId();
}

int ModuleManagerThread::OnStart()
{
    ownThread.store(Thread::CurrentThreadId());
    if (timer != nullptr)
        return 0;
    TimerThread* t = nullptr;
    if (TimerThread::Create(t, 0) != 0 || t == nullptr)
        return 1;
    if (t->StartAndWait(false, -1) != 0) {
        t->Release();
        return 1;
    }
    timer = t;
    return 0;
}

int ModuleManagerThread::OnExit()
{
    DoStopModules(true);
    DoDeleteModules();
    if (!modules.empty()) {
        Log("shut-down: " + std::to_string(modules.size()) +
            " module thread(s) could not be stopped and are left running");
        ownThread.store(0);
        return 1;
    }
    DoDeleteDefinitions();
    ReleaseTimer();
    ownThread.store(0);
    return 0;
}

void ModuleManagerThread::ReleaseTimer()
{
    if (timer != nullptr) {
        timer->Stop(true);
        timer->Release();
        timer = nullptr;
    }
}

TimerUserIf* ModuleManagerThread::TimerInterface() const
{
    return timer;
}

void ModuleManagerThread::DoDeleteDefinitions()
{
    for (auto& [id, def] : definitions)
        delete def;
    definitions.clear();
    delete globalElement;
    globalElement = nullptr;
}

// ---------------------------------------------------------------- message boxes

void ModuleManagerThread::RaiseMessageBox(const ManagerMessageBox& box)
{
    Lock lock(pendingLock);
    pending.push_back(box);
}

int ModuleManagerThread::ShowPendingMessages()
{
    std::vector<ManagerMessageBox> boxes;
    {
        Lock lock(pendingLock);
        boxes.swap(pending);
    }
    for (const ManagerMessageBox& box : boxes)
        ShowMessageBox(box);
    return static_cast<int>(boxes.size());
}

// ---------------------------------------------------------------- stubs

int ModuleManagerThread::SendOrRun(MsgBase* msg)
{
    if (!OnOwnThread())
        return Send(msg);
    RunHandler(msg);
    msg->Release();
    return 0;
}

int ModuleManagerThread::LoadBundleText(const std::string& text)
{
    MsgText* m = nullptr;
    if (MsgText::Create(m, IdLoadBundleText, text))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::RegisterModuleClass(const std::string& className, ModuleCreateFn create)
{
    MsgRegister* m = nullptr;
    if (MsgRegister::Create(m, IdRegisterModuleClass, className, create))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::LoadBundleFile(const std::string& path)
{
    MsgText* m = nullptr;
    if (MsgText::Create(m, IdLoadBundleFile, path))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::ConfigureModules()
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, IdConfigureModules))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetModule(int moduleId, ModuleThread*& out)
{
    MsgGetModule* m = nullptr;
    if (MsgGetModule::Create(m, IdGetModule, moduleId, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetModules(ModuleMap& out)
{
    MsgGetModules* m = nullptr;
    if (MsgGetModules::Create(m, IdGetModules, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetModuleDefs(ModuleDefList& out)
{
    MsgGetDefs* m = nullptr;
    if (MsgGetDefs::Create(m, IdGetModuleDefs, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::StartModules(bool wait, unsigned timeoutMs)
{
    MsgStart* m = nullptr;
    if (MsgStart::Create(m, IdStartModules, wait, timeoutMs))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::StopModules(bool wait)
{
    MsgStop* m = nullptr;
    if (MsgStop::Create(m, IdStopModules, wait))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::DeleteModules()
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, IdDeleteModules))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetModuleDefOf(ModuleThread* module, const ModuleDef*& out)
{
    MsgGetDefOf* m = nullptr;
    if (MsgGetDefOf::Create(m, IdGetModuleDefOf, module, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetModuleDef(int moduleId, const ModuleDef*& out)
{
    MsgGetDef* m = nullptr;
    if (MsgGetDef::Create(m, IdGetModuleDef, moduleId, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetBundleName(std::string& out)
{
    MsgString* m = nullptr;
    if (MsgString::Create(m, IdGetBundleName, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetStartModule(ModuleThread*& out)
{
    MsgModuleOut* m = nullptr;
    if (MsgModuleOut::Create(m, IdGetStartModule, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetTimer(TimerUserIf*& out)
{
    MsgTimer* m = nullptr;
    if (MsgTimer::Create(m, IdGetTimer, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::GetGlobalXml(xmlistream*& out)
{
    MsgGlobal* m = nullptr;
    if (MsgGlobal::Create(m, IdGetGlobalXml, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::Broadcast(std::string name, PublicObject* object)
{
    MsgBroadcast* m = nullptr;
    if (MsgBroadcast::Create(m, IdBroadcast, std::move(name), object))
        return 1;
    return Post(m);
}

int ModuleManagerThread::Quit(ModuleManagerQuitUserIf* user)
{
    MsgQuit* m = nullptr;
    if (MsgQuit::Create(m, IdQuit, user))
        return 1;
    return Post(m);
}

int ModuleManagerThread::QuitAnswer(bool agree, int number)
{
    MsgQuitAnswer* m = nullptr;
    if (MsgQuitAnswer::Create(m, IdQuitAnswer, agree, number))
        return 1;
    return Post(m);
}

int ModuleManagerThread::TakeMenuDef(MenuDef*& out)
{
    MsgMenu* m = nullptr;
    if (MsgMenu::Create(m, IdTakeMenuDef, out))
        return 1;
    return SendOrRun(m);
}

int ModuleManagerThread::StartModules()
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, IdStartModulesPosted))
        return 1;
    return Post(m);
}

// ---------------------------------------------------------------- dispatch

int ModuleManagerThread::Dispatch(MsgBase* msg)
{
    return RunHandler(msg);
}

int ModuleManagerThread::RunHandler(MsgBase* msg)
{
    switch (msg->GetId()) {
    case IdRegisterModuleClass: {
        auto* m = static_cast<MsgRegister*>(msg);
        return DoRegisterModuleClass(m->Arg<1>(), m->Arg<2>());
    }
    case IdLoadBundleFile:
        return DoLoadBundleFile(static_cast<MsgText*>(msg)->Arg<1>());
    case IdLoadBundleText:
        return DoLoadBundleText(static_cast<MsgText*>(msg)->Arg<1>());
    case IdConfigureModules:
        return DoConfigureModules();
    case IdStartModules: {
        auto* m = static_cast<MsgStart*>(msg);
        return DoStartModules(m->Arg<1>(), m->Arg<2>());
    }
    case IdStopModules:
        return DoStopModules(static_cast<MsgStop*>(msg)->Arg<1>());
    case IdDeleteModules:
        return DoDeleteModules();
    case IdGetModule: {
        auto* m = static_cast<MsgGetModule*>(msg);
        auto it = modules.find(m->Arg<1>());
        if (it != modules.end())
            m->Arg<2>() = it->second;
        return 0;
    }
    case IdGetModules: {
        ModuleMap& out = static_cast<MsgGetModules*>(msg)->Arg<1>();
        for (const auto& entry : modules)
            out.insert(entry);
        return 0;
    }
    case IdGetModuleDefs:
        DoGetModuleDefs(static_cast<MsgGetDefs*>(msg)->Arg<1>());
        return 0;
    case IdGetModuleDef: {
        auto* m = static_cast<MsgGetDef*>(msg);
        m->Arg<2>() = FindDef(m->Arg<1>());
        return 0;
    }
    case IdGetModuleDefOf: {
        auto* m = static_cast<MsgGetDefOf*>(msg);
        ModuleThread* module = m->Arg<1>();
        m->Arg<2>() = module ? FindDef(module->GetId()) : nullptr;
        return 0;
    }
    case IdGetBundleName:
        static_cast<MsgString*>(msg)->Arg<1>() = bundleName;
        return 0;
    case IdGetStartModule: {
        auto it = modules.find(startModuleId);
        if (it != modules.end())
            static_cast<MsgModuleOut*>(msg)->Arg<1>() = it->second;
        return 0;
    }
    case IdQuit:
        DoQuit(static_cast<MsgQuit*>(msg)->Arg<1>());
        return 0;
    case IdQuitAnswer: {
        auto* m = static_cast<MsgQuitAnswer*>(msg);
        DoQuitAnswer(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    case IdGetTimer:
        static_cast<MsgTimer*>(msg)->Arg<1>() = TimerInterface();
        return 0;
    case IdGetGlobalXml:
        static_cast<MsgGlobal*>(msg)->Arg<1>() =
            globalElement ? new xmlistream(globalElement) : nullptr;
        return 0;
    case IdBroadcast: {
        auto* m = static_cast<MsgBroadcast*>(msg);
        DoBroadcast(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    case IdTakeMenuDef:
        static_cast<MsgMenu*>(msg)->Arg<1>() = menuDef;
        menuDef = nullptr;
        return 0;
    case IdStartModulesPosted:
        return DoStartModules(false, NoTimeLimit);
    default:
        return MsgThread::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- handlers

int ModuleManagerThread::DoRegisterModuleClass(const std::string& className, ModuleCreateFn create)
{
    if (create == nullptr)
        return 1;
    classes.emplace(className, create);  // a second registration is ignored
    return 0;
}

int ModuleManagerThread::DoLoadBundleText(const std::string& text)
{
    try {
        xmlistream doc(text);
        doc >> XmlHead("BundleDef");
        xmltag* root = doc.GetCursor();
        if (root->HasNext("Name"))
            doc >> XmlAttr("Name") >> bundleName;
        if (root->HasNext("Start"))
            doc >> XmlAttr("Start") >> startModuleId;

        int counter = 1;
        auto& children = root->ChildrenByName();
        auto range = children.equal_range("ModuleDef");
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second->GetKind() != xmltag_def::KindElem)
                continue;
            auto def = std::make_unique<ModuleDef>();
            def->Read(doc, it);
            def->SetPosition(counter++);
            int id = def->GetModuleId();
            if (definitions.count(id) != 0) {
                Log("bundle: a second module definition with id " + std::to_string(id) +
                    " is ignored");
                continue;
            }
            definitions.emplace(id, def.release());
        }
        auto global = children.find("Global");
        if (global != children.end() && global->second->GetKind() == xmltag_def::KindElem) {
            delete globalElement;
            globalElement = new xmltag(*global->second);
        }
        auto menu = children.find("MenuDef");
        if (menu != children.end() && menu->second->GetKind() == xmltag_def::KindElem) {
            auto def = std::make_unique<MenuDef>();
            def->Read(doc, menu);
            delete menuDef;
            menuDef = def.release();
        }
        doc >> XmlFoot();
    } catch (const xmlexception& e) {
        ManagerMessageBox box;
        box.caption = "Error in configuration file";
        box.text = std::string("File: Resource\n\nError: ") + e.what();
        box.flags = ManagerMessageBox::IconError | ManagerMessageBox::TopMost;
        RaiseMessageBox(box);
        return 1;
    }
    return DoCreateModules();
}

int ModuleManagerThread::DoLoadBundleFile(const std::string& path)
{
    ManagerMessageBox box;
    box.caption = "Error in configuration file";
    box.flags = ManagerMessageBox::IconError;
    std::string text;
    if (!platform::ReadFileBytes(path, text)) {
        box.text = "File: " + path + "\n\nError: the file cannot be read";
        RaiseMessageBox(box);
        return 1;
    }
    try {
        xmlistream doc(text);
        doc >> XmlHead("BundleDef");
        xmltag* root = doc.GetCursor();
        int counter = 1;
        auto range = root->ChildrenByName().equal_range("ModuleDef");
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second->GetKind() != xmltag_def::KindElem)
                continue;
            auto def = std::make_unique<ModuleDef>();
            def->Read(doc, it);
            def->SetPosition(counter++);
            int id = def->GetModuleId();
            if (definitions.count(id) == 0)
                definitions.emplace(id, def.release());
        }
        doc >> XmlFoot();
    } catch (const xmlexception& e) {
        box.text = "File: " + path + "\n\nError: " + e.what();
        RaiseMessageBox(box);
        return 1;
    }
    return DoCreateModules();
}

int ModuleManagerThread::DoCreateModules()
{
    for (const auto& [id, def] : definitions) {
        if (modules.count(id) != 0)
            continue;
        const std::string className = def->GetClass();
        auto cls = classes.find(className);
        if (cls == classes.end()) {
            Log("bundle: module " + std::to_string(id) + " names the unknown class \"" +
                className + "\"; it and every module with a higher id are not created");
            return 1;
        }
        ModuleThread* module = nullptr;
        if (cls->second(module, id) != 0 || module == nullptr) {
            Log("bundle: module " + std::to_string(id) + " of class \"" + className +
                "\" could not be created; it and every module with a higher id are not created");
            return 1;
        }
        module->SetManager(this);
        modules.emplace(id, module);
    }
    return 0;
}

int ModuleManagerThread::DoConfigureModules()
{
    for (const auto& [id, def] : definitions) {
        auto it = modules.find(id);
        if (it == modules.end())
            continue;
        std::unique_ptr<xmlistream> reader(def->GetXml());
        if (!reader)
            continue;
        try {
            it->second->ReadModuleDef(*reader);
        } catch (const xmlexception& e) {
            Log("bundle: module " + std::to_string(id) + " could not read its definition: " +
                e.what());
        }
    }
    return 0;
}

int ModuleManagerThread::DoStartModules(bool wait, unsigned timeoutMs)
{
    for (auto& [id, module] : modules) {
        if (module->StartAndWait(wait, ToTimeout(timeoutMs)) != 0) {
            Log("module " + std::to_string(id) + " could not be started");
            return 1;
        }
        module->SetPriority(Thread::PriorityAboveNormal);
    }
    return 0;
}

int ModuleManagerThread::DoStopModules(bool wait)
{
    // Every running module is asked, also after one refused: a module that
    // could not be stopped must not keep the others running.
    int result = 0;
    for (auto& [id, module] : modules) {
        if (!module->IsRunning())
            continue;
        if (module->Stop(wait) != 0)
            result = 1;
    }
    return result;
}

int ModuleManagerThread::DoDeleteModules()
{
    // Only modules whose threads have ended are released; a module whose
    // thread still runs stays in the map.
    for (auto it = modules.begin(); it != modules.end();) {
        if (it->second->IsRunning()) {
            ++it;
            continue;
        }
        it->second->Release();
        it = modules.erase(it);
    }
    return modules.empty() ? 0 : 1;
}

void ModuleManagerThread::DoGetModuleDefs(ModuleDefList& out) const
{
    for (const auto& [id, def] : definitions)
        out.push_back(def);
    out.sort([](const ModuleDef* a, const ModuleDef* b) {
        return a->GetPosition() < b->GetPosition();
    });
}

const ModuleDef* ModuleManagerThread::FindDef(int moduleId) const
{
    auto it = definitions.find(moduleId);
    return it == definitions.end() ? nullptr : it->second;
}

void ModuleManagerThread::DoBroadcast(const std::string& name, PublicObject* object)
{
    for (auto& [id, module] : modules)
        module->AnnouncePublicObject(name, object);
}

void ModuleManagerThread::DoQuit(ModuleManagerQuitUserIf* user)
{
    quitUser = user;
    refused = false;
    pendingAnswers = 0;
    ++quitRequestNumber;
    if (modules.empty()) {
        // Nobody to ask: granted at once.
        quitUser = nullptr;
        if (user != nullptr)
            user->OnQuitGranted();
        return;
    }
    for (auto& [id, module] : modules) {
        ++pendingAnswers;
        module->RequestQuit(quitRequestNumber);
    }
}

void ModuleManagerThread::DoQuitAnswer(bool agree, int number)
{
    if (number != quitRequestNumber || pendingAnswers <= 0)
        return;
    if (!agree)
        refused = true;
    if (--pendingAnswers > 0)
        return;
    ModuleManagerQuitUserIf* user = quitUser;
    quitUser = nullptr;
    if (!refused && user != nullptr)
        user->OnQuitGranted();
}

// ---------------------------------------------------------------- NaloModuleManager

const std::vector<std::string>& NaloModuleManager::ModuleClassNames()
{
    static const std::vector<std::string> names = {
        "DeviceSettingsModule", "AddressBookModule", "ProjectModule",   "AlarmModule",
        "EventModule",          "MessageModule",     "MonitorModule",   "PlcModule",
        "VariableModule",       "SwitchingModule",   "EasyAlarmModule", "ConnectionsModule",
        "OptionsModule",
    };
    return names;
}

int NaloModuleManager::Create(NaloModuleManager*& out, const std::string& settingsName,
                              uint16_t threadId, const ModuleClassFactory* classes)
{
    out = nullptr;
    auto* manager = new (std::nothrow) NaloModuleManager(settingsName, classes);
    if (manager == nullptr)
        return 1;
    if (!manager->optionsFound) {
        manager->Release();
        return 1;
    }
    manager->SetId(threadId);
    out = manager;
    return 0;
}

NaloModuleManager::NaloModuleManager(const std::string& settingsName,
                                     const ModuleClassFactory* classes)
    : settings(ImageLib::GetIniText(settingsName)),
      moduleClasses(classes ? classes : &ModuleClassFactory::Instance())
{
    CheckOptionsFile();
}

NaloModuleManager::~NaloModuleManager() = default;

void NaloModuleManager::CheckOptionsFile()
{
    const std::string& name = settings.Find("Options/FileName");
    std::string path;
    if (!name.empty())
        path = platform::ResolvePath(ImageLib::GetBaseDir() + name);
    if (!path.empty()) {
        std::error_code ec;
        std::ifstream in(platform::ToNativePath(path), std::ios::binary);
        if (in.is_open() && std::filesystem::is_regular_file(platform::ToNativePath(path), ec)) {
            optionsFound = true;
            return;
        }
    }
    ManagerMessageBox box;
    box.caption = "File: options.xml is missing!";
    box.text = "Use the setup for reinstall your application with options.xml file";
    box.flags = ManagerMessageBox::ButtonOk;
    ShowMessageBox(box);

    ExitHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = ProcessExitHook();
    }
    if (hook)
        hook(1);
    else
        std::exit(1);
}

int NaloModuleManager::OnStart()
{
    ModuleManagerThread::OnStart();  // without a timer GetTimer yields null

    // A missing language table is a failed load, not an empty table.
    std::string languages = ImageLib::GetXmlText(LanguageFile);
    if (languages.empty() || MLStringTable::LoadGlobal(settings.Substitute(languages)) != 0) {
        Log("the language table \"" + std::string(LanguageFile) + "\" could not be loaded");
        return 1;
    }

    for (const std::string& name : ModuleClassNames()) {
        ModuleCreateFn create = moduleClasses->Find(name);
        if (create == nullptr) {
            Log("module class \"" + name + "\" is not available");
            continue;
        }
        RegisterModuleClass(name, create);
    }

    LoadBundleText(settings.Substitute(ImageLib::GetXmlText(BundleFile)));
    ConfigureModules();
    return 0;
}

int NaloModuleManager::OnExit()
{
    return ModuleManagerThread::OnExit();
}
