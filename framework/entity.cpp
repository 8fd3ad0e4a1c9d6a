#include "framework/entity.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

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
// value holds a plain pointer and compares it.
const std::string& PooledText(const std::string& text)
{
    static std::mutex* const guard = new std::mutex;
    static std::set<std::string>* const texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(*guard);
    return *texts->insert(text).first;
}

}  // namespace

// ---------------------------------------------------------------- shared values

// A value text with its format override, held by every property that has
// both; it goes when the last one lets it go.  Those without an override
// leave the override's word out.
struct Property::Shared {
    std::string text;
    std::atomic<uint32_t> holds{1};
    uint32_t hash = 0;  // lowest bits: an override follows (WithOverride), never let go

    bool HasOverride() const { return (hash & 1) != 0; }
    bool IsLasting() const { return (hash & 2) != 0; }
};

namespace {

struct WithOverride : Property::Shared {
    const std::string* override = nullptr;
};

using Shared = Property::Shared;

static_assert(alignof(Shared) >= 4, "the presence and stored-empty flags sit in a pointer's free bits");

// The hash's two lowest bits tell what the value is (kHasOverride,
// kLasting); the next four choose its table.
constexpr uint32_t kHasOverride = 1;
constexpr uint32_t kLasting = 2;
constexpr uint32_t kFlags = kHasOverride | kLasting;
constexpr size_t kTables = 16;

// The texts of one or two characters without an override ("0", "1", "-1",
// "R", ...) are held by most properties of all books; they are never let
// go (at most 65 536 of them), so that copies on several threads do not
// count holds on the same few words.
bool Lasting(const std::string& text, const std::string* override) { return !override && text.size() <= 2; }

uint32_t HashOf(const std::string& text, const std::string* override)
{
    uint64_t h = std::hash<std::string_view>()(text);
    if (override)
        h ^= (reinterpret_cast<std::uintptr_t>(override) >> 3) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return (uint32_t(h) & ~kFlags) | (override ? kHasOverride : 0) | (Lasting(text, override) ? kLasting : 0);
}

void Destroy(Shared* shared)
{
    if (shared->HasOverride())
        delete static_cast<WithOverride*>(shared);
    else
        delete shared;
}

struct Destroyer {
    void operator()(Shared* shared) const { Destroy(shared); }
};

const std::string* OverrideOf(const Shared& shared)
{
    return shared.HasOverride() ? static_cast<const WithOverride&>(shared).override : nullptr;
}

// Every shared value, found by its text and override: an open-addressed
// table of pointers (linear probing, at most three quarters full), so that
// a distinct value costs a pointer or two beside itself.
class ValueTable {
public:
    const Shared* Hold(const std::string& text, const std::string* override, uint32_t hash)
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!slots.empty()) {
            for (size_t i = (hash >> 6) & Mask(); slots[i]; i = (i + 1) & Mask()) {
                Shared* found = slots[i];
                if (found->hash == hash && OverrideOf(*found) == override && found->text == text) {
                    // Under the lock nothing at zero holds is in the table.
                    if (!found->IsLasting())
                        found->holds.fetch_add(1, std::memory_order_relaxed);
                    return found;
                }
            }
        }
        if ((count + 1) * 4 > slots.size() * 3)
            Resize(slots.empty() ? 1024 : slots.size() * 2);
        // Made whole before it goes in, so that a failure leaves nothing.
        std::unique_ptr<Shared, Destroyer> made;
        if (override) {
            auto* full = new WithOverride;
            full->override = override;
            made.reset(full);
        } else {
            made.reset(new Shared);
        }
        made->hash = hash;
        made->text = text;
        Insert(made.get());
        ++count;
        return made.release();
    }

    void Release(const Shared* value)
    {
        auto* shared = const_cast<Shared*>(value);
        if (shared->IsLasting())
            return;
        uint32_t holds = shared->holds.load(std::memory_order_relaxed);
        while (holds > 1) {
            if (shared->holds.compare_exchange_weak(holds, holds - 1, std::memory_order_acq_rel))
                return;
        }
        // Perhaps the last hold: decided under the lock, where a lookup
        // could still have taken another one.
        {
            std::lock_guard<std::mutex> lock(guard);
            if (shared->holds.fetch_sub(1, std::memory_order_acq_rel) != 1)
                return;
            Erase(shared);
            --count;
            if (slots.size() > 1024 && count * 8 < slots.size()) {
                try {
                    Resize(slots.size() / 2);
                } catch (const std::bad_alloc&) {
                    // The larger table serves as well.
                }
            }
        }
        Destroy(shared);
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(guard);
        return count;
    }

private:
    size_t Mask() const { return slots.size() - 1; }
    static size_t Home(const Shared* value, size_t mask) { return (value->hash >> 6) & mask; }

    void Insert(Shared* value)
    {
        size_t i = Home(value, Mask());
        while (slots[i])
            i = (i + 1) & Mask();
        slots[i] = value;
    }

    void Erase(const Shared* value)
    {
        size_t i = Home(value, Mask());
        while (slots[i] != value)
            i = (i + 1) & Mask();
        // Backward shift: the entries after the gap that may not stand
        // past it move into it, so that no probe stops short.
        for (size_t j = (i + 1) & Mask(); slots[j]; j = (j + 1) & Mask()) {
            const size_t home = Home(slots[j], Mask());
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (between)
                continue;
            slots[i] = slots[j];
            i = j;
        }
        slots[i] = nullptr;
    }

    void Resize(size_t size)
    {
        std::vector<Shared*> old(size, nullptr);
        old.swap(slots);
        for (Shared* value : old)
            if (value)
                Insert(value);
    }

    std::mutex guard;
    std::vector<Shared*> slots;  // a power of two long, or empty
    size_t count = 0;
};

// Several tables, each its own lock, for the modules' threads reading
// their books at once.  Never destroyed: properties of threads that end
// late let go of their values after the program's statics.
ValueTable& Values(uint32_t hash)
{
    static ValueTable* const tables = new ValueTable[kTables];
    return tables[(hash >> 2) % kTables];
}

const Shared* HoldValue(const std::string& text, const std::string* override)
{
    const uint32_t hash = HashOf(text, override);
    return Values(hash).Hold(text, override, hash);
}

const Shared* Acquire(std::uintptr_t handle)
{
    auto* shared = reinterpret_cast<Shared*>(handle & ~std::uintptr_t(3));
    if (shared && !shared->IsLasting())
        shared->holds.fetch_add(1, std::memory_order_relaxed);
    return shared;
}

void Let(std::uintptr_t handle)
{
    if (const auto* shared = reinterpret_cast<const Shared*>(handle & ~std::uintptr_t(3)))
        Values(shared->hash).Release(shared);
}

}  // namespace

// ---------------------------------------------------------------- Property

Property::Property(const FormItem* formItem) : item(formItem)
{
    if (formItem) {
        const std::string initial = formItem->GetDefault();
        if (!initial.empty())
            Hold(initial, nullptr);
    }
    SetPresentBit(formItem && !formItem->Dynamic);
}

Property::Property(const FormItem* formItem, const std::string& text) : item(formItem)
{
    Hold(text, nullptr);
    SetPresentBit(formItem != nullptr);
}

Property::Property(const Property& other) : item(other.item), handle(other.handle) { Acquire(handle); }

Property& Property::operator=(const Property& other)
{
    if (this != &other) {
        Acquire(other.handle);
        Let(handle);
        item = other.item;
        handle = other.handle;
    }
    return *this;
}

Property& Property::operator=(Property&& other) noexcept
{
    if (this != &other) {
        Let(handle);
        item = other.item;
        handle = other.handle;
        other.handle = 0;
    }
    return *this;
}

Property::~Property() { Let(handle); }

size_t Property::SharedValueCount()
{
    size_t count = 0;
    for (size_t i = 0; i < kTables; ++i)
        count += Values(uint32_t(i) << 2).Count();
    return count;
}

void Property::Hold(const std::string& text, const std::string* override)
{
    // The new value first: text may be the one held now.
    const Shared* held = text.empty() && !override ? nullptr : HoldValue(text, override);
    Let(handle);
    // A new value is no longer the empty one read.
    handle = reinterpret_cast<std::uintptr_t>(held) | (handle & kPresentBit);
}

void Property::TakeValueOf(const Property& other)
{
    Acquire(other.handle);
    Let(handle);
    handle = other.handle;
}

const std::string* Property::Override() const
{
    const Shared* value = Value();
    return value ? OverrideOf(*value) : nullptr;
}

const std::string& Property::GetRawValue() const
{
    const Shared* value = Value();
    return value ? value->text : EmptyText();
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

const std::string& Property::GetValue() const { return IsPresent() ? GetRawValue() : EmptyText(); }

int Property::GetInt() const { return DefinitionNumber(GetValue()); }

int64_t Property::GetInt64() const { return IsPresent() ? ParseDecimal64(GetRawValue()) : 0; }

std::string Property::Substr(size_t position) const
{
    const std::string& v = GetValue();
    return position < v.size() ? v.substr(position) : std::string();
}

int Property::Find(const std::string& text, size_t start) const
{
    if (!IsPresent())
        return -1;
    const size_t at = GetRawValue().find(text, start);
    return at == std::string::npos || at > size_t(INT_MAX) ? -1 : int(at);
}

void Property::SetValue(const std::string& text)
{
    Hold(text, Override());
    if (item && item->Dynamic)
        SetPresentBit(true);
}

void Property::Append(const std::string& text)
{
    if (!text.empty())
        Hold(GetRawValue() + text, Override());
}

bool Property::SetFormatOverride(const std::string& format)
{
    if (GetFormatOverride() == format)
        return false;
    const std::uintptr_t storedEmpty = handle & kStoredEmptyBit;  // the value stays
    Hold(GetRawValue(), format.empty() ? nullptr : &PooledText(format));
    handle |= storedEmpty;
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
    const std::string& value = GetRawValue();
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
    return item->GetDisplayText(GetRawValue());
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
                p.TakeValueOf(q);
                break;
            }
        }
    }
}

Entity::Entity(Entity&& other, const FormDef* formDef, bool alike)
{
    // Each property must stand at its item's place in form (a moved-from or
    // otherwise emptied entity does not).
    bool bound = alike && formDef != nullptr;
    FormItemIterator item = bound ? formDef->begin() : FormItemIterator();
    for (auto p = other.properties.begin(); bound && p != other.properties.end(); ++p, ++item)
        bound = !item.AtEnd() && p->item != nullptr && p->item->Id == item->Id;
    if (!bound || !item.AtEnd()) {
        *this = Entity(static_cast<const Entity&>(other), formDef);
        return;
    }
    form = formDef;
    hidden = other.hidden;
    properties = std::move(other.properties);
    other.properties.clear();
    item = form->begin();
    for (Property& p : properties)
        p.item = &*item++;
}

bool Entity::ItemsAlike(const FormDef* a, const FormDef* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    std::vector<std::string_view> ids;
    FormItemIterator j = b->begin();
    for (const FormItem& item : *a) {
        if (j.AtEnd() || item.Id != j->Id)
            return false;
        ids.push_back(item.Id);
        ++j;
    }
    if (!j.AtEnd())
        return false;
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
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
    if (it->GetRawValue() == value && it->IsPresent()) {
        it->handle &= ~Property::kStoredEmptyBit;  // a value given, not the one read
        return false;
    }
    it->SetValue(value);
    it->SetPresent(true);
    it->SetFormatOverride(formatOverride);
    return true;
}

void Entity::MarkStoredEmpty(const std::string& id)
{
    auto it = FindProperty(id);
    if (it != properties.end())
        it->MarkStoredEmpty();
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
