// Registration of the module classes of this library.
#pragma once

class ModuleClassFactory;

// Adds "AlarmModule", "EventModule", "SwitchingModule", "EasyAlarmModule" to the table.
void RegisterAlarmsModules(ModuleClassFactory& factory);
