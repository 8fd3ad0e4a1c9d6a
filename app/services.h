// The one place where the program wires up what is shared by the whole
// process: the hooks through which the lower layers reach the windows, and
// the singletons. Start installs them in a fixed order; Stop (or the
// destructor) takes them down in the reverse order.
//
// Order: GUI-call channel, message-box hook, log hook, exit hook,
// default-value hook, pattern-error sink; then the singletons: the table of
// module classes, the resource library over the program directory and the
// language table (filled later by the module manager).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/formitem.h"
#include "framework/modulemanager.h"
#include "framework/validation.h"

class ModuleClassFactory;

struct ServiceHooks {
    // The GUI-call channel; only with a Qt application on this thread.
    bool guiCalls = false;
    ModuleManagerThread::MessageBoxHook messageBox;
    ModuleManagerThread::LogHook log;
    NaloModuleManager::ExitHook exit;
    DefaultValueHookFn defaultValue = nullptr;
    PatternErrorSink patternErrors;
};

class AppServices {
public:
    AppServices() = default;
    ~AppServices() { Stop(); }
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Installs the hooks (empty ones are left out), registers every module
    // class in ModuleClassFactory::Instance() and opens the resource library
    // over programDir. 0; 1 when the GUI-call channel was asked for and is
    // open already (nothing is installed then).
    int Start(const ServiceHooks& hooks, const std::string& programDir);
    // Takes every installed step back, last first. Safe to call twice.
    void Stop();

    // Names of the installed steps, in the order they were installed.
    const std::vector<std::string>& Installed() const { return m_names; }

private:
    void Push(std::string name, std::function<void()> undo);

    std::vector<std::string> m_names;
    std::vector<std::function<void()>> m_undo;
};

// Adds the module classes of every modules library to the table.
void RegisterModuleClasses(ModuleClassFactory& factory);
