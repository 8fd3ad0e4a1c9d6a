#include "modules/alarms/alarmmodule.h"

AlarmModule::AlarmModule() = default;

AlarmModule::~AlarmModule() = default;
