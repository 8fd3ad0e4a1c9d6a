/*
 * Ties the name used for the device settings module to its class.
 */
#include "modules/device/devicemodules.h"

#include "framework/moduleregistry.h"
#include "modules/device/devicesettingsmodule.h"

void RegisterDeviceModules(ModuleClassFactory& factory)
{
    factory.Register<DeviceSettingsModule>("DeviceSettingsModule");
}
