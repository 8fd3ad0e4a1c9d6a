#include "modules/process/plcmodule.h"

PlcModule::PlcModule() = default;

PlcModule::~PlcModule() = default;

int PlcModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<PlcModule>(out, moduleId);
}

int PlcModule::Release()
{
    delete this;
    return 0;
}
