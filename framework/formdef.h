// Form definitions: a FormDef holds FormGroups, each group holds FormItems.
// Read once from the bundle, then shared read-only; modules copy whole forms
// (for books and run-time form records), and every copy is self-contained.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <string>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/formitem.h"

// One group of fields within a form.
class FormGroup {
public:
    // Reads the "FormGroup" element the iterator points at (the cursor stands
    // on the enclosing "FormDef"); an element of another name is not read.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    std::list<FormItem> Items;  // a list, so that items never move
    std::string Id;
    MLString Name;
    std::string Image;  // may hold one "*" that the module replaces by a suffix
    MLString Help;
    bool Header = true;        // false exactly for Header="none"
    bool FixedHeight = false;  // true exactly for Height="fixed"
};

class FormDef;

// Walks all items of a form: groups in order, items in order within a group,
// groups without items skipped.  This is the order of an entity's properties.
class FormItemIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FormItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const FormItem*;
    using reference = const FormItem&;

    FormItemIterator() = default;  // the end
    explicit FormItemIterator(const FormDef& form);

    bool AtEnd() const { return group == groupEnd; }
    reference operator*() const { return *item; }
    pointer operator->() const { return &*item; }
    FormItemIterator& operator++();
    FormItemIterator operator++(int);
    bool operator==(const FormItemIterator& other) const;
    bool operator!=(const FormItemIterator& other) const { return !(*this == other); }

private:
    void SkipEmptyGroups();

    std::list<FormGroup>::const_iterator group{};
    std::list<FormGroup>::const_iterator groupEnd{};
    std::list<FormItem>::const_iterator item{};
};

// One form of a module.
class FormDef {
public:
    FormDef() = default;
    // Copies and moves recompute the key item, so that it points into the
    // new form and never into its source.
    FormDef(const FormDef& other);
    FormDef(FormDef&& other) noexcept;
    FormDef& operator=(const FormDef& other);
    FormDef& operator=(FormDef&& other) noexcept;
    ~FormDef() = default;

    // Reads the "FormDef" element the iterator points at; an element of
    // another name leaves the form as it was.  XML errors propagate.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    // The first item, in form order, whose Id equals the text; null if none.
    const FormItem* FindItem(const std::string& id) const;
    // The last item, in form order, whose Key flag is set; null if none.
    const FormItem* GetKeyItem() const { return keyItem; }

    const std::list<FormGroup>& GetGroups() const { return groups; }
    // Appends a group (building forms in code); the key item follows.
    void AddGroup(const FormGroup& group);

    FormItemIterator begin() const { return FormItemIterator(*this); }
    FormItemIterator end() const { return FormItemIterator(); }

    MLString Name;
    std::string Id;
    std::string Image;
    std::string TaskGroup;
    bool Invisible = false;

private:
    friend class FormItemIterator;
    void UpdateKeyItem();

    std::list<FormGroup> groups;
    const FormItem* keyItem = nullptr;  // into groups, never into another form
};
