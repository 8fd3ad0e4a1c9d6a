#include "modules/contacts/contactsmodules.h"

#include "framework/moduleregistry.h"
#include "modules/contacts/addressbookmodule.h"
#include "modules/contacts/messagemodule.h"
#include "modules/contacts/optionsmodule.h"

void RegisterContactsModules(ModuleClassFactory& factory)
{
    factory.Register("AddressBookModule", &AddressBookModule::Create);
    factory.Register("MessageModule", &MessageModule::Create);
    factory.Register("OptionsModule", &OptionsModule::Create);
}
