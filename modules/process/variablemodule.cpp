#include "modules/process/variablemodule.h"

VariableModule::VariableModule() = default;

VariableModule::~VariableModule() = default;

int VariableModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<VariableModule>(out, moduleId);
}

int VariableModule::Release()
{
    delete this;
    return 0;
}
