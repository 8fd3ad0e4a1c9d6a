// The simulated device's process image: what a Get of "/Process/" holds
// after an upload, what a Set changes and what it refuses.
#include <gtest/gtest.h>

#include "simulator/element.h"
#include "simulator/processimage.h"
#include "tests/simulator/lineclient.h"

namespace {

// Builds the complete error answer, brackets included, for exact comparison. Error(-2195, "key not
// found") gives [<Error><ErrNo _="-2195"/><ErrText _="key not found"/></Error>]. The text goes in
// unescaped, so it must not hold quotes or markup.
std::string Error(int code, const std::string& text)
{
    return "[<Error><ErrNo _=\"" + std::to_string(code) + "\"/><ErrText _=\"" + text + "\"/></Error>]";
}

// An uploaded PROCCFG: one process variable and one PLC station with a
// writable word, a read-only bit and a string.
const char* const kProcCfg = "<D><ProcessVars><Variable_1><Name _=\"Level\"/></Variable_1></ProcessVars>"
                             "<External><Bus Name=\"Bus1\" _=\"COM2\" family=\"Modbus\" protocol=\"Modbus,RTU\">"
                             "<Device Name=\"Device_0\" NameUser=\"Pump\" _=\"1\">"
                             "<H_1 acc=\"RW\" simpleType=\"Uint16\"/><C_2 acc=\"R\" simpleType=\"Bit\"/><U_3 "
                             "acc=\"RW\" simpleType=\"String\"/>"
                             "</Device></Bus></External></D>";

// Gives each test a freshly started simulator with kProcCfg stored and one TCP connection to it,
// so a value set in one test does not reach another.
class SimulatorProcessImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FastConfig switches TCP on, which the connection below depends on.
        sim = std::make_unique<DeviceSimulator>(FastConfig());
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        ASSERT_EQ(sim->Device().StoreDatabase("PROCCFG", ParseSimElement(kProcCfg)), 0);
        line = LineClient::ConnectTcp(sim->TcpPort());
        // ConnectTcp returns null on failure. A fatal failure in SetUp keeps the test body from
        // running, so Ask never meets a null line.
        ASSERT_TRUE(line);
    }
    // Sends one request and reads up to the closing bracket of its answer. When the time-out runs
    // out it returns what has arrived so far, so a missing answer shows up as a failed comparison
    // and not as a hang.
    std::string Ask(const std::string& request)
    {
        line->Send(request);
        return line->ReadUntil("]");
    }
    std::unique_ptr<DeviceSimulator> sim;
    // Declared after sim and therefore destroyed first: the connection closes before the simulator
    // goes away.
    std::unique_ptr<LineClient> line;
};

TEST_F(SimulatorProcessImage, APollReadsTheBoardTheProcessVariablesAndTheStations)
{
    // Only fragments of the full image are checked, so other content may stand around them.
    // DeviceState appears as 1 although the configuration does not list it, while the configured
    // values start at 0.
    const std::string image = Ask("[<Get _=\"/Process/\" ver=\"v\"/>]");
    for (const char* part :
         {"<Program><Mode _=\"Run\"/></Program>", "<IO><I><P0 _=\"0\"/>", "<Q><P0 _=\"0\"/>", "<A><AI><P0 _=\"0\"/>",
          "<PV><Variable_1 _=\"0\"/></PV>",
          "<Bus1><Device_0><DeviceState _=\"1\"/><H_1 _=\"0\"/><C_2 _=\"0\"/><U_3 _=\"0\"/></Device_0></Bus1>"})
        EXPECT_NE(image.find(part), std::string::npos) << part << " in " << image;
    // A Get of a single value returns just that value, wrapped in the elements of its path.
    EXPECT_EQ(Ask("[<Get _=\"/Process/Bus1/Device_0/DeviceState\" ver=\"v\"/>]"),
              "[<Get><Process><Bus1><Device_0><DeviceState _=\"1\"/></Device_0></Bus1></Process></Get>]");
}

TEST_F(SimulatorProcessImage, ASetChangesTheStoreOrIsRefused)
{
    // The cases run in order over one connection and share the store. An unknown path gives -2195,
    // a known one that cannot be written -1885, and a writable one with an unusable value -2197.
    // H_1 is a Uint16, so 65535 is accepted and 65536 refused.
    const struct {
        const char* what;
        const char* path;
        const char* value;
        std::string answer;
    } cases[] = {
        {"a station word", "/Process/Bus1/Device_0/H_1", "65535", "[<Set _=\"/Process/Bus1/Device_0/H_1\"/>]"},
        {"a board output", "/Process/MB/IO/Q/P3", "1", "[<Set _=\"/Process/MB/IO/Q/P3\"/>]"},
        {"a station string", "/Process/Bus1/Device_0/U_3", "abc", "[<Set _=\"/Process/Bus1/Device_0/U_3\"/>]"},
        {"never uploaded", "/Process/Bus1/Device_0/H_9", "1", Error(-2195, "key not found")},
        {"no such station", "/Process/Bus1/Device_5/DeviceState", "1", Error(-2195, "key not found")},
        {"a board input", "/Process/MB/IO/I/P0", "1", Error(-1885, "the set command failed")},
        {"a station state", "/Process/Bus1/Device_0/DeviceState", "0", Error(-1885, "the set command failed")},
        {"a read-only bit", "/Process/Bus1/Device_0/C_2", "1", Error(-1885, "the set command failed")},
        {"a process variable", "/Process/PV/Variable_1", "1", Error(-1885, "the set command failed")},
        {"above the range", "/Process/Bus1/Device_0/H_1", "65536", Error(-2197, "can not interpret the value to set")},
        {"below the range", "/Process/MB/IO/Q/P0", "-1", Error(-2197, "can not interpret the value to set")},
        {"no number", "/Process/MB/IO/Q/P0", "on", Error(-2197, "can not interpret the value to set")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(std::string("[<Set _=\"") + c.path + "\" value=\"" + c.value + "\" ver=\"v\"/>]"), c.answer)
            << c.what;
    // Still the 65535 from the first case, so the refused 65536 changed nothing.
    EXPECT_EQ(Ask("[<Get _=\"/Process/Bus1/Device_0/H_1\" ver=\"v\"/>]"),
              "[<Get><Process><Bus1><Device_0><H_1 _=\"65535\"/></Device_0></Bus1></Process></Get>]");
    // Neither "-1" nor "on" may have altered this output, which still holds its initial 0.
    EXPECT_EQ(Ask("[<Get _=\"/Process/MB/IO/Q/P0\" ver=\"v\"/>]"),
              "[<Get><Process><MB><IO><Q><P0 _=\"0\"/></Q></IO></MB></Process></Get>]");
}

}  // namespace
