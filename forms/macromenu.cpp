/*
 * Builds the context menu as a tree of plain entries. The constructor lays down the standard
 * commands, then numbers the macros and hands each path to Add, which goes one level deeper per
 * part. The same number is the key in m_texts, so a chosen command id leads back to its macro text
 * through MacroText.
 */
#include "forms/macromenu.h"

#include "core/mlstring.h"

namespace {

MacroMenuEntry CommandEntry(const std::string& text, int id)
{
    MacroMenuEntry e;
    e.kind = MacroMenuEntry::Command;
    e.text = text;
    e.id = id;
    return e;
}

MacroMenuEntry SeparatorEntry()
{
    MacroMenuEntry e;
    e.kind = MacroMenuEntry::Separator;
    return e;
}

}  // namespace

MacroMenu::MacroMenu(const std::map<std::string, std::string>& macros)
{
    auto text = [](const char* key) { return MLString(key).Text("\n"); };
    m_entries.push_back(CommandEntry(text("ContextMenu.Undo"), IdUndo));
    m_entries.push_back(SeparatorEntry());
    m_entries.push_back(CommandEntry(text("ContextMenu.Cut"), IdCut));
    m_entries.push_back(CommandEntry(text("ContextMenu.Copy"), IdCopy));
    m_entries.push_back(CommandEntry(text("ContextMenu.Paste"), IdPaste));
    m_entries.push_back(CommandEntry(text("ContextMenu.Clear"), IdClear));
    m_entries.push_back(SeparatorEntry());
    m_entries.push_back(CommandEntry(text("ContextMenu.MarkAll"), IdSelectAll));
    if (macros.empty())
        return;
    m_entries.push_back(SeparatorEntry());
    int id = 0;
    for (const auto& [path, macro] : macros) {
        // Macro ids end at 1000 because the standard ids begin at 1001, and IsMacroId tells the
        // two ranges apart by that bound. Macros beyond it, in path order, are left out of the
        // menu.
        if (++id > 1000)
            break;
        m_texts[id] = macro;
        Add(m_entries, path, id);
    }
}

const std::string* MacroMenu::MacroText(int id) const
{
    auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
}

// Works by recursion on the rest of the path: "File|Open" creates the popup "File" with the
// command "Open" inside, and a later "File|Save" finds that popup and adds "Save" to it.
void MacroMenu::Add(std::vector<MacroMenuEntry>& level, const std::string& path, int id)
{
    const size_t bar = path.find('|');
    const std::string part = path.substr(0, bar);
    // A part followed by nothing ("A|") is the last one.
    const bool last = bar == std::string::npos || bar + 1 == path.size();
    for (MacroMenuEntry& e : level) {
        if (e.kind == MacroMenuEntry::Separator || e.text != part)
            continue;
        // A plain entry of that name ends this path; a sub-menu takes the
        // rest of it.
        if (e.kind == MacroMenuEntry::Popup && !last)
            Add(e.entries, path.substr(bar + 1), id);
        return;
    }
    if (!last) {
        MacroMenuEntry popup;
        popup.kind = MacroMenuEntry::Popup;
        popup.text = part;
        Add(popup.entries, path.substr(bar + 1), id);
        level.push_back(std::move(popup));
    } else if (part == "-") {
        level.push_back(SeparatorEntry());
    } else if (!part.empty()) {
        level.push_back(CommandEntry(part, id));
    }
}
