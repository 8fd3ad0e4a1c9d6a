#include "modules/alarms/eventmodule.h"

EventModule::EventModule() = default;

EventModule::~EventModule() = default;
