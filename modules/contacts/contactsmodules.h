// Registration of the module classes of this library.
#pragma once

class ModuleClassFactory;

// Adds "AddressBookModule", "MessageModule", "OptionsModule" to the table.
void RegisterContactsModules(ModuleClassFactory& factory);
