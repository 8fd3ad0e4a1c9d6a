// The project module: new, open, save, templates, upload and download.
// For now the module is created, reads the links of its definition, answers
// quit requests and is stopped with the others; it is the partner that the
// other modules' "ProjectModuleIf" links lead to, and it finds the modules
// that take part in the project.
#pragma once

#include <vector>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "framework/uimodulethread.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"

class ProjectModule : public UIModuleThread,
                      public ProjectModuleIf,
                      public ConnectionUserIf,
                      public DeviceSettingsUserIf {
public:
    ProjectModule();
    ~ProjectModule() override;

    // Every module of the manager that offers ProjectUserIf, in module-id
    // order; asks the manager with a sent call.  0, or 1 (out empty) without
    // a manager or when the manager refused the call.
    int GetProjectUsers(std::vector<ProjectUserIf*>& out);

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnConnected() override { return 0; }
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
};
