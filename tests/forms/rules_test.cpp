// Rules of the form engine that need no window: number texts, what an edit
// accepts, value and widget texts, macro insertion and the macro menu.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "forms/edittext.h"
#include "forms/macromenu.h"
#include "forms/numbertext.h"

namespace {

struct NumberCase {
    double value;
    int decimals;
    const char* thousands;
    const char* point;
    const char* text;
};

TEST(NumberText, RoundsToTheDecimalsAskedAndPrintsExactlyThatMany)
{
    const NumberCase cases[] = {
        {2.5, 1, ",", ".", "2.5"},      // not "2.005"
        {5.1, 1, ",", ".", "5.1"},      // not "5.099"
        {1.001, 3, ",", ".", "1.001"},  // not "1.000"
        {1234567.5, 3, ",", ".", "1,234,567.500"},
        {0.25, 3, ".", ",", "0,250"},
        {1234.5, 3, ".", ",", "1.234,500"},
        {0.9996, 3, ",", ".", "1.000"},  // the carry reaches the integer part
        {999999.9999, 3, ",", ".", "1,000,000.000"},
        {0, 2, ",", ".", "0.00"},
        {12345, 0, ",", ".", "12,345"},  // no point without decimals
        {100, 2, ",", ".", "100.00"},
        {-1234.5, 1, ",", ".", "-1,234.5"},
        // A negative number that rounds to zero shows no sign.
        {-0.004, 2, ",", ".", "0.00"},
        {-0.4, 0, ",", ".", "0"},
        {-0.006, 2, ",", ".", "-0.01"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(FormatNumberText(c.value, c.decimals, c.thousands, c.point), c.text)
            << c.value << " with " << c.decimals;
}

TEST(EditText, RefusesGrowthPastTheLimitAndCharactersOutsideLatin1)
{
    struct Case {
        int oldLength;
        QString text;
        int max;
        bool accepted;
    };
    const Case cases[] = {
        {3, "abcd", 4, true},
        {4, "abcde", 4, false},  // grows past the limit
        {6, "abcde", 4, true},   // a longer text set by the program may shrink
        {6, "abcdef", 4, true},  // ... or stay as it is
        {6, "abcdefg", 4, false},
        {0, QString::fromUtf8("gr\xc3\xbc\xc3\x9f"), 10, true},  // umlaut and sharp s are ISO-8859-1
        {0, QString::fromUtf8("\xe2\x82\xac"), 10, false},       // the euro sign is not
        {0, QString::fromUtf8("\xc5\x81"), 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsEditText(c.oldLength, c.text, c.max), c.accepted) << c.text.toStdString();
}

TEST(EditText, LineEndsTravelAsCrLfInValuesAndAsLfInWidgets)
{
    EXPECT_EQ(ValueToWidgetText("a\r\nb"), QString("a\nb"));
    EXPECT_EQ(WidgetTextToValue(QString("a\nb")), "a\r\nb");
    EXPECT_EQ(WidgetTextToValue(ValueToWidgetText("a\r\nb\r\n\r\nc")), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(ValueToWidgetText("a\rb"), QString("a\nb"));
    EXPECT_EQ(WidgetTextToValue(ValueToWidgetText("\xe4\xf6\xfc")), "\xe4\xf6\xfc");
}

TEST(EditText, MacroReplacesTheSelectionAndLeavesTheCaretAfterIt)
{
    struct Case {
        int from, to, max;
        bool accepted;
        const char* text;
        int caret;
    };
    const Case cases[] = {
        {2, 4, 100, true, "ab<M>ef", 5},                             // over a selection
        {4, 2, 100, true, "ab<M>ef", 5},                             // selected backwards
        {6, 6, 100, true, "abcdef<M>", 9},                           // at the end
        {0, 0, 100, true, "<M>abcdef", 3}, {0, 0, 8, false, "", 0},  // past the limit: refused
        {0, 6, 3, true, "<M>", 3},                                   // replacing everything fits
    };
    for (const Case& c : cases) {
        QString out;
        int caret = -1;
        EXPECT_EQ(InsertMacroText("abcdef", c.from, c.to, "<M>", c.max, out, caret), c.accepted) << c.from;
        if (c.accepted) {
            EXPECT_EQ(out.toStdString(), c.text);
            EXPECT_EQ(caret, c.caret);
        }
    }
}

// The menu as nested text: "-" a separator, "[name ...]" a sub-menu,
// "name=id" a command.
std::string Describe(const std::vector<MacroMenuEntry>& entries)
{
    std::string out;
    for (const MacroMenuEntry& e : entries) {
        if (!out.empty())
            out += " ";
        if (e.kind == MacroMenuEntry::Separator)
            out += "-";
        else if (e.kind == MacroMenuEntry::Popup)
            out += "[" + e.text + " " + Describe(e.entries) + "]";
        else
            out += e.text + "=" + std::to_string(e.id);
    }
    return out;
}

TEST(MacroMenu, StandardEntriesThenMacrosUnderTheirPaths)
{
    const std::string standard = "ContextMenu.Undo=1001 - ContextMenu.Cut=1002 ContextMenu.Copy=1003 "
                                 "ContextMenu.Paste=1004 ContextMenu.Clear=1005 - ContextMenu.MarkAll=1006";
    EXPECT_EQ(Describe(MacroMenu({}).Entries()), standard);

    // Ids follow the ascending path order; two paths sharing two levels
    // share both sub-menus; "-" as last part is a separator at its level;
    // an empty path adds nothing; a path through a plain entry stops.
    const std::map<std::string, std::string> macros = {
        {"Var|Input|A", "%IN_A%"},   {"Var|Input|B", "%IN_B%"}, {"Var|-", ""},      {"Var|Time", "%TIME%"},
        {"Var|Time|Hour", "%HOUR%"}, {"", "nothing"},           {"Date", "%DATE%"},
    };
    MacroMenu menu(macros);
    EXPECT_EQ(Describe(menu.Entries()), standard + " - Date=2 [Var - [Input A=4 B=5] Time=6]");
    ASSERT_NE(menu.MacroText(4), nullptr);
    EXPECT_EQ(*menu.MacroText(4), "%IN_A%");
    EXPECT_EQ(*menu.MacroText(2), "%DATE%");
    EXPECT_EQ(menu.MacroText(8), nullptr);
    EXPECT_TRUE(menu.HasMacros());
}

}  // namespace
