#include "modules/contacts/messagemodule.h"

MessageModule::MessageModule() = default;

MessageModule::~MessageModule() = default;

int MessageModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<MessageModule>(out, moduleId);
}

int MessageModule::Release()
{
    delete this;
    return 0;
}
