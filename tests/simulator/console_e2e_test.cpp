// The device console against the simulated device, over a pseudo-terminal
// and over TCP. The console's waits run on a shortened clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "console/zuvoconsole.h"
#include "platform/portlist.h"
#include "simulator/devicesimulator.h"
#include "tests/support/consolesim.h"

namespace {

using namespace std::chrono_literals;

// Every callback as one line of text, handed to the test thread.
class WaitingUser : public ZuvoConsoleUserAdaptor<0> {
public:
    // The next callback whose text starts with `prefix` (earlier ones are
    // dropped); "timeout" when none comes in time.
    std::string Wait(const std::string& prefix, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> lock(m);
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (!calls.empty()) {
                std::string c = calls.front();
                calls.pop_front();
                if (c.rfind(prefix, 0) == 0)
                    return c;
            }
            if (cv.wait_until(lock, until) == std::cv_status::timeout && calls.empty())
                return "timeout waiting for " + prefix;
        }
    }
    std::string LastText()
    {
        std::lock_guard<std::mutex> lock(m);
        return text;
    }

    void OnTransactionFailed(MLString, ErrorFrame f) override { Add("TransactionFailed", f); }
    void OnLocalConnected(bool ok, EComPort, EBaudRate, EDeviceMode mode, ErrorFrame f) override
    {
        Add(std::string("LocalConnected ") + (ok ? "1 " : "0 ") + std::to_string(mode), f);
    }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("TcpConnected ") + (ok ? "1" : "0"), f);
    }
    void OnPortClosed(bool ok, ErrorFrame f) override { Add(std::string("PortClosed ") + (ok ? "1" : "0"), f); }
    void OnSwitched(ErrorFrame f) override { Add("Switched", f); }
    void OnLoggedIn(ErrorFrame f) override { Add("LoggedIn", f); }
    void OnTimeGot(_datetime_t, ErrorFrame f) override { Add("TimeGot", f); }
    void OnRemoteConnected(ErrorFrame f) override { Add("RemoteConnected", f); }
    void OnRemoteDisconnected(ErrorFrame f) override { Add("RemoteDisconnected", f); }
    void OnTransModeStarted(bool ok, EComPort, EBaudRate) override
    {
        Add(std::string("TransModeStarted ") + (ok ? "1" : "0"), ErrorFrame());
    }
    void OnConfigSet(ErrorFrame f) override { Add("ConfigSet", f); }
    void OnConfigGot(std::string t, ErrorFrame f) override { Add("ConfigGot", f, t); }
    void OnGot(std::string t, ErrorFrame f) override { Add("Got", f, t); }
    void OnSet(ErrorFrame f) override { Add("Set", f); }
    void OnOtherAnswer(std::string t, ErrorFrame f) override { Add("OtherAnswer", f, t); }

private:
    void Add(const std::string& call, const ErrorFrame& f, const std::string& t = std::string())
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(call + " " + std::to_string(f.ErrNo));
        text = t;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> calls;
    std::string text;
};

constexpr EComPort kPort = COM7;

class ConsoleEndToEnd : public ConsoleSimTest<WaitingUser> {
protected:
    void StartDevice(SimConfig config)
    {
        config.timing.dialDelayMs = 10;
        config.timing.guardMs = 20;
        config.timing.splitPauseMs = 20;
        config.timing.keepUnitMs = 10;
        StartConsole(std::move(config), [](AsyncCommThread& io) { io.SetReadInterval(20); });
        ASSERT_TRUE(SerialPortMap::Instance().Assign(kPort, m_sim->PtyPath()));
    }
    void TearDown() override
    {
        ConsoleSimTest::TearDown();
        SerialPortMap::Instance().Assign(kPort, "");
    }
    void ConnectSerial(EDeviceMode mode, const std::string& u = "", const std::string& p = "")
    {
        Begin();
        m_console->ConnectLocal(kPort, mode, u, p, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        EXPECT_EQ(m_user.Wait("LocalConnected"), "LocalConnected 1 " + std::to_string(mode) + " 0");
        End();
    }
    void ConnectTcp()
    {
        Begin();
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        EXPECT_EQ(m_user.Wait("TcpConnected"), "TcpConnected 1 0");
        End();
    }
    // One request in its own transaction; the callback's text.
    std::string Ask(const std::function<void()>& request, const std::string& callback)
    {
        Begin();
        request();
        const std::string got = m_user.Wait(callback);
        End();
        return got;
    }

};

TEST_F(ConsoleEndToEnd, LocalConnectionInZuXmlModeAndBackToModemMode)
{
    StartDevice(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    EXPECT_EQ(Ask([&] { m_console->GetTime(); }, "TimeGot"), "TimeGot 0");
    EXPECT_EQ(Ask([&] { m_console->SwitchMode(DEVICEMODE_MODEM); }, "Switched"), "Switched 0");
    EXPECT_EQ(Ask([&] { m_console->SendCommand("AT\r"); }, "OtherAnswer"), "OtherAnswer 0");
    EXPECT_NE(m_user.LastText().find("OK"), std::string::npos);
    EXPECT_EQ(Ask([&] { m_console->SwitchMode(DEVICEMODE_ZUXML); }, "Switched"), "Switched 0");
    EXPECT_EQ(Ask([&] { m_console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");
    EXPECT_NE(m_user.LastText().find("2.0.0.0"), std::string::npos);
    EXPECT_EQ(Ask([&] { m_console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
}

TEST_F(ConsoleEndToEnd, PapAndChapLogins)
{
    SimConfig config;
    config.device.login = SimLogin::Pap;
    config.device.user = "adm";
    config.device.password = "s3cret";
    StartDevice(config);
    ConnectSerial(DEVICEMODE_ZUXML, "adm", "s3cret");
    EXPECT_EQ(Ask([&] { m_console->Login(LOGIN_CHAP, "adm", "s3cret"); }, "LoggedIn"), "LoggedIn 0");
    EXPECT_EQ(Ask([&] { m_console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");
    EXPECT_EQ(Ask([&] { m_console->Login(LOGIN_PAP, "adm", "wrong"); }, "LoggedIn"), "LoggedIn -2497");
    // The remembered data log in by themselves after "authentification required".
    Begin();
    m_console->UploadFinished("adm", "s3cret");
    m_console->Get("/SYSTEM/Firmware/Version");
    EXPECT_EQ(m_user.Wait("LoggedIn"), "LoggedIn 0");
    EXPECT_EQ(m_user.Wait("Got"), "Got 0");
    End();
}

TEST_F(ConsoleEndToEnd, AllSixDatabasesWrittenAndReadBack)
{
    StartDevice(SimConfig());
    ConnectTcp();
    const std::vector<std::pair<std::string, std::string>> dbs = {
        {"USER", "<D>\r\n<USER>\r\n <TimeZone _=\"+0100\"/>\r\n</USER>\r\n</D>\r\n"},
        {"ISP", "<D>\r\n<ISP _=\"x\"/>\r\n</D>\r\n"},
        {"TEMPLATE", "<D>\r\n<UserTemplates>\r\n <T1 _=\"&lt;text&gt;\"/>\r\n</UserTemplates>\r\n</D>\r\n"},
        {"LOG", "<D>\r\n<EventLogging _=\"1\"/>\r\n</D>\r\n"},
        {"EVENTS", "<D>\r\n<EventHandler>\r\n <EH1 _=\"on\"/>\r\n</EventHandler>\r\n</D>\r\n"},
        {"PROCCFG", "<D>\r\n<ProcessVars>\r\n <V1 _=\"0\"/>\r\n</ProcessVars>\r\n</D>\r\n"},
    };
    Begin();
    for (const auto& [name, body] : dbs)
        m_console->SetConfig(name, body);
    for (std::size_t i = 0; i < dbs.size(); ++i)
        EXPECT_EQ(m_user.Wait("ConfigSet"), "ConfigSet 0");
    End();
    for (const auto& [name, body] : dbs) {
        EXPECT_EQ(Ask([&] { m_console->GetConfig(name); }, "ConfigGot"), "ConfigGot 0");
        std::string compact = body;
        for (const char* junk : {"\r\n ", "\r\n"})
            for (std::size_t at; (at = compact.find(junk)) != std::string::npos;)
                compact.erase(at, std::string(junk).size());
        EXPECT_EQ(m_user.LastText(), "<GetConfig>" + compact) << name;
    }
    bool known = false;
    _datetime_t t;
    std::string zone;
    m_console->GetDeviceTime(known, t, zone);
    EXPECT_TRUE(known);
    EXPECT_EQ(zone, "+0100");
}

TEST_F(ConsoleEndToEnd, DialLoginOnTheRemoteDeviceAndHangUp)
{
    SimConfig config;
    config.remote.login = SimLogin::Pap;
    config.remote.password = "far";
    StartDevice(config);
    ConnectSerial(DEVICEMODE_MODEM);
    EXPECT_EQ(Ask([&] { m_console->Dial(LOGIN_PAP, "0123 456", true, true, "adm", "far", ""); }, "RemoteConnected"),
              "RemoteConnected 0");
    EXPECT_EQ(Ask([&] { m_console->GetTime(); }, "TimeGot"), "TimeGot 0");
    EXPECT_EQ(Ask([&] { m_console->HangUp(); }, "RemoteDisconnected"), "RemoteDisconnected 0");
    EXPECT_EQ(Ask([&] { m_console->SendCommand("AT\r"); }, "OtherAnswer"), "OtherAnswer 0");
    // Disconnect on a dialled link: hang up, then close the port.
    EXPECT_EQ(Ask([&] { m_console->Dial(LOGIN_PAP, "0123 456", true, true, "adm", "far", ""); }, "RemoteConnected"),
              "RemoteConnected 0");
    Begin();
    m_console->Disconnect();
    EXPECT_EQ(m_user.Wait("RemoteDisconnected"), "RemoteDisconnected 0");
    EXPECT_EQ(m_user.Wait("PortClosed"), "PortClosed 1 0");
    End();
}

TEST_F(ConsoleEndToEnd, TransparentMode)
{
    StartDevice(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    EXPECT_EQ(Ask([&] {
                  m_console->StartTransModePort(DATABITS_8, PARITY_NONE, STOPBITS_1, BAUD_9600, COM2, HANDSHAKE_NONE,
                                              1, DATABITS_UNDEFINED, PARITY_UNDEFINED, STOPBITS_UNDEFINED);
              },
              "TransModeStarted"),
              "TransModeStarted 1 0");
}

// Each failure ends its transaction with its code and leaves the console
// ready for the next one, over TCP and over the pseudo-terminal.
class ConsoleFailures : public ConsoleEndToEnd, public ::testing::WithParamInterface<bool> {
protected:
    void Connect()
    {
        if (GetParam()) {
            ConnectTcp();
        } else {
            ASSERT_TRUE(SerialPortMap::Instance().Assign(kPort, m_sim->PtyPath()));
            ConnectSerial(DEVICEMODE_ZUXML);
        }
    }
    void Fail(const std::string& command, SimFailure kind, const std::string& bytes = std::string())
    {
        SimFailureRule rule;
        rule.command = command;
        rule.nth = 1;
        rule.kind = kind;
        rule.bytes = bytes;
        m_sim->Device().AddFailure(rule);
    }
};

TEST_P(ConsoleFailures, EachLeavesTheConsoleUsable)
{
    StartDevice(SimConfig());
    Connect();
    m_console->SetTransactionTimeout(4000);  // 200 ms on the test clock

    Fail("GetConfig", SimFailure::NoAnswer);
    EXPECT_EQ(Ask([&] { m_console->GetConfig("USER"); }, "TransactionFailed"), "TransactionFailed -10006");
    EXPECT_EQ(Ask([&] { m_console->GetConfig("USER"); }, "ConfigGot"), "ConfigGot 0");

    Fail("Get", SimFailure::Garbage, std::string("\x7f#\xff garbage\r\n[<Get <>]"));
    EXPECT_EQ(Ask([&] { m_console->Get("/SYSTEM/Firmware/Version"); }, "TransactionFailed"),
              "TransactionFailed -10016");
    EXPECT_EQ(Ask([&] { m_console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");

    Fail("GetTime", SimFailure::Drop);
    Begin();
    m_console->GetTime();
    EXPECT_EQ(m_user.Wait("TransactionFailed"), "TransactionFailed -10015");
    EXPECT_EQ(m_user.Wait("PortClosed"), "PortClosed 1 0");
    Connect();
    EXPECT_EQ(Ask([&] { m_console->GetTime(); }, "TimeGot"), "TimeGot 0");
}

INSTANTIATE_TEST_SUITE_P(Links, ConsoleFailures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Tcp" : "PseudoTerminal");
                         });

}  // namespace
