// What modules and windows see of the module manager.  Every operation is a
// stub that builds one message for the manager's thread and sends it (the
// caller waits) or posts it (the caller goes on).  Results come back through
// the out arguments of sent calls; the return value is only the hand-over
// result (0, or 1 when the manager refused the message).
#pragma once

#include <list>
#include <map>
#include <string>

#include "core/publicobject.h"

class ModuleThread;
class ModuleDef;
class MenuDef;
class TimerUserIf;
class xmlistream;

// Told when every module agreed to a quit request.
class ModuleManagerQuitUserIf {
public:
    virtual ~ModuleManagerQuitUserIf() = default;
    virtual void OnQuitGranted() = 0;
};

// Creates the module object of one class with the given module id as its
// thread id: 0, or 1 (out null) when memory runs out.
using ModuleCreateFn = int (*)(ModuleThread*& out, int moduleId);

using ModuleMap = std::map<int, ModuleThread*>;
using ModuleDefList = std::list<const ModuleDef*>;

class ModuleManagerIf {
public:
    // Message ids of the manager's thread.
    enum MsgId {
        IdRegisterModuleClass = 89,
        IdLoadBundleFile = 90,
        IdLoadBundleText = 91,
        IdConfigureModules = 92,
        IdStartModules = 93,
        IdStopModules = 94,
        IdDeleteModules = 95,
        IdGetModule = 96,
        IdGetModules = 97,
        IdGetModuleDefs = 98,
        IdGetModuleDef = 99,
        IdGetModuleDefOf = 100,
        IdGetBundleName = 101,
        IdGetStartModule = 102,
        IdQuit = 103,
        IdQuitAnswer = 104,
        IdGetTimer = 105,
        IdGetGlobalXml = 106,
        IdBroadcast = 107,
        IdTakeMenuDef = 108,
        IdStartModulesPosted = 109,
    };

    virtual ~ModuleManagerIf() = default;

    virtual int RegisterModuleClass(const std::string& className, ModuleCreateFn create) = 0;
    virtual int LoadBundleFile(const std::string& path) = 0;
    virtual int ConfigureModules() = 0;
    // out := the module with that id; left as it was when there is none.
    virtual int GetModule(int moduleId, ModuleThread*& out) = 0;
    // Inserts every (module id, module) pair into the caller's map.
    virtual int GetModules(ModuleMap& out) = 0;
    // Appends every definition, then orders the list by bundle position.
    virtual int GetModuleDefs(ModuleDefList& out) = 0;
    virtual int StartModules(bool wait, unsigned timeoutMs) = 0;
    virtual int StopModules(bool wait) = 0;
    virtual int DeleteModules() = 0;
    virtual int GetModuleDefOf(ModuleThread* module, const ModuleDef*& out) = 0;
    virtual int GetModuleDef(int moduleId, const ModuleDef*& out) = 0;
    virtual int GetBundleName(std::string& out) = 0;
    virtual int GetStartModule(ModuleThread*& out) = 0;
    virtual int GetTimer(TimerUserIf*& out) = 0;
    // out := a new reader over a copy of the bundle's "Global" element (the
    // caller deletes it), null when the bundle had none.
    virtual int GetGlobalXml(xmlistream*& out) = 0;
    // Posted: every module gets AnnouncePublicObject in module-id order.
    virtual int Broadcast(std::string name, PublicObject* object) = 0;
    // Posted: starts a quit request.
    virtual int Quit(ModuleManagerQuitUserIf* user) = 0;
    // Posted: one module's answer to quit request number.
    virtual int QuitAnswer(bool agree, int number) = 0;
    // out := the menu definition, which the caller then owns; a second call
    // yields null.
    virtual int TakeMenuDef(MenuDef*& out) = 0;
    // Posted: starts the module threads without waiting.
    virtual int StartModules() = 0;
};
