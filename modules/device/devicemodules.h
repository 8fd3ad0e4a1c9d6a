// Registration of the module classes of this library.
#pragma once

class ModuleClassFactory;

// Adds "DeviceSettingsModule" to the table.
void RegisterDeviceModules(ModuleClassFactory& factory);
