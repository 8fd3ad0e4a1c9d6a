// The device console against the simulated device, over a pseudo-terminal
// and over TCP. The console's waits run on a shortened clock.
#include <gtest/gtest.h>

#include <string>

#include "tests/simulator/console_fixture.h"

namespace {

using namespace console_e2e;
using namespace std::chrono_literals;

// Walks one serial connection from ZuXML mode to modem mode and back. A request that works in the
// new mode follows each switch, so a switch that was reported but did not take effect would be
// noticed.
TEST_F(ConsoleEndToEnd, LocalConnectionInZuXmlModeAndBackToModemMode)
{
    StartDevice(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    EXPECT_EQ(Ask([&] { console->GetTime(); }, "TimeGot"), "TimeGot 0");
    EXPECT_EQ(Ask([&] { console->SwitchMode(DEVICEMODE_MODEM); }, "Switched"), "Switched 0");
    // The answer to a plain AT line has no callback of its own kind and arrives as OtherAnswer,
    // with the modem's text in LastText().
    EXPECT_EQ(Ask([&] { console->SendCommand("AT\r"); }, "OtherAnswer"), "OtherAnswer 0");
    EXPECT_NE(user.LastText().find("OK"), std::string::npos);
    EXPECT_EQ(Ask([&] { console->SwitchMode(DEVICEMODE_ZUXML); }, "Switched"), "Switched 0");
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");
    EXPECT_NE(user.LastText().find("2.0.0.0"), std::string::npos);
    // The 1 is the callback's success flag, the 0 its error number.
    EXPECT_EQ(Ask([&] { console->ClosePort(); }, "PortClosed"), "PortClosed 1 0");
}

// The device asks for a login, so the connection is made with the right data; then an explicit
// CHAP login, a request and a PAP login with a wrong password follow.
TEST_F(ConsoleEndToEnd, PapAndChapLogins)
{
    SimConfig config;
    config.device.login = SimLogin::Pap;
    config.device.user = "adm";
    config.device.password = "s3cret";
    StartDevice(config);
    ConnectSerial(DEVICEMODE_ZUXML, "adm", "s3cret");
    EXPECT_EQ(Ask([&] { console->Login(LOGIN_CHAP, "adm", "s3cret"); }, "LoggedIn"), "LoggedIn 0");
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");
    EXPECT_EQ(Ask([&] { console->Login(LOGIN_PAP, "adm", "wrong"); }, "LoggedIn"), "LoggedIn -2497");
    // The remembered data log in by themselves after "authentification required".
    Begin();
    // Hands the console the login data without sending a login request from the test; the Get
    // after it sets off the login.
    console->UploadFinished("adm", "s3cret");
    console->Get("/SYSTEM/Firmware/Version");
    // The order of the two waits is part of the check: Wait() drops the callbacks it passes over,
    // so a Got that came before LoggedIn would be lost and the second wait would time out.
    EXPECT_EQ(user.Wait("LoggedIn"), "LoggedIn 0");
    EXPECT_EQ(user.Wait("Got"), "Got 0");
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
    // The six requests are issued without waiting in between, so the console has to keep them and
    // answer each one; the loop below takes one ConfigSet for each.
    for (const auto& [name, body] : dbs)
        console->SetConfig(name, body);
    for (std::size_t i = 0; i < dbs.size(); ++i)
        EXPECT_EQ(user.Wait("ConfigSet"), "ConfigSet 0");
    End();
    for (const auto& [name, body] : dbs) {
        EXPECT_EQ(Ask([&] { console->GetConfig(name); }, "ConfigGot"), "ConfigGot 0");
        std::string compact = body;
        // The longer pattern has to go first: removing "\r\n" alone would leave the space of the
        // indentation behind. "<USER>\r\n <TimeZone" becomes "<USER><TimeZone". Just one space is
        // removed per line, so the bodies above must not be indented deeper.
        for (const char* junk : {"\r\n ", "\r\n"})
            for (std::size_t at; (at = compact.find(junk)) != std::string::npos;)
                compact.erase(at, std::string(junk).size());
        // The text given to the callback begins with the GetConfig tag but carries no closing one.
        EXPECT_EQ(user.LastText(), "<GetConfig>" + compact) << name;
    }
    bool known = false;
    _datetime_t t;
    std::string zone;
    console->GetDeviceTime(known, t, zone);
    EXPECT_TRUE(known);
    // The zone is the value written with the USER database above.
    EXPECT_EQ(zone, "+0100");
}

TEST_F(ConsoleEndToEnd, DialLoginOnTheRemoteDeviceAndHangUp)
{
    SimConfig config;
    // The login is set for the remote station alone; the local device keeps its default, and Dial
    // brings the data for the far end.
    config.remote.login = SimLogin::Pap;
    config.remote.password = "far";
    StartDevice(config);
    ConnectSerial(DEVICEMODE_MODEM);
    EXPECT_EQ(Ask([&] { console->Dial(LOGIN_PAP, "0123 456", true, true, "adm", "far", ""); }, "RemoteConnected"),
              "RemoteConnected 0");
    EXPECT_EQ(Ask([&] { console->GetTime(); }, "TimeGot"), "TimeGot 0");
    EXPECT_EQ(Ask([&] { console->HangUp(); }, "RemoteDisconnected"), "RemoteDisconnected 0");
    // An answer to AT shows that the local modem is back in command mode after the hang-up.
    EXPECT_EQ(Ask([&] { console->SendCommand("AT\r"); }, "OtherAnswer"), "OtherAnswer 0");
    // Disconnect on a dialled link: hang up, then close the port.
    EXPECT_EQ(Ask([&] { console->Dial(LOGIN_PAP, "0123 456", true, true, "adm", "far", ""); }, "RemoteConnected"),
              "RemoteConnected 0");
    Begin();
    console->Disconnect();
    // One call leads to two callbacks, and waiting in this order makes sure that the link is
    // reported as ended before the port is.
    EXPECT_EQ(user.Wait("RemoteDisconnected"), "RemoteDisconnected 0");
    EXPECT_EQ(user.Wait("PortClosed"), "PortClosed 1 0");
    End();
}

TEST_F(ConsoleEndToEnd, TransparentMode)
{
    StartDevice(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    // The final 0 in the expected text comes from the empty ErrorFrame the fixture adds, as this
    // callback has no error of its own.
    EXPECT_EQ(Ask(
                  [&] {
                      console->StartTransModePort(DATABITS_8, PARITY_NONE, STOPBITS_1, BAUD_9600, COM2, HANDSHAKE_NONE,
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
            // The port is mapped to the simulator's current path on each call, since Connect()
            // also runs again after the link was dropped.
            ASSERT_TRUE(SerialPortMap::Instance().Assign(kPort, sim->PtyPath()));
            ConnectSerial(DEVICEMODE_ZUXML);
        }
    }
    void Fail(const std::string& command, SimFailure kind, const std::string& bytes = std::string())
    {
        SimFailureRule rule;
        rule.command = command;
        // The rule strikes the first matching request; the test repeats each request and expects
        // the repetition to succeed.
        rule.nth = 1;
        rule.kind = kind;
        rule.bytes = bytes;
        sim->Device().AddFailure(rule);
    }
};

TEST_P(ConsoleFailures, EachLeavesTheConsoleUsable)
{
    StartDevice(SimConfig());
    Connect();
    // Has to come before the request that gets no answer, which otherwise would wait for the
    // console's default timeout.
    console->SetTransactionTimeout(4000);  // 200 ms on the test clock

    Fail("GetConfig", SimFailure::NoAnswer);
    EXPECT_EQ(Ask([&] { console->GetConfig("USER"); }, "TransactionFailed"), "TransactionFailed -10006");
    EXPECT_EQ(Ask([&] { console->GetConfig("USER"); }, "ConfigGot"), "ConfigGot 0");

    Fail("Get", SimFailure::Garbage, std::string("\x7f#\xff garbage\r\n[<Get <>]"));
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Firmware/Version"); }, "TransactionFailed"), "TransactionFailed -10016");
    // A good answer now shows that no rest of the garbage was left in the input to spoil the next
    // one.
    EXPECT_EQ(Ask([&] { console->Get("/SYSTEM/Firmware/Version"); }, "Got"), "Got 0");

    Fail("GetTime", SimFailure::Drop);
    Begin();
    console->GetTime();
    // The lost link is reported twice, first as the failure of the running request and then as a
    // closed port. No End() follows: the Begin() inside Connect() must find the console not busy.
    EXPECT_EQ(user.Wait("TransactionFailed"), "TransactionFailed -10015");
    EXPECT_EQ(user.Wait("PortClosed"), "PortClosed 1 0");
    Connect();
    EXPECT_EQ(Ask([&] { console->GetTime(); }, "TimeGot"), "TimeGot 0");
}

INSTANTIATE_TEST_SUITE_P(Links, ConsoleFailures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from each other.
                             return std::string(info.param ? "Tcp" : "PseudoTerminal");
                         });

}  // namespace
