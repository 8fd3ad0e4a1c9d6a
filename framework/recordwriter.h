// The record writer: how the records of a book go into the project document,
// and which of them a save need not write again.
//
// A write of one form's records is planned once, in a table: for every item
// of the form its place below the record's element, the base (the place
// without its alternatives) it shares with other items, and how it counts in
// the record's digest.  The digest is taken from that same table: for each
// item with a place, what the write sets or removes there.  A stamp keeps,
// per record element, that digest and the revision the book's element had
// after the record was last written into, or read from, a document.  A
// record whose digest and element revision are those of its stamp is what
// the document holds, and is not written again.  The writes and removals of
// keyed records change the revisions only outside their own record's
// element (see ZuXMLProject::GetRevision), so that writing one record leaves
// the stamps of the others valid.
//
// A writer belongs to one book and to its thread; it is never copied (a
// copy of a book writes all its records once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/digest.h"
#include "core/threads.h"

class Entity;
class Property;
class FormDef;
class ZuXMLProject;

class RecordWriter {
public:
    RecordWriter();
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Writes every property of the record; a keyed record below its key's
    // element, which stays even when every value equals its device default.
    // Planned for this record alone; no stamp is read or made.
    static void WriteOnce(ZuXMLProject& project, const Entity& record);

    // Forgets every stamp: the records, or the form they belong to, changed.
    void Forget();

    // A read of the form's records from the document begins.  True when the
    // records it gives can be stamped: the form writes nothing outside its
    // records' elements.
    bool StartRead(const ZuXMLProject& project, const FormDef& form);
    // The record was read (without its items' prefixes) from that element,
    // which a write of the record would leave as it stands: stamped as
    // written at the revision the book's element had when the read began.
    void NoteRead(const Entity& record, const std::string& element);

    // A write of records of the form into one document, under the
    // document's lock for as long as it lives, so that the book's element
    // changes by nothing but these writes.
    class Writing {
    public:
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        // Writes the record (with its items' prefixes, where the form has
        // any) unless its stamp says the document holds it as written, and
        // stamps it.  A record of another form is written as WriteOnce
        // writes it.
        void Write(const Entity& record);

    private:
        friend class RecordWriter;
        Writing(RecordWriter& writer, ZuXMLProject& project, const FormDef& form);
        RecordWriter& writer;
        ZuXMLProject& project;
        const FormDef& form;
        Lock guard;
    };
    [[nodiscard]] Writing StartWrite(ZuXMLProject& project, const FormDef& form);
    // The records of the form the last write wrote (not those it skipped).
    size_t RecordsLastWritten() const { return written; }

    // Removes the element a write of the record goes to, and its stamp; a
    // pattern ending in "/*" ("/D/ProcessVars/*") names the place of a form
    // whose key item has no path of its own.
    void Remove(ZuXMLProject& project, const Entity& record, const std::string& pattern);

private:
    class Table;
    struct Stamp {
        uint64_t revision = 0;
        Digest128 digest;
    };

    static void WriteRecord(ZuXMLProject& project, const Entity& record, Table& table);
    // A read or write of the form's records in the document begins.
    void Begin(const ZuXMLProject& project, const FormDef& form);
    // The table of the form in the document's mapping, made anew when the
    // one held is of another.
    Table& TableFor(const ZuXMLProject& project, const FormDef& form);
    Digest128 DigestOf(const Entity& record);
    // The record's key as its element is named from it
    // (ZuXMLProject::RecordElementName), with the key item's prefix when the
    // form has prefixes (in `name` where the prefix is added).
    const std::string& NamedKey(const Entity& record, bool withPrefix);
    // That key sanitised, which no two records of a book share: the name
    // its stamp goes under (in `name` unless the key is its own sanitised
    // form).
    const std::string& StampOf(const Entity& record, bool withPrefix);

    std::unique_ptr<Table> table;
    std::unordered_map<std::string, Stamp> stamps;  // by StampOf
    // The read or write under way.
    bool stamped = false;   // its records are stamped
    bool prefixed = false;  // its form has prefixes
    std::string container;  // the book's element, mapped
    uint64_t revision = 0;  // the book element's revision, as last stamped
    size_t written = 0;     // records of the form the last write wrote
    // Scratch memory a run of records reuses.
    std::string name;
    std::string bytes;
    std::vector<const Property*> lastShared;
};
