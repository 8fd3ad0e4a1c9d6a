/*
 * Turns bundle elements into plain records: a module definition, and a main menu made of popups
 * and items. Each Read follows one pattern: check the element's name, reset the record, enter the
 * element with XmlChild, read its attributes and leave with XmlFoot, so the reader's cursor is
 * back on the parent for the next sibling. MenuDef::Read calls MenuPopup::Read for its popups, and
 * that calls MenuItem::Read for its items. XML errors are not caught here and reach the caller.
 */
#include "framework/moduledef.h"

#include <cstdlib>

#include "framework/defreader.h"

namespace {

using defreader::IsElement;
using defreader::ReadOptional;

const std::string kModuleDef = "ModuleDef";
const std::string kMenuDef = "MenuDef";
const std::string kMenuPopup = "MenuPopup";
const std::string kMenuItem = "MenuItem";

// A missing attribute counts as false, so flags need not be written in the bundle.
bool ReadFlag(xmlistream& reader, const std::string& attr)
{
    bool value = false;
    if (reader.HasNext(attr))
        reader >> XmlAttr(attr) >> value;
    return value;
}

}  // namespace

// ---------------------------------------------------------------- ModuleDef

ModuleDef::ModuleDef() = default;

// Written by hand because the unique_ptr member cannot be copied; the copy gets its own clone of
// the element, or null when there is none.
ModuleDef::ModuleDef(const ModuleDef& other)
    : moduleId(other.moduleId),
      name(other.name),
      help(other.help),
      className(other.className),
      invisible(other.invisible),
      position(other.position),
      toolBarName(other.toolBarName),
      image(other.image),
      element(other.element ? std::make_unique<xmltag>(*other.element) : nullptr)
{
}

ModuleDef& ModuleDef::operator=(const ModuleDef& other)
{
    if (this != &other) {
        // The clone is made before any member changes, so if it throws, this definition is still
        // whole.
        ModuleDef copy(other);
        moduleId = copy.moduleId;
        name = copy.name;
        help = copy.help;
        className = copy.className;
        invisible = copy.invisible;
        position = copy.position;
        toolBarName = copy.toolBarName;
        image = copy.image;
        element = std::move(copy.element);
    }
    return *this;
}

ModuleDef::~ModuleDef() = default;

// Leaves the position alone; the manager sets that after Read.
void ModuleDef::Clear()
{
    moduleId = 0;
    name = MLString();
    help = MLString();
    className.clear();
    invisible = false;
    toolBarName = MLString();
    image.clear();
    element.reset();
}

void ModuleDef::Read(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, kModuleDef))
        return;
    Clear();
    element = std::make_unique<xmltag>(*it->second);

    reader >> XmlChild(&it);
    if (reader.HasNext("ModuleId"))
        reader >> XmlAttr("ModuleId") >> moduleId;
    // Class must be read before the texts below, whose fallbacks are built from it: class
    // "AlarmModule" without a Name gets the text key "AlarmModule.Name".
    ReadOptional(reader, "Class", className);
    if (!ReadOptional(reader, "Name", name))
        name = MLString(className + ".Name");
    if (!ReadOptional(reader, "Help", help))
        help = MLString(className + ".Help");
    if (!ReadOptional(reader, "ToolBarName", toolBarName))
        toolBarName = MLString(className + ".ToolBarName");
    invisible = ReadFlag(reader, "Invisible");
    ReadOptional(reader, "Image", image);
    reader >> XmlFoot();
}

xmlistream* ModuleDef::GetXml() const
{
    if (!element)
        return nullptr;
    return new xmlistream(element.get());
}

// ---------------------------------------------------------------- MenuItem

int MenuItem::ParseType(const std::string& text) { return text == "Check" ? Check : Plain; }

void MenuItem::Read(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, kMenuItem))
        return;
    // Assigning a default item resets the fields in one step, so a reused item keeps nothing from
    // an earlier Read.
    static const MenuItem defaults;
    *this = defaults;

    reader >> XmlChild(&it);
    ReadOptional(reader, "TaskId", taskId);
    if (!ReadOptional(reader, "Name", name))
        name = MLString("MenuItem." + taskId + ".Name");
    ReadOptional(reader, "Image", image);
    std::string text;
    if (ReadOptional(reader, "Type", text))
        type = ParseType(text);
    invisible = ReadFlag(reader, "Invisible");
    // Depends on the type read above: a Value on a plain item is ignored.
    if (type == Check)
        value = ReadFlag(reader, "Value");
    text.clear();
    if (ReadOptional(reader, "Switch", text)) {
        hasSwitch = true;
        // Both "auto" and "0" give 0, as does text that is not a number; hasSwitch tells them from
        // an item without the attribute.
        switchValue = text == "auto" ? 0 : std::atoi(text.c_str());
    }
    reader >> XmlFoot();
}

// ---------------------------------------------------------------- MenuPopup

void MenuPopup::Read(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, kMenuPopup))
        return;
    items.clear();
    name = MLString();

    reader >> XmlChild(&it);
    ReadOptional(reader, "Name", name);
    xmltag* node = reader.GetCursor();
    auto range = node->ChildrenByName().equal_range(kMenuItem);
    for (auto child = range.first; child != range.second; ++child) {
        // The map is keyed by name alone, so a node of another kind could share the key.
        if (!IsElement(child, kMenuItem))
            continue;
        MenuItem item;
        item.Read(reader, child);
        items.push_back(std::move(item));
    }
    reader >> XmlFoot();
}

// ---------------------------------------------------------------- MenuDef

void MenuDef::Clear()
{
    popups.clear();
    name.clear();
}

void MenuDef::Read(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, kMenuDef))
        return;
    Clear();

    reader >> XmlChild(&it);
    ReadOptional(reader, "Name", name);
    xmltag* node = reader.GetCursor();
    auto range = node->ChildrenByName().equal_range(kMenuPopup);
    for (auto child = range.first; child != range.second; ++child) {
        if (!IsElement(child, kMenuPopup))
            continue;
        MenuPopup popup;
        popup.Read(reader, child);
        popups.push_back(std::move(popup));
    }
    reader >> XmlFoot();
}
