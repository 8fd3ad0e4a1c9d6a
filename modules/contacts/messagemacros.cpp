/*
 * Builds the macro names of message texts and converts between their display and device forms.
 * ReadMacroTree reads the definition, BuildMacroList flattens it, VariableMacros adds the
 * project's variables, and MacroTables::Rebuild merges both lists. It makes the names unique
 * before it fills its maps, so the conversions need only a lookup. Built-in names are in the
 * language that was current when the list was built, so after a change of language BuildMacroList
 * has to run again before Rebuild.
 */
#include "modules/contacts/messagemacros.h"

#include <set>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/project/programtexts.h"

namespace {

const std::string kMark(1, ReferenceMark);

// A missing attribute gives an empty text; a MacroItem without "Path" then counts as a group
// without children and adds nothing to the macro list.
std::string AttributeOf(const xmltag* element, const char* name)
{
    for (const xmltag* child : element->Children())
        if (child->GetKind() == xmltag_def::KindAttr && child->GetName() == name)
            return child->text;
    return std::string();
}

void ReadChildren(const xmltag* element, MacroNode& into)
{
    for (const xmltag* child : element->Children()) {
        if (child->GetKind() != xmltag_def::KindElem)
            continue;
        if (child->GetName() == "MacroGroup") {
            MacroNode group;
            group.name = AttributeOf(child, "Name");
            ReadChildren(child, group);
            into.children.push_back(std::move(group));
        } else if (child->GetName() == "MacroItem") {
            MacroNode item;
            item.name = AttributeOf(child, "Name");
            item.path = AttributeOf(child, "Path");
            into.children.push_back(std::move(item));
        }
    }
}

std::string DisplayOf(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    return property == entity.end() ? std::string() : property->GetDisplayText();
}

// One macro on its way into the tables.
struct Candidate {
    std::string name;
    std::string path;
    std::string menuParent;  // the menu levels above the entry, "|"-separated
    std::string tag;         // unique within its kind: a variable's key, a built-in's path
    std::string shown;       // the name the tables use
    int level = 0;           // 0 the name, 1 with its menu place, 2 with its tag
};

// Builds the shown name anew from the plain one, so the tag replaces the menu place instead of
// following it: "Temp" below "Station 1|Inputs" becomes "Temp (Station 1/Inputs)" and then, with
// the tag "Variable_3", "Temp (Variable_3)". Without a menu place the first call leaves the name
// alone but still raises the level, so the next one goes on to the tag.
void Qualify(Candidate& c)
{
    ++c.level;
    if (c.level == 1) {
        std::string place = c.menuParent;
        for (char& ch : place)
            if (ch == '|')
                ch = '/';
        c.shown = place.empty() ? c.name : c.name + " (" + place + ")";
    } else {
        c.shown = c.name + " (" + c.tag + ")";
    }
}

// The shown names that two or more different paths share.
std::set<std::string> SharedNames(const std::vector<Candidate>& candidates)
{
    // Sets of paths, because one path listed twice under a name is no clash: the name still leads
    // to one place.
    std::map<std::string, std::set<std::string>> paths;
    for (const Candidate& c : candidates)
        paths[c.shown].insert(c.path);
    std::set<std::string> shared;
    for (const auto& [name, set] : paths)
        if (set.size() > 1)
            shared.insert(name);
    return shared;
}

}  // namespace

MacroNode ReadMacroTree(const xmltag* macros)
{
    MacroNode root;
    if (macros != nullptr)
        ReadChildren(macros, root);
    return root;
}

std::string MacroDisplayName(const std::string& name) { return MLString("MessageMacro." + name).TextOr(name); }

void BuildMacroList(const MacroNode& node, const std::string& prefix, bool clear, MacroList& list)
{
    // Only the outermost call may clear; the recursion passes false and so keeps what earlier
    // siblings appended. A group shown as "Time" with an item shown as "Date" gives the menu path
    // "Time|Date".
    if (clear)
        list.clear();
    for (const MacroNode& child : node.children) {
        const std::string shown = MacroDisplayName(child.name);
        if (child.IsItem())
            list.push_back({prefix + shown, shown, child.path});
        else
            BuildMacroList(child, prefix + shown + "|", false, list);
    }
}

std::vector<VariableMacro> VariableMacros(const Book& variables,
                                          const std::function<std::string(const std::string&)>& deviceName)
{
    std::vector<VariableMacro> macros;
    for (const auto& [key, variable] : variables) {
        if (variable->GetHidden() == 2)
            continue;
        auto device = variable->FindProperty("VariableDevice");
        const std::string deviceKey = device == variable->end() ? std::string() : device->GetValue();
        // deviceName may be an empty std::function, whose call would throw, so it is tested before
        // use.
        macros.push_back({key, DisplayOf(*variable, "VariableName"), DisplayOf(*variable, "VariablePath"),
                          deviceKey.empty() || !deviceName ? std::string() : deviceName(deviceKey),
                          DisplayOf(*variable, "VariableGroup")});
    }
    return macros;
}

void MacroTables::Clear()
{
    pathToName.clear();
    nameToPath.clear();
    menu.clear();
}

void MacroTables::Rebuild(const std::vector<VariableMacro>& variables, const MacroList& builtins, bool gsm)
{
    Clear();
    std::vector<Candidate> candidates;
    for (const VariableMacro& v : variables) {
        Candidate c;
        c.name = v.name;
        c.path = v.path;
        // The group is a menu level only below a device; a variable without a device stands at the
        // top of the menu.
        if (!v.device.empty())
            c.menuParent = v.group.empty() ? v.device : v.device + "|" + v.group;
        c.tag = v.key;
        c.shown = c.name;
        candidates.push_back(std::move(c));
    }
    for (const MacroEntry& e : builtins) {
        if (!gsm && e.path.find("/GSM/") != std::string::npos)
            continue;
        Candidate c;
        c.name = e.name;
        c.path = e.path;
        // The end is compared with the whole name because a display name may itself hold "|":
        // "Time|A|B" with the name "A|B" leaves "Time", where cutting at the last bar would leave
        // "Time|A".
        const std::string leaf = "|" + e.name;
        if (e.menuPath.size() > leaf.size()
            && e.menuPath.compare(e.menuPath.size() - leaf.size(), leaf.size(), leaf) == 0)
            c.menuParent = e.menuPath.substr(0, e.menuPath.size() - leaf.size());
        else if (size_t bar = e.menuPath.rfind('|'); bar != std::string::npos)
            c.menuParent = e.menuPath.substr(0, bar);
        c.tag = e.path;
        c.shown = c.name;
        candidates.push_back(std::move(c));
    }

    // Qualify shared names until every name names one path: each macro at
    // most twice (its menu place, then its tag); a third round settles a
    // name that only collided with a name qualified in the second.
    for (int round = 0; round < 3; ++round) {
        // Clashes are collected before the round alters a name, so all macros of a clash are
        // qualified together. Two named "Temp", at "Station 1" and "Station 2", differ after the
        // first round; the second finds nothing shared and stops.
        const std::set<std::string> shared = SharedNames(candidates);
        if (shared.empty())
            break;
        for (Candidate& c : candidates)
            if (shared.count(c.shown) && c.level < 2)
                Qualify(c);
    }
    // What is still shared (names made to collide on purpose) names nothing.
    const std::set<std::string> shared = SharedNames(candidates);

    for (const Candidate& c : candidates) {
        // At level 2 the menu place did not settle the clash, so the entry itself has to carry the
        // tag; below that the plain name is enough.
        const std::string leaf = c.level >= 2 ? c.shown : c.name;
        const std::string menuPath = c.menuParent.empty() ? leaf : c.menuParent + "|" + leaf;
        if (shared.count(c.shown))
            continue;
        // The first macro of a path or menu place keeps it.
        menu.emplace(menuPath, "{" + c.shown + "}");
        // Variables were added before the built-ins, so on a common path the variable's name is
        // the one displayed. Both names still stand in nameToPath: either can be typed, and the
        // text comes back with the first.
        pathToName.emplace(c.path, c.shown);
        nameToPath.emplace(c.shown, c.path);
    }
}

std::string MacroTables::ToDeviceMacros(const std::string& text) const
{
    return ReplaceMarkedReferences(text, nameToPath, "{", "}", kMark, ";");
}

std::string MacroTables::ToDisplayMacros(const std::string& text) const
{
    return ReplaceMarkedReferences(text, pathToName, kMark, ";", "{", "}");
}

bool MacroTables::HasUnknownMacro(const std::string& text) const
{
    // The first "}" after a "{" closes it, so "{a{Date}" looks up "a{Date" as one name, and "{}"
    // looks up an empty one. A "}" with no "{" before it is passed over.
    size_t open = text.find('{');
    while (open != std::string::npos) {
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            return true;
        if (!nameToPath.count(text.substr(open + 1, close - open - 1)))
            return true;
        open = text.find('{', close + 1);
    }
    return false;
}
