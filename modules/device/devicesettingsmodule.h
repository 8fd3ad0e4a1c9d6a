// The device settings module: location and dialling, ISDN, GSM, e-mail, Internet access, time.
// For now the module takes part in the start-up and shut-down of the
// program only: it is created, reads the links of its definition, answers
// quit requests and is stopped with the others.
#pragma once

#include "framework/modulethread.h"

class DeviceSettingsModule : public ModuleThread {
public:
    DeviceSettingsModule();
    ~DeviceSettingsModule() override;

    // The create function the module manager calls for the class name
    // "DeviceSettingsModule".
    static int Create(ModuleThread*& out, int moduleId);

    int Release() override;
};
