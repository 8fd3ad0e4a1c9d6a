// The base of every module class except the project module's: the project
// module writes, resets, reads and refreshes the module's share of the
// project through ProjectUserIf.
#pragma once

#include <string>

#include "framework/uimodulethread.h"

class ZuXMLProject;

// The project module's interface: project users only keep the pointer; the
// main view hands over a project named on the command line and asks for a
// new layout after the options dialog.  Both calls are posted.
class ProjectModuleIf {
public:
    static constexpr const char* LinkName = "ProjectModuleIf";
    enum MsgId {
        IdLoadProjectText = 392,
        IdRefreshViews = 393,
    };
    virtual ~ProjectModuleIf() = default;
    // The text of the project file at the path, merged into the project.
    virtual int LoadProjectText(const std::string& /*path*/, const std::string& /*text*/) { return 1; }
    virtual int RefreshViews() { return 1; }
};

class ProjectUserIf {
public:
    static constexpr const char* LinkName = "ProjectUserIf";
    enum MsgId {
        IdWriteProject = 197,
        IdNewProject = 198,
        IdReadProject = 199,
        IdRefreshViews = 200,
    };
    virtual ~ProjectUserIf() = default;
    // Sent: the caller waits until the module has done its part.
    virtual int WriteProject(ZuXMLProject& project) = 0;
    virtual int NewProject() = 0;
    virtual int ReadProject(const ZuXMLProject& project) = 0;
    // Posted.
    virtual int RefreshViews() = 0;
};

class ProjectUser : public UIModuleThread, public ProjectUserIf {
public:
    ProjectUser();
    ~ProjectUser() override;

    int Dispatch(MsgBase* msg) override;
    int HandleStartUI() override;

    int WriteProject(ZuXMLProject& project) override;
    int NewProject() override;
    int ReadProject(const ZuXMLProject& project) override;
    int RefreshViews() override;

    // Handlers of 197 to 200; module classes override them to do more.
    virtual void HandleWriteProject(ZuXMLProject& project);
    virtual void HandleNewProject();
    virtual void HandleReadProject(const ZuXMLProject& project);
    virtual void HandleRefreshViews();

    // The base behaviour for module classes to call.
    void WriteFormsToProject(ZuXMLProject& project);
    void ReadFormsFromProject(const ZuXMLProject& project);

    ProjectModuleIf* GetProjectModule() const { return m_projectModule; }

protected:
    ProjectModuleIf* m_projectModule = nullptr;  // not owned
};
