// The variable module's book of process variables and the modules linked as
// its users.
#pragma once

#include <string>

class Book;

class VariableBookIf {
public:
    static constexpr const char* LinkName = "VariableBookIf";
    virtual ~VariableBookIf() = default;

    // Posted: creates or replaces the process variable with that key,
    // holding that value text.
    virtual int AddProcessVariable(std::string key, std::string value) = 0;
    // Posted: removes the variable with that key (an unknown key changes
    // nothing).
    virtual int RemoveVariable(std::string key) = 0;
};

class VariableBookUserIf {
public:
    static constexpr const char* LinkName = "VariableBookUserIf";
    virtual ~VariableBookUserIf() = default;

    // Sent at every publication: the book stays valid only during the call
    // (a user that keeps it copies it), with the number of process variables
    // still free.
    virtual int OnVariableBook(const Book* variables, int freeProcessVariables) = 0;
};
