// The device settings module: location and dialling, ISDN, GSM, e-mail, Internet access, time.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include "framework/projectuser.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/variabletypelibif.h"

class DeviceSettingsModule : public ProjectUser,
                             public ConnectionUserIf,
                             public DeviceSettingsIf,
                             public VariableTypeLibIf {
public:
    DeviceSettingsModule();
    ~DeviceSettingsModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int OnConnected() override { return 0; }
    int ReadSystemConfiguration() override { return 0; }
    // VariableTypeLibIf: the variable-type form arrives with the module class.
    int SetTypeForm(const FormDef*) override { return 0; }
};
