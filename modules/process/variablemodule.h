// The variable module: process variables, their types, formats and access.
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
#include "modules/interfaces/variabletypelibif.h"

class VariableModule : public ProjectUser,
                       public DeviceLibUserIf,
                       public DeviceSettingsUserIf,
                       public VariableTypeLibUserIf,
                       public VariableBookIf {
public:
    VariableModule();
    ~VariableModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
    int AddProcessVariable(std::string, std::string) override { return 0; }
    int RemoveVariable(std::string) override { return 0; }
    // DeviceLibUserIf: the device list is used once the module class is built.
    int SetDevices(const VariableTypeLibIf*, const DeviceMap&) override { return 0; }
    // VariableTypeLibUserIf: the types are kept once the module class is built.
    int OnVariableTypes(const VariableTypeLibIf*, std::unique_ptr<Book>) override { return 0; }
    int WriteDeviceVariables(const std::string&, xmlostream&) override { return 0; }
    int ReadDeviceVariables(const std::string&, const std::string&, const xmltag*) override { return 0; }
};
