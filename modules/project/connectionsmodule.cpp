#include "modules/project/connectionsmodule.h"

ConnectionsModule::ConnectionsModule() = default;

ConnectionsModule::~ConnectionsModule() = default;

int ConnectionsModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<ConnectionsModule>(out, moduleId);
}

int ConnectionsModule::Release()
{
    delete this;
    return 0;
}
