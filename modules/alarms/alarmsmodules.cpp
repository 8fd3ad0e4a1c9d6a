/*
 * Enters four module classes in the factory's table, each under a string equal to its class name,
 * which is the key it is registered by.
 */
#include "modules/alarms/alarmsmodules.h"

#include "framework/moduleregistry.h"
#include "modules/alarms/alarmmodule.h"
#include "modules/alarms/easyalarmmodule.h"
#include "modules/alarms/eventmodule.h"
#include "modules/alarms/switchingmodule.h"

void RegisterAlarmsModules(ModuleClassFactory& factory)
{
    factory.Register<AlarmModule>("AlarmModule");
    factory.Register<EventModule>("EventModule");
    factory.Register<SwitchingModule>("SwitchingModule");
    factory.Register<EasyAlarmModule>("EasyAlarmModule");
}
