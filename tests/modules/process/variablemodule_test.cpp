// The variable module on recording windows and partners: its start and
// publications in the order of its users, the types of both libraries, the
// process variables of the project and of the alarm module, the station
// calls of the PLC module, the module's visibility, its task states, the
// form logic on the form window and leaving the module while editing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "framework/zuxmlproject.h"
#include "tests/modules/process/variablemodule_fixture.h"
#include "tests/support/xmltext.h"

namespace {

using namespace variablemoduletest;
using Items = std::map<std::string, std::string>;

// A read-only type with the indexes 0 to 34 and no variables created by itself. It is the type the
// variables of the project and of the alarm module need before they can enter the book.
Items ProcessType()
{
    return {{"VariableTypeDevice", "Product_0"}, {"VariableTypeName", "P"},           {"VariableTypeType", "P"},
            {"VariableTypeGroup", "System"},     {"VariableTypePath", "/Process/PV"}, {"VariableTypeClass", "PROC"},
            {"VariableTypeAccess", "R"},         {"VariableTypeFirstIndex", "0"},     {"VariableTypeLastIndex", "34"},
            {"VariableTypeFirstValue", "0"},     {"VariableTypeLastValue", "1"},      {"VariableTypeAutoCreate", "0"}};
}

// The process type turned into an input with automatic creation. Its indexes 0 and 1 yield two
// permanent variables, Product_0_0 and Product_0_1.
Items InputType()
{
    Items items = ProcessType();
    items["VariableTypeName"] = items["VariableTypeType"] = "I";
    items["VariableTypeClass"] = "IO";
    items["VariableTypePath"] = "/Process/MB/IO";
    items["VariableTypeLastIndex"] = "1";
    items["VariableTypeAutoCreate"] = "1";
    return items;
}

// The type of station Plc_0 for elements with "M" in their "_" attribute. Its access "RW" is what
// later appears as "acc" in the written elements.
Items PlcType()
{
    return {{"VariableTypeDevice", "Plc_0"},
            {"VariableTypeName", "M"},
            {"VariableTypeType", "Plc.M"},
            {"VariableTypeGroup", "Markers"},
            {"VariableTypePath", "/Process/PLC/Plc_0"},
            {"VariableTypeClass", "PLC"},
            {"VariableTypeAccess", "RW"},
            {"VariableTypeFirstIndex", "0"},
            {"VariableTypeLastIndex", "99"},
            {"VariableTypeFirstValue", "0"},
            {"VariableTypeLastValue", "1"},
            {"VariableTypeAutoCreate", "0"}};
}

// The recording form that shows a variable now (null without one); on the
// module's thread.
RecordingForm* ShownVariableForm(VariableHarness& h)
{
    // A window counts by the form of the entity it shows, so one that shows a variable type is
    // passed over, as is one that shows nothing.
    for (auto& f : h.view.forms)
        if (f->shown && f->shown->GetFormDef()->Id == "Variable")
            return f.get();
    return nullptr;
}

// The given text becomes the content of the Settings element, so tests write just the part they
// are about.
std::unique_ptr<ZuXMLProject> Project(const std::string& settings)
{
    auto project = std::make_unique<ZuXMLProject>();
    project->Parse(Quoted("<ZUVO><NALO><Settings>" + settings + "</Settings></NALO></ZUVO>"));
    return project;
}

TEST(VariableModule, StartHandsTheTypeFormToBothLibrariesAndPublishesToTheUsersInOrder)
{
    TestWatchdog dog("variable start");
    VariableHarness h;
    const Lines partners = [&] {
        Lines out;
        // Libraries and users are filtered from one take, which keeps their order relative to each
        // other. Two takes by head would lose the second group's lines.
        for (const std::string& line : h.view.journal.Take())
            if (line.rfind("Lib", 0) == 0 || line.rfind("User", 0) == 0)
                out.push_back(line);
        return out;
    }();
    // The users are served in the order 6, 3, 4, 10, which is not the order of their numbers. The
    // book is still empty, so the lines end after the free count of 100.
    EXPECT_EQ(partners,
              (Lines{"Lib5.SetTypeForm VariableType", "Lib8.SetTypeForm VariableType", "User6.OnVariableBook 100 ",
                     "User3.OnVariableBook 100 ", "User4.OnVariableBook 100 ", "User10.OnVariableBook 100 "}));
    // The books are used by the module's thread, so the test looks at them there.
    h.Run([&] {
        EXPECT_EQ(h.module->GetProcessBasePath(), "/Process");
        EXPECT_EQ(h.module->Books().GetProcessVarsPath(), "/D/ProcessVars");
        EXPECT_EQ(h.module->Books().GetMaxProcessVars(), 100);
    });
    // The form the libraries keep stays valid: it is the type book's own.
    h.Run([&] { EXPECT_EQ(h.products.form, h.module->Books().Types().GetFormDef()); });

    // All modules started: the permanent variables, the type column, a
    // publication, the lists again.
    h.module->OnStarted();
    h.Run();
    // The whole journal is compared, so an extra call fails as well as a missing or misplaced one.
    // The reference book is set twice, before the publication and again with the lists.
    EXPECT_EQ(h.view.journal.Take(),
              (Lines{"List.Variable.SetColumnReferenceBook VariableType VariableTypeBook", "User6.OnVariableBook 100 ",
                     "User3.OnVariableBook 100 ", "User4.OnVariableBook 100 ", "User10.OnVariableBook 100 ",
                     "Form.Variable.UpdateLayout", "Form.VariableType.UpdateLayout",
                     "List.Variable.SetColumnReferenceBook VariableType VariableTypeBook",
                     "List.VariableType.SetBook 0", "List.Variable.SetBook 0"}));
}

TEST(VariableModule, ProcessVariablesOfTheProjectComeWithTheProcessValueTypeAndGoBackIntoTheProject)
{
    TestWatchdog dog("variable project");
    VariableHarness h;
    auto project = Project("<ProcessVars><A Name='Alpha'/><B Name='Beta' sys='1'/><C Name='Gamma'/></ProcessVars>");
    h.view.journal.Take();
    ASSERT_EQ(h.module->NewProject(), 0);
    ASSERT_EQ(h.module->ReadProject(*project), 0);
    // One publication comes from NewProject and one from ReadProject. The three variables were
    // read, but without a process-value type they are not in the book yet, so the count stays at
    // 100.
    EXPECT_EQ(h.view.journal.Take("User6"), (Lines{"User6.OnVariableBook 100 ", "User6.OnVariableBook 100 "}));

    h.Publish("ProductVar_", {ProcessType(), InputType()});
    const Lines journal = h.view.journal.Take();
    auto has
        = [&](const std::string& line) { return std::find(journal.begin(), journal.end(), line) != journal.end(); };
    // A, B and C use up three of the 100 free places, which gives 97. The two permanent inputs are
    // in the book too but do not count.
    EXPECT_TRUE(has("User6.OnVariableBook 97 A,B,C,Product_0_0,Product_0_1"));
    EXPECT_TRUE(has("User10.OnVariableBook 97 A,B,C,Product_0_0,Product_0_1"));
    // The two spaces enclose an empty list of choices: Product_0 is a name for the list's column
    // below but not a device to choose in the variable form.
    EXPECT_TRUE(has("Form.Variable.SetItemSelection VariableDevice  ''"));
    EXPECT_TRUE(has("Form.VariableType.SetItemSelection VariableTypeDevice Product_0 ''"));
    EXPECT_TRUE(has("List.Variable.SetColumnValueNames VariableDevice Product_0"));
    EXPECT_TRUE(has("List.VariableType.SetColumnValueNames VariableTypeDevice Product_0"));

    // Written back: the process variables only, permanent ones not.
    auto written = Project("<ProcessVars><Old Name='x'/></ProcessVars>");
    ASSERT_EQ(h.module->WriteProject(*written), 0);
    std::vector<std::string> names;
    written->ListChildNames("/D/ProcessVars", names);
    // Writing adds to the element that is there: "Old" stays in front, followed by the three in
    // the order they were read. The permanent inputs are missing, as they come from their type and
    // not from the project.
    EXPECT_EQ(names, (std::vector<std::string>{"Old", "A", "B", "C"}));
    // An attribute of the element that was read comes back out at the same place.
    EXPECT_EQ(written->GetSettingsValue("/ProcessVars/B/sys"), "1");
    // With no external variables to write, not even an empty element for them is created.
    EXPECT_EQ(written->FindPathConst("/ZUVO/NALO/Settings/External"), nullptr);
}

// Without the option the count starts from 0, so three variables give 0 - 3 = -3. They are added
// to the book all the same.
TEST(VariableModule, TheFreeCountIsNegativeWithoutTheOption)
{
    TestWatchdog dog("variable free count");
    VariableHarness h(false);
    h.Publish("ProductVar_", {ProcessType()});
    for (const char* key : {"Alarm_1", "Alarm_2", "Alarm_3"})
        h.module->AddProcessVariable(key, "-");
    h.Run();
    const Lines users = h.view.journal.Take("User3");
    // Guards the back() below, which is undefined on an empty vector.
    ASSERT_FALSE(users.empty());
    EXPECT_EQ(users.back(), "User3.OnVariableBook -3 Alarm_1,Alarm_2,Alarm_3");
}

TEST(VariableModule, AddingAndRemovingProcessVariables)
{
    TestWatchdog dog("variable add");
    VariableHarness h;
    h.view.journal.Take();
    // No process-value type yet: nothing comes, the users hear all the same.
    h.module->AddProcessVariable("Alarm_0", "-");
    h.Run();
    // The count stays at 100 and no key follows, which shows that the variable was not added,
    // although the publication took place.
    EXPECT_EQ(h.view.journal.Take("User4"), (Lines{"User4.OnVariableBook 100 "}));

    h.Publish("ProductVar_", {ProcessType()});
    h.view.journal.Take();
    // Fills the limit exactly: 100 - 100 = 0 free places is still within the option, so no message
    // box may have come up by the end.
    for (int n = 1; n <= 100; ++n)
        h.module->AddProcessVariable("Alarm_" + std::to_string(n), "-");
    h.Run();
    EXPECT_EQ(h.view.journal.Take("View.MessageBox"), Lines{});
    // The 101st system variable is more than the option allows: a warning,
    // and the variable is added.
    h.view.Answer(1);
    h.module->AddProcessVariable("Alarm_101", "-");
    h.Run();
    const Lines journal = h.view.journal.Take();
    ASSERT_GE(journal.size(), 2u);
    // As the first line since the last take, the box comes before the variable is published. The
    // last line then carries 100 - 101 = -1.
    EXPECT_EQ(journal.front(), "View.MessageBox MaxProcessVars 0x10040010 1");
    // Cut after 26 characters, at the first letter of the first key, so the list of 101 keys need
    // not be spelled out.
    EXPECT_EQ(journal.back().substr(0, 26), "User10.OnVariableBook -1 A");

    // Removing publishes nothing; an unknown key changes nothing.
    h.module->RemoveVariable("Alarm_101");
    h.module->RemoveVariable("Unknown");
    h.Run();
    EXPECT_EQ(h.view.journal.Take("User"), Lines{});
    h.Run([&] {
        // The book has changed although the users were not told: 101 - 1 = 100 variables, and the
        // free count is back from -1 to 0. What the users last heard is therefore out of date
        // until the next publication.
        EXPECT_EQ(h.module->Books().Variables().size(), 100u);
        EXPECT_EQ(h.module->Books().FreeProcessVariables(), 0);
    });
}

TEST(VariableModule, TheProductsDecideWhetherTheModuleIsShown)
{
    TestWatchdog dog("variable products");
    VariableHarness h;
    h.view.journal.Take();
    auto empty = std::make_unique<Book>("ProductBook", "Product_");
    auto one = std::make_unique<Book>("ProductBook", "Product_");
    // The book needs a form before an entity can be made in it. Which form does not matter here,
    // as the test looks only at an empty book against one with an entry.
    one->SetFormDef(variabletest::VariableTypeForm());
    one->AddEntity();
    // The books are given up with release(), so the test must not touch them afterwards.
    h.module->OnProducts(empty.release(), "");
    h.module->OnProducts(one.release(), "");
    h.module->OnProducts(nullptr, "");
    h.Run();
    // An empty book hides the module, a filled one shows it, and a null book counts as shown. The
    // third call repeats the state of the second and is still passed to the view.
    EXPECT_EQ(h.view.journal.Take("View."), (Lines{"View.ShowModule 0", "View.ShowModule 1", "View.ShowModule 1"}));
}

TEST(VariableModule, StationVariablesGoThroughThePlcModulesSentCalls)
{
    TestWatchdog dog("variable stations");
    VariableHarness h;
    // The element's name is the variable's key, "_" names the type within the station and "ind" is
    // the index. "Name" is optional, and Pump does without it.
    xmlistream station(Quoted("<Station><Level Name='Tank' _='M' ind='10'/><Pump _='M' ind='9'/></Station>"));
    // The station is read before its types are known; the publication that follows gives the
    // variables their type.
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_0", "/Process/PLC/Plc_0", station.FindPathConst("/Station")), 0);
    h.Publish("PlcVar_", {PlcType()});
    xmlostream out("", "");
    ASSERT_EQ(h.module->WriteDeviceVariables("Plc_0", out), 0);
    // In index order, each with the access of its type.
    EXPECT_EQ(out.GetText(false),
              "<Pump _=\"M\" ind=\"9\" acc=\"RW\"/><Level Name=\"Tank\" _=\"M\" ind=\"10\" acc=\"RW\"/>");
    h.Run([&] {
        // "M" on Plc_0 was matched to the first type of the published book.
        EXPECT_EQ(h.module->Books().Variables().GetEntity("Level").GetProperty("VariableType").GetValue(), "PlcVar_0");
        EXPECT_EQ(h.module->Books().GetDefaultDevice(), "Plc_0");
    });
}

TEST(VariableModule, AStationThatGoesTakesItsVariablesAlong)
{
    TestWatchdog dog("variable station removed");
    VariableHarness h;
    xmlistream first(Quoted("<Station><Level _='M' ind='10'/><Pump _='M' ind='9'/></Station>"));
    xmlistream second(Quoted("<Station><Valve _='M' ind='1'/></Station>"));
    // Both stations lie on the same bus path, so removing Plc_0 has to go by the station and must
    // not take Valve along.
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_0", "/Process/Bus1/Plc_0", first.FindPathConst("/Station")), 0);
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_1", "/Process/Bus1/Plc_1", second.FindPathConst("/Station")), 0);
    h.Publish("PlcVar_", {PlcType()});
    h.view.journal.Take();
    ASSERT_EQ(h.module->RemoveDeviceVariables("Plc_0"), 0);
    h.Run();
    h.Run([&] {
        std::vector<std::string> keys;
        for (const auto& [key, variable] : h.module->Books().Variables())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"Valve"}));
    });
    // The users learn of it; nothing is written for the station any more.
    EXPECT_EQ(h.view.journal.Take("User6"), (Lines{"User6.OnVariableBook 100 Valve"}));
    xmlostream out("", "");
    // A station without variables is no error: the call returns 0 and writes nothing.
    ASSERT_EQ(h.module->WriteDeviceVariables("Plc_0", out), 0);
    EXPECT_EQ(out.GetText(false), "");
}

// What the form does not read of a station variable's element stays on it
// through a look at the variables' forms; deleted in the list, the variable
// takes it along, and a new one made under its key and path starts without.
TEST(VariableModule, WhatTheFormDoesNotReadOfAStationVariableStaysUntilTheVariableGoes)
{
    TestWatchdog dog("variable parts not read");
    VariableHarness h;
    // The "unit" attributes and the Note child are the parts the form does not read. Variable_0
    // carries the name a new variable gets, so that the second half of the test can make one under
    // the same key.
    xmlistream station(Quoted("<Station><Variable_0 _='M' ind='9' unit='bar'><Note by='hand'/></Variable_0>"
                              "<Pump _='M' ind='3' unit='l'/></Station>"));
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_0", "/Process/PLC/Plc_0", station.FindPathConst("/Station")), 0);
    h.Publish("PlcVar_", {PlcType()});
    auto written = [&] {
        xmlostream out("", "");
        EXPECT_EQ(h.module->WriteDeviceVariables("Plc_0", out), 0);
        return out.GetText(false);
    };
    h.module->Activate();
    h.Run();
    // Each variable is opened and discarded once, so its values pass through the form window
    // without a change being accepted.
    for (const char* key : {"Variable_0", "Pump"}) {
        h.module->OnSelectionChanged(key);
        h.Run();
        h.Task("EditVariable");
        h.Task("Discard");
    }
    h.module->Deactivate();
    h.Run();
    // Pump with index 3 comes before Variable_0 with index 9. "acc" is added from the type, and
    // the unread parts follow after it unchanged.
    EXPECT_EQ(written(),
              Quoted("<Pump _='M' ind='3' acc='RW' unit='l'/>"
                     "<Variable_0 _='M' ind='9' acc='RW' unit='bar'><Note by='hand'/></Variable_0>"));

    h.module->Activate();
    h.Run();
    h.module->OnSelectionChanged("Variable_0");
    h.Run();
    h.view.Answer(6);  // yes, delete it
    h.Task("DeleteVariable");
    // The deletion has freed the key, so the new variable is Variable_0 again, as checked below.
    h.Task("NewVariable");
    h.Run([&] {
        RecordingForm* form = ShownVariableForm(h);
        // ASSERT returns from the lambda and not from the test, so it protects the uses of the
        // pointer below while the lines after Run still execute.
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->shown->GetKeyProperty().GetValue(), "Variable_0");
        // Type, index and path are those of the deleted variable. The new element therefore lands
        // in the same place, where leftovers of the old one would show.
        for (const auto& [id, value] :
             std::vector<std::pair<const char*, const char*>>{{"VariableType", "PlcVar_0"},
                                                              {"VariableTypeIdentifier", "M"},
                                                              {"VariableIndex", "9"},
                                                              {"VariablePath", "/Process/PLC/Plc_0/Variable_0"}})
            form->shown->SetValue(id, value);
    });
    h.Task("Accept");
    // Neither "unit" nor the Note has come back for Variable_0, while Pump, which was not touched,
    // keeps its own.
    EXPECT_EQ(written(), Quoted("<Pump _='M' ind='3' acc='RW' unit='l'/><Variable_0 _='M' ind='9'/>"));
}

// A station variable the user moves to another element (another name in
// its station, another station) leaves behind what its old element held that
// the form does not read: the new element holds what the form writes, the
// old one is gone, and the variables left where they were keep theirs.
TEST(VariableModule, AStationVariableMovedToAnotherElementLeavesWhatItsOldOneHeld)
{
    TestWatchdog dog("variable moved");
    // The same type for a second station. Published after PlcType, it gets the key PlcVar_1 that
    // the second case chooses.
    Items otherStation = PlcType();
    otherStation["VariableTypeDevice"] = "Plc_1";
    otherStation["VariableTypePath"] = "/Process/PLC/Plc_1";
    const std::string pump = "<Pump _='M' ind='3' acc='RW' unit='l'/>";
    const std::string valve = "<Valve _='M' ind='1' acc='RW' unit='m'><Note by='hand'/></Valve>";
    // Each case lists what the user changes on Level and what both stations write afterwards. The
    // attribute Name='Tank' is there from the start and stays; only in the first case does the
    // element itself become Tank, from the last part of the new path.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> edit;
        std::string first;  // what each station's element holds then
        std::string second;
    } cases[] = {
        {"renamed in its station",
         {{"VariablePath", "/Process/PLC/Plc_0/Tank"}},
         pump + "<Tank Name='Tank' _='M' ind='10' acc='RW'/>",
         valve},
        {"moved to another station",
         {{"VariableDevice", "Plc_1"}, {"VariableType", "PlcVar_1"}, {"VariablePath", "/Process/PLC/Plc_1/Level"}},
         pump,
         valve + "<Level Name='Tank' _='M' ind='10' acc='RW'/>"},
        {"given another station, its path as it was",
         {{"VariableDevice", "Plc_1"}},
         pump,
         valve + "<Level Name='Tank' _='M' ind='10' acc='RW'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each case, because an accepted edit changes the book the next case
        // would start from.
        VariableHarness h;
        xmlistream first(Quoted("<Station><Level Name='Tank' _='M' ind='10' unit='bar' range='0-10'>"
                                "<Value>7</Value></Level><Pump _='M' ind='3' unit='l'/></Station>"));
        xmlistream second(Quoted("<Station><Valve _='M' ind='1' unit='m'><Note by='hand'/></Valve></Station>"));
        ASSERT_EQ(h.module->ReadDeviceVariables("Plc_0", "/Process/PLC/Plc_0", first.FindPathConst("/Station")), 0);
        ASSERT_EQ(h.module->ReadDeviceVariables("Plc_1", "/Process/PLC/Plc_1", second.FindPathConst("/Station")), 0);
        h.Publish("PlcVar_", {PlcType(), otherStation});
        auto written = [&](const std::string& device) {
            xmlostream out("", "");
            EXPECT_EQ(h.module->WriteDeviceVariables(device, out), 0);
            return out.GetText(false);
        };
        // Shows that Level's own parts are written before the edit; without this, their absence
        // afterwards would prove nothing.
        ASSERT_EQ(written("Plc_0"),
                  Quoted(pump
                         + "<Level Name='Tank' _='M' ind='10' acc='RW' unit='bar' range='0-10'>"
                           "<Value>7</Value></Level>"));

        h.module->Activate();
        h.Run();
        h.module->OnSelectionChanged("Level");
        h.Run();
        h.Task("EditVariable");
        h.Run([&] {
            RecordingForm* form = ShownVariableForm(h);
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(form->shown->GetKeyProperty().GetValue(), "Level");
            // The values go onto the entity in the window, as if typed, and reach the book with
            // the Accept below.
            for (const auto& [id, value] : c.edit)
                form->shown->SetValue(id, value);
        });
        h.Task("Accept");
        // The edit was accepted, so leaving asks no question and needs no queued answer.
        h.module->Deactivate();
        h.Run();
        // Both stations are checked, so a variable written twice or an old element left behind is
        // noticed. The order by index puts Pump 3 before Tank 10, and Valve 1 before Level 10.
        EXPECT_EQ(written("Plc_0"), Quoted(c.first));
        EXPECT_EQ(written("Plc_1"), Quoted(c.second));
    }
}

TEST(VariableModule, EachStationsWriteSeesTheBookAsItIsThen)
{
    TestWatchdog dog("variable station writes");
    VariableHarness h;
    xmlistream first(Quoted("<Station><Level _='M' ind='10'/><Pump _='M' ind='9'/></Station>"));
    xmlistream second(Quoted("<Station><Valve _='M' ind='1'/></Station>"));
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_0", "/Process/Bus1/Plc_0", first.FindPathConst("/Station")), 0);
    ASSERT_EQ(h.module->ReadDeviceVariables("Plc_1", "/Process/Bus1/Plc_1", second.FindPathConst("/Station")), 0);
    // Only Plc_0 gets a type. Valve on Plc_1 stays without one and is written without "acc".
    h.Publish("PlcVar_", {PlcType()});
    auto write = [&](const std::string& device) {
        xmlostream out("", "");
        EXPECT_EQ(h.module->WriteDeviceVariables(device, out), 0);
        return out.GetText(false);
    };
    const std::string level = "<Level _=\"M\" ind=\"10\" acc=\"RW\"/>";
    const std::string pump = "<Pump _=\"M\" ind=\"9\" acc=\"RW\"/>";
    const std::string valve = "<Valve _=\"M\" ind=\"1\"/>";  // no type of that station
    // A project write asks station after station.
    EXPECT_EQ(write("Plc_0"), pump + level);
    EXPECT_EQ(write("Plc_1"), valve);
    // A station that was never read gives empty text and still returns 0, as the helper checks.
    EXPECT_EQ(write("Plc_2"), "");
    // Between two runs a station goes and a variable moves to another one.
    ASSERT_EQ(h.module->RemoveDeviceVariables("Plc_0"), 0);
    h.Run();
    EXPECT_EQ(write("Plc_0"), "");
    EXPECT_EQ(write("Plc_1"), valve);
    // The device is changed directly in the book, without a task or a publication. The next write
    // can only be right if it looks at the book again instead of using a grouping kept from the
    // writes above.
    h.Run([&] { h.module->Books().Variables().GetEntity("Valve").SetValue("VariableDevice", "Plc_0"); });
    // Valve now goes out with Plc_0, in the same text as before, and Plc_1 has nothing left.
    EXPECT_EQ(write("Plc_0"), valve);
    EXPECT_EQ(write("Plc_1"), "");
}

TEST(VariableModule, TaskStatesFollowTheTypesAndTheSelection)
{
    TestWatchdog dog("variable tasks");
    VariableHarness h;
    // The states are set anew by this call, on the module's thread, before they are read.
    h.Run([&] { h.module->UpdateTasks(); });
    // There is no type yet that a new variable could have.
    EXPECT_FALSE(h.view.MenuEnabled("NewVariable"));
    EXPECT_TRUE(h.view.MenuEnabled("Variable"));
    EXPECT_FALSE(h.view.MenuEnabled("PollValues"));  // no console
    h.Publish("ProductVar_", {InputType()});
    h.Publish("PlcVar_", {PlcType()});
    h.Run([&] { h.module->UpdateTasks(); });
    EXPECT_TRUE(h.view.MenuEnabled("NewVariable"));
    EXPECT_FALSE(h.view.MenuEnabled("Accept"));

    // A new variable opens for editing on the only PLC station.
    h.Task("NewVariable");
    // While the new variable is being edited the two states swap: it can be accepted, and another
    // one cannot be started.
    EXPECT_TRUE(h.view.MenuEnabled("Accept"));
    EXPECT_FALSE(h.view.MenuEnabled("NewVariable"));
    h.Run([&] {
        ASSERT_TRUE(h.view.forms.size() >= 1);
        const std::string key = h.module->GetForms().GetSelectedKey();
        EXPECT_EQ(key, "Variable_0");
        const Entity* created = h.module->Books().Variables().FindEntity(key);
        // The entity is in the book before it is accepted. Stopping on null protects the next
        // line.
        ASSERT_NE(created, nullptr);
        // Types of Product_0 are published too, but the new variable is put on the PLC station.
        EXPECT_EQ(created->GetProperty("VariableDevice").GetValue(), "Plc_0");
    });
}

TEST(VariableModule, TheFormFollowsAChosenType)
{
    TestWatchdog dog("variable form");
    VariableHarness h;
    h.Publish("PlcVar_", {PlcType()});
    h.view.journal.Take();
    const FormDef* form = nullptr;
    h.Run([&] { form = h.module->Books().Variables().GetFormDef(); });
    // A loose entity, not one of the book: it stands for the form's content after the user chose a
    // type. The form definition belongs to the book and is only borrowed.
    auto entity = std::make_unique<Entity>("Variable_0", form);
    entity->SetValue("VariableDevice", "Plc_0");
    entity->SetValue("VariableType", "PlcVar_0");
    // The second argument names the item that was changed, which is what the form logic reacts to.
    // The entity is moved away and must not be used afterwards.
    h.module->OnEntityChanged(std::move(entity), form->FindItem("VariableType"));
    h.Run();
    const Lines journal = h.view.journal.Take("Form.Variable.");
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "Form.Variable.SetItemProperty VariableDeviceType=");
    EXPECT_NE(std::find(journal.begin(), journal.end(),
                        "Form.Variable.SetItemText VariablePath=/Process/PLC/Plc_0/Variable_0"),
              journal.end());
    // The type's access is "RW", so that choice is present in the form.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Form.Variable.SetItemPresent VariableAccess|RW 1"),
              journal.end());
    // The layout comes last, after the changes to the items, so that it takes them into account.
    EXPECT_EQ(journal.back(), "Form.Variable.UpdateLayout");
}

TEST(VariableModule, LeavingTheModuleWhileEditing)
{
    TestWatchdog dog("variable leave");
    VariableHarness h;
    h.module->Deactivate();
    h.Run();
    // With nothing being edited the module is left at once, without a message box.
    EXPECT_EQ(h.view.journal.Take("View."), (Lines{"View.ActivateModule none"}));

    h.Publish("PlcVar_", {PlcType()});
    h.Task("NewVariable");
    h.view.journal.Take();
    // The order of the cases matters, as they share one edit. Answer 2 keeps the module active and
    // the edit open, which the second case needs; answer 6 ends the edit and lets the module go.
    struct Case {
        int answer;
        Lines view;
        bool editing;
    } cases[] = {
        {2, {"View.MessageBox AcceptChangesOrCancel 0x3 6", "View.ActivateModule self"}, true},
        {6, {"View.MessageBox AcceptChangesOrCancel 0x3 6", "View.ActivateModule none"}, false},
    };
    for (const Case& c : cases) {
        h.view.Answer(c.answer);
        h.module->Deactivate();
        h.Run();
        // The box must come before the activation, since its answer decides whether the module
        // stays or goes.
        EXPECT_EQ(h.view.journal.Take("View."), c.view) << c.answer;
        h.Run([&] { EXPECT_EQ(h.module->GetForms().IsEditing(), c.editing) << c.answer; });
    }
}

}  // namespace
