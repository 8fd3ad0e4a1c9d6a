#include "modules/alarms/easyalarmmodule.h"

EasyAlarmModule::EasyAlarmModule() = default;

EasyAlarmModule::~EasyAlarmModule() = default;
