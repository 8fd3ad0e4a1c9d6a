// The form "Variable" follows the user: the device narrows the types, the
// type fills and shows the items that suit it, the format editors compose
// the display format, permanent and system variables are locked; each in
// its place of the steps the form receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/entity.h"
#include "modules/process/variableformat.h"
#include "modules/process/variableformlogic.h"
#include "tests/modules/process/variabletest.h"

using namespace variabletest;

namespace {

using Items = std::map<std::string, std::string>;

// Turns a step into one line, so that plans can be compared as lists of strings and a failure
// shows readable text. Each kind prints just the fields it uses; a wrong value in another field of
// the step does not show up.
std::string Describe(const VariableFormStep& s)
{
    switch (s.kind) {
    case VariableFormStep::SetSelection: {
        std::string keys;
        // Only the keys are joined, as in "PlcVar_0,PlcVar_1"; the names shown to the user stay
        // out. Without any choice nothing stands between the two blanks, which gives "Selection
        // VariableType  ''".
        for (const auto& [key, name] : s.choices)
            keys += (keys.empty() ? "" : ",") + key;
        return "Selection " + s.id + " " + keys + " '" + s.text + "'";
    }
    case VariableFormStep::SetProperty:
        // An empty value leaves a blank at the end of the line, as in "Property VariableSubType ",
        // and the expected texts have to keep it.
        return "Property " + s.id + " " + s.property.GetValue() + (s.property.IsPresent() ? "" : " absent");
    case VariableFormStep::SetText:
        return "Text " + s.id + " " + s.text;
    case VariableFormStep::SetInt:
        return "Int " + s.id + " " + std::to_string(s.number);
    case VariableFormStep::SetRange:
        return "Range " + s.id + " " + s.minimum + " " + s.maximum + " '" + s.text + "'";
    case VariableFormStep::ShowRange:
        return "ShowRange " + s.id + " " + s.minimum + " " + s.maximum;
    case VariableFormStep::SetList: {
        std::string list;
        // Joined with "|" and not with a comma, so that a list that was not taken apart,
        // "Int16,Uint16", differs from its two entries, "Int16|Uint16".
        for (const std::string& v : s.list)
            list += (list.empty() ? "" : "|") + v;
        return "List " + s.id + " " + list + " '" + s.text + "'";
    }
    case VariableFormStep::SetPresent:
        // The flag is the last character of the line; the test of the access variants reads it
        // from there.
        return "Present " + s.id + (s.flag ? " 1" : " 0");
    case VariableFormStep::Enable:
        return "Enable " + s.id + (s.flag ? " 1" : " 0");
    case VariableFormStep::SetFormat:
        // A false flag means that the item goes back to its own pattern, and then the step's text
        // is not shown.
        return "Format " + s.id + " " + (s.flag ? s.text : std::string("own"));
    case VariableFormStep::UpdateLayout:
        return "Layout";
    }
    // Reached only by a kind that has no case above; the "?" then fails the comparison in the
    // test.
    return "?";
}

// The base is a writable marker bit of the device Plc_0 with the indexes 0 to 255 and a single
// data type. Tests pass only the items in which their type differs.
Items PlcType(const Items& more = {})
{
    Items items = {{"VariableTypeDevice", "Plc_0"},
                   {"VariableTypeDeviceType", "CPU-A"},
                   {"VariableTypeType", "Moeller.Easy800.Marker.M"},
                   {"VariableTypeName", "M"},
                   {"VariableTypeGroup", "Markers"},
                   {"VariableTypePath", "/Process/PLC/Plc_0"},
                   {"VariableTypeClass", "PLC"},
                   {"VariableTypeAccess", "RW"},
                   {"VariableTypeFirstIndex", "0"},
                   {"VariableTypeLastIndex", "255"},
                   {"VariableTypeFirstValue", "0"},
                   {"VariableTypeLastValue", "1"},
                   {"VariableTypeBit", "1"},
                   {"VariableTypeSimpleType", "Bit"},
                   {"VariableTypeSimpleTypeList", "Bit"},
                   {"VariableTypeAutoCreate", "0"}};
    // operator[] replaces an item that is already there, so the caller's values win over the base.
    // Inserting would keep the old ones.
    for (const auto& [id, value] : more)
        items[id] = value;
    return items;
}

// Holds the two books that the planning works with: the types it looks up and the variables' form
// definition. googletest builds the fixture anew for each test, so types added in one test are not
// there in the next.
class VariableFormLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both forms must be set before a test adds a type or builds a variable, as Variable() and
        // Plan() take the form definition from the book.
        types.SetFormDef(VariableTypeForm());
        variables.SetFormDef(VariableForm());
    }

    // Adds a type under the key.
    void AddType(const std::string& key, const Items& items)
    {
        auto type = MakeType(items);
        type->GetKeyProperty().SetValue(key);
        // release() ends the pointer's ownership, so type must not be used after this line. The
        // returned key is checked because the variables refer to the type by exactly this key. A
        // failed ASSERT leaves only this helper, and the test itself runs on.
        ASSERT_EQ(types.AddEntity(type.release()), key);
    }

    Entity Variable(const Items& items) const
    {
        // The key Variable_4 shows up in the expected paths, where a variable without a path of
        // its own is named by its key.
        Entity v("Variable_4", variables.GetFormDef());
        for (const auto& [id, value] : items)
            v.SetValue(id, value);
        return v;
    }

    // Without a changed item the whole form is filled; with one, only the steps that follow from
    // this change are planned.
    std::vector<std::string> Plan(const Entity& v, const char* changed = nullptr) const
    {
        // A local copy, because the planning takes a pointer to a string; it lives until the loop
        // has ended.
        std::string id = changed ? changed : "";
        std::vector<std::string> out;
        for (const VariableFormStep& s :
             PlanVariableFormChange(v, changed ? &id : nullptr, types, variables.GetFormDef()))
            out.push_back(Describe(s));
        return out;
    }

    static bool Contains(const std::vector<std::string>& steps, const std::string& step)
    {
        // Compares whole lines, so "Enable VariableName" without its flag would not be found.
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }

    // The steps beginning with the text, in their order.
    static std::vector<std::string> Only(const std::vector<std::string>& steps, const std::string& head)
    {
        // Matches the beginning of a line only. The head may fit several items: "Property
        // VariableIndex" would also catch VariableIndexType, so tests add a blank where that
        // matters.
        std::vector<std::string> out;
        for (const std::string& s : steps)
            if (s.rfind(head, 0) == 0)
                out.push_back(s);
        return out;
    }

    Book types{"VariableTypeBook", "Type_"};
    Book variables{"VariableBook", "Variable_"};
};

// Picks the first and last line of each part of the plan and compares their positions, then checks
// the type part line by line.
TEST_F(VariableFormLogicTest, AFreshFillRunsDeviceTypeFormatLockAndLayoutInThisOrder)
{
    AddType("PlcVar_0", PlcType());
    const Entity v = Variable({{"VariableDevice", "Plc_0"},
                               {"VariableType", "PlcVar_0"},
                               {"VariableBit", "1"},
                               {"VariableFmtType|Bit", "?"},
                               {"VariableFmtCompareTrue", "on"},
                               {"VariableFmtCompareFalse", "off"}});
    const std::vector<std::string> steps = Plan(v);
    // A step that is missing gives the position steps.size(), which breaks the chain of
    // comparisons below, so each marker used there must really occur.
    auto at = [&](const std::string& step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    ASSERT_TRUE(Contains(steps, "Selection VariableType PlcVar_0 ''"));
    const auto device = at("Selection VariableType PlcVar_0 ''");
    const auto type = at("Property VariableDeviceType CPU-A");
    const auto typeEnd = at("Enable VariableSimpleType 0");
    const auto format = at("Text VariableFormat ?on,off");
    const auto lock = at("Enable VariableDevice 1");
    const auto lockEnd = at("Enable VariableProcess 1");
    EXPECT_EQ(device, 0);
    EXPECT_LT(device, type);
    EXPECT_LT(type, typeEnd);
    EXPECT_LT(typeEnd, format);
    EXPECT_LT(format, lock);
    EXPECT_LT(lock, lockEnd);
    // The last lock step is the last but one of the plan, with nothing but the layout after it.
    // The cast makes both sides signed.
    EXPECT_EQ(lockEnd + 2, long(steps.size()));
    EXPECT_EQ(steps.back(), "Layout");

    // The type step itself, in its order.
    const std::vector<std::string> typeSteps(steps.begin() + type, steps.begin() + typeEnd + 1);
    // The values come from PlcType(): the bit type shows the Bit variant of the format and hides
    // Int, the access RW shows one of five access variants, and the single data type leaves
    // VariableSimpleType disabled. The path is the type's path with the variable's key added.
    EXPECT_EQ(typeSteps,
              (std::vector<std::string>{
                  "Property VariableDeviceType CPU-A",
                  "Text VariableClass PLC",
                  "Property VariableTypeIdentifier M",
                  "Property VariableSubType ",
                  "Property VariableExp ",
                  "Property VariableIndexType ",
                  "Property VariableGroup Markers",
                  "Property VariableFirstValue 0",
                  "Property VariableLastValue 1",
                  "Int VariableBit 1",
                  "Text VariablePath /Process/PLC/Plc_0/Variable_4",
                  "Range VariableIndex 0 255 ''",
                  "ShowRange VariableIndex 0 255",
                  "Range VariableDefValue 0 1 ''",
                  "ShowRange VariableDefValue 0 1",
                  "Property VariableSimpleType Bit",
                  "List VariableSimpleType Bit ''",
                  "Present VariableAccess|R 0",
                  "Present VariableAccess|RW 1",
                  "Present VariableAccess|RA 0",
                  "Present VariableAccess|RWA 0",
                  "Present VariableAccess|RWL 0",
                  "Present VariableFmtType|Bit 1",
                  "Present VariableFmtType|Int 0",
                  "Present VariableFmtUnit 1",
                  "Present VariableFormat 1",
                  "Present VariableDescription 1",
                  "Present VariableIndex 1",
                  "Enable VariableName 1",
                  "Enable VariableSimpleType 0",
              }));
}

// Four types differ from each other in device, class or auto-create. A new variable on Plc_0 is
// offered just one of the three types of that device; a permanent or system variable gets all
// three. An unknown device gives an empty selection and not the full list.
TEST_F(VariableFormLogicTest, TheDeviceOffersANewVariableOnlyItsPlcOperands)
{
    AddType("PlcVar_0", PlcType());
    AddType("PlcVar_1", PlcType({{"VariableTypeName", "DEVICE"}, {"VariableTypeAutoCreate", "1"}}));
    AddType("PlcVar_2", PlcType({{"VariableTypeDevice", "Plc_1"}}));
    AddType("ProductVar_0", PlcType({{"VariableTypeClass", "IO"}}));
    struct Case {
        Items variable;
        const char* selection;
    } cases[] = {
        {{{"VariableDevice", "Plc_0"}}, "Selection VariableType PlcVar_0 ''"},
        {{{"VariableDevice", "Plc_0"}, {"VariablePermanent", "1"}},
         "Selection VariableType PlcVar_0,PlcVar_1,ProductVar_0 ''"},
        {{{"VariableDevice", "Plc_0"}, {"VariableSystem", "1"}},
         "Selection VariableType PlcVar_0,PlcVar_1,ProductVar_0 ''"},
        {{{"VariableDevice", "Plc_1"}}, "Selection VariableType PlcVar_2 ''"},
        {{{"VariableDevice", "Plc_9"}}, "Selection VariableType  ''"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> steps = Plan(Variable(c.variable), "VariableDevice");
        // The full plan is compared: a changed device renews the selection but does not run the
        // type, format or lock steps.
        EXPECT_EQ(steps, (std::vector<std::string>{c.selection, "Layout"}));
    }
}

TEST_F(VariableFormLogicTest, TheTypesAccessShowsOneAccessVariant)
{
    struct Case {
        const char* access;
        const char* shown;
    } cases[] = {{"R", "VariableAccess|R"},
                 {"RW", "VariableAccess|RW"},
                 {"RA", "VariableAccess|RA"},
                 {"RWA", "VariableAccess|RWA"},
                 {"RWL", "VariableAccess|RWL"}};
    for (const Case& c : cases) {
        // Each case adds its type under the same key again, so the book has to be emptied first.
        types.Clear();
        AddType("PlcVar_0", PlcType({{"VariableTypeAccess", c.access}}));
        std::vector<std::string> shown;
        // Each of the five variants gets a step, and those ending in "1" are the ones shown. The
        // id is cut out of the line: "Present VariableAccess|R 1" has 26 characters, and substr(8,
        // 16) leaves "VariableAccess|R", without the 8 characters of "Present " and the 2 of " 1".
        for (const std::string& s :
             Only(Plan(Variable({{"VariableType", "PlcVar_0"}}), "VariableType"), "Present VariableAccess|"))
            if (s.back() == '1')
                shown.push_back(s.substr(8, s.size() - 10));
        EXPECT_EQ(shown, (std::vector<std::string>{c.shown})) << c.access;
    }
}

TEST_F(VariableFormLogicTest, ASingleIndexIsSetAndARangeLimitsTheIndex)
{
    // The first and last index are equal, so there is nothing to choose: the index itself is set
    // to 5, and the range 5 to 5 is still given.
    AddType("PlcVar_0", PlcType({{"VariableTypeFirstIndex", "5"}, {"VariableTypeLastIndex", "5"}}));
    AddType("PlcVar_1",
            PlcType({{"VariableTypeIndexType", "Byte.Bit"},
                     {"VariableTypeFirstIndex", "0.0"},
                     {"VariableTypeLastIndex", "15.7"}}));
    const auto single = Plan(Variable({{"VariableType", "PlcVar_0"}}), "VariableType");
    EXPECT_TRUE(Contains(single, "Property VariableIndex 5"));
    EXPECT_TRUE(Contains(single, "Range VariableIndex 5 5 ''"));
    const auto ranged = Plan(Variable({{"VariableType", "PlcVar_1"}}), "VariableType");
    // The blank at the end matters: without it the step for VariableIndexType would match too and
    // the list would not be empty. A real range leaves the index as it is and only limits it.
    EXPECT_EQ(Only(ranged, "Property VariableIndex "), std::vector<std::string>{});
    // The index type stands in the quotes as the text of the range step, which gives bounds such
    // as "15.7" their meaning of byte and bit.
    EXPECT_TRUE(Contains(ranged, "Range VariableIndex 0.0 15.7 'Byte.Bit'"));
    EXPECT_TRUE(Contains(ranged, "ShowRange VariableIndex 0.0 15.7"));
}

TEST_F(VariableFormLogicTest, AnInputOrOutputOfTheModemShowsNoNameIndexOrFormat)
{
    AddType("ProductVar_0", PlcType({{"VariableTypeClass", "IO"}, {"VariableTypeAutoCreate", "1"}}));
    // The type has VariableTypeBit "1", and still both format type variants are expected to be
    // hidden; for such a variable the bit does not bring up the Bit variant.
    const auto steps = Plan(Variable({{"VariableType", "ProductVar_0"}, {"VariablePermanent", "1"}}));
    for (const char* step : {"Enable VariableName 0", "Present VariableIndex 0", "Present VariableFormat 0",
                             "Present VariableDescription 0", "Present VariableFmtType|Bit 0",
                             "Present VariableFmtType|Int 0", "Present VariableFmtUnit 0"})
        EXPECT_TRUE(Contains(steps, step)) << step;
    // An auto-create type keeps the variable's own path.
    EXPECT_EQ(Only(steps, "Text VariablePath"), std::vector<std::string>{});
}

// A station variable's path ends in its name on the device, which a
// variable read from a project keeps also when its key is another (its
// name is used in other stations too); a new one is named by its key.
TEST_F(VariableFormLogicTest, TheTypesPathEndsInTheVariablesNameOnTheDevice)
{
    AddType("PlcVar_0", PlcType());
    // In the first case the last part of the old path, "V0", is kept and the part before it is
    // replaced by the type's path, so the variable moves from Plc_9 to Plc_0. In the second there
    // is no old path and the key takes the place of the name.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/Process/PLC/Plc_9/V0", "Text VariablePath /Process/PLC/Plc_0/V0"},
        {"", "Text VariablePath /Process/PLC/Plc_0/Variable_4"},
    };
    for (const auto& c : cases) {
        Entity v = Variable({{"VariableDevice", "Plc_0"}, {"VariableType", "PlcVar_0"}, {"VariablePath", c.path}});
        v.GetKeyProperty().SetValue("Variable_4");
        EXPECT_EQ(Only(Plan(v, "VariableType"), "Text VariablePath"), std::vector<std::string>{c.expected}) << c.path;
    }
}

TEST_F(VariableFormLogicTest, TheDataTypeIsSelectableWhenTheTypeOffersMoreThanOne)
{
    // The list is one text separated by commas. Two entries make the data type selectable; one
    // entry or an empty list leaves it disabled.
    AddType("PlcVar_0", PlcType({{"VariableTypeSimpleTypeList", "Int16,Uint16"}}));
    AddType("PlcVar_1", PlcType({{"VariableTypeSimpleTypeList", "Int16"}}));
    AddType("PlcVar_2", PlcType({{"VariableTypeSimpleTypeList", ""}}));
    struct Case {
        const char* type;
        const char* list;
        const char* enable;
    } cases[] = {{"PlcVar_0", "List VariableSimpleType Int16|Uint16 'Uint16'", "Enable VariableSimpleType 1"},
                 {"PlcVar_1", "List VariableSimpleType Int16 'Uint16'", "Enable VariableSimpleType 0"},
                 {"PlcVar_2", "List VariableSimpleType  'Uint16'", "Enable VariableSimpleType 0"}};
    for (const Case& c : cases) {
        // The variable holds Uint16 in each case. The list step carries this value along even when
        // the type does not offer it, as with PlcVar_1, whose list has Int16 alone.
        const auto steps = Plan(Variable({{"VariableType", c.type}, {"VariableSimpleType", "Uint16"}}), "VariableType");
        EXPECT_EQ(Only(steps, "List "), std::vector<std::string>{c.list});
        EXPECT_EQ(Only(steps, "Enable VariableSimpleType"), std::vector<std::string>{c.enable});
    }
}

TEST_F(VariableFormLogicTest, PermanentAndSystemVariablesAreLocked)
{
    AddType("PlcVar_0", PlcType());
    // Also the order in which the steps are expected, since the lists are compared element by
    // element. All five access variants are named, whichever of them is shown.
    const std::vector<std::string> locked
        = {"VariableDevice",    "VariablePath",       "VariableType",       "VariableTypeIdentifier",
           "VariableGroup",     "VariableIndex",      "VariableFirstValue", "VariableLastValue",
           "VariableBit",       "VariableValue",      "VariableAccess|R",   "VariableAccess|RW",
           "VariableAccess|RA", "VariableAccess|RWA", "VariableAccess|RWL", "VariableDefValue",
           "VariableProcess"};
    struct Case {
        Items flags;
        bool enabled;
    } cases[] = {{{}, true},
                 {{{"VariablePermanent", "1"}}, false},
                 {{{"VariableSystem", "1"}}, false},
                 {{{"VariablePermanent", "1"}, {"VariableSystem", "1"}}, false}};
    for (const Case& c : cases) {
        Items items = c.flags;
        // The type must be a known one, so that the plan also contains the type step with its own
        // Enable steps, which the loop below has to tell from the lock.
        items["VariableType"] = "PlcVar_0";
        const auto steps = Plan(Variable(items));
        std::vector<std::string> expected;
        for (const std::string& id : locked)
            expected.push_back("Enable " + id + (c.enabled ? " 1" : " 0"));
        std::vector<std::string> got;
        // The Enable steps for the name and the simple type belong to the type step and are left
        // out here. What remains must be the lock steps and no others.
        for (const std::string& s : Only(steps, "Enable "))
            if (s.rfind("Enable VariableName", 0) != 0 && s.rfind("Enable VariableSimpleType", 0) != 0)
                got.push_back(s);
        EXPECT_EQ(got, expected);
        // The name stays editable even for a permanent or system variable; the lock does not cover
        // it.
        EXPECT_TRUE(Contains(steps, "Enable VariableName 1"));
    }
}

TEST_F(VariableFormLogicTest, ChangingAFormatTextOnlyRecomposesTheFormat)
{
    // No type is added to the book in this test, so the class PLC has to come from the variable
    // itself.
    const Entity v = Variable({{"VariableClass", "PLC"},
                               {"VariableFmtType|Int", "F"},
                               {"VariableFmtPrefix", "T="},
                               {"VariableFmtDecimal", ","},
                               {"VariableFmtRadix", "R10"}});
    // The separator "," is written although no precision is set, which is why the text begins with
    // "F,R10". No presence steps appear, since changing a text does not alter which editors are
    // shown.
    EXPECT_EQ(Plan(v, "VariableFmtPrefix"), (std::vector<std::string>{"Text VariableFormat F,R10;T=%%", "Layout"}));
    // Without a present format type nothing is composed.
    EXPECT_EQ(Plan(Variable({{"VariableClass", "PLC"}, {"VariableFmtPrefix", "T="}}), "VariableFmtPrefix"),
              (std::vector<std::string>{"Layout"}));
    // Items outside the format step change nothing but the layout.
    EXPECT_EQ(Plan(v, "VariableDescription"), (std::vector<std::string>{"Layout"}));
}

TEST_F(VariableFormLogicTest, ChangingTheFormatTypeShowsItsEditorsThenComposes)
{
    const Entity v
        = Variable({{"VariableClass", "PLC"}, {"VariableFmtType|Int", "S"}, {"VariableFmtStringBytes", "8"}});
    const auto steps = Plan(v, "VariableFmtType|Int");
    // 17 presence steps, one per rule of FormatEditorPresences, then 2 pattern steps, the text and
    // the layout, 21 in all. ASSERT stops the test here, because the indexes below would otherwise
    // run past the end.
    ASSERT_EQ(steps.size(), 17u + 2u + 2u);
    // The indexes follow the order of the rules, counted from 0: prefix is the fourth rule, string
    // length the sixth and sign the tenth. The rules must run before the text is composed, and the
    // layout comes last.
    EXPECT_EQ(steps[3], "Present VariableFmtPrefix 1");
    EXPECT_EQ(steps[5], "Present VariableFmtStringBytes 1");
    EXPECT_EQ(steps[9], "Present VariableFmtSign 0");
    // No unit is set, so prefix and suffix go back to their own patterns; this also undoes
    // stricter ones from an earlier choice.
    EXPECT_EQ(steps[17], "Format VariableFmtPrefix own");
    EXPECT_EQ(steps[18], "Format VariableFmtSuffix own");
    EXPECT_EQ(steps[19], "Text VariableFormat S8;%%");
    EXPECT_EQ(steps[20], "Layout");
}

TEST_F(VariableFormLogicTest, AUnitMakesPrefixAndSuffixStricter)
{
    const Entity v = Variable({{"VariableClass", "PLC"}, {"VariableFmtType|Int", "F"}, {"VariableFmtUnit", "U"}});
    const auto steps = Plan(v, "VariableFmtUnit");
    // The steps carry the same patterns that the refusal tests of the display format check, so
    // what the form accepts with a unit is what reads back unchanged.
    EXPECT_EQ(Only(steps, "Format "),
              (std::vector<std::string>{std::string("Format VariableFmtPrefix ") + kFormatPrefixWithUnitPattern,
                                        std::string("Format VariableFmtSuffix ") + kFormatSuffixWithUnitPattern}));
}

TEST_F(VariableFormLogicTest, AVariableWithoutAKnownTypeKeepsItsOwnClassAndBit)
{
    AddType("PlcVar_0", PlcType());
    // Three ways of having no known type: an empty key, the text "?" and a key that is not in the
    // book. All three must lead to the same plan.
    for (const char* typeKey : {"", "?", "PlcVar_9"}) {
        const auto steps = Plan(Variable({{"VariableType", typeKey}, {"VariableClass", "PLC"}, {"VariableBit", "0"}}),
                                "VariableType");
        // Nothing is filled in from a type: no path, range or data type list appears. The access
        // falls back to R, and the variable's own bit "0" shows the Int variant of the format,
        // with its class PLC keeping the format items visible.
        EXPECT_EQ(steps,
                  (std::vector<std::string>{
                      "Present VariableAccess|R 1", "Present VariableAccess|RW 0", "Present VariableAccess|RA 0",
                      "Present VariableAccess|RWA 0", "Present VariableAccess|RWL 0", "Present VariableFmtType|Bit 0",
                      "Present VariableFmtType|Int 1", "Present VariableFmtUnit 1", "Present VariableFormat 1",
                      "Present VariableDescription 1", "Present VariableIndex 1", "Enable VariableName 1",
                      "Enable VariableSimpleType 0", "Layout"}))
            << typeKey;
    }
}

TEST_F(VariableFormLogicTest, AnEntityOfAnotherFormGetsNoSteps)
{
    const Entity type("PlcVar_0", &VariableTypeForm());
    // Even a complete fill gives an empty plan here, without the layout step that ends the other
    // plans in these tests.
    EXPECT_TRUE(PlanVariableFormChange(type, nullptr, types, variables.GetFormDef()).empty());
}

}  // namespace
