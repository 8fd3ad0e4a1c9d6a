/*
 * Runs the modules of a bundle from one manager thread. Public calls are packed into messages and
 * handled in RunHandler, so the maps of classes, definitions and modules are changed on that
 * thread; a call made on the thread itself is handled directly. The order matters: classes are
 * registered first, a bundle load then fills the definitions and creates the modules,
 * ConfigureModules lets them read their definitions, and StartModules starts their threads.
 * Shut-down goes the other way: stop, release the modules, then delete the definitions and the
 * timer. NaloModuleManager adds the options file check, the language table and the fixed list of
 * module classes.
 */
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

// One mutex guards all three hooks. Like the hooks, it is a function-local static, created at
// first use, so a hook can be set even during static initialisation.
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

// Keeps large unsigned values from being cast to an arbitrary negative: 5000 stays 5000,
// 2147483648 becomes -1, the value OnStart also passes for the timer thread.
int ToTimeout(unsigned ms) { return ms > static_cast<unsigned>(INT_MAX) ? -1 : static_cast<int>(ms); }

// The manager's calls. Sent ones run at once when the caller is the
// manager's own thread (SendOrRun).
using RegisterCall = Call<ModuleManagerIf::IdRegisterModuleClass, const std::string&, ModuleCreateFn>;
using LoadBundleFileCall = Call<ModuleManagerIf::IdLoadBundleFile, std::string>;
using LoadBundleTextCall = Call<ModuleManagerIf::IdLoadBundleText, std::string>;
using ConfigureCall = Call<ModuleManagerIf::IdConfigureModules>;
using StartCall = Call<ModuleManagerIf::IdStartModules, bool, unsigned>;
using StopCall = Call<ModuleManagerIf::IdStopModules, bool>;
using DeleteCall = Call<ModuleManagerIf::IdDeleteModules>;
using GetModuleCall = Call<ModuleManagerIf::IdGetModule, int, ModuleThread*&>;
using GetModulesCall = Call<ModuleManagerIf::IdGetModules, ModuleMap&>;
using GetDefsCall = Call<ModuleManagerIf::IdGetModuleDefs, ModuleDefList&>;
using GetDefCall = Call<ModuleManagerIf::IdGetModuleDef, int, const ModuleDef*&>;
using GetDefOfCall = Call<ModuleManagerIf::IdGetModuleDefOf, ModuleThread*, const ModuleDef*&>;
using GetBundleNameCall = Call<ModuleManagerIf::IdGetBundleName, std::string&>;
using GetStartModuleCall = Call<ModuleManagerIf::IdGetStartModule, ModuleThread*&>;
using QuitCall = Call<ModuleManagerIf::IdQuit, ModuleManagerQuitUserIf*>;
using QuitAnswerCall = Call<ModuleManagerIf::IdQuitAnswer, bool, int>;
using GetTimerCall = Call<ModuleManagerIf::IdGetTimer, TimerUserIf*&>;
using GetGlobalXmlCall = Call<ModuleManagerIf::IdGetGlobalXml, xmlistream*&>;
using BroadcastCall = Call<ModuleManagerIf::IdBroadcast, std::string, PublicObject*>;
using TakeMenuCall = Call<ModuleManagerIf::IdTakeMenuDef, MenuDef*&>;
using StartPostedCall = Call<ModuleManagerIf::IdStartModulesPosted>;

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
        // The hook is copied under the lock and called after it is released: a message box may
        // stay open for long, and a hook that sets a hook would otherwise lock the same mutex
        // twice.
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
        // Copied out for the same reason as in ShowMessageBox; a hook may itself call Log.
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
        // After a complete OnExit both calls find nothing left to do; they matter for a manager
        // whose thread did not get that far.
        DoDeleteDefinitions();
        ReleaseTimer();
    }
    delete menuDef;
}

// There is no reference count: the object must come from new, and the pointer is dead after this
// call.
int ModuleManagerThread::Release()
{
    delete this;
    return 0;
}

bool ModuleManagerThread::OnOwnThread() const
{
    // 0 stands for "no manager thread", before OnStart and after OnExit, and so matches no caller.
    uint32_t own = ownThread.load();
    return own != 0 && own == Thread::CurrentThreadId();
}

int ModuleManagerThread::OnStart()
{
    // Stored before anything else, because calls made by a derived OnStart rely on it to run
    // directly instead of being sent to their own queue.
    ownThread.store(Thread::CurrentThreadId());
    // A timer left from an earlier start is kept.
    if (timer != nullptr)
        return 0;
    TimerThread* t = nullptr;
    if (TimerThread::Create(t, 0) != 0 || t == nullptr)
        return 1;
    if (t->StartAndWait(false, -1) != 0) {
        // The thread did not start, so there is nothing to stop; the timer member stays null and
        // GetTimer yields null.
        t->Release();
        return 1;
    }
    timer = t;
    return 0;
}

int ModuleManagerThread::OnExit()
{
    // Waits for the threads to end, since DoDeleteModules releases only modules that no longer
    // run.
    DoStopModules(true);
    DoDeleteModules();
    if (!modules.empty()) {
        Log("shut-down: " + std::to_string(modules.size())
            + " module thread(s) could not be stopped and are left running");
        // Definitions and timer are kept here, because the modules left running may still use
        // them.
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
        // The timer thread is stopped with waiting before it is released. Setting the pointer to
        // null makes a second call harmless, so both OnExit and the destructor may call this.
        timer->Stop(true);
        timer->Release();
        timer = nullptr;
    }
}

TimerUserIf* ModuleManagerThread::TimerInterface() const { return timer; }

void ModuleManagerThread::DoDeleteDefinitions()
{
    for (auto& [id, def] : definitions)
        delete def;
    // The map holds plain owning pointers, so clearing it alone would free nothing. Pointers
    // handed out by GetModuleDef, GetModuleDefs and GetModuleDefOf are dangling from here on.
    definitions.clear();
    delete globalElement;
    globalElement = nullptr;
}

// ---------------------------------------------------------------- message boxes

void ModuleManagerThread::RaiseMessageBox(const ManagerMessageBox& box)
{
    // Only queues the box, so the manager thread does not stand still while a user reads it; the
    // box appears when some thread calls ShowPendingMessages.
    Lock lock(pendingLock);
    pending.push_back(box);
}

int ModuleManagerThread::ShowPendingMessages()
{
    std::vector<ManagerMessageBox> boxes;
    {
        Lock lock(pendingLock);
        // The swap empties the queue in one short locked step. A box raised while these are shown
        // does not block and waits for the next call.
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
    // A thread that waits for its own queue would wait forever, so the handler runs here, and the
    // message is released here as it does not go through Send.
    RunHandler(msg);
    msg->Release();
    return 0;
}

int ModuleManagerThread::LoadBundleText(const std::string& text)
{
    return LoadBundleTextCall::Through(this, &ModuleManagerThread::SendOrRun, text);
}

int ModuleManagerThread::RegisterModuleClass(const std::string& className, ModuleCreateFn create)
{
    return RegisterCall::Through(this, &ModuleManagerThread::SendOrRun, className, create);
}

int ModuleManagerThread::LoadBundleFile(const std::string& path)
{
    return LoadBundleFileCall::Through(this, &ModuleManagerThread::SendOrRun, path);
}

int ModuleManagerThread::ConfigureModules() { return ConfigureCall::Through(this, &ModuleManagerThread::SendOrRun); }

int ModuleManagerThread::GetModule(int moduleId, ModuleThread*& out)
{
    // The result is written through the reference by the handler, which is why this call is not
    // posted. Set out to null first: an unknown id leaves it as it was.
    return GetModuleCall::Through(this, &ModuleManagerThread::SendOrRun, moduleId, out);
}

int ModuleManagerThread::GetModules(ModuleMap& out)
{
    return GetModulesCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::GetModuleDefs(ModuleDefList& out)
{
    return GetDefsCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::StartModules(bool wait, unsigned timeoutMs)
{
    return StartCall::Through(this, &ModuleManagerThread::SendOrRun, wait, timeoutMs);
}

int ModuleManagerThread::StopModules(bool wait)
{
    return StopCall::Through(this, &ModuleManagerThread::SendOrRun, wait);
}

int ModuleManagerThread::DeleteModules() { return DeleteCall::Through(this, &ModuleManagerThread::SendOrRun); }

int ModuleManagerThread::GetModuleDefOf(ModuleThread* module, const ModuleDef*& out)
{
    return GetDefOfCall::Through(this, &ModuleManagerThread::SendOrRun, module, out);
}

int ModuleManagerThread::GetModuleDef(int moduleId, const ModuleDef*& out)
{
    return GetDefCall::Through(this, &ModuleManagerThread::SendOrRun, moduleId, out);
}

int ModuleManagerThread::GetBundleName(std::string& out)
{
    return GetBundleNameCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::GetStartModule(ModuleThread*& out)
{
    return GetStartModuleCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::GetTimer(TimerUserIf*& out)
{
    return GetTimerCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::GetGlobalXml(xmlistream*& out)
{
    return GetGlobalXmlCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

int ModuleManagerThread::Broadcast(std::string name, PublicObject* object)
{
    // Posted, so this returns before the modules are told; the name travels by value, but the
    // object must still exist when the message is handled.
    return BroadcastCall::Post(this, std::move(name), object);
}

int ModuleManagerThread::Quit(ModuleManagerQuitUserIf* user) { return QuitCall::Post(this, user); }

// Modules answer with the number they got in RequestQuit, which ties the answer to one quit
// request.
int ModuleManagerThread::QuitAnswer(bool agree, int number) { return QuitAnswerCall::Post(this, agree, number); }

int ModuleManagerThread::TakeMenuDef(MenuDef*& out)
{
    return TakeMenuCall::Through(this, &ModuleManagerThread::SendOrRun, out);
}

// Unlike the overload with arguments this one is posted: the caller does not wait and does not
// learn whether a module failed to start.
int ModuleManagerThread::StartModules() { return StartPostedCall::Post(this); }

// ---------------------------------------------------------------- dispatch

int ModuleManagerThread::Dispatch(MsgBase* msg) { return RunHandler(msg); }

// Reached from Dispatch for queued messages and from SendOrRun for direct calls, so handlers must
// not assume that they came through the queue.
int ModuleManagerThread::RunHandler(MsgBase* msg)
{
    switch (msg->GetId()) {
    case RegisterCall::Id:
        return RegisterCall::Unpack(
            msg, [&](const std::string& name, ModuleCreateFn create) { return DoRegisterModuleClass(name, create); });
    case LoadBundleFileCall::Id:
        return LoadBundleFileCall::Unpack(msg, [&](const std::string& path) { return DoLoadBundleFile(path); });
    case LoadBundleTextCall::Id:
        return LoadBundleTextCall::Unpack(msg, [&](const std::string& text) { return DoLoadBundleText(text); });
    case ConfigureCall::Id:
        return DoConfigureModules();
    case StartCall::Id:
        return StartCall::Unpack(msg, [&](bool wait, unsigned timeoutMs) { return DoStartModules(wait, timeoutMs); });
    case StopCall::Id:
        return StopCall::Unpack(msg, [&](bool wait) { return DoStopModules(wait); });
    case DeleteCall::Id:
        return DoDeleteModules();
    case GetModuleCall::Id:
        return GetModuleCall::Unpack(msg, [&](int moduleId, ModuleThread*& out) {
            auto it = modules.find(moduleId);
            // Without a match the caller's pointer is not touched, whereas the definition lookups
            // below write null.
            if (it != modules.end())
                out = it->second;
        });
    case GetModulesCall::Id:
        return GetModulesCall::Unpack(msg, [&](ModuleMap& out) {
            // Adds to the caller's map, which is not cleared first.
            for (const auto& entry : modules)
                out.insert(entry);
        });
    case GetDefsCall::Id:
        return GetDefsCall::Unpack(msg, [&](ModuleDefList& out) { DoGetModuleDefs(out); });
    case GetDefCall::Id:
        return GetDefCall::Unpack(msg, [&](int moduleId, const ModuleDef*& out) { out = FindDef(moduleId); });
    case GetDefOfCall::Id:
        return GetDefOfCall::Unpack(msg, [&](ModuleThread* module, const ModuleDef*& out) {
            // The module's id is the key, the same one DoCreateModules handed to its create
            // function.
            out = module ? FindDef(module->GetId()) : nullptr;
        });
    case GetBundleNameCall::Id:
        return GetBundleNameCall::Unpack(msg, [&](std::string& out) { out = bundleName; });
    case GetStartModuleCall::Id:
        return GetStartModuleCall::Unpack(msg, [&](ModuleThread*& out) {
            // Finds nothing when the bundle's Start id has no created module; the caller's pointer
            // then keeps its value.
            auto it = modules.find(startModuleId);
            if (it != modules.end())
                out = it->second;
        });
    case QuitCall::Id:
        return QuitCall::Unpack(msg, [&](ModuleManagerQuitUserIf* user) { DoQuit(user); });
    case QuitAnswerCall::Id:
        return QuitAnswerCall::Unpack(msg, [&](bool agree, int number) { DoQuitAnswer(agree, number); });
    case GetTimerCall::Id:
        return GetTimerCall::Unpack(msg, [&](TimerUserIf*& out) { out = TimerInterface(); });
    case GetGlobalXmlCall::Id:
        // Each call makes a new reader; null means that no bundle text with a Global element has
        // been loaded.
        return GetGlobalXmlCall::Unpack(
            msg, [&](xmlistream*& out) { out = globalElement ? new xmlistream(globalElement) : nullptr; });
    case BroadcastCall::Id:
        return BroadcastCall::Unpack(msg,
                                     [&](const std::string& name, PublicObject* object) { DoBroadcast(name, object); });
    case TakeMenuCall::Id:
        return TakeMenuCall::Unpack(msg, [&](MenuDef*& out) {
            // Ownership passes to the caller. A second call yields null until another bundle text
            // brings a menu.
            out = menuDef;
            menuDef = nullptr;
        });
    case StartPostedCall::Id:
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
            // Counts in bundle order and also for an ignored duplicate: ids 7, 7, 3 take the
            // positions 1, 2 and 3, and the entries kept are 7 at 1 and 3 at 3.
            def->SetPosition(counter++);
            int id = def->GetModuleId();
            if (definitions.count(id) != 0) {
                Log("bundle: a second module definition with id " + std::to_string(id) + " is ignored");
                // The unique_ptr still owns the definition here and frees it; the first one with
                // the id stays.
                continue;
            }
            definitions.emplace(id, def.release());
        }
        auto global = children.find("Global");
        if (global != children.end() && global->second->GetKind() == xmltag_def::KindElem) {
            // A later bundle text replaces the Global element of an earlier one; a text without
            // the element keeps the old one.
            delete globalElement;
            globalElement = new xmltag(*global->second);
        }
        auto menu = children.find("MenuDef");
        if (menu != children.end() && menu->second->GetKind() == xmltag_def::KindElem) {
            // Held by the unique_ptr until it is fully read, so an XML error frees the half-read
            // menu and keeps the previous one.
            auto def = std::make_unique<MenuDef>();
            def->Read(doc, menu);
            delete menuDef;
            menuDef = def.release();
        }
        doc >> XmlFoot();
    } catch (const xmlexception& e) {
        // Definitions read before the error stay in the map, but no modules are created now; the
        // next load that succeeds creates them.
        ManagerMessageBox box;
        box.caption = "Error in configuration file";
        box.text = std::string("File: Resource\n\nError: ") + e.what();
        box.flags = ManagerMessageBox::IconError | ManagerMessageBox::TopMost;
        RaiseMessageBox(box);
        return 1;
    }
    // Creates modules for the whole map, so a failure to create one is reported as a failed load
    // although the definitions stay.
    return DoCreateModules();
}

int ModuleManagerThread::DoLoadBundleFile(const std::string& path)
{
    // Prepared before the read, because an unreadable file and an XML error both use it.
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
        // Only the module definitions are taken from a file; its name, start module, Global
        // element and menu are not looked at.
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
            // A definition loaded earlier wins and, unlike in DoLoadBundleText, the duplicate is
            // dropped without a log line.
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
        // This runs after each load, so modules from an earlier load are kept and only new ids are
        // created.
        if (modules.count(id) != 0)
            continue;
        const std::string className = def->GetClass();
        auto cls = classes.find(className);
        if (cls == classes.end()) {
            Log("bundle: module " + std::to_string(id) + " names the unknown class \"" + className
                + "\"; it and every module with a higher id are not created");
            // Stops at the first failure: with definitions 1, 2 and 3 and an unknown class in 2,
            // module 1 exists while 2 and 3 do not. Modules created before are kept.
            return 1;
        }
        ModuleThread* module = nullptr;
        if (cls->second(module, id) != 0 || module == nullptr) {
            Log("bundle: module " + std::to_string(id) + " of class \"" + className
                + "\" could not be created; it and every module with a higher id are not created");
            return 1;
        }
        // Set before the module enters the map, so it knows its manager by the time it is
        // configured or started.
        module->SetManager(this);
        modules.emplace(id, module);
    }
    return 0;
}

int ModuleManagerThread::DoConfigureModules()
{
    for (const auto& [id, def] : definitions) {
        auto it = modules.find(id);
        // A definition whose module was not created is passed over.
        if (it == modules.end())
            continue;
        // GetXml hands over a new reader; the unique_ptr deletes it also when ReadModuleDef
        // throws.
        std::unique_ptr<xmlistream> reader(def->GetXml());
        if (!reader)
            continue;
        try {
            it->second->ReadModuleDef(*reader);
        } catch (const xmlexception& e) {
            // An error in one definition is only logged, so the remaining modules are still
            // configured and the call returns 0.
            Log("bundle: module " + std::to_string(id) + " could not read its definition: " + e.what());
        }
    }
    return 0;
}

int ModuleManagerThread::DoStartModules(bool wait, unsigned timeoutMs)
{
    for (auto& [id, module] : modules) {
        // The first failure ends the loop; modules started before it keep running until
        // StopModules is called.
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
        // Without wait a module may still be running when this returns, and DoDeleteModules would
        // then leave it in the map.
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
        // erase returns the next entry, since the erased iterator may not be advanced.
        it = modules.erase(it);
    }
    return modules.empty() ? 0 : 1;
}

void ModuleManagerThread::DoGetModuleDefs(ModuleDefList& out) const
{
    for (const auto& [id, def] : definitions)
        out.push_back(def);
    // The map is ordered by id, so the bundle order has to be restored by position. list::sort is
    // stable: definitions with equal positions, as when a text and a file each count from 1, keep
    // their order. The manager still owns the definitions.
    out.sort([](const ModuleDef* a, const ModuleDef* b) { return a->GetPosition() < b->GetPosition(); });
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
    // The new number makes answers to an earlier request worthless: if request 4 is still open
    // when request 5 comes, late answers to 4 are dropped in DoQuitAnswer.
    ++quitRequestNumber;
    if (modules.empty()) {
        // Nobody to ask: granted at once.
        quitUser = nullptr;
        if (user != nullptr)
            user->OnQuitGranted();
        return;
    }
    for (auto& [id, module] : modules) {
        // Counted before the module is asked, so its answer always has a place in the count.
        ++pendingAnswers;
        module->RequestQuit(quitRequestNumber);
    }
}

void ModuleManagerThread::DoQuitAnswer(bool agree, int number)
{
    // Also drops surplus answers once the count has reached 0, which keeps it from going negative.
    if (number != quitRequestNumber || pendingAnswers <= 0)
        return;
    if (!agree)
        refused = true;
    // All answers are awaited, even after a refusal. With three modules answering yes, no, yes the
    // count goes 3, 2, 1, 0, and the user is not called because refused is set.
    if (--pendingAnswers > 0)
        return;
    ModuleManagerQuitUserIf* user = quitUser;
    // Cleared before the call, so a Quit user is told at most once per request; a refusal reaches
    // the user as no call at all.
    quitUser = nullptr;
    if (!refused && user != nullptr)
        user->OnQuitGranted();
}

// ---------------------------------------------------------------- NaloModuleManager

const std::vector<std::string>& NaloModuleManager::ModuleClassNames()
{
    static const std::vector<std::string> names = {
        "DeviceSettingsModule", "AddressBookModule", "ProjectModule", "AlarmModule",    "EventModule",
        "MessageModule",        "MonitorModule",     "PlcModule",     "VariableModule", "SwitchingModule",
        "EasyAlarmModule",      "ConnectionsModule", "OptionsModule",
    };
    return names;
}

int NaloModuleManager::Create(NaloModuleManager*& out, const std::string& settingsName, uint16_t threadId,
                              const ModuleClassFactory* classes)
{
    out = nullptr;
    auto* manager = new (std::nothrow) NaloModuleManager(settingsName, classes);
    if (manager == nullptr)
        return 1;
    // Reached with the flag unset only when an exit hook returned; without a hook the process has
    // already ended in the constructor.
    if (!manager->optionsFound) {
        manager->Release();
        return 1;
    }
    manager->SetId(threadId);
    out = manager;
    return 0;
}

NaloModuleManager::NaloModuleManager(const std::string& settingsName, const ModuleClassFactory* classes)
    : settings(ImageLib::GetIniText(settingsName)), moduleClasses(classes ? classes : &ModuleClassFactory::Instance())
{
    // Reads the settings, which the initialiser list has filled by now.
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
        // Opening alone is not enough, as some systems let a directory be opened as a stream. The
        // error code overload reports trouble as false instead of throwing.
        if (in.is_open() && std::filesystem::is_regular_file(platform::ToNativePath(path), ec)) {
            optionsFound = true;
            return;
        }
    }
    ManagerMessageBox box;
    box.caption = "File: options.xml is missing!";
    box.text = "Use the setup for reinstall your application with options.xml file";
    box.flags = ManagerMessageBox::ButtonOk;
    // Shown directly rather than queued: the manager's thread does not run yet, and the process
    // may end a few lines below.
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
    // Must come first: it records the thread id that lets the calls below run directly on this
    // thread. Its result is ignored, so a missing timer does not stop the start.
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
            // A missing class does not end the start here, but creation stops at the first bundle
            // module that names it.
            continue;
        }
        RegisterModuleClass(name, create);
    }

    // Needs the classes registered above, since loading also creates the modules. An XML error
    // leaves a queued message box and does not fail the start.
    LoadBundleText(settings.Substitute(ImageLib::GetXmlText(BundleFile)));
    // Comes after the load because only created modules can read their definitions; their threads
    // are not started here, that takes a StartModules call.
    ConfigureModules();
    return 0;
}

int NaloModuleManager::OnExit() { return ModuleManagerThread::OnExit(); }
