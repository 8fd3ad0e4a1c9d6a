// The console's device requests, transparent mode and the monitor's view of
// them, run through the console's own threads against the simulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/simulator/console_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using namespace console_e2e;
using namespace std::chrono_literals;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each request in its own transaction over one TCP link, in an order in which
// every row depends only on the rows above it.
TEST_F(ConsoleEndToEnd, EachRequestReachesItsCallback)
{
    TestWatchdog watchdog("device requests");
    StartDevice(SimConfig());
    ConnectTcp();
    _datetime_t setTime;
    setTime.Set(9, 30, 0, 14, 2, 2026);
    struct Row {
        const char* label;
        std::function<void()> request;
        std::string callback;         // the callback and its code
        std::string text;             // part of the text handed with it, if any
        std::function<void()> check;  // what the console knows afterwards, if anything
    };
    const Row rows[] = {
        {"Set", [&] { console->Set("/USER/USER/TimeZone", "+0200"); }, "Set 0", "", {}},
        {"Set of a read-only value", [&] { console->Set("/SYSTEM/SerialNo", "1"); }, "Set -1885", "", {}},
        {"Reset keeping the configuration", [&] { console->Reset(RESET_KEEP, ""); }, "Reset 0", "", {}},
        {"the configuration survived", [&] { console->Get("/USER/USER/TimeZone"); }, "Got 0", "+0200", {}},
        {"Logout", [&] { console->Logout(); }, "LoggedOut 0", "", {}},
        {"SetTime", [&] { console->SetTime(setTime); }, "TimeSet 0", "",
         [&] {
             bool known = false;
             _datetime_t now;
             std::string zone;
             console->GetDeviceTime(known, now, zone);
             EXPECT_TRUE(known);
             EXPECT_EQ(now.Format("%Y/%m/%d,%H:%M"), "2026/02/14,09:30");
             EXPECT_EQ(zone, "+0200");
         }},
        {"GetTime", [&] { console->GetTime(); }, "TimeGot 0", "", {}},
        {"an event handler",
         [&] {
             console->SetConfig("EVENTS", "<D>\r\n<EventHandler>\r\n <EH1 _=\"on\"/>\r\n</EventHandler>\r\n</D>\r\n");
         },
         "ConfigSet 0",
         "",
         {}},
        {"DoOn of an existing handler", [&] { console->DoOn("EH1", "ignored"); }, "DoneOn 0", "", {}},
        {"DoOn of a missing handler", [&] { console->DoOn("EH9", ""); }, "DoneOn -1899", "", {}},
        {"ReadLog", [&] { console->ReadLog("/LOG/Event", 1, LOGRANGE_LAST_DAYS); }, "LogRead 0", "DoOn EH1", {}},
        {"ReadLog of no log book",
         [&] { console->ReadLog("/LOG/Nothing", 1, LOGRANGE_LAST_DAYS); },
         "LogRead -1889",
         "",
         {}},
        {"ReadLogAll", [&] { console->ReadLogAll("/LOG/Event"); }, "LogRead 0", "Reset Keep", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Ask(row.request, row.callback.substr(0, row.callback.find(' '))), row.callback);
        if (!row.text.empty()) {
            EXPECT_TRUE(Holds(user.LastText(), row.text)) << user.LastText();
        }
        if (row.check)
            row.check();
    }

    // The settings without a callback show in what follows them: the open
    // delay in the pause after opening, the modem lines in the sent result.
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
    console->SetOpenPortDelay(true, 1000);
    EXPECT_EQ(Ask([&] { console->OpenSerial(kPort, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE); },
                  "SerialOpened"),
              "SerialOpened 1 0");
    EXPECT_EQ(clock.Sleeps().back(), 1000u);
    CModemStateData* lines = reinterpret_cast<CModemStateData*>(1);
    console->GetModemState(lines, kPort);
    EXPECT_EQ(lines, nullptr) << "a pseudo-terminal has no modem lines";
    delete lines;
    lines = reinterpret_cast<CModemStateData*>(1);
    console->GetModemState(lines, COM24);
    EXPECT_EQ(lines, nullptr) << "no such port";
    delete lines;
    console->SetOpenPortDelay(false, 1000);  // back to the built-in delay
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
    EXPECT_EQ(Ask([&] { console->OpenSerial(kPort, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE); },
                  "SerialOpened"),
              "SerialOpened 1 0");
    EXPECT_EQ(clock.Sleeps().back(), ConsoleCore::kDefaultOpenPortDelay);
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
}

// Transparent mode: the line is handed over, closed, opened again, and the
// modem behind it answers once the device has left transparent mode.
TEST_F(ConsoleEndToEnd, TransparentModeCycle)
{
    TestWatchdog watchdog("transparent mode");
    StartDevice(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    EXPECT_EQ(Ask(
                  [&] {
                      console->StartTransModePort(DATABITS_8, PARITY_NONE, STOPBITS_1, BAUD_9600, COM2, HANDSHAKE_NONE,
                                                  1, DATABITS_UNDEFINED, PARITY_UNDEFINED, STOPBITS_UNDEFINED);
                  },
                  "TransModeStarted"),
              "TransModeStarted 1 0");
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
    EXPECT_EQ(Ask([&] { console->ReopenPort(false); }, "PortReopened"), "PortReopened 1 0");
    // The device stays transparent until the line has been quiet for the keep
    // time; what it passes through comes back as it was sent.
    bool answered = false;
    for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
        ASSERT_EQ(Ask([&] { console->SendCommand("AT\r"); }, "OtherAnswer"), "OtherAnswer 0");
        answered = Holds(user.LastText(), "OK");
        if (!answered) {
            EXPECT_EQ(user.LastText(), "AT\r");
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
}

// Every notification as one line, in the order the console made them.
class RecordingMonitor : public ZuvoConsoleMonitorIf {
public:
    void OnModemLines(std::string text) override { Add("ModemLines " + text); }
    void OnConnected(bool remote, std::string description) override
    {
        Add(std::string("Connected ") + (remote ? "1 " : "0 ") + description);
    }
    void OnDisconnected() override { Add("Disconnected"); }
    void OnTraffic(bool received, std::string bytes) override { Add((received ? "In " : "Out ") + bytes); }
    void OnTransactionBegin(MLString title) override { Add("Begin " + title.GetKey()); }
    void OnTransactionEnd() override { Add("End"); }
    void OnTransactionConflict(MLString holder, MLString asker) override
    {
        Add("Conflict " + holder.GetKey() + " " + asker.GetKey());
    }
    void OnTransactionTimeout() override { Add("Timeout"); }
    void OnAnswerTimerStarted(int ms) override { Add("TimerStarted " + std::to_string(ms)); }
    void OnAnswerTimerStopped() override { Add("TimerStopped"); }
    void OnTransactionAborted() override { Add("Aborted"); }
    void OnDeviceError(ErrorFrame f) override { Add("DeviceError " + std::to_string(f.ErrNo) + " " + f.ToText()); }
    void OnConsoleError(ErrorFrame f) override { Add("ConsoleError " + std::to_string(f.ErrNo) + " " + f.ToText()); }
    void OnFailure() override { Add("Failure"); }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.clear();
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

bool IsLineEvent(const std::string& e)
{
    for (const char* prefix : {"In ", "Out ", "TimerStarted", "TimerStopped"})
        if (e.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST_F(ConsoleEndToEnd, MonitorSeesEverythingInOrderButThePassword)
{
    TestWatchdog watchdog("monitored session");
    const std::string password = "s3cret-Pw";
    SimConfig config;
    config.device.login = SimLogin::Pap;
    config.device.user = "adm";
    config.device.password = password;
    StartDevice(config);
    RecordingMonitor monitor;
    console->SetMonitor(&monitor);
    // Sent calls overtake posted ones: once a posted request has been
    // answered, the monitor is in place.
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
    monitor.Clear();
    ConnectSerial(DEVICEMODE_ZUXML, "adm", password);
    EXPECT_EQ(Ask([&] { console->Login(LOGIN_PAP, "adm", password); }, "LoggedIn"), "LoggedIn 0");
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Nothing"); }, "Got"), "Got -2196");
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
    console->ClearMonitor();
    const std::vector<std::string> events = monitor.Events();

    for (const std::string& e : events)
        EXPECT_FALSE(Holds(e, password)) << e;
    // The password went out, masked, in the connect's login and in Login.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("Out [<Login", 0) == 0; }),
              2);

    std::vector<std::string> outline;
    for (const std::string& e : events)
        if (!IsLineEvent(e))
            outline.push_back(e.substr(0, e.find(" Error text")));
    EXPECT_EQ(outline,
              (std::vector<std::string>{
                  "Begin Transaction.Test", "Connected 0 COM7: 115200 Baud, 8N1", "End",  // connect
                  "Begin Transaction.Test", "End",                                        // Login
                  "Begin Transaction.Test", "End",                                        // Get
                  "Begin Transaction.Test", "DeviceError -2196", "End",                   // refused Get
                  "Begin Transaction.Test", "Disconnected", "End",                        // close
              }));

    // Inside a request's transaction: the request, its answer timer, then
    // every block of the answer restarting it, and the timer stopped last.
    const auto get = std::find_if(events.begin(), events.end(),
                                  [](const std::string& e) { return e.rfind("Out [<Get ", 0) == 0; });
    ASSERT_NE(get, events.end());
    const auto end = std::find(get, events.end(), "End");
    const std::vector<std::string> request(get, end);
    ASSERT_GE(request.size(), 4u);
    EXPECT_EQ(request[1], "TimerStarted 60000");
    EXPECT_EQ(request[2].rfind("In ", 0), 0u);
    EXPECT_EQ(request.back(), "TimerStopped");
    for (std::size_t i = 2; i + 1 < request.size(); ++i)
        if (request[i].rfind("In ", 0) == 0) {
            EXPECT_EQ(request[i + 1], "TimerStopped");
        }
}

}  // namespace
