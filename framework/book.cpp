/*
 * Keeps the records of one form in a map of owned entities, backed by a list of removed ones whose
 * elements the next write takes out of the project. Both kinds point into the book's own form, so
 * form and entities are replaced or handed over together. Additions and renames pass a check of
 * sanitised keys, answered from an index that is built on first use and dropped when the entries
 * or the form are exchanged. Reading fills the map and notes which records need no rewriting;
 * writing handles removals first, then entries. At the end, a read-only holder shares frozen books
 * or copies unfrozen ones.
 */
#include "framework/book.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/xml.h"
#include "framework/zuxmlproject.h"

namespace {

// Works on its own copy, so the caller keeps the original spelling. Two keys that differ but
// sanitise to the same text count as one key throughout the book.
std::string Sanitised(std::string key)
{
    ZuXMLProject::SanitiseName(key);
    return key;
}

const std::string& KeyOf(const Entity& entity) { return entity.GetKeyProperty().GetValue(); }

bool Contains(const std::vector<std::string>& values, const std::string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

Book::Book(const std::string& n, const std::string& prefix, int32_t first)
    : name(n), keyPrefix(prefix), firstKeyNumber(first), form(std::make_unique<FormDef>())
{
}

Book::Book(const Book& other) : std::enable_shared_from_this<Book>(), form(std::make_unique<FormDef>())
{
    CopyFrom(other);
}

Book& Book::operator=(const Book& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

Book::~Book() { DeleteAll(); }

std::shared_ptr<const Book> Book::Freeze(std::shared_ptr<Book> book)
{
    // A null handle gives null. A second handle could still change the book after it is frozen, so
    // in that case a fresh copy gets the mark and the original stays writable.
    if (!book)
        return nullptr;
    if (book.use_count() != 1)
        book = std::make_shared<Book>(*book);
    book->snapshot = true;
    return book;
}

void Book::CopyFrom(const Book& other)
{
    // Everything that can fail while copying entities happens in locals first. If an allocation
    // throws, the handler deletes the partial copies and this book still has its old entries and
    // form.
    auto copiedForm = std::make_unique<FormDef>(*other.form);
    EntityMap copied;
    std::list<Entity*> copiedRemovals;
    try {
        for (const auto& [key, entity] : other.entities)
            copied.emplace(key, new Entity(*entity, copiedForm.get()));
        for (const Entity* entity : other.removals)
            copiedRemovals.push_back(new Entity(*entity, copiedForm.get()));
    } catch (...) {
        for (auto& [key, entity] : copied)
            delete entity;
        for (Entity* entity : copiedRemovals)
            delete entity;
        throw;
    }
    // The old entities go before the old form is replaced, since their properties point to its
    // items. The swapped-in entities are already bound to copiedForm, whose address does not
    // change when the pointer is moved.
    DeleteAll();
    entities.swap(copied);
    removals.swap(copiedRemovals);
    form = std::move(copiedForm);
    modified = other.modified;
    name = other.name;
    keyPrefix = other.keyPrefix;
    firstKeyNumber = other.firstKeyNumber;
    hiddenKeys = other.hiddenKeys;
    keptOutKeys = other.keptOutKeys;
}

void Book::DeleteAll()
{
    // The index holds plain pointers to the entities, so it is emptied before they are deleted.
    DropKeyIndex();
    for (auto& [key, entity] : entities)
        delete entity;
    entities.clear();
    for (Entity* entity : removals)
        delete entity;
    removals.clear();
}

void Book::DropRemovals()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (Entity* entity : removals)
        delete entity;
    removals.clear();
}

void Book::SetFormDef(const FormDef& def)
{
    // The copy is made first, so def may even be the form this book holds now. The old form lives
    // until the last line, because rebinding still reads the item ids of the old properties
    // through it.
    auto copy = std::make_unique<FormDef>(def);
    DropKeyIndex();  // another key item may give other keys
    // Entities are rebuilt in place, so pointers to them and their map positions stay valid.
    // Values carry over by item id: an item new to the form starts with its default, and a value
    // whose id the new form lacks is lost.
    for (auto& [key, entity] : entities)
        *entity = Entity(*entity, copy.get());
    for (Entity* entity : removals)
        *entity = Entity(*entity, copy.get());
    form = std::move(copy);
}

void Book::Clear()
{
    // Name, key prefix, form and kept-out keys survive; only what came from the entries and the
    // last read goes.
    DeleteAll();
    hiddenKeys.clear();
}

std::unique_ptr<Book> Book::TakeAll()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    auto taken = std::make_unique<Book>(name, keyPrefix, firstKeyNumber);
    // The entities stay bound to the form object they know; this book goes
    // on with a copy of it.
    auto formCopy = std::make_unique<FormDef>(*form);
    // The form copy exists before the original is given away, so a failed allocation leaves this
    // book intact. Only the form is copied, however many entries there are.
    taken->form = std::move(form);
    form = std::move(formCopy);
    // The entities in the index are about to change owner. The taken book starts without an index
    // and builds its own at its first key check.
    DropKeyIndex();
    taken->entities.swap(entities);
    taken->removals.swap(removals);
    taken->hiddenKeys.swap(hiddenKeys);
    taken->keptOutKeys = keptOutKeys;
    taken->modified = modified;
    return taken;
}

void Book::KeepOut(const std::string& key) { keptOutKeys.insert(Sanitised(key)); }

void Book::RetireKey(const std::string& key) { hiddenKeys.insert(Sanitised(key)); }

bool Book::KeyTaken(const std::string& key, const Entity* except)
{
    // Hidden and kept-out keys have no entry in the map, so they are looked up separately, and
    // before the index is built. An entity given as except does not block itself, which lets a
    // record be renamed to a key that it already holds in one of its two places.
    const std::string wanted = Sanitised(key);
    if (hiddenKeys.count(wanted) || keptOutKeys.count(wanted))
        return true;
    // A book filled one entry at a time (the stations of a project, the
    // variables of each station) is not walked once per new entry.
    if (!keyIndexBuilt) {
        for (const auto& [mapKey, entity] : entities)
            IndexKeys(mapKey, entity);
        keyIndexBuilt = true;
    }
    const auto [first, last] = keyIndex.equal_range(wanted);
    for (auto it = first; it != last; ++it)
        if (it->second != except)
            return true;
    return false;
}

void Book::IndexKeys(const std::string& mapKey, const Entity* entity)
{
    // An entry normally has one row, under its map key. After ReplaceEntity renames the record
    // stored under A to B, it has two, A and B, and both count as taken. The second row is left
    // out when both keys sanitise to the same text.
    std::string sanitisedMapKey = Sanitised(mapKey);
    const std::string& entityKey = KeyOf(*entity);
    if (entityKey != mapKey && !ZuXMLProject::SanitisesTo(entityKey, sanitisedMapKey)) {
        std::string sanitisedEntityKey = Sanitised(entityKey);
        keyIndex.emplace(sanitisedEntityKey, entity);
        entityKeyIndex[entity] = std::move(sanitisedEntityKey);
    }
    keyIndex.emplace(std::move(sanitisedMapKey), entity);
}

void Book::UnindexKeys(const std::string& mapKey, const Entity* entity)
{
    // Several entities can have rows under one sanitised key, so the row is picked by its entity
    // pointer and the others stay.
    auto eraseOne = [&](const std::string& sanitised) {
        const auto [first, last] = keyIndex.equal_range(sanitised);
        for (auto it = first; it != last; ++it) {
            if (it->second == entity) {
                keyIndex.erase(it);
                return;
            }
        }
    };
    eraseOne(Sanitised(mapKey));
    // The second row is found by the key recorded when it was written, not by the entity's present
    // key, which may have been changed through a reference since.
    auto own = entityKeyIndex.find(entity);
    if (own != entityKeyIndex.end()) {
        eraseOne(own->second);
        entityKeyIndex.erase(own);
    }
}

void Book::DropKeyIndex()
{
    keyIndexBuilt = false;
    keyIndex.clear();
    entityKeyIndex.clear();
    // The entries, or the form their stamps' items belong to, go: what was
    // written is no longer known.
    writer.Forget();
}

std::string Book::NewKey() const
{
    // Being const, this cannot build the index, so it gathers the taken keys anew on every call.
    // Pending removals are not among them: a removed record's key is free again unless RetireKey
    // holds it back.
    std::set<std::string> taken = hiddenKeys;
    taken.insert(keptOutKeys.begin(), keptOutKeys.end());
    for (const auto& [mapKey, entity] : entities) {
        taken.insert(Sanitised(mapKey));
        taken.insert(Sanitised(KeyOf(*entity)));
    }
    int64_t n = firstKeyNumber;
    std::string key = keyPrefix + std::to_string(n);
    // With prefix "Msg", first number 10 and Msg10 and Msg11 taken, the loop stops at Msg12. Gaps
    // are filled, so after Msg10 is freed the next call gives Msg10 again.
    while (taken.count(Sanitised(key)))
        key = keyPrefix + std::to_string(++n);
    return key;
}

std::string Book::AddEntity(Entity* entity)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    // Ownership is taken at once, so each refusal below deletes the entity simply by returning.
    std::unique_ptr<Entity> owned(entity);
    if (!owned)
        owned = std::make_unique<Entity>(NewKey(), form.get());
    else if (owned->GetFormDef() != form.get())
        *owned = Entity(*owned, form.get());
    if (!owned->HasKeyItem())
        return std::string();
    if (owned->GetKeyProperty().IsEmpty())
        owned->GetKeyProperty().SetValue(NewKey());
    const std::string key = KeyOf(*owned);
    if (KeyTaken(key, nullptr))
        return std::string();
    // The map takes the pointer before it is released, so a failed insertion still deletes the
    // entity. The index needs no check here: KeyTaken returns false only after it has been built.
    entities.emplace(key, owned.get());
    IndexKeys(key, owned.release());
    modified = true;
    return key;
}

std::vector<std::string> Book::AddEntities(std::vector<std::unique_ptr<Entity>> added)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    std::vector<std::string> keys;
    keys.reserve(added.size());
    // Every sanitised key KeyTaken and NewKey look at, kept up to date as
    // the entries come in.
    std::set<std::string> taken = hiddenKeys;
    taken.insert(keptOutKeys.begin(), keptOutKeys.end());
    for (const auto& [mapKey, entity] : entities) {
        taken.insert(Sanitised(mapKey));
        taken.insert(Sanitised(KeyOf(*entity)));
    }
    // Keys are only ever added to taken, so the lowest free number never
    // goes down: each search goes on where the last one stopped instead of
    // counting up from the first number past every key given out before.
    int64_t lowestFree = firstKeyNumber;
    // The number is not raised after a key is given out. The caller puts that key into taken, and
    // the next search steps past it. With first number 0 and keys 0 and 2 in use, two calls give 1
    // and then 3.
    auto newKey = [&] {
        std::string key = keyPrefix + std::to_string(lowestFree);
        while (taken.count(Sanitised(key)))
            key = keyPrefix + std::to_string(++lowestFree);
        return key;
    };
    for (std::unique_ptr<Entity>& owned : added) {
        if (!owned)
            owned = std::make_unique<Entity>(newKey(), form.get());
        else if (owned->GetFormDef() != form.get())
            *owned = Entity(*owned, form.get());
        if (!owned->HasKeyItem()) {
            // A refused entity leaves an empty string, so result i always belongs to input i. The
            // entity itself stays in the vector and is deleted with it.
            keys.emplace_back();
            continue;
        }
        if (owned->GetKeyProperty().IsEmpty())
            owned->GetKeyProperty().SetValue(newKey());
        const std::string key = KeyOf(*owned);
        const std::string wanted = Sanitised(key);
        if (taken.count(wanted)) {
            keys.emplace_back();
            continue;
        }
        Entity* stored = owned.release();
        entities.emplace(key, stored);
        // Without an index there is nothing to update: the next key check builds it from the whole
        // map, these entries included.
        if (keyIndexBuilt)
            IndexKeys(key, stored);
        taken.insert(wanted);
        modified = true;
        keys.push_back(key);
    }
    return keys;
}

Book::iterator Book::FindOrAdd(const std::string& key, bool create)
{
    auto it = entities.find(key);
    if (it != entities.end() || !create)
        return it;
    // The result is looked up under the key AddEntity returns, because an empty key is replaced by
    // a generated one. The end iterator comes back even with create set when the key is hidden,
    // kept out or sanitises to one already in use.
    std::string added = AddEntity(new Entity(key, form.get()));
    return added.empty() ? entities.end() : entities.find(added);
}

Entity* Book::FindEntity(const std::string& key)
{
    auto it = entities.find(key);
    return it == entities.end() ? nullptr : it->second;
}

const Entity* Book::FindEntity(const std::string& key) const
{
    auto it = entities.find(key);
    return it == entities.end() ? nullptr : it->second;
}

Book::iterator Book::FindByValue(const std::string& id, const std::string& value)
{
    // A linear search. A record without a present property of that id reads as empty, so searching
    // for an empty value finds it too.
    for (auto it = entities.begin(); it != entities.end(); ++it)
        if (it->second->GetProperty(id).GetValue() == value)
            return it;
    return entities.end();
}

void Book::RemoveEntity(iterator position)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (position == entities.end())
        return;
    // The rows go while the map key can still be read from the position. The entity is then moved
    // to the removals, not deleted, because the next write needs it to find its element.
    if (keyIndexBuilt)
        UnindexKeys(position->first, position->second);
    removals.push_back(position->second);
    entities.erase(position);
    modified = true;
}

bool Book::TakeBackRemoval(const std::string& key)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    const std::string wanted = Sanitised(key);
    // At most one removal is dropped, the oldest with that key. Removals are compared by the key
    // the entity carries, since they no longer have a map key.
    for (auto it = removals.begin(); it != removals.end(); ++it) {
        if (Sanitised(KeyOf(**it)) != wanted)
            continue;
        delete *it;
        removals.erase(it);
        return true;
    }
    return false;
}

const Entity* Book::FindRemoval(const std::string& key) const
{
    NALO_CHECK_THREAD(m_threadAffinity);
    const std::string wanted = Sanitised(key);
    for (const Entity* removed : removals) {
        if (Sanitised(KeyOf(*removed)) == wanted)
            return removed;
    }
    return nullptr;
}

void Book::RemoveKey(const std::string& key)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    // The lookup uses the map key, which for a renamed record is still the one it was stored
    // under. An unknown key gives the end position, which RemoveEntity ignores.
    RemoveEntity(entities.find(key));
}

int Book::ReplaceEntity(iterator position, const Entity& entity)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (position == entities.end())
        return 1;
    Entity* stored = position->second;
    const std::string newKey = KeyOf(entity);
    if (newKey.empty())
        return 1;
    const std::string oldKey = KeyOf(*stored);
    // The check is skipped only when the new key equals both the map key and the entity's key, so
    // plain value edits cost no lookup. A key held by the record itself does not count against it.
    if ((newKey != position->first || newKey != oldKey) && KeyTaken(newKey, stored))
        return 1;
    // The replacement is complete before the book changes. On a rename from A to B, a copy still
    // carrying A joins the removals, so that A's element goes; the stored object cannot be used
    // for that, as it stays in the map under its old map key.
    Entity replacement(entity, form.get());
    if (newKey != oldKey)
        removals.push_back(new Entity(*stored, form.get()));  // its element goes at the next write
    // The old rows are taken out before the values are overwritten and new ones made afterwards,
    // so the index follows the rename while the entry's place in the map stays.
    if (keyIndexBuilt)
        UnindexKeys(position->first, stored);
    *stored = std::move(replacement);
    if (keyIndexBuilt)
        IndexKeys(position->first, stored);
    modified = true;
    return 0;
}

void Book::ReadProject(const ZuXMLProject& project)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    // Clear also makes the writer forget its stamps, so it has to come before StartRead, which
    // begins the new ones.
    Clear();
    // A record that a write would leave as it stands counts as written at
    // the revision its element had before the reads: the first save after
    // a load writes only what changed since (see WriteProject).
    const bool stamped = writer.StartRead(project, *form);
    // The sanitised keys of the entries read so far (map keys and entity
    // keys), so that each new entry is checked as AddEntity checks it
    // without going through the whole book again.
    std::set<std::string> read;
    for (const std::string& elementKey : project.BookEntityKeys(form.get())) {
        bool asWritten = false;
        std::unique_ptr<Entity> entity(project.ReadBookEntity(form.get(), elementKey, stamped ? &asWritten : nullptr));
        if (!entity)
            break;
        // Records that are hidden or kept out are not stored, but their keys are remembered so
        // that no new record gets them. Kept-out keys are tested here on the key as read and again
        // below, once prefixes are stripped.
        if (entity->GetHidden() || keptOutKeys.count(Sanitised(KeyOf(*entity)))) {
            hiddenKeys.insert(Sanitised(KeyOf(*entity)));
            continue;
        }
        entity->StripPrefixes();
        if (!entity->HasKeyItem())
            continue;
        if (entity->GetKeyProperty().IsEmpty()) {
            // A record without a key gets one from AddEntity and is not noted as read, because it
            // no longer matches its element. Its new key joins the read set, so a later record
            // with the same key is skipped.
            const std::string key = AddEntity(entity.release());
            if (!key.empty()) {
                read.insert(Sanitised(key));
                read.insert(Sanitised(KeyOf(GetEntity(key))));
            }
            continue;
        }
        const std::string key = KeyOf(*entity);
        const std::string wanted = Sanitised(key);
        // When two records sanitise to the same key, the first one read is kept.
        if (read.count(wanted) || hiddenKeys.count(wanted) || keptOutKeys.count(wanted))
            continue;
        Entity* stored = entity.release();
        entities.emplace(key, stored);
        // Clear dropped the index, so it exists here only if a record without a key went through
        // AddEntity earlier in this loop.
        if (keyIndexBuilt)
            IndexKeys(key, stored);
        if (asWritten)
            writer.NoteRead(*stored, elementKey);
        read.insert(wanted);
        modified = true;
    }
}

void Book::WriteRemovals(ZuXMLProject& project)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    while (!removals.empty()) {
        // The entity leaves the list before the project is touched. If Remove throws, it is
        // deleted once and the list holds no dangling pointer.
        std::unique_ptr<Entity> removed(removals.front());
        removals.pop_front();
        writer.Remove(project, *removed, std::string());
    }
}

void Book::WriteRemovals(ZuXMLProject& project, const std::string& pattern)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    while (!removals.empty()) {
        std::unique_ptr<Entity> removed(removals.front());
        removals.pop_front();
        writer.Remove(project, *removed, pattern);
    }
}

void Book::WriteProject(ZuXMLProject& project)
{
    // The revisions read and stamped belong to this book's writes alone.
    Lock guard(project.GetLock());
    // A record removed and added again under the same key is both a pending removal and an entry.
    // Removing first lets the entry's write stand; the other order would delete what was just
    // written.
    WriteRemovals(project);
    RecordWriter::Writing writing = writer.StartWrite(project, *form);
    for (const auto& [key, entity] : entities)
        writing.Write(*entity);
}

Book::DisplayNames Book::GetDisplayNames() const
{
    DisplayNames names;
    for (const auto& [key, entity] : entities)
        names.emplace(key, entity->GetDisplayName());
    return names;
}

Book::DisplayNames Book::GetDisplayNamesWhere(const std::vector<Filter>& filters) const
{
    DisplayNames names;
    for (const auto& [key, entity] : entities) {
        bool pass = true;
        for (const Filter& f : filters) {
            const bool listed = Contains(f.values, entity->GetProperty(f.id).GetValue());
            // A record must satisfy all filters. With values "1" and "2", a record holding "3"
            // fails an including filter and passes an excluding one. An empty value list therefore
            // lets nothing through when including and everything when excluding, and no filters at
            // all let every record pass.
            if (listed == f.exclude) {
                pass = false;
                break;
            }
        }
        if (pass)
            names.emplace(key, entity->GetDisplayName());
    }
    return names;
}

Book::DisplayNames Book::GetDisplayNamesWithValue(const std::string& id, const std::vector<std::string>& values) const
{
    Filter f;
    f.id = id;
    f.values = values;
    return GetDisplayNamesWhere({f});
}

bool Book::ClearBrokenReferences(const std::string& id, const Book& referenced, const std::vector<std::string>* keep)
{
    bool broken = false;
    for (auto& [key, entity] : entities) {
        auto it = entity->FindProperty(id);
        if (it == entity->end())
            continue;
        const std::string value = it->GetValue();
        if (keep && Contains(*keep, value))
            continue;
        // An empty value names no record either, so it counts as broken unless keep lists it.
        if (referenced.FindEntity(value) == nullptr) {
            broken = true;
            // The index holds a copy of this key, which would be stale once the value is emptied.
            // The map key is not affected.
            if (it->IsKey())
                DropKeyIndex();
            // The item's own id is used because the id passed in may be only the part before a
            // "|", shared by several variants.
            entity->SetValue(it->GetId(), std::string());
        }
    }
    return broken;
}

void Book::WriteXml(xmlostream& out) const
{
    out << XmlHead("Book") << XmlAttr("Name") << name;
    for (const auto& [key, entity] : entities) {
        if (entity->GetHidden())
            continue;
        out << XmlHead("Entity");
        for (const Property& p : *entity) {
            // Only present values of data items are exported; buttons and fixed texts carry none.
            // The name written is the base id, which ReadXml matches again.
            const FormItem* item = p.GetFormItem();
            if (item == nullptr || !p.IsPresent() || item->Type == FormItem::TypeButtons
                || item->Type == FormItem::TypeText)
                continue;
            out << XmlHead("Property") << XmlAttr("Type") << FormItem::TypeName(item->Type) << XmlAttr("Name")
                << item->GetBaseId() << XmlAttr("Value") << p.GetValue() << XmlFoot();
        }
        out << XmlFoot();
    }
    out << XmlFoot();
}

Book::ReadResult Book::ReadXml(const xmlistream& document, bool clearFirst)
{
    // Attributes are child nodes as well, so the kind is tested along with the name. This check
    // precedes every change, so a document without the element leaves the book as it was.
    const xmltag* book = document.GetRoot()->FindChild("Book");
    if (book == nullptr || book->GetKind() != xmltag_def::KindElem)
        return ReadNotABook;
    if (clearFirst)
        Clear();
    // The entries are read whatever book wrote them; the book takes the
    // file's name (a missing one reads as empty).
    const xmltag* bookName = book->FindChild("Name");
    name = bookName != nullptr ? bookName->text : std::string();
    const FormItem* keyItem = form->GetKeyItem();
    for (const xmltag* child : book->Children()) {
        if (child->GetKind() != xmltag_def::KindElem || child->GetName() != "Entity")
            continue;
        auto entity = std::make_unique<Entity>(form.get());
        for (const xmltag* p : child->Children()) {
            if (p->GetKind() != xmltag_def::KindElem || p->GetName() != "Property")
                continue;
            const xmltag* n = p->FindChild("Name");
            const xmltag* v = p->FindChild("Value");
            const std::string propertyName = n ? n->text : std::string();
            const std::string value = v ? v->text : std::string();
            // The key item is passed over, since the file's keys are not taken over.
            for (const FormItem& item : *form)
                if (&item != keyItem && item.GetBaseId() == propertyName)
                    entity->SetValue(item.Id, value);
        }
        // The form may give the key item a default, so it is emptied explicitly; AddEntity
        // generates a key only for an empty one.
        entity->GetKeyProperty().SetValue(std::string());  // imported records get new keys
        AddEntity(entity.release());
    }
    modified = true;
    return ReadOk;
}

// ---------------------------------------------------------------- SharedBook

namespace {

const std::shared_ptr<const Book>& EmptySnapshot()
{
    // One empty book serves all holders that have received nothing yet. It also means the holder's
    // pointer is never null, which Get and the operators rely on.
    static const std::shared_ptr<const Book> empty = Book::Freeze(std::make_shared<Book>());
    return empty;
}

}  // namespace

SharedBook::SharedBook() : book(EmptySnapshot()) { }

void SharedBook::Take(const Book* published)
{
    if (published == nullptr) {
        if (book->empty())
            return;
        // The held snapshot may be shared with other readers, so it is not emptied in place; a new
        // book with the same settings replaces it. Hidden keys are left behind, as Clear would
        // drop them.
        auto emptied = std::make_shared<Book>(book->name, book->keyPrefix, book->firstKeyNumber);
        emptied->SetFormDef(*book->form);
        emptied->modified = book->modified;
        emptied->keptOutKeys = book->keptOutKeys;
        book = Book::Freeze(std::move(emptied));
        return;
    }
    if (published->snapshot) {
        // Sharing works only if the snapshot is owned by a shared pointer. If not, the lock gives
        // null and the book is copied below, as is any book its publisher can still change.
        if (std::shared_ptr<const Book> shared = published->weak_from_this().lock()) {
            book = std::move(shared);
            return;
        }
    }
    book = Book::Snapshot(*published);
}
