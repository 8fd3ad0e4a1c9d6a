/*
 * Parses small XML answers into error frames and checks the code, text, context fields and nested
 * frames that result. Generated answers probe the limits on nesting depth and frame count, beyond
 * which reading fails and leaves only a code. Further tests cover the text dump, deep copies and
 * the handling of the answer name. The last one walks the table of error texts to its end marker
 * and samples the lookup built on it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/errorframe.h"
#include "core/xml.h"

namespace {

// Reads an answer the way the console does: parse, enter "Error", read.
ErrorFrame ReadAnswer(const std::string& xml, bool* readable = nullptr)
{
    xmlistream doc(xml);
    doc >> XmlHead("Error");
    // The 0 given here remains the code when the answer has no ErrNo child, as in the row with
    // Zeta and Alpha.
    ErrorFrame f(0, "OK");
    bool ok = f.ReadXml(doc);
    // The frame is returned even if reading failed, because it then carries the code of the
    // failure. A caller that needs to tell the cases apart passes readable.
    if (readable)
        *readable = ok;
    return f;
}

struct NestedExpect {
    std::string name;
    int32_t errNo;
    std::string errText;
};

struct AnswerCase {
    const char* label;
    std::string xml;
    int32_t errNo;
    std::string errText;
    std::string cls, cont1, cont2;
    int32_t cont3;
    // Only the first level of nested frames is compared, in the order in which they stand in
    // m_nested.
    std::vector<NestedExpect> nested;
};

TEST(ErrorFrame, ReadsErrorAnswers)
{
    // A text sent by the device wins, otherwise the table supplies one for the code. A code the
    // table lacks, such as -4242, leaves the text empty, whereas LookupErrorText answers
    // "undefined error" for unknown codes. With ErrNo given twice, -1099 and then -1097, both code
    // and text belong to -1097. A number is read up to its first foreign character, so "-801abc"
    // gives -801 and "abc" gives 0.
    const AnswerCase cases[] = {
        {"code only: table text", "<Error><ErrNo _=\"-1498\"/></Error>", -1498, "path not found", "", "", "", 0, {}},
        {"code not in table: text stays empty", "<Error><ErrNo _=\"-4242\"/></Error>", -4242, "", "", "", "", 0, {}},
        {"device text kept over the table's",
         "<Error><ErrNo _=\"-1498\"/><ErrText _=\"no such path here\"/></Error>",
         -1498,
         "no such path here",
         "",
         "",
         "",
         0,
         {}},
        {"all fields",
         "<Error><ErrNo _=\"-2197\"/><Class _=\"SET\"/><Cont1 _=\"USER/A\"/><Cont2 _=\"x\"/>"
         "<Cont3 _=\"17\"/></Error>",
         -2197,
         "can not interpret the value to set",
         "SET",
         "USER/A",
         "x",
         17,
         {}},
        {"integers: leading number only, none is 0",
         "<Error><ErrNo _=\"-801abc\"/><Cont3 _=\"abc\"/></Error>",
         -801,
         "command not supported",
         "",
         "",
         "",
         0,
         {}},
        {"missing attribute reads empty and 0", "<Error><ErrNo/><Class/></Error>", 0, "", "", "", "", 0, {}},
        {"repeated child: the later value wins",
         "<Error><ErrNo _=\"-1099\"/><ErrNo _=\"-1097\"/></Error>",
         -1097,
         "connection lost-still in Remote mode",
         "",
         "",
         "",
         0,
         {}},
        {"unknown child becomes a nested frame",
         "<Error><ErrNo _=\"-1885\"/><Detail><ErrNo _=\"-2195\"/><ErrText _=\"k\"/></Detail></Error>",
         -1885,
         "the set command failed",
         "",
         "",
         "",
         0,
         {{"Detail", -2195, "k"}}},
        {"nested frame without ErrNo keeps the causer code",
         "<Error><ErrNo _=\"-1885\"/><Why/></Error>",
         -1885,
         "the set command failed",
         "",
         "",
         "",
         0,
         {{"Why", -10001, "error causer"}}},
        {"nested frames in the reader's order (by name)",
         "<Error><Zeta><ErrNo _=\"-800\"/></Zeta><Alpha><ErrNo _=\"-801\"/></Alpha></Error>",
         0,
         "",
         "",
         "",
         "",
         0,
         {{"Alpha", -801, "command not supported"}, {"Zeta", -800, "required drivers do not exist"}}},
        {"attributes of the element are not children",
         "<Error Foo=\"1\"><ErrNo _=\"-3097\"/></Error>",
         -3097,
         "error in database",
         "",
         "",
         "",
         0,
         {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.label);
        bool readable = false;
        ErrorFrame f = ReadAnswer(c.xml, &readable);
        EXPECT_TRUE(readable);
        EXPECT_EQ(f.ErrNo, c.errNo);
        EXPECT_EQ(f.GetErrText(), c.errText);
        EXPECT_EQ(f.GetClass(), c.cls);
        EXPECT_EQ(f.GetCont1(), c.cont1);
        EXPECT_EQ(f.GetCont2(), c.cont2);
        EXPECT_EQ(f.Cont3, c.cont3);
        // Fatal, because the loop below indexes m_nested by the expected count and would run past
        // the end of a shorter vector.
        ASSERT_EQ(f.m_nested.size(), c.nested.size());
        for (size_t i = 0; i < c.nested.size(); ++i) {
            EXPECT_EQ(f.m_nested[i]->m_answerName, c.nested[i].name);
            EXPECT_EQ(f.m_nested[i]->ErrNo, c.nested[i].errNo);
            // Read from the member itself: for a nested frame without a text of its own, the
            // table's text has already been stored there.
            EXPECT_EQ(f.m_nested[i]->ErrText, c.nested[i].errText);
        }
    }
}

// The depth counts the elements below Error, so Nest(2) puts D1 inside D0 inside Error.
std::string Nest(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<D" + std::to_string(i) + ">";
        // Each end tag goes in front of the earlier ones, so that the element opened last is
        // closed first. For a depth of 2 the result is the end of D1 followed by the end of D0.
        close = "</D" + std::to_string(i) + ">" + close;
    }
    return "<Error><ErrNo _=\"-1885\"/>" + open + close + "</Error>";
}

// All the elements are siblings with names of their own, W0, W1 and so on. This raises the number
// of frames while the depth stays at one, so the two limits are tested apart.
std::string Wide(int count)
{
    std::string s = "<Error>";
    for (int i = 0; i < count; ++i)
        s += "<W" + std::to_string(i) + "/>";
    return s + "</Error>";
}

TEST(ErrorFrame, BoundsTheNestingOfAnswers)
{
    struct Case {
        const char* label;
        std::string xml;
        bool readable;
    } cases[] = {
        {"nesting at the limit", Nest(ErrorFrame::kMaxNestingDepth), true},
        {"one level deeper", Nest(ErrorFrame::kMaxNestingDepth + 1), false},
        {"far deeper", Nest(40), false},
        {"frames at the limit", Wide(ErrorFrame::kMaxNestedFrames), true},
        {"one frame more", Wide(ErrorFrame::kMaxNestedFrames + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as the opposite of the expected result, so the check cannot pass on a value that
        // was never written.
        bool readable = !c.readable;
        ErrorFrame f = ReadAnswer(c.xml, &readable);
        EXPECT_EQ(readable, c.readable);
        if (!c.readable) {
            // The failure replaces what was read before it: the -1885 at the start of a nested
            // answer does not survive, and neither do frames already collected.
            EXPECT_EQ(f.ErrNo, -10016);
            EXPECT_EQ(f.ErrText, "");  // a console frame: the code alone
            EXPECT_TRUE(f.m_nested.empty());
        }
    }
}

TEST(ErrorFrame, DumpIsSixLines)
{
    // Code 0 prints an empty text, although LookupErrorText gives "undefined error" for 0.
    ErrorFrame fresh(0, "OK");
    EXPECT_EQ(fresh.ToText(),
              "Error text     : ''\r\n"
              "Error No.      : 0\r\n"
              "Error class    : \r\n"
              "Error context 1: \r\n"
              "Error context 2: \r\n"
              "Error context 3: 0\r\n");
    // The Inner frame adds nothing to the dump, which describes the outer frame only. No ErrText
    // is sent, so the text comes from the table for -2097, including its trailing blank.
    ErrorFrame f = ReadAnswer("<Error><ErrNo _=\"-2097\"/><Class _=\"LOGIN\"/><Cont1 _=\"a b\"/><Cont2 _=\"c\"/>"
                              "<Cont3 _=\"-5\"/><Inner><ErrNo _=\"-1\"/></Inner></Error>");
    EXPECT_EQ(f.ToText(),
              "Error text     : 'invalid login '\r\n"
              "Error No.      : -2097\r\n"
              "Error class    : LOGIN\r\n"
              "Error context 1: a b\r\n"
              "Error context 2: c\r\n"
              "Error context 3: -5\r\n");
}

TEST(ErrorFrame, CopiesAreDeepAndClearKeepsTheName)
{
    // Created on the heap so that it can be deleted before the copies are examined. A copy that
    // shared its nested frames would be left with dangling pointers.
    ErrorFrame* source
        = new ErrorFrame(ReadAnswer("<Error><ErrNo _=\"-1885\"/><Detail><ErrNo _=\"-2195\"/><More/></Detail></Error>"));
    // Gives the source a name that must not travel: the copy constructor leaves the name empty,
    // and assignment keeps the target's "Mine".
    source->m_answerName = "OK";
    ErrorFrame copy(*source);
    ErrorFrame assigned(-1, "Mine");
    assigned = *source;
    delete source;
    for (ErrorFrame* f : {&copy, &assigned}) {
        EXPECT_EQ(f->ErrNo, -1885);
        ASSERT_EQ(f->m_nested.size(), 1u);
        EXPECT_EQ(f->m_nested[0]->ErrNo, -2195);
        EXPECT_EQ(f->m_nested[0]->m_answerName, "Detail");
        ASSERT_EQ(f->m_nested[0]->m_nested.size(), 1u);
        // The More element has no ErrNo and so keeps -10001. Finding it two levels down shows that
        // the copying goes below the first level.
        EXPECT_EQ(f->m_nested[0]->m_nested[0]->ErrNo, -10001);
    }
    EXPECT_EQ(copy.m_answerName, "");
    EXPECT_EQ(assigned.m_answerName, "Mine");
    assigned.Clear();
    EXPECT_EQ(assigned.ErrNo, 0);
    EXPECT_TRUE(assigned.m_nested.empty());
    EXPECT_EQ(assigned.ToText(), ErrorFrame(0).ToText());
    EXPECT_EQ(assigned.m_answerName, "Mine");
}

TEST(ErrorTextTable, CodesAreUniqueAndTextsExact)
{
    std::set<int32_t> seen;
    int count = 0;
    // The entry with a null text ends the table, so count finally holds the number of real entries
    // and the index of that end marker.
    for (const ErrorTextEntry* e = ErrorTextTable; e->text != nullptr; ++e, ++count) {
        EXPECT_LT(e->code, 0) << e->text;
        EXPECT_TRUE(seen.insert(e->code).second) << "duplicate " << e->code;
    }
    // A fixed total, so adding or removing a table entry means adjusting this number too.
    EXPECT_EQ(count, 121);
    EXPECT_EQ(ErrorTextTable[count].code, 0);
    // The texts are compared character for character, trailing blanks and spelling included, so
    // changing one of them in the table means changing its row here.
    const struct {
        int32_t code;
        const char* text;
    } spots[] = {
        {-801, "command not supported"},
        {-1098, "authentification required"},
        {-1192, "the destination path is to long"},
        {-1299, "invalid processing mode "},
        {-1797, "data invalid (CheckSum"},
        {-1896, "an error in the job creation occured"},
        {-2098, "password required "},
        {-2696, "invalide time keyword [years,months,days,hours,minutes,seconds]"},
        {-2799, "still in Remote - Logout first "},
        {-3099, "command not avaible"},
        {-3198, "no file to clear given"},
        {-10000, "unspecified error"},
        {-10012, "ZuvoLib timeout -> stop using ZuvoLib"},
        {-10014, "ZuvoLib: canceled by user"},
        {-10017, "format change failed"},
        {0, "undefined error"},
        {-9999, "undefined error"},
        {1, "undefined error"},
    };
    for (const auto& s : spots)
        EXPECT_EQ(LookupErrorText(s.code), s.text) << s.code;
}

}  // namespace
