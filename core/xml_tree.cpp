// XML error class, items and document tree nodes.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "core/xml.h"

// ---------------------------------------------------------------- xmlexception

xmlexception::xmlexception(int c, const char* ctx) : code(c), context(ctx ? ctx : "") { }

xmlexception::xmlexception(int c, const std::string& ctx) : code(c), context(ctx) { }

xmlexception::~xmlexception() = default;

// Returns string literals, so the pointer stays valid after the exception object is gone and the
// call is fit for noexcept. A code with no case gives "unknown error".
const char* xmlexception::TextOf(int c) noexcept
{
    switch (c) {
    case UnexpectedValue:
        return "unexpected value";
    case UnexpectedTag:
        return "unexpected tag";
    case UnclosedTags:
        return "xml structure includes unclosed tags";
    case NestedBrackets:
        return "xml document contains nested brackets";
    case UnexpectedCloseBracket:
        return "unexpected close bracket";
    case SubTagsOnNameless:
        return "sub tags on nameless tag";
    case NamelessHead:
        return "nameless head";
    case NamelessFoot:
        return "nameless foot";
    case CloseBracketExpected:
        return "close bracket expected";
    case RenamingTag:
        return "renaming tag";
    case FootTagExpected:
        return "foot tag expected";
    case UndershootsRoot:
        return "current tag undershoots root";
    case UnexpectedEnd:
        return "unexpected end of document";
    case QuoteExpected:
        return "quote expected";
    case SpecifiedTagExpected:
        return "specified tag expected";
    case BadSequence:
        return "bad tag/value sequence";
    case EntityWithoutSemicolon:
        return "entity error ('&' without ';')";
    case UnknownEntity:
        return "unknown entity";
    case UnknownCodeTable:
        return "unknown code table";
    default:
        return "unknown error";
    }
}

// Tells only the text of the code; a handler that wants to report where it happened has to read
// context as well.
const char* xmlexception::what() const noexcept { return TextOf(code); }

// ---------------------------------------------------------------- items

xmltag_def::xmltag_def(int k, const std::string& n, const std::string& d) : name(n), defaultText(d), kind(k) { }

// children and nameOut are left out of the copy, just as assignment sets them to null: the places
// an XmlChild item fills belong to that one item.
xmltag_def::xmltag_def(const xmltag_def& o) : name(o.name), defaultText(o.defaultText), writer(o.writer), kind(o.kind)
{
}

xmltag_def& xmltag_def::operator=(const xmltag_def& o)
{
    name = o.name;
    defaultText = o.defaultText;
    children = nullptr;
    nameOut = nullptr;
    writer = o.writer;
    kind = o.kind;
    return *this;
}

xmltag_def::~xmltag_def() = default;

// The item comes from new and belongs to the caller until it is passed to xmlostream::operator<<,
// which deletes it even when it throws. The same holds for the other makers below.
xmltag_def* XmlHead(const std::string& name) { return new xmltag_def(xmltag_def::KindHead, name); }

xmltag_def* XmlFoot() { return new xmltag_def(xmltag_def::KindFoot, std::string()); }

xmltag_def* XmlAttr(const std::string& name) { return new xmltag_def(xmltag_def::KindAttr, name); }

xmltag_def* XmlElem(const std::string& name, const std::string& defaultText)
{
    return new xmltag_def(xmltag_def::KindElem, name, defaultText);
}

// The item only borrows both pointers, so what they point to must outlive it. The writer refuses
// an item of this kind with UnexpectedTag.
xmltag_def* XmlChild(xmlchild_iterator* children, std::string* nameOut)
{
    auto* item = new xmltag_def(xmltag_def::KindChild, std::string());
    item->children = children;
    item->nameOut = nameOut;
    return item;
}

// ---------------------------------------------------------------- child index

// A walked family orders its children by name and, among equal names, by
// their place in document order (where they were added in turn).

xmlchildmap::Place xmlchildmap::At(Set::const_iterator i) const
{
    // The end of the set must not be dereferenced, so it becomes a Place with a null node, the
    // same form the walked searches use for "no child".
    return Place(this, i == index->end() ? nullptr : *i, i);
}

xmlchildmap::Place xmlchildmap::First() const
{
    if (index)
        return At(index->begin());
    // The strict comparison keeps the earlier of two equal names, so the result matches the head
    // of the index.
    xmltag* first = nullptr;
    for (xmltag* c : InOrder())
        if (!first || c->name < first->name)
            first = c;
    return Place(this, first);
}

// With after false this is the first child whose name is not below name, with after true the first
// whose name is above it. For children a, b, b, c and the name "b" that is the first b, or c. No
// such child gives a null node, the end.
xmlchildmap::Place xmlchildmap::Bound(std::string_view name, bool after) const
{
    if (index)
        return At(after ? index->upper_bound(name) : index->lower_bound(name));
    xmltag* best = nullptr;
    for (xmltag* c : InOrder()) {
        const int cmp = std::string_view(c->name).compare(name);
        if ((after ? cmp > 0 : cmp >= 0) && (!best || c->name < best->name))
            best = c;
    }
    return Place(this, best);
}

xmlchildmap::Place xmlchildmap::Find(std::string_view name) const
{
    if (index) {
        // lower_bound stops at the first of several equal names, which is the earliest in document
        // order and so the same child the walk below returns. It may also stop at a greater name,
        // hence the check.
        auto it = index->lower_bound(name);
        return it != index->end() && (*it)->name == name ? At(it) : Place(this, nullptr);
    }
    for (xmltag* c : InOrder())
        if (c->name == name)
            return Place(this, c);
    return Place(this, nullptr);
}

size_t xmlchildmap::count(std::string_view name) const
{
    if (index)
        return index->count(name);
    const xmlchildlist list = InOrder();
    return static_cast<size_t>(
        std::count_if(list.begin(), list.end(), [&](const xmltag* c) { return c->name == name; }));
}

// Moves it to its neighbour in name order. A step forward needs a child to start from, and from
// the last child it leads to the end (null node). A step back from the end gives the last child.
void xmlchildmap::Step(Place& it, bool forward) const
{
    if (index) {
        if (!it.indexed) {
            // Taken while the family was walked: find its place once.
            it.at = index->end();
            if (it.node) {
                // Several children may share the name, so the pointer itself picks the right one
                // out of the range. A null node keeps the end set above.
                auto [first, last] = index->equal_range(it.node->name);
                it.at = std::find(first, last, it.node);
            }
            it.indexed = true;
        }
        if (forward)
            ++it.at;
        else
            --it.at;
        it.node = it.at == index->end() ? nullptr : *it.at;
        return;
    }
    // The nearest child after (before) it in name order, then document order.
    const xmlchildlist list = InOrder();
    size_t place = list.size();
    if (it.node)
        place = static_cast<size_t>(std::find(list.begin(), list.end(), it.node) - list.begin());
    xmltag* best = nullptr;
    for (size_t j = 0; j < list.size(); ++j) {
        xmltag* c = list[j];
        if (forward) {
            // Strictly less keeps the earliest of equal names. With b, a, b in document order,
            // stepping from a gives the first b; from there only the second b has an equal name
            // and a later place, and after it nothing is left.
            const int cmp = c->name.compare(it.node->name);
            if ((cmp > 0 || (cmp == 0 && j > place)) && (!best || c->name < best->name))
                best = c;
        } else {
            // From the end every child counts as before it. Here an equal name replaces the best
            // so far, so the last of equal names wins, the mirror of the forward case.
            const int cmp = it.node ? c->name.compare(it.node->name) : -1;
            if ((cmp < 0 || (cmp == 0 && j < place)) && (!best || c->name >= best->name))
                best = c;
        }
    }
    it.node = best;
}

xmlchildmap::~xmlchildmap()
{
    // many holds an allocated array only while capacity is above 1. The children themselves are
    // not deleted here; xmltag::Clear sees to that.
    if (capacity > 1)
        std::allocator<xmltag*>().deallocate(many, capacity);
}

void xmlchildmap::Grow(size_t to)
{
    // capacity is kept in 32 bits, so a larger value would be cut short when stored below.
    if (to > UINT32_MAX)
        throw std::length_error("xmlchildmap: too many children");
    // Allocated before anything is changed: if this throws, the old list is still whole. The old
    // array is given back with the capacity it was allocated with, so capacity may change only
    // after that.
    xmltag** grown = std::allocator<xmltag*>().allocate(to);
    std::copy(Data(), Data() + length, grown);
    if (capacity > 1)
        std::allocator<xmltag*>().deallocate(many, capacity);
    many = grown;
    capacity = static_cast<uint32_t>(to);
}

void xmlchildmap::Reserve(size_t n)
{
    if (n > capacity)
        Grow(n);
}

// Appends to the document-order list and keeps the index in step with it. Adding one at a time
// past a single child takes the capacity to 3, then 6, then 12. If it throws, the family is as
// before and the child still belongs to the caller.
void xmlchildmap::Add(xmltag* child)
{
    // Past the only child: three pointers take no more of the heap than one.
    if (length == capacity)
        Grow(length < 3 ? 3 : size_t{2} * capacity);
    Data()[length++] = child;
    try {
        if (index) {
            // After the children of equal name; a tree is mostly built in
            // name order, so the end is tried first.
            index->emplace_hint(index->end(), child);
        } else if (length > kWalked) {
            // Built aside and moved in only when complete, so a failure leaves no half-filled
            // index. Going through the children in document order puts equal names in that order
            // too. Once made, the index stays, even if Remove brings the count down again.
            auto made = std::make_unique<Set>();
            for (xmltag* c : InOrder())
                made->emplace_hint(made->end(), c);
            index = std::move(made);
        }
    } catch (...) {
        // A failed insertion leaves the set without the child, so shortening the list is enough to
        // make both agree again.
        --length;
        throw;
    }
}

// The child must be in this family: neither search result is checked before it is used.
// xmltag::RemoveChild makes sure of it first.
void xmlchildmap::Remove(xmltag* child)
{
    if (index) {
        // Erasing by name would take all children of that name, so the pointer is looked up among
        // them.
        auto [first, last] = index->equal_range(child->name);
        index->erase(std::find(first, last, child));
    }
    xmltag** list = Data();
    xmltag** at = std::find(list, list + length, child);
    // Closes the gap by moving the later children down one, which keeps document order.
    std::copy(at + 1, list + length, at);
    --length;
}

// ---------------------------------------------------------------- nodes

namespace {
// Shared empty values that the accessors returning references can refer to when a node has no kids
// or no read state.
const xmlchildmap kNoChildren{};
const std::string kNoText;
}  // namespace

// The nodes are most of a tree's memory.
static_assert(sizeof(xmltag) <= 56);

xmltag::xmltag(int k, xmltag* p, std::string_view n) : name(n), kind(static_cast<int8_t>(k)), parent(p) { }

// Copies the whole subtree. The copy has no parent, and read positions are not taken over, so
// reading it with NextChild starts at the first child.
xmltag::xmltag(const xmltag& o)
    : name(o.name), kind(o.kind), markup(o.markup), returnFlag(o.returnFlag), text(o.text), parent(nullptr)
{
    if (o.HasChildren()) {
        // One allocation of the right size instead of growing step by step.
        Kids().byName.Reserve(o.kids->byName.size());
        for (const xmltag* c : o.kids->byName.InOrder())
            AddChild(new xmltag(*c));
    }
    SetDefaultText(o.DefaultText());
}

// Deletes the whole subtree: Clear deletes the children, and their destructors do the same in
// turn, so the recursion goes as deep as the tree.
xmltag::~xmltag()
{
    XmlPoolBatch batch;
    Clear(true);
}

// Made on first use, so that a node without children or read state carries just one null pointer.
xmltag::Children_& xmltag::Kids()
{
    if (!kids)
        kids = std::make_unique<Children_>();
    return *kids;
}

// Holds the read positions and the default text. Making it also makes kids, which NextChild relies
// on when it uses kids right afterwards.
xmltag::Reads& xmltag::ReadState()
{
    Children_& k = Kids();
    if (!k.reads)
        k.reads = std::make_unique<Reads>();
    return *k.reads;
}

const std::string& xmltag::DefaultText() const { return kids && kids->reads ? kids->reads->defaultText : kNoText; }

void xmltag::SetDefaultText(const std::string& t)
{
    // Only a placeholder's is ever read; nothing is made to hold an empty one.
    if (kind != KindPlaceholder || (t.empty() && DefaultText().empty()))
        return;
    // This gives the placeholder a kids object although it may have no children, so a set kids
    // pointer does not prove that there are any.
    ReadState().defaultText = t;
}

const xmlchildmap& xmltag::ChildrenByName() const { return kids ? kids->byName : kNoChildren; }

xmlconstchildlist xmltag::Children() const { return kids ? kids->byName.InOrder() : xmlchildlist(); }

xmlchildlist xmltag::Children() { return kids ? kids->byName.InOrder() : xmlchildlist(); }

// Takes ownership of child in every case: when it throws, the child has been deleted, so callers
// can pass a fresh node without cleaning up. Only the root kind and markup nodes may be nameless.
void xmltag::AddChild(xmltag* child)
{
    if (child->name.empty() && child->kind != KindRoot && !child->markup) {
        delete child;
        throw xmlexception(xmlexception::SubTagsOnNameless);
    }
    try {
        Kids().byName.Add(child);
    } catch (...) {
        delete child;
        throw;
    }
    // Set only once the child is really in the list, since RemoveChild takes parent as a first
    // sign of membership.
    child->parent = this;
}

// Returns false and changes nothing when child is null or not a child of this node. With destroy
// false the detached child belongs to the caller.
bool xmltag::RemoveChild(xmltag* child, bool destroy)
{
    if (!child || !kids || child->parent != this)
        return false;
    xmlchildmap& byName = kids->byName;
    const xmlchildlist list = byName.InOrder();
    if (std::find(list.begin(), list.end(), child) == list.end())
        return false;
    // A read position at the removed entry moves on to the one after it.
    if (kids->reads)
        for (auto& [n, pos] : kids->reads->positions)
            if (pos.place.node == child)
                ++pos;
    // Must come after the positions were moved on, because stepping looks up the old child in the
    // list or index.
    byName.Remove(child);
    child->parent = nullptr;
    if (destroy)
        delete child;
    return true;
}

const xmltag* xmltag::FindChild(std::string_view n) const
{
    if (!kids)
        return nullptr;
    return kids->byName.Find(n).node;
}

xmltag* xmltag::FindChild(std::string_view n)
{
    if (!kids)
        return nullptr;
    return kids->byName.Find(n).node;
}
namespace {

// Splits "/first/rest..." into the first step and the rest ("/rest..." or "").
void SplitPath(const std::string& path, size_t from, size_t& stepBegin, size_t& stepEnd, size_t& rest)
{
    // No slash at from gives an empty step at the end of the path, which also ends the caller's
    // loop.
    if (from >= path.size() || path[from] != '/') {
        stepBegin = stepEnd = rest = path.size();
        return;
    }
    // For "/a/b" the first call gives the step 1 to 2 and rest 2; the second, from 2, gives the
    // step 3 to 4 and rest 4, the size of the path.
    stepBegin = from + 1;
    size_t slash = path.find('/', stepBegin);
    if (slash == std::string::npos) {
        stepEnd = rest = path.size();
    } else {
        stepEnd = slash;
        rest = slash;
    }
}

// The node at the path below node (a const node or one that may be
// changed), or null.
template <class Node>
Node* FindPathBelow(Node* node, const std::string& path)
{
    size_t from = 0;
    for (;;) {
        size_t b, e, r;
        SplitPath(path, from, b, e, r);
        // Takes the first child of that name and never goes back to try a sibling: with two
        // children a, "/a/b" is not found if only the second a has a b.
        Node* found = node->FindChild(std::string_view(path).substr(b, e - b));
        if (!found || r >= path.size())
            return found;
        node = found;
        from = r;
    }
}

}  // namespace

const xmltag* xmltag::FindPath(const std::string& path) const { return FindPathBelow(this, path); }

xmltag* xmltag::FindPath(const std::string& path) { return FindPathBelow(this, path); }

// Returns the existing node whatever its kind. Otherwise, with create set, it makes each absent
// step; without it, the first absent step gives null.
xmltag* xmltag::FindOrCreatePath(const std::string& path, bool asAttribute, bool create)
{
    xmltag* node = this;
    size_t from = 0;
    for (;;) {
        size_t b, e, r;
        SplitPath(path, from, b, e, r);
        const std::string_view step = std::string_view(path).substr(b, e - b);
        xmltag* found = node->FindChild(step);
        bool last = r >= path.size();
        if (!found) {
            if (!create)
                return nullptr;
            // Only the last step can become an attribute; the steps above it have to hold children
            // and are made as elements.
            found = new xmltag(last && asAttribute ? KindAttr : KindElem, node, step);
            node->AddChild(found);
        }
        if (last)
            return found;
        node = found;
        from = r;
    }
}

// Counts from 0 in name order, not document order, and passes over attributes. With elements c and
// a and an attribute b, 0 gives "a", 1 gives "c" and 2 gives an empty string.
std::string xmltag::GetChildName(int n) const
{
    if (n < 0 || !kids)
        return std::string();
    for (const auto& [childName, child] : kids->byName) {
        if (child->kind == KindAttr)
            continue;
        if (n-- == 0)
            return childName;
    }
    return std::string();
}

// Hands out the children named n one after the other, with a separate read position for each name.
// It never returns null: when they run out, a new placeholder is added to the tree and returned.
xmltag* xmltag::NextChild(const std::string& n)
{
    Reads& r = ReadState();
    xmlchildmap& byName = kids->byName;
    auto pos = r.positions.find(n);
    if (pos == r.positions.end())
        pos = r.positions.emplace(n, byName.lower_bound(n)).first;
    // Equal names lie side by side, so the position has run out once it is at the end or at
    // another name.
    if (pos->second != byName.end() && pos->second->first == n) {
        xmltag* child = pos->second->second;
        ++pos->second;
        return child;
    }
    // The read position is left where it is, past this name, so a further call adds yet another
    // placeholder.
    auto* placeholder = new xmltag(KindPlaceholder, this, n);
    AddChild(placeholder);
    return placeholder;
}

// Tells whether NextChild would return a child already in the tree. Before the first read of n
// there is no position, and any child of that name will do. Makes no read state itself.
bool xmltag::HasNext(const std::string& n) const
{
    if (!kids)
        return false;
    if (!kids->reads)
        return FindChild(n) != nullptr;
    auto pos = kids->reads->positions.find(n);
    if (pos == kids->reads->positions.end())
        return FindChild(n) != nullptr;
    return pos->second != kids->byName.end() && pos->second->first == n;
}

// With destroy false the children are only detached, and whoever holds pointers to them has to
// delete them.
void xmltag::Clear(bool destroy)
{
    if (!kids)
        return;
    // Moved out first, so this node already counts as childless while its children are being
    // deleted.
    std::unique_ptr<Children_> old = std::move(kids);
    for (xmltag* c : old->byName.InOrder()) {
        if (destroy) {
            delete c;
        } else {
            c->parent = nullptr;
        }
    }
    // The default text lived in the read state just given up and has to outlast it.
    if (old->reads)
        SetDefaultText(old->reads->defaultText);
}

// Makes NextChild start over in the whole subtree. Placeholders it added earlier stay in the tree
// and are handed out like other children on the next pass.
void xmltag::ResetCursors()
{
    if (!kids)
        return;
    if (kids->reads) {
        // The read state can go altogether unless it still holds a default text; then only the
        // positions are dropped.
        if (kids->reads->defaultText.empty())
            kids->reads.reset();
        else
            kids->reads->positions.clear();
    }
    for (xmltag* c : kids->byName.InOrder())
        c->ResetCursors();
}
