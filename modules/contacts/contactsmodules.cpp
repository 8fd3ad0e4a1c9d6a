/*
 * Ties each module class of this library to the string it is registered under; a changed string
 * registers it under another name.
 */
#include "modules/contacts/contactsmodules.h"

#include "framework/moduleregistry.h"
#include "modules/contacts/addressbookmodule.h"
#include "modules/contacts/messagemodule.h"
#include "modules/contacts/optionsmodule.h"

void RegisterContactsModules(ModuleClassFactory& factory)
{
    factory.Register<AddressBookModule>("AddressBookModule");
    factory.Register<MessageModule>("MessageModule");
    factory.Register<OptionsModule>("OptionsModule");
}
