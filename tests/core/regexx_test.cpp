/*
 * Checks the regular expression wrapper: positions and lengths of matches and groups, repeated use
 * of one object, and errors in an expression. An expression and a subject are set first; Execute
 * then compiles, matches and returns the number of matches, with details in Matches.
 */
#include <gtest/gtest.h>

#include "core/regexx.h"

namespace {

struct Atom {
    int start, length;
};

// When count is 0, whole and groups are not looked at.
struct RegexCase {
    const char* expression;
    const char* subject;
    int count;
    Atom whole;
    std::vector<Atom> groups;
};

// An unset group before the last one taking part is listed as 0/0, but unset groups after it are
// dropped: "(a)|(b)" gives two groups on "xb" and only one on "xa".
TEST(Regexx, CaseTable)
{
    const RegexCase cases[] = {
        {"", "anything", 1, {0, 0}, {}},
        {"^(\\d+)$", "123", 1, {0, 3}, {{0, 3}}},
        {"^(\\d+)$", "12a", 0, {}, {}},
        {"(a)|(b)", "xb", 1, {1, 1}, {{0, 0}, {1, 1}}},  // unset group recorded as 0/0
        {"(a)|(b)", "xa", 1, {1, 1}, {{1, 1}}},
        {"\\w+", "\xe4_b9", 1, {1, 3}, {}},  // ASCII word characters only
        {"ABC", "abc", 0, {}, {}},           // case-sensitive
        // Eleven groups, all taking part: still a match with every group.
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)",
         "abcdefghijk",
         1,
         {0, 11},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
    };
    for (const RegexCase& c : cases) {
        regexx::Regexx r;
        r.SetExpression(c.expression);
        r.subject = c.subject;
        EXPECT_EQ(r.Execute(), c.count) << c.expression << " / " << c.subject;
        ASSERT_EQ(r.Matches().size(), static_cast<size_t>(c.count));
        if (!c.count)
            continue;
        const auto& m = r.Matches()[0];
        EXPECT_EQ(m.start(), c.whole.start) << c.expression;
        EXPECT_EQ(m.length(), c.whole.length) << c.expression;
        // Must be fatal, because the loop below indexes both lists with the same number.
        ASSERT_EQ(m.atom.size(), c.groups.size()) << c.expression;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(m.atom[g].start(), c.groups[g].start) << c.expression << " group " << g + 1;
            EXPECT_EQ(m.atom[g].length(), c.groups[g].length) << c.expression << " group " << g + 1;
        }
    }
}

TEST(Regexx, CaptureCountAndRecompile)
{
    regexx::Regexx r;
    r.SetExpression("(x)(y)?");
    r.subject = "x";
    EXPECT_EQ(r.Execute(), 1);
    // Counts the groups in the expression, so it is 2 although (y)? matched nothing.
    EXPECT_EQ(r.CaptureCount(), 2);
    EXPECT_EQ(r.Matches()[0].atom[0].str(), "x");
    r.SetExpression("(x)(y)?");
    EXPECT_EQ(r.Execute(), 1);
    r.subject = "z";
    EXPECT_EQ(r.Execute(), 0);
    // A failed run must also clear the match left by the previous one.
    EXPECT_TRUE(r.Matches().empty());
}

TEST(Regexx, FaultyExpressionThrowsEveryTime)
{
    regexx::Regexx r;
    r.SetExpression("[a-");
    r.subject = "a";
    // The second round makes sure that a failed compile is not remembered as done.
    for (int i = 0; i < 2; ++i) {
        try {
            r.Execute();
            FAIL() << "no exception";
        } catch (const regexx::Regexx::CompileException& e) {
            EXPECT_EQ(e.message(), "missing terminating ] for character class");
        }
    }
    EXPECT_THROW(r.SetExpression("(").Execute(), regexx::Regexx::Exception);
    // The same object works again once it gets a valid expression.
    r.SetExpression("a");
    EXPECT_EQ(r.Execute(), 1);
}

}  // namespace
