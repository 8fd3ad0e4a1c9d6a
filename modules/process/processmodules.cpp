#include "modules/process/processmodules.h"

#include "framework/moduleregistry.h"
#include "modules/process/variablemodule.h"
#include "modules/process/plcmodule.h"

void RegisterProcessModules(ModuleClassFactory& factory)
{
    factory.Register("VariableModule", &VariableModule::Create);
    factory.Register("PlcModule", &PlcModule::Create);
}
