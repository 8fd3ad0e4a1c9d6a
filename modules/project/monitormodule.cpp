#include "modules/project/monitormodule.h"

MonitorModule::MonitorModule() = default;

MonitorModule::~MonitorModule() = default;

int MonitorModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<MonitorModule>(out, moduleId);
}

int MonitorModule::Release()
{
    delete this;
    return 0;
}
