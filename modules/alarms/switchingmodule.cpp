#include "modules/alarms/switchingmodule.h"

SwitchingModule::SwitchingModule() = default;

SwitchingModule::~SwitchingModule() = default;

int SwitchingModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<SwitchingModule>(out, moduleId);
}

int SwitchingModule::Release()
{
    delete this;
    return 0;
}
