// The address book module: contacts and their import and export.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include <string>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/optionsmoduleif.h"

class AddressBookModule : public ProjectUser, public DeviceSettingsUserIf, public SmsProviderBookUserIf {
public:
    AddressBookModule();
    ~AddressBookModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
    int SetSmsProviderBook(const Book*) override { return 0; }
};
