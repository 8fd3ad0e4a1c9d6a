#include "modules/contacts/addressbookmodule.h"

AddressBookModule::AddressBookModule() = default;

AddressBookModule::~AddressBookModule() = default;

int AddressBookModule::Create(ModuleThread*& out, int moduleId)
{
    return CreateModuleOf<AddressBookModule>(out, moduleId);
}

int AddressBookModule::Release()
{
    delete this;
    return 0;
}
