#include "modules/alarms/alarmsmodules.h"

#include "framework/moduleregistry.h"
#include "modules/alarms/alarmmodule.h"
#include "modules/alarms/eventmodule.h"
#include "modules/alarms/switchingmodule.h"
#include "modules/alarms/easyalarmmodule.h"

void RegisterAlarmsModules(ModuleClassFactory& factory)
{
    factory.Register("AlarmModule", &AlarmModule::Create);
    factory.Register("EventModule", &EventModule::Create);
    factory.Register("SwitchingModule", &SwitchingModule::Create);
    factory.Register("EasyAlarmModule", &EasyAlarmModule::Create);
}
