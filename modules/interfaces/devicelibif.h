// The consumers of the device lists of the variable-type libraries.
#pragma once

class DeviceLibUserIf {
public:
    static constexpr const char* LinkName = "DeviceLibUserIf";
    virtual ~DeviceLibUserIf() = default;
};
