// The project document hands its tree out only as const nodes: no way from
// the document leads to a node that can be changed, so a change that would
// pass by the document's own operations (and so by its revisions) does not
// compile.  Each route is also tried on a bare document, where it does lead
// to such a node: a check cannot hold only because its expression is wrong.
// The checks are made by compiling this file.
#include <string>
#include <type_traits>
#include <utility>

#include "core/xml.h"
#include "framework/zuxmlproject.h"

namespace {

template <class Document>
concept ChangesThroughTheRoot = requires(Document& d, xmltag* child)
{
    d.GetRoot()->FindPath("/x")->AddChild(child);
};

template <class Document>
concept ChangesAChildOfTheRoot = requires(Document& d)
{
    d.GetRoot()->FindChild("ZUVO")->text = std::string();
};

template <class Document>
concept ChangesThroughTheCursor = requires(Document& d)
{
    d.GetCursor()->Children()[0]->text = std::string();
};

template <class Document>
concept ChangesAnEntryByName = requires(Document& d, xmltag* child)
{
    d.GetRoot()->ChildrenByName().begin()->second->RemoveChild(child, true);
};

template <class Document>
concept ChangesTheCursorsParent = requires(Document& d)
{
    d.GetCursor()->GetParent()->Clear(true);
};

template <class Document>
concept ChangesAMadeNode = requires(Document& d)
{
    d.FindOrCreate("/x", false, true)->text = std::string();
    d.SetValue("/x", "v", false, true)->text = std::string();
};

template <class Document>
concept ChangesAPathNode = requires(Document& d)
{
    d.FindPath("/x")->text = std::string();
};

template <class Document>
concept ChangesAChildOfTheCursor = requires(Document& d)
{
    d.ChildrenBegin()->second->text = std::string();
};

template <class Document>
concept ChangesTheClearedRoot = requires(Document& d, xmltag* child)
{
    d.Clear()->AddChild(child);
};

template <class Document>
concept TakesAForeignTree = requires(Document& d, xmlistream& other)
{
    d.SwapTree(other);
};

template <class Document>
constexpr bool kLeadsToAChangeableNode
    = ChangesThroughTheRoot<
          Document> || ChangesAChildOfTheRoot<Document> || ChangesThroughTheCursor<Document> || ChangesAnEntryByName<Document> || ChangesTheCursorsParent<Document> || ChangesAMadeNode<Document> || ChangesAPathNode<Document> || ChangesAChildOfTheCursor<Document> || ChangesTheClearedRoot<Document> || TakesAForeignTree<Document>;

static_assert(!kLeadsToAChangeableNode<ZuXMLProject>);
static_assert(!kLeadsToAChangeableNode<const ZuXMLProject>);

static_assert(ChangesThroughTheRoot<xmlistream>);
static_assert(ChangesAChildOfTheRoot<xmlistream>);
static_assert(ChangesThroughTheCursor<xmlistream>);
static_assert(ChangesAnEntryByName<xmlistream>);
static_assert(ChangesTheCursorsParent<xmlistream>);
static_assert(ChangesAMadeNode<xmlistream>);
static_assert(ChangesAPathNode<xmlistream>);
static_assert(ChangesAChildOfTheCursor<xmlistream>);
static_assert(ChangesTheClearedRoot<xmlistream>);
static_assert(TakesAForeignTree<xmlistream>);

static_assert(std::is_same_v<decltype(std::declval<ZuXMLProject&>().FindPathConst("/x")), const xmltag*>);

// Nor is the document reachable as the bare document it is made of.
static_assert(!std::is_convertible_v<ZuXMLProject*, xmlistream*>);
static_assert(!std::is_convertible_v<ZuXMLProject&, xmlistream&>);
static_assert(!std::is_convertible_v<const ZuXMLProject*, const xmlistream*>);

}  // namespace
