/*
 * Checks how message macros are listed, named and converted between the form shown to people, such
 * as {Date}, and the stored form, a reference mark followed by a path and a semicolon. The
 * built-in list is read from the module definition, Rebuild joins it with the macros of the
 * variables, and the resulting tables answer for the menu, the names, the paths and both
 * conversions. The global language table has to be loaded before a list is built, because names
 * are taken in the language current at that moment. The last test covers the step before Rebuild,
 * from a variable book to variable macros.
 */
#include "modules/contacts/messagemacros.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/xmltext.h"

namespace {

// The constructor takes a count and a character, here one byte 0xAE. As a std::string it can start
// the + chains below that build references, such as R + "/TIMES/Date;".
const std::string R(1, '\xae');  // the reference mark

// The built-in list of the shipped definition, in the current language.
MacroList ShippedMacros()
{
    xmlistream doc(messagetest::MessageModuleDefText());
    // The pointer leads into the tree held by doc, so the macros have to be read before doc goes
    // out of scope.
    const xmltag* macros = doc.GetRoot()->FindChild("ModuleDef")->FindChild("Options")->FindChild("Macros");
    EXPECT_NE(macros, nullptr);
    MacroList list;
    // The empty prefix starts the menu paths at the top level, giving Modem|Device|... without a
    // leading bar. With true the list is replaced and not extended, as
    // TheTreeTakesGroupsAndItemsOnly shows with an entry put in beforehand.
    BuildMacroList(ReadMacroTree(macros), "", true, list);
    return list;
}

// The braces in the return fill VariableMacro in the order of its members, so the parameters keep
// that order: key, name, path, device, group. With device and group left empty the variable lands
// at the top level of the menu.
VariableMacro Variable(std::string key, std::string name, std::string path, std::string device = "",
                       std::string group = "")
{
    return {std::move(key), std::move(name), std::move(path), std::move(device), std::move(group)};
}

class MessageMacrosTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }
    // The language is global to the process. A failing ASSERT leaves a test at once, before its
    // own switch back to English, so the reset has to stand here.
    void TearDown() override { MLString::SetLanguage("en"); }

    // Tables of the shipped built-ins and the variables, on a GSM product
    // unless told otherwise.
    MacroTables Tables(const std::vector<VariableMacro>& variables = {}, bool gsm = true)
    {
        MacroTables tables;
        // The whole shipped list goes in whatever the product; Rebuild leaves the GSM macros out
        // when its last argument is false. The names are fixed in the language current at this
        // call.
        tables.Rebuild(variables, ShippedMacros(), gsm);
        return tables;
    }
};

TEST_F(MessageMacrosTest, TheShippedMacrosSitUnderTheirGroupsInTreeOrder)
{
    // The comparison covers the order too: entries follow the definition from top to bottom and
    // are not sorted by name, as Modem Type before File System Size shows. Paths that start with ~
    // are taken over unchanged.
    const MacroList expected = {
        {"Modem|Cascade|Confirmation Code", "Confirmation Code", "~/_Fingerprint"},
        {"Modem|Date and Time|Date", "Date", "/TIMES/Date"},
        {"Modem|Date and Time|Time", "Time", "/TIMES/Time"},
        {"Modem|Date and Time|Date + Time (RFC822)", "Date + Time (RFC822)", "/TIMES/RFC822Date"},
        {"Modem|Date and Time|Last Power Off Time", "Last Power Off Time", "/TIMES/PowerOffTime"},
        {"Modem|Date and Time|Last Power On Time", "Last Power On Time", "/TIMES/PowerOnTime"},
        {"Modem|Device|Modem Type", "Modem Type", "/Hardware/Modules/Modem0"},
        {"Modem|Device|File System Size", "File System Size", "/Hardware/FileSystem/Size"},
        {"Modem|Device|Firmware Version", "Firmware Version", "/OEM/Firmware/Version"},
        {"Modem|GSM|GSM Operator", "GSM Operator", "/GSM/Operator"},
        {"Modem|GSM|Connection Quality", "Connection Quality", "/GSM/Quality"},
        {"Modem|GSM|Credit Account", "Credit Account", "/GSM/Account"},
        {"Modem|System|Source Identifier", "Source Identifier", "~/OA"},
        {"Modem|System|Source Alias", "Source Alias", "~/Alpha"},
        {"Modem|System|Event Name", "Event Name", "~/Event"},
        {"Modem|System|Received Text", "Received Text", "~/Text"},
    };
    EXPECT_EQ(ShippedMacros(), expected);
}

TEST_F(MessageMacrosTest, GermanNamesComeFromTheLanguageTable)
{
    MLString::SetLanguage("de");
    const MacroList list = ShippedMacros();
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[1], (MacroEntry{"Modem|Datum und Uhrzeit|Datum", "Datum", "/TIMES/Date"}));
    // The literal is split because a hex escape takes in every hex digit that follows it, and the
    // e of the next part would otherwise be read as part of \xdf.
    EXPECT_EQ(list[7].menuPath,
              "Modem|Ger\xe4t|Gr\xf6\xdf"
              "e des Dateisystems");

    // One device text, shown in the language of the tables' last build.
    const std::string stored = "Am " + R + "/TIMES/Date;";
    // Tables() builds new tables on each call, so the same stored text shows {Datum} here and
    // {Date} after the switch back. The reference holds a path and no name, which makes it
    // independent of the language.
    EXPECT_EQ(Tables().ToDisplayMacros(stored), "Am {Datum}");
    MLString::SetLanguage("en");
    EXPECT_EQ(Tables().ToDisplayMacros(stored), "Am {Date}");
}

TEST_F(MessageMacrosTest, TheTreeTakesGroupsAndItemsOnly)
{
    // A group lends its name to the paths below it but gives no entry of its own: Two inside B
    // inside A becomes A|B|Two. The tag Other is passed over, and so is macroitem, because tag
    // names are matched with their case.
    xmlistream doc(Quoted("<Macros>"
                          " <MacroGroup Name='A'>"
                          "  <MacroItem Name='One' Path='/x/1'/>"
                          "  <Other Name='Skipped' Path='/x/2'/>"
                          "  <MacroGroup Name='B'><MacroItem Name='Two' Path='/x/3'/></MacroGroup>"
                          " </MacroGroup>"
                          " <macroitem Name='Lower' Path='/x/4'/>"
                          " <MacroItem Name='Top' Path='/x/5'/>"
                          "</Macros>"));
    const MacroNode tree = ReadMacroTree(doc.GetRoot()->FindChild("Macros"));
    MacroList list;
    // This entry has to be gone from the result, which shows that the call with true starts the
    // list afresh.
    list.push_back({"old", "old", "/old"});
    BuildMacroList(tree, "", true, list);
    const MacroList expected = {{"A|One", "One", "/x/1"}, {"A|B|Two", "Two", "/x/3"}, {"Top", "Top", "/x/5"}};
    EXPECT_EQ(list, expected);
    // A definition without macros gives a null tag, and reading it yields a root without children
    // instead of a failure.
    EXPECT_TRUE(ReadMacroTree(nullptr).children.empty());
}

TEST_F(MessageMacrosTest, ConversionsBothWays)
{
    const MacroTables tables = Tables({Variable("Variable_1", "Tank", "/Process/P1")});
    // Each pair is converted in both directions, so it has to survive the round trip. A name in
    // braces that no macro has, an opening brace without its closing one and an empty pair of
    // braces are ordinary text and pass through unchanged; a valid macro beside them is still
    // converted.
    struct Case {
        const char* display;
        std::string device;
    } cases[] = {
        {"{Date}", R + "/TIMES/Date;"},
        {"Level {Tank} at {Time}", "Level " + R + "/Process/P1; at " + R + "/TIMES/Time;"},
        {"{Date}{Time}", R + "/TIMES/Date;" + R + "/TIMES/Time;"},
        {"{Nothing} {Date}", "{Nothing} " + R + "/TIMES/Date;"},
        {"{Date} {Date", R + "/TIMES/Date; {Date"},
        {"no macro", "no macro"},
        {"{}", "{}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tables.ToDeviceMacros(c.display), c.device) << c.display;
        EXPECT_EQ(tables.ToDisplayMacros(c.device), c.display) << c.display;
    }
    // A stored reference that no macro knows stays as it is.
    const std::string orphan = "x " + R + "/Process/Gone; " + R + "/TIMES/Date;";
    // The unknown reference is copied with its mark and semicolon, and the conversion carries on
    // behind it, so {Date} is still found.
    EXPECT_EQ(tables.ToDisplayMacros(orphan), "x " + R + "/Process/Gone; {Date}");
}

TEST_F(MessageMacrosTest, UnknownMacros)
{
    const MacroTables tables = Tables({Variable("Variable_1", "Tank", "/Process/P1")});
    // An opening brace begins a macro that must be closed and known, so {Date without its end and
    // {} both count as unknown, while a lone closing brace is plain text. Names are compared with
    // their case: {Date} is known, {date} is not. In {Da{te} the inner brace does not start a
    // fresh macro that could rescue the text.
    const std::pair<const char*, bool> cases[] = {
        {"", false},         {"plain text } with a stray brace", false},
        {"{Date}", false},   {"{Date}{Tank}", false},
        {"{Nothing}", true}, {"{Date} {Nothing}", true},
        {"{Date", true},     {"{Date} {", true},
        {"{}", true},        {"{date}", true},
        {"{Da{te}", true},
    };
    for (const auto& [text, unknown] : cases)
        EXPECT_EQ(tables.HasUnknownMacro(text), unknown) << text;
    // Before the first build every macro is unknown.
    EXPECT_TRUE(MacroTables().HasUnknownMacro("{Date}"));
    // Without a build there is no name to look up, so a text converted that early keeps its braces
    // and gets no reference.
    EXPECT_EQ(MacroTables().ToDeviceMacros("{Date}"), "{Date}");
}

TEST_F(MessageMacrosTest, GsmMacrosOnlyOnAGsmProduct)
{
    // ShippedMacros() returns the GSM entries in both rounds, so the difference can come only from
    // the flag given to Rebuild. It has to reach the menu, the check for unknown names and the
    // conversion alike, or a macro could be offered that the check then refuses.
    for (bool gsm : {false, true}) {
        const MacroTables tables = Tables({}, gsm);
        EXPECT_EQ(tables.Menu().count("Modem|GSM|GSM Operator"), gsm ? 1u : 0u);
        EXPECT_EQ(tables.HasUnknownMacro("{Connection Quality}"), !gsm);
        // A stored GSM reference on another product shows unconverted.
        EXPECT_EQ(tables.ToDisplayMacros(R + "/GSM/Account;"), gsm ? "{Credit Account}" : R + "/GSM/Account;");
        EXPECT_EQ(tables.Menu().count("Modem|Device|Firmware Version"), 1u);
    }
}

TEST_F(MessageMacrosTest, VariablesJoinTheMenuUnderDeviceAndGroup)
{
    // The menu path is device, group and name joined by bars, and an empty group is left out. A
    // group without a device is dropped as well: Variable_4 has the group Analog but appears as
    // plain Grouped.
    const MacroTables tables = Tables({
        Variable("Variable_1", "Level", "/Process/P1", "Station 1", "Analog"),
        Variable("Variable_2", "Pump", "/Process/P2", "Station 1"),
        Variable("Variable_3", "Loose", "/Process/P3"),
        Variable("Variable_4", "Grouped", "/Process/P4", "", "Analog"),
    });
    const std::map<std::string, std::string> expected = {
        {"Station 1|Analog|Level", "{Level}"},
        {"Station 1|Pump", "{Pump}"},
        {"Loose", "{Loose}"},
        {"Grouped", "{Grouped}"},
    };
    for (const auto& [menuPath, text] : expected) {
        auto found = tables.Menu().find(menuPath);
        ASSERT_NE(found, tables.Menu().end()) << menuPath;
        EXPECT_EQ(found->second, text);
    }
    EXPECT_EQ(tables.Menu().at("Modem|Date and Time|Date"), "{Date}");
    // Four variables and sixteen built-in macros. Devices and groups exist only as parts of the
    // paths and add no entries to this count.
    EXPECT_EQ(tables.Menu().size(), 4u + 16u);
}

TEST_F(MessageMacrosTest, SharedNamesAreQualifiedSoEachNamesOnePath)
{
    // A name that stands for more than one path is qualified by its place: Temp on two stations
    // becomes Temp (Station 1) and Temp (Station 2). The built-in Date is qualified too once a
    // variable has that name. Both Twin variables share a station, so their keys tell them apart,
    // in the menu path as well, where two equal entries would fall together. The two Same
    // variables have one path and therefore keep the plain name.
    const MacroTables tables = Tables({
        Variable("Variable_1", "Temp", "/Process/P1", "Station 1"),
        Variable("Variable_2", "Temp", "/Process/P2", "Station 2"),
        Variable("Variable_3", "Date", "/Process/P3", "Station 1", "Inputs"),
        Variable("Variable_4", "Twin", "/Process/P4", "Station 1"),
        Variable("Variable_5", "Twin", "/Process/P5", "Station 1"),
        Variable("Variable_6", "Same", "/Process/P6"),
        Variable("Variable_7", "Same", "/Process/P6"),
        Variable("Variable_8", "Unique", "/Process/P8"),
    });
    // Display name, the path it names, the menu entry that inserts it.
    struct Case {
        const char* name;
        const char* path;
        const char* menuPath;
    } cases[] = {
        {"Temp (Station 1)", "/Process/P1", "Station 1|Temp"},
        {"Temp (Station 2)", "/Process/P2", "Station 2|Temp"},
        {"Date (Station 1/Inputs)", "/Process/P3", "Station 1|Inputs|Date"},
        {"Date (Modem/Date and Time)", "/TIMES/Date", "Modem|Date and Time|Date"},
        {"Twin (Variable_4)", "/Process/P4", "Station 1|Twin (Variable_4)"},
        {"Twin (Variable_5)", "/Process/P5", "Station 1|Twin (Variable_5)"},
        {"Same", "/Process/P6", "Same"},
        {"Unique", "/Process/P8", "Unique"},
    };
    // Name to path, path to name and the menu text have to agree, because a macro picked in the
    // menu is converted by its name and later shown again by its path.
    for (const Case& c : cases) {
        EXPECT_EQ(tables.NameToPath().at(c.name), c.path) << c.name;
        EXPECT_EQ(tables.PathToName().at(c.path), c.name) << c.name;
        EXPECT_EQ(tables.Menu().at(c.menuPath), std::string("{") + c.name + "}") << c.name;
        const std::string reference = R + c.path + ";";
        EXPECT_EQ(tables.ToDeviceMacros(std::string("{") + c.name + "}"), reference);
    }
    // The shared names themselves name nothing any more.
    for (const char* shared : {"{Temp}", "{Date}", "{Twin}"})
        EXPECT_TRUE(tables.HasUnknownMacro(shared)) << shared;
}

TEST_F(MessageMacrosTest, ANameMadeToCollideWithAQualifiedOneStillNamesOnePath)
{
    // Qualifying the first two variables gives Temp (A) and Temp (B), and the third is already
    // called Temp (A). One round of qualifying is therefore not enough to make the names distinct.
    const MacroTables tables = Tables({
        Variable("Variable_1", "Temp", "/Process/P1", "A"),
        Variable("Variable_2", "Temp", "/Process/P2", "B"),
        Variable("Variable_3", "Temp (A)", "/Process/P3"),
    });
    // The names chosen are left open here. What counts is that going from a path to its name and
    // back ends at the same path, since otherwise a text would change its variable when saved
    // again.
    for (const char* path : {"/Process/P1", "/Process/P2", "/Process/P3"}) {
        const std::string name = tables.PathToName().at(path);
        EXPECT_EQ(tables.NameToPath().at(name), path) << name;
    }
}

TEST_F(MessageMacrosTest, ARenamedVariableLosesItsOldNameAndItsTextsFollow)
{
    MacroTables tables = Tables({Variable("Variable_1", "Tank", "/Process/P1")});
    // The stored text holds the path of the variable. It is converted once, before the renaming,
    // and then only read by the later tables.
    const std::string stored = tables.ToDeviceMacros("Level {Tank}");
    ASSERT_EQ(stored, "Level " + R + "/Process/P1;");

    // Rebuild replaces the earlier content: the old name is unknown afterwards, while the stored
    // text shows the new one because the path /Process/P1 is unchanged.
    tables.Rebuild({Variable("Variable_1", "Cistern", "/Process/P1")}, ShippedMacros(), true);
    EXPECT_TRUE(tables.HasUnknownMacro("{Tank}"));
    EXPECT_EQ(tables.ToDeviceMacros("{Tank}"), "{Tank}");
    EXPECT_EQ(tables.ToDisplayMacros(stored), "Level {Cistern}");

    // A removed variable: its references stay unconverted.
    tables.Rebuild({}, ShippedMacros(), true);
    EXPECT_EQ(tables.ToDisplayMacros(stored), stored);
    EXPECT_EQ(tables.Menu().count("Cistern"), 0u);
}

TEST_F(MessageMacrosTest, SystemVariablesOfferNoMacro)
{
    FormDef form = [] {
        xmlistream doc(Quoted("<FormDef Id='Variable'><FormGroup>"
                              " <FormItem Id='VariableId' Key='1' Path='/D/ProcessVars/*'/>"
                              " <FormItem Id='VariableName'/>"
                              " <FormItem Id='VariablePath'/>"
                              " <FormItem Id='VariableDevice'/>"
                              " <FormItem Id='VariableGroup'/>"
                              "</FormGroup></FormDef>"));
        FormDef def;
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            def.ReadXml(doc, it);
        return def;
    }();
    Book variables("VariableBook", "Variable_");
    variables.SetFormDef(form);
    // The lambda returns nothing because ASSERT_EQ leaves the function with a bare return and does
    // not compile in one that returns a value.
    auto add = [&](const char* key, const char* name, const char* device, int hidden) {
        auto* v = new Entity(key, variables.GetFormDef());
        v->SetValue("VariableName", name);
        v->SetValue("VariablePath", std::string("/Process/") + name);
        v->SetValue("VariableDevice", device);
        v->SetValue("VariableGroup", "G");
        v->SetHidden(hidden);
        ASSERT_EQ(variables.AddEntity(v), key);
    };
    // The entities are added out of key order, yet Variable_1 is expected first, so the macros
    // follow the keys and not the order of adding. The entity with the hidden value 2 must give no
    // macro.
    add("Variable_2", "Second", "Product_0", 0);
    add("Variable_1", "First", "Unknown", 0);
    add("Variable_3", "System", "Product_0", 2);

    // The second argument turns a device key into the name shown in the menu. For a key it does
    // not know, such as Unknown, it returns an empty string; the variable is still offered, just
    // without a device.
    const auto macros = VariableMacros(
        variables, [](const std::string& key) { return key == "Product_0" ? std::string("Modem") : std::string(); });
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[0].key, "Variable_1");
    EXPECT_EQ(macros[0].device, "");
    EXPECT_EQ(macros[1].name, "Second");
    EXPECT_EQ(macros[1].path, "/Process/Second");
    EXPECT_EQ(macros[1].device, "Modem");
    EXPECT_EQ(macros[1].group, "G");
}

}  // namespace
