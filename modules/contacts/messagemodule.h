// The message text module: message texts with macros and signatures.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include <string>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/variablebookif.h"

class MessageModule : public ProjectUser,
                      public VariableBookUserIf,
                      public DeviceLibUserIf,
                      public DeviceSettingsUserIf {
public:
    MessageModule();
    ~MessageModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnVariableBook(const Book*, int) override { return 0; }
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
    // DeviceLibUserIf: the device list is used once the module class is built.
    int SetDevices(const VariableTypeLibIf*, const DeviceMap&) override { return 0; }
};
