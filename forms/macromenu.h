// The context menu of an edit item as data: the standard editing entries,
// then the macros a module handed in, each under its menu path ("|"
// separates the levels).  The edit turns it into a platform menu.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MacroMenuEntry {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    std::string text;                     // Command and Popup
    int id = 0;                           // Command
    std::vector<MacroMenuEntry> entries;  // Popup
};

class MacroMenu {
public:
    // Command ids of the standard entries.
    enum StandardId { IdUndo = 1001, IdCut = 1002, IdCopy = 1003, IdPaste = 1004, IdClear = 1005, IdSelectAll = 1006 };

    // The standard entries with their language texts; then, when there are
    // macros, a separator and every macro in ascending path order with the
    // command ids 1, 2, 3, ...
    explicit MacroMenu(const std::map<std::string, std::string>& macros);

    const std::vector<MacroMenuEntry>& Entries() const { return m_entries; }
    // The text of a macro command; null for an id that has none.
    const std::string* MacroText(int id) const;
    bool HasMacros() const { return !m_texts.empty(); }
    static bool IsMacroId(int id) { return id >= 1 && id <= 1000; }

private:
    // Adds one macro under its path below the given level.
    static void Add(std::vector<MacroMenuEntry>& level, const std::string& path, int id);

    std::vector<MacroMenuEntry> m_entries;
    std::map<int, std::string> m_texts;
};
