#include "app/services.h"

#include <utility>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/winmsgthread.h"
#include "framework/moduleregistry.h"
#include "modules/alarms/alarmsmodules.h"
#include "modules/contacts/contactsmodules.h"
#include "modules/device/devicemodules.h"
#include "modules/process/processmodules.h"
#include "modules/project/projectmodules.h"
#include "platform/files.h"

void RegisterModuleClasses(ModuleClassFactory& factory)
{
    RegisterProjectModules(factory);
    RegisterDeviceModules(factory);
    RegisterProcessModules(factory);
    RegisterContactsModules(factory);
    RegisterAlarmsModules(factory);
}

void AppServices::Push(std::string name, std::function<void()> undo)
{
    m_names.push_back(std::move(name));
    m_undo.push_back(std::move(undo));
}

int AppServices::Start(const ServiceHooks& hooks, const std::string& programDir)
{
    Stop();
    if (hooks.guiCalls) {
        if (!InstallGuiCallHook())
            return 1;
        Push("gui calls", [] { RemoveGuiCallHook(); });
    }
    if (hooks.messageBox) {
        ModuleManagerThread::SetMessageBoxHook(hooks.messageBox);
        Push("message box", [] { ModuleManagerThread::SetMessageBoxHook({}); });
    }
    if (hooks.log) {
        // The file steps' lines (an owner a replaced file could not keep) go
        // to the same log.
        ModuleManagerThread::SetLogHook(hooks.log);
        platform::SetFileLogHook(hooks.log);
        Push("log", [] {
            platform::SetFileLogHook({});
            ModuleManagerThread::SetLogHook({});
        });
    }
    if (hooks.exit) {
        NaloModuleManager::SetExitHook(hooks.exit);
        Push("exit", [] { NaloModuleManager::SetExitHook({}); });
    }
    if (hooks.defaultValue) {
        SetDefaultValueHook(hooks.defaultValue);
        Push("default value", [] { SetDefaultValueHook(nullptr); });
    }
    if (hooks.patternErrors) {
        SetPatternErrorSink(hooks.patternErrors);
        Push("pattern errors", [] { SetPatternErrorSink({}); });
    }
    // The table of classes keeps its entries (a second registration is
    // ignored), so there is nothing to take back.
    RegisterModuleClasses(ModuleClassFactory::Instance());
    Push("module classes", [] {});
    // As before the services existed, a resource library that cannot be set
    // up leaves the built-in copies; the program goes on.
    ImageLib::Create(programDir, ImageLib::FileThenBuiltin);
    Push("resources", [] { ImageLib::Destroy(); });
    Push("language table", [] { MLStringTable::ClearGlobal(); });
    return 0;
}

void AppServices::Stop()
{
    while (!m_undo.empty()) {
        std::function<void()> undo = std::move(m_undo.back());
        m_undo.pop_back();
        m_names.pop_back();
        undo();
    }
}
