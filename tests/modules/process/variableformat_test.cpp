// The display-format language: texts composed from the format editors read
// back into the same editors, the editors shown per format type, and the
// editor texts that are refused because they would read back as something
// else.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "modules/process/variableformat.h"
#include "tests/modules/process/variabletest.h"

using variabletest::VariableForm;

namespace {

using Values = std::map<std::string, std::string>;

// PresentEditors looks at these ids and no others, so an editor missing here would go unnoticed
// when read-back editors are compared. The format type stands twice, once per variant.
// VariableFormat, VariableBit and VariableSimpleType are left out because they are input to the
// parsing, not its result.
const std::vector<std::string> kEditors = {
    "VariableFmtType|Bit",
    "VariableFmtType|Int",
    "VariableFmtCaseList",
    "VariableFmtCaseDefaultType",
    "VariableFmtCaseDefaultString",
    "VariableFmtPrefix",
    "VariableFmtUnit",
    "VariableFmtSuffix",
    "VariableFmtCompareTrue",
    "VariableFmtCompareFalse",
    "VariableFmtStringBytes",
    "VariableFmtCast",
    "VariableFmtSign",
    "VariableFmtRadix",
    "VariableFmtWidth",
    "VariableFmtPadding",
    "VariableFmtPrecision",
    "VariableFmtDecimal",
    "VariableFmtThousand",
};

// Builds an entity on the variable form with just the given items set. Giving an item an empty
// text is not the same as leaving it out: an empty VariableFmtType|Int makes that variant present
// and a text is composed, while with neither variant ComposeFormatText returns false.
Entity Variable(const Values& values)
{
    Entity variable("Variable_0", &VariableForm());
    for (const auto& [id, value] : values)
        variable.SetValue(id, value);
    return variable;
}

// The presence of exactly that item (Entity::IsPresent answers for the
// present member of a variant family).
bool Has(const Entity& variable, const std::string& id)
{
    auto it = variable.FindProperty(id);
    // The end test has to come first: an id the entity does not hold gives no property to ask for
    // its presence.
    return it != variable.end() && it->IsPresent();
}

// The present editors with their values.
Values PresentEditors(const Entity& variable)
{
    Values out;
    // An editor that is present but empty enters the map with an empty text, so the comparisons
    // tell absent from empty. The round trips need that: "F,2R10;%%" must give an empty prefix and
    // an empty suffix, but no unit.
    for (const std::string& id : kEditors)
        if (Has(variable, id))
            out[id] = variable.FindProperty(id)->GetValue();
    return out;
}

// The map is taken by value, so the caller's case data stay whole. Erasing an id that is not in
// the map does nothing, so callers may name facts that a case does not have.
Values Without(Values values, const std::vector<std::string>& ids)
{
    for (const std::string& id : ids)
        values.erase(id);
    return values;
}

struct RoundTrip {
    // Becomes the last part of the test's name, so it must be unique among the cases and free of
    // blanks and punctuation, as googletest demands.
    const char* name;
    Values editors;    // the format editors and the facts they depend on
    const char* text;  // the composed text
    // Filled when the text gives other editors than were put in, and then it lists them in full. A
    // case in which no editor at all reads back cannot be stated here, since an empty map stands
    // for the editors themselves.
    Values readBack;   // what taking the text apart gives (empty: editors)
};

class FormatRoundTripTest : public ::testing::TestWithParam<RoundTrip> { };

// Composes from one entity and parses into a second, fresh one, so that no editor left over from
// the source can pass for one read from the text.
TEST_P(FormatRoundTripTest, ComposesTheTextAndReadsItBackIntoTheSameEditors)
{
    const RoundTrip& c = GetParam();
    const Entity source = Variable(c.editors);
    // The start value differs from the composed texts of the cases, so a call that reports success
    // without writing the text fails the next comparison.
    std::string text = "unchanged";
    ASSERT_TRUE(ComposeFormatText(source, text));
    EXPECT_EQ(text, c.text);

    Values facts;
    // The composed text does not hold these two facts: "F-.R16;%%" does not say that the variable
    // is a Uint16. They are therefore handed to the second entity beside the text, and only where
    // the case names them.
    for (const char* id : {"VariableBit", "VariableSimpleType"})
        if (c.editors.count(id))
            facts[id] = c.editors.at(id);
    Entity parsed = Variable(facts);
    // ParseFormatText takes the text from the entity's own VariableFormat and writes the editors
    // into the same entity, so the text has to be set before the call.
    parsed.SetValue("VariableFormat", text);
    ParseFormatText(parsed);
    // PresentEditors does not report the two facts, so they have to leave the expected map as
    // well; otherwise CompareOfABit, which sets VariableBit, could not match.
    const Values expected = c.readBack.empty() ? Without(c.editors, {"VariableBit", "VariableSimpleType"}) : c.readBack;
    // Whole maps are compared, so an editor that turns up without being expected fails the case
    // just as a missing or changed one does.
    EXPECT_EQ(PresentEditors(parsed), expected);
}

// The first case shows the order of the parts. In "F+05,2T.R10;T=%U%h" the type F is followed by
// sign "+", padding "0", width 5, separator ",", precision 2, thousands mark "T." and base "R10".
// After the ";" come the prefix "T=", the unit between percent signs, and the suffix "h". Without
// a unit the two percent signs stand side by side. A compare text is split at its first comma, so
// "?open,shut, locked" gives "open" and "shut, locked".
INSTANTIATE_TEST_SUITE_P(Texts, FormatRoundTripTest,
                         ::testing::Values(RoundTrip{"NumberWithUnit",
                                                     {{"VariableFmtType|Int", "F"},
                                                      {"VariableFmtSign", "+"},
                                                      {"VariableFmtPadding", "0"},
                                                      {"VariableFmtWidth", "5"},
                                                      {"VariableFmtDecimal", ","},
                                                      {"VariableFmtPrecision", "2"},
                                                      {"VariableFmtThousand", "T."},
                                                      {"VariableFmtRadix", "R10"},
                                                      {"VariableFmtPrefix", "T="},
                                                      {"VariableFmtUnit", "U"},
                                                      {"VariableFmtSuffix", "h"}},
                                                     "F+05,2T.R10;T=%U%h",
                                                     {}},
                                           RoundTrip{"NumberWithoutUnitEndsInTwoPercentSigns",
                                                     {{"VariableFmtType|Int", "F"},
                                                      {"VariableFmtSign", "+"},
                                                      {"VariableFmtPadding", "0"},
                                                      {"VariableFmtWidth", "5"},
                                                      {"VariableFmtDecimal", ","},
                                                      {"VariableFmtPrecision", "2"},
                                                      {"VariableFmtThousand", "T."},
                                                      {"VariableFmtRadix", "R10"},
                                                      {"VariableFmtPrefix", ""},
                                                      {"VariableFmtSuffix", ""}},
                                                     "F+05,2T.R10;%%",
                                                     {}},
                                           RoundTrip{"CompareOfABit",
                                                     {{"VariableBit", "1"},
                                                      {"VariableFmtType|Bit", "?"},
                                                      {"VariableFmtCompareTrue", "on"},
                                                      {"VariableFmtCompareFalse", "off"}},
                                                     "?on,off",
                                                     {}},
                                           RoundTrip{"FalseTextMayHoldAComma",
                                                     {{"VariableBit", "1"},
                                                      {"VariableFmtType|Bit", "?"},
                                                      {"VariableFmtCompareTrue", "open"},
                                                      {"VariableFmtCompareFalse", "shut, locked"}},
                                                     "?open,shut, locked",
                                                     {}},
                                           RoundTrip{"StringWithPrefix",
                                                     {{"VariableFmtType|Int", "S"},
                                                      {"VariableFmtStringBytes", "20"},
                                                      {"VariableFmtPrefix", "Level: "},
                                                      {"VariableFmtSuffix", ""}},
                                                     "S20;Level: %%",
                                                     {}},
                                           RoundTrip{"NumberWithoutBase",
                                                     {{"VariableFmtType|Int", "G"},
                                                      {"VariableFmtWidth", "5"},
                                                      {"VariableFmtDecimal", "."},
                                                      {"VariableFmtPrecision", "3"},
                                                      {"VariableFmtPrefix", "p"},
                                                      {"VariableFmtSuffix", "s"}},
                                                     "G5.3;p%%s",
                                                     {}},
                                           RoundTrip{"UnsignedTakesTheCast",
                                                     {{"VariableSimpleType", "Uint16"},
                                                      {"VariableFmtType|Int", "F"},
                                                      {"VariableFmtCast", "-"},
                                                      {"VariableFmtDecimal", "."},
                                                      {"VariableFmtRadix", "R16"},
                                                      {"VariableFmtPrefix", ""},
                                                      {"VariableFmtSuffix", ""}},
                                                     "F-.R16;%%",
                                                     {}},
                                           // An empty separator would make the precision read back as a width.
                                           RoundTrip{"PrecisionWithoutSeparatorKeepsBeingAPrecision",
                                                     {{"VariableFmtType|Int", "F"},
                                                      {"VariableFmtPrecision", "2"},
                                                      {"VariableFmtRadix", "R10"}},
                                                     "F,2R10;%%",
                                                     {{"VariableFmtType|Int", "F"},
                                                      {"VariableFmtDecimal", ","},
                                                      {"VariableFmtPrecision", "2"},
                                                      {"VariableFmtRadix", "R10"},
                                                      {"VariableFmtPrefix", ""},
                                                      {"VariableFmtSuffix", ""}}}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(FormatComposeTest, SignOrCastFollowsTheSimpleType)
{
    // Cast and sign are both filled, so the simple type alone decides which one gets into the
    // text. The unsigned types take the "-" of the cast; Int16, Float and an empty simple type
    // take the "+" of the sign.
    const Values number = {{"VariableFmtType|Int", "F"}, {"VariableFmtCast", "-"}, {"VariableFmtSign", "+"}};
    struct Case {
        const char* simpleType;
        const char* head;
    } cases[] = {{"Uint16", "F-"}, {"Uint8", "F-"}, {"Int16", "F+"}, {"Float", "F+"}, {"", "F+"}};
    for (const Case& c : cases) {
        Values v = number;
        v["VariableSimpleType"] = c.simpleType;
        std::string text;
        ASSERT_TRUE(ComposeFormatText(Variable(v), text));
        // The first two characters are the type letter and the sign or cast. What follows them is
        // not judged here, as the round trips compare full texts.
        EXPECT_EQ(text.substr(0, 2), c.head) << c.simpleType;
    }
}

// Tells three outcomes apart: a present but empty type still composes, giving "" or, with a unit,
// ";%U%"; type "*" gives a fixed notice and drops the prefix; no type variant at all returns
// false. The comma of a compare text is written even when both its texts are absent, hence "?,".
TEST(FormatComposeTest, TextsWithoutANumber)
{
    struct Case {
        Values editors;
        bool composed;
        const char* text;
    } cases[] = {
        {{{"VariableFmtType|Int", ""}, {"VariableFmtUnit", "U"}}, true, ";%U%"},
        {{{"VariableFmtType|Int", ""}}, true, ""},
        {{{"VariableFmtType|Int", "*"}, {"VariableFmtPrefix", "x"}}, true, "(not implemented)"},
        {{{"VariableFmtType|Bit", "?"}}, true, "?,"},
        // No format type variant present: the text stays.
        {{{"VariableFmtPrefix", "x"}}, false, "kept"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that a text overwritten with "" can be told from one that was
        // not touched.
        std::string text = "kept";
        EXPECT_EQ(ComposeFormatText(Variable(c.editors), text), c.composed);
        EXPECT_EQ(text, c.text);
    }
}

// Covers texts that are cut short or name few parts. The zero in "F0" is padding and not a width,
// the "T" in "FT" without a mark after it sets no thousands editor, and "?yes" without a comma
// sets the type but neither compare text. In ";word", which has no percent signs, the word becomes
// the suffix and not the prefix.
TEST(FormatParseTest, TextsSetOnlyTheEditorsTheyName)
{
    struct Case {
        const char* text;
        // Goes into VariableBit, which is set to "1" for the texts that start with "?" and to "0"
        // for the others.
        bool bit;
        Values present;
    } cases[] = {
        {"G5.3",
         false,
         {{"VariableFmtType|Int", "G"},
          {"VariableFmtWidth", "5"},
          {"VariableFmtDecimal", "."},
          {"VariableFmtPrecision", "3"}}},
        {"F0", false, {{"VariableFmtType|Int", "F"}, {"VariableFmtPadding", "0"}}},
        {"FT,", false, {{"VariableFmtType|Int", "F"}, {"VariableFmtThousand", "T,"}}},
        {"FT", false, {{"VariableFmtType|Int", "F"}}},
        {"Fr16", false, {{"VariableFmtType|Int", "F"}, {"VariableFmtRadix", "r16"}}},
        {"S", false, {{"VariableFmtType|Int", "S"}}},
        {"S7", false, {{"VariableFmtType|Int", "S"}, {"VariableFmtStringBytes", "7"}}},
        {";word", false, {{"VariableFmtSuffix", "word"}}},
        {"?on,off",
         true,
         {{"VariableFmtType|Bit", "?"}, {"VariableFmtCompareTrue", "on"}, {"VariableFmtCompareFalse", "off"}}},
        {"?yes", true, {{"VariableFmtType|Bit", "?"}}},
        {"", false, {}},
        // A stored text with its marks before the ";" is not cut backwards.
        {"F%%;a%%b", false, {{"VariableFmtType|Int", "F"}, {"VariableFmtPrefix", "a"}, {"VariableFmtSuffix", "b"}}},
    };
    for (const Case& c : cases) {
        Entity variable = Variable({{"VariableBit", c.bit ? "1" : "0"}, {"VariableFormat", c.text}});
        ParseFormatText(variable);
        // The entity started with no editor of its own, so whatever is present now was set by the
        // parsing.
        EXPECT_EQ(PresentEditors(variable), c.present) << c.text;
    }
}

TEST(FormatParseTest, TheOtherTypeVariantIsMadeAbsent)
{
    // The entity starts in a contradictory state, with the number variant present beside a compare
    // text. The parsing must settle it in favour of the text, by setting one variant and also
    // removing the other.
    Entity variable = Variable({{"VariableBit", "1"}, {"VariableFmtType|Int", "F"}, {"VariableFormat", "?a,b"}});
    ParseFormatText(variable);
    EXPECT_TRUE(Has(variable, "VariableFmtType|Bit"));
    EXPECT_FALSE(Has(variable, "VariableFmtType|Int"));
    // A suffix-only text leaves both variants as they are.
    Entity other = Variable({{"VariableFmtType|Int", "F"}, {"VariableFormat", ";h"}});
    // The text ";h" names no type, so there is nothing to switch to and the variant chosen earlier
    // has to survive.
    ParseFormatText(other);
    EXPECT_TRUE(Has(other, "VariableFmtType|Int"));
    EXPECT_FALSE(Has(other, "VariableFmtType|Bit"));
}

// ---------------------------------------------------------------- presence

std::set<std::string> PresentAfter(const std::vector<FormatEditorPresence>& rules)
{
    // Rules are applied in order and a later one for the same id replaces an earlier one. This
    // matters for VariableFmtCaseDefaultString, which the rules name twice: the second entry
    // decides whether it is shown.
    std::map<std::string, bool> state;
    for (const FormatEditorPresence& p : rules)
        state[p.id] = p.present;
    std::set<std::string> out;
    // Cuts the common beginning off the ids to keep the expected sets short: "VariableFmtSign"
    // becomes "Sign". It relies on the rules' ids starting with "VariableFmt".
    for (const auto& [id, present] : state)
        if (present)
            out.insert(id.substr(std::string("VariableFmt").size()));
    return out;
}

// The list is the same length whatever is shown: with type F it also holds editors to be hidden,
// such as the case list. The 17 entries and their positions are relied on by the form logic test
// that picks single steps by index, so a change of order here needs a change there.
TEST(FormatPresenceTest, TheRulesComeInTheFormsOrder)
{
    std::vector<std::string> ids;
    for (const FormatEditorPresence& p : FormatEditorPresences(Variable({{"VariableFmtType|Int", "F"}}), true))
        ids.push_back(p.id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"VariableFmtCaseList", "VariableFmtCaseDefaultType",
                                        "VariableFmtCaseDefaultString", "VariableFmtPrefix", "VariableFmtSuffix",
                                        "VariableFmtStringBytes", "VariableFmtCaseDefaultString",
                                        "VariableFmtCompareTrue", "VariableFmtCompareFalse", "VariableFmtSign",
                                        "VariableFmtCast", "VariableFmtRadix", "VariableFmtWidth", "VariableFmtPadding",
                                        "VariableFmtPrecision", "VariableFmtDecimal", "VariableFmtThousand"}));
}

TEST(FormatPresenceTest, EditorsShownPerFormatType)
{
    using Set = std::set<std::string>;
    // The editors of a plain number. Padding is not among them because it appears only once a
    // width is set, as the case FixWithWidthPads shows. Type G drops the radix from this set, and
    // an unsigned simple type swaps the sign for the cast.
    const Set number = {"Prefix", "Suffix", "Sign", "Radix", "Width", "Precision", "Decimal", "Thousand"};
    struct Case {
        const char* name;
        // Passed as the second argument of FormatEditorPresences. When it is false no editor is
        // shown, even with a type and a width set, as in the case NotPlc.
        bool plc;
        // For a case list ("*") the default type takes over the role of the format type: S shows
        // the string length, C the constant text, and F the number editors but without prefix and
        // suffix.
        Values facts;
        Set present;
    } cases[] = {
        {"Fix", true, {{"VariableFmtType|Int", "F"}}, number},
        {"FixWithWidthPads",
         true,
         {{"VariableFmtType|Int", "F"}, {"VariableFmtWidth", "5"}},
         {"Prefix", "Suffix", "Sign", "Radix", "Width", "Padding", "Precision", "Decimal", "Thousand"}},
        {"UnsignedFixCasts",
         true,
         {{"VariableFmtType|Int", "F"}, {"VariableSimpleType", "Uint32"}},
         {"Prefix", "Suffix", "Cast", "Radix", "Width", "Precision", "Decimal", "Thousand"}},
        {"NumberWithoutBase",
         true,
         {{"VariableFmtType|Int", "G"}},
         {"Prefix", "Suffix", "Sign", "Width", "Precision", "Decimal", "Thousand"}},
        {"String", true, {{"VariableFmtType|Int", "S"}}, {"Prefix", "Suffix", "StringBytes"}},
        {"Compare", true, {{"VariableFmtType|Bit", "?"}}, {"CompareTrue", "CompareFalse"}},
        {"CaseListOfStrings",
         true,
         {{"VariableFmtType|Int", "*"}, {"VariableFmtCaseDefaultType", "S"}},
         {"CaseList", "CaseDefaultType", "StringBytes"}},
        {"CaseListOfConstants",
         true,
         {{"VariableFmtType|Int", "*"}, {"VariableFmtCaseDefaultType", "C"}},
         {"CaseList", "CaseDefaultType", "CaseDefaultString"}},
        {"CaseListOfNumbers",
         true,
         {{"VariableFmtType|Int", "*"}, {"VariableFmtCaseDefaultType", "F"}},
         {"CaseList", "CaseDefaultType", "Sign", "Radix", "Width", "Precision", "Decimal", "Thousand"}},
        {"None", true, {{"VariableFmtType|Int", ""}}, {}},
        {"NotPlc", false, {{"VariableFmtType|Int", "F"}, {"VariableFmtWidth", "5"}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresentAfter(FormatEditorPresences(Variable(c.facts), c.plc)), c.present) << c.name;
}

// ---------------------------------------------------------------- refusals

const FormItem& Item(const char* id)
{
    // A wrong id is reported as a failure of the test instead of ending in a null pointer; the
    // caller then goes on with an empty item.
    const FormItem* item = VariableForm().FindItem(id);
    EXPECT_NE(item, nullptr) << id;
    // Static because the function returns a reference, which must stay valid after the return.
    static const FormItem none;
    return item ? *item : none;
}

// The refused texts are those that would blur the marks of the format. A prefix "50%" followed by
// "%%" gives "50%%%", where a pair of percent signs already begins one character early. A comma is
// refused in the true text, since the first comma ends it, but accepted in the false text, which
// runs to the end.
TEST(FormatRefusalTest, EditorTextsThatWouldReadBackAsSomethingElse)
{
    // With a unit the marks are "%U%" instead of "%%", so other texts collide. The suffix "%h"
    // would give "%U%%h", which contains "%%", and the prefix "%U" would give "%U%U%", where "%U%"
    // already stands at the front.
    const std::string suffixWithUnit = kFormatSuffixWithUnitPattern;
    const std::string prefixWithUnit = kFormatPrefixWithUnitPattern;
    struct Case {
        const char* item;
        const char* text;
        bool accepted;
        // Not evaluated for the compare texts, as the loop checks this column for prefix and
        // suffix alone.
        bool acceptedWithUnit;  // prefix and suffix only
    } cases[] = {
        {"VariableFmtPrefix", "%U", true, false},        {"VariableFmtPrefix", "U", true, true},
        {"VariableFmtPrefix", "T=", true, true},         {"VariableFmtPrefix", "", true, true},
        {"VariableFmtPrefix", "%d ", true, true},        {"VariableFmtPrefix", "a;b", false, false},
        {"VariableFmtPrefix", "50%%", false, false},     {"VariableFmtPrefix", "x%U%y", false, false},
        {"VariableFmtPrefix", "50%", false, false},      {"VariableFmtSuffix", "h", true, true},
        {"VariableFmtSuffix", "h%", true, true},         {"VariableFmtSuffix", "%h", true, false},
        {"VariableFmtSuffix", "a;b", false, false},      {"VariableFmtSuffix", "%%", false, false},
        {"VariableFmtSuffix", "x%U%", false, false},     {"VariableFmtCompareTrue", "on", true, true},
        {"VariableFmtCompareTrue", "o,n", false, false}, {"VariableFmtCompareTrue", "o;n", false, false},
        {"VariableFmtCompareFalse", "o,ff", true, true}, {"VariableFmtCompareFalse", "o;ff", false, false},
    };
    for (const Case& c : cases) {
        // Without a second argument the item is checked by its own pattern; the calls below hand
        // over the stricter one used when a unit is set.
        EXPECT_EQ(Item(c.item).IsValid(c.text), c.accepted) << c.item << " " << c.text;
        if (std::string(c.item) == "VariableFmtSuffix") {
            EXPECT_EQ(Item(c.item).IsValid(c.text, &suffixWithUnit), c.acceptedWithUnit) << c.text;
        }
        if (std::string(c.item) == "VariableFmtPrefix") {
            EXPECT_EQ(Item(c.item).IsValid(c.text, &prefixWithUnit), c.acceptedWithUnit) << c.text;
        }
    }
}

// Every prefix and suffix the editors accept reads back unchanged, with and
// without a unit, in a number's and in a string's text.
TEST(FormatRefusalTest, AcceptedTextsReadBackUnchanged)
{
    const std::string withUnit = kFormatSuffixWithUnitPattern;
    const std::string prefixWithUnit = kFormatPrefixWithUnitPattern;
    // The samples mix harmless texts with ones built from the marks themselves. All 16 are tried
    // as prefix and as suffix, for two types and with or without a unit, which makes 2 * 2 * 16 *
    // 16 = 1024 combinations.
    const char* samples[]
        = {"", "a", "%", "%a", "a%", "a%b", "U%", "%U", ";", "a;", "%%", "x%U%", "%U%%", "T=", ",", "a b"};
    int checked = 0;
    for (const char* type : {"F", "S"})
        for (const char* unit : {"", "U"})
            for (const char* prefix : samples)
                for (const char* suffix : samples) {
                    // *unit reads the first character, which is the terminating zero for "", so
                    // the stricter patterns apply only when there is a unit. Both texts must pass,
                    // since a good prefix can still be followed by a refused suffix.
                    const bool accepted = *unit
                        ? Item("VariableFmtPrefix").IsValid(prefix, &prefixWithUnit)
                            && Item("VariableFmtSuffix").IsValid(suffix, &withUnit)
                        : Item("VariableFmtPrefix").IsValid(prefix) && Item("VariableFmtSuffix").IsValid(suffix);
                    // Refused texts never reach the composing in the form, so nothing is promised
                    // about how they read back.
                    if (!accepted)
                        continue;
                    const Values editors = {{"VariableFmtType|Int", type},
                                            {"VariableFmtUnit", unit},
                                            {"VariableFmtPrefix", prefix},
                                            {"VariableFmtSuffix", suffix}};
                    std::string text;
                    ASSERT_TRUE(ComposeFormatText(Variable(editors), text));
                    // Only the text is given, not even the type, so prefix and suffix can come
                    // from nowhere else.
                    Entity parsed = Variable({{"VariableFormat", text}});
                    ParseFormatText(parsed);
                    EXPECT_EQ(parsed.GetProperty("VariableFmtPrefix").GetValue(), prefix) << text;
                    EXPECT_EQ(parsed.GetProperty("VariableFmtSuffix").GetValue(), suffix) << text;
                    ++checked;
                }
    // Guards against a loop that passes because the patterns refuse nearly everything and no
    // combination is compared.
    EXPECT_GT(checked, 40);
}

}  // namespace

namespace {

// Any editors the form lets through, drawn at random (a fixed seed, so the
// run is the same each time): taken apart, their text composes to itself.
TEST(FormatRefusalTest, AnyAcceptedEditorsComposeTheirTextAgainAfterTakingItApart)
{
    // The engine's numbers are fixed by the C++ standard, but the way uniform_int_distribution
    // maps them is not, so another standard library may draw other cases. The braces of the
    // editors map below are evaluated from left to right; a draw added in between shifts those
    // after it.
    std::mt19937 random(20261216);
    // The list must not be empty: size() - 1 would wrap around to a huge upper bound.
    auto pick = [&](const std::vector<std::string>& choices) {
        return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
    };
    // Mostly characters that mean something in the format, such as "%", ";", "," and the unit's
    // "U", so that even texts of up to four characters often collide with the marks.
    const std::string alphabet = "a%U;,.+-0T'R ";
    auto text = [&] {
        std::string t;
        const size_t length = std::uniform_int_distribution<size_t>(0, 4)(random);
        for (size_t i = 0; i < length; ++i)
            t += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        return t;
    };
    const std::string prefixWithUnit = kFormatPrefixWithUnitPattern;
    const std::string suffixWithUnit = kFormatSuffixWithUnitPattern;
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        // About one round in four is a bit. It is drawn before the map because it decides
        // VariableBit, the type variant and the types to choose from.
        const bool bit = random() % 4 == 0;
        const std::string unit = pick({"", "U"});
        // Exactly one type variant is set, but the other editors are filled whether or not the
        // form would show them for that type, so composing must also cope with values that do not
        // belong to it.
        Values editors = {
            {"VariableBit", bit ? "1" : "0"},
            {"VariableSimpleType", pick({"Int16", "Uint16", "Float", ""})},
            {bit ? "VariableFmtType|Bit" : "VariableFmtType|Int", bit ? pick({"", "?"}) : pick({"", "F", "G", "S"})},
            {"VariableFmtUnit", unit},
            {"VariableFmtPrefix", text()},
            {"VariableFmtSuffix", text()},
            {"VariableFmtCompareTrue", text()},
            {"VariableFmtCompareFalse", text()},
            {"VariableFmtStringBytes", pick({"", "1", "20", "1024"})},
            {"VariableFmtCast", pick({"", "-"})},
            {"VariableFmtSign", pick({"", "+"})},
            {"VariableFmtRadix", pick({"R2", "R8", "R10", "R16", "r16"})},
            {"VariableFmtWidth", pick({"", "1", "5", "9"})},
            {"VariableFmtPadding", pick({"", "0"})},
            {"VariableFmtPrecision", pick({"", "0", "2", "9"})},
            {"VariableFmtDecimal", pick({",", "."})},
            {"VariableFmtThousand", pick({"", "T,", "T.", "T'"})},
        };
        // The same condition as in the form: prefix and suffix are held to the stricter patterns
        // when there is a unit. The compare texts are checked in number rounds too, so such a
        // round is skipped when one of them is refused, although it would not be used.
        const bool accepted
            = (unit.empty() ? Item("VariableFmtPrefix").IsValid(editors["VariableFmtPrefix"])
                            : Item("VariableFmtPrefix").IsValid(editors["VariableFmtPrefix"], &prefixWithUnit))
            && (unit.empty() ? Item("VariableFmtSuffix").IsValid(editors["VariableFmtSuffix"])
                             : Item("VariableFmtSuffix").IsValid(editors["VariableFmtSuffix"], &suffixWithUnit))
            && Item("VariableFmtCompareTrue").IsValid(editors["VariableFmtCompareTrue"])
            && Item("VariableFmtCompareFalse").IsValid(editors["VariableFmtCompareFalse"]);
        if (!accepted)
            continue;
        std::string first;
        ASSERT_TRUE(ComposeFormatText(Variable(editors), first));
        Entity parsed = Variable({{"VariableBit", editors["VariableBit"]},
                                  {"VariableSimpleType", editors["VariableSimpleType"]},
                                  {"VariableFormat", first}});
        // The form shows the editors of a present type variant; an empty
        // type reads back as none.
        parsed.SetValue(bit ? "VariableFmtType|Bit" : "VariableFmtType|Int", "");
        ParseFormatText(parsed);
        std::string second;
        ASSERT_TRUE(ComposeFormatText(parsed, second));
        // The texts are compared and not the editors, because editors that did not get into the
        // text are lost on the way: an Int16 with a cast writes no cast.
        EXPECT_EQ(second, first) << "round " << round;
        ++checked;
    }
    // More than a quarter of the 4000 rounds must get past the patterns, or the test would say
    // little.
    EXPECT_GT(checked, 1000);
}

}  // namespace
