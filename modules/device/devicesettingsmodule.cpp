#include "modules/device/devicesettingsmodule.h"

DeviceSettingsModule::DeviceSettingsModule() = default;

DeviceSettingsModule::~DeviceSettingsModule() = default;

int DeviceSettingsModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<DeviceSettingsModule>(out, moduleId);
}

int DeviceSettingsModule::Release()
{
    delete this;
    return 0;
}
