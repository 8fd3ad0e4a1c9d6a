#include "modules/contacts/addressbookmodule.h"

AddressBookModule::AddressBookModule() = default;

AddressBookModule::~AddressBookModule() = default;
