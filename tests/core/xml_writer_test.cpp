#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/xml.h"
#include "tests/core/xml_test_util.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace {

std::string ReadGolden(const std::string& name)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/tests/core/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XmlWriter, EscapeTableOfAllBytes)
{
    xmlostream w;
    std::string table;
    const char* hex = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        table += hex[b >> 4];
        table += hex[b & 15];
        table += ' ';
        table += w.Escape(std::string(1, static_cast<char>(b)));
        table += '\n';
    }
    std::string golden = ReadGolden("xml_escape_table.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(table, golden);
    // Replacements are not escaped again.
    EXPECT_EQ(w.Escape("a&amp;\xe4"), "a&amp;amp;&#xe4;");
}

TEST(XmlWriter, ItemsValuesAndDeclarationByteExact)
{
    xmlostream w("\r\n", " ");
    w << XmlHead("A") << XmlAttr("x") << 1               // attribute on the pending tag
      << XmlHead("B") << XmlAttr("_") << 2 << XmlFoot()  // empty element
      << XmlElem("E") << std::string("text")             // element value, closed at once
      << XmlHead("C") << "v<&>\"'\n"
      << XmlFoot()  // value one level deeper
      << XmlHead("D") << XmlAttr("b") << true << XmlAttr("n") << -5 << XmlFoot()
      << new xmltag_def(xmltag_def::KindNop, "ignored") << XmlFoot();
    EXPECT_EQ(w.GetText(true),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
              "<A x=\"1\">\r\n"
              " <B _=\"2\"/>\r\n"
              " <E>\r\n"
              "  text\r\n"
              " </E>\r\n"
              " <C>\r\n"
              "  v&lt;&amp;&gt;&quot;&apos;&#xa;\r\n"
              " </C>\r\n"
              " <D b=\"1\" n=\"-5\"/>\r\n"
              "</A>\r\n");

    xmlostream flat("\n", "");
    flat << XmlHead("A") << XmlHead("B") << XmlFoot() << XmlHead("C") << "x" << XmlFoot() << XmlFoot();
    EXPECT_EQ(flat.GetText(false), "<A>\n<B/>\n<C>\nx\n</C>\n</A>\n");
    // A foot while an attribute is still open ends the tag with ">".
    xmlostream odd("\n", " ");
    odd << XmlHead("A") << XmlAttr("x") << XmlFoot() << XmlFoot();
    EXPECT_EQ(odd.GetText(false), "<A x>\n</A>\n");
    // A foot with nothing open does nothing.
    xmlostream none;
    none << XmlFoot();
    EXPECT_EQ(none.GetText(true), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n");
}

TEST(XmlWriter, RefusalsLeaveTheWriterAsItWas)
{
    xmlostream w("\n", " ");
    EXPECT_EQ(XmlCode([&] { w << "v"; }), 1);
    w << XmlHead("A");
    for (int kind : {0, 5, 6})
        EXPECT_EQ(XmlCode([&] { w << new xmltag_def(kind, "k"); }), 2) << kind;
    EXPECT_EQ(XmlCode([&] { w.GetText(false); }), 3);
    EXPECT_EQ(XmlCode([&] { w.SetEncoding("ISO-8859-1"); }), 19);
    w << XmlFoot();
    EXPECT_EQ(w.GetText(false), "<A/>\n");
    xmlostream u("\n", " ");
    u.SetEncoding("UTF-8");
    EXPECT_EQ(u.GetText(true), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_EQ(u.Escape("\xe4\x01"), "&#xe4;&#x1;");
}

TEST(XmlWriter, TreeSerialisation)
{
    xmlistream doc("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><!-- head -->"
                   "<Root b=\"2\" a=\"1\"><Z/><Y k=\"&#xe4;\"/><!--x-->text</Root>");
    std::string s;
    doc >> XmlHead("Root") >> XmlAttr("m") >> s >> XmlFoot();  // leaves a placeholder
    doc.Rewind();
    // Element text is written after the child elements, one level deeper;
    // comments are not written; the placeholder is.
    EXPECT_EQ(doc.ToString(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<Root b=\"2\" a=\"1\">\n"
              " <Z/>\n"
              " <Y k=\"&#xe4;\"/>\n"
              " <m/>\n"
              " text\n"
              "</Root>\n");
    // The document element is never the declaration, even when it sorts first.
    xmlistream late("<?xml version=\"1.0\"?><zeta q=\"1\"/>");
    EXPECT_EQ(late.ToString(), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<zeta q=\"1\"/>\n");
    // WriteDocument from the cursor writes the cursor's first child in name order.
    late >> XmlHead("zeta");
    EXPECT_EQ(late.ToString(), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<q/>\n");
    xmlostream w("\n", " ");
    xmlistream::WriteTag(w, nullptr);
    xmlistream::WriteChild(w, doc.Find("Root"));
    EXPECT_EQ(w.GetText(false), doc.ToString().substr(doc.ToString().find('\n') + 1));
}

TEST(XmlWriter, WholeDocumentsAreHandedOverWithTheirDeclaration)
{
    xmlistream doc("<R a=\"1\"><S/></R>");
    xmltag* r = doc.FindPath("/R");
    // An attribute added after an element still goes into the start tag.
    auto* late = new xmltag(xmltag_def::KindAttr, r, "z");
    late->text = "&";
    r->AddChild(late);
    xmlostream plain("\r\n", " ");
    xmlistream::WriteTag(plain, r);
    EXPECT_EQ(plain.GetText(false), "<R a=\"1\" z=\"&amp;\">\r\n <S/>\r\n</R>\r\n");
    xmlostream whole("\r\n", " ");
    whole.WriteDeclaration();
    xmlistream::WriteTag(whole, r);
    EXPECT_EQ(whole.TakeText(), plain.GetText(true));
    EXPECT_EQ(whole.TakeText(), "");
    // Only a writer that has written nothing takes the declaration; open
    // items refuse the hand-over.
    xmlostream used("\n", " ");
    used << XmlHead("A");
    EXPECT_EQ(XmlCode([&] { used.WriteDeclaration(); }), 1);
    EXPECT_EQ(XmlCode([&] { used.TakeText(); }), 3);
    used << XmlFoot();
    EXPECT_EQ(used.TakeText(), "<A/>\n");
}

// The text of an element comes back as it was read, escaped as values are
// (markup signs, line breaks, control bytes, Latin-1 letters), also inside
// an element without children and in an element with attributes.
TEST(XmlWriter, ElementTextIsWrittenEscapedAndReadsBackAsItWas)
{
    const std::string texts[] = {"on", "a < b & c > \"d\" 'e'", "\xe4\xf6\xfc \xdf", "line\r\nbreak\ttab\x01", "x"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        xmlistream doc;
        auto* top = new xmltag(xmltag_def::KindElem, doc.GetRoot(), "Kept");
        doc.GetRoot()->AddChild(top);
        auto* attr = new xmltag(xmltag_def::KindAttr, top, "ind");
        attr->text = "1";
        top->AddChild(attr);
        auto* value = new xmltag(xmltag_def::KindElem, top, "Value");
        value->text = text;
        top->AddChild(value);
        auto* alone = new xmltag(xmltag_def::KindElem, doc.GetRoot(), "Alone");
        alone->text = text;
        xmlostream out("\r\n", " ");
        xmlistream::WriteTag(out, top);
        xmlistream::WriteTag(out, alone);
        const std::string written = out.GetText(true);
        delete alone;
        EXPECT_EQ(written.find('\xe4'), std::string::npos) << written;  // ISO-8859-1 letters as references
        xmlistream back(written);
        ASSERT_NE(back.FindPath("/Kept/Value"), nullptr) << written;
        EXPECT_EQ(back.FindPath("/Kept/Value")->text, text) << written;
        EXPECT_EQ(back.FindPath("/Kept/ind")->text, "1") << written;
        EXPECT_EQ(back.FindPath("/Alone")->text, text) << written;
    }
}

TEST(XmlWriter, IsEqual)
{
    xmlistream empty1, empty2;
    xmlistream commentOnly("<!-- c -->");
    EXPECT_TRUE(empty1.IsEqual(empty2));
    EXPECT_FALSE(empty1.IsEqual(xmlistream("<A/>")));
    EXPECT_FALSE(xmlistream("<A/>").IsEqual(empty1));
    EXPECT_TRUE(xmlistream("<A x=\"1\">t</A>").IsEqual(xmlistream("<A  x = \"1\" ><!-- c -->t</A>")));
    EXPECT_FALSE(xmlistream("<A x=\"1\">t</A>").IsEqual(xmlistream("<A x=\"1\"/>")));  // the text counts
    EXPECT_FALSE(xmlistream("<A><B n=\"1\"/><B n=\"2\"/></A>").IsEqual(xmlistream("<A><B n=\"2\"/><B n=\"1\"/></A>")));
    EXPECT_FALSE(commentOnly.IsEqual(empty1));
}

// Random trees: names from the name characters, attribute values of any byte
// but zero (the text ends at a zero byte).
class TreeGen {
public:
    explicit TreeGen(unsigned seed) : rng(seed) { }

    std::string Name()
    {
        static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.-:0123456789";
        std::string n;
        do {
            n.clear();
            int len = Int(1, 6);
            for (int i = 0; i < len; ++i)
                n += chars[Int(0, static_cast<int>(chars.size()) - 1)];
        } while (n == "xml");  // an element "xml" with "encoding" would act as a declaration
        return n;
    }

    std::string Value()
    {
        std::string v;
        int len = Int(0, 12);
        for (int i = 0; i < len; ++i)
            v += static_cast<char>(Int(1, 255));
        return v;
    }

    // An element's text as the reader leaves it: no blank at either end,
    // none doubled.
    std::string Text()
    {
        std::string t = Value();
        for (char& c : t)
            if (c == ' ')
                c = '_';
        if (t.size() > 2)
            t[t.size() / 2] = ' ';
        return t;
    }

    void Fill(xmltag* node, int depth)
    {
        int attrs = Int(0, 4);
        for (int i = 0; i < attrs; ++i) {
            auto* a = new xmltag(xmltag_def::KindAttr, node, Name());
            a->text = Value();
            node->AddChild(a);
        }
        int elems = depth < 4 ? Int(0, 4) : 0;
        for (int i = 0; i < elems; ++i) {
            auto* e = new xmltag(xmltag_def::KindElem, node, Name());
            if (Int(0, 2) == 0)
                e->text = Text();
            node->AddChild(e);
            Fill(e, depth + 1);
        }
    }

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

private:
    std::mt19937 rng;
};

TEST(XmlWriter, RandomTreesRoundTrip)
{
    TreeGen gen(20240611);
    for (int round = 0; round < 100; ++round) {
        xmlistream doc;
        auto* top = new xmltag(xmltag_def::KindElem, doc.GetRoot(), gen.Name());
        doc.GetRoot()->AddChild(top);
        gen.Fill(top, 0);
        std::string text = doc.ToString();
        xmlistream back;
        ASSERT_NO_THROW(back.Parse(text)) << text;
        ASSERT_TRUE(doc.IsEqual(back)) << text;
        EXPECT_EQ(XmlDump(back.FindPath("/" + top->GetName())), XmlDump(top)) << text;
        // Through the line-wise reader as well: line breaks in values are references.
        std::istringstream in(text);
        xmlistream lines(in);
        ASSERT_EQ(XmlDump(lines.FindPath("/" + top->GetName())), XmlDump(top)) << text;
    }
}

// A writer with a sink hands out the text a writer without one holds, in
// pieces of exactly the size asked for but the last, from trees and items
// alike; what it has handed out it no longer holds.
TEST(XmlWriter, ASinkTakesTheTextInPiecesOfItsSize)
{
    struct Pieces : xmlsink {
        void Put(std::string_view piece) override { pieces.emplace_back(piece); }
        std::vector<std::string> pieces;
    };
    TreeGen gen(20261216);
    for (int round = 0; round < 20; ++round) {
        xmlistream doc;
        auto* top = new xmltag(xmltag_def::KindElem, doc.GetRoot(), gen.Name());
        doc.GetRoot()->AddChild(top);
        gen.Fill(top, 0);
        auto write = [&](xmlostream& w) {
            w.WriteDeclaration();
            w << XmlHead("Items") << XmlAttr("a") << "&1" << XmlElem("E") << "value" << XmlHead("H") << "text";
            xmlistream::WriteTag(w, top);
            w << XmlFoot() << XmlFoot();
            xmlistream::WriteTag(w, top);
        };
        xmlostream whole("\r\n", " ");
        write(whole);
        const std::string expected = whole.TakeText();
        for (size_t size :
             {size_t(1), size_t(2), size_t(7), size_t(64), expected.size() - 1, expected.size(), expected.size() + 1}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(size));
            Pieces sink;
            xmlostream w("\r\n", " ");
            w.SetSink(&sink, size);
            write(w);
            EXPECT_LT(w.GetText(false).size(), size);
            w.Flush();
            EXPECT_EQ(w.GetText(false), "");
            std::string joined;
            for (size_t i = 0; i < sink.pieces.size(); ++i) {
                if (i + 1 < sink.pieces.size()) {
                    ASSERT_EQ(sink.pieces[i].size(), size) << "piece " << i;
                }
                ASSERT_FALSE(sink.pieces[i].empty());
                joined += sink.pieces[i];
            }
            EXPECT_EQ(joined, expected);
            EXPECT_LE(sink.pieces.back().size(), size);
        }
    }
    // Open items refuse the flush; without a sink it hands out nothing.
    xmlostream open("\n", " ");
    open << XmlHead("A");
    EXPECT_EQ(XmlCode([&] { open.Flush(); }), 3);
    open << XmlFoot();
    open.Flush();
    EXPECT_EQ(open.GetText(false), "<A/>\n");
}

TEST(XmlException, CodesAndTexts)
{
    const std::pair<int, const char*> table[] = {
        {0, "unknown error"},
        {1, "unexpected value"},
        {2, "unexpected tag"},
        {3, "xml structure includes unclosed tags"},
        {4, "xml document contains nested brackets"},
        {5, "unexpected close bracket"},
        {6, "sub tags on nameless tag"},
        {7, "nameless head"},
        {8, "nameless foot"},
        {9, "close bracket expected"},
        {10, "renaming tag"},
        {11, "foot tag expected"},
        {12, "current tag undershoots root"},
        {13, "unexpected end of document"},
        {14, "quote expected"},
        {15, "specified tag expected"},
        {16, "bad tag/value sequence"},
        {17, "entity error ('&' without ';')"},
        {18, "unknown entity"},
        {19, "unknown code table"},
        {20, "unknown error"},
        {42, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& [code, text] : table)
        EXPECT_STREQ(xmlexception(code, "ctx").what(), text) << code;
    // Thrown by value, caught by reference as a standard exception too.
    try {
        xmlistream doc("<A>&bogus;</A>");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "unknown entity");
        EXPECT_EQ(dynamic_cast<const xmlexception&>(e).GetContext(), "bogus");
    }
}

}  // namespace
