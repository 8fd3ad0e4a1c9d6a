#include "modules/project/projectmodule.h"

ProjectModule::ProjectModule() = default;

ProjectModule::~ProjectModule() = default;

int ProjectModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<ProjectModule>(out, moduleId);
}

int ProjectModule::Release()
{
    delete this;
    return 0;
}
