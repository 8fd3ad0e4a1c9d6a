#include "modules/project/monitormodule.h"

MonitorModule::MonitorModule() = default;

MonitorModule::~MonitorModule() = default;
