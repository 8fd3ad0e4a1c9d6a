/*
 * Loads form definitions from XML and lets callers walk a form's items as one flat sequence across
 * its groups. FormDef::ReadXml reads the form's own fields and hands each FormGroup child to
 * FormGroup::ReadXml, which does the same for its FormItem children. The form caches a pointer to
 * its key item, which lies inside its own groups, so the copying, moving, adding and reading here
 * end with UpdateKeyItem. That search and FindItem both run on FormItemIterator.
 */
#include "framework/formdef.h"

#include "framework/defreader.h"

using defreader::IsElement;
using defreader::ReadOptional;

// ---------------------------------------------------------------- FormGroup

void FormGroup::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "FormGroup"))
        return;
    reader >> XmlChild(&it);

    Id.clear();
    ReadOptional(reader, "Id", Id);
    std::string text;
    // Without a Name the group gets a text built from its Id, so Id must be read first: Id "Main"
    // gives "FormGroup.Main.Name". A group without an Id gets an empty name.
    if (ReadOptional(reader, "Name", text))
        Name = MLString(text);
    else
        Name = Id.empty() ? MLString() : MLString("FormGroup." + Id + ".Name");
    if (ReadOptional(reader, "Help", text))
        Help = MLString(text);
    else
        Help = Id.empty() ? MLString() : MLString("FormGroup." + Id + ".Help");

    // text may still hold the Name or Help read above, which must not be taken for a Height.
    text.clear();
    ReadOptional(reader, "Height", text);
    FixedHeight = text == "fixed";
    text.clear();
    ReadOptional(reader, "Header", text);
    // The header is on unless the text is exactly "none", while a fixed height has to be asked
    // for.
    Header = text != "none";
    Image.clear();
    ReadOptional(reader, "Image", Image);

    Items.clear();
    for (auto child = reader.ChildrenBegin(); child != reader.ChildrenEnd(); ++child) {
        if (!IsElement(child, "FormItem"))
            continue;
        Items.emplace_back();
        Items.back().ReadXml(reader, child);
    }
    reader >> XmlFoot();
}

// ---------------------------------------------------------------- FormItemIterator

FormItemIterator::FormItemIterator(const FormDef& form) : group(form.groups.begin()), groupEnd(form.groups.end())
{
    if (group != groupEnd)
        item = group->Items.begin();
    SkipEmptyGroups();
}

// Keeps the rule that an iterator stands on an item or at the end of the groups. With groups of 2,
// 0 and 1 items, stepping past the second item passes the empty group and lands on the third
// group's item.
void FormItemIterator::SkipEmptyGroups()
{
    while (group != groupEnd && item == group->Items.end()) {
        ++group;
        if (group != groupEnd)
            item = group->Items.begin();
    }
}

FormItemIterator& FormItemIterator::operator++()
{
    if (group != groupEnd) {
        ++item;
        SkipEmptyGroups();
    }
    return *this;
}

FormItemIterator FormItemIterator::operator++(int)
{
    FormItemIterator old = *this;
    ++*this;
    return old;
}

bool FormItemIterator::operator==(const FormItemIterator& other) const
{
    // At the end, item is stale or was never set, so it must not be compared; two finished
    // iterators are equal.
    if (AtEnd() || other.AtEnd())
        return AtEnd() == other.AtEnd();
    return group == other.group && item == other.item;
}

// ---------------------------------------------------------------- FormDef

FormDef::FormDef(const FormDef& other)
    : Name(other.Name),
      Id(other.Id),
      Image(other.Image),
      TaskGroup(other.TaskGroup),
      Invisible(other.Invisible),
      groups(other.groups)
{
    // Copying other's keyItem would point into other's groups, so it is looked up in the new ones.
    UpdateKeyItem();
}

FormDef::FormDef(FormDef&& other) noexcept
    : Name(std::move(other.Name)),
      Id(std::move(other.Id)),
      Image(std::move(other.Image)),
      TaskGroup(std::move(other.TaskGroup)),
      Invisible(other.Invisible),
      groups(std::move(other.groups))
{
    UpdateKeyItem();
    other.groups.clear();
    other.keyItem = nullptr;
}

FormDef& FormDef::operator=(const FormDef& other)
{
    if (this != &other) {
        Name = other.Name;
        Id = other.Id;
        Image = other.Image;
        TaskGroup = other.TaskGroup;
        Invisible = other.Invisible;
        groups = other.groups;
        UpdateKeyItem();
    }
    return *this;
}

FormDef& FormDef::operator=(FormDef&& other) noexcept
{
    if (this != &other) {
        Name = std::move(other.Name);
        Id = std::move(other.Id);
        Image = std::move(other.Image);
        TaskGroup = std::move(other.TaskGroup);
        Invisible = other.Invisible;
        groups = std::move(other.groups);
        UpdateKeyItem();
        other.groups.clear();
        other.keyItem = nullptr;
    }
    return *this;
}

// Without a break, the last item marked Key wins; a form with none gets null.
void FormDef::UpdateKeyItem()
{
    keyItem = nullptr;
    for (const FormItem& item : *this) {
        if (item.Key)
            keyItem = &item;
    }
}

void FormDef::AddGroup(const FormGroup& group)
{
    groups.push_back(group);
    UpdateKeyItem();
}

// Gives the first match in form order, or null. The pointer is into groups and lasts only while
// they stay unchanged.
const FormItem* FormDef::FindItem(const std::string& id) const
{
    for (const FormItem& item : *this) {
        if (item.Id == id)
            return &item;
    }
    return nullptr;
}

void FormDef::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "FormDef"))
        return;
    groups.clear();
    keyItem = nullptr;
    reader >> XmlChild(&it);

    Id.clear();
    ReadOptional(reader, "Id", Id);
    std::string text;
    Name = ReadOptional(reader, "Name", text) ? MLString(text) : MLString("FormDef." + Id + ".Name");
    // text is looked at only when Invisible was read; otherwise it could still be the Name.
    Invisible = ReadOptional(reader, "Invisible", text) && DefinitionFlag(text);
    Image.clear();
    ReadOptional(reader, "Image", Image);
    TaskGroup.clear();
    ReadOptional(reader, "TaskGroup", TaskGroup);

    for (auto child = reader.ChildrenBegin(); child != reader.ChildrenEnd(); ++child) {
        if (!IsElement(child, "FormGroup"))
            continue;
        groups.emplace_back();
        groups.back().ReadXml(reader, child);
    }
    reader >> XmlFoot();
    // Only now, as groups growing in the loop could have moved the items.
    UpdateKeyItem();
}
