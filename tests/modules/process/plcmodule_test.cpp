// The PLC module: its pure rules (COM labels, task states, station
// addresses, default names, the stored bus), the External section written
// and read back, the bus and station forms' logic and the publication.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/formdef.h"
#include "tests/modules/process/plcmodule_fixture.h"
#include "tests/support/watchdog.h"

using namespace std::chrono_literals;
using plctest::Lines;
using plctest::PlcForm;
using plctest::PlcHarness;

namespace {

// A product book of (port count, interface descriptions) rows.
Book Products(const std::vector<std::pair<std::string, std::string>>& rows)
{
    FormDef form;
    FormGroup group;
    for (const char* id : {"ProductId", "ProductCOMPortCount", "ProductInterfaceDesc"}) {
        FormItem item;
        item.Id = id;
        item.Key = std::string(id) == "ProductId";
        group.Items.push_back(item);
    }
    form.AddGroup(group);
    Book book("ProductBook", "Product_", 0);
    book.SetFormDef(form);
    for (const auto& [count, desc] : rows) {
        auto* product = new Entity(book.NewKey(), book.GetFormDef());
        product->SetValue("ProductCOMPortCount", count);
        product->SetValue("ProductInterfaceDesc", desc);
        book.AddEntity(product);
    }
    return book;
}

// A bus of EASY 800/MFD with the stations Device_0 and Device_2.
const char* const kEasyBus
    = "<External><Bus Name='Bus1' _='COM2' family='Moeller' protocol='Moeller,Easy 800' baud='9600' handshake='NoDTR'>"
      "<Device Name='Device_0' NameUser='Press' _='3' Pollrate='1s'><V1 acc='R'/><V2 acc='RW'/></Device>"
      "<Device Name='Device_2' NameUser='Pump' _='4' Pollrate='2s'/>"
      "</Bus></External>";

}  // namespace

TEST(PlcRules, ComPortLabelsFollowTheProductsDescriptions)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> products;
        std::map<std::string, std::string> labels;
        int total;
    } cases[] = {
        {"one description per port", {{"2", "RS232|RS232"}}, {{"COM1", "COM1 (RS232)"}, {"COM2", "COM2 (RS232)"}}, 2},
        {"one description for the last port", {{"2", "RS232"}}, {{"COM1", "COM1"}, {"COM2", "COM2 (RS232)"}}, 2},
        {"the first product's label stays",
         {{"1", "RS485"}, {"2", "A|B"}},
         {{"COM1", "COM1 (RS485)"}, {"COM2", "COM2 (B)"}},
         3},
        {"no ports", {{"0", "RS232"}, {"", ""}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlcComPorts ports = PlcComPortLabels(Products(c.products));
        EXPECT_EQ(ports.labels, c.labels);
        EXPECT_EQ(ports.total, c.total);
    }
}

TEST(PlcRules, TaskStatesFollowFormSelectionAndBus)
{
    using States = std::map<std::string, bool>;
    auto states = [](const PlcTaskFacts& f) {
        States out;
        for (const auto& [task, on] : PlcTaskStates(f))
            out[task] = on;
        return out;
    };
    const struct {
        const char* name;
        PlcTaskFacts facts;
        States expected;
    } cases[] = {
        {"bus form, incomplete",
         {.editing = true},
         {{"Accept", false},
          {"Discard", false},
          {"NewPlc", false},
          {"DuplicatePlc", false},
          {"EditPlc", false},
          {"DeletePlc", false},
          {"Plc", false},
          {"Bus1", false}}},
        {"station list of a one-station bus, one selected",
         {.onStations = true, .selected = true, .busComplete = true},
         {{"Accept", false},
          {"Discard", false},
          {"NewPlc", false},
          {"DuplicatePlc", false},
          {"EditPlc", true},
          {"DeletePlc", false},
          {"Plc", true},
          {"Bus1", true}}},
        {"several stations on a multi-station bus",
         {.onStations = true, .selected = true, .several = true, .multiBus = true, .busComplete = true},
         {{"Accept", false},
          {"Discard", false},
          {"NewPlc", true},
          {"DuplicatePlc", true},
          {"EditPlc", true},
          {"DeletePlc", true},
          {"Plc", true},
          {"Bus1", true}}},
        {"editing a station",
         {.editing = true, .onStations = true, .selected = true, .several = true, .multiBus = true},
         {{"Accept", true},
          {"Discard", true},
          {"NewPlc", false},
          {"DuplicatePlc", false},
          {"EditPlc", false},
          {"DeletePlc", false},
          {"Plc", false},
          {"Bus1", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(states(c.facts), c.expected);
    }
}

TEST(PlcRules, StationAddressesCompareAsNumbersAndNamesFitTheField)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } ids[] = {{"7", "7", true}, {"07", "7", true},  {"0", "00", true},   {"7", "8", false},
               {"", "0", false}, {"x1", "x1", true}, {"x1", "x01", false}};
    for (const auto& c : ids)
        EXPECT_EQ(SameStationId(c.a, c.b), c.same) << c.a << " / " << c.b;

    EXPECT_EQ(DefaultStationName("PS4-200 (141/151/201/271)", "Device_0"), "PS4-200 (141/151");
    EXPECT_EQ(DefaultStationName("", "Device_3"), "Device_3");
    EXPECT_EQ(DefaultStationName("RTU", "Device_0"), "RTU");
}

TEST(PlcRules, AStoredBusIsTheFirstOfItsProtocolThatHoldsItsBaudRate)
{
    PlcDefinitionLib library;
    ASSERT_EQ(library.Read(deftest::Shipped("NALOPLC.xml")), 0);
    const struct {
        const char* protocol;
        const char* baud;
        const char* bus;
    } cases[] = {
        {"Moeller,SucomA", "9600", "PS4-200 (141/151/201/271)"},
        {"Moeller,SucomA", "38400", "PS4-300 (341/416)"},
        {"Moeller,SucomA", "", "PS4-200 (141/151/201/271)"},
        {"Moeller,SucomA", "1234", "PS4-200 (141/151/201/271)"},
        {"Moeller,Easy 800", "19200", "EASY 800/MFD"},
    };
    for (const auto& c : cases) {
        const PlcManufacturerDef* manufacturer = nullptr;
        const PlcBusDef* bus = FindStoredBus(library, "Moeller", c.protocol, c.baud, manufacturer);
        ASSERT_NE(bus, nullptr) << c.protocol << " " << c.baud;
        EXPECT_EQ(bus->Name, c.bus) << c.baud;
        ASSERT_NE(manufacturer, nullptr);
        EXPECT_EQ(manufacturer->Name, "Moeller");
    }
    const PlcManufacturerDef* none = nullptr;
    EXPECT_EQ(FindStoredBus(library, "", "", "9600", none), nullptr);
    EXPECT_EQ(FindStoredBus(library, "Moeller", "Siemens,S7-200", "9600", none), nullptr);
}

TEST(PlcModuleTest, ProductsShowOrHideTheModuleAndOfferTheirPorts)
{
    TestWatchdog dog("plc products");
    PlcHarness h;
    h.view.rec.Take();
    h.module->OnProducts(new Book(Products({})), "");
    h.Settle();
    h.module->OnProducts(new Book(Products({{"1", "RS232"}})), "");
    h.Settle();
    Lines shown;
    for (const std::string& line : h.view.rec.Take())
        if (line.rfind("View.Show ", 0) == 0)
            shown.push_back(line);
    EXPECT_EQ(shown, (Lines{"View.Show 0", "View.Show 1"}));
    // One port: the bus's COM2 becomes COM1.
    EXPECT_EQ(h.Bus().Choices("BusPort"), (FormIf::ChoiceMap{{"COM1", "COM1 (RS232)"}}));
    EXPECT_EQ(h.Bus().Value("BusPort"), "COM1");
}

TEST(PlcModuleTest, TheExternalSectionRoundTripsBusStationsAndVariables)
{
    TestWatchdog dog("plc round trip");
    PlcHarness h;
    h.Read(*h.Project(kEasyBus));
    EXPECT_EQ(h.Keys(h.module->BusBook()), (std::vector<std::string>{"Bus1"}));
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0", "Device_2"}));
    EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus1", "BusProduct"), "EASY 800/MFD");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_2", "PlcBusProtocol"), "Moeller,Easy 800");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcStationId"), "3");
    // All handshake variants store in one attribute; only the variant this
    // bus offers is read as present.
    for (const auto& [id, present] : std::vector<std::pair<const char*, bool>>{{"BusHandshake|OnlyNoDTR", true},
                                                                               {"BusHandshake|NoDTR", false},
                                                                               {"BusHandshake|Half", false},
                                                                               {"BusHandshake|Full", false},
                                                                               {"BusHandshake|All", false}}) {
        bool isPresent = !present;
        h.Run([&] { isPresent = h.module->BusBook().GetEntity("Bus1").FindProperty(id)->IsPresent(); });
        EXPECT_EQ(isPresent, present) << id;
    }
    {
        std::lock_guard<std::mutex> g(h.variables.m);
        EXPECT_EQ(h.variables.read,
                  (Lines{"Device_0 /Process/Bus1/Device_0 V1,V2", "Device_2 /Process/Bus1/Device_2 "}));
        h.variables.variables["Device_0"] = {"V1", "V2"};
    }
    EXPECT_EQ(h.Written(),
              Quoted("<Bus Name='Bus1' _='COM2' family='Moeller' protocol='Moeller,Easy 800' baud='9600'"
                     " handshake='NoDTR'><Device Name='Device_0' NameUser='Press' _='3' Pollrate='1s'>"
                     "<V1 acc='RW'/><V2 acc='RW'/></Device>"
                     "<Device Name='Device_2' NameUser='Pump' _='4' Pollrate='2s'/></Bus>"));
    // The stations' device list and their CPU's variable types.
    std::lock_guard<std::mutex> g(h.variables.m);
    EXPECT_EQ(h.variables.devices, (DeviceMap{{"Device_0", "Press"}, {"Device_2", "Pump"}}));
}

// What the module cannot show stays in the project as it was read: a bus
// of a PLC system the library does not know (said once, in a box), a bus
// of no PLC system, a second bus of one name, a station without a name and
// any element the module does not read; a second station of one name keeps
// its variables.
TEST(PlcModuleTest, OddSectionsKeepWhatTheModuleCannotRead)
{
    TestWatchdog dog("plc odd input");
    PlcHarness h;
    const std::string unknown
        = "<Bus family='Nobody' protocol='X' baud='1'><Device Name='Device_9'><V0 _='M'/></Device>"
          "<Device Name='Device_8'/></Bus>";
    const std::string nameless = "<Device NameUser='nameless'><Lost/></Device>";
    const std::string noSystem = "<Bus family='' protocol=''/>";
    const std::string twice = "<Bus Name='Bus2' family='Carel' protocol='Carel,PC2'><Device Name='Device_7'/></Bus>";
    h.view.rec.Take();
    h.Read(*h.Project("<External>" + unknown
                      + "<Bus _='COM1' family='Carel' protocol='Carel,PC2' baud='1200' handshake='FULL'>" + nameless
                      + "<Device Name='Device_0' NameUser='A' _='5'><First/></Device>"
                        "<Device Name='Device_0' NameUser='B' _='6'><Second/></Device><Note text='x'/>"
                        "</Bus>"
                      + noSystem + twice + "<Gateway ip='10.0.0.1'/></External>"));
    EXPECT_EQ(h.Keys(h.module->BusBook()), (std::vector<std::string>{"Bus2"}));
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0", "Device_0#2"}));
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcName"), "A");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0#2", "PlcName"), "B");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcBus"), "Bus2");
    EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus2", "BusHandshake"), "FULL");
    Lines log;
    for (const std::string& line : h.view.rec.Take())
        if (line.find("PostMessageBox") != std::string::npos)
            log.push_back(line);
    {
        std::lock_guard<std::mutex> g(h.variables.m);
        EXPECT_EQ(h.variables.read,
                  (Lines{"Device_0 /Process/Bus2/Device_0 First", "Device_0#2 /Process/Bus2/Device_0 Second"}));
        h.variables.variables["Device_0"] = {"First"};
        h.variables.variables["Device_0#2"] = {"Second"};
    }
    // One box for the read, however many buses it could not show.
    EXPECT_EQ(log, (Lines{"View.PostMessageBox PlcBusUnknown"}));

    const std::string written = h.Written();
    for (const std::string& element :
         {unknown, nameless, noSystem, twice, std::string("<Note text='x'/>"), std::string("<Gateway ip='10.0.0.1'/>"),
          std::string("<Device Name='Device_0' NameUser='A' _='5'><First acc='RW'/></Device>"),
          std::string("<Device Name='Device_0' NameUser='B' _='6'><Second acc='RW'/></Device>")})
        EXPECT_NE(written.find(Quoted(element)), std::string::npos) << element << "\n" << written;
    // The second station of the name comes back after the first, as read.
    EXPECT_NE(written.find(Quoted("<Device Name='Device_0' NameUser='A' _='5'><First acc='RW'/></Device>"
                                  "<Device Name='Device_0' NameUser='B' _='6'><Second acc='RW'/></Device>")),
              std::string::npos)
        << written;
    // Leaving the bus form (a fresh "Bus1": no bus of the project has that
    // name) asks nothing and changes nothing.
    h.module->Deactivate();
    h.Settle();
    EXPECT_EQ(h.view.Boxes(), Lines{});
    EXPECT_EQ(h.Written(), written);
}

// What the module does not read of a bus or a station stays on its element
// as it was read: attributes of no item, and those of items the bus does
// not list (a data format on an EASY 800 bus, a CPU and a timeout on its
// stations), written after the attributes the module writes; elements
// inside the bus after its stations. Saved at once or after a look at the
// bus form and every station's form, the section is the same; an edit
// changes only what it edits, and an item the edited bus comes to hold
// takes its attribute over.
TEST(PlcModuleTest, WhatTheModuleDoesNotReadOfABusOrAStationStaysAsRead)
{
    TestWatchdog dog("plc attributes not read");
    const std::string section
        = "<External><Bus Name='Bus1' _='COM2' format='8E1' family='Moeller' protocol='Moeller,Easy 800' baud='9600'"
          " handshake='NoDTR' Wiring='by hand'>"
          "<Device Name='Device_0' NameUser='Press' Serial='A-17' _='3' devType='412' Pollrate='1s'"
          " Timeout='300ms'><V1 acc='R'/></Device>"
          "<Device Name='Device_2' NameUser='Pump' _='4' Pollrate='2s' Pause='0ms'/><Note text='x'/></Bus></External>";
    const std::string bus = "<Bus Name='Bus1' _='COM2' family='Moeller' protocol='Moeller,Easy 800' baud='9600'"
                            " handshake='NoDTR' format='8E1' Wiring='by hand'>";
    const std::string press
        = "<Device Name='Device_0' NameUser='Press' _='3' Pollrate='1s' Serial='A-17' devType='412' Timeout='300ms'>"
          "<V1 acc='RW'/></Device>";
    const std::string pump = "<Device Name='Device_2' NameUser='Pump' _='4' Pollrate='2s' Pause='0ms'/>";
    const std::string rest = "<Note text='x'/></Bus>";
    auto lookAtStation = [](PlcHarness& h, const char* key) {
        h.module->OnSelectionChanged(key);
        h.Settle();
        h.Task("EditPlc");
        h.Task("Discard");
    };
    const std::vector<std::pair<const char*, std::function<void(PlcHarness&)>>> roads = {
        {"saved at once", [](PlcHarness&) {}},
        {"after a look at every form",
         [&](PlcHarness& h) {
             h.module->Activate();
             h.Settle();
             h.module->Deactivate();
             h.Settle();
             h.module->Activate();
             h.Settle();
             h.Task("Plc");
             lookAtStation(h, "Device_0");
             lookAtStation(h, "Device_2");
             h.Task("Bus1");
             h.module->Deactivate();
             h.Settle();
         }},
    };
    for (const auto& [road, look] : roads) {
        SCOPED_TRACE(road);
        PlcHarness h;
        h.Read(*h.Project(section));
        {
            std::lock_guard<std::mutex> g(h.variables.m);
            h.variables.variables["Device_0"] = {"V1"};
        }
        look(h);
        EXPECT_EQ(h.Written(), Quoted(bus + press + pump + rest));
        EXPECT_EQ(h.view.Boxes(), Lines{});
    }

    const struct {
        const char* what;
        std::function<void(PlcHarness&)> edit;
        std::string written;
    } edits[] = {
        {"another baud rate",
         [](PlcHarness& h) {
             h.Bus().UserSets("BusBaudrate", "19200");
             h.Settle();
             h.module->Deactivate();
             h.Settle();
         },
         "<Bus Name='Bus1' _='COM2' family='Moeller' protocol='Moeller,Easy 800' baud='19200' handshake='NoDTR'"
         " format='8E1' Wiring='by hand'>"
             + press + pump + rest},
        {"another station name",
         [](PlcHarness& h) {
             h.Task("Plc");
             h.module->OnSelectionChanged("Device_0");
             h.Settle();
             h.Task("EditPlc");
             h.Station().UserSets("PlcName", "Belt");
             h.Settle();
             h.Task("Accept");
         },
         bus
             + "<Device Name='Device_0' NameUser='Belt' _='3' Pollrate='1s' Serial='A-17' devType='412'"
               " Timeout='300ms'><V1 acc='RW'/></Device>"
             + pump + rest},
        // A new station under the key of a deleted one is a station of
        // its own.
        {"a station deleted and made anew",
         [](PlcHarness& h) {
             h.Task("Plc");
             h.module->OnSelectionChanged("Device_0");
             h.Settle();
             h.view.Answer(MsgBoxYesResult);
             h.Task("DeletePlc");
             {
                 std::lock_guard<std::mutex> g(h.variables.m);
                 h.variables.variables.erase("Device_0");
             }
             h.Task("NewPlc");
             h.Station().UserSets("PlcName", "Belt");
             h.Settle();
             h.Task("Accept");
         },
         bus + "<Device Name='Device_0' NameUser='Belt' _='0' Pollrate='1s'/>" + pump + rest},
        // The new bus lists the data format: the form's value is written,
        // once; the stations of the old bus go with what they held.
        {"another bus",
         [](PlcHarness& h) {
             h.ChooseBus("Modbus", "RTU");
             h.view.Answer(MsgBoxOkResult);
             h.view.Answer(MsgBoxOkResult);
             h.module->Deactivate();
             h.Settle();
             std::lock_guard<std::mutex> g(h.variables.m);
             for (const std::string& removed : h.variables.removed)
                 h.variables.variables.erase(removed);
         },
         "<Bus Name='Bus1' _='COM2' family='Modbus' protocol='Modbus,RTU' baud='19200' handshake='none'"
         " format='8N1' type='Master' Wiring='by hand'><Device Name='Device_0' NameUser='RTU' _='1'"
         " Pollrate='1s' CharTimeout='50ms' Timeout='300ms' Pause='50ms' DWordInc='2' DwordSwap='0'"
         " ForceSingleWordWrite='0' UseCache='1'/>"
             + rest},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        PlcHarness h;
        h.Read(*h.Project(section));
        {
            std::lock_guard<std::mutex> g(h.variables.m);
            h.variables.variables["Device_0"] = {"V1"};
        }
        e.edit(h);
        EXPECT_EQ(h.Written(), Quoted(e.written));
    }
}

// Stations of several buses often share their names: each keeps its
// variables under its own bus, is published there and stored again under
// its name.
TEST(PlcModuleTest, StationsNamedAlikeOnSeveralBusesKeepTheirVariables)
{
    TestWatchdog dog("plc stations named alike");
    PlcHarness h;
    std::string section = "<External>";
    for (const char* bus : {"Bus1", "Bus2"})
        section += std::string("<Bus Name='") + bus
            + "' _='COM2' family='Siemens' protocol='Siemens,S7-200' baud='9600' handshake='HALF'>"
              "<Device Name='Device_0' NameUser='S7' devType='214' _='2' Pollrate='1s'><V0/><V1/></Device>"
              "</Bus>";
    h.Read(*h.Project(section + "</External>"));
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Bus2/Device_0", "Device_0"}));
    {
        std::lock_guard<std::mutex> g(h.variables.m);
        EXPECT_EQ(h.variables.read,
                  (Lines{"Device_0 /Process/Bus1/Device_0 V0,V1", "Bus2/Device_0 /Process/Bus2/Device_0 V0,V1"}));
        h.variables.variables["Device_0"] = {"V0", "V1"};
        h.variables.variables["Bus2/Device_0"] = {"V0", "V1"};
    }
    const Lines types = h.variables.TypeLines();
    EXPECT_NE(std::find(types.begin(), types.end(), "Bus2/Device_0:DEVICE:/Process/Bus2/Device_0"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "Device_0:DEVICE:/Process/Bus1/Device_0"), types.end());
    const std::string written = h.Written();
    for (const char* bus : {"Bus1", "Bus2"})
        EXPECT_NE(written.find(std::string("<Bus Name=\"") + bus
                               + "\" _=\"COM2\" family=\"Siemens\" protocol=\"Siemens,S7-200\" baud=\"9600\" "
                                 "handshake=\"HALF\"><Device Name=\"Device_0\" NameUser=\"S7\" devType=\"214\" "
                                 "_=\"2\" Pollrate=\"1s\"><V0 acc=\"RW\"/><V1 acc=\"RW\"/></Device></Bus>"),
                  std::string::npos)
            << bus << "\n"
            << written;
}

// A bus the bus form does not edit ("Bus1" is the form's; here the name
// holds control characters) is shown as a fresh bus: leaving the form
// without choosing a PLC system asks nothing, the module lets the switch
// go on, and the project keeps its bus and stations.
TEST(PlcModuleTest, LookingAtABusTheFormDoesNotEditChangesNothing)
{
    TestWatchdog dog("plc bus name");
    PlcHarness h;
    const std::string name = std::string("Bus1\x01\t");
    h.Read(*h.Project("<External><Bus Name='" + name
                      + "' _='COM2' family='Moeller' protocol='Moeller,Easy 800' baud='9600' handshake='NoDTR'>"
                        "<Device Name='Device_0' NameUser='Press' _='3' Pollrate='1s'/>"
                        "<Device Name='Device_1' NameUser='Pump' _='4' Pollrate='1s'/></Bus></External>"));
    ASSERT_EQ(h.Keys(h.module->BusBook()), (std::vector<std::string>{name}));
    const std::string before = h.Written();
    h.view.rec.Take();
    for (int visit = 0; visit < 3; ++visit) {
        h.module->Deactivate();
        h.Settle();
        h.module->Activate();
        h.Settle();
    }
    h.Task("Plc");
    const Lines log = h.view.rec.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "View.MessageBox BusChangedForExistingPlc"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "View.ActivateModule none"), 3);
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0", "Device_1"}));
    EXPECT_EQ(h.Keys(h.module->BusBook()), (std::vector<std::string>{name}));
    EXPECT_EQ(h.Written(), before);
}

// A bus stored without the attributes its protocol offers (data format,
// master or slave): the form shows those items at their defaults, and
// leaving it, by a module switch or on to the stations, stores nothing the
// user did not change; a value the user does change is stored, with the
// defaults the form showed beside it.
TEST(PlcModuleTest, LeavingTheBusFormStoresOnlyWhatTheUserChanged)
{
    TestWatchdog dog("plc bus defaults");
    const std::string section
        = "<External><Bus Name='Bus1' _='COM2' family='Modbus' protocol='Modbus,RTU' baud='19200' handshake='none'>"
          "<Device Name='Device_0' NameUser='Station 0' _='1' Pollrate='1s'/></Bus></External>";
    {
        PlcHarness h;
        h.Read(*h.Project(section));
        const std::string before = h.Written();
        ASSERT_EQ(before.find("format="), std::string::npos) << before;
        EXPECT_EQ(h.Bus().Value("BusDataFormat|All"), "8N1");
        h.module->Deactivate();
        h.Settle();
        h.module->Activate();
        h.Settle();
        h.Task("Plc");
        EXPECT_EQ(h.Written(), before);
        EXPECT_EQ(h.view.Boxes(), Lines{});
    }
    const struct {
        const char* item;
        const char* value;
        const char* written;
    } changes[] = {
        {"BusDataFormat|All", "8E1", "baud=\"19200\" handshake=\"none\" format=\"8E1\" type=\"Master\""},
        {"BusBaudrate", "9600", "baud=\"9600\" handshake=\"none\" format=\"8N1\" type=\"Master\""},
        {"BusHandshake|All", "HALF", "baud=\"19200\" handshake=\"HALF\" format=\"8N1\" type=\"Master\""},
    };
    for (const auto& change : changes) {
        PlcHarness h;
        h.Read(*h.Project(section));
        h.Bus().UserSets(change.item, change.value);
        h.Settle();
        h.module->Deactivate();
        h.Settle();
        const std::string written = h.Written();
        EXPECT_NE(written.find(change.written), std::string::npos) << change.item << "\n" << written;
        EXPECT_NE(written.find("<Device Name=\"Device_0\""), std::string::npos) << change.item << "\n" << written;
    }
}

// The bus form no longer holds an item the stored bus has (the window made
// it absent, as for an item its bus does not list): leaving the form, by a
// module switch or on to the stations, stores the bus as the form holds it,
// without that value.
TEST(PlcModuleTest, AStoredItemTheFormNoLongerHoldsIsStoredWhenTheFormIsLeft)
{
    TestWatchdog dog("plc item no longer held");
    const std::string section
        = "<External><Bus Name='Bus1' _='COM2' family='Siemens' protocol='Siemens,S7-200' baud='9600'"
          " handshake='HALF' type='Slave' TS='5' MAXADR='15' GUF='1' RC='1'>"
          "<Device Name='Device_0' NameUser='S7' devType='214' _='2' Pollrate='1s'/></Bus></External>";
    const std::vector<std::pair<const char*, std::function<void(PlcHarness&)>>> roads = {
        {"a module switch",
         [](PlcHarness& h) {
             h.module->Deactivate();
             h.Settle();
         }},
        {"on to the stations", [](PlcHarness& h) { h.Task("Plc"); }},
    };
    const struct {
        const char* item;
        const char* before;  // in the bus as read
        const char* after;   // in the bus written after the form was left
    } cases[] = {
        {"BusMasterSlave", " type=\"Slave\"", ""},
        {"BusTS", " TS=\"5\"", ""},
        {"BusHandshake|Half", " handshake=\"HALF\"", ""},
    };
    for (const auto& [road, leave] : roads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road) + ", " + c.item);
            PlcHarness h;
            h.Read(*h.Project(section));
            const std::string before = h.Written();
            ASSERT_NE(before.find(c.before), std::string::npos) << before;
            ASSERT_TRUE(h.Bus().Present(c.item));
            h.Bus().SetItemPresent(c.item, false);
            h.Bus().NotifyChange(c.item);
            h.Settle();
            leave(h);
            std::string expected = before;
            expected.replace(expected.find(c.before), std::string(c.before).size(), c.after);
            EXPECT_EQ(h.Written(), expected);
            EXPECT_EQ(h.view.Boxes(), Lines{});
        }
    }
}

TEST(PlcModuleTest, AFastBusOfASharedProtocolReadsBackAsItself)
{
    TestWatchdog dog("plc 38400");
    PlcHarness h;
    h.Read(*h.Project("<External><Bus Name='Bus1' _='COM2' family='Moeller' protocol='Moeller,SucomA' baud='38400'>"
                      "<Device Name='Device_0' NameUser='PS4' _='7' Pollrate='1s'/></Bus></External>"));
    EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus1", "BusProduct"), "PS4-300 (341/416)");
    EXPECT_EQ(h.Bus().Value("BusProduct"), "PS4-300 (341/416)");
    EXPECT_EQ(h.Bus().Value("BusBaudrate"), "38400");
    h.Task("Plc");  // leaving the bus form commits it
    EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus1", "BusBaudrate"), "38400");
    EXPECT_NE(h.Written().find("baud=\"38400\""), std::string::npos);
}

TEST(PlcModuleTest, TheStationsAreWrittenWhateverTheBusFormReports)
{
    TestWatchdog dog("plc invalid form");
    PlcHarness h;
    // A project without a PLC first: the form's family has no buses.
    h.Read(*h.Project("<External/>"));
    EXPECT_FALSE(h.module->FamilyHasBuses());
    // The next project is written before the form has counted again.
    h.module->ReadProject(*h.Project(kEasyBus));
    EXPECT_NE(h.Written().find("Device_2"), std::string::npos);
    // An invalid bus form keeps the stations in the project too.
    h.Settle();
    h.BusValid(1);
    EXPECT_FALSE(h.module->IsBusComplete());
    EXPECT_FALSE(h.view.MenuEnabled("Plc"));
    const std::string written = h.Written();
    EXPECT_NE(written.find("<Device Name=\"Device_0\""), std::string::npos) << written;
    EXPECT_NE(written.find("<Device Name=\"Device_2\""), std::string::npos) << written;
    h.BusValid(0);
    EXPECT_TRUE(h.module->IsBusComplete());
    EXPECT_TRUE(h.view.MenuEnabled("Plc"));
}

TEST(PlcModuleTest, PublicationTakesTheFamilyFromTheBusBook)
{
    TestWatchdog dog("plc publish");
    PlcHarness h;
    h.Read(*h.Project("<External><Bus Name='Bus1' _='COM2' family='Siemens' protocol='Siemens,S7-200' baud='9600'"
                      " handshake='HALF'><Device Name='Device_0' NameUser='S7' devType='214' _='2' Pollrate='1s'/>"
                      "<Device Name='Device_1' NameUser='Unknown' devType='999' _='3' Pollrate='1s'/>"
                      "</Bus></External>"));
    const Lines types = h.variables.TypeLines();
    ASSERT_FALSE(types.empty());
    for (const std::string& line : types)
        EXPECT_EQ(line.rfind("Device_0:", 0), 0u) << "a station of an unknown CPU publishes nothing: " << line;
    EXPECT_NE(std::find(types.begin(), types.end(), "Device_0:DEVICE:/Process/Bus1/Device_0"), types.end());
    // An uncommitted family in the form changes nothing that is published.
    h.Bus().UserSets("BusFamily", "Carel");
    h.Settle();
    h.module->RequestPublish();
    h.Settle();
    EXPECT_EQ(h.variables.TypeLines(), types);
}

// Another PLC system for a bus is asked about only when the bus has
// stations to lose: none asks nothing, one asks.
TEST(PlcModuleTest, ChangingTheBusAsksOnlyWhenItHasStations)
{
    TestWatchdog dog("plc bus change without stations");
    const struct {
        const char* devices;
        int asked;
    } cases[] = {
        {"", 0},
        {"<Device Name='Device_0' NameUser='A' _='1'/>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        PlcHarness h;
        h.Read(*h.Project("<External><Bus Name='Bus1' _='COM2' family='Modbus' protocol='Modbus,RTU' baud='19200'"
                          " handshake='none' type='Master' format='8N1'>"
                          + std::string(c.devices) + "</Bus></External>"));
        h.view.rec.Take();
        h.ChooseBus("Moeller", "PS4-200 (141/151/201/271)");
        h.view.Answer(MsgBoxOkResult);
        h.module->Deactivate();
        h.Settle();
        const Lines log = h.view.rec.Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "View.MessageBox BusChangedForExistingPlc"), c.asked);
        EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus1", "BusProduct"), "PS4-200 (141/151/201/271)");
    }
}

TEST(PlcModuleTest, ChangingTheBusAsksOnceThenReplacesOrRestores)
{
    TestWatchdog dog("plc bus change");
    PlcHarness h;
    h.Read(*h.Project(
        "<External><Bus Name='Bus1' _='COM2' family='Modbus' protocol='Modbus,RTU' baud='19200' handshake='none'"
        " type='Master' format='8N1'><Device Name='Device_0' NameUser='A' _='1'/><Device Name='Device_1' NameUser='B'"
        " _='2'/><Device Name='Device_2' NameUser='C' _='3'/></Bus></External>"));
    h.Task("Plc");
    h.Task("Bus1");
    h.view.rec.Take();
    h.ChooseBus("Moeller", "PS4-200 (141/151/201/271)");

    // Cancel: the stations stay, the form shows the confirmed bus again.
    h.view.Answer(MsgBoxCancelResult);
    h.module->Deactivate();
    h.Settle();
    Lines log = h.view.rec.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "View.MessageBox BusChangedForExistingPlc"), 1);
    EXPECT_NE(std::find(log.begin(), log.end(), "View.ActivateModule self"), log.end());
    EXPECT_EQ(h.Keys(h.module->PlcBook()).size(), 3u);
    EXPECT_EQ(h.Bus().Value("BusFamily"), "Modbus");
    EXPECT_EQ(h.Bus().Value("BusProduct"), "RTU");

    // OK: the three stations and their variables go, one default station comes.
    h.ChooseBus("Moeller", "PS4-200 (141/151/201/271)");
    h.view.Answer(MsgBoxOkResult);
    h.module->Deactivate();
    h.Settle();
    log = h.view.rec.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "View.MessageBox BusChangedForExistingPlc"), 1);
    EXPECT_NE(std::find(log.begin(), log.end(), "View.ActivateModule none"), log.end());
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0"}));
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcName"), "PS4-200 (141/151");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcBusProtocol"), "Moeller,SucomA");
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcStationId"), "7");
    EXPECT_EQ(h.ValueOf(h.module->BusBook(), "Bus1", "BusProduct"), "PS4-200 (141/151/201/271)");
    std::lock_guard<std::mutex> g(h.variables.m);
    EXPECT_EQ(h.variables.removed, (Lines{"Device_0", "Device_1", "Device_2"}));
}

TEST(PlcModuleTest, AnUnchangedBusLeavesWithoutAQuestionAndAnEmptyOneGetsADefaultStation)
{
    TestWatchdog dog("plc default station");
    PlcHarness h;
    h.view.rec.Take();
    // No PLC system chosen: the default station has the key as its name.
    h.module->Deactivate();
    h.Settle();
    EXPECT_EQ(h.view.Boxes(), Lines{});
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0"}));
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_0", "PlcName"), "Device_0");
    // Back on the bus form with the bus unchanged: no question, no new station.
    h.Task("Bus1");
    h.module->Deactivate();
    h.Settle();
    EXPECT_EQ(h.view.Boxes(), Lines{});
    EXPECT_EQ(h.Keys(h.module->PlcBook()).size(), 1u);
}

TEST(PlcModuleTest, AStationAddressIsRefusedOnlyWhenAnotherStationOfItsBusHasIt)
{
    TestWatchdog dog("plc station ids");
    PlcHarness h;
    h.Read(*h.Project(
        "<External>"
        "<Bus Name='Bus1' _='COM1' family='Zuvotec' protocol='Zuvotec,Zuvo-Bus' baud='1200' handshake='none' "
        "type='Master'>"
        "<Device Name='Device_0' NameUser='A' _='7' Pollrate='1s'/><Device Name='Device_1' NameUser='B' _='8'"
        " Pollrate='1s'/></Bus>"
        "<Bus Name='Bus2' _='COM2' family='Zuvotec' protocol='Zuvotec,Zuvo-Bus' baud='1200' handshake='none' "
        "type='Master'>"
        "<Device Name='Device_2' NameUser='C' _='9' Pollrate='1s'/></Bus>"
        "</External>"));
    h.Task("Plc");
    const struct {
        const char* station;
        const char* address;
        bool refused;
    } cases[] = {
        {"Device_1", "07", true},  // Device_0 on the same bus has 7
        {"Device_1", "9", false},  // 9 is Device_2's, on the other bus
        {"Device_0", "7", false},  // the station itself is left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " " + c.address);
        h.module->OnSelectionChanged(c.station);
        h.Task("EditPlc");
        h.Station().UserSets("PlcStationId", c.address);
        h.Settle();
        h.view.rec.Take();
        h.Task("Accept");
        EXPECT_EQ(h.view.Boxes(), c.refused ? Lines{"PlcStationIdDoublette"} : Lines{});
        if (c.refused)
            h.Task("Discard");
        else
            EXPECT_EQ(h.ValueOf(h.module->PlcBook(), c.station, "PlcStationId"), c.address);
    }
    EXPECT_EQ(h.ValueOf(h.module->PlcBook(), "Device_1", "PlcStationId"), "9");
}

TEST(PlcModuleTest, DeletingAStationTakesItsVariablesAlong)
{
    TestWatchdog dog("plc delete");
    PlcHarness h;
    h.Read(*h.Project(kEasyBus));
    h.Task("Plc");
    h.module->OnSelectionChanged("Device_2");
    h.Settle();
    h.view.Answer(MsgBoxNoResult);
    h.Task("DeletePlc");
    EXPECT_EQ(h.Keys(h.module->PlcBook()).size(), 2u);
    h.view.Answer(MsgBoxYesResult);
    h.Task("DeletePlc");
    EXPECT_EQ(h.Keys(h.module->PlcBook()), (std::vector<std::string>{"Device_0"}));
    std::lock_guard<std::mutex> g(h.variables.m);
    EXPECT_EQ(h.variables.removed, (Lines{"Device_2"}));
    EXPECT_EQ(h.variables.devices, (DeviceMap{{"Device_0", "Press"}}));
}

TEST(PlcModuleTest, WritingReplacesTheSectionWhereItStands)
{
    TestWatchdog dog("plc section in place");
    PlcHarness h;
    const std::string easy = kEasyBus;
    auto project = h.Project("<Before/>" + easy.substr(0, easy.size() - 11) + "<Old/></External><After/>");
    h.Read(*project);
    h.module->WriteProject(*project);
    const std::string text = project->GetFileText();
    EXPECT_LT(text.find("<Before"), text.find("<External"));
    EXPECT_LT(text.find("<External"), text.find("<After"));
    // An element the module does not read stays in the section.
    EXPECT_LT(text.find("<External"), text.find("<Old/>"));
    EXPECT_LT(text.find("<Old/>"), text.find("</External>"));
    EXPECT_NE(text.find("<Device Name=\"Device_2\""), std::string::npos);
    // An untouched project stays equal to itself: it does not count as changed.
    ZuXMLProject again(*project);
    h.module->WriteProject(again);
    EXPECT_TRUE(again.IsEqual(*project));
}

TEST(PlcModuleTest, TheBusFormFollowsTheChosenSystemAndBus)
{
    TestWatchdog dog("plc bus form");
    PlcHarness h;
    PlcForm& bus = h.Bus();
    // A family of several buses leaves the product to the user.
    h.Bus().UserSets("BusFamily", "Moeller");
    h.Settle();
    EXPECT_TRUE(bus.Present("BusProduct"));
    EXPECT_EQ(bus.Choices("BusProduct").size(), 5u);
    EXPECT_EQ(bus.Value("BusProduct"), "");
    h.Bus().UserSets("BusProduct", "EASY 800/MFD");
    h.Settle();
    EXPECT_EQ(bus.Value("BusProtocol"), "Moeller,Easy 800");
    EXPECT_EQ(bus.Value("BusMaxStations"), "8");
    EXPECT_EQ(bus.Choices("BusBaudrate"), (FormIf::ChoiceMap{{"9600", "9600"}, {"19200", "19200"}}));
    const std::vector<std::pair<const char*, bool>> shown
        = {{"BusBaudrate", true},          {"BusHandshake|OnlyNoDTR", true},
           {"BusHandshake|Half", false},   {"BusHandshake|All", false},
           {"BusMasterSlave", false},      {"BusTS", false},
           {"PlcSchemaMoellerPS4", false}, {"PlcSchemaMoellerEasy800MFD", true},
           {"BusDataFormat|All", false}};
    for (const auto& [id, present] : shown)
        EXPECT_EQ(bus.Present(id), present) << id;
    // A family of one bus chooses it at once.
    h.Bus().UserSets("BusFamily", "Carel");
    h.Settle();
    EXPECT_EQ(bus.Value("BusProduct"), "PC2");
    EXPECT_EQ(bus.Value("BusProtocol"), "Carel,PC2");
    EXPECT_TRUE(bus.Present("BusHandshake|Full"));
    EXPECT_FALSE(bus.Present("BusHandshake|OnlyNoDTR"));
    // No PLC system: no product, no protocol, no station limit, no baud rate.
    h.Bus().UserSets("BusFamily", "");
    h.Settle();
    h.BusValid(0);
    EXPECT_FALSE(bus.Present("BusProduct"));
    EXPECT_EQ(bus.Value("BusProtocol"), "");
    EXPECT_EQ(bus.Value("BusMaxStations"), "0");
    EXPECT_TRUE(bus.Choices("BusBaudrate").empty());
    EXPECT_FALSE(bus.Present("BusHandshake|Full"));
    EXPECT_FALSE(bus.Present("BusButton"));
    EXPECT_FALSE(h.module->IsBusComplete());
}

TEST(PlcModuleTest, TheStationFormShowsWhatItsBusLists)
{
    TestWatchdog dog("plc station form");
    PlcHarness h;
    h.Read(*h.Project("<External><Bus Name='Bus1' _='COM2' family='Siemens' protocol='Siemens,S7-200' baud='9600'"
                      " handshake='HALF'><Device Name='Device_0' NameUser='S7' devType='214' _='2' Pollrate='1s'/>"
                      "</Bus></External>"));
    h.Task("Plc");
    h.module->OnSelectionChanged("Device_0");
    h.Task("EditPlc");
    PlcForm& station = h.Station();
    EXPECT_EQ(station.Value("PlcBusProtocol"), "Siemens,S7-200");
    EXPECT_TRUE(station.Visible("PlcCpu"));
    EXPECT_EQ(station.Choices("PlcCpu").size(), 10u);
    EXPECT_EQ(station.Value("PlcCpu"), "214");
    for (const auto& [id, present] : std::vector<std::pair<const char*, bool>>{{"PlcStationId|0_126_2", true},
                                                                               {"PlcStationId|0_8", false},
                                                                               {"PlcPollrate", true},
                                                                               {"PlcCpu", true},
                                                                               {"PlcCharTimeout", false},
                                                                               {"PlcPrimaryAddr", false}})
        EXPECT_EQ(station.Present(id), present) << id;
}

// An address out of its bus's range fails its format: the Details of the
// address name the range of the variant the bus shows.
TEST(PlcModuleTest, TheDetailsOfAStationAddressNameItsRange)
{
    TestWatchdog dog("plc station range");
    PlcHarness h;
    h.Read(*h.Project(kEasyBus));
    h.Task("Plc");
    h.module->OnSelectionChanged("Device_0");
    h.Task("EditPlc");
    for (const auto& [id, range] : std::vector<std::pair<const char*, const char*>>{
             {"PlcStationId|0_8", "0 - 8"}, {"PlcStationId|0_126_2", "0 - 126"}}) {
        const FormItem* item = h.module->PlcBook().GetFormDef()->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        h.module->OnItemFocused(item);
        h.Run();
        EXPECT_EQ(h.view.task->Detail("Example"), MLString("TaskItem.Range.Name").ToString()) << id;
        EXPECT_EQ(h.view.task->Detail("FormatHelp"), range) << id;
    }
}

// A write that finds the section as the module wrote it last leaves it; the
// document is the one a write in full gives after every kind of change: one
// module writes the same document again and again, a second one, told the
// same, writes its section into an empty document each time, which takes the
// place of the section in a copy of the document.
TEST(PlcModuleTest, RepeatedWritesLeaveWhatAWriteInFullWould)
{
    TestWatchdog dog("plc repeated writes");
    PlcHarness again;
    PlcHarness full;
    PlcHarness* const both[] = {&again, &full};
    auto project = again.Project(kEasyBus);
    const std::string loaded = project->GetFileText();
    for (PlcHarness* h : both) {
        h->Read(*project);
        std::lock_guard<std::mutex> g(h->variables.m);
        h->variables.variables["Device_0"] = {"V1", "V2"};
    }
    // Each step changes what both modules hold (on their threads) or the
    // document itself.
    const struct {
        const char* what;
        std::function<void(PlcHarness&)> module;
        std::function<void(ZuXMLProject&)> document;
    } steps[] = {
        {"nothing", nullptr, nullptr},
        {"a station added",
         [](PlcHarness& h) {
             h.Run([&] {
                 auto* station = new Entity(h.module->PlcBook().GetEntity("Device_2"));
                 station->GetKeyProperty().SetValue("Device_5");
                 station->SetValue("PlcName", "Added");
                 ASSERT_EQ(h.module->PlcBook().AddEntity(station), "Device_5");
             });
         },
         nullptr},
        {"a station renamed",
         [](PlcHarness& h) {
             h.Run([&] { h.module->PlcBook().GetEntity("Device_2").SetValue("PlcName", "Renamed"); });
         },
         nullptr},
        {"renamed back",
         [](PlcHarness& h) { h.Run([&] { h.module->PlcBook().GetEntity("Device_2").SetValue("PlcName", "Pump"); }); },
         nullptr},
        {"a station removed", [](PlcHarness& h) { h.Run([&] { h.module->PlcBook().RemoveKey("Device_5"); }); },
         nullptr},
        {"variables changed",
         [](PlcHarness& h) {
             std::lock_guard<std::mutex> g(h.variables.m);
             h.variables.variables["Device_0"] = {"V1", "V3"};
             h.variables.variables["Device_2"] = {"V9"};
         },
         nullptr},
        {"another module adds to the section", nullptr,
         [](ZuXMLProject& d) { d.SetItemValue("/D/External/Bus/Device/Planted", "x", nullptr); }},
        {"another module replaces the section", nullptr,
         [](ZuXMLProject& d) { d.SetElementContent("/D/External", "<Other/>"); }},
        {"the section removed", nullptr, [](ZuXMLProject& d) { d.RemoveElement("/D/External", false); }},
        {"the project loaded anew", nullptr, [&](ZuXMLProject& d) { d.LoadText(loaded); }},
        {"nothing", nullptr, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.module)
            for (PlcHarness* h : both)
                step.module(*h);
        if (step.document)
            step.document(*project);
        for (int write = 0; write < 2; ++write) {
            ZuXMLProject expected(*project);
            ZuXMLProject empty;
            empty.Parse("<ZUVO><NALO><Settings/></NALO></ZUVO>");
            full.module->WriteProject(empty);
            expected.SetElementContent("/D/External", empty.GetItemValue("/D/External/$", nullptr));
            again.module->WriteProject(*project);
            ASSERT_EQ(project->GetFileText(), expected.GetFileText()) << "write " << write;
        }
    }
    EXPECT_NE(project->GetFileText().find("<V9 acc=\"RW\"/>"), std::string::npos);
}
