// The program's XML library: document tree, reader, writer and error class.
//
// Text is single-byte (ISO-8859-1) throughout: bytes 0x80..0xFF stand for
// themselves and nothing is decoded as UTF-8.
//
// Typical reading:
//   xmlistream doc(text);                       // throws xmlexception
//   std::string v;
//   doc >> XmlHead("Root") >> XmlAttr("x") >> v // attribute value, back on Root
//       >> XmlElem("Child", "default") >> v     // element text, back on Root
//       >> XmlFoot();
// Typical writing:
//   xmlostream w("\r\n", " ");
//   w << XmlHead("A") << XmlAttr("x") << 1 << XmlFoot();
//   std::string text = w.GetText(true);
//
// Items (XmlHead, XmlFoot, ...) are heap objects; the reader's and the
// writer's item operators take ownership and delete them.
// Every failure is thrown by value as xmlexception; catch it by reference.
#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstdint>
#include <deque>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/xml_pool.h"

class xmltag;
class xmlostream;

// The name of a tree node: a handle to the name's one copy in a table shared
// by every document and thread.  A project has a few thousand names among
// hundreds of thousands of nodes, so a node keeps 4 bytes instead of a string.
// A name in the table stays there for as long as the process runs; the table
// takes at most kMaxNames names of kMaxBytes bytes in all, so that names from
// outside (requests, device answers, files) cannot grow it without end.  A
// name that finds the table full is held by its handles instead: a handle made
// from the text and the handles copied from it share one copy, gone with the
// last of them.  A name reads as the string it stands for, and two handles
// are equal exactly when their names are.  Names order byte by byte, as
// std::string does.
class xmlname {
public:
    xmlname() noexcept = default;  // the empty name
    explicit xmlname(std::string_view text) : id(Intern(text)) { }
    xmlname(const xmlname& other) noexcept : id(other.id) { Hold(id); }
    xmlname(xmlname&& other) noexcept : id(other.id) { other.id = 0; }
    xmlname& operator=(const xmlname& other) noexcept
    {
        Hold(other.id);
        Drop(std::exchange(id, other.id));
        return *this;
    }
    xmlname& operator=(xmlname&& other) noexcept
    {
        if (this != &other)
            Drop(std::exchange(id, std::exchange(other.id, 0)));
        return *this;
    }
    xmlname& operator=(std::string_view text)
    {
        Drop(std::exchange(id, Intern(text)));
        return *this;
    }
    ~xmlname() { Drop(id); }

    const std::string& str() const noexcept;
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return id == 0; }
    size_t size() const noexcept { return str().size(); }
    size_t length() const noexcept { return str().size(); }
    const char* data() const noexcept { return str().data(); }
    const char* c_str() const noexcept { return str().c_str(); }
    int compare(std::string_view other) const noexcept { return std::string_view(str()).compare(other); }

    // A text the table once had no room for never enters it (it only fills),
    // so a held name equals no name of the table; two held names of one text
    // may be different copies.
    friend bool operator==(const xmlname& a, const xmlname& b) noexcept
    {
        return a.id == b.id || ((a.id & b.id & kHeld) != 0 && a.str() == b.str());
    }
    friend bool operator==(const xmlname& a, std::string_view b) noexcept { return std::string_view(a.str()) == b; }
    friend std::strong_ordering operator<=>(const xmlname& a, const xmlname& b) noexcept
    {
        return a.id == b.id ? std::strong_ordering::equal : std::string_view(a.str()) <=> std::string_view(b.str());
    }
    friend std::strong_ordering operator<=>(const xmlname& a, std::string_view b) noexcept
    {
        return std::string_view(a.str()) <=> b;
    }

    // How many names the table holds (the empty one included): at most
    // kMaxNames, of at most kMaxBytes bytes in all.
    static size_t Count() noexcept;
    // The bytes of the table's names together: at most kMaxBytes.
    static size_t Bytes() noexcept;
    static constexpr size_t kMaxNames = size_t{1} << 16;
    static constexpr size_t kMaxBytes = size_t{1} << 20;
    // How many names are held by their handles, outside the table.
    static size_t HeldCount() noexcept;

    // The table's names lie in blocks that never move, each made with its
    // first name: block k holds the names from kFirst * (2^k - 1) on,
    // kFirst << k of them.  The empty name (0) has no place in them: it is
    // there from the start, also while static objects are made.  The names
    // held outside the table lie in blocks of the same shape.
    static constexpr uint32_t kFirst = 256;
    static constexpr int kBlocks = 24;

private:
    // The mark of a handle to a held name; the rest is the place of its copy.
    static constexpr uint32_t kHeld = uint32_t{1} << 31;
    static std::atomic<const std::string*> blocks[kBlocks];
    static const std::string& EmptyText() noexcept;
    static const std::string& HeldText(uint32_t id) noexcept;
    static uint32_t Intern(std::string_view text);
    static void Hold(uint32_t id) noexcept
    {
        if (id & kHeld) [[unlikely]]
            AddHolder(id);
    }
    static void Drop(uint32_t id) noexcept
    {
        if (id & kHeld) [[unlikely]]
            RemoveHolder(id);
    }
    static void AddHolder(uint32_t id) noexcept;
    static void RemoveHolder(uint32_t id) noexcept;
    uint32_t id = 0;
};

inline const std::string& xmlname::str() const noexcept
{
    if (id == 0)
        return EmptyText();
    if (id & kHeld) [[unlikely]]
        return HeldText(id);
    const uint32_t n = id + kFirst;
    const int k = std::bit_width(n / kFirst | 1u) - 1;  // n is at least kFirst
    return blocks[k].load(std::memory_order_acquire)[n - (kFirst << k)];
}

inline std::string operator+(const std::string& a, const xmlname& b) { return a + b.str(); }
inline std::string operator+(const xmlname& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, const xmlname& b) { return a + b.str(); }
inline std::string operator+(const xmlname& a, const char* b) { return a.str() + b; }

// The children of a node in document order, as a view of its list: valid
// until the node's children change.  Converts to a vector, a copy of them.
// The list of a const node holds const nodes; a list of nodes that may be
// changed converts to one of const nodes.
template <class Node>
class basic_xmlchildlist {
public:
    using value_type = Node*;
    using iterator = Node* const*;
    using const_iterator = iterator;

    basic_xmlchildlist() noexcept = default;
    basic_xmlchildlist(Node* const* first, size_t count) noexcept : first(first), count(count) { }
    template <class Other>
    requires std::is_same_v<Node, const Other> basic_xmlchildlist(const basic_xmlchildlist<Other>& other)
    noexcept : first(other.begin()), count(other.size()) { }
    iterator begin() const noexcept { return first; }
    iterator end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    Node* operator[](size_t i) const noexcept { return first[i]; }
    Node* front() const noexcept { return first[0]; }
    Node* back() const noexcept { return first[count - 1]; }
    operator std::vector<Node*>() const { return std::vector<Node*>(begin(), end()); }

private:
    Node* const* first = nullptr;
    size_t count = 0;
};
using xmlchildlist = basic_xmlchildlist<xmltag>;
using xmlconstchildlist = basic_xmlchildlist<const xmltag>;

// Children of a node by name; equal names keep the order in which they were
// added.  Names compare byte by byte (std::string's ordering); a name is
// looked up without a copy of it.  The children are held in document order;
// a family larger than kWalked also keeps an index of them by name, which
// takes the names from the children (a name is stored once).  A smaller
// family is looked up by a walk of its few children.  An entry reads as a
// pair of the child's name and the child (first, second); an iterator stays
// valid while other children come and go, as one of a std::multimap would.
// An only child is held in place of the list (most families are of one).
class xmlchildmap {
    struct Less {
        using is_transparent = void;
        bool operator()(const xmltag* a, const xmltag* b) const;
        bool operator()(const xmltag* a, std::string_view b) const;
        bool operator()(std::string_view a, const xmltag* b) const;
    };
    using Set = std::multiset<xmltag*, Less, xmlpool_allocator<xmltag*>>;

public:
    static constexpr size_t kWalked = 8;

    xmlchildmap() noexcept = default;
    xmlchildmap(const xmlchildmap&) = delete;
    xmlchildmap& operator=(const xmlchildmap&) = delete;
    ~xmlchildmap();

private:
    // Where an iterator stands.
    struct Place {
        Place() = default;
        Place(const xmlchildmap* m, xmltag* n) noexcept : map(m), node(n) { }
        Place(const xmlchildmap* m, xmltag* n, Set::const_iterator i) noexcept : map(m), node(n), at(i), indexed(true)
        {
        }
        const xmlchildmap* map = nullptr;
        xmltag* node = nullptr;  // null at the end
        Set::const_iterator at;  // node's place in the index, when indexed is set
        bool indexed = false;
    };

public:
    // An iterator (entries of changeable children) converts to a
    // const_iterator (entries of const children), not the reverse.
    template <class Node>
    class basic_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::pair<const std::string&, Node*>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        struct pointer {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };

        basic_iterator() = default;
        template <class Other>
        requires std::is_same_v<Node, const Other> basic_iterator(const basic_iterator<Other>& other)
        noexcept : place(other.place) { }
        reference operator*() const;
        pointer operator->() const { return pointer{**this}; }
        basic_iterator& operator++()
        {
            place.map->Step(place, true);
            return *this;
        }
        basic_iterator operator++(int)
        {
            basic_iterator old = *this;
            place.map->Step(place, true);
            return old;
        }
        basic_iterator& operator--()
        {
            place.map->Step(place, false);
            return *this;
        }
        basic_iterator operator--(int)
        {
            basic_iterator old = *this;
            place.map->Step(place, false);
            return old;
        }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b)
        {
            return a.place.node == b.place.node;
        }

    private:
        friend class xmlchildmap;
        friend class xmltag;
        template <class>
        friend class basic_iterator;
        explicit basic_iterator(const Place& p) noexcept : place(p) { }
        Place place;
    };
    using iterator = basic_iterator<xmltag>;
    using const_iterator = basic_iterator<const xmltag>;

    const_iterator begin() const { return const_iterator(First()); }
    iterator begin() { return iterator(First()); }
    const_iterator end() const { return const_iterator(Place(this, nullptr)); }
    iterator end() { return iterator(Place(this, nullptr)); }
    bool empty() const { return length == 0; }
    size_t size() const { return length; }
    const_iterator find(std::string_view name) const { return const_iterator(Find(name)); }
    iterator find(std::string_view name) { return iterator(Find(name)); }
    const_iterator lower_bound(std::string_view name) const { return const_iterator(Bound(name, false)); }
    iterator lower_bound(std::string_view name) { return iterator(Bound(name, false)); }
    const_iterator upper_bound(std::string_view name) const { return const_iterator(Bound(name, true)); }
    iterator upper_bound(std::string_view name) { return iterator(Bound(name, true)); }
    std::pair<const_iterator, const_iterator> equal_range(std::string_view name) const
    {
        return {lower_bound(name), upper_bound(name)};
    }
    std::pair<iterator, iterator> equal_range(std::string_view name) { return {lower_bound(name), upper_bound(name)}; }
    size_t count(std::string_view name) const;

private:
    friend class xmltag;
    friend class xmlistream;
    // The first entry in name order.
    Place First() const;
    // The first entry whose name is not less than (after: greater than) name.
    Place Bound(std::string_view name, bool after) const;
    // The first entry of that name, or the end.
    Place Find(std::string_view name) const;
    // The place at the entry the index position stands for.
    Place At(Set::const_iterator i) const;
    // Moves the place to the next (previous) entry in name order.
    void Step(Place& it, bool forward) const;
    void Add(xmltag* child);
    void Remove(xmltag* child);
    // Room for n children in the list.
    void Reserve(size_t n);
    void Grow(size_t to);
    xmltag* const* Data() const { return capacity == 1 ? &one : many; }
    xmltag** Data() { return capacity == 1 ? &one : many; }
    xmlchildlist InOrder() const { return xmlchildlist(Data(), length); }

    // The children in document order: the only one in place, more in an
    // array from the heap.
    union {
        xmltag* one = nullptr;  // while capacity is 1
        xmltag** many;
    };
    uint32_t length = 0;
    uint32_t capacity = 1;
    std::unique_ptr<Set> index;  // made when the family grows past kWalked
};
using xmlchild_iterator = xmlchildmap::iterator;

// ---------------------------------------------------------------- errors

class xmlexception : public std::exception {
public:
    enum Code : int32_t {
        UnknownError = 0,
        UnexpectedValue = 1,
        UnexpectedTag = 2,
        UnclosedTags = 3,
        NestedBrackets = 4,
        UnexpectedCloseBracket = 5,
        SubTagsOnNameless = 6,
        NamelessHead = 7,
        NamelessFoot = 8,
        CloseBracketExpected = 9,
        RenamingTag = 10,
        FootTagExpected = 11,
        UndershootsRoot = 12,
        UnexpectedEnd = 13,
        QuoteExpected = 14,
        SpecifiedTagExpected = 15,
        BadSequence = 16,
        EntityWithoutSemicolon = 17,
        UnknownEntity = 18,
        UnknownCodeTable = 19,
    };

    explicit xmlexception(int code, const char* context = "");
    xmlexception(int code, const std::string& context);
    ~xmlexception() override;

    // The fixed English text of the code ("unknown error" for any code not
    // in the table).
    const char* what() const noexcept override;
    static const char* TextOf(int code) noexcept;

    int GetCode() const noexcept { return code; }
    const std::string& GetContext() const noexcept { return context; }

    int32_t code;
    std::string context;  // the entity name for code 18, empty otherwise
};

// ---------------------------------------------------------------- items and nodes

// The kinds shared by reader/writer items and tree nodes.
struct xmlkinds {
    enum Kind : int32_t {
        KindRoot = 0,         // node: the nameless root of a document
        KindHead = 1,         // item: enter next child / open an element
        KindFoot = 2,         // item: back to the parent / close an element
        KindAttr = 3,         // node: attribute; item: enter attribute / start one
        KindElem = 4,         // node: element (also declaration, PI, comment); item: element value
        KindChild = 5,        // item: enter the child a children iterator points at
        KindPlaceholder = 6,  // node: made by a read of a missing name
        KindNop = 7,          // item: no operation on the writer
    };
};

// A reader or writer item.
class xmltag_def : public xmlkinds {
public:
    xmltag_def(int kind, const std::string& name, const std::string& defaultText = std::string());
    // Copies name, default text, the writer flag and kind; the pointers stay null.
    xmltag_def(const xmltag_def& other);
    xmltag_def& operator=(const xmltag_def& other);
    virtual ~xmltag_def();

    const std::string& GetName() const { return name; }
    int GetKind() const { return kind; }

    std::string name;
    std::string defaultText;
    xmlchild_iterator* children = nullptr;  // kind-5 items only; not owned
    std::string* nameOut = nullptr;         // kind-5 items only, optional; not owned
    bool writer = false;                    // used by the writer's stack only
    int32_t kind;
};

// Item factories; each allocates one item (the reader or writer deletes it).
xmltag_def* XmlHead(const std::string& name);
xmltag_def* XmlFoot();
xmltag_def* XmlAttr(const std::string& name);
xmltag_def* XmlElem(const std::string& name, const std::string& defaultText = std::string());
xmltag_def* XmlChild(xmlchild_iterator* children, std::string* nameOut = nullptr);

// A node of a document tree.  Attributes are children like elements (kind 3);
// elements and attributes share one name space.  A node holds only what a
// tree needs: its name, its text, its kind and flags, its parent and (made with
// the first child) its children.
class xmltag : public xmlkinds {
public:
    using ChildMap = xmlchildmap;
    using iterator = xmlchild_iterator;
    using const_iterator = xmlchildmap::const_iterator;

    // A node with empty text and no children; the parent pointer is set but
    // the node is not added to the parent.
    xmltag(int kind, xmltag* parent, std::string_view name);
    // Deep copy (children in document order); no parent, no read positions.
    xmltag(const xmltag& other);
    xmltag& operator=(const xmltag&) = delete;
    ~xmltag();

    // Nodes come from the library's block pool.
    static void* operator new(size_t size) { return XmlPoolAllocate(size); }
    static void operator delete(void* p, size_t size) noexcept { XmlPoolFree(p, size); }

    const std::string& GetName() const { return name; }
    int GetKind() const { return kind; }

    // Takes ownership of the child (also when it throws: the child is then
    // deleted).  A nameless child that is neither of kind 0 nor markup throws
    // code 6.
    void AddChild(xmltag* child);
    // Removes the child from both containers and deletes it when destroy is
    // set; false when it was not a child.  A read position at the child moves
    // on to the entry that followed it.
    bool RemoveChild(xmltag* child, bool destroy);
    // First child of that name (the first added among equal names), or null.
    // A const node hands out only const nodes, here and below.
    const xmltag* FindChild(std::string_view name) const;
    xmltag* FindChild(std::string_view name);
    const xmltag* FindPath(const std::string& path) const;
    xmltag* FindPath(const std::string& path);
    xmltag* FindOrCreatePath(const std::string& path, bool asAttribute, bool create);
    // Name of the n-th child by name, attributes skipped; empty if none.
    std::string GetChildName(int n) const;
    // Next unread child of that name, or a new placeholder (kind 6).
    xmltag* NextChild(const std::string& name);
    bool HasNext(const std::string& name) const;
    // Removes all children (deleting them when destroy is set; otherwise they
    // are detached whole and belong to whoever holds them) and forgets the
    // read positions.
    void Clear(bool destroy);
    // Forgets the read positions of this node and all nodes below it.
    void ResetCursors();

    const xmltag* GetParent() const { return parent; }
    xmltag* GetParent() { return parent; }
    ChildMap& ChildrenByName() { return Kids().byName; }
    const ChildMap& ChildrenByName() const;
    // Document order.
    xmlconstchildlist Children() const;
    xmlchildlist Children();
    bool HasChildren() const { return kids && !kids->byName.empty(); }

    // The name never changes while the node is a child: its parent's index is
    // ordered by it.
    xmlname name;
    int8_t kind;
    bool markup = false;      // declaration / PI / comment node
    bool returnFlag = false;  // entered by an attribute or element-value item
    std::string text;         // element character data / attribute value

private:
    friend class xmlistream;
    // What reading by items leaves on a node: the read positions of its
    // children by name, and for a placeholder the default text of the item
    // that read it last.
    struct Reads {
        static void* operator new(size_t size) { return XmlPoolAllocate(size); }
        static void operator delete(void* p, size_t size) noexcept { XmlPoolFree(p, size); }
        std::map<std::string, iterator> positions;
        std::string defaultText;
    };
    // The child containers, made with the first child (most nodes are
    // attributes and never have any) or the first read.
    struct Children_ {
        static void* operator new(size_t size) { return XmlPoolAllocate(size); }
        static void operator delete(void* p, size_t size) noexcept { XmlPoolFree(p, size); }
        ChildMap byName;               // also the children in document order
        std::unique_ptr<Reads> reads;  // made with the first read
    };
    Children_& Kids();
    Reads& ReadState();
    // A placeholder's default text (empty for every other node).
    const std::string& DefaultText() const;
    void SetDefaultText(const std::string& text);
    std::unique_ptr<Children_> kids;
    xmltag* parent;
};

inline bool xmlchildmap::Less::operator()(const xmltag* a, const xmltag* b) const { return a->name < b->name; }

inline bool xmlchildmap::Less::operator()(const xmltag* a, std::string_view b) const
{
    return std::string_view(a->name) < b;
}

inline bool xmlchildmap::Less::operator()(std::string_view a, const xmltag* b) const
{
    return a < std::string_view(b->name);
}

template <class Node>
inline auto xmlchildmap::basic_iterator<Node>::operator*() const -> reference
{
    return reference(place.node->name, place.node);
}

// ---------------------------------------------------------------- streams

// The syntax table shared by reader and writer.
class xmlstream {
public:
    enum Token {
        TagOpen = 0,        // "<"
        TagClose = 1,       // ">"
        FootOpen = 2,       // "</"
        FootClose = 3,      // ">"
        EmptyClose = 4,     // "/>"
        QuoteOpen = 5,      // "\""
        QuoteClose = 6,     // "\""
        Equals = 7,         // "="
        Whitespace = 8,     // " \t\n\r"
        Blank = 9,          // " "
        NameChars = 10,     // A-Z a-z _ . - : 0-9
        DeclOpen = 11,      // "<?"
        DeclClose = 12,     // "?>"
        CommentOpen = 13,   // "<!--"
        CommentClose = 14,  // "-->"
        DeclName = 15,      // "xml"
        DeclTrailer = 16,   // ""
        DeclVersion = 17,   // "1.0"
        TokenCount = 18
    };

    xmlstream();
    xmlstream(const xmlstream&) = default;
    xmlstream& operator=(const xmlstream&) = default;
    virtual ~xmlstream();

    const std::string& GetToken(int index) const { return tokens[index]; }

protected:
    std::string tokens[TokenCount];
};

struct XmlDecodeTable;
struct XmlWriteTable;

// Takes a writer's text in pieces as it is written (see xmlostream::SetSink).
class xmlsink {
public:
    virtual ~xmlsink();
    // The next piece of the text; it stays valid only during the call.
    virtual void Put(std::string_view piece) = 0;
};

// The writer.
class xmlostream : public xmlstream {
public:
    explicit xmlostream(const std::string& lineEnd = "\n", const std::string& indent = " ");
    xmlostream(const xmlostream&) = delete;
    xmlostream& operator=(const xmlostream&) = delete;
    ~xmlostream() override;

    // Applies the item and deletes it.  Kinds 0, 5, 6 throw code 2.
    xmlostream& operator<<(xmltag_def* item);
    // Values for the innermost open item; code 1 when none fits.
    xmlostream& operator<<(const char* value);
    xmlostream& operator<<(const std::string& value);
    xmlostream& operator<<(int value);
    xmlostream& operator<<(bool value);

    std::string Escape(const std::string& text) const;
    // "basic", "iso-8859-1" or "UTF-8" (exact spelling); else code 19.
    void SetEncoding(const std::string& name);
    // The written text, with the declaration line when asked; code 3 while
    // items are open.
    std::string GetText(bool withDeclaration);
    // For a whole document: the declaration line as the first line of a
    // writer that has written nothing yet (code 1 otherwise); TakeText then
    // hands the document over without copying it.
    void WriteDeclaration();
    // The written text, handed over: the writer is empty afterwards.  Code 3
    // while items are open.
    std::string TakeText();
    // From now on the text goes to the sink as it is written, in pieces of
    // exactly pieceSize bytes (at least 1) while more follows; the writer
    // holds back only the rest of a piece, in a buffer it keeps.  Flush
    // hands over that rest (code 3 while items are open).  The text of a
    // writer with a sink, and the concatenation of its pieces, are those of
    // one without.  A null sink ends the streaming; what is held back stays.
    void SetSink(xmlsink* sink, size_t pieceSize);
    void Flush();

private:
    friend class xmlistream;
    struct Open {
        std::string name;
        int32_t kind;
        bool writer;
    };
    void Indent(int k);
    void IndentTo(size_t n);
    void EndPending();
    void OpenTag(const std::string& name, int kind);
    void StartAttr(const std::string& name);
    void Close();
    void Value(const std::string& value);
    void AppendEscaped(const std::string& text);
    void WriteNode(const xmltag* node, size_t depth);
    void WriteTree(const xmltag* node);
    std::string Declaration() const;
    // Hands the whole pieces written so far to the sink.
    void PutPieces()
    {
        if (sink && out.size() >= pieceSize)
            PutWholePieces();
    }
    void PutWholePieces();

    std::string out;
    xmlsink* sink = nullptr;
    size_t pieceSize = 0;
    std::deque<Open> open;
    std::string indent;
    std::string lineEnd;
    std::string encoding;
    const XmlWriteTable* selected = nullptr;
    const XmlWriteTable* basic = nullptr;
    const std::string* escape[256] = {};  // BASIC entry, else the selected one
    bool plain[256] = {};                 // the byte is written unchanged
    bool pending = false;
    // The element children of the nodes being written, found while their
    // attributes are written (a stack shared by the levels).
    std::vector<const xmltag*> later;
};

// A document with its reader.
class xmlistream : public xmlstream {
public:
    xmlistream();
    explicit xmlistream(const std::string& text);  // parses unless empty; throws
    explicit xmlistream(const xmltag* node);       // root = deep copy of the node
    explicit xmlistream(std::istream& in);         // Read; throws
    xmlistream(const xmlistream& other);
    xmlistream& operator=(const xmlistream& other);
    ~xmlistream() override;

    // Replaces the tree by the parse of the text.  Throws.
    void Parse(const std::string& text);
    // Replaces the tree by the parse of the stream's lines (line breaks are
    // dropped, lines of any length).  Throws.
    void Read(std::istream& in);
    // Selects the decoding table by name (case-insensitive); code 19 if unknown.
    void SetEncoding(const std::string& name);
    // Deletes every node below the root; cursor on the root; returns the root.
    xmltag* Clear();
    // Forgets every read position; cursor on the root.
    void Rewind();
    // Exchanges the trees (root, cursor and read positions) of the two
    // documents; each keeps its own code tables.
    void SwapTree(xmlistream& other) noexcept;

    // Cursor reads.
    xmlistream& operator>>(xmltag_def* item);
    xmlistream& operator>>(std::string& value);
    xmlistream& operator>>(int& value);       // as atoi
    xmlistream& operator>>(bool& value);      // atoi != 0
    xmlistream& operator>>(unsigned& value);  // as strtoul base 10
    xmlistream& operator>>(double& value);    // as strtod; locale-independent
    bool HasNext(const std::string& name) const;
    xmlchild_iterator Find(const std::string& name);
    xmlchild_iterator ChildrenBegin();
    xmlchild_iterator ChildrenEnd();

    // Paths, relative to the cursor: "/" followed by names separated by "/".
    xmltag* FindPath(const std::string& path);
    const xmltag* FindPathConst(const std::string& path) const;
    xmltag* FindOrCreate(const std::string& path, bool asAttribute, bool create);
    xmltag* SetValue(const std::string& path, const std::string& value, bool asAttribute, bool create);
    const std::string& GetValue(const std::string& path) const;
    // Copies the children of the source's cursor node under the path, which
    // must end in "/" (else false and nothing changes).
    bool InsertCopy(const std::string& path, const xmlistream& source, bool create);
    // Removes the node from its parent; false when it has none.  A cursor
    // inside a destroyed subtree moves to the removed node's parent.
    bool Remove(xmltag* node, bool destroy);

    // Serialisation.
    static void WriteTag(xmlostream& out, const xmltag* node);
    static void WriteChild(xmlostream& out, xmlchildmap::const_iterator child);
    // The cursor's first child in name order that is not markup.
    void WriteDocument(xmlostream& out) const;
    std::string ToString() const;
    // ToString as a copy of the document gives it: from the root, wherever
    // the cursor is.
    std::string ToStringFromRoot() const;
    bool IsEqual(const xmlistream& other) const;

    const xmltag* GetRoot() const { return root; }
    xmltag* GetRoot() { return root; }
    const xmltag* GetCursor() const { return cursor; }
    xmltag* GetCursor() { return cursor; }

    // Decodes the entities of every node's text below (and including) node.
    void DecodeEntities(xmltag* node);

private:
    class Parser;
    void DecodeText(std::string& text) const;
    // The text decoded into out from its first "&" on; 0, or the code of the
    // failure (with the unknown name for code 18).
    int Decode(const std::string& text, size_t amp, std::string& out, std::string& unknown) const;
    // The byte of an entity whose meaning does not depend on the selected
    // code table (the BASIC names), or -1.
    int BasicEntity(std::string_view name) const;
    // Decodes [text, text + size) into out with the BASIC names and those of
    // the given table (none when null); usedTable tells whether a name came
    // from it.  False (out undefined) for an unknown name or a "&" without ";".
    bool DecodeRange(const char* text, size_t size, std::string& out, const XmlDecodeTable* table,
                     bool& usedTable) const;
    // Decodes the texts the parser left raw; false, with no text changed,
    // when one of them fails.
    bool DecodeParsed(const std::vector<xmltag*>& nodes);

    xmltag* root;
    xmltag* cursor;
    const XmlDecodeTable* selected;
    const XmlDecodeTable* basic;
};
