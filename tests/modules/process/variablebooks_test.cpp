// Variables from types: the permanent variables of auto-create types, the
// process variables of the project, the names, paths and access of derived
// variables, re-deriving them after each change of types, and the station
// variables in a PLC station's element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/process/variablebooks.h"
#include "tests/modules/process/variabletest.h"
#include "tests/support/xmltext.h"

using namespace variabletest;

namespace {

using Items = std::map<std::string, std::string>;

// Builds the items of one variable type with defaults that suit an input: read access, values 0 to
// 1 and therefore a bit. The type text serves as both name and type, and there is no SubType.
// Tests change or add single items through With.
Items ProductType(const std::string& device, const std::string& type, const std::string& cls, const std::string& first,
                  const std::string& last, bool autoCreate)
{
    return {{"VariableTypeDevice", device},
            {"VariableTypeName", type},
            {"VariableTypeType", type},
            {"VariableTypeGroup", "Inputs"},
            {"VariableTypePath", "/Process/MB/IO"},
            {"VariableTypeClass", cls},
            {"VariableTypeAccess", "R"},
            {"VariableTypeFirstIndex", first},
            {"VariableTypeLastIndex", last},
            {"VariableTypeFirstValue", "0"},
            {"VariableTypeLastValue", "1"},
            {"VariableTypeAutoCreate", autoCreate ? "1" : "0"}};
}

// Overlays items on a base: an id already there is replaced, a new one is added. The base comes in
// by value, so shared constants such as kProcessType stay as they are.
Items With(Items items, const Items& more)
{
    for (const auto& [id, value] : more)
        items[id] = value;
    return items;
}

// The presence of exactly that item (not of its variant family).
bool Has(const Entity& entity, const std::string& id)
{
    // FindProperty gives the one property of that id. GetProperty("VariableAccess"), in contrast,
    // reads a value that is stored under a variant such as "VariableAccess|RW".
    auto it = entity.FindProperty(id);
    return it != entity.end() && it->IsPresent();
}

std::string Exact(const Entity& entity, const std::string& id)
{
    auto it = entity.FindProperty(id);
    return it == entity.end() ? std::string("<none>") : it->GetValue();
}

// Fixture around one VariableBooks with both forms set. Most tests publish types with Publish,
// which hands a whole book over, and then look at the variables that arise or are derived again.
// Keys and NameOf reduce the book to text for comparison.
class VariableBooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both books need their forms before AdoptVariableForm is called.
        books.Variables().SetFormDef(VariableForm());
        books.Types().SetFormDef(VariableTypeForm());
        books.AdoptVariableForm();
        books.SetProcessVarsPath("/D/ProcessVars");
        // The lambda refers to the names member and is asked when a name is needed. A device that
        // is not in the map gets an empty name.
        books.SetDeviceNames([this](const std::string& key) {
            auto it = names.find(key);
            return it == names.end() ? std::string() : it->second;
        });
    }

    // One library's publication: the types under the library's own keys.
    VariableBooks::DeviceChoices Publish(const std::string& prefix, const std::vector<Items>& types)
    {
        auto book = TypeBook(prefix);
        // release() gives up the pointer, and the book owns the entity from then on.
        for (const Items& items : types)
            book->AddEntity(MakeType(items).release());
        return books.TakeVariableTypes(std::move(book));
    }

    // The keys in the order of the book, which is by text and not by insertion.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& [key, variable] : books.Variables())
            keys.push_back(key);
        return keys;
    }

    // Returns "<missing>" for an unknown key, so that a missing variable shows up as a failed
    // comparison and is not dereferenced.
    std::string NameOf(const std::string& key) const
    {
        const Entity* v = books.Variables().FindEntity(key);
        return v ? v->GetProperty("VariableName").GetValue() : "<missing>";
    }

    // Derives a variable from items without publishing them as a type. The result is returned to
    // the caller and is not in the book, so repeated calls with the same key do not disturb each
    // other.
    std::unique_ptr<Entity> Create(const Items& type, const std::string& key, int index)
    {
        auto entity = MakeType(type);
        // The type gets a key of its own, so a test can see that the variable refers to its type
        // by this key.
        entity->GetKeyProperty().SetValue("ProductVar_7");
        return books.CreateFromType(key, false, *entity, index);
    }

    // Display names by device key; they form the first part of a variable name, as in "M1-I00".
    // Declared before books and so destroyed after it, which keeps the lambda given to books valid
    // for as long as books exists.
    std::map<std::string, std::string> names = {{"Product_0", "M1"}, {"Plc_0", "S1"}, {"Plc_1", "S2"}};
    VariableBooks books;
};

// ---------------------------------------------------------------- permanent variables

TEST_F(VariableBooksTest, AutoCreateTypesGivePermanentVariablesNumberedPerDevice)
{
    Publish("ProductVar_",
            {ProductType("Product_0", "I", "IO", "0", "1", true), ProductType("Product_0", "Q", "IO", "0", "2", true),
             ProductType("Product_0", "X", "IO", "3", "2", true)});  // first above last: none
    EXPECT_EQ(Keys(),
              (std::vector<std::string>{"Product_0_0", "Product_0_1", "Product_0_2", "Product_0_3", "Product_0_4"}));
    // The index in the name starts again with each type and has at least two digits, unlike the
    // running number in the key.
    const char* expected[] = {"M1-I00", "M1-I01", "M1-Q00", "M1-Q01", "M1-Q02"};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(NameOf("Product_0_" + std::to_string(n)), expected[n]);
    // Number 4 is index 2 of Q. Its path therefore ends in Q/P2, and its type is the second one
    // published, ProductVar_1.
    const Entity& q2 = books.Variables().GetEntity("Product_0_4");
    EXPECT_EQ(q2.GetProperty("VariablePath").GetValue(), "/Process/MB/IO/Q/P2");
    EXPECT_EQ(q2.GetProperty("VariablePermanent").GetValue(), "1");
    EXPECT_EQ(q2.GetProperty("VariableType").GetValue(), "ProductVar_1");
}

// Uses the address of an entity as its identity. An unchanged variable must remain the same object
// when its library publishes again, while one that has received a value meanwhile is replaced by a
// new one.
TEST_F(VariableBooksTest, RepublishingKeepsUnchangedPermanentVariablesAndReplacesPolledOnes)
{
    const std::vector<Items> types = {ProductType("Product_0", "I", "IO", "0", "1", true)};
    Publish("ProductVar_", types);
    const Entity* first = books.Variables().FindEntity("Product_0_0");
    const Entity* second = books.Variables().FindEntity("Product_0_1");
    Publish("ProductVar_", types);
    EXPECT_EQ(books.Variables().FindEntity("Product_0_0"), first);
    EXPECT_EQ(books.Variables().FindEntity("Product_0_1"), second);

    // Stands for a polled value. With it the variable no longer equals the one its type would
    // give.
    books.Variables().GetEntity("Product_0_1").SetValue("VariableValue", "1");
    Publish("ProductVar_", types);
    EXPECT_EQ(books.Variables().FindEntity("Product_0_0"), first);
    const Entity* fresh = books.Variables().FindEntity("Product_0_1");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, second);
    // The replacement starts afresh: the value set above is not carried over.
    EXPECT_EQ(fresh->GetProperty("VariableValue").GetValue(), "");
    // Replacing reuses the key and does not add a third variable.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Product_0_0", "Product_0_1"}));
}

// A definition whose range no device has (a broken file) gives no more than
// 1024 variables of one type instead of filling the memory.
TEST_F(VariableBooksTest, AnAutoCreateRangeBeyondAnyDeviceIsCut)
{
    Publish("ProductVar_", {ProductType("Product_0", "I", "IO", "0", "4294967295", true)});
    // The range 0 to 4294967295 is cut after the first 1024 indexes, so the last one is 1023.
    EXPECT_EQ(books.Variables().size(), 1024u);
    EXPECT_EQ(NameOf("Product_0_1023"), "M1-I1023");
}

// A type is a bit when its last value is exactly one above its first, wherever the pair lies: 5 to
// 6 and -1 to 0 count, a single value does not. The last case spans the whole signed 64-bit range,
// whose width of 2^64 - 1 does not fit into a signed 64-bit number.
TEST_F(VariableBooksTest, TypesSpanningTwoValuesAreBits)
{
    struct Case {
        const char* first;
        const char* last;
        const char* bit;
    } cases[] = {{"0", "1", "1"},  {"0", "4294967295", "0"}, {"5", "6", "1"},
                 {"-1", "0", "1"}, {"0", "0", "0"},          {"-9223372036854775808", "9223372036854775807", "0"}};
    for (const Case& c : cases) {
        // Each round publishes under the same prefix and so replaces the type of the round before;
        // ProductVar_0 is the current case each time.
        Publish("ProductVar_",
                {With(ProductType("Product_0", "AI", "IO", "0", "0", false),
                      {{"VariableTypeFirstValue", c.first}, {"VariableTypeLastValue", c.last}})});
        EXPECT_EQ(books.Types().GetEntity("ProductVar_0").GetProperty("VariableTypeBit").GetValue(), c.bit)
            << c.first << ".." << c.last;
    }
}

// The key prefix decides who owns a type. The second product publication has one type less, so
// ProductVar_1 disappears, while PlcVar_0 of the other library stays.
TEST_F(VariableBooksTest, ALibrarysTypesReplaceOnlyItsOwnEarlierOnes)
{
    Publish(
        "ProductVar_",
        {ProductType("Product_0", "I", "IO", "0", "0", false), ProductType("Product_0", "Q", "IO", "0", "0", false)});
    Publish("PlcVar_", {ProductType("Plc_0", "M", "PLC", "0", "99", false)});
    Publish("ProductVar_", {ProductType("Product_0", "I", "IO", "0", "0", false)});
    std::vector<std::string> keys;
    for (const auto& [key, type] : books.Types())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"PlcVar_0", "ProductVar_0"}));
    // The types are never written: the replaced ones are not kept for a write.
    EXPECT_EQ(books.Types().PendingRemovals(), 0u);
}

// Follows the device choices through three publications. The list of all devices covers both
// libraries, and the PLC list only the types of class PLC.
TEST_F(VariableBooksTest, DeviceChoicesAndTheDefaultDevice)
{
    auto choices = Publish("ProductVar_", {ProductType("Product_0", "I", "IO", "0", "0", false)});
    EXPECT_EQ(choices.all, (DeviceMap{{"Product_0", "M1"}}));
    EXPECT_TRUE(choices.plc.empty());
    EXPECT_EQ(choices.defaultDevice, "");
    EXPECT_FALSE(books.HasPlcTypes());

    // Publishing the PLC types leaves the product types in place, so from here on both kinds of
    // device are known.
    choices = Publish("PlcVar_", {ProductType("Plc_0", "M", "PLC", "0", "99", false)});
    EXPECT_EQ(choices.plc, (DeviceMap{{"Plc_0", "S1"}}));
    EXPECT_EQ(choices.defaultDevice, "Plc_0");
    EXPECT_EQ(books.GetDefaultDevice(), "Plc_0");
    EXPECT_TRUE(books.HasPlcTypes());

    // Same prefix, so these two types replace the single one from before, and the PLC library now
    // covers two stations.
    choices = Publish(
        "PlcVar_",
        {ProductType("Plc_0", "M", "PLC", "0", "99", false), ProductType("Plc_1", "M", "PLC", "0", "99", false)});
    // The names come from the function set in SetUp: Plc_1 becomes S2.
    EXPECT_EQ(choices.all, (DeviceMap{{"Plc_0", "S1"}, {"Plc_1", "S2"}, {"Product_0", "M1"}}));
    EXPECT_EQ(choices.defaultDevice, "");
}

// ---------------------------------------------------------------- created variables

TEST_F(VariableBooksTest, NamesAndPathsOfCreatedVariables)
{
    // The name is the device name plus the SubType if there is one, else the type, and it carries
    // a number only if the type has more than one index. IO paths end in the type and index. The
    // variables keyed "Variable_" have paths ending in their key. The index item is present for
    // the classes IO and PLC, not for PROC.
    struct Case {
        const char* name;
        Items type;
        const char* key;
        int index;
        const char* variableName;
        const char* path;
        bool hasIndex;
    } cases[] = {
        {"InputOfTheModem", ProductType("Product_0", "I", "IO", "0", "3", true), "Product_0_1", 1, "M1-I01",
         "/Process/MB/IO/I/P1", true},
        {"SystemValueByItsSubType",
         With(ProductType("Product_0", "System", "PROC", "0", "0", true),
              {{"VariableTypeType", "GSM Account"},
               {"VariableTypeSubType", "GSM Account"},
               {"VariableTypePath", "/GSM/Account"}}),
         "Product_0_2", 0, "M1-GSM Account", "/GSM/Account", false},
        {"DeviceValueBySubType",
         With(ProductType("Plc_0", "DEVICE", "PLC", "0", "0", true),
              {{"VariableTypeSubType", "DeviceState"}, {"VariableTypePath", "/Process/PLC/Plc_0"}}),
         "Plc_0_0", 0, "S1-DeviceState", "/Process/PLC/Plc_0/DeviceState", true},
        {"ServiceValueAtTheTypesPath",
         With(ProductType("Product_0", "Service", "PROC", "0", "0", true),
              {{"VariableTypePath", "/Process/MB/PollButton"}}),
         "Product_0_3", 0, "M1-Service", "/Process/MB/PollButton", false},
        {"ProcessValueByItsKeyWithoutIndex",
         With(ProductType("Product_0", "P", "PROC", "0", "34", false), {{"VariableTypePath", "/Process/PV"}}),
         "Variable_2", 12, "M1-P12", "/Process/PV/Variable_2", false},
        {"PlcOperandByItsKey",
         With(ProductType("Plc_0", "MW", "PLC", "0", "255", false), {{"VariableTypePath", "/Process/PLC/Plc_0"}}),
         "Variable_5", 7, "S1-MW07", "/Process/PLC/Plc_0/Variable_5", true},
    };
    for (const Case& c : cases) {
        auto v = Create(c.type, c.key, c.index);
        EXPECT_EQ(v->GetProperty("VariableName").GetValue(), c.variableName) << c.name;
        EXPECT_EQ(v->GetProperty("VariablePath").GetValue(), c.path) << c.name;
        EXPECT_EQ(Has(*v, "VariableIndex"), c.hasIndex) << c.name;
        EXPECT_EQ(v->GetKeyProperty().GetValue(), c.key) << c.name;
        // The key that Create gave the type.
        EXPECT_EQ(v->GetProperty("VariableType").GetValue(), "ProductVar_7") << c.name;
        // The identifier comes from the type's name and not from its SubType: the system value is
        // shown as "GSM Account", but its identifier is "System".
        EXPECT_EQ(v->GetProperty("VariableTypeIdentifier").GetValue(), c.type.at("VariableTypeName")) << c.name;
    }
}

// Index -1 asks for the lowest number that no variable name uses yet; an index of 0 or more is
// taken as given.
TEST_F(VariableBooksTest, AFreeNumberIsChosenForANewProcessVariable)
{
    const Items p
        = With(ProductType("Product_0", "P", "PROC", "0", "34", false), {{"VariableTypePath", "/Process/PV"}});
    // Leaves a gap at 02, so that the lowest free number can be told from the next one after the
    // highest, 04.
    for (const char* name : {"M1-P00", "M1-P01", "M1-P03"}) {
        // Created without a key: the book gives one when the variable is added, and AddEntity
        // returns it. The name is set afterwards, which makes the used numbers independent of how
        // Create numbers.
        auto existing = Create(p, "", 0);
        existing->SetValue("VariableName", name);
        ASSERT_NE(books.Variables().AddEntity(existing.release()), "");
    }
    // The result is not added to the book, so the next call still finds the same three names
    // there.
    EXPECT_EQ(Create(p, "Variable_9", -1)->GetProperty("VariableName").GetValue(), "M1-P02");
    EXPECT_EQ(Create(p, "Variable_9", 12)->GetProperty("VariableName").GetValue(), "M1-P12");
    // A type with one index keeps index 0 and takes no number.
    const Items single = With(p, {{"VariableTypeLastIndex", "0"}});
    EXPECT_EQ(Create(single, "Variable_9", -1)->GetProperty("VariableName").GetValue(), "M1-P");
}

// The form has one access item per kind of access, and the type's access selects the one that is
// present. The test collects every variant that is present, so a second one would show up too.
TEST_F(VariableBooksTest, AccessVariantPresentForTheTypesAccess)
{
    struct Case {
        const char* access;
        const char* present;
    } cases[] = {{"R", "VariableAccess|R"},     {"RW", "VariableAccess|RW"},   {"RA", "VariableAccess|RA"},
                 {"RWA", "VariableAccess|RWA"}, {"RWL", "VariableAccess|RWL"}, {"", "VariableAccess|R"}};
    for (const Case& c : cases) {
        auto v = Create(With(ProductType("Plc_0", "M", "PLC", "0", "9", false), {{"VariableTypeAccess", c.access}}),
                        "Variable_1", 1);
        std::vector<std::string> present;
        for (const char* id :
             {"VariableAccess|R", "VariableAccess|RW", "VariableAccess|RA", "VariableAccess|RWA", "VariableAccess|RWL"})
            if (Has(*v, id))
                present.push_back(id);
        EXPECT_EQ(present, (std::vector<std::string>{c.present})) << c.access;
        // Read through the family id, this gives the value of the variant that is present.
        EXPECT_EQ(v->GetProperty("VariableAccess").GetValue(), c.access);
    }
}

// ---------------------------------------------------------------- re-deriving

TEST_F(VariableBooksTest, ReDerivingGivesAVariableItsOwnTypeWhenTwoShareNameAndSubType)
{
    // Two operand kinds of one station with one code (a definition file of
    // the installation may hold such a pair).
    Publish("PlcVar_",
            {With(ProductType("Plc_0", "D", "PLC", "0", "99", false), {{"VariableTypeGroup", "Registers"}}),
             With(ProductType("Plc_0", "D", "PLC", "0", "99", false), {{"VariableTypeGroup", "Timers"}})});
    // With an empty key and index -1 the book numbers the two variables itself: Variable_0 belongs
    // to the first type and Variable_1 to the second.
    for (const char* typeKey : {"PlcVar_0", "PlcVar_1"}) {
        auto v = books.CreateFromType("", false, books.Types().GetEntity(typeKey), -1);
        books.Variables().AddEntity(v.release());
    }
    // Name, device and SubType of the two types are equal, so only the type key stored in the
    // variable can tell them apart. Looking only for a match by name would move Variable_1 to
    // PlcVar_0.
    books.RebuildVariables();
    EXPECT_EQ(books.Variables().GetEntity("Variable_0").GetProperty("VariableType").GetValue(), "PlcVar_0");
    EXPECT_EQ(books.Variables().GetEntity("Variable_0").GetProperty("VariableGroup").GetValue(), "Registers");
    EXPECT_EQ(books.Variables().GetEntity("Variable_1").GetProperty("VariableType").GetValue(), "PlcVar_1");
    EXPECT_EQ(books.Variables().GetEntity("Variable_1").GetProperty("VariableGroup").GetValue(), "Timers");
    // A variable read from the project has no type key yet: the first match.
    books.Variables().GetEntity("Variable_1").SetValue("VariableType", "?");
    // With "?" in place of a type key only the name and device are left to go by, and PlcVar_0
    // comes first.
    books.RebuildVariables();
    EXPECT_EQ(books.Variables().GetEntity("Variable_1").GetProperty("VariableType").GetValue(), "PlcVar_0");
}

// A variable made by hand, as it looks after being read from a project, receives from its type all
// that the project does not store, while the settings of its own stay.
TEST_F(VariableBooksTest, ReDerivingFillsTheTypesItemsAndFormat)
{
    Publish("PlcVar_",
            {With(ProductType("Plc_0", "MW", "PLC", "0", "255", false),
                  {{"VariableTypeDeviceType", "CPU-A"},
                   {"VariableTypeExp", "-1"},
                   {"VariableTypeAccess", "RW"},
                   {"VariableTypeLastValue", "65535"}})});
    auto v = std::make_unique<Entity>("Level", books.Variables().GetFormDef());
    v->SetValue("VariableTypeIdentifier", "MW");
    v->SetValue("VariableDevice", "Plc_0");
    // The mark of a variable that has not been matched with a type yet.
    v->SetValue("VariableType", "?");
    v->SetValue("VariableSystem", "1");
    v->SetValue("VariableFormat", "F+5,1R10;L=%U%l");
    // Both variants get the value R, so what is checked at the end is which of them is present and
    // not which holds a value.
    for (const char* id : {"VariableAccess|R", "VariableAccess|RW"})
        v->SetValue(id, "R");
    books.Variables().AddEntity(v.release());
    books.RebuildVariables();

    const Entity& level = books.Variables().GetEntity("Level");
    EXPECT_EQ(level.GetProperty("VariableType").GetValue(), "PlcVar_0");
    EXPECT_EQ(level.GetProperty("VariableDeviceType").GetValue(), "CPU-A");
    EXPECT_EQ(level.GetProperty("VariableExp").GetValue(), "-1");
    EXPECT_EQ(level.GetProperty("VariableClass").GetValue(), "PLC");
    EXPECT_EQ(level.GetProperty("VariableBit").GetValue(), "0");
    // This and the process variable tests expect level 2 for variables whose VariableSystem is 1.
    EXPECT_EQ(level.GetHidden(), 2);
    // The type reaches up to 65535 and is no bit, so the integer variant of the format applies.
    EXPECT_TRUE(Has(level, "VariableFmtType|Int"));
    EXPECT_FALSE(Has(level, "VariableFmtType|Bit"));
    // The single format text is taken apart into items: from "F+5,1R10;L=%U%l" come the kind F,
    // the prefix "L=" and the unit U.
    EXPECT_EQ(Exact(level, "VariableFmtType|Int"), "F");
    EXPECT_EQ(Exact(level, "VariableFmtPrefix"), "L=");
    EXPECT_EQ(Exact(level, "VariableFmtUnit"), "U");
    EXPECT_TRUE(Has(level, "VariableDescription"));
    // The stored access stays with the variant of the type's access.
    EXPECT_TRUE(Has(level, "VariableAccess|RW"));
    EXPECT_FALSE(Has(level, "VariableAccess|R"));
    EXPECT_EQ(level.GetProperty("VariableAccess").GetValue(), "R");
}

// A library that publishes nothing withdraws its types. The variables made from them must survive
// this, because they belong to the user's project.
TEST_F(VariableBooksTest, AVariableWhoseTypeIsGoneStaysWithoutType)
{
    Publish("PlcVar_", {ProductType("Plc_0", "M", "PLC", "0", "99", false)});
    auto v = books.CreateFromType("", false, books.Types().GetEntity("PlcVar_0"), 3);
    books.Variables().AddEntity(v.release());
    // An empty book with the same prefix removes PlcVar_0, and the variables are derived again in
    // the same call.
    Publish("PlcVar_", {});
    const Entity& kept = books.Variables().GetEntity("Variable_0");
    EXPECT_EQ(kept.GetProperty("VariableType").GetValue(), "");
    // The device stays, and with it the link by which WriteDeviceVariables finds the variables of
    // a station.
    EXPECT_EQ(kept.GetProperty("VariableDevice").GetValue(), "Plc_0");
}

// The device type takes part in matching a variable with its type. After the change to CPU-B the
// same code M at the same station no longer fits, so the variable loses its type but not its place
// in the project.
TEST_F(VariableBooksTest, ACpuChangeKeepsTheStationVariableInTheProjectMarkedInvalid)
{
    const Items cpuA = With(ProductType("Plc_0", "M", "PLC", "0", "99", false), {{"VariableTypeDeviceType", "CPU-A"}});
    Publish("PlcVar_", {cpuA});
    auto v = books.CreateFromType("", false, books.Types().GetEntity("PlcVar_0"), 3);
    books.Variables().AddEntity(v.release());
    books.RebuildVariables();
    // The starting point: without it the IsValid check further down would prove nothing about the
    // change.
    ASSERT_TRUE(books.Variables().GetEntity("Variable_0").IsValid());

    Publish("PlcVar_", {With(cpuA, {{"VariableTypeDeviceType", "CPU-B"}})});
    const Entity& changed = books.Variables().GetEntity("Variable_0");
    EXPECT_EQ(changed.GetProperty("VariableDevice").GetValue(), "Plc_0");
    EXPECT_EQ(changed.GetProperty("VariableType").GetValue(), "");
    EXPECT_FALSE(changed.IsValid());
    xmlostream out("\n", " ");
    books.WriteDeviceVariables("Plc_0", out);
    // The trailing space belongs to the search: it ends the element name, so a longer key such as
    // Variable_01 would not match.
    EXPECT_NE(out.GetText(false).find("<Variable_0 "), std::string::npos);
}

// ---------------------------------------------------------------- station variables

const char* const kStation = "<Station>"
                             "<Level Name='Tank' _='D' ind='100'/>"
                             "<Pump _='M' ind='3'/>"
                             "</Station>";

// Reads a station as it is stored and checks which attribute goes where: Name gives the name, "_"
// the type identifier and ind the index. The element name becomes the key and the last part of the
// path.
TEST_F(VariableBooksTest, AStationsElementsBecomeItsVariables)
{
    xmlistream document(Quoted(kStation));
    books.ReadDeviceVariables("Plc_0", "/Process/PLC/Plc_0", document.FindPathConst("/Station"));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Level", "Pump"}));
    const Entity& level = books.Variables().GetEntity("Level");
    EXPECT_EQ(level.GetProperty("VariablePath").GetValue(), "/Process/PLC/Plc_0/Level");
    // No types have been published, so the variable carries the mark for a type still to be found.
    EXPECT_EQ(level.GetProperty("VariableType").GetValue(), "?");
    EXPECT_EQ(level.GetProperty("VariableDevice").GetValue(), "Plc_0");
    EXPECT_EQ(level.GetProperty("VariableName").GetValue(), "Tank");
    EXPECT_EQ(level.GetProperty("VariableTypeIdentifier").GetValue(), "D");
    EXPECT_EQ(level.GetProperty("VariableIndex").GetValue(), "100");
    // Pump has no Name attribute, and none is made up for it when reading.
    EXPECT_EQ(books.Variables().GetEntity("Pump").GetProperty("VariableName").GetValue(), "");
    EXPECT_EQ(books.Variables().GetEntity("Pump").GetProperty("VariablePath").GetValue(), "/Process/PLC/Plc_0/Pump");
}

// The access is stored as a single attribute, but the form has five items for it. Reading must
// make only one of them present, and writing must give one attribute again.
TEST_F(VariableBooksTest, TheStoredAccessMakesOnlyItsOwnVariantPresent)
{
    struct Case {
        const char* element;
        const char* present;  // "" none
        const char* value;
    } cases[] = {
        {"<V _='M' acc='R'/>", "VariableAccess|R", "R"},
        {"<V _='M' acc='RW'/>", "VariableAccess|RW", "RW"},
        {"<V _='M' acc='RA'/>", "VariableAccess|RA", "RA"},
        {"<V _='M' acc='RWA'/>", "VariableAccess|RWA", "RWA"},
        {"<V _='M' acc='RWL'/>", "VariableAccess|RWL", "RWL"},
        {"<V _='M' acc='X'/>", "VariableAccess|R", "X"},  // kept, though it names no variant
        {"<V _='M'/>", "", ""},
    };
    for (const Case& c : cases) {
        // A new object for each case, since all of them use the element V and a second V would
        // receive another key.
        VariableBooks fresh;
        fresh.Variables().SetFormDef(VariableForm());
        xmlistream document(Quoted(std::string("<S>") + c.element + "</S>"));
        fresh.ReadDeviceVariables("Plc_0", "/P", document.FindPathConst("/S"));
        const Entity& v = fresh.Variables().GetEntity("V");
        std::string present;
        for (const char* id :
             {"VariableAccess|R", "VariableAccess|RW", "VariableAccess|RA", "VariableAccess|RWA", "VariableAccess|RWL"})
            if (Has(v, id))
                present += present.empty() ? id : std::string(" ") + id;
        // The ids found are joined with a space, so two present variants give a text that matches
        // no case.
        EXPECT_EQ(present, c.present) << c.element;
        EXPECT_EQ(v.GetProperty("VariableAccess").GetValue(), c.value) << c.element;

        // Never typed, the variable is written back with one "acc".
        xmlostream out("", "");
        fresh.WriteDeviceVariables("Plc_0", out);
        const std::string written = out.GetText(false);
        const std::string acc = std::string("acc=\"") + c.value + "\"";
        // Compares positions: the first "acc=" has to be where the complete attribute with the
        // expected value begins. A case without a value expects no such attribute.
        EXPECT_EQ(written.find("acc="), *c.value ? written.find(acc) : std::string::npos) << written;
        // Looks for a second attribute behind the first. If there is none at all, npos + 1 wraps
        // to 0 and the search simply covers the whole text again.
        EXPECT_EQ(written.find("acc=", written.find("acc=") + 1), std::string::npos) << written;
    }
}

TEST_F(VariableBooksTest, StationVariablesAreWrittenInTypeAndIndexOrder)
{
    struct Var {
        const char* key;
        const char* type;
        const char* index;
    } vars[] = {{"a", "M", "10"},  {"b", "D", "100"}, {"c", "M", "9"},   {"d", "X", "3.7"},
                {"e", "X", "3.1"}, {"f", "X", "2.5"}, {"g", "X", "10.0"}};
    for (const Var& v : vars) {
        auto e = std::make_unique<Entity>(v.key, books.Variables().GetFormDef());
        e->SetValue("VariableDevice", "Plc_0");
        e->SetValue("VariableTypeIdentifier", v.type);
        e->SetValue("VariableIndex", v.index);
        books.Variables().AddEntity(e.release());
    }
    // Two variables that must not be written: one of another station, and a permanent one of this
    // station.
    auto other = std::make_unique<Entity>("z", books.Variables().GetFormDef());
    other->SetValue("VariableDevice", "Plc_1");
    books.Variables().AddEntity(other.release());
    auto permanent = std::make_unique<Entity>("p", books.Variables().GetFormDef());
    permanent->SetValue("VariableDevice", "Plc_0");
    permanent->SetValue("VariablePermanent", "1");
    books.Variables().AddEntity(permanent.release());

    xmlostream out("\n", "");
    books.WriteDeviceVariables("Plc_0", out);
    std::vector<std::string> order;
    // The writer gives a row of elements without a common root, so one is put around them before
    // parsing.
    xmlistream written("<S>" + out.GetText(false) + "</S>");
    for (const xmltag* child : written.FindPathConst("/S")->Children())
        order.push_back(child->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "f", "e", "d", "g"}));
}

// Shows how an id becomes a valid element name, and that the element can be found under that name
// after writing.
TEST_F(VariableBooksTest, ElementsAreNamedBySanitisedIdsThatAreXmlNames)
{
    // Characters that do not fit become an underscore each: a blank, or the high byte in the last
    // case. A digit, minus or dot is allowed within a name but not at its start, so there an
    // underscore is put in front and the character stays. An empty id gives a lone underscore.
    struct Case {
        const char* id;
        const char* element;
    } cases[] = {{"Tank level", "Tank_level"},
                 {"Variable_3", "Variable_3"},
                 {"1st", "_1st"},
                 {"-x", "_-x"},
                 {".a", "_.a"},
                 {"_a", "_a"},
                 {"", "_"},
                 {"\xd6"
                  "lstand",
                  "_lstand"}};
    for (const Case& c : cases)
        EXPECT_EQ(VariableBooks::StationElementName(c.id), c.element) << c.id;

    auto e = std::make_unique<Entity>("2 Tank", books.Variables().GetFormDef());
    e->SetValue("VariableDevice", "Plc_0");
    // Contains the characters that need escaping in an attribute; the parsed text must have them
    // back unchanged.
    e->SetValue("VariableName", "Tank <2> & \"more\"");
    e->SetValue("VariableTypeIdentifier", "D");
    books.Variables().AddEntity(e.release());
    xmlostream out("", "");
    books.WriteDeviceVariables("Plc_0", out);
    const std::string text = out.GetText(false);
    xmlistream reread("<S>" + text + "</S>");
    // The blank becomes an underscore, and the leading digit gets one in front: "2 Tank" is found
    // as _2_Tank.
    const xmltag* element = reread.FindPathConst("/S/_2_Tank");
    ASSERT_NE(element, nullptr) << text;
    // Attributes are children of the element in this tree, so FindChild reaches them too.
    EXPECT_EQ(element->FindChild("Name")->text, "Tank <2> & \"more\"");
    EXPECT_EQ(element->FindChild("_")->text, "D");
    // Items at their defaults are left out, and so are the ones without an
    // attribute name ("Value/$").
    EXPECT_EQ(element->FindChild("perm"), nullptr);
    EXPECT_EQ(element->FindChild("sys"), nullptr);
    EXPECT_EQ(text.find("Value"), std::string::npos);
}

// Stations commonly use the same names (V0, V1, ...): every station keeps
// its own, under its own process path, and writes them back under their
// names; the same variable stored twice in one station keeps both copies.
TEST_F(VariableBooksTest, StationVariablesOfOneNameInSeveralStationsKeepTheirNamesAndPaths)
{
    // The third device has the same last part as the first but is on another bus, and the fourth
    // station holds V0 twice. Together this covers equal names between stations, between buses and
    // within one station.
    const struct {
        const char* device;
        const char* base;
        const char* element;
    } stations[] = {
        {"Plc_0", "/P/Bus1/Plc_0", "<S><V0 _='D' ind='1'/><V1 _='D' ind='2'/></S>"},
        {"Plc_1", "/P/Bus1/Plc_1", "<S><V0 _='D' ind='3'/><V1 _='D' ind='4'/></S>"},
        {"Bus2/Plc_0", "/P/Bus2/Plc_0", "<S><V0 _='D' ind='5'/><V1 _='D' ind='6'/></S>"},
        {"Plc_2", "/P/Bus1/Plc_2", "<S><V0 _='D' ind='7'/><V0 _='D' ind='8'/></S>"},
    };
    for (const auto& station : stations) {
        xmlistream document(Quoted(station.element));
        books.ReadDeviceVariables(station.device, station.base, document.FindPathConst("/S"));
    }
    // Four stations with two elements each: no variable may have replaced another of the same
    // name.
    ASSERT_EQ(books.Variables().size(), 8u);
    // Path and index of every variable, by device.
    std::map<std::string, std::vector<std::string>> read;
    // The variables are grouped by device, as their keys no longer tell the station in a uniform
    // way.
    for (const auto& [key, variable] : books.Variables())
        read[variable->GetProperty("VariableDevice").GetValue()].push_back(
            variable->GetProperty("VariablePath").GetValue() + " " + variable->GetProperty("VariableIndex").GetValue());
    // Sorted, so that the comparison does not depend on the keys that the later variables were
    // given.
    for (auto& [device, lines] : read)
        std::sort(lines.begin(), lines.end());
    EXPECT_EQ(read["Plc_0"], (std::vector<std::string>{"/P/Bus1/Plc_0/V0 1", "/P/Bus1/Plc_0/V1 2"}));
    EXPECT_EQ(read["Plc_1"], (std::vector<std::string>{"/P/Bus1/Plc_1/V0 3", "/P/Bus1/Plc_1/V1 4"}));
    EXPECT_EQ(read["Bus2/Plc_0"], (std::vector<std::string>{"/P/Bus2/Plc_0/V0 5", "/P/Bus2/Plc_0/V1 6"}));
    // Both copies of V0 even have the same path; only the index tells them apart.
    EXPECT_EQ(read["Plc_2"], (std::vector<std::string>{"/P/Bus1/Plc_2/V0 7", "/P/Bus1/Plc_2/V0 8"}));
    // The first keeps its name as key, the others are keyed by their path.
    EXPECT_EQ(books.Variables().GetEntity("V0").GetProperty("VariableDevice").GetValue(), "Plc_0");
    // V1 was already taken by the first station, so this one has its whole path as key.
    EXPECT_EQ(books.Variables().GetEntity("/P/Bus2/Plc_0/V1").GetProperty("VariableIndex").GetValue(), "6");

    for (const auto& station : stations) {
        xmlostream out("", "");
        books.WriteDeviceVariables(station.device, out);
        // Both sides are parsed and printed in the same way, which leaves out differences in
        // layout. The names must be V0 and V1 again, although most of these variables have other
        // keys in the book.
        EXPECT_EQ(xmlistream("<S>" + out.GetText(false) + "</S>").ToString(),
                  xmlistream(Quoted(station.element)).ToString())
            << station.device;
    }
}

// What the user gave a station variable survives the project: written into
// the station's element, read back and given its type again, it is the
// same variable.
TEST_F(VariableBooksTest, StationVariablesComeBackFromTheirElementUnchanged)
{
    // One word type and one bit type with different access, so that both format variants and two
    // access variants make the round trip.
    const std::vector<Items> types
        = {With(ProductType("Plc_0", "MW", "PLC", "0", "255", false),
                {{"VariableTypeAccess", "RW"},
                 {"VariableTypeLastValue", "65535"},
                 {"VariableTypeExp", "-1"},
                 {"VariableTypeSimpleType", "Uint16"},
                 {"VariableTypePath", "/Process/PLC/Plc_0"}}),
           With(ProductType("Plc_0", "M", "PLC", "0", "255", false),
                {{"VariableTypeAccess", "RWL"}, {"VariableTypePath", "/Process/PLC/Plc_0"}})};
    Publish("PlcVar_", types);
    auto word = books.CreateFromType("Variable_0", false, books.Types().GetEntity("PlcVar_0"), 12);
    word->SetValue("VariableName", "Tank & level");
    word->SetValue("VariableSimpleType", "Uint16");
    word->SetValue("VariableDefValue", "7");
    word->SetValue("VariableDescription", "north \"tank\"");
    word->SetValue("VariableFormat", "F-05,1T.R10;L=%U%l");
    // Sets a narrower access than the type allows. It must come back as R within the RW variant.
    word->SetValue("VariableAccess|RW", "R");
    books.Variables().AddEntity(word.release());
    auto marker = books.CreateFromType("Variable_1", false, books.Types().GetEntity("PlcVar_1"), 3);
    marker->SetValue("VariableFormat", "?on,off");
    marker->SetValue("VariableAccess|RWL", "RWL");
    books.Variables().AddEntity(marker.release());
    // Brings the originals into their fully derived state first, because the variables read back
    // will be compared in that state.
    books.RebuildVariables();

    xmlostream out("\r\n", " ");
    books.WriteDeviceVariables("Plc_0", out);
    xmlistream station("<Station>" + out.GetText(false) + "</Station>");

    // A second, independent object that stands for the next time the project is opened. It is
    // given forms and names, but none of the variables.
    VariableBooks reread;
    reread.Variables().SetFormDef(VariableForm());
    reread.Types().SetFormDef(VariableTypeForm());
    reread.AdoptVariableForm();
    reread.SetDeviceNames([this](const std::string& key) { return names[key]; });
    // Read before any type is known, as the "?" in the type item allows. TakeVariableTypes below
    // then finds the types, with no separate call of RebuildVariables.
    reread.ReadDeviceVariables("Plc_0", "/Process/PLC/Plc_0", station.FindPathConst("/Station"));
    auto book = TypeBook("PlcVar_");
    for (const Items& items : types)
        book->AddEntity(MakeType(items).release());
    reread.TakeVariableTypes(std::move(book));

    ASSERT_EQ(reread.Variables().size(), 2u);
    for (const auto& [key, variable] : books.Variables()) {
        const Entity* back = reread.Variables().FindEntity(key);
        ASSERT_NE(back, nullptr) << key;
        // Compares every item of the form, both its value and whether it is present, so an item
        // added to the form later is covered by itself.
        for (const Property& p : *variable) {
            auto other = back->FindProperty(p.GetFormItem()->Id);
            EXPECT_EQ(other->IsPresent(), p.IsPresent()) << key << " " << p.GetFormItem()->Id;
            EXPECT_EQ(other->GetValue(), p.GetValue()) << key << " " << p.GetFormItem()->Id;
        }
    }
}

// Whatever texts the user typed, the station's elements read back into the
// same values (random texts of a fixed seed, markup and high bytes among
// them).
TEST_F(VariableBooksTest, AnyTextsOfStationVariablesReadBackFromTheirElements)
{
    // The fixed seed makes a failure repeatable with the same standard library. Another library
    // may draw other texts, since the distributions are not fixed by the standard.
    std::mt19937 random(1216);
    // Blanks, tabs and line breaks are included because XML parsers normalise them in attributes
    // unless they are escaped. The last three are single bytes above 127.
    const std::string alphabet = std::string("aZ9 _-.<>&\"';%/=\t\r\n") + char(0xe4) + char(0xdf) + char(0xa0);
    // Captures by reference, so each call moves the one generator on and gives another text.
    auto text = [&] {
        std::string t;
        // A length of 0 is possible, so empty texts are tested as well.
        const size_t length = std::uniform_int_distribution<size_t>(0, 12)(random);
        for (size_t i = 0; i < length; ++i)
            t += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        return t;
    };
    // The items filled with random text. No types are published in this test, so nothing is
    // derived that could overwrite them.
    const char* texts[]
        = {"VariableName", "VariableTypeIdentifier", "VariableSubType",    "VariableIndex", "VariableDefValue",
           "VariableExp",  "VariableFormat",         "VariableDescription"};
    for (int n = 0; n < 40; ++n) {
        auto v = std::make_unique<Entity>("Variable_" + std::to_string(n), books.Variables().GetFormDef());
        v->SetValue("VariableDevice", "Plc_0");
        for (const char* id : texts)
            v->SetValue(id, text());
        // The access has a fixed set of values, so it gets a proper one and serves as a check
        // beside the random items.
        v->SetValue("VariableAccess|RW", "RW");
        books.Variables().AddEntity(v.release());
    }
    xmlostream out("\r\n", " ");
    books.WriteDeviceVariables("Plc_0", out);
    xmlistream station("<Station>" + out.GetText(false) + "</Station>");
    VariableBooks reread;
    reread.Variables().SetFormDef(VariableForm());
    reread.ReadDeviceVariables("Plc_0", "/P", station.FindPathConst("/Station"));
    // A text that broke the markup would most likely cost a whole element, so the number is
    // checked before the values.
    ASSERT_EQ(reread.Variables().size(), 40u);
    for (const auto& [key, variable] : books.Variables()) {
        const Entity* back = reread.Variables().FindEntity(key);
        ASSERT_NE(back, nullptr) << key;
        for (const char* id : texts)
            EXPECT_EQ(back->GetProperty(id).GetValue(), variable->GetProperty(id).GetValue()) << key << " " << id;
        EXPECT_EQ(back->GetProperty("VariableAccess").GetValue(), "RW");
    }
}

// ---------------------------------------------------------------- process variables

std::unique_ptr<ZuXMLProject> Project(const std::string& processVars)
{
    auto project = std::make_unique<ZuXMLProject>();
    // Puts the given section at the place in a minimal project where the tests look for it after
    // writing.
    project->Parse(Quoted("<ZUVO><NALO><Settings>" + processVars + "</Settings></NALO></ZUVO>"));
    return project;
}

// The type of a process value with the indexes 0 to 34. Project variables stay pending until such
// a type is published, and AddProcessVariable refuses to add anything without it.
const Items kProcessType
    = With(ProductType("Product_0", "P", "PROC", "0", "34", false), {{"VariableTypePath", "/Process/PV"}});

// Variables read from the project cannot be derived at once, because their type comes from a
// library that publishes later. Until then they wait in Pending, outside the book of variables.
TEST_F(VariableBooksTest, ProcessVariablesOfTheProjectWaitForTheProcessValueType)
{
    // B comes before A here, while the book later lists them by key. B has all the items and A
    // only a name, which shows the defaults.
    auto project = Project("<ProcessVars hidden='0'><B Name='Beta' sys='1'><Value><E _='x'/></Value></B>"
                           "<A Name='Alpha'/></ProcessVars>");
    books.ReadProcessVariables(*project);
    ASSERT_EQ(books.Pending().size(), 2u);
    EXPECT_TRUE(books.Variables().empty());

    // A publication without a process value type changes nothing: both variables go on waiting.
    Publish("ProductVar_", {ProductType("Product_0", "I", "IO", "0", "0", false)});
    EXPECT_TRUE(books.Variables().empty());
    EXPECT_EQ(books.Pending().size(), 2u);

    // Now both move from Pending into the book, within this one call.
    Publish("ProductVar_", {kProcessType});
    EXPECT_TRUE(books.Pending().empty());
    ASSERT_EQ(Keys(), (std::vector<std::string>{"A", "B"}));
    const Entity& b = books.Variables().GetEntity("B");
    EXPECT_EQ(b.GetProperty("VariableName").GetValue(), "Beta");
    EXPECT_EQ(b.GetProperty("VariableSystem").GetValue(), "1");
    // The content of the Value element is kept as markup text. A variable without that element
    // gets "-", as A shows below.
    EXPECT_NE(b.GetProperty("VariableProcess").GetValue().find("<E _=\"x\"/>"), std::string::npos);
    EXPECT_EQ(b.GetProperty("VariablePath").GetValue(), "/Process/PV/B");
    EXPECT_EQ(b.GetHidden(), 2);
    EXPECT_EQ(books.Variables().GetEntity("A").GetProperty("VariableProcess").GetValue(), "-");
    EXPECT_EQ(books.Variables().GetEntity("A").GetProperty("VariableSystem").GetValue(), "0");
}

// Goes through a whole cycle: add, write into a project that already has a section, look at the
// elements, and read them into a fresh object.
TEST_F(VariableBooksTest, ProcessVariablesGoIntoTheirSectionAndComeBack)
{
    Publish("ProductVar_", {kProcessType});
    // No limit has been set in this test, so already the first system variable is over it. It is
    // added all the same.
    ASSERT_EQ(books.AddProcessVariable("Alarm_1", "<E _=\"on\"/>"), VariableBooks::AddOutcome::AddedOverLimit);
    ASSERT_NE(books.AddProcessVariable("Alarm_2", "-"), VariableBooks::AddOutcome::NoProcessType);
    // AddProcessVariable makes system variables; this one is turned into an ordinary one to see
    // what is then left out in writing.
    books.Variables().GetEntity("Alarm_2").SetValue("VariableSystem", "0");
    books.Variables().GetEntity("Alarm_2").SetValue("VariableName", "Plain");

    auto project = Project("<ProcessVars><Old Name='gone'/></ProcessVars>");
    // The element Old is in the project but was not read from it. A variable of that key is added
    // and removed again, so that the next write takes the element out.
    auto old = books.CreateFromType("Old", false, books.Types().GetEntity("ProductVar_0"), -1);
    books.Variables().AddEntity(old.release());
    books.RemoveVariable("Old");
    books.WriteProcessVariables(*project);

    EXPECT_EQ(project->FindPathConst("/ZUVO/NALO/Settings/ProcessVars/Old"), nullptr);
    const xmltag* plain = project->FindPathConst("/ZUVO/NALO/Settings/ProcessVars/Alarm_2");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->Children().size(), 1u);  // its name only: "-" and "0" are not written
    EXPECT_EQ(plain->FindChild("Name")->text, "Plain");
    const xmltag* alarm = project->FindPathConst("/ZUVO/NALO/Settings/ProcessVars/Alarm_1");
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->FindChild("sys")->text, "1");
    // The last step of the path is the attribute "_", which this tree holds as a child of E. The
    // stored text has thus become real elements and not escaped text.
    ASSERT_NE(project->FindPathConst("/ZUVO/NALO/Settings/ProcessVars/Alarm_1/Value/E/_"), nullptr)
        << project->GetFileText();

    VariableBooks reread;
    reread.Variables().SetFormDef(VariableForm());
    reread.Types().SetFormDef(VariableTypeForm());
    reread.AdoptVariableForm();
    reread.SetProcessVarsPath("/D/ProcessVars");
    reread.ReadProcessVariables(*project);
    // No types are published to this object, so the variables are looked up in Pending.
    ASSERT_EQ(reread.Pending().size(), 2u);
    const Entity& back = reread.Pending().GetEntity("Alarm_1");
    EXPECT_EQ(back.GetProperty("VariableSystem").GetValue(), "1");
    EXPECT_EQ(back.GetProperty("VariableName").GetValue(),
              books.Variables().GetEntity("Alarm_1").GetProperty("VariableName").GetValue());
    EXPECT_NE(back.GetProperty("VariableProcess").GetValue().find("<E _=\"on\"/>"), std::string::npos);
    EXPECT_EQ(reread.Pending().GetEntity("Alarm_2").GetProperty("VariableProcess").GetValue(), "-");
}

// A process variable keyed by an element name the writer would not give
// (a colon) is written and removed at the element it
// was read from: an edit comes back at the next open, a deletion does not.
TEST_F(VariableBooksTest, AProcessVariableIsWrittenAndRemovedWhereItWasReadWhateverItsKeySpells)
{
    // Two keys with colons and one plain key as a control; all three must behave alike.
    for (const std::string key : {"A:1", "ns:Pump:2", "Plain"}) {
        SCOPED_TRACE(key);
        // Opens a project text as at program start. The variables of the previous round are
        // cleared first, then the section is read and the type is published, which moves the
        // variables out of Pending.
        const auto open = [this](const std::string& text) {
            auto project = std::make_unique<ZuXMLProject>();
            project->LoadText(text);
            books.Variables().Clear();
            books.ReadProcessVariables(*project);
            Publish("ProductVar_", {kProcessType});
            return project;
        };
        auto project
            = open(Quoted("<?xml version='1.0' encoding='iso-8859-1'?><ZUVO><NALO><Settings><ProcessVars>"
                          "<"
                          + key + " Name='Old'/><Other Name='Stays'/></ProcessVars></Settings></NALO></ZUVO>"));
        // Taken after loading and before any change, so the comparison below shows only what the
        // writing did.
        const std::string read = project->GetFileText();
        ASSERT_EQ(NameOf(key), "Old");

        books.Variables().GetEntity(key).SetValue("VariableName", "New");
        books.WriteProcessVariables(*project);
        std::string expected = read;
        // Replaces the value together with its quotes, five characters for five. The rest of the
        // file must stay the same to the byte, which excludes a second element under another name.
        expected.replace(expected.find("\"Old\""), 5, "\"New\"");
        EXPECT_EQ(project->GetFileText(), expected);
        // The first assertion was about the text; this one opens that text again and finds the
        // edit under the same key.
        project = open(project->GetFileText());
        EXPECT_EQ(NameOf(key), "New");

        ASSERT_TRUE(books.RemoveVariable(key));
        books.WriteProcessVariables(*project);
        project = open(project->GetFileText());
        // Other was neither edited nor removed and must still be there, while the removed key must
        // not return.
        EXPECT_EQ(Keys(), (std::vector<std::string>{"Other"})) << project->GetFileText();
    }
}

// The number left is the limit less the process variables in the book.
TEST_F(VariableBooksTest, FreeProcessVariablesFollowTheOption)
{
    // The second type adds two permanent variables, which do not count: 100 less A, B and C leaves
    // 97.
    Publish("ProductVar_", {kProcessType, ProductType("Product_0", "I", "IO", "0", "1", true)});
    for (const char* key : {"A", "B", "C"})
        books.AddProcessVariable(key, "-");
    books.SetMaxProcessVars(100);
    EXPECT_EQ(books.FreeProcessVariables(), 97);
    books.SetMaxProcessVars(0);  // no option
    // The result is not held at 0, so a negative number tells by how many the limit is exceeded.
    EXPECT_EQ(books.FreeProcessVariables(), -3);
}

// Adding under a key that is in use replaces the variable there, whatever type it had. The three
// outcomes matter to the caller, as NoProcessType can still have removed something.
TEST_F(VariableBooksTest, AddingAProcessVariable)
{
    // No process-value type: an existing variable of the key goes, nothing comes.
    Publish("PlcVar_", {ProductType("Plc_0", "M", "PLC", "0", "9", false)});
    auto existing = books.CreateFromType("K", false, books.Types().GetEntity("PlcVar_0"), 1);
    books.Variables().AddEntity(existing.release());
    EXPECT_EQ(books.AddProcessVariable("K", "-"), VariableBooks::AddOutcome::NoProcessType);
    // K was a PLC variable and is gone, although nothing has taken its place.
    EXPECT_TRUE(books.Variables().empty());

    Publish("ProductVar_", {kProcessType});
    books.SetMaxProcessVars(100);
    ASSERT_EQ(books.AddProcessVariable("K", "first"), VariableBooks::AddOutcome::Added);
    const Entity* first = books.Variables().FindEntity("K");
    // The second call with the same key makes a new object with the new content. The size of 1
    // below shows that the first one is gone.
    ASSERT_EQ(books.AddProcessVariable("K", "second"), VariableBooks::AddOutcome::Added);
    const Entity& replaced = books.Variables().GetEntity("K");
    EXPECT_NE(&replaced, first);
    EXPECT_EQ(replaced.GetProperty("VariableProcess").GetValue(), "second");
    EXPECT_EQ(replaced.GetProperty("VariableSystem").GetValue(), "1");
    EXPECT_EQ(replaced.GetHidden(), 2);
    EXPECT_EQ(books.Variables().size(), 1u);

    // The result says whether there was anything to remove; an unknown key is no error.
    EXPECT_FALSE(books.RemoveVariable("Unknown"));
    EXPECT_TRUE(books.RemoveVariable("K"));
    EXPECT_TRUE(books.Variables().empty());
}

// The warning about too many system variables takes its limit from the
// option MaxProcessVars.
TEST_F(VariableBooksTest, TheSystemVariableBeyondTheOptionIsAddedWithAWarning)
{
    Publish("ProductVar_", {kProcessType, ProductType("Product_0", "I", "IO", "0", "3", true)});
    // Permanent system variables do not count.
    for (auto& [key, variable] : books.Variables())
        variable->SetValue("VariableSystem", "1");
    books.SetMaxProcessVars(34);
    // With a limit of 34 the 34th variable still counts as within it; only the 35th gives the
    // warning.
    for (int n = 1; n <= 34; ++n)
        ASSERT_EQ(books.AddProcessVariable("Alarm_" + std::to_string(n), "-"), VariableBooks::AddOutcome::Added) << n;
    EXPECT_EQ(books.CountSystemVariables(), 34);
    EXPECT_EQ(books.AddProcessVariable("Alarm_35", "-"), VariableBooks::AddOutcome::AddedOverLimit);
    EXPECT_EQ(books.CountSystemVariables(), 35);
    // Replacing one of them adds none.
    books.SetMaxProcessVars(35);
    // There are 35 system variables and the limit is 35. The replaced one must not be counted
    // beside its successor, or the sum would be 36 and give the warning.
    EXPECT_EQ(books.AddProcessVariable("Alarm_1", "-"), VariableBooks::AddOutcome::Added);
}

// Two stations of one name, the first holding a variable twice: every copy
// is kept and written back, and none takes a key of the kind the book gives
// out ("Variable_" and a number), which the project's process variables and
// the variables the user makes carry and alarms name: the process variable
// of the project keeps its key and its path.
TEST_F(VariableBooksTest, AVariableHeldTwiceTakesNoKeyOfTheProcessVariables)
{
    auto project = Project("<ProcessVars><Variable_0 Name='Level 0'/></ProcessVars>");
    // Variable_0 is only pending while the stations are read, so its key is not in the book yet. A
    // copy that took it now would collide when the type arrives.
    books.ReadProcessVariables(*project);
    const char* const first = "<S><V1 _='D' ind='1'/><V1 _='D' ind='2'/></S>";
    const char* const second = "<S><V1 _='D' ind='3'/></S>";
    // Two devices with the same base path, as two stations of one name have. The suffix in the
    // device key is what keeps them apart.
    for (const auto& [device, element] : {std::pair{"Device_0", first}, std::pair{"Device_0#2", second}}) {
        xmlistream document(Quoted(element));
        books.ReadDeviceVariables(device, "/Process/Bus1/Device_0", document.FindPathConst("/S"));
    }
    Publish("ProductVar_", {kProcessType});
    // Three station variables, two of them copies, and the one process variable.
    ASSERT_EQ(books.Variables().size(), 4u);
    for (const auto& [key, variable] : books.Variables())
        if (key.rfind("Variable_", 0) == 0) {
            // The only key of this kind must be the one from the project; the message shows the
            // path of the variable that took another.
            EXPECT_EQ(key, "Variable_0") << variable->GetProperty("VariablePath").GetValue();
        }
    const Entity* level = books.Variables().FindEntity("Variable_0");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetProperty("VariablePath").GetValue(), "/Process/PV/Variable_0");
    EXPECT_EQ(level->GetProperty("VariableName").GetValue(), "Level 0");
    for (const auto& [device, element] : {std::pair{"Device_0", first}, std::pair{"Device_0#2", second}}) {
        xmlostream out("", "");
        books.WriteDeviceVariables(device, out);
        // Each station gets back exactly its own elements, with V1 as their name whatever key they
        // had in the book.
        EXPECT_EQ(xmlistream("<S>" + out.GetText(false) + "</S>").ToString(), xmlistream(Quoted(element)).ToString())
            << device;
    }
}

// A process variable made again under its key (as an alarm's edit rebuilds
// its derived variable: removed, then added) stays where it stands in the
// section.
TEST_F(VariableBooksTest, AProcessVariableMadeAgainStaysWhereItStands)
{
    Publish("ProductVar_", {kProcessType});
    // High enough for all the additions below, so each of them reports Added and not the warning.
    books.SetMaxProcessVars(10);
    for (const char* key : {"Alarm_0_ProcVar", "Alarm_1_ProcVar", "Alarm_2_ProcVar"})
        ASSERT_EQ(books.AddProcessVariable(key, "<E _=\"x\"/>"), VariableBooks::AddOutcome::Added);
    auto project = Project("<ProcessVars/>");
    books.WriteProcessVariables(*project);
    // The text after the first write, with the three elements in their order, is the measure for
    // the second.
    const std::string written = project->GetFileText();
    // Removed and added again with no write in between. If the removal led to a new element at the
    // end of the section, Alarm_0 would come last.
    books.RemoveVariable("Alarm_0_ProcVar");
    ASSERT_EQ(books.AddProcessVariable("Alarm_0_ProcVar", "<E _=\"x\"/>"), VariableBooks::AddOutcome::Added);
    // The other way to make a variable again, by adding over the existing one, must keep the place
    // as well.
    ASSERT_EQ(books.AddProcessVariable("Alarm_1_ProcVar", "<E _=\"x\"/>"), VariableBooks::AddOutcome::Added);
    books.WriteProcessVariables(*project);
    EXPECT_EQ(project->GetFileText(), written);
}

}  // namespace
