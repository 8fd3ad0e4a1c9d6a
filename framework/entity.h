// Records of forms: an Entity holds one Property (one value) per FormItem of
// its FormDef, in form order.  Entities are not synchronised; they cross
// threads only as copies or together with their ownership.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/formdef.h"
#include "framework/formitem.h"

// One value bound to its form item.  A Property that is not present reads as
// empty text everywhere; one without a form item is always absent and empty.
//
// Books hold hundreds of thousands of properties, most of them empty, at
// their default or equal to a value of another record, and every published
// copy of a book holds them once more.  So a property is two words: its item
// and a handle on a value text shared by every property of every thread that
// holds the same text and format override (null: the empty text without an
// override), with the presence flag in the handle's lowest bit and the
// stored-empty flag in the next one.  A shared
// value never changes; setting a value takes another one.  A reference that
// GetValue gives stays good while the property keeps its value.
class Property {
public:
    Property() = default;
    // The item's Default; present unless the item is Dynamic.
    explicit Property(const FormItem* item);
    // The given value, present.
    Property(const FormItem* item, const std::string& value);
    Property(const Property& other);
    Property(Property&& other) noexcept : item(other.item), handle(other.handle) { other.handle = 0; }
    Property& operator=(const Property& other);
    Property& operator=(Property&& other) noexcept;
    ~Property();

    const FormItem* GetFormItem() const { return item; }
    std::string GetId() const;
    bool IsKey() const;

    // The value; the shared empty text when absent.
    const std::string& GetValue() const;
    const char* GetText() const { return GetValue().c_str(); }
    int GetInt() const;
    bool GetBool() const { return GetInt() != 0; }
    int64_t GetInt64() const;
    std::string Substr(size_t position) const;
    int Find(const std::string& text, size_t start = 0) const;
    bool Is(const std::string& text) const { return GetValue() == text; }
    bool ValueIsOneOf(const std::string& a, const std::string& b) const { return Is(a) || Is(b); }
    bool Equals(const Property& other) const { return GetValue() == other.GetValue(); }
    bool Differs(const Property& other) const { return !Equals(other); }

    bool IsPresent() const;
    // Changes the flag of a Dynamic item only; true when it changed.
    bool SetPresent(bool present);
    bool IsEmpty() const { return GetValue().empty(); }
    // An empty value that the project holds as it stands (a place that
    // exists with an empty text), as opposed to no value: a form that shows
    // no value as its default keeps this one as read. Any value set after
    // it ends it.
    bool IsStoredEmpty() const { return (handle & kStoredEmptyBit) != 0 && GetRawValue().empty(); }
    void MarkStoredEmpty()
    {
        if (GetRawValue().empty())
            handle |= kStoredEmptyBit;
    }

    // Sets the value; a Dynamic item becomes present.
    void SetValue(const std::string& value);
    void Append(const std::string& text);
    // A per-record replacement of the item's Format; true when it changed.
    bool SetFormatOverride(const std::string& format);
    bool SetRange(const std::string& minimum, const std::string& maximum);
    const std::string& GetFormatOverride() const;

    // An absent Dynamic value is valid; else the item decides, and an empty
    // value fails when the item is Obligatory or strict is set.
    bool IsValid(bool strict = false) const;
    std::string GetDisplayText() const;
    void Assign(const Property& other) { *this = other; }

    // The stored value whether present or not.
    const std::string& GetRawValue() const;

    // How many distinct value texts are kept at the moment (those of one or
    // two characters stay once made).
    static size_t SharedValueCount();

    struct Shared;  // a shared value text and its format override (entity.cpp)

private:
    friend class Entity;

    bool Present() const { return (handle & kPresentBit) != 0; }
    void SetPresentBit(bool flag) { handle = flag ? handle | kPresentBit : handle & ~kPresentBit; }
    const Shared* Value() const { return reinterpret_cast<const Shared*>(handle & ~kFlagBits); }
    const std::string* Override() const;
    // Holds the shared value of that text and override instead of its own.
    void Hold(const std::string& text, const std::string* override);
    // Takes other's value, override and presence flag; the item stays.
    void TakeValueOf(const Property& other);

    static constexpr std::uintptr_t kPresentBit = 1;
    static constexpr std::uintptr_t kStoredEmptyBit = 2;
    static constexpr std::uintptr_t kFlagBits = kPresentBit | kStoredEmptyBit;

    const FormItem* item = nullptr;  // not owned
    std::uintptr_t handle = 0;       // a counted hold on a Shared, and the two flags
};

class Entity {
public:
    using Properties = std::vector<Property>;
    using iterator = Properties::iterator;
    using const_iterator = Properties::const_iterator;

    Entity() = default;
    // One property per item at its Default; the Key property gets key.
    explicit Entity(const FormDef* form);
    Entity(const std::string& key, const FormDef* form);
    // A copy of other bound to form, normally another copy of other's form
    // (a copied Book's own FormDef): each property takes the value, presence
    // and format override of other's property of the same item Id; items
    // other lacks keep their Default.  The hidden flag is copied.
    Entity(const Entity& other, const FormDef* form);
    // The same without copying other's values when alike is set (the caller
    // found ItemsAlike of other's form and form, once for all the entities
    // it moves): the properties are taken over and bound to form's items.
    // Other is left without properties.
    Entity(Entity&& other, const FormDef* form, bool alike);

    // Whether both forms have the same item Ids in the same order, each Id
    // once: an entity of one then reads the same bound to the other.
    static bool ItemsAlike(const FormDef* a, const FormDef* b);

    const FormDef* GetFormDef() const { return form; }
    int32_t GetHidden() const { return hidden; }
    void SetHidden(int32_t value) { hidden = value; }

    bool HasKeyItem() const { return GetKeyItem() != nullptr; }
    const FormItem* GetKeyItem() const;
    size_t GetPropertyCount() const { return properties.size(); }
    iterator begin() { return properties.begin(); }
    iterator end() { return properties.end(); }
    const_iterator begin() const { return properties.begin(); }
    const_iterator end() const { return properties.end(); }

    // The property of the Key item.  Without one, the read-only variant gives
    // the shared empty Property and the writable one a scratch Property of
    // the calling thread: writing to it changes nothing anybody else sees,
    // and it is empty again at the next such lookup.
    const Property& GetKeyProperty() const;
    Property& GetKeyProperty();

    // The exact Id, or for an Id without "|" the present Dynamic variant
    // whose base is exactly that Id.
    iterator FindProperty(const std::string& id);
    const_iterator FindProperty(const std::string& id) const;
    // The exact Id, or the present member of the family whose base is the
    // base of Id (with or without a variant name).
    iterator FindPresentProperty(const std::string& id);
    const_iterator FindPresentProperty(const std::string& id) const;
    // FindPresentProperty; an empty Property when not found (see
    // GetKeyProperty for the writable variant).
    const Property& GetProperty(const std::string& id) const;
    Property& GetProperty(const std::string& id);
    bool IsPresent(const std::string& id) const;

    // Presence of a Dynamic property (loading the Default when asked); true
    // when it changed.
    bool SetPresent(const std::string& id, bool present, bool loadDefault);
    // True when it changed: a different value, or the same one on an absent
    // property.  A change also sets the format override (clearing an old
    // range with the usual empty one).
    bool SetValue(const std::string& id, const std::string& value, const std::string& formatOverride = std::string());
    bool SetIntValue(const std::string& id, int64_t value);
    // The item's empty value is the one the project holds (see
    // Property::IsStoredEmpty); nothing when the value is not empty.
    void MarkStoredEmpty(const std::string& id);
    void SetVisualKey(const std::string& text);

    std::string GetDisplayName() const;
    bool IsValid() const;
    // Whether both records belong to forms of the same Id.
    bool IsOfForm(const FormDef* other) const;
    bool HasSameValues(const Entity& other, bool includeKey) const;
    bool SameValues(const Entity& other, bool includeKey) const { return HasSameValues(other, includeKey); }

    // Prefix handling around project reads and writes; only present values
    // are touched and presence never changes.
    void StripPrefixes();
    void AddPrefixes();

private:
    template <class Self, class It>
    static It FindIn(Self& self, const std::string& id, bool presentSearch);

    Properties properties;
    const FormDef* form = nullptr;  // not owned; must outlive the entity
    int32_t hidden = 0;
};
