// The connection procedures end to end: the module drives its real console
// against the simulated device for each connection kind and device answer;
// what reached the device, the transactions, the boxes shown and the
// connection reports are checked.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "modules/project/connectionsmodule.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/consolesim.h"
#include "tests/support/hangguard.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/moduleharness.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

using projecttest::kPort;

using ConnectionsTest = projecttest::ConnectionsWiring;

// How long a scenario's step may take on a busy machine.
constexpr auto kStepBound = kHangGuard;

// Password the simulated stations are set up with and the form supplies. Play() searches the
// monitor's text and the form log for this exact string, so it must not be a word that occurs
// there for another reason.
const char* const kPassword = "s3cret";

// Whether `expected` appears in `all` in this order (other entries between).
bool InOrder(const std::vector<std::string>& all, const std::vector<std::string>& expected)
{
    // Index of the first expected entry not found yet. One line of `all` advances it by at most
    // one, so an entry listed twice needs two matching lines. The match is by prefix: "pty AT&D0
    // X3 DT" is met by "pty AT&D0 X3 DT0123".
    std::size_t next = 0;
    for (const std::string& line : all) {
        if (next < expected.size() && line.rfind(expected[next], 0) == 0)
            ++next;
    }
    // True as well for an empty `expected`, so a scenario that lists no requests checks nothing
    // here.
    return next == expected.size();
}

// Puts each entry on an indented line of its own, for the message of a failed check.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += "  " + l + "\n";
    return s;
}

// One connection attempt and all it must lead to. The rows are filled by position, so a new field
// belongs at the end with a default, as `contents` has; anywhere else it shifts the values of
// every row.
struct Scenario {
    const char* label;
    // Changes the simulator's configuration before it starts; nullptr keeps the default device.
    std::function<void(SimConfig&)> device;
    std::vector<std::pair<std::string, std::string>> form;  // set in this order
    // The complete list of titles, compared for equality. Its size also tells Play() how many
    // transactions to wait for.
    std::vector<std::string> transactions;
    std::vector<std::string> boxes;
    // Must be even: Play() expects half of it from each user, so 2 means one report each, and an
    // odd value would lose its remainder in the division.
    int connected;  // reports to the two connection users together
    const char* finalState;
    std::vector<std::string> requests;  // reached the device in this order ("link command" prefixes)
    // Each entry is a prefix too, so a bare "pty" says that no request at all came over that link.
    std::vector<std::string> absent;    // never reached the device
    // The first string is the whole "link command", not a prefix; the second is searched for
    // anywhere in that request's bytes.
    std::vector<std::pair<std::string, std::string>> contents = {};  // a request's bytes hold the text
};

// The scenarios end in what the device answered, never in a time-out: the
// console keeps the program's own time-outs, so a device slowed by a busy
// machine still answers within them.
class ConnectionScenarios : public ConnectionsTest {
protected:
    // Holds for the whole test unless the test changes it: the abort test shortens the time-outs
    // later, on this same clock.
    ConnectionScenarios() { clock.KeepTimeouts(); }

    // Runs one scenario from a fresh start to its final state and leaves the module there, so a
    // test can go on from the link that Play() brought up. Titles, boxes and reports are compared
    // as totals, which relies on Restart() beginning them anew.
    void Play(const Scenario& s)
    {
        SCOPED_TRACE(s.label);
        SimConfig config;
        if (s.device)
            s.device(config);
        Restart(config);
        module->Activate();  // lists the ports: COM7 is the device
        Sync();
        // The simulator's TCP port is known once it runs: "@tcp" stands for
        // it, "@tcp+n" for it plus n.
        for (auto [id, value] : s.form) {
            // `value` is a copy, so the scenario keeps its "@tcp" and can be played again against
            // another port. With a listener on 50000, "@tcp" gives 50000 and "@tcp+65536" gives
            // 115536: substr(5) skips "@tcp+" and leaves the number. Cut to 16 bits, 115536 would
            // be 50000 again, so that row fails if the module truncates the port instead of
            // refusing it.
            if (value.rfind("@tcp", 0) == 0)
                value = std::to_string(sim->TcpPort() + (value.size() > 5 ? std::stoi(value.substr(5)) : 0));
            Set(id, value);
        }
        Task("ConnectionConnect");
        // The state alone is not enough to wait for, since "offline" is also where a failing
        // scenario begins. Boxes and reports are awaited as lower bounds; the equality checks
        // below catch any surplus. The result is kept rather than asserted at once, so that after
        // a time-out the comparisons still show what was missing.
        const bool settled = WaitUntil(
            [&] {
                return monitor->Settled(s.transactions.size()) && view->Boxes().size() >= s.boxes.size()
                    && Connected() >= s.connected && State() == s.finalState;
            },
            kStepBound);
        Sync();
        EXPECT_TRUE(settled);
        EXPECT_EQ(monitor->Titles(), s.transactions);
        EXPECT_EQ(view->BoxKeys(), s.boxes);
        // The two users are checked apart, because a sum of 2 could also come from one user told
        // twice.
        EXPECT_EQ(projectUser.connected, s.connected / 2);
        EXPECT_EQ(deviceUser.connected, s.connected / 2);
        EXPECT_EQ(State(), s.finalState);
        const std::vector<std::string> requests = Requests();
        EXPECT_TRUE(InOrder(requests, s.requests)) << Joined(requests);
        // A list of one entry turns InOrder() into a plain search for a line with that prefix.
        for (const std::string& line : s.absent)
            EXPECT_FALSE(InOrder(requests, {line})) << line << "\n" << Joined(requests);
        // Entries are checked independently of each other: two texts for the same request may be
        // met by different requests of that name, and their order does not matter.
        for (const auto& [request, text] : s.contents) {
            bool found = false;
            for (const SimRequest& r : sim->Recorder().All()) {
                if (r.link + " " + r.command == request && r.bytes.find(text) != std::string::npos)
                    found = true;
            }
            EXPECT_TRUE(found) << request << " with " << text;
        }
        // The password reached the device but was never shown or logged.
        EXPECT_EQ(monitor->Sent().find(kPassword), std::string::npos);
        EXPECT_EQ(monitor->Received().find(kPassword), std::string::npos);
        for (const std::string& line : view->form.Log())
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
};

// Makes the station on the local port ask for a password; its login shows up as "pty Login".
void DevicePassword(SimConfig& c)
{
    c.device.login = SimLogin::Pap;
    c.device.password = kPassword;
}
// The same for the station at the far end of a dialled link, whose login shows up as "remote
// Login". The local device still asks for nothing, so dialling itself gets through.
void RemotePassword(SimConfig& c)
{
    c.remote.login = SimLogin::Pap;
    c.remote.password = kPassword;
}

// Title lists shared by the scenarios. They stand above kLocal, kDial and kTcp, which copy them
// during static initialization: within one source file that runs in order of definition, so moving
// them below would copy empty vectors.
const std::vector<std::string> kConnecting = {"Transaction.Connecting"};
const std::vector<std::string> kDialled = {"Transaction.Connecting", "Transaction.RemoteConnect"};
// A hang-up adds two transactions to those of the dial: one for the remote link, then one for the
// local port.
const std::vector<std::string> kDialledAndHungUp = {"Transaction.Connecting", "Transaction.RemoteConnect",
                                                    "Transaction.RemoteDisconnect", "Transaction.DisconnectLocal"};

TEST_F(ConnectionScenarios, EveryKindAgainstTheDevice)
{
    // All rows share this one limit, so each row added uses up part of the same 240 s.
    TestWatchdog dog("connection scenarios", 240s);
    // Rows that look alike differ on purpose. With no password given, Login is not sent; with a
    // wrong one it is sent and refused. For a dialled link these two end in different boxes,
    // though both hang up. A refused user name instead leaves the link "connected" without a
    // report to either user. In transparent mode the local kind sends the form's 7 data bits and
    // parity 2 as "7E1", while the dialled kind sends "8N1" in spite of the same form values.
    const Scenario scenarios[] = {
        {"local", nullptr, {}, kConnecting, {}, 2, "connected", {"pty AT+TMODE=\"ZuXMLMode\"", "pty GetTime"}, {}},
        {"local with the device's password",
         DevicePassword,
         {{"ConnectionAuthPass", kPassword}},
         kConnecting,
         {},
         2,
         "connected",
         {"pty GetTime", "pty Login"},
         {}},
        {"local, the password refused",
         DevicePassword,
         {{"ConnectionAuthPass", "wrong"}},
         kConnecting,
         {"LoginFailureLocal"},
         0,
         "offline",
         {"pty GetTime", "pty Login"},
         {}},
        {"local, no password for a device that asks",
         DevicePassword,
         {},
         kConnecting,
         {"LoginFailureLocal"},
         0,
         "offline",
         {"pty GetTime"},
         {"pty Login"}},
        {"local, a port that cannot be opened",
         nullptr,
         {{"ConnectionModemLocal", "9"}},
         kConnecting,
         {"CouldNotOpenPort"},
         0,
         "offline",
         {},
         {"pty"}},
        {"dialled, CONNECT",
         nullptr,
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}},
         kDialled,
         {},
         2,
         "connected",
         {"pty AT+TMODE=\"ModemMode\"", "pty AT&F", "pty AT&D0 X3 DT0123", "remote GetTime"},
         {}},
        {"dialled, BUSY",
         [](SimConfig& c) { c.dialPlan["0123"] = SimDialResult::Busy; },
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}},
         kDialled,
         {"RemoteConnect.ConnectionFailure"},
         0,
         "offline",
         {"pty AT&D0 X3 DT0123"},
         {"remote"}},
        {"dialled, the device asks for a password and none is given",
         RemotePassword,
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}},
         kDialledAndHungUp,
         {"LoginFailureRemote"},
         0,
         "offline",
         {"pty AT&D0 X3 DT0123", "remote GetTime", "pty +++", "pty ATH"},
         {"remote Login"}},
        {"dialled with the device's password",
         RemotePassword,
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}, {"ConnectionAuthPass", kPassword}},
         kDialled,
         {},
         2,
         "connected",
         {"pty AT&D0 X3 DT0123", "remote GetTime", "remote Login"},
         {"pty ATH"}},
        {"dialled, the password refused",
         RemotePassword,
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}, {"ConnectionAuthPass", "wrong"}},
         kDialledAndHungUp,
         {"RemoteConnect.ConnectionFailure"},
         0,
         "offline",
         {"pty AT&D0 X3 DT0123", "remote Login", "pty +++", "pty ATH"},
         {}},
        {"dialled without a number",
         nullptr,
         {{"ConnectionType", "Remote"}},
         {},
         {"RemoteConnect.NoPhoneNumber"},
         0,
         "offline",
         {},
         {"pty"}},
        {"dialled, a user the device refuses",
         RemotePassword,
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}, {"ConnectionAuthUser", "admin"}},
         {"Transaction.Connecting", "Transaction.RemoteConnect", "Transaction.Login"},
         {"LoginFailureRemote"},
         0,
         "connected",
         {"pty AT&D0 X3 DT0123", "remote GetTime", "remote Login"},
         {}},
        {"TCP",
         nullptr,
         {{"ConnectionType", "IP"}, {"ConnectionIPAdress", "127.0.0.1"}, {"ConnectionIPPort", "@tcp"}},
         kConnecting,
         {},
         2,
         "connected",
         {},
         {"pty"}},
        {"TCP, nobody listening",
         nullptr,
         {{"ConnectionType", "IP"}, {"ConnectionIPAdress", "127.0.0.1"}, {"ConnectionIPPort", "1"}},
         kConnecting,
         {"PortOpenFailure"},
         0,
         "offline",
         {},
         {"tcp"}},
        {"TCP, an address of three numbers",
         nullptr,
         {{"ConnectionType", "IP"}, {"ConnectionIPAdress", "127.0.1."}, {"ConnectionIPPort", "@tcp"}},
         {},
         {"IPConnect.WrongIPAdressFormat"},
         0,
         "offline",
         {},
         {"tcp"}},
        {"TCP, a port beyond 16 bits",
         nullptr,
         {{"ConnectionType", "IP"}, {"ConnectionIPAdress", "127.0.0.1"}, {"ConnectionIPPort", "@tcp+65536"}},
         {},
         {"IPConnect.WrongIPAdressFormat"},
         0,
         "offline",
         {},
         {"tcp"}},
        {"transparent, local",
         nullptr,
         {{"ConnectionType", "TransmodeLocal"},
          {"ConnectionDataBitsTransmode", "7"},
          {"ConnectionParityTransmode", "2"},
          {"ConnectionKeeptimeTransmode", "15"}},
         {"Transaction.Connecting", "Transaction.TransMode"},
         {"TransModeLocalRunning"},
         0,
         "offline",
         {"pty GetTime", "pty TransMode"},
         {},
         {{"pty TransMode", "format=\"7E1\""}, {"pty TransMode", "local=\"7E1\""}, {"pty TransMode", "keep=\"15s\""}}},
        {"transparent, local, the password refused",
         DevicePassword,
         {{"ConnectionType", "TransmodeLocal"}, {"ConnectionAuthPass", "wrong"}},
         kConnecting,
         {"LoginFailureLocal"},
         0,
         "offline",
         {"pty GetTime", "pty Login"},
         {"pty TransMode"}},
        {"transparent through a dialled link without a number",
         nullptr,
         {{"ConnectionType", "TransmodeRemote"}},
         {},
         {"RemoteConnect.NoPhoneNumber"},
         0,
         "offline",
         {},
         {"pty"}},
        {"transparent through a dialled link, the device asks for a password and none is given",
         RemotePassword,
         {{"ConnectionType", "TransmodeRemote"}, {"ConnectionPhoneNumber", "0123"}},
         kDialledAndHungUp,
         {"LoginFailureRemote"},
         0,
         "offline",
         {"pty AT&D0 X3 DT0123", "remote GetTime", "pty +++", "pty ATH"},
         {"remote Login", "remote TransMode"}},
        {"transparent through a dialled link: terminate, reopen, hang up",
         nullptr,
         {{"ConnectionType", "TransmodeRemote"},
          {"ConnectionPhoneNumber", "0123"},
          {"ConnectionDataBitsTransmode", "7"},
          {"ConnectionParityTransmode", "2"}},
         {"Transaction.Connecting", "Transaction.RemoteConnect", "Transaction.TransMode",
          "Transaction.TransModeTermination", "Transaction.RemoteDisconnect", "Transaction.DisconnectLocal"},
         {"TransModeTermination"},
         0,
         "offline",
         {"pty AT&D0 X3 DT0123", "remote TransMode", "pty +++", "pty ATH"},
         {},
         {{"remote TransMode", "format=\"8N1\""}, {"remote TransMode", "com=\"COM2\""}}},
    };
    // Each Play() restarts the module, so the rows do not build on each other and their order is
    // free.
    for (const Scenario& s : scenarios)
        Play(s);
}

// Another module's console user.
class OtherUser : public ZuvoConsoleUserAdaptor<1> {
public:
    // Only counts. The adaptor supplies the other callbacks, so this user can hold the console
    // without reacting to anything else.
    void OnTransactionFailed(MLString, ErrorFrame) override { ++failed; }
    // Atomic because the test polls it in WaitUntil() while the console may be reporting the
    // failure.
    std::atomic<int> failed{0};
};

// The three links that other tests build on. Play() checks them in full each time, so those tests
// start from a link known to be up.
const Scenario kLocal = {"local", nullptr, {}, kConnecting, {}, 2, "connected", {"pty GetTime"}, {}};
const Scenario kDial = {"dialled",
                        nullptr,
                        {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}},
                        kDialled,
                        {},
                        2,
                        "connected",
                        {"remote GetTime"},
                        {}};
// No requests are listed, so nothing is checked about what the device received. The port is looked
// up anew at each Play().
const Scenario kTcp = {
    "TCP",       nullptr, {{"ConnectionType", "IP"}, {"ConnectionIPAdress", "127.0.0.1"}, {"ConnectionIPPort", "@tcp"}},
    kConnecting, {},      2,
    "connected", {},      {}};

// A device that answers late, as a busy machine makes it: every answer
// comes 400 ms after its request, a tenth of the 4000 ms a connection step
// may wait. Each kind still connects and nothing is reported as failed.
TEST_F(ConnectionScenarios, ADeviceThatAnswersLateStillConnects)
{
    TestWatchdog dog("late answers");
    // Replaces the station's whole failure list. The rule names no command, so it is not limited
    // to one request. Login settings are left alone, which is why it combines with
    // DevicePassword() below.
    auto late = [](SimStationConfig& station) {
        SimFailureRule rule;
        rule.kind = SimFailure::Slow;
        rule.delayMs = 400;
        station.failures = {rule};
    };
    // The lambdas hold `late` by reference, so these scenarios must not outlive this function.
    const Scenario scenarios[] = {
        {"local", [&](SimConfig& c) { late(c.device); }, {}, kConnecting, {}, 2, "connected", {"pty GetTime"}, {}},
        {"local with the device's password",
         [&](SimConfig& c) {
             DevicePassword(c);
             late(c.device);
         },
         {{"ConnectionAuthPass", kPassword}},
         kConnecting,
         {},
         2,
         "connected",
         {"pty GetTime", "pty Login"},
         {}},
        {"dialled",
         [&](SimConfig& c) {
             // Both stations are slowed: the local one answers up to the dial, the remote one from
             // GetTime on.
             late(c.device);
             late(c.remote);
         },
         {{"ConnectionType", "Remote"}, {"ConnectionPhoneNumber", "0123"}},
         kDialled,
         {},
         2,
         "connected",
         {"pty AT&D0 X3 DT0123", "remote GetTime"},
         {}},
    };
    for (const Scenario& s : scenarios)
        Play(s);
}

TEST_F(ConnectionScenarios, DisconnectByKind)
{
    TestWatchdog dog("disconnect");
    // `up` points to one of the file's constants, and `down` holds only what the disconnect adds
    // to that scenario's transactions.
    const struct Case {
        const Scenario* up;
        std::vector<std::string> down;  // the transactions of the disconnect
        std::vector<std::string> requests;
    } cases[] = {
        {&kLocal, {"Transaction.DisconnectLocal"}, {}},
        {&kTcp, {"Transaction.DisconnectLocal"}, {}},
        {&kDial, {"Transaction.RemoteDisconnect", "Transaction.DisconnectLocal"}, {"pty +++", "pty ATH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.up->label);
        // Leaves the link up, with all checks of the connect already made.
        Play(*c.up);
        ASSERT_TRUE(view->form.Shown("DisconnectButton"));
        Task("ConnectionDisconnect");
        // The monitor goes on collecting since the restart in Play(), so the expected list is the
        // connect's titles followed by the disconnect's. For kDial that is 2 + 2 = 4 titles, and
        // waiting for fewer could end before the local port is closed.
        std::vector<std::string> titles = c.up->transactions;
        titles.insert(titles.end(), c.down.begin(), c.down.end());
        EXPECT_TRUE(WaitUntil([&] { return monitor->Settled(titles.size()) && State() == "offline"; }));
        EXPECT_EQ(monitor->Titles(), titles);
        // Says something only for the dialled link, the one case that lists requests: the escape
        // "+++" must come before the hang-up ATH.
        EXPECT_TRUE(InOrder(Requests(), c.requests)) << Joined(Requests());
        EXPECT_TRUE(view->form.Shown("ConnectButton"));
        EXPECT_FALSE(view->form.Shown("DisconnectButton"));
        EXPECT_TRUE(view->BoxKeys().empty());
    }
}

TEST_F(ConnectionScenarios, AbortHangsUpADialAndIsIgnoredOtherwise)
{
    TestWatchdog dog("abort");
    // Idle: nothing happens.
    Restart();
    Task("ConnectionAbort");
    EXPECT_TRUE(monitor->Titles().empty());
    // A local link is not a dial: it stays up.
    Play(kLocal);
    Task("ConnectionAbort");
    Sync();
    // Still the single title of the connect: an abort that started a hang-up would have added to
    // it.
    EXPECT_EQ(monitor->Titles(), kConnecting);
    EXPECT_EQ(State(), "connected");

    // The device never answers the dial line: abort while it waits. Its
    // silence goes on through the hang-up, which only the time-out of the
    // hang-up's first line ends: that time-out is shortened once the dial
    // line is out.
    SimConfig config;
    // The rule spells the command "ATD0123", while Requests() lists the dial line as "pty AT&D0 X3
    // DT0123"; the two spellings are not interchangeable.
    SimFailureRule silent;
    silent.command = "ATD0123";
    silent.kind = SimFailure::NoAnswer;
    config.device.failures = {silent};
    Restart(config);
    module->Activate();
    Sync();
    Set("ConnectionType", "Remote");
    Set("ConnectionPhoneNumber", "0123");
    Task("ConnectionConnect");
    // Asserted, because the rest makes sense only during a waiting dial. The button alone does not
    // show that the dial line has gone out, so the request is awaited too.
    ASSERT_TRUE(WaitUntil([&] { return view->form.Shown("AbortButton") && InOrder(Requests(), {"pty AT&D0 X3 DT"}); },
                          kStepBound));
    // Must stay behind the wait above. Shortened earlier, the time-outs could end the unanswered
    // dial by themselves, and the test would no longer show that the abort did it.
    clock.ShortenTimeouts();
    Task("ConnectionAbort");
    const std::vector<std::string> titles = {"Transaction.Connecting", "Transaction.RemoteConnect",
                                             "Transaction.RemoteDisconnect", "Transaction.DisconnectLocal"};
    // Settled() with all four titles keeps the check from running between the remote hang-up and
    // the closing of the local port.
    EXPECT_TRUE(WaitUntil([&] { return monitor->Settled(titles.size()) && State() == "offline"; }, kStepBound));
    EXPECT_EQ(monitor->Titles(), titles);
    const std::string sent = monitor->Sent();
    // Searches for "+++" only from the dial onwards, so one sent earlier does not count. If
    // "DT0123" is missing, the inner find gives npos, the outer search finds nothing either, and
    // the check fails as it should.
    EXPECT_NE(sent.find("+++", sent.find("DT0123")), std::string::npos) << sent;
    EXPECT_EQ(Connected(), 0);
    EXPECT_TRUE(view->BoxKeys().empty());
    EXPECT_FALSE(view->form.Shown("AbortButton"));
}

// A lost carrier ends the dialled link: the console closes the port, and the
// module offers a new connection, whoever held the console.
TEST_F(ConnectionScenarios, LostCarrierEndsTheDialledLink)
{
    TestWatchdog dog("carrier lost");
    Play(kDial);
    // Added to the running simulator, since a restart would end the link the test needs. The rule
    // is tied to GetConfig, so nothing happens until the request below is sent.
    SimFailureRule drop;
    drop.command = "GetConfig";
    drop.nth = 1;
    drop.kind = SimFailure::Drop;
    sim->Remote().AddFailure(drop);
    // Another module's request on the link: the far device hangs up.
    OtherUser other;
    // Starts as true so that the assertion proves BeginTransaction() cleared it; starting from
    // false, a call that left it untouched would pass.
    bool busy = true;
    module->GetConsole()->BeginTransaction(&other, MLString("Transaction.Other"), busy);
    ASSERT_FALSE(busy);
    module->GetConsole()->GetConfig("USER");
    // Two parties must learn of the loss: the module, seen in its state, and the user who held the
    // console, seen in `failed`. Waiting for one alone would leave the other unchecked.
    EXPECT_TRUE(WaitUntil([&] { return State() == "offline" && other.failed > 0; }));
    EXPECT_TRUE(view->form.Shown("ConnectButton"));
    EXPECT_FALSE(view->form.Shown("DisconnectButton"));
    EXPECT_TRUE(view->form.Enabled("ConnectionType"));
    EXPECT_TRUE(view->BoxKeys().empty());
    // The line can be dialled again.
    Task("ConnectionConnect");
    // Reports add up since the restart in Play(): 2 from the first connect and 2 from this one
    // make 4.
    EXPECT_TRUE(WaitUntil([&] { return Connected() == 4 && State() == "connected"; }));

    // The carrier drops while the module's own transparent-mode request waits:
    // its transaction ends with the link, nothing is left held.
    SimConfig config;
    // Only the command changes; `nth` and `kind` keep their values from above. This time the rule
    // goes into the configuration, because the test begins with a new link.
    drop.command = "TransMode";
    config.remote.failures = {drop};
    Restart(config);
    module->Activate();
    Sync();
    Set("ConnectionType", "TransmodeRemote");
    Set("ConnectionPhoneNumber", "0123");
    Task("ConnectionConnect");
    // No disconnect titles follow: the link is already gone, so nothing is left to hang up, unlike
    // after "Terminate".
    const std::vector<std::string> titles
        = {"Transaction.Connecting", "Transaction.RemoteConnect", "Transaction.TransMode"};
    EXPECT_TRUE(WaitUntil([&] { return monitor->Settled(titles.size()) && State() == "offline"; }));
    Sync();
    EXPECT_EQ(monitor->Titles(), titles);
    // Run() carries the check to the module's own thread, where this state may be read.
    Run([&] { EXPECT_FALSE(module->IsTransModeActive()); });
    EXPECT_TRUE(view->BoxKeys().empty());
    EXPECT_TRUE(view->form.Shown("ConnectButton"));
    // Set back to true for the same reason as before. A module still holding its transaction would
    // keep the console busy here.
    busy = true;
    module->GetConsole()->BeginTransaction(&other, MLString("Transaction.Other"), busy);
    EXPECT_FALSE(busy);
    // `other` lives on this function's stack, so its transaction is ended before it goes out of
    // scope.
    module->GetConsole()->EndTransaction(&other);
}

// After "Terminate" the local port may be taken by other software: the user
// retries or gives up.
TEST_F(ConnectionScenarios, ReopeningThePortAfterTransparentMode)
{
    TestWatchdog dog("reopen");
    // Both cases go the same way up to the second box; its answer alone decides what follows.
    // Cancel ends after one termination attempt and leaves the line up, OK brings a second attempt
    // and then the hang-up.
    const struct Case {
        const char* label;
        int answer;  // to "TransModeReOpenFailure"
        std::vector<std::string> titles;
        bool hungUp;
    } cases[] = {
        {"given up",
         MsgBoxCancelResult,
         {"Transaction.Connecting", "Transaction.RemoteConnect", "Transaction.TransMode",
          "Transaction.TransModeTermination"},
         false},
        {"retried",
         MsgBoxOkResult,
         {"Transaction.Connecting", "Transaction.RemoteConnect", "Transaction.TransMode",
          "Transaction.TransModeTermination", "Transaction.TransModeTermination", "Transaction.RemoteDisconnect",
          "Transaction.DisconnectLocal"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        module->Activate();
        Sync();
        Set("ConnectionType", "TransmodeRemote");
        Set("ConnectionPhoneNumber", "0123");
        // Kept because the box callback takes the port's mapping away; the callback and the
        // clean-up at the end of the loop both need the path to restore it.
        const std::string path = sim->PtyPath();
        view->Answer("TransModeReOpenFailure", c.answer);
        // The port is free again when the second box is answered, in both cases. So a missing
        // hang-up after Cancel is due to the answer and not to a port still taken.
        view->OnBox([path](const std::string& key) {
            // Another program holds the port while the first box is up and
            // lets it go while the second is.
            SerialPortMap::Instance().Assign(kPort, key == "TransModeTermination" ? "" : path);
        });
        Task("ConnectionConnect");
        // The module's state is read on the module's own thread.
        auto transModeActive = [&] {
            // Starts as true, so the module counts as finished only once it has said so itself.
            bool active = true;
            Run([&] { active = module->IsTransModeActive(); });
            return active;
        };
        // The last condition is needed because transactions and boxes can reach their numbers
        // while the module is still leaving transparent mode.
        EXPECT_TRUE(WaitUntil(
            [&] { return monitor->Settled(c.titles.size()) && view->Boxes().size() >= 2 && !transModeActive(); }));
        Sync();
        EXPECT_EQ(monitor->Titles(), c.titles);
        const std::vector<std::string> boxes = {"TransModeTermination", "TransModeReOpenFailure"};
        EXPECT_EQ(view->BoxKeys(), boxes);
        // Asserted before the entries are indexed: with fewer boxes the lines below would read
        // past the end.
        ASSERT_EQ(view->Boxes().size(), 2u);
        EXPECT_EQ(view->Boxes()[0].button, "Terminate");
        // The whole value is compared, so a flag added or dropped fails the test: 0x10040030 here,
        // 0x10000031 for the second box.
        EXPECT_EQ(view->Boxes()[0].flags, 0x30u | 0x40000u | 0x10000000u);
        EXPECT_EQ(view->Boxes()[1].flags, 0x1u | 0x30u | 0x10000000u);
        // Compares both ways: a retry must hang up after TransMode, and giving up must not.
        EXPECT_EQ(InOrder(Requests(), {"remote TransMode", "pty ATH"}), c.hungUp) << Joined(Requests());
        // Undone for the next case: the callback would otherwise still act on this round's path,
        // and the port map is a shared instance that could stay without the port.
        view->OnBox(nullptr);
        SerialPortMap::Instance().Assign(kPort, path);
    }
}

// The port's login refused, as the console reports it (the simulated
// device asks no login before the switch to the modem): a dialled kind
// names the remote modem, a local kind the local one, a TCP link nothing.
TEST_F(ConnectionScenarios, ARefusedLoginOfThePortNamesTheModemOfItsKind)
{
    TestWatchdog dog("refused login by kind");
    const struct {
        const char* kind;
        std::vector<std::string> boxes;
    } cases[] = {
        {"Local", {"LoginFailureLocal"}},
        {"Remote", {"LoginFailureRemote"}},
        {"IP", {}},
        {"TransmodeRemote", {"LoginFailureRemote"}},
        {"TransmodeLocal", {"LoginFailureLocal"}},
    };
    for (const auto& c : cases) {
        // Per row, so that BoxKeys() holds only this row's box. Nothing is activated or connected:
        // the refusal is handed to the module directly below, and the kind chosen in the form is
        // all that differs.
        Restart();
        Set("ConnectionType", c.kind);
        module->OnLocalConnected(false, kPort, BAUD_UNDEFINED, DEVICEMODE_ZUXML, ErrorFrame(-1098, "Login"));
        Sync();
        EXPECT_EQ(view->BoxKeys(), c.boxes) << c.kind;
    }
}

TEST_F(ConnectionScenarios, RefusedLocalLoginOpensTheAdvancedView)
{
    TestWatchdog dog("refused login");
    // Play() covers the failure itself; the checks after it look at what the failure left in the
    // view, so nothing may restart the module in between.
    Play({"local, the password refused",
          DevicePassword,
          {{"ConnectionAuthPass", "wrong"}},
          kConnecting,
          {"LoginFailureLocal"},
          0,
          "offline",
          {},
          {}});
    EXPECT_TRUE(module->IsAdvancedView());
    EXPECT_TRUE(view->form.Shown("ConnectionAuthPass"));
    // Guards the index below, as an empty list has no first box.
    ASSERT_EQ(view->Boxes().size(), 1u);
    EXPECT_EQ(view->Boxes()[0].flags, 0x30u | 0x10000000u);
}

// The device settings module's PnP text names the local modem while a local
// link is up; a dialled link leaves the names alone.
TEST_F(ConnectionScenarios, ProductIdentificationNamesTheLocalModem)
{
    TestWatchdog dog("product id");
    Play(kLocal);
    // The text has five parts divided by single backslashes (each is doubled in the source), and
    // the last one, "X42", becomes the name shown behind the port.
    module->OnProducts(new Book(), "USB\\VID\\x\\y\\X42");
    Sync();
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal")["7"], "COM7: X42");
    // Only the label changes. The selected value stays "7", so naming the modem does not disturb
    // the user's choice of port.
    EXPECT_EQ(view->form.Text("ConnectionModemLocal"), "7");
    // Two parts are too few to hold a name, so the label falls back to the general text instead of
    // keeping "X42" from before.
    module->OnProducts(nullptr, "one\\two");
    Sync();
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal")["7"], "COM7: modem without productID");

    Play(kDial);
    // Well formed with five parts, so "Y" would be shown if the link were local. The plain "COM7"
    // below shows that the dialled link made the module ignore it, and that no name remained from
    // the earlier local link.
    module->OnProducts(nullptr, "a\\b\\c\\d\\Y");
    Sync();
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal")["7"], "COM7");
}

}  // namespace
