// The device settings module: location and dialling, ISDN, GSM, e-mail, Internet access, time.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include "framework/projectuser.h"

class DeviceSettingsModule : public ProjectUser {
public:
    DeviceSettingsModule();
    ~DeviceSettingsModule() override;

    // The create function the module manager calls for the class name
    // "DeviceSettingsModule".
    static int Create(ModuleThread*& out, int moduleId);

    int Release() override;
};
