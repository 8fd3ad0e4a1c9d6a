#include "modules/device/devicesettingsmodule.h"

DeviceSettingsModule::DeviceSettingsModule() = default;

DeviceSettingsModule::~DeviceSettingsModule() = default;
