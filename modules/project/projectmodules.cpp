#include "modules/project/projectmodules.h"

#include "framework/moduleregistry.h"
#include "modules/project/projectmodule.h"
#include "modules/project/connectionsmodule.h"
#include "modules/project/monitormodule.h"

void RegisterProjectModules(ModuleClassFactory& factory)
{
    factory.Register("ProjectModule", &ProjectModule::Create);
    factory.Register("ConnectionsModule", &ConnectionsModule::Create);
    factory.Register("MonitorModule", &MonitorModule::Create);
}
