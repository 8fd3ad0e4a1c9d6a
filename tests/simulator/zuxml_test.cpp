/*
 * Talks to the simulated device in request frames of the form "[<...>]" and checks its answers,
 * mostly byte for byte. The fixture starts one device and connects one TCP client to it; each test
 * chooses the configuration, calls StartDevice first and then asks. Device and login state last
 * from one request to the next within a test, so the order of requests matters. Covered are
 * ordinary and error answers, clock and system information, PAP and CHAP logins, oversized frames
 * and malformed input. The pacing test does without the fixture and uses a pseudo terminal.
 */
#include <gtest/gtest.h>

#include <regex>

#include "console/md5.h"
#include "tests/simulator/lineclient.h"

namespace {

// The text is inserted without escaping, so it must already be valid inside an attribute. Trailing
// spaces count: "no path given " ends with one because the device's answer does.
std::string Error(int code, const std::string& text)
{
    return "[<Error><ErrNo _=\"" + std::to_string(code) + "\"/><ErrText _=\"" + text + "\"/></Error>]";
}

// The field what only labels a failure; request and answer are the bytes sent and expected.
struct Case {
    const char* what;
    std::string request;
    std::string answer;  // exact bytes
};

class SimulatorZuXml : public ::testing::Test {
protected:
    // Must run before Ask or RunTable, since both use line without checking it. The device listens
    // before the client connects, and the port is taken from the running device.
    void StartDevice(SimConfig config)
    {
        sim = std::make_unique<DeviceSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        line = LineClient::ConnectTcp(sim->TcpPort());
        ASSERT_TRUE(line);
    }
    std::string Ask(const std::string& request)
    {
        line->Send(request);
        return line->ReadUntil("]");
    }
    // Rows run in order over the same connection, so a row may rely on what an earlier one
    // changed. A mismatch doesn't stop the table, and one failure can therefore cause others
    // further down.
    void RunTable(const std::vector<Case>& table)
    {
        for (const auto& c : table)
            EXPECT_EQ(Ask(c.request), c.answer) << c.what;
    }
    // Members are destroyed in reverse order, so the client line goes before the device it talks
    // to.
    std::unique_ptr<DeviceSimulator> sim;
    std::unique_ptr<LineClient> line;
};

// Several rows form pairs of a change and a read back, such as stopping the program and then
// reading "Stop". The database row expects the time zone +0100 and must stay ahead of the row that
// sets +0200.
TEST_F(SimulatorZuXml, AnswersAndErrorAnswers)
{
    StartDevice(FastConfig());
    // The content of the USER database on a device started with the default configuration.
    const std::string userDb
        = "<D><USER><TimeZone _=\"+0100\"/></USER><Advanced><Settings><ConfigVersion _=\"2\"/></Settings>"
          "</Advanced></D>";
    // Failed Set requests are told apart by code: -2195 for a missing key, -2196 for a missing
    // path, -2197 for a value that can't be read, -2198 for no value and -1885 for a read-only
    // path. The rows near the end show that a "[" without "<" starts no frame, and that a second
    // "[<" discards the frame begun before it.
    RunTable({
        {"database", "[<GetConfig _=\"USER\" ver=\"v\"/>]", "[<GetConfig>" + userDb + "</GetConfig>]"},
        {"empty database", "[<GetConfig _=\"ISP\" ver=\"v\"/>]", "[<GetConfig/>]"},
        {"path in a database", "[<GetConfig _=\"USER/Advanced/Settings\" ver=\"v\"/>]",
         "[<GetConfig><D><Advanced><Settings><ConfigVersion _=\"2\"/></Settings></Advanced></D></GetConfig>]"},
        {"unknown path", "[<GetConfig _=\"USER/Advanced/Nothing\" ver=\"v\"/>]", Error(-1498, "path not found")},
        {"unknown database", "[<GetConfig _=\"NOPE\" ver=\"v\"/>]", Error(-1198, "Database does not exist")},
        {"no path", "[<GetConfig ver=\"v\"/>]", Error(-1499, "no path given ")},
        {"program mode", "[<Get _=\"/Process/Program/Mode\" ver=\"v\"/>]",
         "[<Get><Process><Program><Mode _=\"Run\"/></Program></Process></Get>]"},
        {"stop the program", "[<Set _=\"/Process/Program/Mode\" value=\"Stop\" ver=\"v\"/>]",
         "[<Set _=\"/Process/Program/Mode\"/>]"},
        {"program stopped", "[<Get _=\"/Process/Program/Mode\" ver=\"v\"/>]",
         "[<Get><Process><Program><Mode _=\"Stop\"/></Program></Process></Get>]"},
        {"process output", "[<Set _=\"/Process/MB/IO/Q/P0\" value=\"1\" ver=\"v\"/>]",
         "[<Set _=\"/Process/MB/IO/Q/P0\"/>]"},
        {"process value never uploaded", "[<Set _=\"/Process/IO/DO1\" value=\"1\" ver=\"v\"/>]",
         Error(-2195, "key not found")},
        {"poll of the process image", "[<Get _=\"/Process/MB/IO/Q/P0\" ver=\"v\"/>]",
         "[<Get><Process><MB><IO><Q><P0 _=\"1\"/></Q></IO></MB></Process></Get>]"},
        {"no process path", "[<Set _=\"/Process\" value=\"1\" ver=\"v\"/>]", Error(-2196, "path to key not found")},
        {"bad program mode", "[<Set _=\"/Process/Program/Mode\" value=\"Pause\" ver=\"v\"/>]",
         Error(-2197, "can not interpret the value to set")},
        {"set without value", "[<Set _=\"/Process/Program/Mode\" ver=\"v\"/>]", Error(-2198, "no value given")},
        {"time zone", "[<Set _=\"/USER/USER/TimeZone\" value=\"+0200\" ver=\"v\"/>]",
         "[<Set _=\"/USER/USER/TimeZone\"/>]"},
        {"time zone read back", "[<Get _=\"/USER/USER/TimeZone\" ver=\"v\"/>]",
         "[<Get><USER><USER><TimeZone _=\"+0200\"/></USER></USER></Get>]"},
        {"read-only path", "[<Set _=\"/SYSTEM/SerialNo\" value=\"1\" ver=\"v\"/>]",
         Error(-1885, "the set command failed")},
        {"unknown set path", "[<Set _=\"/USER/Nope/Key\" value=\"1\" ver=\"v\"/>]",
         Error(-2196, "path to key not found")},
        {"system value", "[<Get _=\"/SYSTEM/Firmware/Version\" ver=\"v\"/>]",
         "[<Get><SYSTEM><Firmware><Version _=\"2.0.0.0\"/></Firmware></SYSTEM></Get>]"},
        {"unknown get path", "[<Get _=\"/Nope/x\" ver=\"v\"/>]", Error(-2196, "path to key not found")},
        {"set the clock", "[<SetTime _=\"2026/01/02,03:04:05\" ver=\"v\"/>]", "[<SetTime _=\"2026/01/02,03:04:05\"/>]"},
        {"bad time", "[<SetTime _=\"2026/13/02,03:04:05\" ver=\"v\"/>]", Error(-1397, "could not convert time")},
        {"no time", "[<SetTime ver=\"v\"/>]", Error(-1398, "no time given ")},
        {"bad switch", "[<Switch _=\"Other\" ver=\"v\"/>]", Error(-1599, "invalid switch mode ")},
        {"bad reset", "[<Reset _=\"Hard\" ver=\"v\"/>]", Error(-2299, "invalid reset command ")},
        {"unknown handler", "[<DoOn _=\"EH9\" ver=\"v\"/>]", Error(-1899, "event not in list ")},
        {"no handler", "[<DoOn ver=\"v\"/>]", Error(-1898, "no event given ")},
        {"unknown log book", "[<ReadLog _=\"/LOG/Nope\" range=\"all\" ver=\"v\"/>]",
         Error(-1889, "could not open journal")},
        {"bad range keyword", "[<ReadLog _=\"/LOG/Event\" range=\"soon 3 days\" ver=\"v\"/>]",
         Error(-2697, "invalide time keyword [last,previous]")},
        {"bad range unit", "[<ReadLog _=\"/LOG/Event\" range=\"last 3 weeks\" ver=\"v\"/>]",
         Error(-2696, "invalide time keyword [years,months,days,hours,minutes,seconds]")},
        {"clear log books", "[<Clear Log=\"Login,Event\" ver=\"y\"/>]", "[<Clear/>]"},
        {"clear an unknown book", "[<Clear Log=\"Login,Nope\" ver=\"y\"/>]",
         Error(-3199, "could not clear the logfile")},
        {"empty log book", "[<ReadLog _=\"/LOG/Event\" range=\"all\" ver=\"v\"/>]", "[<ReadLog _=\"/LOG/Event\"/>]"},
        {"bad transparent format",
         "[<TransMode format=\"9X1\" baud=\"9600\" com=\"COM1\" handshake=\"None\" keep=\"5s\" ver=\"v\"/>]",
         Error(-2395, "invalid format")},
        {"unknown request", "[<Bogus ver=\"v\"/>]", Error(-1099, "command not recognized")},
        {"unreadable request", "[<Get _=\"x ver=\"v\"/>]", Error(-1099, "command not recognized")},
        {"bytes outside frames are ignored", "AT\r\n[no frame]\r\n[<Logout/>]", "[<Logout/>]"},
        {"a new frame start drops the partial one", "[<Get _=\"/a\"[<Logout/>]", "[<Logout/>]"},
        {"logout", "[<Logout/>]", "[<Logout/>]"},
    });
    // The requests reached the device as sent, in order.
    const auto requests = sim->Recorder().All();
    // The entries below are read by index, so a short list has to end the test here.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, "GetConfig");
    // The recorded bytes include the enclosing brackets, exactly as the first row sent them.
    EXPECT_EQ(requests[0].bytes, "[<GetConfig _=\"USER\" ver=\"v\"/>]");
    EXPECT_EQ(requests[0].link, "tcp");
}

TEST_F(SimulatorZuXml, DeviceInformationAndClock)
{
    SimConfig config = FastConfig();
    // Each pair becomes an element name and its value, so this one appears as C40 with the value
    // IO8 after Modem0 in the answer below.
    config.device.identity.modules = {{"C40", "IO8"}};
    StartDevice(config);
    // A known clock makes the later answers predictable apart from the seconds that pass
    // meanwhile.
    ASSERT_EQ(Ask("[<SetTime _=\"2026/05/06,07:08:09\" ver=\"v\"/>]"), "[<SetTime _=\"2026/05/06,07:08:09\"/>]");
    const std::string time = Ask("[<GetTime ver=\"v\"/>]");
    // Accepts the seconds 09 to 19, which leaves ten seconds for a slow machine while still
    // proving that the clock was set.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"re(\[<GetTime _="2026/05/06,07:08:(09|1\d)"/>\])re"))) << time;
    const std::string info = Ask("[<Get ver=\"v\"/>]");
    // The adjacent literals join into one expression, and regex_match needs it to cover the whole
    // answer, so an extra, missing or reordered element fails. Sizes and account are checked only
    // for their form. The weekday is derived from the date that was set: 6 May 2026 is a
    // Wednesday.
    const std::regex shape(
        R"re(\[<Get><SYSTEM><PNP_String _="NALO ALARM MODEM"/><SerialNo _="SN0001"/><FreeFileSize _="\d+"/>)re"
        R"re(<Hardware><RAM><Size _="\d+"/></RAM><FileSystem><Size _="\d+"/></FileSystem>)re"
        R"re(<Modules><Modem0 _="DG-200"/><C40 _="IO8"/></Modules></Hardware>)re"
        R"re(<Firmware><Version _="2.0.0.0"/></Firmware>)re"
        R"re(<GSM><Reg _="1"/><Operator _="SIM-NET"/><Quality _="18"/><State _="ready"/><Account _="[0-9.]+"/></GSM>)re"
        R"re(<TIMES><TIME _="07:08:(09|1\d)"/><DATE _="2026/05/06"/><RFC822DATE _="Wed, 06 May 2026 07:08:(09|1\d) \+0100"/></TIMES>)re"
        R"re(</SYSTEM></Get>\])re");
    EXPECT_TRUE(std::regex_match(info, shape)) << info;
}

// The table first shows that requests are refused, then that failed logins change nothing, then
// that the right password opens the connection and Logout locks it again.
TEST_F(SimulatorZuXml, PapLoginIsRequired)
{
    SimConfig config = FastConfig();
    config.device.login = SimLogin::Pap;
    config.device.user = "admin";
    // The characters < and & must be escaped in the request, so the login succeeds only if the
    // device compares the decoded password.
    config.device.password = "s3<cr&t";
    StartDevice(config);
    const std::string required = Error(-1098, "authentification required");
    RunTable({
        {"time needs a login", "[<GetTime ver=\"v\"/>]", required},
        {"configuration needs a login", "[<GetConfig _=\"USER\" ver=\"v\"/>]", required},
        {"switch needs a login", "[<Switch _=\"ModemMode\" ver=\"v\"/>]", required},
        {"wrong password", "[<Login _=\"PAP\" ver=\"v\" user=\"admin\" password=\"guess\"/>]",
         Error(-2497, "the user/password is invalid")},
        {"wrong user", "[<Login _=\"PAP\" ver=\"v\" user=\"root\" password=\"s3&lt;cr&amp;t\"/>]",
         Error(-2497, "the user/password is invalid")},
        {"no password", "[<Login _=\"PAP\" ver=\"v\" user=\"admin\"/>]", Error(-2498, "no password given")},
        {"no method", "[<Login ver=\"v\" user=\"admin\"/>]", Error(-2491, "no authentification method given")},
        {"unknown method", "[<Login _=\"KEY\" ver=\"v\"/>]", Error(-2492, "invalid authentification method")},
        {"still required", "[<GetTime ver=\"v\"/>]", required},
        {"right password", "[<Login _=\"PAP\" ver=\"v\" user=\"admin\" password=\"s3&lt;cr&amp;t\"/>]",
         "[<Login _=\"PAP\"/>]"},
        {"now served", "[<GetConfig _=\"ISP\" ver=\"v\"/>]", "[<GetConfig/>]"},
        {"logout", "[<Logout/>]", "[<Logout/>]"},
        {"required again", "[<GetConfig _=\"ISP\" ver=\"v\"/>]", required},
    });
    // The log book of logins keeps the attempts.
    line->Send("[<Login _=\"PAP\" ver=\"v\" user=\"admin\" password=\"s3&lt;cr&amp;t\"/>]");
    // Takes the login's answer off the line; otherwise the next Ask would return it in place of
    // the log book. The login itself is needed because the table ended with Logout.
    line->ReadUntil("]");
    const std::string log = Ask("[<ReadLog _=\"/LOG/Login\" range=\"last 1 days\" ver=\"v\"/>]");
    EXPECT_NE(log.find("login refused: wrong user or password"), std::string::npos) << log;
    // The apostrophes round the user name arrive escaped, as the log text is sent inside XML.
    EXPECT_NE(log.find("PAP login of &apos;admin&apos;"), std::string::npos) << log;
    // Both the plain and the escaped form of the password begin with "s3", so this short search
    // finds either.
    EXPECT_EQ(log.find("s3"), std::string::npos) << "a password in the log book";
}

// A console that always logs in must also get through to a device that asks for no login, by PAP
// as well as by CHAP.
TEST_F(SimulatorZuXml, WithoutRequiredLoginEveryLoginIsAccepted)
{
    StartDevice(FastConfig());
    EXPECT_EQ(Ask("[<Login _=\"PAP\" ver=\"v\" user=\"x\" password=\"y\"/>]"), "[<Login _=\"PAP\"/>]");
    const std::string challenge = Ask("[<Login _=\"CHAP\" ver=\"v\" user=\"x\"/>]");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(challenge, m, std::regex(R"re(\[<Login><key _="[^"]+"/><id _="([0-9a-f]+)"/></Login>\])re")));
    // An empty digest is enough here, though ChapLogin shows it refused with -2494 when the login
    // is required.
    EXPECT_EQ(Ask("[<Login _=\"Response\" ver=\"v\"><md5 _=\"\"/><id _=\"" + m[1].str() + "\"/></Login>]"),
              "[<Login _=\"Response\"/>]");
    // Neither the digest nor the id fits a challenge, and "zz" isn't even hexadecimal, yet the
    // answer is the same.
    EXPECT_EQ(Ask("[<Login _=\"Response\" ver=\"v\"><md5 _=\"00\"/><id _=\"zz\"/></Login>]"),
              "[<Login _=\"Response\"/>]");
}

// CHAP: the digest is MD5 over the id byte, the password and the key.
TEST_F(SimulatorZuXml, ChapLogin)
{
    SimConfig config = FastConfig();
    config.device.login = SimLogin::Chap;
    config.device.password = "geheim";
    StartDevice(config);
    // Starts a new challenge and replaces key and id. If the answer has another form, the failure
    // is recorded and both keep their old values.
    auto challenge = [&](std::string& key, std::string& id) {
        const std::string text = Ask("[<Login _=\"CHAP\" ver=\"v\" user=\"admin\"/>]");
        std::smatch m;
        if (!std::regex_match(text, m,
                              std::regex(R"re(\[<Login><key _="([^"]+)"/><id _="([0-9a-f]+)"/></Login>\])re"))) {
            ADD_FAILURE() << text;
            return;
        }
        key = m[1];
        id = m[2];
    };
    auto response = [](const std::string& md5, const std::string& id) {
        return "[<Login _=\"Response\" ver=\"v\"><md5 _=\"" + md5 + "\"/><id _=\"" + id + "\"/></Login>]";
    };
    // The id travels as hexadecimal text, but the digest takes it as one byte: "1a" becomes the
    // byte 26, and of a longer id only the low eight bits count. The string is built with an
    // explicit length so that a zero byte would be kept.
    auto digest = [](const std::string& id, const std::string& password, const std::string& key) {
        const char idByte = static_cast<char>(std::stoul(id, nullptr, 16) & 0xff);
        return Md5HexDigest(std::string(1, idByte) + password + key);
    };
    std::string key, id;
    challenge(key, id);
    // Key and id are right and only the password differs, so the refusal can come from nothing but
    // the digest.
    EXPECT_EQ(Ask(response(digest(id, "falsch", key), id)), Error(-2495, "invalid MD5"));
    EXPECT_EQ(Ask("[<GetTime ver=\"v\"/>]"), Error(-1098, "authentification required"));
    EXPECT_EQ(Ask(response(digest(id, "geheim", key), id)), Error(-2493, "authentification Id incorrect"))
        << "a refused response ends the challenge";
    // A new challenge is needed before each further attempt, since a refused response uses up the
    // one before.
    challenge(key, id);
    // Picks an id sure to differ from the real one: "2" if that is "1", otherwise "1". The digest
    // still belongs to the real id, so only the id sent is wrong.
    const std::string otherId = id == "1" ? "2" : "1";
    EXPECT_EQ(Ask(response(digest(id, "geheim", key), otherId)), Error(-2493, "authentification Id incorrect"));
    challenge(key, id);
    // A missing digest has its own code, -2494, apart from -2495 for a wrong one.
    EXPECT_EQ(Ask(response("", id)), Error(-2494, "no MD5 given"));
    challenge(key, id);
    EXPECT_EQ(Ask(response(digest(id, "geheim", key), id)), "[<Login _=\"Response\"/>]");
    EXPECT_EQ(Ask("[<GetConfig _=\"LOG\" ver=\"v\"/>]"), "[<GetConfig/>]");
}

TEST_F(SimulatorZuXml, OversizedFramesAreRefused)
{
    SimConfig config = FastConfig();
    // The request below carries 2000 bytes of content, twice this limit, so it is refused for its
    // size.
    config.maxFrameBytes = 1000;
    StartDevice(config);
    EXPECT_EQ(Ask("[<SetConfig _=\"USER\" ver=\"v\">" + std::string(2000, 'x') + "</SetConfig>]"),
              Error(-1798, "data invalid"));
    // Also shows that the rest of the long frame brings no second answer, which would be read here
    // instead.
    EXPECT_EQ(Ask("[<Logout/>]"), "[<Logout/>]") << "the device serves the next frame";
}

}  // namespace

namespace {

// Whatever arrives, the device answers with its error codes or stays silent,
// and goes on serving the next request.
TEST_F(SimulatorZuXml, BadInputNeverStopsTheDevice)
{
    SimConfig config = FastConfig();
    // The deep nesting takes 20000 times 3, or 60000 bytes, and stays below this limit. It is thus
    // refused as unreadable with -1099 and not for its size with -1798.
    config.maxFrameBytes = 100000;
    StartDevice(config);
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    // The noise is the same in every run. As 7919 is odd, each 256 steps produce every byte value
    // once. Each byte is 17 less than the one before, modulo 256, so "[" (91) is followed by 74
    // and never by "<" (60); no frame starts, and silence is the right answer.
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise += static_cast<char>((i * 7919) & 0xff);
    const std::string refused = "[<Error><ErrNo _=\"-1099\"/><ErrText _=\"command not recognized\"/></Error>]";
    const struct {
        const char* what;
        std::string bytes;
        std::string answer;  // empty: no answer
    } table[] = {
        {"deep nesting", "[" + deep + "]", refused},
        {"unknown entity", "[<Get _=\"&nope;\" ver=\"v\"/>]", refused},
        {"unclosed element", "[<Get><SYSTEM></Get>]", refused},
        {"only a closing tag", "[</Get>]", refused},
        {"a path with dots", "[<GetConfig _=\"../../etc/passwd\" ver=\"v\"/>]",
         "[<Error><ErrNo _=\"-1498\"/><ErrText _=\"path not found\"/></Error>]"},
        {"noise", noise, ""},
        {"a frame never closed", "[<Get _=\"x\"", ""},
    };
    for (const auto& c : table) {
        line->Send(c.bytes);
        if (c.answer.empty()) {
            // Looks only for the start of an answer frame, so other bytes from the device wouldn't
            // fail the row.
            EXPECT_EQ(line->ReadFor(60).find("[<"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(line->ReadUntil("]"), c.answer) << c.what;
        }
        // Closing a frame left open can itself bring an error answer. The check below therefore
        // reads on until the Logout answer and searches for it instead of comparing the whole
        // text.
        line->Send("]]\r\n[<Logout/>]");  // ends whatever was left open
        EXPECT_NE(line->ReadUntil("[<Logout/>]").find("[<Logout/>]"), std::string::npos) << "after " << c.what;
    }
}

// The device paces its output like a serial line: ten bits per byte.
TEST(SimulatorPacing, OutputTakesTheTimeOfTheRate)
{
    SimConfig config = FastConfig();
    config.tcp = false;
    // Lets the test send a frame at once, without first switching the serial line over.
    config.ptyStartsInZuXml = true;
    config.timing.paceBaud = 9600;  // 960 bytes per second
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::OpenPty(sim.PtyPath());
    ASSERT_TRUE(line);
    // Taken before the request is sent, so the measured time can only be longer than the answer's
    // own. Just a lower bound is checked, and a slow machine can't fail the test.
    const auto sent = std::chrono::steady_clock::now();
    line->Send("[<GetConfig _=\"USER\" ver=\"v\"/>]");
    const std::string answer = line->ReadUntil("</GetConfig>]");
    // A very short answer would take too little time to tell pacing from none; 100 bytes need
    // about 104 ms at this rate.
    ASSERT_GT(answer.size(), 100u);
    // Asks for nine tenths of the computed time, in whole milliseconds. An answer of 150 bytes
    // gives 150000 / 960 = 156, and 156 * 9 / 10 = 140 ms.
    EXPECT_GE(line->lastByte - sent, std::chrono::milliseconds(answer.size() * 1000 / 960 * 9 / 10));
}

}  // namespace
