#include "modules/alarms/switchingmodule.h"

SwitchingModule::SwitchingModule() = default;

SwitchingModule::~SwitchingModule() = default;
