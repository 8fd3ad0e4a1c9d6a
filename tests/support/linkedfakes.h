// Fakes of the modules a module under test links to, by the interface of
// modules/interfaces/ they offer.
#pragma once

#include <atomic>
#include <string>

#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "framework/zuxmlproject.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/optionsmoduleif.h"
#include "tests/support/journal.h"

namespace moduletest {

// A module linked as a connection user: counts the reports.
class CountingConnectionUser : public ModuleThread, public ConnectionUserIf {
public:
    int OnConnected() override
    {
        ++connected;
        return 0;
    }
    std::atomic<int> connected{0};
};

// A project user that says in the journal what it was asked ("New 3",
// "Read 3", "Write 3", "Refresh 3" for module 3).
class RecordingProjectUser : public ProjectUser {
public:
    explicit RecordingProjectUser(Journal& journal) : m_journal(journal) { }
    int Release() override
    {
        delete this;
        return 0;
    }
    void HandleWriteProject(ZuXMLProject&) override { m_journal.Add("Write " + std::to_string(GetId())); }
    void HandleNewProject() override { m_journal.Add("New " + std::to_string(GetId())); }
    void HandleReadProject(const ZuXMLProject&) override { m_journal.Add("Read " + std::to_string(GetId())); }
    void HandleRefreshViews() override { m_journal.Add("Refresh " + std::to_string(GetId())); }

protected:
    Journal& m_journal;
};

// The device settings module: the reading of the system configuration.
class FakeDeviceSettings : public RecordingProjectUser, public DeviceSettingsIf {
public:
    using RecordingProjectUser::RecordingProjectUser;
    int ReadSystemConfiguration() override { return m_journal.Add("ReadSystemConfiguration"), 0; }
};

// The options module: the merge of the project's message providers.
class FakeOptions : public RecordingProjectUser, public OptionsModuleIf {
public:
    using RecordingProjectUser::RecordingProjectUser;
    int MergeProjectSmsProviders(ZuXMLProject&) override { return m_journal.Add("Merge"), 0; }
};

}  // namespace moduletest
