/*
 * Enters the two module classes in the factory's table, each under its own name as text.
 */
#include "modules/process/processmodules.h"

#include "framework/moduleregistry.h"
#include "modules/process/plcmodule.h"
#include "modules/process/variablemodule.h"

void RegisterProcessModules(ModuleClassFactory& factory)
{
    factory.Register<VariableModule>("VariableModule");
    factory.Register<PlcModule>("PlcModule");
}
