/*
 * Checks that configuration databases uploaded to the simulated device can be read back, survive a
 * restart through the state file and vanish with a factory reset. The fixture gives each test a
 * directory of its own and starts simulators over one state path in it, so a second start sees
 * what the first one stored. Requests go over TCP, one at a time, and the answers are compared as
 * whole texts. A last test starts the simulator on a broken state file and expects a refusal that
 * leaves the file as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/simulator/lineclient.h"

namespace {

namespace fs = std::filesystem;

// The upload body of one database as the program builds it, and the answer
// the device gives when that database is read back.
struct Db {
    std::string name;
    std::string body;
    // The body without line breaks and indentation; references such as &amp; and &#xe4; come back
    // in the same spelling, and an empty element stays in its short form.
    std::string readBack;
};

std::vector<Db> SixDatabases()
{
    return {
        {"USER",
         "<D>\r\n<AccRights _=\"1\"/>\r\n<Advanced>\r\n <Settings>\r\n  <Mode _=\"a&amp;b\"/>\r\n </Settings>\r\n"
         "</Advanced>\r\n<USER>\r\n <TimeZone _=\"+0100\"/>\r\n</USER>\r\n</D>\r\n",
         "<D><AccRights _=\"1\"/><Advanced><Settings><Mode _=\"a&amp;b\"/></Settings></Advanced>"
         "<USER><TimeZone _=\"+0100\"/></USER></D>"},
        {"ISP", "<D>\r\n<ISP _=\"x\"/>\r\n<SMS_Provider>\r\n <P1 Name=\"&#xe4;\"/>\r\n</SMS_Provider>\r\n</D>\r\n",
         "<D><ISP _=\"x\"/><SMS_Provider><P1 Name=\"&#xe4;\"/></SMS_Provider></D>"},
        {"TEMPLATE",
         "<D>\r\n<AddressBook/>\r\n<UserTemplates>\r\n <T1 _=\"&lt;text&gt;\"/>\r\n</UserTemplates>\r\n</D>\r\n",
         "<D><AddressBook/><UserTemplates><T1 _=\"&lt;text&gt;\"/></UserTemplates></D>"},
        {"LOG", "<D>\r\n<EventLogging _=\"1\"/>\r\n</D>\r\n", "<D><EventLogging _=\"1\"/></D>"},
        {"EVENTS", "<D>\r\n<EventHandler>\r\n <EH1 _=\"on\"/>\r\n</EventHandler>\r\n</D>\r\n",
         "<D><EventHandler><EH1 _=\"on\"/></EventHandler></D>"},
        {"PROCCFG", "<D>\r\n<ProcessVars>\r\n <V1 _=\"0\"/>\r\n</ProcessVars>\r\n<External/>\r\n</D>\r\n",
         "<D><ProcessVars><V1 _=\"0\"/></ProcessVars><External/></D>"},
    };
}

class SimulatorConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process number and test name together keep tests that run at the same time in different
        // processes out of each other's state files.
        dir = fs::temp_directory_path()
            / ("nalo-sim-" + std::to_string(getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Just the path is set here; the file does not exist yet when the first simulator starts.
        statePath = (dir / "device.xml").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<DeviceSimulator> Start()
    {
        SimConfig config = FastConfig();
        config.device.statePath = statePath;
        auto sim = std::make_unique<DeviceSimulator>(config);
        std::string error;
        // A method that returns a value cannot use ASSERT_TRUE, so after a failed start the caller
        // still gets the simulator and the test goes on.
        EXPECT_TRUE(sim->Start(error)) << error;
        return sim;
    }
    static std::string Ask(LineClient& line, const std::string& request)
    {
        line.Send(request);
        // The first "]" ends the answer, so this suits requests whose answer has no such character
        // inside.
        return line.ReadUntil("]");
    }
    fs::path dir;
    std::string statePath;
};

TEST_F(SimulatorConfig, UploadThenDownloadOfAllDatabasesAndARestart)
{
    {
        // The inner block destroys the connection and the simulator before the next one starts
        // over the same state file.
        auto sim = Start();
        auto line = LineClient::ConnectTcp(sim->TcpPort());
        ASSERT_TRUE(line);
        // This process value is no part of the six databases; it is read again after the restart
        // to show that the state file keeps it too.
        ASSERT_EQ(Ask(*line, "[<Set _=\"/Process/Program/Mode\" value=\"Stop\" ver=\"v\"/>]"),
                  "[<Set _=\"/Process/Program/Mode\"/>]");
        for (const auto& db : SixDatabases()) {
            EXPECT_EQ(Ask(*line, "[<SetConfig _=\"" + db.name + "\" ver=\"v\">\r\n" + db.body + "</SetConfig>]"),
                      "[<SetConfig _=\"" + db.name + "\"/>]");
        }
        for (const auto& db : SixDatabases()) {
            EXPECT_EQ(Ask(*line, "[<GetConfig _=\"" + db.name + "\" ver=\"v\"/>]"),
                      "[<GetConfig>" + db.readBack + "</GetConfig>]")
                << db.name;
        }
        // An event handler that was uploaded can be run.
        EXPECT_EQ(Ask(*line, "[<DoOn _=\"EH1\" ver=\"v\"/>]"), "[<DoOn _=\"EH1\"/>]");
        EXPECT_EQ(Ask(*line, "[<SetConfig _=\"NOPE\" ver=\"v\">\r\n<D>\r\n</D>\r\n</SetConfig>]"),
                  "[<Error><ErrNo _=\"-1198\"/><ErrText _=\"Database does not exist\"/></Error>]");
        // A body without the D element is refused. The loop after the restart still finds the LOG
        // database as first uploaded, so the refused upload must not have changed it.
        EXPECT_EQ(Ask(*line, "[<SetConfig _=\"LOG\" ver=\"v\">\r\n<X/>\r\n</SetConfig>]"),
                  "[<Error><ErrNo _=\"-1796\"/><ErrText _=\"data section not found\"/></Error>]");
    }
    // A new run over the same state file has every section back.
    auto sim = Start();
    auto line = LineClient::ConnectTcp(sim->TcpPort());
    ASSERT_TRUE(line);
    for (const auto& db : SixDatabases()) {
        EXPECT_EQ(Ask(*line, "[<GetConfig _=\"" + db.name + "\" ver=\"v\"/>]"),
                  "[<GetConfig>" + db.readBack + "</GetConfig>]")
            << db.name << " after the restart";
    }
    EXPECT_EQ(Ask(*line, "[<Get _=\"/Process/Program/Mode\" ver=\"v\"/>]"),
              "[<Get><Process><Program><Mode _=\"Stop\"/></Program></Process></Get>]");
    // A factory reset restores the default configuration, also in the file.
    EXPECT_EQ(Ask(*line, "[<Reset _=\"Factory\" ver=\"v\"/>]"), "[<Reset _=\"Factory\"/>]");
    EXPECT_EQ(Ask(*line, "[<GetConfig _=\"EVENTS\" ver=\"v\"/>]"), "[<GetConfig/>]");
    // Without this reset, Start() would run while the old simulator still exists, because the
    // assignment destroys the old one only after the new one has been made.
    sim.reset();
    sim = Start();
    line = LineClient::ConnectTcp(sim->TcpPort());
    EXPECT_EQ(Ask(*line, "[<GetConfig _=\"PROCCFG\" ver=\"v\"/>]"), "[<GetConfig/>]");
    // The loop below would pass on an empty directory, so this first makes sure that there is an
    // entry. Together they show that the state file is there and that no second file was left
    // beside it.
    EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string(), statePath);
}

TEST_F(SimulatorConfig, AnUnreadableStateFileIsLeftAlone)
{
    {
        // The block closes the stream, which writes the text out before the simulator reads the
        // file.
        std::ofstream out(statePath);
        out << "<DeviceState><D _=\"USER\"><broken";
    }
    SimConfig config = FastConfig();
    config.device.statePath = statePath;
    DeviceSimulator sim(config);
    std::string error;
    EXPECT_FALSE(sim.Start(error));
    EXPECT_NE(error.find(statePath), std::string::npos) << error;
    std::ifstream in(statePath);
    std::stringstream text;
    text << in.rdbuf();
    // The same bytes as written above: the failed start neither repaired nor replaced the file.
    EXPECT_EQ(text.str(), "<DeviceState><D _=\"USER\"><broken");
}

}  // namespace
