// The project document: the XML tree that holds a device's whole
// configuration, with item-level access through the project paths of form
// items.
//
// Tree shape: nameless root / "ZUVO" / "NALO" / "Settings" / sections.
// Path conventions (device paths begin with "/D", which stands for the
// "Settings" element):
//   "/D/USER/BoxName"          value in attribute "_" of element BoxName
//   Attribute item             the last step names an attribute
//   ".../$"                    the child elements of the element before "/$",
//                              exchanged as XML text
//   LTag item                  a multi-line text as "E" child elements
//   "*"                        the key of a book entity (the element's name)
//   "...(Tone*|Pulse*)"        the item's part of a text shared with others
//
// Reading never changes the document: reads resolve paths on the tree
// without the cursor, so nothing is planted for missing places.
// Every locked operation holds the document lock (re-entrant) for its work;
// an XML error thrown inside passes on to the caller with the lock released.
// The tree is reachable from outside only as const nodes, and only the
// operations of this class (and the record writer, framework/recordwriter.h)
// change it, so that every change is seen by the revisions.  Reading the
// nodes takes no lock of its own: a caller that reads them on a document
// other threads can reach holds GetLock() for as long as it uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/digest.h"
#include "core/threads.h"
#include "core/xml.h"
#include "platform/files.h"

class Entity;
class FormDef;
class FormItem;
class ProjectReference;

// --- path helpers (no lock)

// Cuts the path before its first "("; when a ")" follows that "(", the text
// between them is split at every "|" into the alternatives (appended).
void SplitPathAlternatives(std::string& path, std::vector<std::string>& alternatives);

// Builds the new shared text for an item whose part is "part": current is the
// text stored now.  An empty part changes nothing.  Afterwards part holds the
// text to store.  Returns 0.
int MergeCompositeValue(const std::vector<std::string>& alternatives, std::string& current, std::string& part);

// Replaces a shared text by the item's own part when one of its alternatives
// matches; otherwise the text stays whole.  Returns 0.
int ExtractCompositePart(const std::vector<std::string>& alternatives, std::string& value);

// --- line elements (the LTag convention)
//
// A multi-line text is stored as empty elements "E", one per line, with the
// line in attribute "_".  A line longer than 369 escaped characters is cut
// into pieces: the leading pieces are "S" elements (continued by the next
// element), the last one an "E".  The reader also accepts "L" (like "E") and
// takes the elements in document order, so a cut line reads back whole.
// Implemented in zuxmlproject_paths.cpp with the other path conventions.

// Text with CR LF line breaks -> XML text of line elements (CR LF line ends,
// one blank of indent, no declaration).  Throws xmlexception when a line
// holds a reference too long to be cut.
std::string TextToLineElements(const std::string& text);
// XML text of line elements -> text with CR LF between lines.  Throws on a
// text that cannot be parsed.
std::string LineElementsToText(const std::string& xml);
// The cut of a piece of escaped text (at most 369 characters) that splits no
// character reference and no macro reference ("&#xae;" name ";").  True when
// the cut is above 0.
bool FindLineCut(const std::string& piece, size_t& cut);

class ZuXMLProject : protected xmlistream {
public:
    ZuXMLProject();
    // Copies the tree, the root path, the device prefix and the flag; the
    // lock is the document's own.  Assignment takes both documents' locks,
    // always in the same order (by address), so crosswise assignments on two
    // threads cannot deadlock.
    ZuXMLProject(const ZuXMLProject& other);
    ZuXMLProject& operator=(const ZuXMLProject& other);
    // As the assignment from other, without copying the tree: other's tree
    // becomes this document's and other is left empty.  Takes both locks in
    // the assignment's order.
    void TakeOver(ZuXMLProject& other);
    virtual ~ZuXMLProject();

    // The document lock (re-entrant).  Callers that need several operations
    // to be atomic hold it around them.
    CritSec& GetLock() const { return lock; }
    // A number no other state of any document has had: it changes whenever
    // the tree changes (loaded, cleared, assigned, taken over, a value set or
    // removed, content replaced) except by the writes and removals of keyed
    // records at or inside their own record's element (the record writer's,
    // RemoveEntity), which leave it as it is, so that a book can tell that a
    // record it wrote into this document is still what it wrote; what such
    // a write changes outside its element counts.  A write that finds the
    // value already there changes nothing.  The tree cannot be changed but
    // through this class, which notes every change.
    uint64_t GetRevision() const { return revision; }
    // The same for one element (a mapped path, "/ZUVO/NALO/Settings/
    // AddressBook"): it changes with a change of the whole document or of a
    // place at, inside or above the element, and from the first time it is
    // asked for on.
    uint64_t GetRevision(const std::string& elementPath) const;
    // A change that may touch any place.
    void NoteChange();

    // The inherited operations that change the tree, with the revision
    // changed too.
    void Parse(const std::string& text);
    void Read(std::istream& in);
    const xmltag* Clear();
    const xmltag* FindOrCreate(const std::string& path, bool asAttribute, bool create);
    const xmltag* SetValue(const std::string& path, const std::string& value, bool asAttribute, bool create);
    bool InsertCopy(const std::string& path, const xmlistream& source, bool create);
    // Removes a node of this document's tree with its subtree.
    bool Remove(const xmltag* node, bool destroy);
    void DecodeEntities(const xmltag* node);
    const std::string& GetRootPath() const { return rootPath; }          // "/ZUVO/NALO/Settings"
    const std::string& GetDevicePrefix() const { return devicePrefix; }  // "/D"
    bool GetFlag() const { return flag; }
    void SetFlag(bool value) { flag = value; }

    // The tree as others see it: read-only.  A change goes through the
    // operations of this class, which keep the revisions; the tree's own
    // changing methods are not reachable from outside.
    const xmltag* GetRoot() const { return xmlistream::GetRoot(); }
    const xmltag* GetCursor() const { return xmlistream::GetCursor(); }
    using xmlistream::FindPathConst;
    using xmlistream::GetToken;
    using xmlistream::GetValue;
    using xmlistream::HasNext;
    using xmlistream::IsEqual;
    using xmlistream::ToString;
    using xmlistream::ToStringFromRoot;
    bool IsEqual(const ZuXMLProject& other) const { return xmlistream::IsEqual(other); }

    // ================================================================
    // Path engine (zuxmlproject.cpp; the reading of records in
    // zuxmlproject_records.cpp)
    // ================================================================

    // Replaces a device path by the root path followed by what comes after
    // its first "/D" step ("/D" followed by "/" or the end of the path), and
    // appends "/_" when valueSuffix is set and the path does not end in "/$".
    // 0 mapped; 1 no "/D" step (path unchanged).
    int MapDevicePath(std::string& path, bool valueSuffix) const;

    // The XML text of the child elements of the node at the (mapped) path,
    // CR LF line ends, one blank of indent.  Absent: found = false and the
    // item's ZuXMLDefault.  Holds the document lock.
    std::string GetElementContent(const std::string& nodePath, const FormItem* item, bool* found = nullptr) const;

    // One value; found (when given) becomes false when the place is missing,
    // the result is then the item's ZuXMLDefault (or "" for an empty path).
    std::string GetItemValue(const std::string& path, const FormItem* item, bool* found = nullptr) const;
    std::string GetItemValue(const FormItem* item, bool* found = nullptr) const;

    // The value of the item for the index-th keyed child (name order) of the
    // element before the path's "*"; key receives that child's name.  No
    // such child: index becomes -1 and the result is "".
    std::string GetIndexedItemValue(const std::string& path, int& index, std::string& key, const FormItem* item,
                                    bool* found = nullptr) const;
    std::string GetIndexedItemValue(int& index, std::string& key, const FormItem* item, bool* found = nullptr) const;

    // One value; a value equal to the item's ZuXMLDefault (without
    // WriteAlways) removes its place and prunes emptied parents, but for an
    // empty text held as the project stored it (kept, see
    // Property::IsStoredEmpty).  For an item with alternatives only its own
    // part of the shared text changes.
    void SetItemValue(const std::string& path, const std::string& value, const FormItem* item,
                      bool storedEmpty = false);
    void SetItemValue(const FormItem* item, const std::string& value);

    // SetItemValue with the path's first "*" replaced by key; a rest of
    // exactly "/$" sets the content of the keyed element itself.
    void SetKeyedItemValue(const std::string& path, const std::string& key, const std::string& value,
                           const FormItem* item, bool storedEmpty = false);
    void SetKeyedItemValue(const FormItem* item, const std::string& key, const std::string& value);

    // Removes the node at the path with its subtree; with prune, also every
    // ancestor left without children, up to (not including) "Settings".
    void RemoveElement(const std::string& path, bool prune);
    // The item's place (its own part only, for an item with alternatives),
    // pruning.
    void RemoveElement(const FormItem* item);

    void RemoveKeyedItem(const std::string& path, const std::string& key);
    void RemoveKeyedItem(const FormItem* item, const std::string& key);
    // Removes the node at the path cut before its first "*" followed by key
    // (no pruning).
    void RemoveKeyedElement(const std::string& path, const std::string& key, bool asAttribute);
    // Removes the element of the entity's key (RecordElementName), as a
    // record's own removal (see GetRevision).
    void RemoveEntity(const Entity& entity, const std::string& prefix = std::string());
    // The name of the element that holds the record of key below the path's
    // first "*" ("/D/ProcessVars/*"), the one rule of the reads, writes and
    // removals of keyed records: the key itself where it is a name of its
    // own (SanitisesTo(key, key)) or where an element of exactly that name
    // stands there (a file spelled it so, and the element it was read from
    // is the one written and removed); else the key sanitised, whose own
    // spelling a record keeps at its key item's place.
    std::string RecordElementName(const std::string& path, const std::string& key) const;

    // Writes every property of the entity; keyed entities below their key's
    // element, which stays even when every value equals its device default.
    // (A record writer, framework/recordwriter.h, writes many records of one
    // form.)
    void WriteEntity(const Entity& entity);

    // The index-th entity of a book form (name order of the keyed elements),
    // or null past the last.  The caller owns the result.
    Entity* ReadBookEntity(const FormDef* form, int index) const;
    // The keys ReadBookEntity goes through, in its order: the names of the
    // book element's children up to the first nameless one. Reading a whole
    // book by key costs one look-up per entity, not a walk to each index.
    std::vector<std::string> BookEntityKeys(const FormDef* form) const;
    // The entity of that key (one of BookEntityKeys); null for an empty key.
    // asWritten (when given) tells whether a WriteEntity of the entity as
    // read would leave its record as it stands: false where the write would
    // put a place right (a value held at its device default, a key or
    // prefix spelled as the write does not keep it, a place a value that
    // always writes lacks) and, without looking closer, for the lines of a
    // multi-line text and for a shared text.
    Entity* ReadBookEntity(const FormDef* form, const std::string& key, bool* asWritten = nullptr) const;
    // The entity of a book-less form.  The caller owns the result.
    Entity* ReadFormEntity(const FormDef* form) const;

    // Items below base + "/" + the key's element (RecordElementName) + "/" +
    // the item's Path.
    void ReadKeyedItem(const std::string& base, Entity& entity, const std::string& id) const;
    void WriteKeyedItem(const std::string& base, const Entity& entity, const std::string& id);

    // Appends the names of the node's child elements (no attributes, no
    // comments), document order.
    void ListChildNames(const std::string& path, std::vector<std::string>& names) const;
    // Replaces the child elements of the element at the path (created when
    // missing; attributes stay) by the parse of the XML text.  Throws.
    void SetElementContent(const std::string& path, const std::string& xml);
    // Appends copies of every child of the node below the target's root.
    bool CopyElementContent(const std::string& path, xmlistream& target) const;
    // The value at root path + path ("" when absent); the cursor goes to the root.
    std::string GetSettingsValue(const std::string& path);

    // Every character outside "_", "A"-"Z", "a"-"z", "0"-"9", "-", "." becomes "_".
    static void SanitiseName(std::string& name);
    // Whether SanitiseName makes name of text, without the copy (a text is
    // its own sanitised form when SanitisesTo(text, text)).
    static bool SanitisesTo(std::string_view text, std::string_view name);

    // ================================================================
    // Whole-document operations: load, save, merge, device transfer.
    // Implemented in zuxmlproject_file.cpp.
    //
    // Loading never leaves a half-read project: the input is parsed into a
    // document of its own, which replaces this one only when it was read
    // whole and holds a project (a top-level "ZUVO" element, the only one
    // kept).  On failure this document is unchanged and the error is thrown
    // (xmlexception) or returned.
    // ================================================================

    // The file-system steps of a save (those of every file replacement,
    // platform::FileOps); tests replace single steps to make them fail.
    // Paths are native (UTF-8).
    using FileOps = platform::FileOps;

    // Replace the document by the parse of the stream (read line by line,
    // line breaks dropped) or of the text.  Throw xmlexception; an unreadable
    // stream throws code UnexpectedEnd, a text without "ZUVO" code
    // SpecifiedTagExpected.
    void LoadStream(std::istream& in);
    void LoadText(const std::string& text);
    // Loads the project file at the path (found as platform::ResolvePath
    // finds it; read as ReadProjectFile reads it).  0 loaded; 1 with error
    // set, the document unchanged.
    int LoadFile(const std::string& path, std::string& error);
    // Reads the regular file at the path (platform::ReadRegularFile): bytes
    // is the file as it is on disk.  Anything else (missing, a folder, a
    // fifo, a device, unreadable, too large) throws xmlexception, code
    // UnexpectedEnd, its context the path and what was found there.
    static void ReadProjectFile(const std::string& path, std::string& bytes);
    // The words of a failed read or load for the user's box: the code's
    // text, then its context (what was found where).
    static std::string ReadProblem(const xmlexception& error);
    // The bytes' lines joined without their line ends (a CR before the LF
    // belongs to the line end), as a stream load joins them.
    static std::string JoinFileLines(std::string bytes);
    // Writes the "ZUVO" element (when there is none, the first child of the
    // root in name order), under the lock.
    void WriteDocument(xmlostream& out) const;
    // The bytes of the project file: declaration, CR LF line ends, one blank
    // of indent per level.
    std::string GetFileText() const;
    // Writes GetFileText to the stream and flushes it; 0 when the stream
    // took everything, 1 when it failed.
    int SaveToStream(std::ostream& out) const;
    // Saves to a temporary file in the same folder, flushes it to disk and
    // renames it over the file at the path, with the steps of
    // platform::ReplaceFile ("\\" taken for "/").  0 saved; 1 with error set, and
    // the old file (when there was one) left as it was.  When saved, the
    // reference (when given) becomes that of the document as written.  The
    // bytes are GetFileText's; they go to the file as they are written, in
    // pieces of kFilePiece bytes (the last one shorter), under the lock.
    int SaveToFile(const std::string& path, std::string& error, FileOps* ops = nullptr,
                   ProjectReference* written = nullptr) const;
    static constexpr size_t kFilePiece = 64 * 1024;
    // Replaces the sections that the text's "Settings" names; they stand in
    // the text's order, ahead of the sections it does not name.  Throws
    // before changing anything when the text cannot be parsed.
    void MergeSettingsText(const std::string& text);
    // Replaces the sections of a device configuration answer (the text from
    // "<GetConfig>" up to, not including, its closing tag).  Throws before
    // changing anything when the answer cannot be parsed.
    void ImportConfig(const std::string& answer);
    // Section texts by database, in name order of the sections (CR LF line
    // ends, one blank of indent); 1 when a line reaches 400 characters
    // counting its CR LF, else 0.  Takes the lock; the cursor stays.
    int BuildUploadSections(std::multimap<std::string, std::string>& sections,
                            const std::map<std::string, std::string>& databaseOfSection) const;
    // "Settings/Advanced/Generator/Creator" and ".../Modifier".
    void SetCreatorStamp(const std::string& shortName, const std::string& longName);
    void SetModifierStamp(const std::string& shortName, const std::string& longName);
    // Replaces the document by the sections named in a configuration list
    // (".cnf"); the data files are looked up in the folder without regard to
    // case, "\\" read as "/", and a name that leads out of the folder is
    // skipped like a missing file.  A line longer than 4095 characters, in the
    // list or a data file, throws (code UnexpectedValue, the file named in the
    // context) and the document stays as it was.
    void AssembleFromFiles(std::istream& list, const std::string& folder);

private:
    friend class RecordWriter;

    // Exchanges the trees of the documents (see xmlistream::SwapTree), as a
    // change of both.
    void SwapTree(xmlistream& other) noexcept;

    // While it lives, the keyed record whose element is at the mapped path
    // is written (or removed) on this thread: the places below the element
    // are looked up from it, and a change at or inside the element leaves
    // the revisions as they are.  Made under the document's lock.
    class RecordScope {
    public:
        struct Element {
            const ZuXMLProject* document = nullptr;
            std::string path;        // mapped, with its leading "/"
            xmltag* node = nullptr;  // null: not looked up yet, or absent
        };
        RecordScope(const ZuXMLProject& document, const std::string& mappedPath);
        ~RecordScope();
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;
        Element& Get() { return element; }
        // The innermost record of this thread, or null.
        static Element* Current() { return current; }

    private:
        static thread_local Element* current;
        Element element;
        Element* outer;
    };
    // Whether a change at the mapped path, or of the node, lies at or inside
    // the element of the record this thread writes into this document.
    bool InRecord(const std::string& mappedPath) const;
    bool InRecord(const xmltag* node) const;
    // The mapped path of a node ("/ZUVO/NALO/...").
    static std::string PathOf(const xmltag* node);
    // Before the node is removed: the record's element is forgotten when it
    // lies in the removed subtree.
    void ForgetRecordInside(const xmltag* removed) const;
    // The mapped path of the keyed element of key below the path's "*".
    std::string KeyedNodePath(const std::string& path, const std::string& key, bool asAttribute) const;
    // Removes the element of the record of key below keyPath's "*"
    // (RecordElementName), as the record's own removal.
    void RemoveRecord(const std::string& keyPath, const std::string& key);

    // The tree's root, for the document's own changes and reads.
    xmltag* Root() { return xmlistream::GetRoot(); }
    const xmltag* Root() const { return xmlistream::GetRoot(); }
    // The node at the path (with its leading "/"), found, or made when
    // create is set; below the element of the record being written when
    // the path lies there.
    xmltag* Resolve(const std::string& path, bool asAttribute, bool create);
    // The same without making anything, below the record's element when it
    // has been looked up already.
    const xmltag* Lookup(const std::string& path) const;
    // Where the merged sections stand: a project text's in its own order
    // ahead of the sections it does not name; a device answer's where the
    // document holds them (new ones at the end).
    enum class SectionOrder { Incoming, Kept };
    // Replaces the sections that the incoming element (of a parse of its
    // own, whose nodes move over) names; nothing when it is null or empty.
    void MergeSections(xmltag* incoming, SectionOrder order);
    // Node lookups from the document root; they never create anything.
    const xmltag* FindNode(const std::string& mappedPath) const;
    // The element that holds the records of a keyed path ("/D/ProcessVars/*":
    // the mapped node before its first "*"); null when the path has no "*"
    // or the document no such node. The caller holds the lock.
    const xmltag* FindRecordContainer(const std::string& path) const;
    xmltag* FindNodeForChange(const std::string& mappedPath);
    xmltag* CreateNode(const std::string& mappedPath, bool asAttribute);
    // The node at keepPath (mapped) that pruning stops at; null for "".
    const xmltag* KeptNode(const std::string& keepPath) const;
    // ZUVO, NALO, Settings and the document root, which pruning keeps.
    bool IsProtected(const xmltag* node) const;
    // Removes the node (never a protected node nor keep); with prune also its
    // ancestors left without children, stopping at keep and at "Settings".
    void RemoveNodePruned(xmltag* node, bool prune, const xmltag* keep);
    // SetItemValue below the element at keepPath (mapped), which pruning
    // never removes; an empty keepPath keeps nothing but the protected nodes.
    void SetItemValueIn(const std::string& path, const std::string& value, const FormItem* item,
                        const std::string& keepPath, bool storedEmpty = false);
    // Before a book-less entity is written: a shared text that holds no
    // part of any of its items (read whole into each of them) is emptied
    // when one of them now holds a part, so that the part replaces it.
    void ClearForeignSharedTexts(const Entity& entity);
    // Removes an item's place: its own part of a shared text (ownPartOnly),
    // the value attribute, the named attribute, or the child elements of a
    // content or line-element place; then prunes emptied parents.
    void RemoveItemPlace(const std::string& path, const FormItem* item, const std::string& keepPath, bool ownPartOnly);
    // Replaces the child elements of the element by copies of the content's
    // (with move, by the content's own nodes, taken out of it).
    void ReplaceContent(xmltag* element, xmlistream& content, bool move = false);
    std::string KeyedElementPath(const std::string& path, const std::string& key) const;
    // For the keyed record being written: the node at a plain
    // place below its element (made with create, as a value attribute at
    // the end), and the removal of that place, pruning up to the element.
    xmltag* ResolveBelowRecord(const std::string& below, bool create);
    void RemoveBelowRecord(const std::string& below);

    // Sets the text of a node, noting the change only when it differs.
    void SetText(xmltag* node, const std::string& text);
    // A change of the place at the mapped path, or of the node.
    void NoteChangeAt(const std::string& mappedPath);
    void NoteChangeAt(const xmltag* node);

    mutable CritSec lock;
    uint64_t revision = 0;       // any change
    uint64_t wholeRevision = 0;  // the last change that may touch any place
    // The elements asked for, with the revision of their last change.
    mutable std::map<std::string, uint64_t> watched;
    std::string rootPath;
    std::string devicePrefix;
    bool flag = false;
};

// The state a project was last loaded, saved or read out of the device in,
// to tell whether the document has changed since.  It answers as
// xmlistream::IsEqual with a copy of the document taken then would; instead
// of that copy, or of its written text (what IsEqual compares), it keeps a
// digest of that text.
class ProjectReference {
public:
    // The digest of a copy's text taken from a file text (GetFileText's
    // bytes) given in pieces, cut anywhere: the copy's text is the file's
    // with "\n" for each CR LF.
    class FileTextDigest {
    public:
        void Add(std::string_view piece);
        // False when the text so far is not one GetFileText gives (a line
        // feed without a CR before it).
        bool Result(Digest128& digest) const;

    private:
        TextDigest text;
        bool carriageReturn = false;  // the last piece ended in a CR, not added yet
        bool lineEnds = true;         // every line feed so far had its CR
    };

    // reference := document, under the document's lock.
    void Take(const ZuXMLProject& document);
    // As Take, from the text GetFileText gave of the document as it stands,
    // under the document's lock held since (what a save wrote): no second
    // write of the document.
    void TakeWritten(const ZuXMLProject& document, const std::string& fileText);
    // The same from that text's digest, taken as the text was written.
    void TakeWritten(const ZuXMLProject& document, const FileTextDigest& fileText);
    // The reference of an empty document.
    void Clear();
    // document.IsEqual(copy taken by Take).
    bool Matches(const ZuXMLProject& document) const;

private:
    bool empty = true;  // the copy's root would have no children
    Digest128 digest;   // of the copy's ToString
};
