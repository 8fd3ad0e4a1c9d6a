// How the project module tests and the connections module tests wire their
// module: which fakes are linked and what the start waits for.
#pragma once

#include <string>
#include <utility>

#include "modules/project/connectionsmodule.h"
#include "modules/project/projectmodule.h"
#include "tests/support/consolemoduletest.h"
#include "tests/support/consolesim.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/moduleharness.h"

namespace projecttest {

// The project module (1) with users 2, 3, 5 (device settings), 9 and 11
// (options) linked, created out of order, and the console of the test.
class ProjectModuleTest : public moduletest::ConsoleModuleTest<ProjectModule> {
protected:
    void StartModule(bool withSimulator = true, SimConfig config = SimConfig())
    {
        StartConsole(withSimulator, std::move(config));
        for (int id : {9, 3, 11, 2, 5})
            Link(id,
                 id == 5        ? new moduletest::FakeDeviceSettings(m_journal)
                     : id == 11 ? new moduletest::FakeOptions(m_journal)
                                : new moduletest::RecordingProjectUser(m_journal));
        Start(new ProjectModule(), 1);
    }
    // Publishes the console; the first project follows.
    void Publish() { PublishConsole("SetDocument New Project (not saved)|New Project (not saved)"); }
    // Upload and Download are enabled exactly while the module sees the link.
    void Connect() { ConnectTcp("Download"); }
};

inline constexpr EComPort kPort = COM7;  // the simulated device's pseudo-terminal

// The module's options left empty, the ports COM3 and COM4 shown.
inline const char* const kConnectionsSettings = "[Connections]\r\nFixedTransmodeBaudrate=\r\nPnpSelectTrigger=\r\n"
                                                "PnpStringToBeReplaced=\r\nPnpStringReplaceWith=\r\n"
                                                "COMPort3and4Invisible=0\r\n";

// The connections module (12) against the simulated device, the project (1)
// and the device settings module (5) linked as its connection users; the
// built-in bundle's placeholders filled from the settings file text.
class ConnectionsWiring : public SimulatorModuleTest<ConnectionsModule> {
protected:
    void Start(SimConfig config = SimConfig(), const std::string& settings = kConnectionsSettings)
    {
        StartDevice(std::move(config), kPort);
        auto* created = new ConnectionsModule();
        created->SetConsoleSetup(ConsoleSetup());
        manager.modules = {{1, &projectUser}, {5, &deviceUser}};
        StartModule(created, moduletest::ModuleDefOf(moduletest::BundleTextWith(settings), 12));
        Watch(module->GetConsole());
    }
    // A new module and device, the recordings started afresh.
    void Restart(SimConfig config = SimConfig(), const std::string& settings = kConnectionsSettings)
    {
        Reset();
        projectUser.connected = 0;
        deviceUser.connected = 0;
        Start(std::move(config), settings);
    }
    std::string State()
    {
        std::string s;
        Run([&] { s = module->StateText(); });
        return s;
    }
    int Connected() const { return projectUser.connected + deviceUser.connected; }

    moduletest::CountingConnectionUser projectUser;
    moduletest::CountingConnectionUser deviceUser;
};

}  // namespace projecttest
