/*
 * Binds module types to text names; the header only forward-declares the factory, so including it
 * pulls in no module class.
 */
#include "modules/project/projectmodules.h"

#include "framework/moduleregistry.h"
#include "modules/project/connectionsmodule.h"
#include "modules/project/monitormodule.h"
#include "modules/project/projectmodule.h"

void RegisterProjectModules(ModuleClassFactory& factory)
{
    // The compiler checks the type but not the text: a misspelt name still builds.
    factory.Register<ProjectModule>("ProjectModule");
    factory.Register<ConnectionsModule>("ConnectionsModule");
    factory.Register<MonitorModule>("MonitorModule");
}
