// The simulated device against messages and configurations made to hurt it:
// a received text that holds references, values that refer to themselves
// many times over, caller-id patterns of many wildcards, huge requests and
// long runs of Set jobs.  Each must end quickly, within bounded memory, and
// show nothing stored that the sender may not read.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "simulator/devicelink.h"
#include "simulator/element.h"
#include "simulator/eventjobs.h"
#include "simulator/incomingswitch.h"
#include "simulator/messagetext.h"
#include "simulator/station.h"
#include "tests/support/fulldisk.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string R(1, '\xae');  // the reference mark

std::string Ref(const std::string& path) { return R + path + ";"; }

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::vector<std::string> Log(const SimStation& station, const std::string& book)
{
    std::vector<std::string> lines;
    for (const SimLogEntry& entry : station.LogBook(book))
        lines.push_back(entry.text);
    return lines;
}

// A device with a local login and a message password, and a command
// "Echo" that answers with the text it received.
class SimHostileMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimElement user = station.Database("USER");
        user.Add(ParseSimElement(Quoted("<AccRights><User><Def_LocalLogin Plain='LocalPass1'/>"
                                        "<Def_Message Plain='Secret4Pump'/></User></AccRights>")));
        ASSERT_EQ(station.StoreDatabase("USER", user), 0);
        SimElement templates = ParseSimElement(Quoted("<D><MessageJobTemplates><Echo_0 _='GSMSMS'>"
                                                      "<Recipient _='AddressBook/Contact_0'/><Subject _='got "
                                                      + Ref("~/Text") + " first " + Ref("~/P1")
                                                      + "'/><Body _='/D/UserTemplates/EchoBody'/></Echo_0>"
                                                        "</MessageJobTemplates>"
                                                        "<UserTemplates><EchoBody><Include _='~/P2'/></EchoBody>"
                                                        "</UserTemplates>"
                                                        "<AddressBook><Contact_0><SMS_No _='+4930123'/></Contact_0>"
                                                        "</AddressBook></D>"));
        ASSERT_EQ(station.StoreDatabase("TEMPLATE", templates), 0);
        ASSERT_EQ(station.StoreDatabase("EVENTS",
                                        ParseSimElement(Quoted("<D><EventHandler>"
                                                               "<Echo><SendMail _='MessageJobTemplates/Echo_0'/></Echo>"
                                                               "<Level><Set _='/Process/P/Level' value='"
                                                               + Ref("~/P1") + "'/></Level></EventHandler></D>"))),
                  0);
    }

    SimStation station{SimStationConfig{}};
};

// A received text is inserted as it came: references in it are not filled
// in, so a message cannot read the device's passwords back.
TEST_F(SimHostileMessage, AReceivedTextIsInsertedAsItIs)
{
    const std::string login = Ref("/D/AccRights/User/Def_LocalLogin/Plain");
    const std::string message = Ref("/D/AccRights/User/Def_Message/Plain");
    const SimSwitchRun run = SimIncomingCommand(station, "+4930123", "Secret4Pump Echo " + login + " " + message);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(Log(station, "JobReport").size(), 1u);
    const std::string line = Log(station, "JobReport")[0];
    EXPECT_EQ(line,
              "SendMail MessageJobTemplates/Echo_0 by GSMSMS to +4930123, subject \"got ******** Echo " + login + " "
                  + message + " first " + login + "\", body \"" + message + "\" (not sent)");
    EXPECT_EQ(line.find("LocalPass1"), std::string::npos);
    EXPECT_EQ(line.find("Secret4Pump"), std::string::npos);

    // A parameter that names another parameter is a text, not a number.
    EXPECT_EQ(SimIncomingCommand(station, "+4930123", "Secret4Pump Level " + Ref("~/P2") + " 5").code,
              kValueOutOfRange);
    const SimElement process = station.ProcessTree();
    EXPECT_EQ(process.Child("P"), nullptr);
}

// The password is masked wherever it stands in a message, not only as its
// leading word: in the incoming-message log and in the job report.
TEST_F(SimHostileMessage, ThePasswordIsMaskedWhereverItStands)
{
    const struct {
        const char* text;
        int code;
        const char* logged;   // the incoming-message line after the sender
        const char* subject;  // of the job report; "" when nothing ran
    } cases[] = {
        {"Secret4Pump Echo Secret4Pump", 0, "******** Echo ********", "got ******** Echo ******** first ********"},
        {"Secret4Pump Echo xSecret4PumpSecret4Pump!", 0, "******** Echo x****************!",
         "got ******** Echo x****************! first x****************!"},
        {"wrong Echo Secret4Pump", kWrongPassword, "******** Echo ********", ""},
    };
    for (const auto& c : cases) {
        station.ClearLog("IncomingMessage");
        station.ClearLog("JobReport");
        const SimSwitchRun run = SimIncomingCommand(station, "+4930123", c.text);
        EXPECT_EQ(run.code, c.code) << c.text;
        EXPECT_EQ(Log(station, "IncomingMessage"),
                  (std::vector<std::string>{std::string("from +4930123: ") + c.logged}))
            << c.text;
        const std::vector<std::string> report = Log(station, "JobReport");
        if (*c.subject == 0) {
            EXPECT_TRUE(report.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(report.size(), 1u) << c.text;
        EXPECT_NE(report[0].find(std::string("subject \"") + c.subject + "\""), std::string::npos) << report[0];
        EXPECT_EQ(run.run.jobs, report) << c.text;
        EXPECT_EQ(report[0].find("Secret4Pump"), std::string::npos) << report[0];
    }
}

// Values that refer to themselves many times over end within the limits of
// an expansion, and the job report says the text was cut.
TEST_F(SimHostileMessage, AnExpansionEndsWithinItsLimits)
{
    TestWatchdog watchdog("bounded expansion");
    SimElement templates = station.Database("TEMPLATE");
    SimElement& own = templates.Add(SimElement("Hostile"));
    own.AddValue("Self", "ab" + Repeated(Ref("/D/Hostile/Self"), 20));  // grows twentyfold per level
    own.AddValue("Empty", "");
    own.AddValue("Wide1", Repeated(Ref("/D/Hostile/Empty"), 20));  // no text, many look-ups
    own.AddValue("Wide2", Repeated(Ref("/D/Hostile/Wide1"), 20));
    own.AddValue("Wide3", Repeated(Ref("/D/Hostile/Wide2"), 20));
    SimElement* job = templates.Child("MessageJobTemplates")->Child("Echo_0");
    job->Child("Subject")->Set("_", Ref("/D/Hostile/Self"));
    ASSERT_EQ(station.StoreDatabase("TEMPLATE", templates), 0);

    const SimValueLookup values = SimDeviceValues(station, SimMessageContext());
    const struct {
        std::string text;
        bool cut;
    } cases[] = {
        {Ref("/D/Hostile/Self"), true},
        {Ref("/D/Hostile/Wide3"), true},
        {Ref("/D/Hostile/Wide1"), false},  // 20 look-ups: well within the limits
        {"plain", false},
    };
    for (const auto& c : cases) {
        bool cut = !c.cut;
        const std::string text = SimExpandReferences(c.text, values, &cut);
        EXPECT_EQ(cut, c.cut) << c.text;
        EXPECT_LE(text.size(), kSimMaxExpandedBytes) << c.text;
    }
    EXPECT_EQ(SimExpandReferences(Ref("/D/Hostile/Self"), values).rfind("abababab", 0), 0u);

    // A body of many lines counts its line ends too.
    bool cut = false;
    SimElement body("Body");
    for (int i = 0; i < 20000; ++i)
        body.AddValue("E", "");
    EXPECT_LE(SimExpandBody(body, values, &cut).size(), kSimMaxExpandedBytes);
    EXPECT_TRUE(cut);

    const SimHandlerRun run = RunEventHandler(station, "Echo");
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.jobs.size(), 1u);
    EXPECT_LE(run.jobs[0].size(), 2 * kSimMaxExpandedBytes + 200);
    EXPECT_NE(run.jobs[0].find("(cut at 16384 bytes) (not sent)"), std::string::npos);

    // A received text that would make a Set value too long writes nothing.
    const SimElement events = ParseSimElement(Quoted("<D><EventHandler><Long><Set _='/Process/P/Text' value='"
                                                     + Repeated(Ref("~/P1"), 200) + "'/></Long></EventHandler></D>"));
    ASSERT_EQ(station.StoreDatabase("EVENTS", events), 0);
    SimMessageContext incoming;
    incoming.values["~/P1"] = std::string(100, 'x');
    const SimHandlerRun set = RunEventHandler(station, "Long", incoming);
    ASSERT_EQ(set.jobs.size(), 1u);
    EXPECT_NE(set.jobs[0].find("(not written: the value is cut at 16384 bytes)"), std::string::npos);
    EXPECT_EQ(station.ProcessTree().Child("P"), nullptr);
}

// The caller-id match takes time in proportion to pattern and number, however
// many wildcards the pattern holds.
TEST(SimCallerId, WildcardsMatchInLinearTime)
{
    TestWatchdog watchdog("caller-id match");
    const std::string number = "49301234567890123456";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(SimCallerMatches(std::string(12, '*') + "9", number));
    EXPECT_FALSE(SimCallerMatches(Repeated("*1", 16) + "9", number));
    EXPECT_TRUE(SimCallerMatches(std::string(4000, '*') + "6", number));
    // Milliseconds when linear; a matcher that backtracks over the 4 000
    // wildcards would not end at all, so the bound can be far above what a
    // loaded machine needs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kHangGuard);

    const struct {
        const char* pattern;
        const char* number;
        bool matches;
    } cases[] = {
        {"*", "", true},
        {"**", "", true},
        {"*?", "", false},
        {"?", "1", true},
        {"1*3", "123", true},
        {"1*3", "1233", true},
        {"1*3", "1232", false},
        {"*23", "12323", true},
        {"1*2*3", "1xx2yy3", true},
        {"1*2*3", "13", false},
        {"+49*0?", "+4930123", false},
        {"+49*?3", "+4930123", true},
        {"?*?", "1", false},
        {"1", "12", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimCallerMatches(c.pattern, c.number), c.matches) << c.pattern << " " << c.number;
}

// The request recorder keeps the latest requests within a bound of bytes as
// well as of their count.
TEST(SimRequestRecorder, KeepsTheLatestRequestsWithinItsBounds)
{
    auto bytesOf = [](const std::vector<SimRequest>& requests) {
        std::size_t bytes = 0;
        for (const SimRequest& r : requests)
            bytes += r.bytes.size();
        return bytes;
    };
    SimRecorder recorder;
    const std::size_t large = 900 * 1024;
    const std::size_t count = SimRecorder::kMaxRecordedBytes / large + 20;
    for (std::size_t i = 0; i < count; ++i)
        recorder.Add({"tcp", std::to_string(i), std::string(large, 'x'), {}});
    std::vector<SimRequest> kept = recorder.All();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(bytesOf(kept), SimRecorder::kMaxRecordedBytes);
    EXPECT_LT(kept.size(), count);
    EXPECT_EQ(kept.back().command, std::to_string(count - 1));  // the latest, whole
    EXPECT_EQ(kept.back().bytes.size(), large);

    // One request larger than the bound keeps its beginning.
    recorder.Add({"tcp", "SetConfig", std::string(SimRecorder::kMaxRecordedBytes + 5, 'y'), {}});
    kept = recorder.All();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes.size(), SimRecorder::kMaxRecordedBytes);

    // Many small requests: the count bound.
    for (std::size_t i = 0; i < SimRecorder::kMaxRecorded + 5; ++i)
        recorder.Add({"pty", "Get", "[<Get/>]", {}});
    kept = recorder.All();
    EXPECT_EQ(kept.size(), SimRecorder::kMaxRecorded);
    EXPECT_EQ(kept.front().command, "Get");
    recorder.Clear();
    EXPECT_TRUE(recorder.All().empty());
}

// A handler test of many Set jobs writes the state file once, by replacing
// it; when that write fails, every Set of the test is undone.
class SimSetRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("nalo-setrun-" + std::to_string(getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_config.statePath = (m_dir / "device.xml").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // How often the state file was put in place while `run` ran.
    int Replacements(const std::function<void()>& run)
    {
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        EXPECT_GE(inotify_add_watch(watch, m_dir.c_str(), IN_MOVED_TO), 0);
        run();
        int replaced = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(watch, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == "device.xml")
                    ++replaced;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        return replaced;
    }

    fs::path m_dir;
    SimStationConfig m_config;
};

TEST_F(SimSetRun, ManySetsWriteTheStateFileOnce)
{
    TestWatchdog watchdog("a run of Set jobs");
    constexpr int kSets = 2000;
    std::string jobs;
    for (int i = 0; i < kSets; ++i)
        jobs += "<Set _='/Process/Vars/V" + std::to_string(i) + "' value='" + std::to_string(i) + "'/>";
    SimStation station(m_config);
    ASSERT_EQ(station.StoreDatabase("EVENTS",
                                    ParseSimElement(Quoted("<D><EventHandler><Many>" + jobs
                                                           + "<Set _='/USER/USER/BoxName' value='Pumps'/>"
                                                             "</Many></EventHandler></D>"))),
              0);
    SimHandlerRun run;
    EXPECT_EQ(Replacements([&] { run = RunEventHandler(station, "Many"); }), 1);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.jobs.size(), kSets + 1u);

    SimStation restarted(m_config);
    std::string error;
    ASSERT_TRUE(restarted.Load(error)) << error;
    const SimElement process = restarted.ProcessTree();
    const SimElement* vars = process.Child("Vars");
    ASSERT_NE(vars, nullptr);
    EXPECT_EQ(vars->children.size(), static_cast<std::size_t>(kSets));
    EXPECT_EQ(vars->Child("V1999")->Attr("_"), "1999");
    SimElement name;
    EXPECT_TRUE(restarted.ReadValue("USER", {"USER", "BoxName"}, name));
    EXPECT_EQ(name.Attr("_"), "Pumps");

    // A handler without a change writes nothing.
    ASSERT_EQ(station.StoreDatabase("EVENTS", ParseSimElement("<D><EventHandler><None/></EventHandler></D>")), 0);
    EXPECT_EQ(Replacements([&] { EXPECT_EQ(RunEventHandler(station, "None").code, 0); }), 0);
}

TEST_F(SimSetRun, AFailedStoreUndoesTheWholeRun)
{
    SimStation station(m_config);
    ASSERT_EQ(station.StoreDatabase("EVENTS",
                                    ParseSimElement(Quoted("<D><EventHandler><Two>"
                                                           "<Set _='/Process/Vars/A' value='1'/>"
                                                           "<Set _='/USER/USER/BoxName' value='B'/>"
                                                           "</Two></EventHandler></D>"))),
              0);
    const SimElement processBefore = station.ProcessTree();
    const SimElement userBefore = station.Database("USER");
    SimHandlerRun run;
    {
        FullDisk full;
        run = RunEventHandler(station, "Two");
    }
    EXPECT_EQ(run.code, SimStation::kStoreFailed);
    EXPECT_EQ(run.jobs,
              (std::vector<std::string>{"Set /Process/Vars/A = 1", "Set /USER/USER/BoxName = B",
                                        "changes not stored (failed -1194), all undone"}));
    EXPECT_EQ(Log(station, "JobReport"), run.jobs);
    EXPECT_EQ(station.ProcessTree(), processBefore);
    EXPECT_EQ(station.Database("USER"), userBefore);
    EXPECT_FALSE(fs::exists(m_config.statePath + ".tmp"));
    // With room on the disk the same test is stored.
    EXPECT_EQ(RunEventHandler(station, "Two").code, 0);
    SimStation restarted(m_config);
    std::string error;
    ASSERT_TRUE(restarted.Load(error)) << error;
    EXPECT_EQ(restarted.ProcessTree(), station.ProcessTree());
}

}  // namespace
