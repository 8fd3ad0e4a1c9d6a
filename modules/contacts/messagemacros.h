// Macros of message texts: names in braces ("{Date}", a variable's name)
// that stand for values the device fills in when it sends a message.  The
// user edits texts in display form; the project and the device hold them in
// device form, where each macro is a value reference (MakeReference: the
// mark byte 0xAE, the value's path and ";").
//
// Built-in macros come from a tree in the message module's definition; the
// process variables of the project add one macro each.  MacroTables keeps the
// two conversion maps and the insertion menu built from both.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

class Book;
class xmltag;

// One node of the macro definition: an item has a path, a group has none.
struct MacroNode {
    std::string name;
    std::string path;
    std::vector<MacroNode> children;  // document order
    bool IsItem() const { return !path.empty(); }
};

// The tree below the element ("Macros"): its "MacroGroup" children (with
// "Name", filled from their own children) and "MacroItem" children (with
// "Name" and "Path"), in document order; elements of other names are
// skipped.  A null element gives an empty tree.
MacroNode ReadMacroTree(const xmltag* macros);

// The display name of a macro or group: the current-language text of
// "MessageMacro." + name when the language table has it, else the name.
std::string MacroDisplayName(const std::string& name);

// One built-in macro: the display names of its groups and of itself joined
// by "|" (the insertion menu's levels), its display name and its path.
struct MacroEntry {
    std::string menuPath;
    std::string name;
    std::string path;
    bool operator==(const MacroEntry&) const = default;
};
using MacroList = std::vector<MacroEntry>;

// Appends one entry per item below the node, in tree order, each group's
// display name and "|" added to the prefix; clear empties the list first.
void BuildMacroList(const MacroNode& node, const std::string& prefix, bool clear, MacroList& list);

// A process variable as a macro: its name, its device path, the display
// name of its device (empty when the device lists do not know it) and its
// group, and its key (unique among the variables).
struct VariableMacro {
    std::string key;
    std::string name;
    std::string path;
    std::string device;
    std::string group;
};

// The variables of a published variable book that offer a macro, in key
// order: every one but the system variables (hidden mark 2).  deviceName
// gives a device key's display name.
std::vector<VariableMacro> VariableMacros(const Book& variables,
                                          const std::function<std::string(const std::string&)>& deviceName);

class MacroTables {
public:
    using NameMap = std::map<std::string, std::string>;

    // Builds the maps and the menu anew from the variables and then the
    // built-in entries (those whose path holds "/GSM/" only with gsm).
    // Every name names exactly one path: a name that two macros of different
    // paths share (two variables, or a variable and a built-in macro) is
    // given to neither; each of them is qualified instead, first by its menu
    // place ("Temp (Station 1/Inputs)"), and where that is still shared by
    // its key or path ("Temp (Variable_3)").  Names left over from an
    // earlier build are forgotten.
    void Rebuild(const std::vector<VariableMacro>& variables, const MacroList& builtins, bool gsm);
    void Clear();

    // "{" name "}" of a known name becomes its value reference; unknown
    // names stay as they are.
    std::string ToDeviceMacros(const std::string& text) const;
    // A value reference of a known path becomes "{" name "}"; unknown paths
    // stay as they are.
    std::string ToDisplayMacros(const std::string& text) const;
    // True when a "{" has no "}" after it or names no macro.
    bool HasUnknownMacro(const std::string& text) const;

    const NameMap& PathToName() const { return pathToName; }
    const NameMap& NameToPath() const { return nameToPath; }
    // Menu path (levels separated by "|") to the text "{" name "}".
    const NameMap& Menu() const { return menu; }

private:
    NameMap pathToName;
    NameMap nameToPath;
    NameMap menu;
};
