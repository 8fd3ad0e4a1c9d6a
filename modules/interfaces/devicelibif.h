// The consumer side of a device library: a module that shows which device a
// variable belongs to keeps every provider's device list.
#pragma once

#include <map>
#include <string>

class VariableTypeLibIf;

// Device key (a Product entity key, a PLC station key) to display name.
using DeviceMap = std::map<std::string, std::string>;

class DeviceLibUserIf {
public:
    static constexpr const char* LinkName = "DeviceLibUserIf";

    // Sent: the caller waits until the consumer has replaced its copy of the
    // provider's list with the given one. The provider is the library's
    // identity only; the consumer never calls it.
    virtual int SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices) = 0;

    virtual ~DeviceLibUserIf() = default;
};
