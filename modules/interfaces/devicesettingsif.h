// The device settings module and the modules linked as its settings users.
#pragma once

#include <string>

#include "framework/entity.h"

class Book;

class DeviceSettingsIf {
public:
    static constexpr const char* LinkName = "DeviceSettingsIf";
    virtual ~DeviceSettingsIf() = default;

    // Posted: begins the transaction "Transaction.GetSystemConfiguration"
    // and reads the device's system configuration again.
    virtual int ReadSystemConfiguration() = 0;
};

class DeviceSettingsUserIf {
public:
    static constexpr const char* LinkName = "DeviceSettingsUserIf";
    virtual ~DeviceSettingsUserIf() = default;

    // Posted after every publication: a heap copy of the product book, which
    // the receiver owns and deletes, and the device's PnP identification.
    virtual int OnProducts(Book* products, std::string pnpText) = 0;
    // Posted with a copy of the entity of one of the module's forms after an
    // item of it changed (every form but "Modem").
    virtual int OnSettingsChanged(Entity entity) = 0;
};
