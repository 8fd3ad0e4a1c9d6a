#include "framework/recordwriter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "core/threads.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/formitem.h"
#include "framework/zuxmlproject.h"
#include "framework/zuxmlproject_internal.h"

using namespace zuxml;

namespace {

// Whether a keyed write of the form's records changes nothing but their own
// elements, so that the document's revision tells whether what it wrote
// still stands: every item that has a place lies below the element of its
// record's key (an item without a "*" is not written by a keyed write).
bool WritesOnlyRecordElements(const FormDef& form)
{
    const FormItem* keyItem = form.GetKeyItem();
    if (keyItem == nullptr)
        return false;
    const size_t star = keyItem->Path.find('*');
    if (star == std::string::npos)
        return false;
    for (const FormItem& item : form) {
        const size_t itemStar = item.Path.find('*');
        if (itemStar == std::string::npos)
            continue;
        if (itemStar != star || item.Path.compare(0, star, keyItem->Path, 0, star) != 0)
            return false;
        if (itemStar + 1 < item.Path.size() && item.Path[itemStar + 1] != '/')
            return false;
    }
    return true;
}

// The element that holds the records of a form WritesOnlyRecordElements
// accepts, as GetRevision names it.
std::string RecordContainer(const ZuXMLProject& project, const FormDef& form)
{
    const std::string& keyPath = form.GetKeyItem()->Path;
    std::string container = keyPath.substr(0, keyPath.find('*'));
    if (!container.empty() && container.back() == '/')
        container.pop_back();
    project.MapDevicePath(container, false);
    if (container.empty() || container.front() != '/')
        return "/" + container;
    return container;
}

bool HasPrefixes(const FormDef& form)
{
    for (const FormItem& item : form)
        if (!item.Prefix.empty())
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the table

// What writing the records of one form works out once, in one document's
// mapping: for each item its place below the record's element and the base
// it shares with other items, and for each item how the digest takes it.
class RecordWriter::Table {
public:
    // How the digest takes an item with a place: on its own, or at a place
    // it shares (its number) with the other items of its base, which a
    // write handles alike: the variants of one value, which read the same
    // place and write it the same way.
    static constexpr int kOwn = -1;

    struct Place {
        size_t base = 0;     // in bases
        bool plain = false;  // a value or attribute at `below`, nothing shared
        std::string below;   // mapped, below the record's element, with its leading "/"
        int digest = kOwn;
    };

    bool Fits(const ZuXMLProject& project, const FormDef* f, const FormItem* key) const
    {
        return bound && form == f && keyItem == key && rootPath == project.GetRootPath()
            && devicePrefix == project.GetDevicePrefix();
    }
    // Plans every item of the form, in form order.
    void Bind(const ZuXMLProject& project, const FormDef* form, const FormItem* keyItem);
    // The item's place, worked out on its first use for an item the form
    // does not hold.
    const Place& PlaceOf(const ZuXMLProject& project, const FormItem* item);
    // The item's place as planned; null for an item the form does not hold.
    const Place* Find(const FormItem* item) const
    {
        auto at = places.find(item);
        return at == places.end() ? nullptr : &at->second;
    }
    // The mapped path of the record's element (KeyedElementPath of the key).
    std::string RecordPath(const ZuXMLProject& project, const std::string& key);

    int sharedPlaces = 0;        // the digest's shared places
    std::vector<size_t> byName;  // bases in name order
    // Per record: the first item of each base met, whether one was written,
    // and the last property written of each shared place.
    std::vector<const FormItem*> first;
    std::vector<char> written;
    std::vector<const Property*> last;

private:
    bool bound = false;
    const FormDef* form = nullptr;
    const FormItem* keyItem = nullptr;
    std::string rootPath;
    std::string devicePrefix;
    std::map<const FormItem*, Place> places;
    std::vector<std::string> bases;  // the path bases met so far
    bool recordPrefixKnown = false;
    std::string recordPrefix;  // the key item's path before its "*", mapped
};

void RecordWriter::Table::Bind(const ZuXMLProject& project, const FormDef* f, const FormItem* key)
{
    *this = Table();
    bound = true;
    form = f;
    keyItem = key;
    rootPath = project.GetRootPath();
    devicePrefix = project.GetDevicePrefix();
    if (form == nullptr)
        return;
    std::vector<const FormItem*> items;
    for (const FormItem& item : *form)
        if (!item.Path.empty()) {
            PlaceOf(project, &item);
            items.push_back(&item);
        }

    // The digest's shared places: the bases whose items a write takes one
    // after the other at one place (no shared text, no key, which decides
    // how the write treats them), all alike.
    const auto alike = [](const FormItem& a, const FormItem& b) {
        return a.Path == b.Path && a.Attribute == b.Attribute && a.LTag == b.LTag && a.ZuXMLDefault == b.ZuXMLDefault
            && a.WriteAlways == b.WriteAlways && a.Prefix == b.Prefix;
    };
    const auto shareable
        = [](const FormItem& item) { return item.Path.find('(') == std::string::npos && !item.Key && !item.VisualKey; };
    std::vector<std::vector<const FormItem*>> ofBase(bases.size());
    std::vector<size_t> baseOrder;  // bases in the order of their first item
    for (const FormItem* item : items) {
        std::vector<const FormItem*>& same = ofBase[places[item].base];
        if (same.empty())
            baseOrder.push_back(places[item].base);
        same.push_back(item);
    }
    for (size_t base : baseOrder) {
        const std::vector<const FormItem*>& same = ofBase[base];
        bool together = same.size() >= 2;
        for (const FormItem* item : same)
            together = together && shareable(*item) && alike(*same.front(), *item);
        if (!together)
            continue;
        for (const FormItem* item : same)
            places[item].digest = sharedPlaces;
        ++sharedPlaces;
    }
}

const RecordWriter::Table::Place& RecordWriter::Table::PlaceOf(const ZuXMLProject& project, const FormItem* item)
{
    auto [at, added] = places.try_emplace(item);
    Place& place = at->second;
    if (!added)
        return place;
    const std::string base = item->GetPathBase();
    auto known = std::find(bases.begin(), bases.end(), base);
    place.base = size_t(known - bases.begin());
    if (known == bases.end()) {
        bases.push_back(base);
        byName.push_back(place.base);
        std::sort(byName.begin(), byName.end(), [this](size_t a, size_t b) { return bases[a] < bases[b]; });
        first.push_back(nullptr);
        written.push_back(0);
    }

    // A plain place: a value of its own below a keyed record's element
    // (the key's own "_" among them), found there the same way for every
    // key.  Everything else (shared texts, lines, content, a place below
    // another element, a record without a key) is written the general way.
    if (keyItem == nullptr)
        return place;
    const std::string& path = item->Path;
    const size_t star = path.find('*');
    const size_t keyStar = keyItem->Path.find('*');
    if (keyStar == std::string::npos || IsLines(item) || star == std::string::npos || star != keyStar
        || path.compare(0, star, keyItem->Path, 0, keyStar) != 0 || path.find('(') != std::string::npos
        || path.find('*', star + 1) != std::string::npos || (star + 1 < path.size() && path[star + 1] != '/')
        || path.compare(star + 1, std::string::npos, kContentSuffix) == 0 || star <= project.GetDevicePrefix().size())
        return place;
    // The prefix decides the mapping alone (it is longer than "/D"), so a
    // sample key shows where the place lies below every record's element.
    const std::string sample = "K";
    const std::string mapped
        = MapItemPath(project, path.substr(0, star) + sample + path.substr(star + 1), WantsValueSuffix(item));
    std::string record = project.KeyedElementPath(keyItem->Path, sample);
    if (record.empty() || record.front() != '/')
        record = "/" + record;
    const std::string full = mapped.empty() || mapped.front() != '/' ? "/" + mapped : mapped;
    if (EndsWith(full, kContentSuffix) || full.size() <= record.size() + 1
        || full.compare(0, record.size(), record) != 0 || full[record.size()] != '/')
        return place;
    place.below = full.substr(record.size());
    place.plain = true;
    return place;
}

std::string RecordWriter::Table::RecordPath(const ZuXMLProject& project, const std::string& key)
{
    // Past "/D" the key takes no part in the mapping: the mapped prefix
    // is worked out once.
    const std::string& path = keyItem->Path;
    const size_t star = path.find('*');
    if (star <= devicePrefix.size())
        return project.KeyedElementPath(path, key);
    if (!recordPrefixKnown) {
        recordPrefix = path.substr(0, star);
        project.MapDevicePath(recordPrefix, false);
        recordPrefixKnown = true;
    }
    return recordPrefix + key;
}

// ---------------------------------------------------------------- the digest

// What WriteRecord does with a record: for a property on its own, its item,
// presence, value and format override; for a shared place, what the last of
// its items the write takes sets there, or its removal (so that whichever
// variant holds the value, the digest is the same when the write is); then
// the hidden flag.  Each text
// goes with its length, so that no two records run together alike.  The
// items are those of the book's own form, which stays while it is stamped.
// What the write passes over is left out: a property whose item has no
// place in the project (a preview, a flag a module derives) and the value
// of an absent one whose item does not always write.  With prefixed, each
// value as Entity::AddPrefixes makes it, as the book writes it.
Digest128 RecordWriter::DigestOf(const Entity& entity)
{
    struct Bytes {
        std::string& text;
        void Add(std::string_view piece) { text.append(piece); }
    } digest{bytes};
    digest.text.clear();
    const auto addNumber = [&digest](uint64_t number) {
        digest.Add(std::string_view(reinterpret_cast<const char*>(&number), sizeof number));
    };
    // The value as written: the prefix goes first where it is missing.
    const auto prefixOf = [this](const Property& p) -> const std::string* {
        const FormItem* item = p.GetFormItem();
        if (!prefixed || !p.IsPresent() || item->Prefix.empty()
            || p.GetValue().compare(0, item->Prefix.size(), item->Prefix) == 0)
            return nullptr;
        return &item->Prefix;
    };
    const auto addValue = [&](const Property& p) {
        const std::string* prefix = prefixOf(p);
        addNumber((prefix ? prefix->size() : 0) + p.GetValue().size());
        if (prefix)
            digest.Add(*prefix);
        digest.Add(p.GetValue());
        addNumber(p.GetFormatOverride().size());
        digest.Add(p.GetFormatOverride());
        addNumber(p.IsStoredEmpty() ? 1 : 0);
    };
    const auto atDefault = [&](const Property& p) {
        const FormItem* item = p.GetFormItem();
        if (item->WriteAlways || p.IsStoredEmpty())
            return false;
        const std::string* prefix = prefixOf(p);
        if (prefix == nullptr)
            return p.GetValue() == item->ZuXMLDefault;
        const std::string& value = item->ZuXMLDefault;
        return value.size() == prefix->size() + p.GetValue().size() && value.compare(0, prefix->size(), *prefix) == 0
            && value.compare(prefix->size(), std::string::npos, p.GetValue()) == 0;
    };

    // A shared place is decided by the last of its items that the write
    // takes (see WriteRecord): what that one sets there, or its removal.
    constexpr uint64_t kPlace = uint64_t(1) << 63;
    enum : uint64_t { kSet = 1, kRemove = 2, kNeverSet = 3 };
    lastShared.assign(size_t(table->sharedPlaces), nullptr);
    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.empty())
            continue;
        const Table::Place* planned = table->Find(item);
        const int place = planned ? planned->digest : Table::kOwn;
        const bool written = p.IsPresent() || item->WriteAlways;
        if (place >= 0) {
            if (written)
                lastShared[size_t(place)] = &p;
            continue;
        }
        addNumber(reinterpret_cast<uintptr_t>(item));
        addNumber(p.IsPresent() ? 1 : 0);
        if (written)
            addValue(p);
    }
    for (size_t place = 0; place < lastShared.size(); ++place) {
        const Property* last = lastShared[place];
        addNumber(kPlace | place);
        if (last == nullptr) {
            addNumber(kNeverSet);
        } else if (atDefault(*last)) {
            addNumber(kRemove);
        } else {
            addNumber(kSet);
            addValue(*last);
        }
    }
    addNumber(static_cast<uint32_t>(entity.GetHidden()));
    return TextDigest::Of(digest.text);
}

// ---------------------------------------------------------------- writing

RecordWriter::RecordWriter() : table(std::make_unique<Table>()) { }

RecordWriter::~RecordWriter() = default;

void RecordWriter::WriteOnce(ZuXMLProject& project, const Entity& record)
{
    Table once;
    WriteRecord(project, record, once);
}

void RecordWriter::WriteRecord(ZuXMLProject& project, const Entity& entity, Table& table)
{
    const FormItem* keyItem = entity.GetKeyItem();
    const bool keyed = keyItem != nullptr && keyItem->Path.find('*') != std::string::npos;
    if (!keyed)
        project.ClearForeignSharedTexts(entity);

    Lock guard(project.GetLock());
    std::string key;
    if (keyed) {
        key = project.RecordElementName(keyItem->Path, entity.GetKeyProperty().GetValue());
        if (key.empty())
            return;  // a record without a key has no element to go to
    }
    if (!table.Fits(project, entity.GetFormDef(), keyItem))
        table.Bind(project, entity.GetFormDef(), keyItem);

    // Places shared by several properties (variants of one base, parts of
    // one text) are removed only when none of them is written; the first
    // property of a base stands for it.  A place the items of one base
    // share alike (the variants of one value) is set or removed once, by
    // the last of them the write takes: a removal for one variant and a new
    // value for the next would move the value to the end of its element at
    // every write.
    std::fill(table.first.begin(), table.first.end(), nullptr);
    std::fill(table.written.begin(), table.written.end(), 0);
    table.last.assign(size_t(table.sharedPlaces), nullptr);
    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.empty())
            continue;
        const Table::Place& place = table.PlaceOf(project, item);
        if (table.first[place.base] == nullptr)
            table.first[place.base] = item;
        if (place.digest >= 0 && (p.IsPresent() || item->WriteAlways))
            table.last[size_t(place.digest)] = &p;
    }

    // A keyed record's places are looked up from its element, under one hold
    // of the lock for the whole record.
    std::optional<ZuXMLProject::RecordScope> record;
    if (keyed)
        record.emplace(project, table.RecordPath(project, key));

    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.empty())
            continue;
        if (!p.IsPresent() && !item->WriteAlways)
            continue;
        const Table::Place& place = table.PlaceOf(project, item);
        table.written[place.base] = 1;
        if (place.digest >= 0 && table.last[size_t(place.digest)] != &p)
            continue;  // a later variant decides the place
        if (!keyed) {
            project.SetItemValue(item->Path, p.GetValue(), item, p.IsStoredEmpty());
            continue;
        }
        if (item == keyItem && p.GetValue() == key) {
            // The element's name carries the key; a key entered earlier in
            // another spelling must not linger.  A value there that spells
            // no form of the key belongs to another item (as the caller id
            // of an incoming call trigger does) and stays where it is.
            if (place.plain) {
                if (const xmltag* there = project.ResolveBelowRecord(place.below, false);
                    there && ZuXMLProject::SanitisesTo(there->text, key))
                    project.RemoveBelowRecord(place.below);
                continue;
            }
            size_t star = item->Path.find('*');
            const std::string path = item->Path.substr(0, star) + key + item->Path.substr(star + 1);
            bool found = false;
            const std::string there = project.GetItemValue(path, item, &found);
            if (found && ZuXMLProject::SanitisesTo(there, key))
                project.RemoveItemPlace(path, item, project.KeyedElementPath(item->Path, key), false);
            continue;
        }
        if (item->VisualKey && item != keyItem && p.GetValue() == entity.GetKeyProperty().GetValue()) {
            // A record read without a name shows its key as its name; where
            // the project still holds no name, that one is the program's and
            // the place stays as it is (reading gives the same name again).
            std::string named = item->Path;
            if (size_t star = named.find('*'); star != std::string::npos)
                named.replace(star, 1, key);
            if (project.GetItemValue(named, item).empty())
                continue;
            // Where the name lies at the key's own place (the caller id of
            // an incoming call trigger), the key written there would be a
            // spelling of the key, which the next write takes away: the
            // record holds no name of its own, and the place goes now.
            if (const Table::Place& keyPlace = table.PlaceOf(project, keyItem);
                place.plain && keyPlace.plain && keyPlace.below == place.below) {
                project.RemoveBelowRecord(place.below);
                continue;
            }
        }
        if (place.plain) {
            if (p.GetValue() == DeviceDefault(item) && !WritesAlways(item) && !p.IsStoredEmpty())
                project.RemoveBelowRecord(place.below);
            else
                project.SetText(project.ResolveBelowRecord(place.below, true), p.GetValue());
            continue;
        }
        project.SetKeyedItemValue(item->Path, key, p.GetValue(), item, p.IsStoredEmpty());
    }

    for (size_t base : table.byName) {
        const FormItem* item = table.first[base];
        if (item == nullptr || table.written[base])
            continue;
        if (!keyed)
            project.RemoveItemPlace(item->Path, item, std::string(), false);
        else if (const Table::Place& place = table.PlaceOf(project, item); place.plain)
            project.RemoveBelowRecord(place.below);
        else
            project.RemoveKeyedItem(item, key);
    }

    if (keyed && record->Get().node == nullptr) {
        // The record stays in the project even when all its values are at
        // their device defaults.
        project.CreateNode(record->Get().path, false);
    }
}

// ---------------------------------------------------------------- stamps

void RecordWriter::Forget() { stamps.clear(); }

RecordWriter::Table& RecordWriter::TableFor(const ZuXMLProject& project, const FormDef& form)
{
    if (!table->Fits(project, &form, form.GetKeyItem()))
        table->Bind(project, &form, form.GetKeyItem());
    return *table;
}

const std::string& RecordWriter::NamedKey(const Entity& record, bool withPrefix)
{
    const Property& key = record.GetKeyProperty();
    const FormItem* item = key.GetFormItem();
    if (withPrefix && item && key.IsPresent() && !item->Prefix.empty()
        && key.GetValue().compare(0, item->Prefix.size(), item->Prefix) != 0) {
        name = item->Prefix + key.GetValue();
        return name;
    }
    return key.GetValue();
}

const std::string& RecordWriter::StampOf(const Entity& record, bool withPrefix)
{
    const std::string& named = NamedKey(record, withPrefix);
    if (ZuXMLProject::SanitisesTo(named, named))
        return named;
    if (&named != &name)
        name = named;
    ZuXMLProject::SanitiseName(name);
    return name;
}

void RecordWriter::Begin(const ZuXMLProject& project, const FormDef& form)
{
    stamped = WritesOnlyRecordElements(form);
    prefixed = HasPrefixes(form);
    TableFor(project, form);
    // The records lie in one element: only a change there, or above it, can
    // change what was written.
    container = stamped ? RecordContainer(project, form) : std::string();
    revision = stamped ? project.GetRevision(container) : 0;
}

bool RecordWriter::StartRead(const ZuXMLProject& project, const FormDef& form)
{
    Begin(project, form);
    return stamped;
}

void RecordWriter::NoteRead(const Entity& record, const std::string& element)
{
    // Read without its prefixes, written with them: the element it came
    // from is the one a write goes to only when the prefix gives it (its
    // name spelling the key, or the key sanitised where it has no element
    // of that spelling, which the book reads then).
    if (!stamped)
        return;
    const std::string& stamp = StampOf(record, prefixed);
    if (ZuXMLProject::SanitisesTo(element, stamp))
        stamps.emplace(stamp, Stamp{revision, DigestOf(record)});
}

RecordWriter::Writing RecordWriter::StartWrite(ZuXMLProject& project, const FormDef& form)
{
    return Writing(*this, project, form);
}

RecordWriter::Writing::Writing(RecordWriter& w, ZuXMLProject& p, const FormDef& f)
    : writer(w), project(p), form(f), guard(p.GetLock())
{
    writer.Begin(project, form);
    writer.written = 0;
}

RecordWriter::Writing::~Writing() = default;

void RecordWriter::Writing::Write(const Entity& record)
{
    if (record.GetFormDef() != &form) {
        WriteOnce(project, record);
        return;
    }
    const std::string* stampName = nullptr;
    Digest128 digest;
    if (writer.stamped) {
        stampName = &writer.StampOf(record, writer.prefixed);
        digest = writer.DigestOf(record);
        auto stamp = writer.stamps.find(*stampName);
        if (stamp != writer.stamps.end() && stamp->second.revision == writer.revision && stamp->second.digest == digest)
            return;
    }
    if (writer.prefixed) {
        Entity copy(record);
        copy.AddPrefixes();
        WriteRecord(project, copy, *writer.table);
    } else {
        WriteRecord(project, record, *writer.table);
    }
    ++writer.written;
    if (!writer.stamped)
        return;
    writer.revision = project.GetRevision(writer.container);
    if (!stampName->empty())
        writer.stamps.insert_or_assign(*stampName, Stamp{writer.revision, digest});
}

void RecordWriter::Remove(ZuXMLProject& project, const Entity& record, const std::string& pattern)
{
    const FormItem* keyItem = record.GetKeyItem();
    const FormDef* form = record.GetFormDef();
    const bool withPrefix = form && HasPrefixes(*form);
    // The stamp goes under the name it was made under, the element with it.
    stamps.erase(StampOf(record, withPrefix));
    if (keyItem != nullptr)
        project.RemoveRecord(pattern + keyItem->Path, NamedKey(record, withPrefix));
}
