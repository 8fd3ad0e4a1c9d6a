// The books of the variable module and what is made of them: the variable
// types of both device libraries, the variables derived from them
// (permanent variables of auto-create types, process variables of the
// process-value type "P", station variables of the PLC stations), the
// project's section of process variables and the station variables' share
// of a PLC station's element.
//
// A VariableBooks belongs to the variable module's thread. Its two main
// books are bound to the forms "Variable" and "VariableType" by the module
// (Forms::BindBook); the book of process variables that wait for their
// type takes the form of the variable book.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/interfaces/devicelibif.h"

class Entity;
class xmlostream;
class xmltag;
class ZuXMLProject;

class VariableBooks {
public:
    // The display name of a device key (the module's device lists).
    using DeviceNameFn = std::function<std::string(const std::string& deviceKey)>;

    // The devices that offer types, after a library's types came in.
    struct DeviceChoices {
        DeviceMap all;              // every device that offers a type
        DeviceMap plc;              // devices offering types of class "PLC"
        std::string defaultDevice;  // the only PLC device, else empty
    };

    enum class AddOutcome {
        Added,           // the process variable is in the book
        AddedOverLimit,  // added, but more system variables than the option allows
        NoProcessType,   // no type "P" is known: nothing was added
    };

    VariableBooks();
    ~VariableBooks();
    VariableBooks(const VariableBooks&) = delete;
    VariableBooks& operator=(const VariableBooks&) = delete;

    Book& Variables() { return m_variables; }
    const Book& Variables() const { return m_variables; }
    Book& Types() { return m_types; }
    const Book& Types() const { return m_types; }
    Book& Pending() { return m_pending; }
    const Book& Pending() const { return m_pending; }

    // The waiting process variables take the variable book's form; run
    // after the forms were bound.
    void AdoptVariableForm();
    void SetDeviceNames(DeviceNameFn names) { m_deviceNames = std::move(names); }
    // The options "ProcessVars" and "MaxProcessVars".
    void SetProcessVarsPath(const std::string& path) { m_processVarsPath = path; }
    void SetMaxProcessVars(int count) { m_maxProcessVars = count; }
    const std::string& GetProcessVarsPath() const { return m_processVarsPath; }
    int GetMaxProcessVars() const { return m_maxProcessVars; }

    // --- types and derived variables

    // One library's types (the key prefix of the book tells which library
    // they come from): replaces that library's earlier types, marks the
    // types with two values as bits, creates the permanent and process
    // variables, re-derives every variable and returns the device choices.
    DeviceChoices TakeVariableTypes(std::unique_ptr<Book> types);
    // The variables of the auto-create types and the waiting process
    // variables; a permanent variable equal to a new one keeps its key.
    void AutoCreatePermanentVariables();
    // A new variable of the form "Variable" made from the type; a negative
    // index chooses the first number whose name is free.
    std::unique_ptr<Entity> CreateFromType(const std::string& key, bool permanent, const Entity& type, int index) const;
    // Gives every variable the items of its type again.
    void RebuildVariables();
    const std::string& GetDefaultDevice() const { return m_defaultDevice; }
    bool HasPlcTypes() const;

    // --- station variables (the PLC module's sent calls)

    // One variable per child element of the station's element. What the
    // form does not read of an element (attributes of no item's name, child
    // elements) is kept with the variable's key and written back after its
    // attributes while the variable stays on that station under that path.
    void ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath, const xmltag* station);
    // The device's variables that are not permanent, sorted, one element each.
    void WriteDeviceVariables(const std::string& deviceKey, xmlostream& out) const;
    // The variables that are not permanent by device, in key order: a
    // project write asks for every station in turn, and one pass over the
    // book serves them all while the book does not change.
    using StationIndex = std::map<std::string, std::vector<const Entity*>>;
    StationIndex IndexStationVariables() const;
    // The same as above through an index made of the book as it is now.
    void WriteDeviceVariables(const std::string& deviceKey, xmlostream& out, const StationIndex& index) const;
    // The order of the written elements: type identifier in byte order, then
    // the index (byte, then bit of a "Byte.Bit" index).
    static bool CompareStationVariables(const Entity& first, const Entity& second);
    // The name of a station variable on the device: the last step of its
    // process path (the name of the element it was read from), or its key
    // while it has no path yet.
    static std::string StationVariableName(const Entity& variable);
    // The element name of a variable id: the sanitised id, with "_" in
    // front when that would begin with no letter and no "_".
    static std::string StationElementName(const std::string& id);

    // --- process variables (the section ProcessVars)

    // Fills the waiting book from the project's section (emptied first).
    void ReadProcessVariables(const ZuXMLProject& project);
    // Removes the entries of removed variables and writes the process
    // variables (name, system flag, value text).
    void WriteProcessVariables(ZuXMLProject& project);
    int CountProcessVariables() const;
    // MaxProcessVars minus the process variables (negative when more exist).
    int FreeProcessVariables() const;
    // Variables with "VariableSystem" "1" that are not permanent.
    int CountSystemVariables() const;
    // Creates or replaces the process variable of that key.
    AddOutcome AddProcessVariable(const std::string& key, const std::string& value);
    // Removes the variable of that key; false when there is none.
    bool RemoveVariable(const std::string& key);
    // Removes every variable of the device that is not permanent; the
    // number removed.
    int RemoveDeviceVariables(const std::string& deviceKey);
    // Forgets what was kept of station variables that are no longer in the
    // book, so that a new variable under such a key starts without it.
    void ForgetKeptPartsOfGoneVariables();

private:
    std::string DeviceName(const std::string& key) const { return m_deviceNames ? m_deviceNames(key) : ""; }
    DeviceChoices CollectDeviceChoices();
    const Entity* FindTypeOf(const Entity& variable) const;
    void WriteStationVariables(std::vector<const Entity*> station, xmlostream& out) const;

    // What a station variable's element held that the form does not read.
    struct KeptParts {
        std::string device;  // the station and the path the variable was read with
        std::string path;
        std::vector<std::pair<std::string, std::string>> attributes;  // in the order read
        std::vector<std::unique_ptr<xmltag>> children;
    };

    Book m_variables;
    Book m_types;
    Book m_pending;
    DeviceNameFn m_deviceNames;
    std::string m_processVarsPath;
    int m_maxProcessVars = 0;
    std::string m_defaultDevice;
    std::map<std::string, KeptParts> m_keptParts;  // by variable key
};

// The presence of the five access variants for an access text, in the order
// "|R", "|RW", "|RA", "|RWA", "|RWL" (W, A, L: the text holds that letter;
// needR: "R" is required as well).
struct AccessPresence {
    bool r = false, rw = false, ra = false, rwa = false, rwl = false;
    bool operator==(const AccessPresence&) const = default;
};
AccessPresence AccessVariantsOf(const std::string& access, bool needR);
