#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "tests/core/xml_test_util.h"

namespace {

std::string NamesByName(const xmltag& n)
{
    std::string r;
    for (const auto& [name, child] : n.ChildrenByName())
        r += name + ",";
    return r;
}

std::string NamesInOrder(const xmltag& n)
{
    std::string r;
    for (const xmltag* c : n.Children())
        r += c->GetName() + ",";
    return r;
}

xmltag* Add(xmltag& parent, int kind, const std::string& name)
{
    auto* c = new xmltag(kind, &parent, name);
    parent.AddChild(c);
    return c;
}

TEST(XmlTree, ChildrenByNameAndInDocumentOrder)
{
    xmltag n(xmltag_def::KindElem, nullptr, "N");
    Add(n, xmltag_def::KindElem, "b");
    xmltag* a1 = Add(n, xmltag_def::KindElem, "A");
    Add(n, xmltag_def::KindElem, "a");
    xmltag* a2 = Add(n, xmltag_def::KindAttr, "A");
    EXPECT_EQ(NamesByName(n), "A,A,a,b,");
    EXPECT_EQ(NamesInOrder(n), "b,A,a,A,");
    EXPECT_EQ(n.FindChild("A"), a1);  // the first added among equal names
    EXPECT_EQ(a2->GetParent(), &n);
    EXPECT_EQ(n.FindChild("c"), nullptr);
    // Attributes are skipped when counting children by name.
    EXPECT_EQ(n.GetChildName(0), "A");
    EXPECT_EQ(n.GetChildName(1), "a");
    EXPECT_EQ(n.GetChildName(2), "b");
    EXPECT_EQ(n.GetChildName(3), "");
    // Nameless children: only the root kind or markup.
    EXPECT_EQ(XmlCode([&] { Add(n, xmltag_def::KindElem, ""); }), 6);
    auto* comment = new xmltag(xmltag_def::KindElem, &n, "");
    comment->markup = true;
    EXPECT_NO_THROW(n.AddChild(comment));
    EXPECT_EQ(n.Children().size(), 5u);
}

// Every way from a node to another hands out nodes of the node's own
// constness: from a const node only const ones (a child, a path, the parent,
// the children in either order, the entries of every look-up by name), so
// that nothing is changed through it.  Each check is made on both kinds of
// node, so that none holds only because its expression does not compile.
template <class Node, class Reached>
constexpr bool kHandsOut = std::conjunction_v<
    std::is_same<decltype(std::declval<Node&>().FindChild("a")), Reached*>,
    std::is_same<decltype(std::declval<Node&>().FindPath("/a/b")), Reached*>,
    std::is_same<decltype(std::declval<Node&>().GetParent()), Reached*>,
    std::is_same<decltype(std::declval<Node&>().Children()[0]), Reached*>,
    std::is_same<decltype(std::declval<Node&>().Children().front()), Reached*>,
    std::is_same<decltype(*std::declval<Node&>().Children().begin()), Reached* const&>,
    std::is_convertible<decltype(std::declval<Node&>().Children()), std::vector<Reached*>>,
    std::is_same<decltype((*std::declval<Node&>().ChildrenByName().begin()).second), Reached*>,
    std::is_same<decltype(std::declval<Node&>().ChildrenByName().find("a")->second), Reached*>,
    std::is_same<decltype(std::declval<Node&>().ChildrenByName().lower_bound("a")->second), Reached*>,
    std::is_same<decltype(std::declval<Node&>().ChildrenByName().upper_bound("a")->second), Reached*>,
    std::is_same<decltype(std::declval<Node&>().ChildrenByName().equal_range("a").first->second), Reached*>,
    std::is_same<decltype((--std::declval<Node&>().ChildrenByName().end())->second), Reached*>>;
static_assert(kHandsOut<const xmltag, const xmltag>);
static_assert(kHandsOut<xmltag, xmltag>);
static_assert(!std::is_convertible_v<xmlconstchildlist, std::vector<xmltag*>>);
static_assert(!std::is_convertible_v<xmlconstchildlist, xmlchildlist>);
static_assert(std::is_convertible_v<xmlchildlist, xmlconstchildlist>);
static_assert(!std::is_convertible_v<xmlchildmap::const_iterator, xmlchildmap::iterator>);
static_assert(std::is_convertible_v<xmlchildmap::iterator, xmlchildmap::const_iterator>);

template <class Document, class Reached>
constexpr bool kDocumentHandsOut
    = std::conjunction_v<std::is_same<decltype(std::declval<Document&>().GetRoot()), Reached*>,
                         std::is_same<decltype(std::declval<Document&>().GetCursor()), Reached*>>;
static_assert(kDocumentHandsOut<const xmlistream, const xmltag>);
static_assert(kDocumentHandsOut<xmlistream, xmltag>);

template <class Node>
concept ChangesAChildThrough = requires(Node& n, xmltag* child)
{
    n.FindChild("a")->text = std::string();
    n.FindPath("/a/b")->AddChild(child);
};
static_assert(!ChangesAChildThrough<const xmltag>);
static_assert(ChangesAChildThrough<xmltag>);

// The two kinds of route reach the same nodes, in walked and in indexed
// families, and an iterator compares with the const one it converts to.
TEST(XmlTree, ConstAndChangeableRoutesReachTheSameNodes)
{
    for (const size_t size : {size_t{3}, xmlchildmap::kWalked + 2}) {
        SCOPED_TRACE(size);
        xmltag n(xmltag_def::KindElem, nullptr, "N");
        std::vector<xmltag*> added;
        for (size_t i = 0; i < size; ++i)
            added.push_back(Add(n, xmltag_def::KindElem, std::string(1, static_cast<char>('a' + i % 3))));
        Add(*added.front(), xmltag_def::KindAttr, "x");
        const xmltag& c = n;
        for (const std::string name : {"a", "b", "c", "d"}) {
            EXPECT_EQ(c.FindChild(name), n.FindChild(name)) << name;
            EXPECT_EQ(c.FindPath("/" + name + "/x"), n.FindPath("/" + name + "/x")) << name;
            EXPECT_TRUE(n.ChildrenByName().find(name) == c.ChildrenByName().find(name)) << name;
            EXPECT_TRUE(c.ChildrenByName().lower_bound(name) == n.ChildrenByName().lower_bound(name)) << name;
            auto [first, last] = n.ChildrenByName().equal_range(name);
            auto [cFirst, cLast] = c.ChildrenByName().equal_range(name);
            EXPECT_EQ(std::distance(first, last), std::distance(cFirst, cLast)) << name;
            EXPECT_TRUE(first == cFirst && last == cLast) << name;
        }
        EXPECT_NE(c.FindPath("/a/x"), nullptr);
        EXPECT_EQ(c.FindPath("/a/x")->GetParent(), added.front());
        EXPECT_EQ(std::vector<const xmltag*>(c.Children()), std::vector<const xmltag*>(added.begin(), added.end()));
        // A converted iterator goes on as the const one does.
        xmlchildmap::const_iterator walked = n.ChildrenByName().begin();
        for (auto it = c.ChildrenByName().begin(); it != c.ChildrenByName().end(); ++it, ++walked)
            EXPECT_EQ(walked->second, it->second);
        EXPECT_TRUE(walked == n.ChildrenByName().end());
    }
}

TEST(XmlTree, NextChildReadsInOrderThenMakesPlaceholders)
{
    xmltag n(xmltag_def::KindElem, nullptr, "N");
    xmltag* x1 = Add(n, xmltag_def::KindElem, "x");
    Add(n, xmltag_def::KindElem, "y");
    xmltag* x2 = Add(n, xmltag_def::KindElem, "x");
    xmltag* x3 = Add(n, xmltag_def::KindElem, "x");
    EXPECT_TRUE(n.HasNext("x"));
    EXPECT_EQ(n.NextChild("x"), x1);
    EXPECT_EQ(n.NextChild("x"), x2);
    EXPECT_EQ(n.NextChild("x"), x3);
    EXPECT_FALSE(n.HasNext("x"));
    xmltag* p1 = n.NextChild("x");
    xmltag* p2 = n.NextChild("x");
    EXPECT_EQ(p1->GetKind(), xmltag_def::KindPlaceholder);
    EXPECT_NE(p1, p2);  // every further read makes another placeholder
    EXPECT_EQ(NamesInOrder(n), "x,y,x,x,x,x,");
    EXPECT_FALSE(n.HasNext("z"));
    EXPECT_EQ(n.NextChild("z")->GetKind(), xmltag_def::KindPlaceholder);
    EXPECT_FALSE(n.HasNext("z")) << "a placeholder is not a next child";
    xmltag fresh(xmltag_def::KindElem, nullptr, "F");
    Add(fresh, xmltag_def::KindPlaceholder, "z");
    EXPECT_TRUE(fresh.HasNext("z")) << "without a read position: whether such a child exists";
    n.ResetCursors();
    EXPECT_EQ(n.NextChild("x"), x1);
}

TEST(XmlTree, RemovingTheChildAtAReadPositionMovesThePosition)
{
    xmltag n(xmltag_def::KindElem, nullptr, "N");
    xmltag* x1 = Add(n, xmltag_def::KindElem, "x");
    xmltag* x2 = Add(n, xmltag_def::KindElem, "x");
    xmltag* x3 = Add(n, xmltag_def::KindElem, "x");
    xmltag* y = Add(n, xmltag_def::KindElem, "y");
    ASSERT_EQ(n.NextChild("x"), x1);  // position now at x2
    EXPECT_TRUE(n.RemoveChild(x2, true));
    EXPECT_EQ(n.NextChild("x"), x3);
    // The position of "x" now rests on y; removing y must not leave it dangling.
    EXPECT_TRUE(n.RemoveChild(y, false));
    EXPECT_EQ(y->GetParent(), nullptr);
    delete y;
    EXPECT_EQ(n.NextChild("x")->GetKind(), xmltag_def::KindPlaceholder);
    xmltag stranger(xmltag_def::KindElem, nullptr, "x");
    EXPECT_FALSE(n.RemoveChild(&stranger, false));
    EXPECT_EQ(NamesInOrder(n), "x,x,x,");
}

TEST(XmlTree, ClearForgetsPositionsAndDetachesWhole)
{
    xmltag n(xmltag_def::KindElem, nullptr, "N");
    xmltag* x = Add(n, xmltag_def::KindElem, "x");
    Add(*x, xmltag_def::KindAttr, "a");
    ASSERT_EQ(n.NextChild("x"), x);
    n.Clear(false);
    EXPECT_TRUE(n.Children().empty());
    EXPECT_EQ(x->GetParent(), nullptr);
    EXPECT_EQ(x->Children().size(), 1u);  // a detached child keeps its subtree
    n.AddChild(x);
    EXPECT_EQ(n.NextChild("x"), x);
    n.Clear(true);
    EXPECT_TRUE(n.ChildrenByName().empty());
}

TEST(XmlTree, PathsFindAndCreate)
{
    xmltag r(xmltag_def::KindRoot, nullptr, "");
    EXPECT_EQ(r.FindOrCreatePath("/A/B", true, false), nullptr);
    EXPECT_TRUE(r.Children().empty());
    xmltag* b = r.FindOrCreatePath("/A/B", true, true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetKind(), xmltag_def::KindAttr);
    EXPECT_EQ(b->GetParent()->GetKind(), xmltag_def::KindElem);
    EXPECT_EQ(r.FindPath("/A/B"), b);
    EXPECT_EQ(r.FindOrCreatePath("/A/B", false, true), b);  // found, whatever its kind
    EXPECT_EQ(r.FindPath("A/B"), nullptr);
    EXPECT_EQ(r.FindPath("/A/"), nullptr);
    EXPECT_EQ(r.FindPath("/A/C"), nullptr);
    xmltag* c = r.FindOrCreatePath("/A/C/D", false, true);
    EXPECT_EQ(c->GetKind(), xmltag_def::KindElem);
    EXPECT_EQ(XmlDump(&r), "A(@B=\"\" C(D))");
    // A nameless step cannot be created.
    EXPECT_EQ(XmlCode([&] { r.FindOrCreatePath("/A//x", false, true); }), 6);
}

TEST(XmlTree, CopyIsDeepWithoutParentOrPositions)
{
    xmltag n(xmltag_def::KindElem, nullptr, "N");
    n.text = "t";
    xmltag* x = Add(n, xmltag_def::KindElem, "x");
    Add(*x, xmltag_def::KindAttr, "a")->text = "1";
    Add(n, xmltag_def::KindElem, "x");
    ASSERT_EQ(n.NextChild("x"), x);
    xmltag copy(n);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.text, "t");
    EXPECT_EQ(XmlDump(&copy), XmlDump(&n));
    EXPECT_NE(copy.FindChild("x"), x);
    EXPECT_EQ(copy.NextChild("x"), copy.FindChild("x"));
}

// Small families are walked and larger ones indexed: through growth past the
// limit and shrinking below it again, the children by name, their order among
// equal names, the look-ups and an iterator held across the changes answer as
// a multimap of the same entries would.
TEST(XmlTree, FamiliesOfEverySizeAnswerAsAMultimap)
{
    const std::vector<std::string> names{"b", "a", "c", "a", "", "ab", "b", "a"};
    for (const size_t grow : {size_t{3}, xmlchildmap::kWalked, xmlchildmap::kWalked + 1, 3 * xmlchildmap::kWalked}) {
        SCOPED_TRACE(grow);
        xmltag n(xmltag_def::KindElem, nullptr, "N");
        std::multimap<std::string, xmltag*> model;
        std::mt19937 random(static_cast<unsigned>(grow));
        auto check = [&] {
            std::vector<std::pair<std::string, const xmltag*>> forward, backward, expected(model.begin(), model.end());
            const xmlchildmap& byName = n.ChildrenByName();
            for (auto it = byName.begin(); it != byName.end() && forward.size() <= model.size(); ++it)
                forward.emplace_back(it->first, it->second);
            EXPECT_EQ(forward, expected);
            for (auto it = byName.end(); it != byName.begin() && backward.size() <= model.size();) {
                --it;
                backward.emplace_back(it->first, it->second);
            }
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(backward, expected);
            for (const std::string name : {"", "a", "aa", "ab", "b", "c", "d"}) {
                auto [first, last] = byName.equal_range(name);
                auto [mFirst, mLast] = model.equal_range(name);
                EXPECT_EQ(std::distance(first, last), std::distance(mFirst, mLast)) << name;
                EXPECT_EQ(byName.count(name), model.count(name)) << name;
                EXPECT_EQ(first == byName.end(), mFirst == model.end()) << name;
                if (mFirst != model.end()) {
                    EXPECT_EQ(first->second, mFirst->second) << name;
                    EXPECT_EQ(byName.lower_bound(name)->second, mFirst->second) << name;
                }
                EXPECT_EQ(last == byName.end(), mLast == model.end()) << name;
                if (mLast != model.end()) {
                    EXPECT_EQ(byName.upper_bound(name)->second, mLast->second) << name;
                }
                xmltag* found = n.FindChild(name);
                EXPECT_EQ(found, mFirst != mLast ? mFirst->second : nullptr) << name;
            }
        };
        // An iterator taken at the start walks on through all later changes.
        auto add = [&](const std::string& name) {
            auto* c = new xmltag(name.empty() ? xmltag_def::KindRoot : xmltag_def::KindElem, &n, name);
            n.AddChild(c);
            model.emplace(name, c);
        };
        add("a");
        const xmlchild_iterator held = n.ChildrenByName().begin();
        for (size_t i = 1; i < grow; ++i) {
            add(names[random() % names.size()]);
            check();
        }
        xmlchild_iterator walk = held;
        size_t walked = 0;
        for (; walk != n.ChildrenByName().end() && walked <= model.size(); ++walk)
            ++walked;
        EXPECT_EQ(walked, model.size() - std::distance(model.begin(), model.find("a")));
        // Reads by name take equal names in the order they were added.
        for (auto [it, last] = model.equal_range("a"); it != last; ++it)
            EXPECT_EQ(n.NextChild("a"), it->second);
        xmltag* placeholder = n.NextChild("a");
        EXPECT_EQ(placeholder->GetKind(), xmltag_def::KindPlaceholder);
        model.emplace("a", placeholder);
        n.ResetCursors();
        check();
        // Removing children other than the first after a read of the first:
        // the read position rests on the entry after the first, also when
        // that one was removed (every other time).
        for (int round = 0; model.size() > 1; ++round) {
            const long at = round % 2 == 0 ? 1 : static_cast<long>(1 + random() % (model.size() - 1));
            auto victim = std::next(model.begin(), at);
            const std::string name = model.begin()->first;
            ASSERT_EQ(n.NextChild(name), model.begin()->second);
            EXPECT_TRUE(n.RemoveChild(victim->second, true));
            model.erase(victim);
            auto next = std::next(model.begin());
            const bool more = next != model.end() && next->first == name;
            EXPECT_EQ(n.HasNext(name), more);
            if (more) {
                EXPECT_EQ(n.NextChild(name), next->second);
            }
            n.ResetCursors();
            check();
        }
    }
}

// A placeholder reads as the default of the item that read it last, also when
// it is entered from a children iterator, in a copy, and after its read
// positions and children are gone.
TEST(XmlTree, APlaceholderReadsAsTheDefaultOfItsLastRead)
{
    xmlistream doc("<R/>");
    std::string v;
    auto enter = [&v](xmlistream& d) {
        d.Rewind();
        d >> XmlHead("R");
        auto it = d.Find("E");
        d >> XmlChild(&it) >> v >> XmlFoot() >> XmlFoot();
        return v;
    };
    doc >> XmlHead("R") >> XmlElem("E", "first") >> v >> XmlFoot();
    EXPECT_EQ(v, "first");
    doc.Rewind();
    doc >> XmlHead("R") >> XmlElem("E", "second") >> v >> XmlFoot();
    EXPECT_EQ(v, "second");
    EXPECT_EQ(enter(doc), "second");
    xmlistream copy(doc);
    EXPECT_EQ(enter(copy), "second");
    xmltag* e = doc.FindPath("/R/E");
    ASSERT_EQ(e->GetKind(), xmltag_def::KindPlaceholder);
    e->AddChild(new xmltag(xmltag_def::KindAttr, e, "a"));
    e->NextChild("a");
    e->Clear(true);
    doc.Rewind();
    EXPECT_EQ(enter(doc), "second");
    doc.Rewind();
    doc >> XmlHead("R") >> XmlElem("E") >> v >> XmlFoot();
    EXPECT_EQ(v, "");
    EXPECT_EQ(enter(doc), "");
    // Only a placeholder reads as a default.
    doc.SetValue("/R/F", "text", false, true);
    doc.Rewind();
    doc >> XmlHead("R") >> XmlElem("F", "unused") >> v >> XmlFoot();
    EXPECT_EQ(v, "text");
}

TEST(XmlTree, ItemFactoriesAndCopies)
{
    std::unique_ptr<xmltag_def> e(XmlElem("E", "d"));
    EXPECT_EQ(e->GetKind(), xmltag_def::KindElem);
    EXPECT_EQ(e->defaultText, "d");
    xmlchild_iterator it;
    std::string name;
    std::unique_ptr<xmltag_def> c(XmlChild(&it, &name));
    EXPECT_EQ(c->GetKind(), xmltag_def::KindChild);
    EXPECT_EQ(c->children, &it);
    xmltag_def copy(*c);
    EXPECT_EQ(copy.children, nullptr);
    EXPECT_EQ(copy.nameOut, nullptr);
    EXPECT_EQ(std::unique_ptr<xmltag_def>(XmlFoot())->GetKind(), xmltag_def::KindFoot);
    EXPECT_EQ(std::unique_ptr<xmltag_def>(XmlAttr("a"))->GetKind(), xmltag_def::KindAttr);
    EXPECT_EQ(std::unique_ptr<xmltag_def>(XmlHead("h"))->GetName(), "h");
}

}  // namespace

namespace {

TEST(XmlTree, SwappedTreesChangeDocumentsWholeAndKeepTheirCodeTables)
{
    xmlistream utf("<?xml encoding=\"utf-8\"?><U/>");
    xmlistream basic("<?xml encoding=\"basic\"?><B><C/></B>");
    xmltag* utfRoot = utf.GetRoot();
    xmltag* c = basic.FindPath("/B/C");
    basic >> XmlHead("B");
    utf.SwapTree(basic);
    EXPECT_EQ(utf.GetRoot(), c->GetParent()->GetParent());
    EXPECT_EQ(utf.GetCursor(), c->GetParent());
    EXPECT_EQ(basic.GetRoot(), utfRoot);
    EXPECT_EQ(basic.GetCursor(), utfRoot);
    // The read position of B travels with the tree.
    utf >> XmlFoot();
    EXPECT_FALSE(utf.HasNext("B"));
    // Each document still decodes with its own table.
    utf.FindOrCreate("/x", true, true)->text = "&#xe4;";
    basic.FindOrCreate("/x", true, true)->text = "&#xe4;";
    EXPECT_EQ(XmlCode([&] { utf.DecodeEntities(utf.FindPath("/x")); }), -1);
    EXPECT_EQ(XmlCode([&] { basic.DecodeEntities(basic.FindPath("/x")); }), 18);
}

// Nodes made on one thread and destroyed on another, by threads that end
// while others go on using the tree library.
TEST(XmlTree, TreesCrossThreads)
{
    std::string text = "<R>";
    for (int i = 0; i < 2000; ++i)
        text += "<E n=\"" + std::to_string(i) + "\"><F/></E>";
    text += "</R>";
    std::vector<std::unique_ptr<xmlistream>> made(4);
    std::vector<std::thread> makers;
    for (auto& slot : made)
        makers.emplace_back([&slot, &text] { slot = std::make_unique<xmlistream>(text); });
    for (auto& t : makers)
        t.join();
    for (auto& doc : made) {
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->GetValue("/R/E/n"), "0");
    }
    std::thread destroyer([&made] { made.clear(); });
    destroyer.join();
    xmlistream again(text);
    EXPECT_EQ(again.GetRoot()->FindChild("R")->Children().size(), 2000u);
    EXPECT_EQ(again.ToString(), xmlistream(text).ToString());
}

// Names are handles into one table: a name compares, orders and reads as the
// string it stands for, whichever way it was given.
TEST(XmlNames, ReadCompareAndOrderAsTheirStrings)
{
    const std::vector<std::string> texts{"",
                                         "a",
                                         "ab",
                                         "b",
                                         "B",
                                         std::string("a\0b", 3),
                                         "\xe4pfel",
                                         "z",
                                         "_",
                                         "a.b:c-1",
                                         std::string(40, 'x') + "1",
                                         std::string(40, 'x') + "2",
                                         "x" + std::string(40, 'x') + "1"};
    for (const std::string& a : texts) {
        const xmlname na(a);
        EXPECT_EQ(na.str(), a);
        EXPECT_EQ(na.empty(), a.empty());
        EXPECT_EQ(na.size(), a.size());
        EXPECT_EQ(std::string_view(na), a);
        for (const std::string& b : texts) {
            const xmlname nb(b);
            SCOPED_TRACE(a + " / " + b);
            EXPECT_EQ(na == nb, a == b);
            EXPECT_EQ(na == b, a == b);
            EXPECT_EQ(b == na, a == b);
            EXPECT_EQ(na == std::string_view(b), a == b);
            EXPECT_EQ(na < nb, a < b);
            EXPECT_EQ(na < b, a < b);
            EXPECT_EQ(b < na, b < a);
            EXPECT_EQ(na.compare(b) < 0, a.compare(b) < 0);
            EXPECT_EQ(na.compare(b) == 0, a == b);
            EXPECT_EQ(&na.str() == &nb.str(), a == b) << "one copy per name";
        }
    }
    EXPECT_EQ(xmlname().str(), "");
    EXPECT_EQ(xmlname(), xmlname(""));
}

TEST(XmlNames, RenamingANodeChangesOnlyItsName)
{
    xmltag n(xmltag_def::KindElem, nullptr, "Before");
    const std::string& before = n.GetName();
    n.name = std::string("After");
    EXPECT_EQ(n.GetName(), "After");
    EXPECT_EQ(before, "Before") << "the old name is still there for whoever read it";
    n.name = std::string_view("Third");
    EXPECT_EQ(n.name, "Third");
    n.name = "";
    EXPECT_TRUE(n.name.empty());
    xmltag other(xmltag_def::KindAttr, nullptr, "Third");
    n.name = other.name;
    EXPECT_EQ(&n.GetName(), &other.GetName());
    EXPECT_EQ(std::string("/") + n.name + "/", "/Third/");
}

// Many threads parse documents of the same new names, each in an order of its
// own and more names than a thread's cache holds: equal names from different
// documents are one entry, different ones stay apart, and the table takes
// each name once.
TEST(XmlNames, EqualNamesFromDifferentDocumentsAndThreadsAreOneEntry)
{
    constexpr int kNames = 5000;
    constexpr int kThreads = 6;
    auto nameOf = [](int i) { return "NamesAcrossThreads_" + std::to_string(i); };
    const xmlname known[] = {xmlname("R"), xmlname("v")};  // in the table before the count
    EXPECT_EQ(known[0], "R");
    const size_t countBefore = xmlname::Count();
    std::vector<std::unique_ptr<xmlistream>> docs(kThreads);
    std::vector<std::thread> threads;
    // Steps without a common factor with kNames: every document holds every
    // name once.
    const int steps[kThreads] = {1, 3, 7, 9, 11, 13};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string text = "<R>";
            for (int k = 0; k < kNames; ++k) {
                const int i = t % 2 == 0 ? k : kNames - 1 - k;
                text += "<" + nameOf((i * steps[t]) % kNames) + " v=\"" + std::to_string(i) + "\"/>";
            }
            text += "</R>";
            docs[t] = std::make_unique<xmlistream>(text);
        });
    for (auto& t : threads)
        t.join();
    std::vector<const std::string*> first(kNames, nullptr);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(docs[t]);
        const xmltag* r = docs[t]->GetRoot()->FindChild("R");
        ASSERT_NE(r, nullptr);
        for (const xmltag* c : r->Children()) {
            const std::string& name = c->GetName();
            const int i = std::stoi(name.substr(name.find('_') + 1));
            ASSERT_GE(i, 0);
            ASSERT_LT(i, kNames);
            if (!first[i])
                first[i] = &name;
            EXPECT_EQ(&name, first[i]) << name;
            EXPECT_EQ(name, nameOf(i));
        }
    }
    std::set<const std::string*> distinct(first.begin(), first.end());
    distinct.erase(nullptr);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
    EXPECT_EQ(xmlname::Count() - countBefore, static_cast<size_t>(kNames));
    // Looked up again, from the cache or the table: the same entries.
    for (int i = kNames - 1; i >= 0; --i)
        EXPECT_EQ(&xmlname(nameOf(i)).str(), first[i]);
}

// Names from outside (requests, device answers, files) cannot grow the table
// without end: documents of ever new names fill it to its bound and no
// further.  A name that then finds no room is held by the nodes that carry it
// (a copied node shares it), reads, compares, orders and is found as any
// other, and is gone with the last of them; a name of the table stays one
// entry.  The child process keeps the full table from the other tests.
int FillTheTableOfNames()
{
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    };
    // Elements <prefix i> with an attribute a<prefix i>.
    auto document = [](const std::string& prefix, int count) {
        std::string text = "<R>";
        for (int i = 0; i < count; ++i)
            text += "<" + prefix + std::to_string(i) + " a" + prefix + std::to_string(i) + "=\"" + std::to_string(i)
                + "\"/>";
        return text + "</R>";
    };
    const xmlname known("KnownBeforeTheTableFills");
    const size_t heldBefore = xmlname::HeldCount();
    for (int round = 0; round < 5; ++round) {  // 100 000 new names
        xmlistream doc(document("Fill" + std::to_string(round) + "_", 10000));
        check(xmlname::Count() <= xmlname::kMaxNames,
              "round " + std::to_string(round) + ": " + std::to_string(xmlname::Count()) + " names in the table");
    }
    check(xmlname::Count() == xmlname::kMaxNames, "the table is full");
    check(xmlname::HeldCount() == heldBefore, "no name of a dropped document is held");

    auto doc = std::make_unique<xmlistream>(document("Held_", 2000));
    check(xmlname::Count() == xmlname::kMaxNames, "a full table takes no further name");
    check(xmlname::HeldCount() == heldBefore + 4000, "a parsed name is held by its node");
    const xmltag* r = doc->GetRoot()->FindChild("R");
    check(r && r->Children().size() == 2000, "the document's elements");
    if (r) {
        const xmltag* e = r->FindChild("Held_1234");
        check(e && e->GetName() == "Held_1234" && e->FindChild("aHeld_1234")
                  && e->FindChild("aHeld_1234")->text == "1234",
              "a held name is found by its text");
        check(r->Children()[7]->GetName() == "Held_7", "document order");
        check(NamesByName(*r).rfind("Held_0,Held_1,Held_10,Held_100,", 0) == 0, "name order");
    }
    check(doc->ToString().find("<Held_1999 aHeld_1999=\"1999\"/>") != std::string::npos, "written back");
    const xmlname a("Held_7"), b("Held_7"), c("Held_8");
    check(a == b && b == a && !(a == c) && a < c && a == "Held_7" && (a <=> b) == 0,
          "held names compare as their texts");
    check(xmlname("KnownBeforeTheTableFills") == known && &xmlname("KnownBeforeTheTableFills").str() == &known.str(),
          "a name of the table is one entry");
    check(!(xmlname("KnownBeforeTheTableFills") == xmlname("NotInTheTable")), "table and held names differ");
    const size_t heldWithDocument = xmlname::HeldCount();
    {
        xmlistream copy(*doc);
        check(xmlname::HeldCount() == heldWithDocument, "a copy shares the held names");
        doc.reset();
        const xmltag* cr = copy.GetRoot()->FindChild("R");
        check(cr && cr->FindChild("Held_1999") && cr->FindChild("Held_1999")->FindChild("aHeld_1999"),
              "the copy's names outlive the original");
    }
    check(xmlname::HeldCount() == heldBefore + 3, "the names of the dropped documents are gone");
    for (const std::string& failure : failures)
        std::fprintf(stderr, "%s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

TEST(XmlNamesDeathTest, TheTableStaysWithinItsBoundAndNamesBeyondGoWithTheirNodes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(FillTheTableOfNames()), testing::ExitedWithCode(0), "");
}

// Byte-wise order of names with bytes above 0x7F, prefixes and names longer
// than a string keeps in place, in a walked and an indexed family: the
// children by name and the look-ups are those of std::string names.
TEST(XmlNames, ChildOrderAndLookupFollowTheBytesOfTheNames)
{
    const std::vector<std::string> names{"b",
                                         "\xe4",
                                         "a",
                                         "ab",
                                         "B",
                                         "a",
                                         "_x",
                                         "Zeta",
                                         "LongerThanFifteenA",
                                         "LongerThanFifteen",
                                         "LongerThanFifteenB",
                                         "\xc4",
                                         "ab"};
    ASSERT_GT(names.size(), xmlchildmap::kWalked);
    for (const size_t family : {size_t{5}, names.size()}) {
        SCOPED_TRACE(family);
        xmltag n(xmltag_def::KindElem, nullptr, "N");
        std::vector<std::string> expected(names.begin(), names.begin() + static_cast<long>(family));
        std::stable_sort(expected.begin(), expected.end());
        for (size_t i = 0; i < family; ++i)
            Add(n, xmltag_def::KindElem, names[i]);
        std::string byName;
        for (const std::string& e : expected)
            byName += e + ",";
        EXPECT_EQ(NamesByName(n), byName);
        for (const std::string& e : expected) {
            ASSERT_NE(n.FindChild(e), nullptr) << e;
            EXPECT_EQ(n.FindChild(e)->GetName(), e);
            EXPECT_EQ(n.ChildrenByName().count(e),
                      static_cast<size_t>(std::count(expected.begin(), expected.end(), e)));
        }
        EXPECT_EQ(n.FindChild("LongerThanFifteenC"), nullptr);
        EXPECT_EQ(n.FindChild("\xe5"), nullptr);
        EXPECT_EQ(n.FindChild("A"), nullptr);
    }
}

}  // namespace
