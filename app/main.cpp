// Nalo: configuration tool for alarm and remote-control modems.
//
// Until the windows exist the program brings the module manager up and down
// without them: the resource library over the program directory, the module
// manager with its start step (language table, module classes, bundle,
// modules), the module threads, the quit protocol and the shut-down in order.
#include <cstdio>

#include "app/services.h"
#include "core/threads.h"
#include "framework/modulemanager.h"
#include "platform/programdir.h"

namespace {

// Stands in for the main view's answer to a granted quit request.
class QuitWaiter : public ModuleManagerQuitUserIf {
public:
    void OnQuitGranted() override { granted.Set(); }
    // 0 granted, 2 when the time ran out first.
    int Wait(int ms) { return granted.Enter(ms); }

private:
    Event granted;
};

constexpr int kQuitWaitMs = 10000;

int StopManager(NaloModuleManager* manager)
{
    if (manager->Stop(true) != 0 && manager->IsRunning())
        return 1;  // the manager still runs: it stays
    manager->Release();
    return 0;
}

}  // namespace

int main(int /*argc*/, char** /*argv*/)
{
    AppServices services;
    if (services.Start(ServiceHooks{}, platform::ProgramDirectory()) != 0) {
        std::fprintf(stderr, "nalo: the program's services could not start\n");
        return 1;
    }

    int result = 0;
    NaloModuleManager* manager = nullptr;
    if (NaloModuleManager::Create(manager, "nalo.ini", 0) != 0) {
        result = 1;
    } else {
        int started = manager->StartAndWait(true, -1);
        manager->ShowPendingMessages();
        if (started != 0) {
            std::fprintf(stderr, "nalo: the module manager could not start\n");
            result = 1;
        } else {
            // What the main view does at its initial update.
            ModuleDefList defs;
            manager->GetModuleDefs(defs);
            MenuDef* menu = nullptr;
            manager->TakeMenuDef(menu);
            delete menu;
            // Posted, as the main view does: the module threads run their
            // start steps while the caller goes on.
            if (manager->StartModules() != 0)
                result = 1;

            // Closing the main window: ask every module, then stop.
            QuitWaiter waiter;
            if (manager->Quit(&waiter) != 0 || waiter.Wait(kQuitWaitMs) != 0) {
                std::fprintf(stderr, "nalo: the modules did not agree to quit\n");
                result = 1;
            }
        }
        if (StopManager(manager) != 0)
            result = 1;
    }
    return result;  // services go down in reverse order
}
