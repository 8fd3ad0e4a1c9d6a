#include "modules/process/plcmodule.h"

PlcModule::PlcModule() = default;

PlcModule::~PlcModule() = default;
