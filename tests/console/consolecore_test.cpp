// The console's steps driven directly: no threads, no line, no real time.
#include "console/consolecore.h"

#include <functional>

#include <gtest/gtest.h>

#include "console/md5.h"
#include "console/protocoltext.h"
#include "core/xml.h"
#include "framework/modulemanager.h"
#include "tests/console/console_harness.h"
#include "tests/support/nullconsole.h"

using namespace console_test;

namespace {

const std::string kErr1098 = "<Error><ErrNo _=\"-1098\"/></Error>";

// ---------------------------------------------------------------- transactions

TEST(ConsoleTransactions, BegunRefusedAsConflictAndEnded)
{
    Harness h;
    RecordingUser other;
    bool busy = true;
    h.core.BeginTransaction(&h.user, MLString("Transaction.Download"), busy);
    EXPECT_FALSE(busy);
    EXPECT_EQ(h.core.Holder(), &h.user);

    h.core.BeginTransaction(&other, MLString("Transaction.Upload"), busy);
    EXPECT_TRUE(busy);
    EXPECT_EQ(h.core.Holder(), &h.user);
    EXPECT_EQ(h.core.TransactionTitle().GetKey(), "Transaction.Download");

    busy = false;
    h.core.TryBeginTransaction(&other, MLString("Transaction.Other"), busy);
    EXPECT_TRUE(busy);

    // Ended by another user than the holder: still held; by the holder: ended.
    h.core.EndTransaction(&other);
    EXPECT_EQ(h.core.Holder(), &h.user);
    h.core.EndTransaction(&h.user);
    EXPECT_EQ(h.core.Holder(), nullptr);
    h.core.EndTransaction(&other);  // without a transaction: nothing
    EXPECT_EQ(h.monitor.events,
              (std::vector<std::string>{"Begin Transaction.Download",
                                        "Conflict Transaction.Download Transaction.Upload", "End"}));
}

TEST(ConsoleTransactions, RequestsWithoutTransactionAreSilent)
{
    Harness h;
    h.Connect();
    h.core.EndTransaction(&h.user);
    h.core.GetConfig("USER");
    h.core.Get("/USER");
    h.core.HangUp();
    h.core.SendCommand("hello");
    EXPECT_TRUE(h.line.sent.empty());
    EXPECT_TRUE(h.user.calls.empty());
}

TEST(ConsoleTransactions, RequestsWithoutLinkGetTheirOwnCallbackWith10008)
{
    Harness h;
    h.Begin();
    h.core.GetConfig("USER");
    h.core.SetConfig("USER", "<D/>");
    h.core.Get("");
    h.core.Set("/a", "b");
    h.core.DoOn("x", "y");
    h.core.ReadLogAll("/LOG/Event");
    h.core.Login(LOGIN_PAP, "u", "p");
    h.core.Dial(LOGIN_PAP, "123", true, true, "", "", "");
    h.core.HangUp();
    h.core.SendCommand("x");
    EXPECT_TRUE(h.line.sent.empty());
    EXPECT_EQ(h.user.calls,
              (std::vector<std::string>{"ConfigGot -10008", "ConfigSet -10008", "Got -10008", "Set -10008",
                                        "DoneOn -10008", "LogRead -10008", "LoggedIn -10008", "RemoteConnected -10008",
                                        "RemoteDisconnected -10008", "OtherAnswer -10008"}));
}

// ---------------------------------------------------------------- queue

TEST(ConsoleQueue, OneRequestInFlight)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.GetConfig("ISP");
    ASSERT_EQ(h.line.sent.size(), 1u);
    EXPECT_TRUE(h.core.IsRequestInFlight());
    EXPECT_EQ(h.core.QueuedRequests(), 1u);

    h.Answer("<GetConfig><D/></GetConfig>");
    ASSERT_EQ(h.line.sent.size(), 2u);
    EXPECT_EQ(h.line.sent[1], "[<GetConfig _=\"ISP\" ver=\"v\"/>]");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"ConfigGot 0", "ConfigGot 0"}));
    EXPECT_FALSE(h.core.IsRequestInFlight());
}

TEST(ConsoleQueue, UrgentLoginOvertakes)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.Get("/X");
    h.core.Login(LOGIN_PAP, "adm", "pw");
    ASSERT_EQ(h.line.sent.size(), 2u);
    EXPECT_EQ(h.line.names[1], "Login");
    EXPECT_TRUE(h.core.State().IsLoggingIn());
    // The login's answer comes first; the Get waits behind it.
    h.Answer("<Login _=\"OK\"/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"LoggedIn 0"}));
    ASSERT_EQ(h.line.sent.size(), 3u);
    EXPECT_EQ(h.line.names[2], "Get");
}

TEST(ConsoleQueue, AnswerTimeoutTable)
{
    // Framed request length -> time-out given to the timer and the monitor.
    struct Case {
        std::size_t framedLength;
        long fixed;
        int expected;
    } cases[] = {{5999, 0, 60000},   {12000, 0, 120000}, {17999, 0, 120000},
                 {18000, 0, 180000}, {5999, 5000, 5000}, {12000, 5000, 5000}};
    const std::string head = "[<SetConfig _=\"USER\" ver=\"v\">\r\n";
    const std::string tail = "</SetConfig>]";
    for (const Case& c : cases) {
        Harness h;
        h.Connect();
        h.core.SetTransactionTimeout(c.fixed);
        const std::string body = "<D a=\"" + std::string(c.framedLength - head.size() - tail.size() - 9, 'x') + "\"/>";
        h.core.SetConfig("USER", body);
        ASSERT_EQ(h.line.Last().size(), c.framedLength);
        EXPECT_EQ(h.timers.periods[ConsoleCore::kAnswerTimerId], c.expected) << c.framedLength;
        EXPECT_EQ(h.monitor.timerStarts.back(), c.expected);
    }
}

TEST(ConsoleQueue, AtLineAlwaysGets60000)
{
    Harness h;
    h.Begin();
    h.core.SetTransactionTimeout(5000);
    h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                        HANDSHAKE_NONE);
    h.Receive("AT+TMODE=\"ModemMode\"\r\r\nOK\r\n");
    ASSERT_TRUE(h.core.State().IsLocalConnected());
    h.core.Dial(LOGIN_PAP, "0123", true, true, "", "", "");
    EXPECT_EQ(h.line.Last(), "AT&FE0V1&D2&S0&C1\r");
    EXPECT_EQ(h.timers.periods[ConsoleCore::kAnswerTimerId], 60000);
}

TEST(ConsoleQueue, TimeoutEndsTransactionAndLeavesConsoleFree)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.GetConfig("ISP");
    const TimerEvent stale = h.timers.started.at(ConsoleCore::kAnswerTimerId);
    h.FireAnswerTimer();
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"TransactionFailed Transaction.Test -10006"}));
    EXPECT_EQ(h.core.Holder(), nullptr);
    EXPECT_EQ(h.core.QueuedRequests(), 0u);
    EXPECT_FALSE(h.core.IsRequestInFlight());
    // Taken again at once; the old expiry arriving late is ignored.
    h.Begin("Transaction.Next");
    h.core.OnTimer(stale);
    EXPECT_EQ(h.core.Holder(), &h.user);
    h.core.GetConfig("LOG");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.LastCall(), "ConfigGot 0");
}

TEST(ConsoleQueue, EveryBlockRestartsTheAnswerTimeout)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    const TimerEvent first = h.timers.started.at(ConsoleCore::kAnswerTimerId);
    h.Receive("[<GetConfig><D>");
    const TimerEvent second = h.timers.started.at(ConsoleCore::kAnswerTimerId);
    EXPECT_NE(first.Sequence(), second.Sequence());
    h.core.OnTimer(first);  // stale: ignored
    EXPECT_TRUE(h.user.calls.empty());
    h.Receive("</D></GetConfig>");
    h.Receive("]");  // split between '>' and ']'
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"ConfigGot 0"}));
}

TEST(ConsoleQueue, RawModeWritesWithoutWaiting)
{
    Harness h;
    h.Begin();
    h.core.OpenSerial(COM2, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
    EXPECT_EQ(h.clock.sleeps, (std::vector<unsigned>{400}));
    h.core.SendCommand("ATI\r");
    h.core.SendCommand("ATZ\r");
    EXPECT_EQ(h.line.sent, (std::vector<std::string>{"ATI\r", "ATZ\r"}));
    EXPECT_TRUE(h.timers.started.empty());
}

// ---------------------------------------------------------------- exact bytes

TEST(ConsoleRequests, ExactBytesOnTheLine)
{
    _datetime_t t;
    t.Set(9, 5, 7, 3, 2, 2026);
    struct Case {
        const char* name;
        std::function<void(ConsoleCore&)> call;
        std::string bytes;
    } cases[] = {
        {"SwitchMode 1", [](ConsoleCore& c) { c.SwitchMode(DEVICEMODE_MODEM); },
         "[<Switch _=\"ModemMode\" ver=\"v\"/>]"},
        {"Reset local factory", [](ConsoleCore& c) { c.Reset(RESET_FACTORY, "123456789"); },
         "[<Reset _=\"Factory\" ver=\"v\"/>]"},
        {"Reset process", [](ConsoleCore& c) { c.Reset(RESET_PROCESS, "1"); }, "[<Reset _=\"Process\" ver=\"v\"/>]"},
        {"Login PAP", [](ConsoleCore& c) { c.Login(LOGIN_PAP, "a<b", "p&\"q"); },
         "[<Login _=\"PAP\" ver=\"v\" user=\"a&lt;b\" password=\"p&amp;&quot;q\"/>]"},
        {"Login CHAP", [](ConsoleCore& c) { c.Login(LOGIN_CHAP, "adm", "secret"); },
         "[<Login _=\"CHAP\" ver=\"v\" user=\"adm\"/>]"},
        {"Logout", [](ConsoleCore& c) { c.Logout(); }, "[<Logout/>]"},
        {"SetTime", [t](ConsoleCore& c) { c.SetTime(t); }, "[<SetTime _=\"2026/02/03,09:05:07\" ver=\"v\"/>]"},
        {"GetTime", [](ConsoleCore& c) { c.GetTime(); }, "[<GetTime ver=\"v\"/>]"},
        {"SetConfig", [](ConsoleCore& c) { c.SetConfig("ISP", "<D>\r\n <ISP/>\r\n</D>\r\n"); },
         "[<SetConfig _=\"ISP\" ver=\"v\">\r\n<D>\r\n <ISP/>\r\n</D>\r\n</SetConfig>]"},
        {"GetConfig", [](ConsoleCore& c) { c.GetConfig("USER/Advanced/Settings"); },
         "[<GetConfig _=\"USER/Advanced/Settings\" ver=\"v\"/>]"},
        {"Get", [](ConsoleCore& c) { c.Get("/SYSTEM/TIMES"); }, "[<Get _=\"/SYSTEM/TIMES\" ver=\"v\"/>]"},
        {"Get empty path", [](ConsoleCore& c) { c.Get(""); }, "[<Get ver=\"v\"/>]"},
        {"Set", [](ConsoleCore& c) { c.Set("/USER/USER/TimeZone", "+0100"); },
         "[<Set _=\"/USER/USER/TimeZone\" value=\"+0100\" ver=\"v\"/>]"},
        {"DoOn", [](ConsoleCore& c) { c.DoOn("Handler1", "not sent"); }, "[<DoOn _=\"Handler1\" ver=\"v\"/>]"},
        {"ReadLog days", [](ConsoleCore& c) { c.ReadLog("/LOG/Event", 7, LOGRANGE_LAST_DAYS); },
         "[<ReadLog _=\"/LOG/Event\" range=\"last 7 days\" ver=\"v\"/>]"},
        {"ReadLog months", [](ConsoleCore& c) { c.ReadLog("/LOG/Event", 7, LOGRANGE_PREVIOUS_MONTHS); },
         "[<ReadLog _=\"/LOG/Event\" range=\"previous 7 months\" ver=\"v\"/>]"},
        // The first and the last range of the table, byte for byte.
        {"ReadLog last years", [](ConsoleCore& c) { c.ReadLog("/LOG/Event", 2, LOGRANGE_LAST_YEARS); },
         "[<ReadLog _=\"/LOG/Event\" range=\"last 2 years\" ver=\"v\"/>]"},
        {"ReadLog previous seconds", [](ConsoleCore& c) { c.ReadLog("/LOG/Event", 30, LOGRANGE_PREVIOUS_SECONDS); },
         "[<ReadLog _=\"/LOG/Event\" range=\"previous 30 seconds\" ver=\"v\"/>]"},
        {"ReadLog bad range", [](ConsoleCore& c) { c.ReadLog("/LOG/Event", 7, static_cast<ELogRange>(12)); },
         "[<ReadLog _=\"/LOG/Event\" range=\"\" ver=\"v\"/>]"},
        {"ReadLogAll", [](ConsoleCore& c) { c.ReadLogAll("/LOG/Login"); },
         "[<ReadLog _=\"/LOG/Login\" range=\"all\" ver=\"v\"/>]"},
        {"SendCommand", [](ConsoleCore& c) { c.SendCommand("  <Free text>\r\n"); }, "  <Free text>\r\n"},
        {"TransMode local",
         [](ConsoleCore& c) {
             c.StartTransModePort(DATABITS_7, PARITY_EVEN, STOPBITS_2, BAUD_9600, COM3, HANDSHAKE_RTSCTS, 30,
                                  DATABITS_8, PARITY_NONE, STOPBITS_1);
         },
         "[<TransMode format=\"7E2\" local=\"8N1\" baud=\"9600\" com=\"COM3\" handshake=\"RTSCTS\" keep=\"30s\" "
         "ver=\"v\"/>]"},
        {"TransMode no local",
         [](ConsoleCore& c) {
             c.StartTransMode(DATABITS_8, PARITY_NONE, STOPBITS_1, BAUD_115200, "COM2", HANDSHAKE_NONE, 0,
                              DATABITS_UNDEFINED, PARITY_UNDEFINED, STOPBITS_UNDEFINED);
         },
         "[<TransMode format=\"8N1\" baud=\"115200\" com=\"COM2\" handshake=\"None\" keep=\"0s\" ver=\"v\"/>]"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Connect();
        c.call(h.core);
        ASSERT_EQ(h.line.sent.size(), 1u) << c.name;
        EXPECT_EQ(h.line.sent[0], c.bytes) << c.name;
    }
}

TEST(ConsoleRequests, SwitchToZuXmlModeSendsTheAtLine)
{
    Harness h;
    h.Begin();
    h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                        HANDSHAKE_NONE);
    h.Receive("OK\r\n");
    h.core.SwitchMode(DEVICEMODE_MODEM);  // already there: at once, no traffic
    EXPECT_EQ(h.user.LastCall(), "Switched 0");
    const std::size_t before = h.line.sent.size();
    h.core.SwitchMode(DEVICEMODE_ZUXML);
    ASSERT_EQ(h.line.sent.size(), before + 1);
    EXPECT_EQ(h.line.Last(), "AT+TMODE=\"ZuXMLMode\"\r\n");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.user.LastCall(), "Switched 0");
    EXPECT_EQ(h.core.DeviceMode(), DEVICEMODE_ZUXML);
}

// ---------------------------------------------------------------- routing

TEST(ConsoleRouting, EachAnswerReachesItsCallback)
{
    struct Case {
        std::function<void(ConsoleCore&)> call;
        std::string answer;
        std::string expected;
    } cases[] = {
        {[](ConsoleCore& c) { c.SwitchMode(DEVICEMODE_MODEM); }, "<Switch _=\"ModemMode\"/>", "Switched 0"},
        {[](ConsoleCore& c) { c.SwitchMode(DEVICEMODE_MODEM); }, "<Error><ErrNo _=\"-1599\"/></Error>",
         "Switched -1599"},
        {[](ConsoleCore& c) { c.Reset(RESET_KEEP, ""); }, "<Reset/>", "Reset 0"},
        {[](ConsoleCore& c) { c.Reset(RESET_FACTORY, ""); }, "<Error><ErrNo _=\"-2297\"/></Error>", "Reset -2297"},
        {[](ConsoleCore& c) { c.Login(LOGIN_PAP, "u", "p"); }, "<Login/>", "LoggedIn 0"},
        {[](ConsoleCore& c) { c.Login(LOGIN_PAP, "u", "p"); }, "<Error><ErrNo _=\"-2497\"/></Error>", "LoggedIn -2497"},
        {[](ConsoleCore& c) { c.Logout(); }, "<Logout/>", "LoggedOut 0"},
        {[](ConsoleCore& c) { c.SetTime(_datetime_t::Now()); }, "<SetTime/>", "TimeSet 0"},
        {[](ConsoleCore& c) { c.GetTime(); }, "<GetTime _=\"x\"/>", "TimeGot 0"},
        {[](ConsoleCore& c) { c.SetConfig("USER", "<D/>"); }, "<SetConfig/>", "ConfigSet 0"},
        {[](ConsoleCore& c) { c.SetConfig("USER", "<D/>"); }, "<Error><ErrNo _=\"-1798\"/></Error>", "ConfigSet -1798"},
        {[](ConsoleCore& c) { c.GetConfig("USER"); }, "<GetConfig/>", "ConfigGot 0"},
        {[](ConsoleCore& c) { c.GetConfig("USER"); }, "<Error><ErrNo _=\"-1498\"/></Error>", "ConfigGot -1498"},
        {[](ConsoleCore& c) { c.GetConfig("USER"); }, "<Other/>", "ConfigGot -10016"},
        {[](ConsoleCore& c) { c.Get("/A"); }, "<Get><A _=\"1\"/></Get>", "Got 0"},
        {[](ConsoleCore& c) { c.Set("/A", "1"); }, "<Set/>", "Set 0"},
        {[](ConsoleCore& c) { c.DoOn("H", ""); }, "<DoOn/>", "DoneOn 0"},
        {[](ConsoleCore& c) { c.ReadLogAll("/LOG/Event"); }, "<ReadLog><E _=\"1\"/></ReadLog>", "LogRead 0"},
        {[](ConsoleCore& c) { c.SendCommand("<Foo/>"); }, "<Foo/>", "OtherAnswer 0"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Connect();
        c.call(h.core);
        h.Answer(c.answer);
        ASSERT_FALSE(h.user.calls.empty()) << c.answer;
        EXPECT_EQ(h.user.calls.back(), c.expected) << c.answer;
    }
}

TEST(ConsoleRouting, TextsHandedWithTheAnswers)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.Answer("<GetConfig>\n <D><USER/></D>\n</GetConfig>");
    h.core.Get("/A");
    h.Answer("<Get><A _=\"1\"/></Get>");
    h.core.ReadLogAll("/LOG/Event");
    h.Answer("<ReadLog><E _=\"1\"/></ReadLog>");
    h.core.GetConfig("ISP");
    h.Answer("<Error><ErrNo _=\"-1498\"/></Error>");
    EXPECT_EQ(h.user.texts,
              (std::vector<std::string>{"<GetConfig>\n <D><USER/></D>\n", "<Get>\n <A _=\"1\"/>\n</Get>\n",
                                        "<ReadLog><E _=\"1\"/></ReadLog>", ""}));
    EXPECT_EQ(h.user.frames[3].ErrText, "path not found");
    EXPECT_EQ(h.monitor.events.back(), "DeviceError -1498");
}

TEST(ConsoleRouting, NothingReachesAUserWithoutTransaction)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.EndTransaction(&h.user);
    h.Answer("<GetConfig/>");
    EXPECT_TRUE(h.user.calls.empty());
    EXPECT_FALSE(h.core.IsRequestInFlight());
}

TEST(ConsoleRouting, UnreadableAnswerKeepsTheHolder)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.GetConfig("ISP");
    h.Answer("<GetConfig a=\"1></GetConfig>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"TransactionFailed Transaction.Test -10016"}));
    EXPECT_FALSE(h.user.frames[0].Cont1.empty());
    EXPECT_EQ(h.core.Holder(), &h.user);
    EXPECT_EQ(h.core.QueuedRequests(), 0u);
    h.core.GetConfig("LOG");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.LastCall(), "ConfigGot 0");
}

// The frames the console builds for answers it cannot use carry their code
// alone: no error text (the monitor shows the dump of the frame as it is),
// the reader's own words in the contexts where there are any.
TEST(ConsoleRouting, FramesOfUnusableAnswersCarryNoErrorText)
{
    struct FrameMonitor : RecordingMonitor {
        void OnConsoleError(ErrorFrame f) override
        {
            frames.push_back(f);
            RecordingMonitor::OnConsoleError(f);
        }
        void OnDeviceError(ErrorFrame f) override
        {
            frames.push_back(f);
            RecordingMonitor::OnDeviceError(f);
        }
        std::vector<ErrorFrame> frames;
    };
    std::string deep = "<Error><ErrNo _=\"-1885\"/>";
    for (int i = 0; i <= ErrorFrame::kMaxNestingDepth; ++i)
        deep += "<D" + std::to_string(i) + ">";
    for (int i = ErrorFrame::kMaxNestingDepth; i >= 0; --i)
        deep += "</D" + std::to_string(i) + ">";
    deep += "</Error>";
    struct Case {
        const char* label;
        std::function<void(Harness&)> request;
        std::string answer;  // framed and received as one block
        const char* call;
        std::string cont1;  // what was wrong
        const char* cont2;  // null: not compared
        bool monitored;
    } cases[] = {
        {"not XML", [](Harness& h) { h.core.Get("/A"); }, "[<Get a=\"&zz;\"/>]",
         "TransactionFailed Transaction.Test -10016", xmlexception::TextOf(xmlexception::UnknownEntity), "zz", true},
        {"GetConfig without its element", [](Harness& h) { h.core.GetConfig("USER"); }, "[<Other/>]",
         "ConfigGot -10016", "", "", false},
        {"frame without end", [](Harness& h) { h.core.GetConfig("USER"); }, "[<GetConfig>" + std::string(1200, 'x'),
         "TransactionFailed Transaction.Test -10016", "answer too long", nullptr, true},
        {"error nested too deep", [](Harness& h) { h.core.Get("/A"); }, "[" + deep + "]", "Got -10016", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Harness h;
        FrameMonitor monitor;
        h.core.SetMonitor(&monitor);
        h.core.SetMaxAnswer(1000);
        h.Connect();
        c.request(h);
        h.Receive(c.answer);
        ASSERT_EQ(h.user.calls, (std::vector<std::string>{c.call}));
        const ErrorFrame& f = h.user.frames[0];
        EXPECT_EQ(f.ErrText, "");
        EXPECT_EQ(f.ToText().substr(0, f.ToText().find("\r\n")), "Error text     : ''");
        EXPECT_EQ(f.Cont1, c.cont1);
        if (c.cont2) {
            EXPECT_EQ(f.Cont2, c.cont2);
        }
        ASSERT_EQ(monitor.frames.size(), c.monitored ? 1u : 0u);
        if (c.monitored) {
            EXPECT_EQ(monitor.frames[0].ToText(), f.ToText());
        }
    }
}

TEST(ConsoleRouting, LineLostAbortsTheTransaction)
{
    Harness h;
    h.Connect();
    h.core.GetConfig("USER");
    h.core.OnLinkClosed();
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"TransactionFailed Transaction.Test -10015", "PortClosed 1 0"}));
    EXPECT_EQ(h.core.Holder(), nullptr);
    EXPECT_TRUE(h.core.State().IsOffline());
    EXPECT_EQ(h.line.closes, 1);
}

TEST(ConsoleTransactions, ALateEndLeavesTheNewerTransactionOfAnotherUserHeld)
{
    // The process log, caught for the test (and given back however it ends).
    struct Caught {
        std::vector<std::string> lines;
        Caught()
        {
            ModuleManagerThread::SetLogHook([this](const std::string& line) { lines.push_back(line); });
        }
        ~Caught() { ModuleManagerThread::SetLogHook({}); }
    } caught;
    std::vector<std::string>& logged = caught.lines;
    Harness h;
    RecordingUser b;
    h.Connect();  // A's transaction
    h.core.GetConfig("USER");
    h.core.OnLinkClosed();  // the console frees A's transaction with the line
    ASSERT_EQ(h.core.Holder(), nullptr);
    bool busy = true;
    h.core.BeginTransaction(&b, MLString("Transaction.Other"), busy);
    ASSERT_FALSE(busy);
    h.core.EndTransaction(&h.user);  // A's late end
    EXPECT_EQ(h.core.Holder(), &b);
    EXPECT_EQ(h.core.TransactionTitle().GetKey(), "Transaction.Other");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Transaction.Other"), std::string::npos) << logged[0];
    h.core.EndTransaction(&b);
    EXPECT_EQ(h.core.Holder(), nullptr);
    EXPECT_EQ(logged.size(), 1u) << "the holder's own end is no fault";
}

// ---------------------------------------------------------------- mended faults

TEST(ConsoleFaults, MonitorSeesPasswordsMaskedWhileTheLineCarriesThem)
{
    Harness h;
    h.Connect();
    h.core.Login(LOGIN_PAP, "adm", "TopSecret");
    EXPECT_NE(h.line.Last().find("password=\"TopSecret\""), std::string::npos);
    ASSERT_FALSE(h.monitor.out.empty());
    EXPECT_EQ(h.monitor.out.back().find("TopSecret"), std::string::npos);
    EXPECT_NE(h.monitor.out.back().find("password=\"********\""), std::string::npos);
}

TEST(ConsoleFaults, RunawayFrameIsCappedWith10016)
{
    Harness h;
    h.core.SetMaxAnswer(1000);
    h.Connect();
    h.core.GetConfig("USER");
    h.Receive("[<GetConfig>");
    std::size_t restarts = h.timers.history.size();
    for (int i = 0; i < 5; ++i)
        h.Receive(std::string(400, 'x'));
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"TransactionFailed Transaction.Test -10016"}));
    EXPECT_FALSE(h.core.IsRequestInFlight());
    // Once given up, further blocks no longer restart the time-out.
    EXPECT_LE(h.timers.history.size(), restarts + 3);
    h.core.GetConfig("ISP");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.LastCall(), "ConfigGot 0");
}

TEST(ConsoleFaults, OneAutomaticLoginPerRequest)
{
    Harness h;
    h.Connect();
    h.core.SetLoginData("adm", "pw");
    h.core.GetConfig("USER");
    h.Answer(kErr1098);
    ASSERT_EQ(h.line.names.back(), "Login");
    EXPECT_NE(h.line.Last().find("user=\"adm\" password=\"pw\""), std::string::npos);
    h.Answer("<Login _=\"OK\"/>");
    ASSERT_EQ(h.line.names.back(), "GetConfig");  // repeated
    h.Answer(kErr1098);                           // refused again
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"LoggedIn 0", "ConfigGot -1098"}));
    EXPECT_EQ(h.line.sent.size(), 3u);
    // The next request gets its own automatic login again.
    h.core.GetConfig("ISP");
    h.Answer(kErr1098);
    EXPECT_EQ(h.line.names.back(), "Login");
}

TEST(ConsoleFaults, AutomaticChapLoginAnswersTheChallengeFirst)
{
    Harness h;
    h.Connect();
    h.core.Login(LOGIN_CHAP, "adm", "pw");
    h.Answer("<Login><key _=\"k\"/><id _=\"1f\"/></Login>");
    ASSERT_EQ(h.line.names.back(), "Login");
    h.Answer("<Login _=\"OK\"/>");
    EXPECT_EQ(h.user.LastCall(), "LoggedIn 0");
    h.user.calls.clear();

    h.core.GetConfig("USER");
    h.Answer(kErr1098);  // automatic CHAP login
    ASSERT_EQ(h.line.Last(), "[<Login _=\"CHAP\" ver=\"v\" user=\"adm\"/>]");
    h.Answer("<Login><key _=\"abc\"/><id _=\"1ff\"/></Login>");
    // The response goes out before the repeated request.
    ASSERT_EQ(h.line.names.back(), "Login");
    const std::string expectedDigest = Md5HexDigest(std::string(1, '\xff') + "pw" + "abc");
    EXPECT_EQ(h.line.Last(),
              "[<Login _=\"Response\" ver=\"v\">\n <md5 _=\"" + expectedDigest + "\"/>\n <id _=\"1ff\"/>\n</Login>]");
    h.Answer("<Login _=\"OK\"/>");
    EXPECT_EQ(h.line.names.back(), "GetConfig");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"LoggedIn 0", "ConfigGot 0"}));
}

TEST(ConsoleFaults, TheChallengeResponseDigestsTheIdBytePasswordAndKey)
{
    const struct {
        const char* challenge;
        const char* password;
        const char* response;
    } cases[] = {
        // Only the lowest byte of the id goes into the digest.
        {"<Login><key _=\"abc\"/><id _=\"1ff\"/></Login>", "pw",
         "<Login _=\"Response\" ver=\"v\">\n <md5 _=\"bb8cfed4ed10c9437769a3059543dcd8\"/>\n <id "
         "_=\"1ff\"/>\n</Login>\n"},
        {"<Login><key _=\"k\"/><id _=\"1f\"/></Login>", "secret",
         "<Login _=\"Response\" ver=\"v\">\n <md5 _=\"9aa6cfbaf201a55f414dd02a75891555\"/>\n <id "
         "_=\"1f\"/>\n</Login>\n"},
        // An empty password gives an empty digest, not the digest of id and key.
        {"<Login><key _=\"abc\"/><id _=\"1ff\"/></Login>", "",
         "<Login _=\"Response\" ver=\"v\">\n <md5 _=\"\"/>\n <id _=\"1ff\"/>\n</Login>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleCore::BuildChallengeResponse(c.challenge, c.password), c.response) << c.password;
}

TEST(ConsoleFaults, LoginDecidedByTheAnswersElement)
{
    struct Case {
        std::string answer, expected;
    } cases[] = {
        {"<Login _=\"NoError\" text=\"Error free\"/>", "LoggedIn 0"},
        {"<Error><ErrNo _=\"-2497\"/><ErrText _=\"Login refused\"/></Error>", "LoggedIn -2497"},
        {"<Status _=\"Login\"/>", "LoggedIn -10000"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Connect();
        h.core.Login(LOGIN_PAP, "u", "p");
        h.Answer(c.answer);
        EXPECT_EQ(h.user.LastCall(), c.expected) << c.answer;
    }
}

// An empty number, or one or an init text that would carry further AT
// commands, is refused before anything is sent, with the reason in the frame.
TEST(ConsoleFaults, PhoneNumberWithCommandCharactersIsRefused)
{
    struct Case {
        const char* number;
        const char* init;
        const char* reason;
    } cases[] = {
        {"123\rATH", "", "invalid phone number"}, {"123;H", "", "invalid phone number"},
        {"12\nATZ", "", "invalid phone number"},  {"", "", "invalid phone number"},
        {"12a", "", "invalid phone number"},      {"0123", "ATZ\rATD5", "invalid modem initialisation text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Harness h;
        h.Begin();
        h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                            HANDSHAKE_NONE);
        h.Receive("OK\r\n");
        const std::size_t before = h.line.sent.size();
        h.user.frames.clear();
        h.core.Dial(LOGIN_PAP, c.number, true, true, "", "", c.init);
        EXPECT_EQ(h.line.sent.size(), before);
        EXPECT_EQ(h.user.LastCall(), "RemoteConnected -10000");
        ASSERT_FALSE(h.user.frames.empty());
        EXPECT_EQ(h.user.frames.back().ErrText, c.reason);
        EXPECT_FALSE(h.core.State().IsConnectingRemote());
    }
}

TEST(ConsoleFaults, SectionNameOutsideNameCharactersIsRefused)
{
    Harness h;
    h.Connect();
    h.core.SetConfig("USER\" ver=\"x", "<D/>");
    EXPECT_TRUE(h.line.sent.empty());
    EXPECT_EQ(h.user.LastCall(), "ConfigSet -10000");
}

// ---------------------------------------------------------------- local connect

TEST(ConsoleLocalConnect, ZuXmlModeWithLogin)
{
    Harness h;
    h.Begin();
    h.core.ConnectLocal(COM1, DEVICEMODE_ZUXML, "adm", "pw", BAUD_UNDEFINED, DATABITS_7, PARITY_EVEN, STOPBITS_2,
                        HANDSHAKE_NONE);
    EXPECT_EQ(h.line.opens, (std::vector<std::string>{"COM1 115200 8N1"}));
    EXPECT_EQ(h.clock.sleeps, (std::vector<unsigned>{400}));
    EXPECT_EQ(h.line.Last(), "AT+TMODE=\"ZuXMLMode\"\r\n");
    EXPECT_EQ(h.timers.periods[ConsoleCore::kModeSwitchTimerId], 4000);
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "[<GetTime ver=\"v\"/>]");
    h.Answer(kErr1098);
    EXPECT_EQ(h.line.Last(), "[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"pw\"/>]");
    h.Answer("<Login/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"LocalConnected 1 2 0"}));
    EXPECT_TRUE(h.core.State().IsLocalConnected());
    EXPECT_TRUE(h.core.State().m_loggedIn);
    EXPECT_EQ(h.monitor.events.back(), "Connected 0 COM1: 115200 Baud, 8N1");
}

TEST(ConsoleLocalConnect, SilentDeviceInZuXmlModeAndFailedStages)
{
    {
        Harness h;  // ZuXML wanted, AT line unanswered: GetTime after the 4000 ms
        h.Begin();
        h.core.ConnectLocalXmlMode(COM1, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        h.FireModeTimer();
        EXPECT_EQ(h.line.Last(), "[<GetTime ver=\"v\"/>]");
        h.Answer("<GetTime _=\"x\"/>");
        EXPECT_EQ(h.line.Last(), "[<Login _=\"PAP\" ver=\"v\" user=\"\" password=\"\"/>]");
        h.FireModeTimer();  // login unanswered
        EXPECT_EQ(h.user.LastCall(), "LocalConnected 0 2 -1098");
        EXPECT_TRUE(h.core.State().IsOffline());
    }
    {
        Harness h;  // Modem wanted, device in ZuXML mode: the Switch request
        h.Begin();
        h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                            HANDSHAKE_NONE);
        h.FireModeTimer();
        EXPECT_EQ(h.line.Last(), "[<Switch _=\"ModemMode\" ver=\"v\"/>]");
        h.Answer("<Switch _=\"ModemMode\"/>");
        EXPECT_EQ(h.user.LastCall(), "LocalConnected 1 1 0");
    }
    {
        Harness h;  // ZuXML wanted, AT answered with ERROR
        h.Begin();
        h.core.ConnectLocalXmlMode(COM1, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        h.Receive("ERROR\r\n");
        EXPECT_EQ(h.user.LastCall(), "LocalConnected 0 1 -10000");
        EXPECT_EQ(h.line.closes, 1);
    }
    {
        Harness h;  // the port does not open
        h.line.openOk = false;
        h.Begin();
        h.core.ConnectLocalXmlMode(COM9, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        EXPECT_EQ(h.user.LastCall(), "LocalConnected 0 1 -10005");
        EXPECT_TRUE(h.core.State().IsOffline());
    }
    {
        Harness h;  // a refused TCP connect: the log learns the address and the reason
        h.line.openOk = false;
        h.Begin();
        h.monitor.events.clear();
        h.core.ConnectTcp("device", 2000);
        EXPECT_EQ(h.user.LastCall(), "TcpConnected 0 0 -10005");
        EXPECT_EQ(h.monitor.events,
                  (std::vector<std::string>{"ConnectFailed device:2000 Connection refused", "Failure"}));
        EXPECT_TRUE(h.core.State().IsOffline());
    }
}

// ---------------------------------------------------------------- remote

struct ModemHarness : Harness {
    ModemHarness()
    {
        Begin();
        core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                          HANDSHAKE_NONE);
        Receive("OK\r\n");
        user.calls.clear();
    }
};

TEST(ConsoleRemote, DialLoginAndHangUp)
{
    ModemHarness h;
    h.core.SetRemoteConnectDelay(true, 250);
    h.core.Dial(LOGIN_PAP, "0123", false, false, "adm", "pw", "");
    EXPECT_EQ(h.line.Last(), "AT&FE0V1&D2&S0&C1\r");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "AT&D0 X3 DP0123\r");
    h.Receive("\r\nCONNECT 9600\r\n");
    EXPECT_TRUE(h.core.State().IsRemoteConnected());
    EXPECT_EQ(h.clock.sleeps.back(), 250u);
    EXPECT_EQ(h.line.Last(), "[<GetTime ver=\"v\"/>]");
    h.Answer("<GetTime _=\"x\"/>");
    EXPECT_EQ(h.line.Last(), "[<Login _=\"PAP\" ver=\"v\" user=\"adm\" password=\"pw\"/>]");
    h.Answer("<Login/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"RemoteConnected 0"}));

    h.clock.sleeps.clear();
    h.core.HangUp();
    EXPECT_EQ(h.line.Last(), "+++");
    EXPECT_TRUE(h.core.State().IsDisconnectingRemote());
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "ATH\r");
    EXPECT_EQ(h.line.lineWatch, (std::vector<bool>{false}));
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "AT&FE0V1&D2&S0&C1\r");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.user.LastCall(), "RemoteDisconnected 0");
    EXPECT_FALSE(h.core.State().IsRemoteConnected());
    EXPECT_TRUE(h.core.State().IsLocalConnected());
    EXPECT_EQ(h.clock.sleeps, (std::vector<unsigned>{1000, 1500, 1000, 1000}));
}

TEST(ConsoleRemote, BusyClosesTheLine)
{
    ModemHarness h;
    h.core.Dial(LOGIN_PAP, "0123", true, true, "", "", "atz");
    EXPECT_EQ(h.line.Last(), "atz\r");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "ATDT0123\r");
    h.Receive("BUSY\r\n");
    EXPECT_EQ(h.user.LastCall(), "RemoteConnected -2095");
    EXPECT_TRUE(h.core.State().IsOffline());
}

TEST(ConsoleFaults, HangUpTimeoutLeavesDisconnectingState)
{
    ModemHarness h;
    h.core.Dial(LOGIN_PAP, "0123", true, true, "", "", "");
    h.Receive("OK\r\n");
    h.Receive("CONNECT\r\n");
    h.Answer("<GetTime/>");
    h.Answer("<Login/>");
    h.core.HangUp();
    ASSERT_TRUE(h.core.State().IsDisconnectingRemote());
    h.FireAnswerTimer();  // the modem never answers "+++"
    EXPECT_EQ(h.user.LastCall(), "RemoteDisconnected -10006");
    EXPECT_FALSE(h.core.State().IsDisconnectingRemote());
    EXPECT_FALSE(h.core.State().IsRemoteConnected());
    EXPECT_EQ(h.core.HangUpStep(), -1);
    EXPECT_EQ(h.core.Holder(), &h.user);
    // The console is usable: a new dial starts from the modem again.
    h.core.Dial(LOGIN_PAP, "0123", true, true, "", "", "");
    EXPECT_EQ(h.line.Last(), "AT&FE0V1&D2&S0&C1\r");
}

TEST(ConsoleRemote, CarrierLostWhileLoggingIn)
{
    ModemHarness h;
    h.core.Dial(LOGIN_PAP, "0123", true, true, "u", "p", "");
    h.Receive("OK\r\n");
    h.Receive("CONNECT\r\n");
    h.Answer("<GetTime/>");
    h.Receive("\r\nNO CARRIER\r\n");
    EXPECT_EQ(h.user.LastCall(), "RemoteConnected -2094");
    EXPECT_TRUE(h.core.State().IsOffline());
}

TEST(ConsoleRemote, TransparentMode)
{
    ModemHarness h;
    h.core.StartTransModePort(DATABITS_8, PARITY_NONE, STOPBITS_1, BAUD_9600, COM2, HANDSHAKE_NONE, 60,
                              DATABITS_UNDEFINED, PARITY_UNDEFINED, STOPBITS_UNDEFINED);
    EXPECT_EQ(h.line.Last(),
              "[<TransMode format=\"8N1\" baud=\"9600\" com=\"COM2\" handshake=\"None\" keep=\"60s\" ver=\"v\"/>]");
    EXPECT_TRUE(h.core.State().IsSwitchingToTransMode());
    h.Receive("\r\nCONNECT\r\n");
    EXPECT_EQ(h.user.LastCall(), "TransModeStarted 1");
    EXPECT_TRUE(h.core.State().IsTransModeSwitched());
}

// Records the console's posts to itself; every other operation is ignored.
class SelfPosts : public NullConsole {
public:
    int ClosePort() override { return ++closePorts, 0; }

    int closePorts = 0;
};

// Dials into the remote device and logs in: the holder got RemoteConnected 0.
// From the device's own mode the dial first switches it to modem mode.
void DialAndLogIn(Harness& h, bool fromDeviceMode = false)
{
    h.core.Dial(LOGIN_PAP, "0123", true, true, "u", "p", "");
    if (fromDeviceMode) {
        EXPECT_EQ(h.line.Last(), "[<Switch _=\"ModemMode\" ver=\"v\"/>]");
        h.Answer("<Switch _=\"ModemMode\"/>");
    }
    EXPECT_EQ(h.line.Last(), "AT&FE0V1&D2&S0&C1\r");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.line.Last(), "AT&D0 X4 DT0123\r");
    h.Receive("CONNECT\r\n");
    EXPECT_EQ(h.line.Last(), "[<GetTime ver=\"v\"/>]");
    h.Answer("<GetTime/>");
    h.Answer("<Login/>");
    EXPECT_EQ(h.user.LastCall(), "RemoteConnected 0");
}

// A hang-up asked for while a request is in flight waits for its answer; when
// the line goes down meanwhile, nothing of that hang-up may reach the next
// link: neither a later time-out nor a later dial turns into a hang-up, and a
// later hang-up does not close the port.  A remote reset in flight ends with
// the carrier's loss as its success: the local line stays open, and the
// waiting hang-up is forgotten as well.
TEST(ConsoleRemote, LineDownForgetsTheWaitingHangUp)
{
    struct Case {
        const char* label;
        bool disconnect;  // Disconnect (hang up, then close) instead of HangUp
        bool reset;       // a remote Reset in flight instead of a Get
        std::function<void(Harness&)> lineDown;
    } cases[] = {
        {"carrier lost", false, false, [](Harness& h) { h.Receive("\r\nNO CARRIER\r\n"); }},
        {"port closed", false, false, [](Harness& h) { h.core.ClosePort(); }},
        {"line lost", false, false, [](Harness& h) { h.core.OnLinkClosed(); }},
        {"disconnect, carrier lost", true, false, [](Harness& h) { h.Receive("\r\nNO CARRIER\r\n"); }},
        {"disconnect, port closed", true, false, [](Harness& h) { h.core.ClosePort(); }},
        {"reset, carrier lost", false, true, [](Harness& h) { h.Receive("\r\nNO CARRIER\r\n"); }},
        {"disconnect, reset, carrier lost", true, true, [](Harness& h) { h.Receive("\r\nNO CARRIER\r\n"); }},
    };
    enum Next { kTimeout, kDialAgain };
    for (const Case& c : cases) {
        for (Next next : {kTimeout, kDialAgain}) {
            SCOPED_TRACE(std::string(c.label) + (next == kTimeout ? ", then a time-out" : ", then a dial"));
            ModemHarness h;
            SelfPosts self;
            h.core.SetSelf(&self);
            DialAndLogIn(h);
            if (c.reset)
                h.core.Reset(RESET_KEEP, "");
            else
                h.core.Get("/A");
            const std::size_t sent = h.line.sent.size();
            if (c.disconnect)
                h.core.Disconnect();
            else
                h.core.HangUp();
            ASSERT_EQ(h.line.sent.size(), sent) << "the hang-up must wait for the request";
            h.user.calls.clear();
            c.lineDown(h);
            if (c.reset) {
                EXPECT_EQ(h.user.calls, std::vector<std::string>{"Reset 0"});
                ASSERT_TRUE(h.core.State().IsLocalConnected());
                EXPECT_FALSE(h.core.State().IsRemoteConnected());
                EXPECT_EQ(self.closePorts, 0);
            } else {
                ASSERT_TRUE(h.core.State().IsOffline());
            }
            EXPECT_EQ(h.core.DialStep(), -1);
            EXPECT_EQ(h.core.HangUpStep(), -1);

            h.Begin();
            h.user.calls.clear();
            if (next == kTimeout) {
                if (!c.reset)
                    h.core.ConnectTcp("device", 2000);
                h.core.Get("/B");
                h.FireAnswerTimer();
                EXPECT_EQ(h.user.LastCall(), "TransactionFailed Transaction.Test -10006");
                EXPECT_EQ(h.core.Holder(), nullptr);
            } else {
                if (!c.reset) {
                    h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE,
                                        STOPBITS_1, HANDSHAKE_NONE);
                    h.Receive("OK\r\n");
                }
                DialAndLogIn(h, c.reset);
                EXPECT_TRUE(h.core.State().IsRemoteConnected());
                h.core.HangUp();
                EXPECT_EQ(h.line.Last(), "+++");
                for (int i = 0; i < 3; ++i)
                    h.Receive("OK\r\n");
                EXPECT_EQ(h.user.LastCall(), "RemoteDisconnected 0");
                EXPECT_EQ(self.closePorts, 0);
                EXPECT_TRUE(h.core.State().IsLocalConnected());
            }
        }
    }
}

// ---------------------------------------------------------------- device clock

TEST(ConsoleClock, SetTimeIsTrackedAndAdvanced)
{
    Harness h;
    h.Connect();
    _datetime_t t;
    t.Set(10, 0, 0, 1, 3, 2026);
    h.core.SetTime(t);
    bool known = false;
    _datetime_t now;
    std::string zone;
    h.clock.now.Set(12, 1, 30, 15, 12, 2026);  // 90 s later
    h.core.GetDeviceTime(known, now, zone);
    ASSERT_TRUE(known);
    EXPECT_EQ(now.Format("%Y/%m/%d,%H:%M:%S"), "2026/03/01,10:01:30");
    EXPECT_EQ(zone, "+0000");
    h.core.Set("/USER/USER/TimeZone", "+0100");
    h.core.GetDeviceTime(known, now, zone);
    EXPECT_EQ(zone, "+0100");
    h.core.ClosePort();
    h.core.GetDeviceTime(known, now, zone);
    EXPECT_FALSE(known);
}

}  // namespace

namespace {

TEST(ConsoleFaults, RefusedLoginDoesNotSwallowLaterRequests)
{
    Harness h;
    h.Connect();
    h.core.Login(LOGIN_PAP, "adm", "wrong");
    h.Answer("<Error><ErrNo _=\"-2497\"/></Error>");
    EXPECT_FALSE(h.core.State().IsLoggingIn());
    h.core.SetLoginData("adm", "right");
    h.core.GetConfig("USER");
    h.Answer(kErr1098);
    EXPECT_EQ(h.line.names.back(), "Login");  // an automatic login, not a login failure
    h.Answer("<Login/>");
    h.Answer("<GetConfig/>");
    EXPECT_EQ(h.user.calls, (std::vector<std::string>{"LoggedIn -2497", "LoggedIn 0", "ConfigGot 0"}));
}

}  // namespace

namespace {

class FakePorts : public PortSourceIf {
public:
    bool GetDefaultConfig(const std::string& name, uint32_t& subtype) override
    {
        subtype = PST_RS232;
        return name == "COM1" || name == "COM3";
    }
    bool ListSystemPorts(std::vector<std::string>& names) override
    {
        names = {"COM3", "COM30"};
        return true;
    }
};

TEST(ConsoleLine, OpenReopenCloseAndScan)
{
    Harness h;
    FakePorts ports;
    h.core.SetPortSource(&ports);
    h.Begin();
    h.core.ReopenPort(false);  // no port was ever opened
    EXPECT_EQ(h.user.LastCall(), "PortReopened 0 -10005");
    EXPECT_TRUE(h.line.opens.empty());

    h.core.ScanModems();
    EXPECT_EQ(h.line.probes, (std::vector<EComPort>{COM1}));
    h.core.OnProbeResult(COM1, new CIoData("MODEM", 5), true);
    h.core.OnProbeResult(COM3, nullptr, false);
    EXPECT_EQ(h.line.probes, (std::vector<EComPort>{COM1, COM3, static_cast<EComPort>(30)}));
    h.core.OnProbeResult(static_cast<EComPort>(30), nullptr, false);
    EXPECT_EQ(h.user.LastCall(), "ScanFinished 1 3 0");

    h.core.ConnectTcp("device", 2000);
    h.core.ConnectTcp("device", 2000);  // the same link: success, one connection
    h.core.ConnectTcp("other", 2000);
    EXPECT_EQ(h.line.opens, (std::vector<std::string>{"tcp device:2000"}));
    h.core.ScanModems();
    h.core.OpenSerial(COM1, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
    EXPECT_EQ(std::vector<std::string>(h.user.calls.end() - 5, h.user.calls.end()),
              (std::vector<std::string>{"TcpConnected 1 2 0", "TcpConnected 1 2 0", "TcpConnected 0 2 -10010",
                                        "ScanFinished 0 none -10007", "SerialOpened 0 -10010"}));
    h.core.GetConfig("USER");
    h.core.GetConfig("ISP");
    h.core.ClosePort();
    EXPECT_EQ(h.user.LastCall(), "PortClosed 1 0");
    EXPECT_EQ(h.core.QueuedRequests(), 0u);
    EXPECT_TRUE(h.core.State().IsOffline());
    h.core.ClosePort();  // offline: at once
    EXPECT_EQ(h.user.LastCall(), "PortClosed 1 0");
    EXPECT_EQ(h.line.closes, 1);
}

TEST(ConsoleLine, StateChangesReachEveryUserInOrder)
{
    Harness h;
    RecordingUser second;
    h.core.AddUser(&second);
    h.core.AddUser(&h.user);  // registered twice: told twice
    h.Connect();
    EXPECT_EQ(h.user.states.size(), 2u);
    EXPECT_EQ(second.states.size(), 1u);
    EXPECT_TRUE(second.states[0].IsLocalConnected());
}

TEST(ConsoleLine, ModemModeAnswersAndLoneCharacters)
{
    Harness h;
    h.Begin();
    h.core.OpenSerial(COM1, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
    h.core.SendCommand("AT\r");
    h.Receive("O");
    EXPECT_TRUE(h.user.calls.size() == 1);  // only SerialOpened so far
    h.Receive("K\r\n");
    EXPECT_EQ(h.user.LastCall(), "OtherAnswer 0");
    EXPECT_EQ(h.user.texts.back(), "OK\r\n");
}

TEST(ConsoleLine, SecondConnectForTheSameLinkAnswersAtOnce)
{
    Harness h;
    h.Begin();
    h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                        HANDSHAKE_NONE);
    h.Receive("OK\r\n");
    const std::size_t sent = h.line.sent.size();
    h.core.ConnectLocal(COM1, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                        HANDSHAKE_NONE);
    h.core.ConnectLocal(COM2, DEVICEMODE_MODEM, "", "", BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1,
                        HANDSHAKE_NONE);
    EXPECT_EQ(h.line.sent.size(), sent);
    EXPECT_EQ(h.user.calls,
              (std::vector<std::string>{"LocalConnected 1 1 0", "LocalConnected 1 1 0", "LocalConnected 0 1 -10005"}));
}

TEST(ConsoleRemote, HangUpWaitsForTheRequestInFlightAndDisconnectCloses)
{
    ModemHarness h;
    h.core.Dial(LOGIN_PAP, "0123", true, true, "u", "p", "");
    h.Receive("OK\r\n");
    h.Receive("CONNECT\r\n");
    h.Answer("<GetTime/>");
    h.Answer("<Login/>");
    h.core.Reset(RESET_FACTORY, "123456789");
    EXPECT_EQ(h.line.Last(), "[<Reset _=\"Factory\" magic=\"123456789\" ver=\"v\"/>]");
    h.Receive("NO CARRIER <");  // holds '<': not the loss of the carrier
    EXPECT_TRUE(h.core.State().IsRemoteConnected());
    h.core.Get("/A");
    h.core.Disconnect();  // the Get is still queued: the hang-up waits
    EXPECT_NE(h.line.Last(), "+++");
    h.Answer("<Reset/>");
    EXPECT_EQ(h.line.Last(), "+++");
    h.Receive("OK\r\n");
    h.Receive("OK\r\n");
    h.Receive("OK\r\n");
    EXPECT_EQ(h.user.LastCall(), "RemoteDisconnected 0");
    EXPECT_TRUE(h.core.State().IsLocalConnected());
}

TEST(ConsoleClock, DeviceTimeFromGetAnswersAndUserConfig)
{
    Harness h;
    h.Connect();
    h.core.Get("/SYSTEM/TIMES");
    h.Answer("<Get><SYSTEM><TIMES><DATE _=\"2026/07/01\"/><TIME _=\"08:30:00\"/>"
             "<RFC822DATE _=\"Wed, 01 Jul 2026 08:30:00 +0200\"/></TIMES></SYSTEM></Get>");
    bool known = false;
    _datetime_t t;
    std::string zone;
    h.core.GetDeviceTime(known, t, zone);
    ASSERT_TRUE(known);
    EXPECT_EQ(t.Format("%Y/%m/%d,%H:%M:%S"), "2026/07/01,08:30:00");
    EXPECT_EQ(zone, "+0200");
    h.core.Set("/USER/USER/TimeZone", "+010");  // four characters: kept
    EXPECT_EQ(h.core.TimeZone(), "+0200");
    h.core.SetConfig("USER", "<D>\r\n<USER/>\r\n</D>\r\n");  // no TimeZone: emptied
    EXPECT_EQ(h.core.TimeZone(), "");
}

}  // namespace
