/*
 * Feeds XML text to xmlistream and compares the tree, the values read or the code of the
 * xmlexception with what is expected. XmlDump turns a tree into one line of text, and XmlCode
 * turns a call into the code it throws, or -1 if it throws nothing. Many cases rest on loading in
 * two steps: the whole text is read into a tree first, and only then are the references in it
 * decoded, so a syntax error and a decoding error leave different trees behind. The later tests
 * work on a loaded tree, either through a cursor that remembers its place among children of one
 * name, or through slash-separated paths.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/xml.h"
#include "tests/core/xml_test_util.h"

namespace {

// On success only the dump is compared, on failure only code and context. A failing case that
// leaves context out therefore demands an empty context from the exception.
struct ParseCase {
    const char* name;
    std::string input;
    std::string dump;  // tree after a successful parse
    int code;          // -1: parses; else the xmlexception code
    const char* context = "";
};

// In a dump, @ marks an attribute, ! a comment and ? a declaration or processing instruction; text
// follows its element's name in quotes, and attributes and children stand in parentheses. So an A
// with attribute x and a child B gives A(@x="1" B). An empty dump with code -1 means that the
// parse succeeded but kept nothing, as when the text starts with something other than an item.
const ParseCase kParseCases[] = {
    {"empty", "", "", -1},
    {"one element", "<A/>", "A", -1},
    {"single-quoted value", "<A x=\"1\" b='2'/>", "", 4},
    {"attribute values", "<A x=\"1\" y = \"a b\tc\" z=v.1 w/>", "A(@x=\"1\" @y=\"a b\tc\" @z=\"v.1\" @w=\"\")", -1},
    {"quoted line break kept", "<A x=\"a\nb\"/>", "A(@x=\"a\nb\")", -1},
    {"duplicate attributes kept", "<A x=\"1\" x=\"2\"/>", "A(@x=\"1\" @x=\"2\")", -1},
    {"text whitespace", "<A>  a \t b\n\nc  </A>", "A\"a b c\"", -1},
    {"child then text", "<A><B/> text </A>", "A(B)\"text\"", -1},
    {"text then child", "<A>text<B/></A>", "", 16},
    {"text then comment", "<A>text<!-- c --></A>", "", 16},
    {"closing tag of another name", "<A><B></C></A>", "A(B)", -1},
    {"nameless closing tag", "<A></ ></A>", "", 8},
    {"closing tag not closed", "<A></A <B/>", "", 4},
    {"nested brackets", "<A <B/>>", "", 4},
    {"unclosed start tag", "<A x=\"1\"", "", 4},
    {"unclosed quote", "<A x=\"1/>", "", 14},
    {"end inside element", "<A><B/>", "", 16},
    {"top-level text ends the parse", "junk<A/>", "", -1},
    {"text after the element is ignored", "<A/>junk<B/>", "A", -1},
    {"doctype ends the parse", "<!DOCTYPE x><A/>", "", -1},
    {"top-level closing tag ends the parse", "<A/></A><B/>", "A", -1},
    {"several top-level elements", "<A/><B/>", "A B", -1},
    {"declaration", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><A/>",
     "?xml(@version=\"1.0\" @encoding=\"iso-8859-1\") A", -1},
    {"declaration utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><A x=\"&#xe4;\"/>",
     "?xml(@version=\"1.0\" @encoding=\"utf-8\") A(@x=\"\xe4\")", -1},
    {"declaration basic refuses references", "<?xml encoding=\"basic\"?><A x=\"&#xe4;\"/>", "", 18, "#xe4"},
    {"the top-level declaration is selected again after each item",
     "<?xml encoding=\"basic\"?><a><?xml encoding=\"utf-8\"?></a><b x=\"&#xe4;\"/>", "", 18, "#xe4"},
    {"unknown code table", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><A/>", "", 19},
    {"a declaration after the text still selects its table", "<A x=\"&#xe4;\"/><?xml encoding=\"basic\"?>", "", 18,
     "#xe4"},
    {"declaration without end", "<?xml version=\"1.0\"><A/>", "", 4},
    {"processing instruction", "<?pi a?><A/>", "?pi(@a=\"\") A", -1},
    {"comment", "<!-- a -- b --><A><!--x--><B/></A>", "! A(! B)", -1},
    {"comment never closed", "<A><!-- never", "", 13},
    {"entities", "<A x=\"&lt;&amp;&gt;&quot;&apos;\">&amp;lt;</A>", "A(@x=\"<&>\"'\")\"&lt;\"", -1},
    {"character references", "<A x=\"&#xa;&#x0a;&#x9;&#xff;&#xa1;\"/>", "A(@x=\"\n\n\t\xff\xa1\")", -1},
    {"upper-case hexadecimal", "<A x=\"&#xE4;\"/>", "", 18, "#xE4"},
    {"decimal reference", "<A x=\"&#228;\"/>", "", 18, "#228"},
    {"soft hyphen has no reference", "<A x=\"&#xad;\"/>", "", 18, "#xad"},
    {"named entity beyond the five", "<A>&nbsp;</A>", "", 18, "nbsp"},
    {"lone ampersand before a semicolon", "<A x=\"a & b; c\"/>", "", 18, " b"},
    {"ampersand without semicolon", "<A x=\"a & b\"/>", "", 17},
    // Decoding reports the failure met first in name order, whatever the
    // document order.
    {"the first failure in name order", "<A><b x=\"&amp\"/><a y=\"&zz;\"/></A>", "", 18, "zz"},
    {"an element's text fails before its children", "<A><x y=\"&amp\"/>&q;</A>", "", 18, "q"},
    {"entity in text after a child", "<A><B/>x &amp; y</A>", "A(B)\"x & y\"", -1},
    {"names may start with digits", "<1a.b-c:d _9=\"\"/>", "1a.b-c:d(@_9=\"\")", -1},
    {"raw high bytes", "<A x=\"\xe4\x80\"/>", "A(@x=\"\xe4\x80\")", -1},
    {"zero byte ends the text", std::string("<A/>\0<B/>", 9), "A", -1},
    {"blanks inside tokens", "<A>< /A>", "A", -1},
};

class XmlParseCase : public ::testing::TestWithParam<ParseCase> { };

TEST_P(XmlParseCase, TreeOrError)
{
    const ParseCase& c = GetParam();
    xmlistream doc;
    try {
        doc.Parse(c.input);
        // Reached only if nothing was thrown; a case that expected an error fails here and prints
        // the tree it got instead.
        EXPECT_EQ(c.code, -1) << "parsed: " << XmlDump(doc.GetRoot());
        EXPECT_EQ(XmlDump(doc.GetRoot()), c.dump);
    } catch (const xmlexception& e) {
        // A case that should parse has -1 here, so an unexpected exception shows up as a mismatch
        // with its message.
        EXPECT_EQ(e.GetCode(), c.code) << e.what();
        EXPECT_EQ(e.GetContext(), c.context);
        // The cursor must not be left inside an element that the failed parse has dropped.
        EXPECT_EQ(doc.GetCursor(), doc.GetRoot());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlParseCase, ::testing::ValuesIn(kParseCases), [](const auto& info) {
    // GoogleTest wants test names of letters, digits and underscores, so "one element" becomes
    // one_element. Names must stay unique after this replacement: two that differ only in
    // punctuation would clash. The cast in the loop matters because isalnum is undefined for
    // negative char values.
    std::string n;
    for (char ch : std::string(info.param.name))
        n += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

TEST(XmlReader, CursorReadsValuesAndPlaceholders)
{
    xmlistream doc("<R a=\"7\" d=\"2.5\" u=\"-1\" b=\"true\"><E>text</E><E>second</E></R>");
    std::string s, e1, e2, e3, missing;
    // none starts at 5, so the 0 expected below proves that reading a placeholder writes to the
    // variable. b starts as true for the same reason.
    int a = 0, none = 5;
    double d = 0;
    unsigned u = 0;
    bool b = true;
    doc >> XmlHead("R") >> XmlAttr("a") >> a >> XmlAttr("d") >> d >> XmlAttr("u") >> u >> XmlAttr("b") >> b;
    EXPECT_TRUE(doc.HasNext("E"));
    // Asking for the same name again moves on to the next sibling. There are two E elements, so
    // the third request finds none and yields a placeholder with the given default.
    doc >> XmlElem("E") >> e1 >> XmlElem("E") >> e2 >> XmlElem("E", "dflt") >> e3;
    EXPECT_FALSE(doc.HasNext("E"));
    doc >> XmlAttr("none") >> none >> XmlAttr("missing") >> missing >> XmlFoot();
    EXPECT_EQ(a, 7);
    EXPECT_EQ(d, 2.5);
    // A negative number wraps around: -1 becomes 2^32 - 1.
    EXPECT_EQ(u, 4294967295u);
    // The word "true" does not read as true.
    EXPECT_FALSE(b);
    EXPECT_EQ(e1, "text");
    EXPECT_EQ(e2, "second");
    EXPECT_EQ(e3, "dflt");  // a placeholder reads as the item's default
    EXPECT_EQ(none, 0);
    EXPECT_EQ(missing, "");
    EXPECT_EQ(doc.GetCursor(), doc.GetRoot());
    // The placeholders stay in the tree.
    EXPECT_EQ(XmlDump(doc.GetRoot()->FindChild("R")),
              "@a=\"7\" @d=\"2.5\" @u=\"-1\" @b=\"true\" E\"text\" E\"second\" ~E ~none ~missing");
    // Every XmlHead has been matched by an XmlFoot, so the cursor is at the root and cannot go
    // higher.
    EXPECT_EQ(XmlCode([&] { doc >> XmlFoot(); }), 12);
    // Code 0 is an error like the others; success would be -1.
    EXPECT_EQ(XmlCode([&] { doc >> XmlChild(nullptr); }), 0);
    EXPECT_EQ(XmlCode([&] { doc >> new xmltag_def(xmltag_def::KindNop, "x"); }), 2);
    // After a rewind the first child comes back.
    doc.Rewind();
    doc >> XmlHead("R") >> XmlElem("E") >> e1 >> XmlFoot();
    EXPECT_EQ(e1, "text");
}

TEST(XmlReader, NumbersIgnoreTheLocale)
{
    // A number is read as far as the text fits its type: "1e3" is 1 as an integer but 1000 as a
    // double, and "3.75" gives 3. Text without a number gives 0. Integers out of range stop at the
    // limit, so 99999999999 becomes 2147483647 or 4294967295, while -17 as unsigned wraps to 2^32
    // - 17 = 4294967279.
    struct Case {
        const char* text;
        int i;
        unsigned u;
        double d;
    } cases[] = {
        {"  42abc", 42, 42u, 42.0},
        {"-17", -17, 4294967279u, -17.0},
        {"3.75", 3, 3u, 3.75},
        {"x", 0, 0u, 0.0},
        {"", 0, 0u, 0.0},
        {"+8", 8, 8u, 8.0},
        {"99999999999", 2147483647, 4294967295u, 99999999999.0},
        {"1e3", 1, 1u, 1000.0},
    };
    // A locale with a decimal comma must not change what is read.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // The copy is needed because the next setlocale call may overwrite the string that old points
    // to.
    std::string saved = old ? old : "C";
    // Where this locale is not installed, setlocale returns null and changes nothing; the cases
    // then run in the locale already set.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        xmlistream doc("<R v=\"" + std::string(c.text) + "\"/>");
        // No case expects -1 for i or d, so a read that leaves either untouched is noticed.
        int i = -1;
        unsigned u = 1;
        double d = -1;
        doc >> XmlHead("R") >> XmlAttr("v") >> i;
        // The cursor still stands inside R; without the rewind XmlHead would look for another R
        // below it.
        doc.Rewind();
        doc >> XmlHead("R") >> XmlAttr("v") >> u;
        doc.Rewind();
        doc >> XmlHead("R") >> XmlAttr("v") >> d;
        EXPECT_EQ(i, c.i) << c.text;
        EXPECT_EQ(u, c.u) << c.text;
        EXPECT_DOUBLE_EQ(d, c.d) << c.text;
    }
    // The locale belongs to the whole process, so it must be put back for the tests that follow.
    // The loop uses EXPECT and not ASSERT, since a failed ASSERT would return before this line.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(XmlReader, ReadJoinsLinesOfAnyLength)
{
    // One line far longer than any fixed buffer, then more lines.
    std::string longValue(100000, 'v');
    // The blank at the start of the second line keeps x and y apart once the line break is gone.
    std::istringstream in("<A x=\"" + longValue + "\"\n y=\"1\">\n<B/></A>\n");
    xmlistream doc(in);
    EXPECT_EQ(doc.GetValue("/A/x"), longValue);
    EXPECT_EQ(doc.GetValue("/A/y"), "1");
    EXPECT_NE(doc.FindPath("/A/B"), nullptr);

    // Line breaks are dropped, so a name continued on the next line is joined.
    std::istringstream split("<A\nx=\"1\"/>");
    // The joined text starts with the name Ax followed directly by an equals sign, which is a
    // syntax error.
    EXPECT_EQ(XmlCode([&] { xmlistream d(split); }), 4);
    // A line feed written as a reference survives a line-wise read.
    std::istringstream ref("<A x=\"a&#xa;b\"/>\n");
    // The reference is decoded only after the lines have been joined, so its line feed is not
    // dropped.
    EXPECT_EQ(xmlistream(ref).GetValue("/A/x"), "a\nb");
}

TEST(XmlReader, EntityDecodingIsLinear)
{
    // 200000 entities decode in one pass; a quadratic decoder takes minutes.
    std::string body;
    for (int i = 0; i < 200000; ++i)
        body += "&amp;x";
    xmlistream doc("<A v=\"" + body + "\"/>");
    const std::string& v = doc.GetValue("/A/v");
    // Each six-character piece of the input shrinks to two characters: 200000 * 2 = 400000.
    ASSERT_EQ(v.size(), 400000u);
    EXPECT_EQ(v.substr(0, 4), "&x&x");
}

TEST(XmlReader, AFailedDecodingLeavesTheTextsAfterTheFailureRaw)
{
    // Document order c, a, b; name order a, b, c: a is decoded, b fails, c
    // stays as it was read.
    xmlistream doc;
    EXPECT_EQ(XmlCode([&] { doc.Parse("<A><c z=\"&gt;\"/><a x=\"&lt;\"/><b y=\"&zz;\"/></A>"); }), 18);
    EXPECT_EQ(doc.GetValue("/A/a/x"), "<");
    EXPECT_EQ(doc.GetValue("/A/b/y"), "&zz;");
    EXPECT_EQ(doc.GetValue("/A/c/z"), "&gt;");

    // A syntax error leaves every text of what was read raw.
    EXPECT_EQ(XmlCode([&] { doc.Parse("<A x=\"&lt;&#xe4;\"/><B y=\"1\""); }), 4);
    // A was complete before the error in B, so it stays in the tree, but decoding never began:
    // even the valid references are still as written.
    EXPECT_EQ(doc.GetValue("/A/x"), "&lt;&#xe4;");
}

// An element takes its attributes and children when it ends: a failure
// inside open elements drops them with every child read so far (also a
// declaration whose table is unknown), and keeps the top-level items read
// before it.
TEST(XmlReader, AFailureInsideOpenElementsKeepsTheItemsReadBefore)
{
    // Twenty finished children inside R. They vanish with R when the text breaks off before its
    // closing tag, and are all kept when the tag is there.
    std::string family = "<R>";
    for (int i = 0; i < 20; ++i)
        family += "<E n=\"" + std::to_string(i) + "\"><F/></E>";
    const struct {
        std::string input;
        int code;
        std::string left;
    } cases[] = {
        {"<A x=\"1\"><B/></A><C y=\"2\"><D z=\"3\"><E", 4, "A(@x=\"1\" B)"},
        {"<A/><B><C a=\"1\" b=\"2\"/><D><E f=\"3\"/>", 16, "A"},
        {"<A/><B c=\"1\"><?xml encoding=\"koi8-r\"?></B>", 19, "A"},
        {"<A/>" + family + "<G", 4, "A"},
        {"<A/>" + family + "</R>", -1,
         "A R(" +
             [] {
                 // Builds the expected dump of the family, with a blank before each element but
                 // the first.
                 std::string e;
                 for (int i = 0; i < 20; ++i)
                     e += std::string(i ? " " : "") + "E(@n=\"" + std::to_string(i) + "\" F)";
                 return e;
             }()
             + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Old appears in no expected dump, so the cases also show that a failed parse discards the
        // previous tree.
        xmlistream doc("<Old/>");
        EXPECT_EQ(XmlCode([&] { doc.Parse(c.input); }), c.code);
        EXPECT_EQ(XmlDump(doc.GetRoot()), c.left);
        EXPECT_EQ(doc.GetCursor(), doc.GetRoot());
    }
}

TEST(XmlReader, DeepNestingIsRefused)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ(XmlCode([&] { xmlistream d(deep); }), 16);
    // A hundred levels, all closed, must still load, so a nesting limit may not be set below that.
    std::string ok;
    for (int i = 0; i < 100; ++i)
        ok += "<a>";
    for (int i = 0; i < 100; ++i)
        ok += "</a>";
    EXPECT_NO_THROW(xmlistream d(ok));
}

TEST(XmlReader, PathsFindCreateAndCopy)
{
    xmlistream doc("<P><D Name=\"x\"><V _=\"1\"/></D></P>");
    EXPECT_EQ(doc.GetValue("/P/D/V/_"), "1");
    EXPECT_EQ(doc.GetValue("/P/Missing/V/_"), "");
    // The GetValue call for the missing path above must not have created anything.
    EXPECT_EQ(doc.FindPath("/P/Missing"), nullptr);
    // A path has to begin with a slash.
    EXPECT_EQ(doc.FindPath("P/D"), nullptr);
    // The last flag forbids creating, so not even the missing N on the way to M is added; the dump
    // that follows confirms it.
    EXPECT_EQ(doc.FindOrCreate("/P/N/M", true, false), nullptr);
    EXPECT_EQ(XmlDump(doc.GetRoot()), "P(D(@Name=\"x\" V(@_=\"1\")))");

    // With creation allowed both missing steps are made: N as an element, and M as an attribute
    // because it is the last step and the first flag asks for one.
    xmltag* m = doc.SetValue("/P/N/M", "v", true, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetKind(), xmltag_def::KindAttr);
    EXPECT_EQ(m->GetParent()->GetKind(), xmltag_def::KindElem);
    EXPECT_EQ(doc.SetValue("/P/Q", "v", false, false), nullptr);

    xmlistream src("<S a=\"1\"><C/></S>");
    // A target must end in a slash, naming the node that receives the copies; without it the call
    // is refused and the tree stays as it was.
    EXPECT_FALSE(doc.InsertCopy("/P/D", src, true));
    EXPECT_TRUE(doc.InsertCopy("/P/", src, true));
    EXPECT_EQ(XmlDump(doc.FindPath("/P")), "D(@Name=\"x\" V(@_=\"1\")) N(@M=\"v\") S(@a=\"1\" C)");
    // Copying into the same document replaces the target's children with a
    // copy of the source's, not with nothing.
    EXPECT_TRUE(doc.InsertCopy("/", doc, true));
    EXPECT_EQ(XmlDump(doc.FindPath("/P")), "D(@Name=\"x\" V(@_=\"1\")) N(@M=\"v\") S(@a=\"1\" C)");
}

TEST(XmlReader, RemovingNodesKeepsCursorAndPositionsValid)
{
    xmlistream doc("<R><E n=\"1\"/><E n=\"2\"/><E n=\"3\"/><F/></R>");
    std::string n;
    doc >> XmlHead("R") >> XmlHead("E") >> XmlAttr("n") >> n >> XmlFoot();
    ASSERT_EQ(n, "1");
    // The read position of "E" now points at the second E: remove it.
    xmltag* r = doc.GetCursor();
    // Children are sorted by name and those of equal name keep their order, so lower_bound finds
    // the E with n="1" and the next entry is the one with n="2".
    auto it = r->ChildrenByName().lower_bound("E");
    ++it;
    EXPECT_TRUE(doc.Remove(it->second, true));
    doc >> XmlHead("E") >> XmlAttr("n") >> n >> XmlFoot();
    // The read position moved on to the third E when the second was removed.
    EXPECT_EQ(n, "3");
    // Removing the subtree that holds the cursor puts the cursor on its parent.
    doc >> XmlHead("F");
    xmltag* f = doc.GetCursor();
    EXPECT_TRUE(doc.Remove(f, true));
    EXPECT_EQ(doc.GetCursor(), r);
    EXPECT_FALSE(doc.Remove(doc.GetRoot(), true));
    // Clear forgets positions; reading again starts from the first child.
    r->Clear(true);
    // With no children left HasNext is false, yet NextChild returns a placeholder and not null.
    EXPECT_FALSE(r->HasNext("E"));
    EXPECT_EQ(r->NextChild("E")->GetKind(), xmltag_def::KindPlaceholder);
}

TEST(XmlReader, CopiesAreDeepAndIndependent)
{
    xmlistream a("<R x=\"1\"><C/></R>");
    xmlistream b(a);
    xmlistream c;
    c = a;
    // Both copies exist before this change, so a shared node would show up as "2" in b or c.
    a.SetValue("/R/x", "2", true, false);
    EXPECT_EQ(b.GetValue("/R/x"), "1");
    EXPECT_EQ(c.GetValue("/R/x"), "1");
    // The given node becomes the root of the new document, so paths in it start below R: /x and
    // not /R/x.
    xmlistream fromNode(a.FindPath("/R"));
    EXPECT_EQ(fromNode.GetRoot()->GetName(), "R");
    EXPECT_EQ(fromNode.GetValue("/x"), "2");
    EXPECT_EQ(XmlCode([&] { a.SetEncoding("latin-9"); }), 19);
    // Encoding names are matched without regard to case.
    EXPECT_NO_THROW(a.SetEncoding("Iso-8859-1"));
}

}  // namespace
