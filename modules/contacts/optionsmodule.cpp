#include "modules/contacts/optionsmodule.h"

OptionsModule::OptionsModule() = default;

OptionsModule::~OptionsModule() = default;

int OptionsModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<OptionsModule>(out, moduleId);
}

int OptionsModule::Release()
{
    delete this;
    return 0;
}
