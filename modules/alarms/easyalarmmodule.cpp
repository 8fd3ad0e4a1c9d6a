#include "modules/alarms/easyalarmmodule.h"

EasyAlarmModule::EasyAlarmModule() = default;

EasyAlarmModule::~EasyAlarmModule() = default;

int EasyAlarmModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<EasyAlarmModule>(out, moduleId);
}

int EasyAlarmModule::Release()
{
    delete this;
    return 0;
}
