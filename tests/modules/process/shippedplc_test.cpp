// The built-in PLC definition file against every count, row and rule the
// code relies on. The file is made by resources/tools/makedefinitions.py;
// this test fails when it is edited by hand into something else.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"
#include "modules/device/variabletypelib.h"
#include "modules/process/plcdefinitionlib.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Fixture that holds the parsed definitions in one static library. The tests only look things up
// in it, so they can run in any order or alone. The helpers turn nested definitions into pairs and
// plain strings, which lets a test compare a whole bus or device type with a literal table and
// shows readable text on a mismatch.
class ShippedPlc : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the file is parsed a single time. A Read
    // result other than 0 fails the assertion here, ahead of the checks on the content.
    static void SetUpTestSuite() { ASSERT_EQ(lib.Read(deftest::Shipped("NALOPLC.xml")), 0); }

    // "Manufacturer/Bus" of every bus in file order.
    static std::vector<std::pair<const PlcManufacturerDef*, const PlcBusDef*>> Buses()
    {
        // The pairs point into lib, so they stay valid only as long as lib is not read again or
        // changed.
        std::vector<std::pair<const PlcManufacturerDef*, const PlcBusDef*>> out;
        // Both loops must bind references: the address of a copy would dangle once the loop moves
        // on. The manufacturer travels with its bus because a bus name alone is ambiguous: "CPU
        // 100/200/300" stands under both ModuCon-CPU 520 S7 and VIPA.
        for (const PlcManufacturerDef& m : lib.GetManufacturers())
            for (const PlcBusDef& bus : m.Buses)
                out.emplace_back(&m, &bus);
        return out;
    }
    // Gives the items as one comma-separated text in list order, the form in which the expected
    // tables are written. An empty list gives an empty text.
    static std::string Join(const PlcTextList& list)
    {
        std::string text;
        // The comma depends on the position and not on the text so far, so an empty first item
        // still shows as a leading comma.
        for (size_t i = 0; i < list.size(); ++i)
            text += (i ? "," : "") + list[i];
        return text;
    }
    // Lists the operand codes of a device type in row order, separated by spaces. Repeated codes
    // are kept, so a code with three rows, such as D of the FX types, appears three times.
    static std::string Codes(const PlcDeviceTypeDef& type)
    {
        std::string text;
        for (const PlcVariableTypeDef& row : type.VariableTypes)
            text += (text.empty() ? "" : " ") + row.Type;
        return text;
    }

    // Static because SetUpTestSuite is static and fills it for the whole suite. A member of the
    // single test object would be empty again for each test.
    static PlcDefinitionLib lib;
};
PlcDefinitionLib ShippedPlc::lib;

// Totals over the whole file. They catch a row added or lost even where the other tests look only
// at chosen rows.
TEST_F(ShippedPlc, Counts)
{
    size_t buses = 0, deviceTypes = 0, rows = 0;
    for (const PlcManufacturerDef& m : lib.GetManufacturers())
        for (const PlcBusDef& bus : m.Buses) {
            ++buses;
            for (const PlcDeviceTypeDef& type : bus.DeviceTypes) {
                ++deviceTypes;
                // Rows count once per device type, so a code found in several CPUs counts several
                // times. The ten S7-200 types alone give 5 + 13 + 3 * 14 + 5 * 15 = 135.
                rows += type.VariableTypes.size();
            }
        }
    EXPECT_EQ(lib.GetManufacturers().size(), 13u);
    EXPECT_EQ(buses, 20u);
    // 17 buses have one device type, the two MELSEC buses have three each and S7-200 has ten: 17 +
    // 6 + 10 = 33.
    EXPECT_EQ(deviceTypes, 33u);
    EXPECT_EQ(rows, 435u);
    PlcTextList names;
    lib.GetManufacturerNames(names);
    EXPECT_EQ(names,
              (PlcTextList{"", "Moeller", "Mitsubishi", "Siemens", "SAIA", "Carel", "ModuCon-CPU 520 S7", "VIPA",
                           "Zuvotec", "Modbus", "M-Bus", "Allen Bradley", "ABB"}));
    EXPECT_TRUE(lib.FindManufacturer("")->Buses.empty());
}

// Compares every bus with the table row at the same position. Position is the only usable key,
// since several buses share one Type and two share one Name; a bus moved in the file therefore
// fails as well.
TEST_F(ShippedPlc, BusTable)
{
    // The rate lists used by more than one bus, spelled exactly as Join puts them together:
    // without spaces and in ascending order.
    const std::string fx = "1200,2400,4800,9600,19200";
    const std::string ps4 = "2400,4800,9600,19200,38400,57600";
    const std::string all = "300,1200,2400,4800,9600,14400,19200,38400,57600,115200";
    // Shared by Modbus RTU and ABB AC31, which have the same Type. Modbus ASCII has a shorter list
    // of its own.
    const std::string modbusPlc = "PlcStationId|0_255_1,PlcPollrate,PlcCharTimeout,PlcPause,PlcTimeout,PlcDWordInc,"
                                  "PlcDWordSwap,PlcForceSingleWordWrite,PlcUseCache";
    // Manufacturer, Name, Type, Baudrate, baud rates offered, MaxStations,
    // ExtraBusItems, ExtraPlcItems.
    const std::vector<std::vector<std::string>> table = {
        {"Moeller", "EASY 800/MFD", "Moeller,Easy 800", "9600", "9600,19200", "8",
         "BusBaudrate,BusHandshake|OnlyNoDTR,PlcSchemaMoellerEasy800MFD", "PlcStationId|0_8,PlcPollrate"},
        {"Moeller", "EASY 400/600", "Moeller,Easy 400/600", "4800", "4800", "1",
         "BusBaudrate,BusHandshake|NoDTR,PlcSchemaMoellerEasy400600", "PlcStationId|1,PlcPollrate"},
        {"Moeller", "PS4-200 (141/151/201/271)", "Moeller,SucomA", "9600", "9600", "1",
         "BusBaudrate,PlcSchemaMoellerPS4", "PlcStationId|7,PlcPollrate"},
        {"Moeller", "PS4-300 (341/416)", "Moeller,SucomA", "9600", ps4, "1", "BusBaudrate,PlcSchemaMoellerPS4",
         "PlcStationId|7,PlcPollrate"},
        {"Moeller", "PS306/316", "Moeller,SucomA", "9600", ps4, "1", "BusBaudrate,PlcSchemaMoellerPS4",
         "PlcStationId|7,PlcPollrate"},
        {"Mitsubishi", "Alpha XL", "Mitsubishi,Alpha2", "9600", "9600", "1",
         "BusBaudrate,BusHandshake|OnlyNoDTR,PlcSchemaMitsubishiAlphaXL", "PlcStationId|0_15,PlcPollrate"},
        {"Mitsubishi", "MELSEC FX Format1", "Mitsubishi,Format1", "9600", fx, "16",
         "BusBaudrate,BusHandshake|All,PlcSchemaMitsubishiFX", "PlcStationId|0_15,PlcPollrate,PlcCpu"},
        {"Mitsubishi", "MELSEC FX", "Mitsubishi,FX", "9600", fx, "1",
         "BusBaudrate,BusHandshake|All,PlcSchemaMitsubishiFX", "PlcStationId|0_15,PlcPollrate,PlcCpu"},
        {"Siemens", "S7-200", "Siemens,S7-200", "9600", "9600,19200", "127",
         "BusMasterSlave,BusBaudrate,BusHandshake|Half,BusTS,BusMaxAdr,BusGUF,BusRC",
         "PlcStationId|0_126_2,PlcPollrate,PlcCpu"},
        {"SAIA", "PSC/PCD", "Saia,SBus-DataMode", "19200", "1200,2400,4800,9600,19200,38400", "254",
         "BusMasterSlave,BusBaudrate,BusHandshake|Half", "PlcStationId|0_253,PlcPollrate"},
        {"Carel", "PC2", "Carel,PC2", "1200", "1200", "207", "BusBaudrate,BusHandshake|Full",
         "PlcStationId|0_207,PlcPollrate"},
        {"ModuCon-CPU 520 S7", "CPU 100/200/300", "Vipa,GreenCable", "38400", "38400", "127",
         "BusBaudrate,BusTS,BusMaxAdr,BusGUF,BusRetryCount", "PlcStationId|0_126_2,PlcPollrate"},
        {"VIPA", "CPU 100/200/300", "Vipa,GreenCable", "38400", "38400", "127",
         "BusBaudrate,BusTS,BusMaxAdr,BusGUF,BusRetryCount", "PlcStationId|0_126_2,PlcPollrate"},
        {"Zuvotec", "Zuvo-Bus", "Zuvotec,Zuvo-Bus", "1200", "1200,2400,4800,9600,14400,19200,38400,57600,115200", "256",
         "BusMasterSlave,BusBaudrate,BusHandshake|All", "PlcStationId|0_255,PlcPollrate"},
        {"Modbus", "RTU", "Modbus,RTU", "19200", all, "256", "BusMaster,BusBaudrate,BusHandshake|All,BusDataFormat|All",
         modbusPlc},
        {"Modbus", "ASCII", "Modbus,ASCII", "19200", "1200,2400,4800,9600,19200,38400,57600,115200", "256",
         "BusMaster,BusBaudrate,BusHandshake|All,BusDataFormat|All", "PlcStationId|0_255_1,PlcPollrate"},
        {"M-Bus", "M-Bus Standard", "Meterbus", "19200", "1200,2400,4800,9600,19200,38400", "256",
         "BusMaster,BusBaudrate,BusHandshake|All",
         "PlcStationId|0_255,PlcPollrate,PlcPrimaryAddr,PlcSecondaryAddr,PlcFabricationAddr,PlcManufactoryCode,"
         "PlcGeneration,PlcMedium"},
        {"Allen Bradley", "Pico", "Moeller,Easy 400/600", "4800", "4800", "1", "BusBaudrate,BusHandshake|OnlyNoDTR",
         "PlcStationId|1,PlcPollrate"},
        {"ABB", "AC010", "Moeller,Easy 400/600", "4800", "4800", "1", "BusBaudrate,BusHandshake|OnlyNoDTR",
         "PlcStationId|1,PlcPollrate"},
        {"ABB", "AC31", "Modbus,RTU", "19200", all, "256", "BusMaster,BusBaudrate,BusHandshake|All", modbusPlc},
    };
    const auto buses = Buses();
    // Fatal, because the loop indexes both lists with one counter and would run past the shorter
    // one.
    ASSERT_EQ(buses.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& [m, bus] = buses[i];
        // Declared anew in each round, so a rate left from the previous bus cannot pass for the
        // result of this one.
        std::string def;
        // All columns become text, the station number included, so that one vector comparison
        // covers the row. The GetBaudRates call within the list also fills def, which is checked
        // afterwards.
        const std::vector<std::string> actual = {m->Name,
                                                 bus->Name,
                                                 bus->Type,
                                                 bus->Baudrate,
                                                 Join(PlcBusDef::GetBaudRates(bus, def)),
                                                 std::to_string(bus->MaxStations),
                                                 Join(bus->ExtraBusItems),
                                                 Join(bus->ExtraPlcItems)};
        EXPECT_EQ(actual, table[i]) << "bus " << i;
        // The default handed back must be the bus's own Baudrate and not simply the first rate
        // offered: for Modbus RTU it is 19200, while the list starts with 300.
        EXPECT_EQ(def, bus->Baudrate);
    }
}

// Pins the device types of each bus and, for each of them, the operand codes with their order and
// repetitions. A row that moves, disappears or is doubled changes the text that Codes gives.
TEST_F(ShippedPlc, DeviceTypesAndOperandCodes)
{
    const std::string easy400 = "DEVICE I IK Q QK AI M OC IC SC OU OT IT ST OA AW D Key U";
    // A code may appear twice, as S does here. Such rows must differ in their SubType, which
    // RulesOfEveryRow checks.
    const std::string ps4 = "DEVICE S S F B R D";
    const std::string f1s = "DEVICE X Y M M M S CN CS CD CS TN TS D D D DW DW DW";
    // FX1N has one more CD CS pair than FX1S; the remaining codes are the same.
    const std::string f1n = "DEVICE X Y M M M S CN CS CD CS CD CS TN TS D D D DW DW DW";
    const std::string fx1s = "DEVICE X Y M M M S CC CC CN CS CD CS CR CR TC TN TS TR D D D DW DW DW";
    // As long as the FX1S list, yet different: CC and CR appear once instead of twice, and a
    // second CD CS pair takes the two places.
    const std::string fx1n = "DEVICE X Y M M M S CC CN CS CD CS CD CS CR TC TN TS TR D D D DW DW DW";
    const std::string s7a = "DEVICE I Q M SM T S V VB VW VD HC AI AQ";
    // The 22x types have the code C in addition to those of 214 to 216.
    const std::string s7b = "DEVICE I Q M SM T C S V VB VW VD HC AI AQ";
    const std::string cpu = "DEVICE I Q M MB MW MD";
    const std::string modbus = "DEVICE C I R H D RI HI DI";
    // Bus name: (device type Name, Type, operand codes) in file order.
    const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> expected = {
        {"EASY 800/MFD", {{"", "", "DEVICE I Q R S IA QA M MB MW MD Key U"}}},
        {"EASY 400/600", {{"", "", easy400}}},
        {"PS4-200 (141/151/201/271)", {{"", "", ps4}}},
        {"PS4-300 (341/416)", {{"", "", ps4}}},
        {"PS306/316", {{"", "", "DEVICE S F B R D"}}},
        {"Alpha XL", {{"", "", "DEVICE I O EI EO E A AI CB CW M K N"}}},
        {"MELSEC FX Format1", {{"FX1S", "FX1S", f1s}, {"FX1N", "FX1N", f1n}, {"FX2N/FX2NC", "FX2N", f1n}}},
        {"MELSEC FX", {{"FX1S", "FX1S", fx1s}, {"FX1N", "FX1N", fx1n}, {"FX2N/FX2NC", "FX2N", fx1n}}},
        {"S7-200",
         {{"210", "210", "DEVICE I Q M SM"},
          {"212", "212", "DEVICE I Q M SM T S V VB VW VD AI AQ"},
          {"214", "214", s7a},
          {"215", "215", s7a},
          {"216", "216", s7a},
          {"221", "221", s7b},
          {"222", "222", s7b},
          {"224", "224", s7b},
          {"226", "226", s7b},
          {"226XM", "226XM", s7b}}},
        {"PSC/PCD", {{"", "", "DEVICE F R T C O I"}}},
        {"PC2", {{"", "", "DEVICE A D I"}}},
        {"CPU 100/200/300", {{"", "", cpu}}},
        {"CPU 100/200/300", {{"", "", cpu}}},
        {"Zuvo-Bus", {{"", "", "DEVICE F W DW R DR B"}}},
        {"RTU", {{"", "", modbus}}},
        {"ASCII", {{"", "", modbus}}},
        {"M-Bus Standard", {{"", "", "DEVICE value"}}},
        {"Pico", {{"", "", easy400}}},
        {"AC010", {{"", "", easy400}}},
        {"AC31", {{"", "", modbus}}},
    };
    const auto buses = Buses();
    ASSERT_EQ(buses.size(), expected.size());
    for (size_t i = 0; i < buses.size(); ++i) {
        const PlcBusDef& bus = *buses[i].second;
        // Fatal, since after a shift in the bus order each further comparison would set one bus
        // against the codes of another.
        ASSERT_EQ(bus.Name, expected[i].first);
        std::vector<std::vector<std::string>> actual;
        for (const PlcDeviceTypeDef& type : bus.DeviceTypes)
            actual.push_back({type.Name, type.Type, Codes(type)});
        EXPECT_EQ(actual, expected[i].second) << bus.Name;
        PlcTextMap choices;
        // The function reports whether there is anything to choose: true for the three FX types or
        // the ten S7-200 types, false for a bus with a single device type.
        EXPECT_EQ(PlcBusDef::GetDeviceTypeChoices(&bus, choices), bus.DeviceTypes.size() > 1) << bus.Name;
    }
}

// Rules that hold for any row, whatever its operand. They are checked on all device types, so a
// new entry in the file is covered without a change here.
TEST_F(ShippedPlc, RulesOfEveryRow)
{
    const std::set<std::string> simpleTypes
        = {"Bit", "Uint8", "Uint16", "Int16", "Uint32", "Int32", "String", "Double"};
    const std::set<std::string> access = {"R", "RW", "RA", "RWA", "RWL"};
    for (const auto& [m, bus] : Buses()) {
        for (const PlcDeviceTypeDef& type : bus->DeviceTypes) {
            SCOPED_TRACE(bus->Name + " " + type.Name);
            // Fatal, because calling front() on an empty vector is undefined.
            ASSERT_FALSE(type.VariableTypes.empty());
            // The one auto-created variable of each station comes first.
            const PlcVariableTypeDef& state = type.VariableTypes.front();
            EXPECT_EQ(state.Type, "DEVICE");
            EXPECT_EQ(state.SimpleType, "Bit");
            EXPECT_EQ(state.SubType, "DeviceState");
            EXPECT_EQ(state.Name, "Plc.DeviceState");
            EXPECT_EQ(state.Group, "State");
            EXPECT_EQ(state.FirstIndex, "0");
            EXPECT_EQ(state.LastIndex, "0");
            EXPECT_EQ(state.Access, "R");
            EXPECT_EQ(state.Formats, "F?");
            EXPECT_EQ(state.ValueMin, 0);
            EXPECT_EQ(state.ValueMax, 1);
            EXPECT_TRUE(state.AutoCreate);
            // Starts empty for each device type: the pair of Type and SubType has to be unique
            // within one device type only, and the same codes recur freely in others.
            std::set<std::pair<std::string, std::string>> keys;
            for (const PlcVariableTypeDef& row : type.VariableTypes) {
                SCOPED_TRACE(row.Name);
                // emplace returns false in second when the pair is already there, which reveals
                // the duplicate.
                EXPECT_TRUE(keys.emplace(row.Type, row.SubType).second)
                    << "two rows " << row.Type << "/" << row.SubType;
                // Compares addresses, so it says both that the first row is auto-created and that
                // no later one is. It works only because row is bound by reference.
                EXPECT_EQ(row.AutoCreate, &row == &state);
                EXPECT_EQ(row.Class, "PLC");
                EXPECT_EQ(simpleTypes.count(row.SimpleType), 1u);
                EXPECT_FALSE(row.Formats.empty());
                EXPECT_TRUE(row.IndexType.empty() || row.IndexType == "Oct" || row.IndexType == "Byte.Bit");
                // An equality of two conditions, so it fails in both directions: a Byte.Bit row
                // needs an index such as "0.0", and a row of another index type must have no dot
                // in it.
                EXPECT_EQ(row.IndexType == "Byte.Bit", row.FirstIndex.find('.') != std::string::npos);
                EXPECT_LE(row.ValueMin, row.ValueMax);
                if (row.SimpleType == "Bit") {
                    EXPECT_EQ(row.ValueMin, 0);
                    EXPECT_EQ(row.ValueMax, 1);
                }
                // Only a negative minimum marks the full signed range. An Int16 row that starts at
                // 0 or above may have narrower limits.
                if (row.SimpleType == "Int16" && row.ValueMin < 0) {
                    EXPECT_EQ(row.ValueMin, -32768);
                    EXPECT_EQ(row.ValueMax, 32767);
                }
                if (row.SimpleType == "Int32" && row.ValueMin < 0) {
                    // The minus sign is applied after the literal is read, and 2147483648 does not
                    // fit into an int. The LL suffix makes the constant 64 bits wide on every
                    // platform.
                    EXPECT_EQ(row.ValueMin, -2147483648LL);
                    EXPECT_EQ(row.ValueMax, 2147483647);
                }
                // Text has no numeric range, so both limits stay 0.
                if (row.SimpleType == "String") {
                    EXPECT_EQ(row.ValueMin, 0);
                    EXPECT_EQ(row.ValueMax, 0);
                }
                // The W row of Zuvo-Bus is the one row without an access. The comparison below
                // fails if that row gains one and also if any other row loses its own.
                const bool zuvoWord = bus->Name == "Zuvo-Bus" && row.Type == "W";
                EXPECT_EQ(row.Access.empty(), zuvoWord);
                if (!row.Access.empty()) {
                    EXPECT_EQ(access.count(row.Access), 1u) << row.Access;
                }
                if (&row != &state) {
                    EXPECT_NE(row.Name.find('.'), std::string::npos);
                }
            }
        }
    }
}

// Checks chosen rows in full, mostly where the file has a peculiarity: shared bus types, octal
// indexes, codes with several ranges and a limit beyond 64-bit signed numbers.
TEST_F(ShippedPlc, TellingRows)
{
    // Finds the row with exactly this code and SubType, or returns null. Without the third
    // argument only a row with no SubType matches, so D of an FX type, whose three rows are DR, FR
    // and SR, needs it.
    auto row = [](const PlcDeviceTypeDef* type, const std::string& code, const std::string& sub = "") {
        for (const PlcVariableTypeDef& r : type->VariableTypes)
            if (r.Type == code && r.SubType == sub)
                return &r;
        // The cast is needed for the deduced return type: a bare nullptr has another type than the
        // pointer returned in the loop.
        return static_cast<const PlcVariableTypeDef*>(nullptr);
    };
    const PlcDeviceTypeDef* easy800 = lib.FindDeviceType("Moeller", "Moeller,Easy 800", "");
    ASSERT_NE(easy800, nullptr);
    const PlcVariableTypeDef* input = row(easy800, "I");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Name, "Moeller.Easy800.Input.I");
    EXPECT_EQ(input->SimpleType, "Bit");
    EXPECT_EQ(input->Access, "R");
    EXPECT_EQ(input->FirstIndex, "1");
    EXPECT_EQ(input->LastIndex, "16");
    EXPECT_EQ(input->Formats, "F?");
    EXPECT_TRUE(input->ZeroIsClosed);
    EXPECT_EQ(input->Group, "Inputs");
    const PlcVariableTypeDef* text = row(easy800, "U");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->SimpleType, "String");

    // The three PS4 buses share one Type: the lookups give the first.
    const PlcManufacturerDef* out = nullptr;
    const PlcBusDef* sucom = lib.FindBusByType("Moeller", "Moeller,SucomA", out);
    ASSERT_NE(sucom, nullptr);
    EXPECT_EQ(sucom->Name, "PS4-200 (141/151/201/271)");
    const PlcDeviceTypeDef* ps4 = lib.FindDeviceType("Moeller", "Moeller,SucomA", "");
    // The same object and not just equal content, which shows that FindDeviceType and
    // FindBusByType settle on the same one of the buses.
    ASSERT_EQ(ps4, &sucom->DeviceTypes.front());
    const PlcVariableTypeDef* markers = row(ps4, "F");
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->IndexType, "Byte.Bit");
    EXPECT_EQ(markers->FirstIndex, "0.0");
    // Byte 14999, bit 7. Indexes are kept as text because of this form.
    EXPECT_EQ(markers->LastIndex, "14999.7");
    for (const PlcVariableTypeDef& r : ps4->VariableTypes)
        if (r.Type != "DEVICE") {
            // rfind with start position 0 can match only at the very beginning, so this tests for
            // a prefix.
            EXPECT_EQ(r.Name.rfind("Moeller.PS4200.", 0), 0u) << r.Name;
        }

    // Octal inputs and outputs by CPU; registers three times.
    const char* lastOctal[][2] = {{"FX1S", "17"}, {"FX1N", "177"}, {"FX2N", "377"}};
    for (const char* bus : {"Mitsubishi,Format1", "Mitsubishi,FX"})
        for (const auto& [cpu, last] : lastOctal) {
            const PlcDeviceTypeDef* type = lib.FindDeviceType("Mitsubishi", bus, cpu);
            ASSERT_NE(type, nullptr) << bus << " " << cpu;
            for (const char* code : {"X", "Y"}) {
                ASSERT_NE(row(type, code), nullptr);
                EXPECT_EQ(row(type, code)->IndexType, "Oct");
                // The text is octal: 17 is 15 in decimal, 177 is 127 and 377 is 255.
                EXPECT_EQ(row(type, code)->LastIndex, last) << cpu;
            }
            for (const char* code : {"D", "DW"})
                for (const char* sub : {"DR", "FR", "SR"})
                    EXPECT_NE(row(type, code, sub), nullptr) << cpu << " " << code << " " << sub;
        }
    // Cannot be null at this point, since the loop above has already asserted this very lookup.
    const PlcDeviceTypeDef* fx1s = lib.FindDeviceType("Mitsubishi", "Mitsubishi,Format1", "FX1S");
    // Each entry holds two pairs: first and last index, then the SubType with an unused second
    // half.
    const std::pair<const char*, const char*> dRanges[][2]
        = {{{"0", "255"}, {"DR", ""}}, {{"1000", "2499"}, {"FR", ""}}, {{"8000", "8255"}, {"SR", ""}}};
    for (const auto& range : dRanges) {
        const PlcVariableTypeDef* d = row(fx1s, "D", range[1].first);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->FirstIndex, range[0].first);
        EXPECT_EQ(d->LastIndex, range[0].second);
    }
    EXPECT_EQ(row(fx1s, "D", "DR")->Name, "Mitsubishi.MelsecFX1SFormat1.WordDevicesDataRegister.D");

    const PlcDeviceTypeDef* zuvo = lib.FindDeviceType("Zuvotec", "Zuvotec,Zuvo-Bus", "");
    ASSERT_NE(zuvo, nullptr);
    EXPECT_EQ(row(zuvo, "W")->Access, "");
    EXPECT_EQ(row(zuvo, "DR")->SimpleType, "Double");
    EXPECT_EQ(row(zuvo, "DR")->ValueMax, std::numeric_limits<int64_t>::max());  // 18446744073709551615, saturated

    // The two "CPU 100/200/300" buses each stay with their manufacturer.
    const PlcDeviceTypeDef* moducon = lib.FindDeviceType("ModuCon-CPU 520 S7", "Vipa,GreenCable", "");
    const PlcDeviceTypeDef* vipa = lib.FindDeviceType("VIPA", "Vipa,GreenCable", "");
    // Both buses have the same Type and Name, so two different results show that the lookup goes
    // by the manufacturer first.
    ASSERT_TRUE(moducon && vipa);
    EXPECT_NE(moducon, vipa);
    // This call also sets out again, which until now held the result of the Moeller lookup. The
    // next check relies on it.
    EXPECT_EQ(lib.FindBusByType("VIPA", "Vipa,GreenCable", out)->Name, "CPU 100/200/300");
    EXPECT_EQ(out, lib.FindManufacturer("VIPA"));

    EXPECT_EQ(row(lib.FindDeviceType("Modbus", "Modbus,RTU", ""), "H")->Name, "Modbus.RTU.H");
    EXPECT_EQ(row(lib.FindDeviceType("M-Bus", "Meterbus", ""), "value")->Name, "M-Bus.Value");
    // The four Modbus tables of the published protocol, addressed 0 to 65535.
    for (const char* code : {"C", "I", "R", "H", "RI", "HI"}) {
        const PlcVariableTypeDef* r = row(lib.FindDeviceType("Modbus", "Modbus,RTU", ""), code);
        ASSERT_NE(r, nullptr) << code;
        EXPECT_EQ(r->FirstIndex, "0") << code;
        EXPECT_EQ(r->LastIndex, "65535") << code;
    }
}

// Builds type entities from every device type and compares them with the rows they came from,
// which shows that no row is dropped or shifted on the way.
TEST_F(ShippedPlc, EveryDeviceTypeBecomesEntities)
{
    // A minimal concrete library whose SetTypeForm does nothing. The form is therefore set
    // directly on its book below.
    class Types : public VariableTypeLib {
    public:
        // The prefix is what the entity keys begin with: "PlcVar_0", "PlcVar_1" and so on.
        Types() : VariableTypeLib("PlcVar_") { }
        int SetTypeForm(const FormDef*) override { return 0; }
    } types;
    types.GetLocalBook().SetFormDef(deftest::VariableTypeForm());
    for (const auto& [m, bus] : Buses()) {
        for (const PlcDeviceTypeDef& type : bus->DeviceTypes) {
            // Without this the entities of the previous device type would remain, and neither the
            // size nor the numbering from 0 would fit.
            types.GetLocalBook().Clear();
            type.CreateVariableTypeEntities("Device_0", type.Type, "/Process/Bus1", types);
            ASSERT_EQ(types.GetLocalBook().size(), type.VariableTypes.size()) << bus->Name << " " << type.Name;
            // Keys count up in file order ("PlcVar_10" sorts before "PlcVar_2").
            int n = 0;
            for (const PlcVariableTypeDef& row : type.VariableTypes) {
                // Looks each entity up by its number instead of walking the book, which is ordered
                // by the text of its keys.
                const Entity* entity = types.GetLocalBook().FindEntity("PlcVar_" + std::to_string(n++));
                ASSERT_NE(entity, nullptr) << row.Name;
                const bool bit = row.SimpleType == "Bit";
                EXPECT_EQ(entity->GetProperty("VariableTypeBit").GetValue(), bit ? "1" : "0") << row.Name;
                EXPECT_EQ(entity->GetProperty("VariableTypeType").GetValue(), row.Name);
                // The path is made of the bus path and the device key, both passed to
                // CreateVariableTypeEntities above.
                EXPECT_EQ(entity->GetProperty("VariableTypePath").GetValue(), "/Process/Bus1/Device_0");
            }
        }
    }
}

}  // namespace
