#include "framework/entity.h"

#include <charconv>
#include <climits>
#include <mutex>
#include <set>

#include "framework/validation.h"

namespace {

const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

const Property& SharedEmpty()
{
    static const Property empty;
    return empty;
}

// What a writable lookup that found nothing hands out: this thread's own
// scratch, emptied at every such lookup.
Property& Scratch()
{
    thread_local Property scratch;
    scratch = Property();
    return scratch;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// The one copy of a format override text, for every property of every
// thread.  The texts are few (the ranges and patterns of the definitions
// and of the values edited) and stay for the program's life, so that a
// property holds a plain pointer and copies it freely.
static_assert(alignof(std::string) >= 2, "the presence flag sits in a pointer's free bit");

const std::string& PooledText(const std::string& text)
{
    static std::mutex* const guard = new std::mutex;
    static std::set<std::string>* const texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*guard);
    return *texts->insert(text).first;
}

}  // namespace

// ---------------------------------------------------------------- Property

Property::Property(const FormItem* formItem) : item(formItem), value(formItem ? formItem->GetDefault() : std::string())
{
    SetPresentBit(formItem && !formItem->Dynamic);
}

Property::Property(const FormItem* formItem, const std::string& text) : item(formItem), value(text)
{
    SetPresentBit(formItem != nullptr);
}

std::string Property::GetId() const { return item ? item->Id : std::string(); }

bool Property::IsKey() const { return item && item->Key; }

bool Property::IsPresent() const
{
    if (!item)
        return false;
    return !item->Dynamic || Present();
}

bool Property::SetPresent(bool flag)
{
    if (!item || !item->Dynamic || Present() == flag)
        return false;
    SetPresentBit(flag);
    return true;
}

const std::string& Property::GetValue() const { return IsPresent() ? value : EmptyText(); }

int Property::GetInt() const { return DefinitionNumber(GetValue()); }

int64_t Property::GetInt64() const { return IsPresent() ? ParseDecimal64(value) : 0; }

std::string Property::Substr(size_t position) const
{
    const std::string& v = GetValue();
    return position < v.size() ? v.substr(position) : std::string();
}

int Property::Find(const std::string& text, size_t start) const
{
    if (!IsPresent())
        return -1;
    const size_t at = value.find(text, start);
    return at == std::string::npos || at > size_t(INT_MAX) ? -1 : int(at);
}

void Property::SetValue(const std::string& text)
{
    value = text;
    if (item && item->Dynamic)
        SetPresentBit(true);
}

bool Property::SetFormatOverride(const std::string& format)
{
    if (GetFormatOverride() == format)
        return false;
    const std::uintptr_t pooled = format.empty() ? 0 : reinterpret_cast<std::uintptr_t>(&PooledText(format));
    bits = pooled | (bits & kPresentBit);
    return true;
}

const std::string& Property::GetFormatOverride() const
{
    static const std::string none;
    const std::string* format = Override();
    return format ? *format : none;
}

bool Property::SetRange(const std::string& minimum, const std::string& maximum)
{
    return SetFormatOverride(FormatRange(minimum, maximum, std::string()));
}

bool Property::IsValid(bool strict) const
{
    if (!item)
        return !strict;  // reads as an empty value of no particular item
    if (item->Dynamic && !Present())
        return true;
    const bool ok = item->IsValid(value, Override());
    bool empty = value.empty();
    if (item->Type == FormItem::TypeSelection && empty)
        empty = !ok;
    if (!empty && !ok)
        return false;
    if (empty && (item->Obligatory || strict))
        return false;
    return true;
}

std::string Property::GetDisplayText() const
{
    if (!IsPresent())
        return std::string();
    return item->GetDisplayText(value);
}

// ---------------------------------------------------------------- Entity

Entity::Entity(const FormDef* formDef) : form(formDef)
{
    if (!form)
        return;
    // One allocation of the exact size: books hold thousands of entities.
    size_t count = 0;
    for (const FormGroup& group : form->GetGroups())
        count += group.Items.size();
    properties.reserve(count);
    for (const FormItem& item : *form)
        properties.emplace_back(&item);
}

Entity::Entity(const std::string& key, const FormDef* formDef) : Entity(formDef)
{
    if (HasKeyItem())
        GetKeyProperty().SetValue(key);
}

Entity::Entity(const Entity& other, const FormDef* formDef) : Entity(formDef)
{
    hidden = other.hidden;
    for (Property& p : properties) {
        for (const Property& q : other.properties) {
            if (q.item && q.item->Id == p.item->Id) {
                p.value = q.value;
                p.bits = q.bits;
                break;
            }
        }
    }
}

const FormItem* Entity::GetKeyItem() const { return form ? form->GetKeyItem() : nullptr; }

const Property& Entity::GetKeyProperty() const
{
    const FormItem* key = GetKeyItem();
    if (key) {
        for (const Property& p : properties) {
            if (p.GetFormItem() == key)
                return p;
        }
    }
    return SharedEmpty();
}

Property& Entity::GetKeyProperty()
{
    const FormItem* key = GetKeyItem();
    if (key) {
        for (Property& p : properties) {
            if (p.GetFormItem() == key)
                return p;
        }
    }
    return Scratch();
}

template <class Self, class It>
It Entity::FindIn(Self& self, const std::string& id, bool presentSearch)
{
    const size_t idBar = id.find('|');
    const std::string idBase = id.substr(0, idBar);
    auto it = self.properties.begin();
    for (; it != self.properties.end(); ++it) {
        const FormItem* item = it->GetFormItem();
        if (!item)
            continue;
        if (item->Id == id)
            break;
        const size_t bar = item->Id.find('|');
        if (bar == std::string::npos || !it->IsPresent())
            continue;
        // The whole base must agree: "ValueType" is no member of "Value|...".
        const bool sameBase = idBase.size() == bar && item->Id.compare(0, bar, idBase) == 0;
        if (!sameBase)
            continue;
        if (presentSearch)
            break;
        if (idBar == std::string::npos && item->Dynamic)
            break;
    }
    return It(it);
}

Entity::iterator Entity::FindProperty(const std::string& id) { return FindIn<Entity, iterator>(*this, id, false); }

Entity::const_iterator Entity::FindProperty(const std::string& id) const
{
    return FindIn<const Entity, const_iterator>(*this, id, false);
}

Entity::iterator Entity::FindPresentProperty(const std::string& id)
{
    return FindIn<Entity, iterator>(*this, id, true);
}

Entity::const_iterator Entity::FindPresentProperty(const std::string& id) const
{
    return FindIn<const Entity, const_iterator>(*this, id, true);
}

const Property& Entity::GetProperty(const std::string& id) const
{
    auto it = FindPresentProperty(id);
    return it == properties.end() ? SharedEmpty() : *it;
}

Property& Entity::GetProperty(const std::string& id)
{
    auto it = FindPresentProperty(id);
    return it == properties.end() ? Scratch() : *it;
}

bool Entity::IsPresent(const std::string& id) const
{
    auto it = FindPresentProperty(id);
    return it != properties.end() && it->IsPresent();
}

bool Entity::SetPresent(const std::string& id, bool present, bool loadDefault)
{
    auto it = FindProperty(id);
    if (it == properties.end())
        return false;
    // Only Dynamic properties change; a fixed one reports no change.
    if (!it->SetPresent(present))
        return false;
    if (present && loadDefault)
        it->SetValue(it->GetFormItem()->GetDefault());
    return true;
}

bool Entity::SetValue(const std::string& id, const std::string& value, const std::string& formatOverride)
{
    if (!form)
        return false;
    auto it = FindProperty(id);
    if (it == properties.end())
        return false;
    if (it->GetRawValue() == value && it->IsPresent())
        return false;
    it->SetValue(value);
    it->SetPresent(true);
    it->SetFormatOverride(formatOverride);
    return true;
}

bool Entity::SetIntValue(const std::string& id, int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return SetValue(id, std::string(buffer, result.ptr));
}

void Entity::SetVisualKey(const std::string& text)
{
    for (Property& p : properties) {
        if (p.GetFormItem() && p.GetFormItem()->VisualKey)
            p.SetValue(text);
    }
}

std::string Entity::GetDisplayName() const
{
    const Property* named = nullptr;
    if (form) {
        for (const Property& p : properties) {
            if (p.GetFormItem() && p.GetFormItem()->VisualKey) {
                named = &p;
                break;
            }
        }
    }
    if (!named)
        named = &GetKeyProperty();
    if (!named->GetFormItem())
        return std::string();
    return named->GetFormItem()->GetDisplayText(named->GetValue());
}

bool Entity::IsValid() const
{
    for (const Property& p : properties) {
        if (!p.IsValid(false))
            return false;
    }
    return true;
}

bool Entity::IsOfForm(const FormDef* other) const { return form && other && form->Id == other->Id; }

bool Entity::HasSameValues(const Entity& other, bool includeKey) const
{
    for (const Property& p : properties) {
        if (p.IsKey() && !includeKey)
            continue;
        // The same item first, so that an absent variant is never compared
        // with its present sibling; then the family's present member.  A
        // property the other record lacks counts as an empty value there.
        const std::string id = p.GetId();
        const Property* theirs = nullptr;
        for (const Property& q : other.properties) {
            if (q.GetFormItem() && q.GetFormItem()->Id == id) {
                theirs = &q;
                break;
            }
        }
        if (!theirs)
            theirs = &other.GetProperty(id);
        if (p.GetValue() != theirs->GetValue())
            return false;
    }
    return true;
}

void Entity::StripPrefixes()
{
    for (Property& p : properties) {
        const FormItem* item = p.GetFormItem();
        if (!item || item->Prefix.empty() || !p.IsPresent())
            continue;
        if (StartsWith(p.GetRawValue(), item->Prefix))
            p.SetValue(p.GetRawValue().substr(item->Prefix.size()));
    }
}

void Entity::AddPrefixes()
{
    for (Property& p : properties) {
        const FormItem* item = p.GetFormItem();
        if (!item || item->Prefix.empty() || !p.IsPresent())
            continue;
        if (!StartsWith(p.GetRawValue(), item->Prefix))
            p.SetValue(item->Prefix + p.GetRawValue());
    }
}
