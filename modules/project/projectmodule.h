// The project module: new, open, save, templates, upload and download.
// For now the module is created, reads the links of its definition, answers
// quit requests and is stopped with the others; it is the partner that the
// other modules' "ProjectModuleIf" links lead to, and it finds the modules
// that take part in the project.
#pragma once

#include <vector>

#include "framework/projectuser.h"
#include "framework/uimodulethread.h"

class ProjectModule : public UIModuleThread, public ProjectModuleIf {
public:
    ProjectModule();
    ~ProjectModule() override;

    // The create function the module manager calls for the class name
    // "ProjectModule".
    static int Create(ModuleThread*& out, int moduleId);

    int Release() override;

    // Every module of the manager that offers ProjectUserIf, in module-id
    // order; asks the manager with a sent call.  0, or 1 (out empty) without
    // a manager or when the manager refused the call.
    int GetProjectUsers(std::vector<ProjectUserIf*>& out);
};
