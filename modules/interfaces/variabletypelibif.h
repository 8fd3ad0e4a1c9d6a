// The libraries of variable types (device settings module, PLC module) and
// their consumer (the variable module).
#pragma once

class VariableTypeLibIf {
public:
    static constexpr const char* LinkName = "VariableTypeLibIf";
    virtual ~VariableTypeLibIf() = default;
};

class VariableTypeLibUserIf {
public:
    static constexpr const char* LinkName = "VariableTypeLibUserIf";
    virtual ~VariableTypeLibUserIf() = default;
};
