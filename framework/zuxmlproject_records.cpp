// The project document's reading of records: the entities of a book form
// (one per keyed element of its book), of a book-less form, and of single
// keyed items, and the exchange of an element's child elements.
#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/formitem.h"
#include "framework/zuxmlproject.h"
#include "framework/zuxmlproject_internal.h"

using namespace zuxml;

namespace {

// The book element of a book form, mapped: the path before the "*" of the
// Key item, else of the first item that has one. false without such an item.
bool BookContainer(const ZuXMLProject& project, const FormDef* form, std::string& container, bool& hasBookElement)
{
    if (form == nullptr)
        return false;
    const FormItem* anchor = form->GetKeyItem();
    if (anchor == nullptr || anchor->Path.find('*') == std::string::npos) {
        anchor = nullptr;
        for (const FormItem& item : *form)
            if (item.Path.find('*') != std::string::npos) {
                anchor = &item;
                break;
            }
    }
    if (anchor == nullptr)
        return false;
    container = anchor->Path.substr(0, anchor->Path.find('*'));
    hasBookElement = !container.empty();
    if (!container.empty() && container.back() == '/')
        container.pop_back();
    project.MapDevicePath(container, false);
    return true;
}

}  // namespace

Entity* ZuXMLProject::ReadBookEntity(const FormDef* form, int index) const
{
    if (form == nullptr || index < 0)
        return nullptr;
    std::string container;
    bool hasBookElement = false;
    if (!BookContainer(*this, form, container, hasBookElement))
        return nullptr;
    std::string key;
    {
        Lock guard(lock);
        const xmltag* book = FindNode(container);
        key = book ? book->GetChildName(index) : std::string();
    }
    return ReadBookEntity(form, key);
}

std::vector<std::string> ZuXMLProject::BookEntityKeys(const FormDef* form) const
{
    std::vector<std::string> keys;
    std::string container;
    bool hasBookElement = false;
    if (!BookContainer(*this, form, container, hasBookElement))
        return keys;
    Lock guard(lock);
    const xmltag* book = FindNode(container);
    if (book == nullptr)
        return keys;
    // As GetChildName counts: by name, attributes skipped.
    for (const auto& [childName, child] : book->ChildrenByName()) {
        if (child->GetKind() == xmltag_def::KindAttr)
            continue;
        if (childName.empty())
            break;
        keys.push_back(childName);
    }
    return keys;
}

Entity* ZuXMLProject::ReadBookEntity(const FormDef* form, const std::string& key, bool* asWritten) const
{
    std::string container;
    bool hasBookElement = false;
    if (key.empty() || !BookContainer(*this, form, container, hasBookElement))
        return nullptr;

    // What WriteEntity would change of the record as it stands (see there):
    // a place it removes or creates, a spelling it replaces.
    bool same = true;
    const auto notes = [&same](const FormItem& item, bool found, const std::string& value) {
        if ((found && item.LTag) || item.Path.find('(') != std::string::npos) {
            same = false;
            return;
        }
        if (!item.Prefix.empty()) {
            // Read without its prefix, written with it: kept only when it
            // holds the prefix once.
            const std::string& prefix = item.Prefix;
            const bool once = value.compare(0, prefix.size(), prefix) == 0
                && value.compare(prefix.size(), prefix.size(), prefix) != 0;
            if (found ? !once : !item.Dynamic)
                same = false;
        }
        // An empty text that stands there is written back as it stands.
        if (found ? value == item.ZuXMLDefault && !item.WriteAlways && !value.empty() : item.WriteAlways)
            same = false;
    };

    auto entity = std::make_unique<Entity>(form);
    for (const FormItem& item : *form) {
        if (item.Path.empty())
            continue;  // no place in the project: the item keeps its Default
        std::string path = item.Path;
        size_t star = path.find('*');
        if (star != std::string::npos)
            path.replace(star, 1, key);
        bool found = true;
        std::string value = GetItemValue(path, &item, &found);
        if (item.Key) {
            // A place that holds the key as the element's name spells it
            // goes at a write.
            if (found && value == key)
                same = false;
            // The element's name is the key; a value at the key's place is
            // its original spelling only when it sanitises to that name (a
            // value that does not belongs to another item, as the caller id
            // of an incoming call trigger does).
            if (value.empty() || !SanitisesTo(value, key))
                value = key;
            found = true;
        } else if (asWritten) {
            notes(item, found, value);
        }
        if (found || !item.Dynamic)
            entity->SetValue(item.Id, value);
        else
            entity->SetPresent(item.Id, false, false);
        if (found && value.empty() && item.Path.find('(') == std::string::npos)
            entity->MarkStoredEmpty(item.Id);
    }

    if (hasBookElement) {
        Lock guard(lock);
        const xmltag* hidden = FindNode(container + "/" + key + "/hidden");
        if (hidden)
            entity->SetHidden(DecimalOf(hidden->text));
    }
    if (entity->GetDisplayName().empty())
        entity->SetVisualKey(entity->GetKeyProperty().GetValue());
    if (asWritten)
        *asWritten = same;
    return entity.release();
}

Entity* ZuXMLProject::ReadFormEntity(const FormDef* form) const
{
    if (form == nullptr)
        return nullptr;
    auto entity = std::make_unique<Entity>(form);
    // Shared texts: whether any item found its part in the text of a base.
    std::map<std::string, bool> partFound;
    for (const FormItem& item : *form) {
        if (item.Path.empty())
            continue;
        bool found = true;
        std::string value = GetItemValue(item.Path, &item, &found);
        if (item.Path.find('(') != std::string::npos)
            partFound[item.GetPathBase()] |= found;
        // A missing place holds the device default; an optional item is
        // absent. An empty text that stands there (not a part of a shared
        // text) is kept apart from no value: it is written back as read.
        if (found || !item.Dynamic)
            entity->SetValue(item.Id, value);
        else
            entity->SetPresent(item.Id, false, false);
        if (found && value.empty() && item.Path.find('(') == std::string::npos)
            entity->MarkStoredEmpty(item.Id);
    }
    // A shared text that holds no part of any of its items is no text the
    // program wrote: each of them gets it whole, for its form to show as
    // invalid, and writing it back keeps it as it stands.
    for (const auto& [base, found] : partFound) {
        if (found)
            continue;
        for (const FormItem& item : *form) {
            if (item.Path.find('(') == std::string::npos || item.GetPathBase() != base)
                continue;
            bool stored = false;
            const std::string whole = GetItemValue(base, &item, &stored);
            if (stored && !whole.empty())
                entity->SetValue(item.Id, whole);
        }
    }
    return entity.release();
}

std::string ZuXMLProject::RecordElementName(const std::string& path, const std::string& key) const
{
    if (SanitisesTo(key, key))
        return key;
    {
        Lock guard(lock);
        const xmltag* records = FindRecordContainer(path);
        const xmltag* read = records ? records->FindChild(key) : nullptr;
        if (read && read->GetKind() == xmltag_def::KindElem)
            return key;
    }
    std::string name = key;
    SanitiseName(name);
    return name;
}

void ZuXMLProject::ReadKeyedItem(const std::string& base, Entity& entity, const std::string& id) const
{
    const FormDef* form = entity.GetFormDef();
    const FormItem* item = form ? form->FindItem(id) : nullptr;
    if (item == nullptr)
        return;
    std::string path
        = base + "/" + RecordElementName(base + "/*", entity.GetKeyProperty().GetValue()) + "/" + item->Path;
    bool found = false;
    const std::string value = GetItemValue(path, item, &found);
    entity.SetValue(id, value);
    if (found && value.empty() && item->Path.find('(') == std::string::npos)
        entity.MarkStoredEmpty(id);
}

void ZuXMLProject::WriteKeyedItem(const std::string& base, const Entity& entity, const std::string& id)
{
    auto it = entity.FindProperty(id);
    if (it == entity.end() || !it->IsPresent() || it->GetFormItem() == nullptr)
        return;
    const FormItem* item = it->GetFormItem();
    Lock guard(lock);
    std::string path
        = base + "/" + RecordElementName(base + "/*", entity.GetKeyProperty().GetValue()) + "/" + item->Path;
    if (it->GetValue() != item->ZuXMLDefault || it->IsStoredEmpty())
        SetItemValue(path, it->GetValue(), item, it->IsStoredEmpty());
    else
        RemoveItemPlace(path, item, std::string(), true);
}

void ZuXMLProject::ListChildNames(const std::string& path, std::vector<std::string>& names) const
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    Lock guard(lock);
    const xmltag* node = FindNode(mapped);
    if (node == nullptr)
        return;
    // Attributes are children too, and so are comments; only elements are
    // entries of a section.
    for (const xmltag* child : node->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup)
            names.push_back(child->GetName());
}

void ZuXMLProject::SetElementContent(const std::string& path, const std::string& xml)
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    {
        // Content that reads as the text already stays (see SetItemValueIn),
        // whichever line ends the text was written with.
        const size_t lineBreak = xml.find('\n');
        const std::string& lineEnd
            = lineBreak == std::string::npos || (lineBreak > 0 && xml[lineBreak - 1] == '\r') ? kLineEnd : kNewline;
        Lock guard(lock);
        if (const xmltag* element = FindNode(mapped); element != nullptr && ContentIs(element, lineEnd, xml))
            return;
    }
    xmlistream parsed(xml);
    Lock guard(lock);
    xmltag* element = CreateNode(mapped, false);
    if (element)
        ReplaceContent(element, parsed, true);
}

bool ZuXMLProject::CopyElementContent(const std::string& path, xmlistream& target) const
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    Lock guard(lock);
    const xmltag* node = FindNode(mapped);
    if (node)
        for (const xmltag* child : node->Children())
            target.GetRoot()->AddChild(new xmltag(*child));
    return true;
}

std::string ZuXMLProject::GetSettingsValue(const std::string& path)
{
    Lock guard(lock);
    const xmltag* node = FindNode(rootPath + path);
    std::string value = node ? node->text : std::string();
    Rewind();
    return value;
}
