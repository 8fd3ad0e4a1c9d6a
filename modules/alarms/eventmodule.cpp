#include "modules/alarms/eventmodule.h"

EventModule::EventModule() = default;

EventModule::~EventModule() = default;

int EventModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<EventModule>(out, moduleId);
}

int EventModule::Release()
{
    delete this;
    return 0;
}
