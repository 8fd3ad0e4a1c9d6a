// The PLC definition library against a small file: defaults of missing
// attributes, comma lists, the lookups with and without a record, and the
// VariableType entities of a device type.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/book.h"
#include "modules/device/variabletypelib.h"
#include "modules/process/plcdefinitionlib.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// The file is built around edge cases: a manufacturer without a name, two with the same name, two
// buses sharing one Type that itself holds a comma, a lower-case bus element, and attributes that
// are missing, empty or no number. Many expectations below count on the order of its elements, so
// a new element belongs behind the existing ones.
const char* const PlcFixture = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<NALOPLCDEF>
 <!-- passed over -->
 <PLCSettings Version="$Revision$">
  <Manufacturer/>
  <Manufacturer Name="Acme">
   <Bus Name="One" Type="Acme,One" Baudrates="9600,19200" ExtraBusItems="" ExtraPlcItems="PlcStationId|0_8,,PlcPollrate">
    <DeviceType Name="CPU-A">
     <VariableType Name="Acme.One.Input.I" Type="I" Group="Inputs" FirstIndex="1" LastIndex="16" ValueMin="0" ValueMax="1" ZeroIsClosed="1" SimpleType="Bit" Access="R" Formats="F?"/>
     <VariableType Name="Acme.One.Word.W" Type="W" Class="" ValueMin="-32768" ValueMax="32767" SimpleType="Int16" SimpleTypes="Int16,Uint16" Read="0"/>
     <VariableType Name="Acme.One.Big.DR" Type="DR" SubType="DR" ValueMin="-1.9" ValueMax="18446744073709551615" SimpleType="Double" AutoCreate="1"/>
     <VariableType Name="Acme.One.Marker.F" Type="F" Class="IO" Exp="x" IndexType="Byte.Bit" FirstIndex="0.0" LastIndex="14999.7" SimpleTypes=""/>
     <Note Type="not a type"/>
    </DeviceType>
    <DeviceType Name="CPU-B" Type="B1"/>
   </Bus>
   <Bus Name="Two" Type="Acme,One" Baudrate="4800" MaxStations="8" ExtraBusItems="BusBaudrate">
    <DeviceType Name="CPU-C" Type="C1"/>
   </Bus>
   <bus Name="not read"/>
  </Manufacturer>
  <Manufacturer Name="Acme">
   <Bus Name="Three" Type="Acme,Three" Baudrate="1200" Baudrates="" MaxStations="x">
    <DeviceType/>
   </Bus>
  </Manufacturer>
  <Manufacturer Name="Solo">
   <Bus Name="Only" Type="Solo,X" Baudrate="300" Baudrates="300,,600"/>
  </Manufacturer>
 </PLCSettings>
</NALOPLCDEF>
)xml";

class PlcLibrary : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so the tests may rely on a library that has
    // been read.
    void SetUp() override { ASSERT_EQ(lib.Read(deftest::WriteFixture("plc-fixture.xml", PlcFixture)), 0); }
    // Shortens lookups that do not need the manufacturer found. The result is null when nothing
    // matches, so callers that dereference it must ask for a bus known to be in the fixture.
    const PlcBusDef* Bus(const std::string& manufacturer, const std::string& type)
    {
        const PlcManufacturerDef* out = nullptr;
        return lib.FindBusByType(manufacturer, type, out);
    }

    PlcDefinitionLib lib;
};

TEST_F(PlcLibrary, ReadsManufacturersAndTheirBuses)
{
    PlcTextList names;
    lib.GetManufacturerNames(names);
    // The list follows the file and keeps both the empty name and the repeated one.
    EXPECT_EQ(names, (PlcTextList{"", "Acme", "Acme", "Solo"}));
    const PlcManufacturerDef* none = lib.FindManufacturer("");
    ASSERT_NE(none, nullptr);
    // An element without a Name is stored under the empty name and can be found by it. Here it is
    // the first manufacturer and has no buses.
    EXPECT_EQ(none, &lib.GetManufacturers().front());
    EXPECT_TRUE(none->Buses.empty());
    // Names are compared with regard to case.
    EXPECT_EQ(lib.FindManufacturer("acme"), nullptr);

    const PlcManufacturerDef* acme = lib.FindManufacturer("Acme");
    ASSERT_NE(acme, nullptr);
    // Of the two manufacturers called Acme the first is returned, with the buses One and Two;
    // Three belongs to the second.
    ASSERT_EQ(acme->Buses.size(), 2u);  // "bus" is not "Bus"
    const PlcBusDef& one = acme->Buses.front();
    // A missing MaxStations gives 1, whereas one that is no number, as on bus Three, gives 0.
    EXPECT_EQ(one.MaxStations, 1);
    // An attribute that is present but empty gives a list of one empty entry, while a missing one,
    // as with ExtraPlcItems on bus Two, gives an empty list. Code that loops over these lists has
    // to expect empty entries.
    EXPECT_EQ(one.ExtraBusItems, PlcTextList{""});
    EXPECT_EQ(one.ExtraPlcItems, (PlcTextList{"PlcStationId|0_8", "", "PlcPollrate"}));
    EXPECT_TRUE(ListContains(one.ExtraPlcItems, "PlcPollrate"));
    // Whole entries are compared: "PlcStationId|0_8" does not count as "PlcStationId".
    EXPECT_FALSE(ListContains(one.ExtraPlcItems, "PlcStationId"));
    const PlcBusDef& two = acme->Buses.back();
    EXPECT_EQ(two.MaxStations, 8);
    EXPECT_TRUE(two.ExtraPlcItems.empty());
    EXPECT_EQ(Bus("Acme", "Acme,Three")->MaxStations, 0);
}

// The default rate decides whether a list is offered at all. Bus One has the rates 9600 and 19200
// but no Baudrate, so it yields nothing.
TEST_F(PlcLibrary, BaudRatesOnlyWithADefault)
{
    struct Case {
        const char* manufacturer;
        const char* bus;
        const char* def;
        PlcTextList rates;
    } cases[] = {
        {"Acme", "One", "", {}},            // a list without a default offers nothing
        {"Acme", "Two", "4800", {"4800"}},  // a default alone is the list
        {"Acme", "Three", "1200", {""}},    // present but empty: one empty entry
        {"Solo", "Only", "300", {"300", "", "600"}},
    };
    for (const Case& c : cases) {
        const PlcBusDef* bus = nullptr;
        // All manufacturers are searched because bus Three sits under the second Acme, which a
        // lookup by name would not reach. The test for a null bus keeps the first hit.
        for (const PlcManufacturerDef& m : lib.GetManufacturers())
            if (m.Name == c.manufacturer && !bus)
                bus = PlcManufacturerDef::FindBusByName(&m, c.bus);
        ASSERT_NE(bus, nullptr) << c.bus;
        // The starting text shows whether the default was written: a bus without one sets it to
        // empty, whereas a null bus, further down, leaves it alone.
        std::string def = "unchanged";
        EXPECT_EQ(PlcBusDef::GetBaudRates(bus, def), c.rates) << c.bus;
        EXPECT_EQ(def, c.def) << c.bus;
    }
    std::string def = "unchanged";
    EXPECT_TRUE(PlcBusDef::GetBaudRates(nullptr, def).empty());
    EXPECT_EQ(def, "unchanged");
}

// The manufacturer is handed back through the last argument, because its name alone does not
// identify it when two share one.
TEST_F(PlcLibrary, LookupsStayWithinTheNamedManufacturer)
{
    const PlcManufacturerDef* out = nullptr;
    const PlcBusDef* one = lib.FindBusByType("Acme", "Acme,One", out);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Name, "One");  // the first of two buses of that Type
    EXPECT_EQ(out, lib.FindManufacturer("Acme"));
    const PlcBusDef* three = lib.FindBusByType("Acme", "Acme,Three", out);
    ASSERT_NE(three, nullptr);
    // Index 2 counts from the nameless manufacturer at 0, so this is the second Acme. The search
    // by bus type goes on past the first manufacturer of that name.
    EXPECT_EQ(out, &*std::next(lib.GetManufacturers().begin(), 2));  // the second "Acme"
    const PlcManufacturerDef* kept = out;
    // The bus type exists, but under Acme and not Solo. A failed search leaves the output as it
    // was, so callers must test the returned pointer and not the manufacturer.
    EXPECT_EQ(lib.FindBusByType("Solo", "Acme,One", out), nullptr);
    EXPECT_EQ(out, kept);

    // "CPU-C" is on the second bus of that Type: the first does not stop the search.
    const PlcDeviceTypeDef* c = lib.FindDeviceType("Acme", "Acme,One", "C1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, "CPU-C");
    EXPECT_EQ(lib.FindDeviceType("Acme", "Acme,One", "CPU-A")->Name, "CPU-A");  // Type defaults to Name
    EXPECT_EQ(lib.FindDeviceType("Solo", "Acme,One", "C1"), nullptr);
    // A DeviceType element without attributes has an empty Name, and therefore an empty Type, and
    // is found by the empty text.
    ASSERT_NE(lib.FindDeviceType("Acme", "Acme,Three", ""), nullptr);
    // With a given bus the search stays on that bus: C1 is on bus Two, not on One. A null bus
    // finds nothing.
    EXPECT_EQ(PlcBusDef::FindDeviceType(one, "C1"), nullptr);
    EXPECT_EQ(PlcBusDef::FindDeviceType(nullptr, "C1"), nullptr);

    PlcTextMap all;
    lib.GetAllDeviceTypeNames(all);
    // The map leads from Type to Name, so "B1" stands for "CPU-B". It spans all manufacturers,
    // including the nameless type of bus Three.
    EXPECT_EQ(all, (PlcTextMap{{"CPU-A", "CPU-A"}, {"B1", "CPU-B"}, {"C1", "CPU-C"}, {"", ""}}));
}

TEST_F(PlcLibrary, BusNamesAndDeviceTypeChoices)
{
    const PlcManufacturerDef* acme = lib.FindManufacturer("Acme");
    PlcTextList names;
    std::string single = "unchanged";
    // Names are appended to the list, and the single name is set just when the manufacturer has
    // exactly one bus. Acme has two, so the text stays unchanged.
    PlcManufacturerDef::GetBusNames(acme, names, single);
    EXPECT_EQ(names, (PlcTextList{"One", "Two"}));
    EXPECT_EQ(single, "unchanged");
    PlcManufacturerDef::GetBusNames(lib.FindManufacturer("Solo"), names, single);
    EXPECT_EQ(names, (PlcTextList{"One", "Two", "Only"}));
    // The list now holds three names, yet Solo counts as having a single bus: its own buses
    // decide, not the length of the list passed in.
    EXPECT_EQ(single, "Only");
    PlcManufacturerDef::GetBusNames(nullptr, names, single);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(PlcManufacturerDef::FindBusByName(nullptr, "One"), nullptr);
    EXPECT_EQ(PlcManufacturerDef::FindBusByType(nullptr, "Acme,One"), nullptr);

    PlcTextMap choices;
    // The result tells whether there is a real choice. Bus Three fills the map with an empty entry
    // and still returns false, so the map being filled is no substitute for checking the result.
    EXPECT_TRUE(PlcBusDef::GetDeviceTypeChoices(Bus("Acme", "Acme,One"), choices));
    EXPECT_EQ(choices, (PlcTextMap{{"CPU-A", "CPU-A"}, {"B1", "CPU-B"}}));
    PlcTextMap nameless;
    EXPECT_FALSE(PlcBusDef::GetDeviceTypeChoices(Bus("Acme", "Acme,Three"), nameless));
    EXPECT_EQ(nameless, (PlcTextMap{{"", ""}}));
    EXPECT_FALSE(PlcBusDef::GetDeviceTypeChoices(Bus("Solo", "Solo,X"), nameless));
    EXPECT_FALSE(PlcBusDef::GetDeviceTypeChoices(nullptr, nameless));
    // The manufacturer's map joins the device types of both its buses, so CPU-C from bus Two
    // appears here and is absent from the choices of bus One.
    PlcTextMap acmeTypes;
    PlcManufacturerDef::GetDeviceTypeNames(acme, acmeTypes);
    EXPECT_EQ(acmeTypes, (PlcTextMap{{"CPU-A", "CPU-A"}, {"B1", "CPU-B"}, {"C1", "CPU-C"}}));
}

class Library : public VariableTypeLib {
public:
    Library() : VariableTypeLib("PlcVar_") { }
    // Until this call the local book has no form, and no variable types can be created in it. The
    // form must not be null.
    int SetTypeForm(const FormDef* form) override
    {
        m_localBook.SetFormDef(*form);
        return 0;
    }
};

TEST_F(PlcLibrary, VariableTypeEntitiesOfADeviceType)
{
    // The pointer leads into the library's own data, so it is usable only as long as the library
    // keeps its definitions.
    const PlcDeviceTypeDef* cpu = lib.FindDeviceType("Acme", "Acme,One", "CPU-A");
    ASSERT_NE(cpu, nullptr);
    Library types;
    cpu->CreateVariableTypeEntities("Device_0", "FX1N", "/Process/Bus1", types);
    EXPECT_TRUE(types.GetLocalBook().empty()) << "no entities before the form has arrived";

    const FormDef form = deftest::VariableTypeForm();
    types.SetTypeForm(&form);
    cpu->CreateVariableTypeEntities("Device_0", "FX1N", "/Process/Bus1", types);
    const Book& book = types.GetLocalBook();
    // Four entities from five child elements: Note is passed over although it has a Type
    // attribute.
    ASSERT_EQ(book.size(), 4u);
    // The text is kept in a variable because the table below stores a bare pointer to its
    // characters.
    const std::string max = std::to_string(std::numeric_limits<int64_t>::max());
    // Name and type change places on the way: the attribute Type, such as "I", becomes
    // VariableTypeName, and the attribute Name, such as "Acme.One.Input.I", becomes
    // VariableTypeType. A Class that is missing or empty becomes "PLC". Without SimpleTypes the
    // single SimpleType forms the list, as for "Bit". Values turn into whole numbers: -1.9 loses
    // its fraction and gives -1, and missing limits give 0.
    struct Row {
        const char* key;
        const char* name;
        const char* type;
        const char* cls;
        const char* first;
        const char* last;
        const char* bit;
        const char* simpleTypes;
        const char* zeroIsClosed;
        const char* autoCreate;
    } rows[] = {
        {"PlcVar_0", "I", "Acme.One.Input.I", "PLC", "0", "1", "1", "Bit", "1", "0"},
        {"PlcVar_1", "W", "Acme.One.Word.W", "PLC", "-32768", "32767", "0", "Int16,Uint16", "0", "0"},
        // Beyond the signed range the maximum saturates instead of wrapping.
        {"PlcVar_2", "DR", "Acme.One.Big.DR", "PLC", "-1", max.c_str(), "0", "Double", "0", "1"},
        {"PlcVar_3", "F", "Acme.One.Marker.F", "IO", "0", "0", "0", "", "0", "0"},
    };
    for (const Row& row : rows) {
        const Entity* e = book.FindEntity(row.key);
        // A missing key ends the test here, before the null pointer is dereferenced in the checks
        // that follow.
        ASSERT_NE(e, nullptr) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeName").GetValue(), row.name) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeType").GetValue(), row.type) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeClass").GetValue(), row.cls) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeFirstValue").GetValue(), row.first) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeLastValue").GetValue(), row.last) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeBit").GetValue(), row.bit) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeSimpleTypeList").GetValue(), row.simpleTypes) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeZeroIsClosed").GetValue(), row.zeroIsClosed) << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeAutoCreate").GetValue(), row.autoCreate) << row.key;
        // Device, device type and path come from the call and not from the definition: "FX1N" is
        // passed through although the definition is called CPU-A, and the path is the base path, a
        // slash and the device key.
        EXPECT_EQ(e->GetProperty("VariableTypeDevice").GetValue(), "Device_0") << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypeDeviceType").GetValue(), "FX1N") << row.key;
        EXPECT_EQ(e->GetProperty("VariableTypePath").GetValue(), "/Process/Bus1/Device_0") << row.key;
    }
    const Entity& f = book.GetEntity("PlcVar_3");
    EXPECT_EQ(f.GetProperty("VariableTypeExp").GetValue(), "x");
    EXPECT_EQ(f.GetProperty("VariableTypeIndexType").GetValue(), "Byte.Bit");
    // Unlike the values, the indexes stay text. "14999.7" is a byte and a bit as the index type
    // says, and turning it into a number would lose that meaning.
    EXPECT_EQ(f.GetProperty("VariableTypeFirstIndex").GetValue(), "0.0");
    EXPECT_EQ(f.GetProperty("VariableTypeLastIndex").GetValue(), "14999.7");
    const Entity& i = book.GetEntity("PlcVar_0");
    EXPECT_EQ(i.GetProperty("VariableTypeAccess").GetValue(), "R");
    EXPECT_EQ(i.GetProperty("VariableTypeFormats").GetValue(), "F?");
    EXPECT_EQ(i.GetProperty("VariableTypeGroup").GetValue(), "Inputs");
    EXPECT_EQ(i.GetProperty("VariableTypeSimpleType").GetValue(), "Bit");
    EXPECT_EQ(i.GetProperty("VariableTypeFirstIndex").GetValue(), "1");
    EXPECT_EQ(book.GetEntity("PlcVar_2").GetProperty("VariableTypeSubType").GetValue(), "DR");
}

// A broken file and a missing one have different results, and both leave the library empty.
TEST(PlcDefinitionFile, ACutFileIsRefusedAndLogged)
{
    PlcDefinitionLib lib;
    // The first 400 characters end inside the first VariableType element, after a complete
    // Manufacturer. The empty list below thus shows that nothing is kept from the intact
    // beginning.
    const std::string file = deftest::WriteFixture("plc-cut.xml", std::string(PlcFixture).substr(0, 400));
    // The recorder has to exist before the read, or the message would be missed.
    deftest::LogRecorder log;
    EXPECT_EQ(lib.Read(file), 1);
    EXPECT_TRUE(lib.GetManufacturers().empty());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The quotes are part of the search, so the message must name the file without a directory in
    // front.
    EXPECT_NE(lines[0].find("\"plc-cut.xml\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("does not parse: "), std::string::npos) << lines[0];

    // A file that does not exist gives 0, as a successful read does. A caller that needs
    // definitions has to look at the list as well as the result.
    EXPECT_EQ(lib.Read("no-such-plc.xml"), 0);
    EXPECT_TRUE(lib.GetManufacturers().empty());
}

}  // namespace
