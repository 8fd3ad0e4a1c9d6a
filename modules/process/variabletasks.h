// Which tasks of the variable module can be chosen, from the facts of the
// moment: editing, the current form, the books, the selection and the link
// to the device.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Book;

struct VariableTaskFacts {
    bool editing = false;       // an entity is open for editing
    bool variableForm = false;  // the current form is "Variable"
    bool empty = true;          // the variable book holds nothing
    bool plcTypes = false;      // some type is of class "PLC"
    bool selected = false;      // the module is active and a key is selected
    bool connected = false;     // a local or remote link is up
    bool permanent = false;
    bool system = false;
    bool writable = false;
    bool bit = true;
};

// The facts of the selected variable: permanent, system, writable and bit
// of the variable of that key (a selected key the book lacks counts as
// permanent and system, so that nothing changes it).
void SelectedVariableFacts(const Book& variables, const std::string& selectedKey, VariableTaskFacts& facts);

// Every task of the module with its state, in the order in which they are
// set.
std::vector<std::pair<std::string, bool>> VariableTaskStates(const VariableTaskFacts& facts);
