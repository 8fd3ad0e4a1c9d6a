// The provider and consumer sides of the variable types: the device settings
// module and the PLC module offer the variable types of their devices, the
// variable module takes them.
#pragma once

#include <memory>
#include <string>

class Book;
class FormDef;
class xmlostream;
class xmltag;

class VariableTypeLibIf {
public:
    static constexpr const char* LinkName = "VariableTypeLibIf";

    virtual ~VariableTypeLibIf() = default;

    // Posted: the consumer's "VariableType" form, which stays valid for the
    // life of the consumer. The library builds its types from a copy of it.
    // The library publishes on its own thread only; there is no call by which
    // another thread runs a publication over the library's books.
    virtual int SetTypeForm(const FormDef* form) = 0;
};

class VariableTypeLibUserIf {
public:
    static constexpr const char* LinkName = "VariableTypeLibUserIf";

    virtual ~VariableTypeLibUserIf() = default;

    // Posted: the variable types of one library (its identity only) as a
    // copy that belongs to the consumer.
    virtual int OnVariableTypes(const VariableTypeLibIf* library, std::unique_ptr<Book> types) = 0;
    // Sent: the consumer writes the variables it holds for that device into
    // the project writer's stream.
    virtual int WriteDeviceVariables(const std::string& deviceKey, xmlostream& out) = 0;
    // Sent: the consumer creates its variables for that device from the
    // device's element of the project being read.
    virtual int ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath, const xmltag* element)
        = 0;
    // Sent: the device is gone; the consumer removes the variables it holds
    // for it. A consumer without such variables keeps this body.
    virtual int RemoveDeviceVariables(const std::string& /*deviceKey*/) { return 1; }
};
