#include "modules/process/variablemodule.h"

VariableModule::VariableModule() = default;

VariableModule::~VariableModule() = default;
