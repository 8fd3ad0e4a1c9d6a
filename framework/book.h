// A Book: the keyed records of one form (the address book, the message
// texts, the alarms, ...), read from and written into the project, and
// exported to and imported from the book exchange file:
//   <Book Name="AddressBook">
//    <Entity>
//     <Property Type="String" Name="Email" Value="a@example.org"/>
//    </Entity>
//   </Book>
// A Book belongs to its module's thread; other modules get copies, or share
// one read-only snapshot of it (SharedBook).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/threadaffinity.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/recordwriter.h"

class xmlistream;
class xmlostream;
class ZuXMLProject;

class Book : public std::enable_shared_from_this<Book> {
public:
    using EntityMap = std::map<std::string, Entity*>;  // owned entities, by key
    using iterator = EntityMap::iterator;
    using const_iterator = EntityMap::const_iterator;
    using DisplayNames = std::map<std::string, std::string>;

    // One condition of GetDisplayNamesWhere.
    struct Filter {
        bool exclude = false;
        std::string id;
        std::vector<std::string> values;
    };

    // Results of ReadXml.
    enum ReadResult : int32_t {
        ReadOk = 0,
        ReadNotABook = 2,  // no "Book" element
    };

    explicit Book(const std::string& name = "unnamed", const std::string& keyPrefix = "BookAutoPrefixUndefined",
                  int32_t firstKeyNumber = 0);
    // Deep copies; the copy's entities point to the copy's own form.
    Book(const Book& other);
    Book& operator=(const Book& other);
    virtual ~Book();

    // A published book that nothing changes any more: the users that only
    // read it share it (SharedBook) instead of each keeping a copy, and
    // read it on their threads at once.  Freeze takes the caller's only
    // handle (another one left: a copy is frozen instead).
    static std::shared_ptr<const Book> Freeze(std::shared_ptr<Book> book);
    static std::shared_ptr<const Book> Snapshot(const Book& book) { return Freeze(std::make_shared<Book>(book)); }
    bool IsSnapshot() const { return snapshot; }

    // Keeps a copy of the form; entities held already are bound to it.
    void SetFormDef(const FormDef& form);
    const FormDef* GetFormDef() const { return form.get(); }

    const std::string& GetName() const { return name; }
    const std::string& GetKeyPrefix() const { return keyPrefix; }
    int32_t GetFirstKeyNumber() const { return firstKeyNumber; }
    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }

    iterator begin() { return entities.begin(); }
    iterator end() { return entities.end(); }
    const_iterator begin() const { return entities.begin(); }
    const_iterator end() const { return entities.end(); }
    size_t size() const { return entities.size(); }
    bool empty() const { return entities.empty(); }

    // Deletes every entity and pending removal and forgets the hidden
    // records of the project last read (the modified flag stays).
    void Clear();
    // A book of the same name, key prefix, form and kept-out keys that takes
    // over every entity, pending removal and hidden key without copying
    // them; this book is left as Clear leaves it.
    std::unique_ptr<Book> TakeAll();
    // A record of that key is never read into the book, whatever its hidden
    // mark: like a hidden record, its element stays in the project as it is
    // and its key is never given out.  Kept across Clear and reads.
    void KeepOut(const std::string& key);
    // The key of a record taken out since the project was read is not given
    // out again until the next read or Clear, so that a reference to the
    // removed record cannot come to name a new one.
    void RetireKey(const std::string& key);

    // The key prefix followed by the lowest free number at or above the
    // first key number.  A key is taken when an entry has it, an entity
    // carries it (also after a rename) or a hidden record of the project has
    // it, each compared after sanitising.  (AddEntity and ReplaceEntity
    // look keys up in an index of the entries, kept from their first check
    // on; it knows an entity's key as the book stored it or renamed it.)
    std::string NewKey() const;
    // Stores the entity (taking ownership; null: a new default entity) under
    // its key, giving an entity with an empty key a new one.  A key that is
    // taken is refused: the entity is deleted, nothing is stored and the
    // result is "".  Otherwise modified and the key is returned.
    std::string AddEntity(Entity* entity = nullptr);
    // AddEntity for each entity in turn (null ones too), with the keys taken
    // gathered once: a book filled with thousands of entries does not check
    // every new key against the whole book again. The keys as AddEntity
    // returns them, in the same order.
    std::vector<std::string> AddEntities(std::vector<std::unique_ptr<Entity>> added);
    iterator FindOrAdd(const std::string& key, bool create);
    iterator Find(const std::string& key) { return entities.find(key); }
    const_iterator Find(const std::string& key) const { return entities.find(key); }
    // The entity of a key the caller knows to be present.
    Entity& GetEntity(const std::string& key) { return *entities.at(key); }
    const Entity& GetEntity(const std::string& key) const { return *entities.at(key); }
    Entity* FindEntity(const std::string& key);
    const Entity* FindEntity(const std::string& key) const;
    // The first entry, in key order, whose value of that id equals value.
    iterator FindByValue(const std::string& id, const std::string& value);

    // Takes the entity out; its element goes at the next write.
    void RemoveEntity(iterator position);
    void RemoveKey(const std::string& key);
    // A record taken out and made again under the same key before the next
    // write: its element is not removed but written over where it stands,
    // so the project keeps its order.  False when no removal has that key.
    bool TakeBackRemoval(const std::string& key);
    // The record taken out under that key whose element the next write
    // removes; null when no removal has that key.
    const Entity* FindRemoval(const std::string& key) const;
    // The entities taken out whose elements the next write removes.
    size_t PendingRemovals() const { return removals.size(); }
    // Forgets them, for a book that is never written.
    void DropRemovals();
    // The stored entity takes the values of the edited one; the entry keeps
    // its map key.  1, and nothing changes, when the new key is empty or
    // taken by another record; else 0.
    int ReplaceEntity(iterator position, const Entity& entity);

    void ReadProject(const ZuXMLProject& project);
    void WriteRemovals(ZuXMLProject& project);
    // The same below a pattern ending in "/*" ("/D/ProcessVars/*"), for the
    // records of a form whose key item has no path of its own.
    void WriteRemovals(ZuXMLProject& project, const std::string& pattern);
    // Writes the pending removals, then every entry.  An entry that is as
    // it was when this book last wrote it into this same document, which
    // has not changed since but by the writes of records, is not written
    // again: the document holds it as written (see ZuXMLProject::GetRevision).
    // So is an entry as ReadProject read it from this document, where a
    // write would have left its record as it stood.
    void WriteProject(ZuXMLProject& project);
    // How many of its records the last WriteProject wrote (the others the
    // document held as written).
    size_t RecordsLastWritten() const { return writer.RecordsLastWritten(); }

    DisplayNames GetDisplayNames() const;
    DisplayNames GetDisplayNamesWhere(const std::vector<Filter>& filters) const;
    DisplayNames GetDisplayNamesWithValue(const std::string& id, const std::vector<std::string>& values) const;
    // Empties the values of that id that name no key of the referenced book
    // (values in keep stay); true when such a value was found.
    bool ClearBrokenReferences(const std::string& id, const Book& referenced,
                               const std::vector<std::string>* keep = nullptr);

    // The exchange file's elements (the caller adds the declaration).
    void WriteXml(xmlostream& out) const;
    // Imports the entities of an exchange file under new keys, whatever the
    // name of its book, takes that name and marks the book modified.  A file
    // without a "Book" element changes nothing.
    ReadResult ReadXml(const xmlistream& document, bool clearFirst);

private:
    friend class SharedBook;
    bool KeyTaken(const std::string& key, const Entity* except);
    void IndexKeys(const std::string& mapKey, const Entity* entity);
    void UnindexKeys(const std::string& mapKey, const Entity* entity);
    void DropKeyIndex();
    void DeleteAll();
    void CopyFrom(const Book& other);

    bool modified = false;
    bool snapshot = false;  // frozen: read-only and shared; never copied
    std::string name;
    std::string keyPrefix;
    int32_t firstKeyNumber = 0;
    std::unique_ptr<FormDef> form;
    EntityMap entities;
    std::list<Entity*> removals;        // owned, in order of removal
    std::set<std::string> hiddenKeys;   // sanitised keys of hidden records
    std::set<std::string> keptOutKeys;  // sanitised keys never read, never given out
    // Once built: the sanitised map key and entity key of every entry, and
    // the entity keys that differ from their map key's.  Never copied.
    bool keyIndexBuilt = false;
    std::multimap<std::string, const Entity*> keyIndex;
    std::map<const Entity*, std::string> entityKeyIndex;
    // Writes the records and keeps what it wrote (its stamps); dropped with
    // the key index.  Never copied.
    RecordWriter writer;
    // Changed by its owner's thread only; a published copy belongs to the
    // thread that first changes it.
    [[maybe_unused]] ThreadAffinity m_threadAffinity;  // read by the thread checks alone
};

// A published book as a user that only reads it holds it: the publisher's
// snapshot itself when it sent one, else a snapshot copy of what it sent.
// A user cannot change it; it reads as an empty book until the first one
// comes.  Like a copy, it stays as it was taken whatever the publisher's
// book does afterwards.
class SharedBook {
public:
    SharedBook();
    // The book the publisher sent; null: the book held so far without its
    // entries (as Book::Clear leaves it).
    void Take(const Book* published);
    const Book& Get() const { return *book; }
    const Book& operator*() const { return *book; }
    const Book* operator->() const { return book.get(); }

private:
    std::shared_ptr<const Book> book;
};
