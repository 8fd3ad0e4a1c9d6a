#include "modules/project/projectmodule.h"

ProjectModule::ProjectModule() = default;

ProjectModule::~ProjectModule() = default;

int ProjectModule::GetProjectUsers(std::vector<ProjectUserIf*>& out)
{
    out.clear();
    if (manager == nullptr)
        return 1;
    ModuleMap modules;
    if (manager->GetModules(modules) != 0)
        return 1;
    for (const auto& entry : modules) {
        if (auto* user = dynamic_cast<ProjectUserIf*>(entry.second))
            out.push_back(user);
    }
    return 0;
}
