// Definitions read from the bundle: one ModuleDef per "ModuleDef" element and
// the main menu (MenuDef with its MenuPopup and MenuItem records).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"

// One module of the bundle.  Keeps a deep copy of its whole element, from
// which the module itself reads its links, options, forms and task groups.
class ModuleDef {
public:
    ModuleDef();
    ModuleDef(const ModuleDef& other);
    ModuleDef& operator=(const ModuleDef& other);
    virtual ~ModuleDef();

    // Reads the "ModuleDef" element the iterator points at; an element of
    // another name leaves the definition as it was.  XML errors propagate.
    void Read(xmlistream& reader, xmlchild_iterator& element);
    void Clear();

    int GetModuleId() const { return moduleId; }
    MLString GetName() const { return name; }
    MLString GetHelp() const { return help; }
    MLString GetToolBarName() const { return toolBarName; }
    std::string GetClass() const { return className; }
    std::string GetImage() const { return image; }
    bool IsInvisible() const { return invisible; }
    int GetPosition() const { return position; }
    void SetPosition(int p) { position = p; }

    // A new reader over a copy of the element (the caller deletes it), or
    // null when no element has been read.
    xmlistream* GetXml() const;
    // The kept element itself, or null.
    const xmltag* GetElement() const { return element.get(); }

private:
    int moduleId = 0;
    MLString name;
    MLString help;
    std::string className;
    bool invisible = false;
    int position = 0;
    MLString toolBarName;
    std::string image;
    std::unique_ptr<xmltag> element;
};

class MenuItem {
public:
    enum Type { Plain = 0, Check = 1 };

    // Reads one "MenuItem" element; another name leaves the item as it was.
    void Read(xmlistream& reader, xmlchild_iterator& element);
    // 1 for exactly "Check", else 0.
    static int ParseType(const std::string& text);

    const std::string& GetTaskId() const { return taskId; }
    const MLString& GetName() const { return name; }
    const std::string& GetImage() const { return image; }
    bool GetValue() const { return value; }
    bool HasSwitch() const { return hasSwitch; }
    bool IsInvisible() const { return invisible; }
    int GetSwitchValue() const { return switchValue; }
    int GetType() const { return type; }
    bool IsSeparator() const { return taskId.empty(); }

    std::string taskId;
    MLString name;
    std::string image;
    bool value = false;
    bool hasSwitch = false;
    bool invisible = false;
    int switchValue = 0;
    int type = Plain;
};

class MenuPopup {
public:
    void Read(xmlistream& reader, xmlchild_iterator& element);

    const MLString& GetName() const { return name; }
    const std::vector<MenuItem>& GetItems() const { return items; }

    std::vector<MenuItem> items;
    MLString name;
};

class MenuDef {
public:
    // Reads one "MenuDef" element; another name leaves the menu as it was.
    void Read(xmlistream& reader, xmlchild_iterator& element);
    void Clear();

    const std::string& GetName() const { return name; }
    const std::vector<MenuPopup>& GetPopups() const { return popups; }

    std::vector<MenuPopup> popups;
    std::string name;
};
