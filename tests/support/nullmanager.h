// A module manager that refuses every call (each returns 1): test fakes
// derive from it and answer only what the code under test asks.
#pragma once

#include <string>

#include "framework/modulemanagerif.h"

class NullManager : public ModuleManagerIf {
public:
    int RegisterModuleClass(const std::string&, ModuleCreateFn) override { return 1; }
    int LoadBundleFile(const std::string&) override { return 1; }
    int ConfigureModules() override { return 1; }
    int GetModule(int, ModuleThread*&) override { return 1; }
    int GetModules(ModuleMap&) override { return 1; }
    int GetModuleDefs(ModuleDefList&) override { return 1; }
    int StartModules(bool, unsigned) override { return 1; }
    int StopModules(bool) override { return 1; }
    int DeleteModules() override { return 1; }
    int GetModuleDefOf(ModuleThread*, const ModuleDef*&) override { return 1; }
    int GetModuleDef(int, const ModuleDef*&) override { return 1; }
    int GetBundleName(std::string&) override { return 1; }
    int GetStartModule(ModuleThread*&) override { return 1; }
    int GetTimer(TimerUserIf*&) override { return 1; }
    int GetGlobalXml(xmlistream*&) override { return 1; }
    int Broadcast(std::string, PublicObject*) override { return 1; }
    int Quit(ModuleManagerQuitUserIf*) override { return 1; }
    int QuitAnswer(bool, int) override { return 1; }
    int TakeMenuDef(MenuDef*&) override { return 1; }
    int StartModules() override { return 1; }
};

// A manager that hands out the modules linked into `modules` by id.
class LinkedModulesManager : public NullManager {
public:
    int GetModule(int id, ModuleThread*& out) override
    {
        auto it = modules.find(id);
        if (it != modules.end())
            out = it->second;
        return 0;
    }
    int GetModules(ModuleMap& out) override
    {
        out.insert(modules.begin(), modules.end());
        return 0;
    }
    ModuleMap modules;
};
