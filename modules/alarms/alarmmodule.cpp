#include "modules/alarms/alarmmodule.h"

AlarmModule::AlarmModule() = default;

AlarmModule::~AlarmModule() = default;

int AlarmModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<AlarmModule>(out, moduleId);
}

int AlarmModule::Release()
{
    delete this;
    return 0;
}
