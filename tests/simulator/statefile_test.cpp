/*
 * Makes writes of the simulated device's state file fail and checks that memory and disk both keep
 * the last stored state. One test calls the station directly and runs a table of changes; the
 * other sends requests over TCP and checks the answers. Both take their state path from the
 * fixture, which gives each test its own directory. A FullDisk object makes the writes fail while
 * it lives, so its block marks exactly the part that runs without room.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/simulator/lineclient.h"
#include "tests/support/fulldisk.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that comparisons are exact to the byte. A file that can't be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimulatorStateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests running in parallel out of each other's
        // directory.
        m_dir = fs::temp_directory_path()
            / ("nalo-state-" + std::to_string(getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left files under the same name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_config.statePath = (m_dir / "device.xml").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Everything the station holds that a change may touch.
    static std::string Snapshot(const SimStation& station)
    {
        // Joins the trees in the fixed order of DatabaseNames, so two stations can be compared as
        // plain strings.
        std::string all = WriteSimElement(station.ProcessTree());
        for (const auto& name : SimStation::DatabaseNames())
            all += WriteSimElement(station.Database(name));
        return all;
    }

    fs::path m_dir;
    SimStationConfig m_config;
};

// Every change of the device's state fails as a whole when its file cannot
// be written: the change is answered with the device's error, the station
// and the old file keep the last stored state, no temporary file is left,
// and a restart finds that state.
TEST_F(SimulatorStateFile, AFailedWriteKeepsTheOldStateEverywhere)
{
    // The two versions of the EVENTS database differ in their key, EH1 against EH2, so the file's
    // text shows which one was stored.
    SimElement events("D");
    events.Add(SimElement("EventHandler")).AddValue("EH1", "on");
    SimElement other("D");
    other.Add(SimElement("EventHandler")).AddValue("EH2", "off");

    // Each change runs twice on the same station, first failing and then succeeding. It must alter
    // the baseline, as "on" to "off" does for EH1, because the last check expects a different
    // file.
    const struct {
        const char* change;
        std::function<int(SimStation&)> run;
    } cases[] = {
        {"store a database", [&](SimStation& s) { return s.StoreDatabase("EVENTS", other); }},
        {"write a value",
         [](SimStation& s) {
             return s.WriteValue("EVENTS", {"EventHandler", "EH1"}, "off");
         }},
        {"write a new value",
         [](SimStation& s) {
             return s.WriteValue("USER", {"USER", "BoxName"}, "x");
         }},
        {"set a process value",
         [](SimStation& s) {
             return s.SetProcessValue({"Vars", "V1"}, "7");
         }},
        {"set the program mode", [](SimStation& s) { return s.SetProgramMode("Stop"); }},
        {"reset to the factory state", [](SimStation& s) { return s.FactoryReset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Every case starts without a file, so nothing stored by the case before can satisfy its
        // checks.
        fs::remove(m_config.statePath);
        SimStation station(m_config);
        ASSERT_EQ(station.StoreDatabase("EVENTS", events), 0);
        const std::string stored = ReadFile(m_config.statePath);
        const std::string before = Snapshot(station);
        // Proves the baseline really reached the file; two empty strings would otherwise pass as
        // an unchanged file.
        ASSERT_NE(stored.find("EH1"), std::string::npos);
        {
            FullDisk full;
            EXPECT_EQ(c.run(station), SimStation::kStoreFailed);
            std::string error;
            // An explicit Save must fail as well, and its message has to name the file concerned.
            EXPECT_FALSE(station.Save(error));
            EXPECT_NE(error.find(m_config.statePath), std::string::npos) << error;
        }
        EXPECT_EQ(Snapshot(station), before);
        EXPECT_EQ(ReadFile(m_config.statePath), stored);
        EXPECT_FALSE(fs::exists(m_config.statePath + ".tmp"));

        // A second station on the same path stands for the restart; it knows only what Load finds
        // in the file.
        SimStation restarted(m_config);
        std::string error;
        ASSERT_TRUE(restarted.Load(error)) << error;
        EXPECT_EQ(Snapshot(restarted), before);
        // With room on the disk again the same change is stored.
        EXPECT_EQ(c.run(station), 0);
        // A result of 0 alone wouldn't show that the change got as far as the disk.
        EXPECT_NE(ReadFile(m_config.statePath), stored);
    }
}

// On the line: the request whose change cannot be stored is answered with
// the error, and the next one succeeds once the disk has room.
TEST_F(SimulatorStateFile, TheDeviceAnswersAFailedStoreWithItsError)
{
    SimConfig config = FastConfig();
    config.pty = false;
    // Gives the device the fixture's state path, so the test can read the file the device writes.
    config.device = m_config;
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::ConnectTcp(sim.TcpPort());
    ASSERT_TRUE(line);
    auto ask = [&](const std::string& request) {
        line->Send(request);
        return line->ReadUntil("]");
    };
    const std::string failed = "[<Error><ErrNo _=\"-1194\"/><ErrText _=\"failed to store database\"/></Error>]";
    const std::string upload
        = "[<SetConfig _=\"LOG\" ver=\"v\">\r\n<D>\r\n<EventLogging _=\"1\"/>\r\n</D>\r\n</SetConfig>]";
    {
        FullDisk full;
        EXPECT_EQ(ask(upload), failed);
        EXPECT_EQ(ask("[<Set _=\"/USER/USER/TimeZone\" value=\"+0200\" ver=\"v\"/>]"), failed);
        EXPECT_EQ(ask("[<Reset _=\"Factory\" ver=\"v\"/>]"), failed);
    }
    // The refused upload left LOG empty, and the time zone below still reads +0100, not the
    // refused +0200.
    EXPECT_EQ(ask("[<GetConfig _=\"LOG\" ver=\"v\"/>]"), "[<GetConfig/>]");
    EXPECT_EQ(ask("[<Get _=\"/USER/USER/TimeZone\" ver=\"v\"/>]"),
              "[<Get><USER><USER><TimeZone _=\"+0100\"/></USER></USER></Get>]");
    // The very request that failed before now succeeds, so the earlier failure leaves no lasting
    // error.
    EXPECT_EQ(ask(upload), "[<SetConfig _=\"LOG\"/>]");
    EXPECT_NE(ReadFile(m_config.statePath).find("EventLogging"), std::string::npos);
}

}  // namespace
