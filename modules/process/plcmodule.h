// The PLC module: buses, stations and PLC variable types.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include <string>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/variabletypelibif.h"

class PlcModule : public ProjectUser, public DeviceSettingsUserIf, public VariableTypeLibIf {
public:
    PlcModule();
    ~PlcModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
    // VariableTypeLibIf: the variable-type form arrives with the module class.
    int SetTypeForm(const FormDef*) override { return 0; }
};
