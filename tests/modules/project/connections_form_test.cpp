// The connections module's form and tasks: what each connection kind and
// console state shows and allows, the fixed transparent baud rate, the list
// of local modems and the port scan.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "modules/project/connectionsmodule.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/consolesim.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/moduleharness.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;
using moduletest::RecordingForm;

using projecttest::kPort;

// The options of the module's definition (the settings file's section
// "Connections").
struct Options {
    std::string fixedBaud;
    // Looked for in the modem names to choose the selected port: "USB" picks COM5 among COM3
    // "Modem X", COM5 "USB Modem" and COM6 "USB Other".
    std::string trigger;
    // Patterns separated by "|", matched by position with those in replaceWith: "Foo|Bar" and
    // "F|B" turn Foo into F and Bar into B.
    std::string toBeReplaced;
    std::string replaceWith;
};

// The settings file text of these options.
std::string SettingsOf(const Options& options)
{
    // The keys are written even when their option is empty, so the default options give a complete
    // section with blank values.
    return "[Connections]\r\nFixedTransmodeBaudrate=" + options.fixedBaud + "\r\nPnpSelectTrigger=" + options.trigger
        + "\r\nPnpStringToBeReplaced=" + options.toBeReplaced + "\r\nPnpStringReplaceWith=" + options.replaceWith
        + "\r\nCOMPort3and4Invisible=0\r\n";
}

// The connections module, the bundle's placeholders filled from these
// options.
class ConnectionsTest : public projecttest::ConnectionsWiring {
protected:
    void Start(SimConfig config = SimConfig(), const Options& options = Options())
    {
        // The base class wants the settings as text; this overload lets a test name single options
        // and leave the others empty.
        ConnectionsWiring::Start(std::move(config), SettingsOf(options));
    }
    void Restart(SimConfig config = SimConfig(), const Options& options = Options())
    {
        ConnectionsWiring::Restart(std::move(config), SettingsOf(options));
    }
};

// Every item the module shows or hides.
const std::vector<std::string> kLayoutItems = {
    "AdvancedLessButton",
    "AdvancedMoreButton",
    "ConnectionFindModems",
    "ConnectionModemLocal",
    "ConnectionBaudrateLocal",
    "ConnectionDataBitsLocal",
    "ConnectionParityLocal",
    "ConnectionStopBitsLocal",
    "ConnectionHandshakeLocal",
    "ConnectionPhoneNumber",
    "ConnectionToneDial",
    "ConnectionWaitForDialTone",
    "ConnectionATInit",
    "ConnectionIPAdress",
    "ConnectionIPPort",
    "ConnectionPortTransmodeLocal",
    "ConnectionPortTransmodeRemote",
    "ConnectionBaudrateTransmode",
    "ConnectionDataBitsTransmode",
    "ConnectionParityTransmode",
    "ConnectionStopBitsTransmode",
    "ConnectionHandshakeTransmode",
    "ConnectionKeeptimeTransmode",
    "ConnectionAuthUser",
    "ConnectionAuthPass",
    "ConnectButton",
    "DisconnectButton",
    "AbortButton",
    "ModemConnectionState",
};

// Asks just for the items of kLayoutItems. An item missing from that list is not noticed, whether
// shown or hidden, so a new item of the form has to be added there.
std::set<std::string> ShownItems(RecordingForm& form)
{
    std::set<std::string> shown;
    for (const std::string& id : kLayoutItems) {
        if (form.Shown(id))
            shown.insert(id);
    }
    return shown;
}

// Another module's console user.
class OtherUser : public ZuvoConsoleUserAdaptor<1> {
public:
    void OnTransactionFailed(MLString, ErrorFrame) override { }
};

TEST_F(ConnectionsTest, StartPublishesTheStartedConsoleAndFollowsItsState)
{
    TestWatchdog dog("start");
    Start();
    // Comparing the whole list also rules out a second announcement of the console or a broadcast
    // of anything else.
    EXPECT_EQ(manager.broadcasts, std::vector<std::string>{"ZuvoConsoleIf"});
    EXPECT_TRUE(view->delaysApplied);
    EXPECT_EQ(module->GetKind(), ConnectionsModule::KindLocal);
    // The module is the console's user: a link made by another module
    // shows in the form, and the connection users hear nothing of it.
    OtherUser other;
    // Set to true so that the assertion below proves that BeginTransaction granted the console,
    // rather than just left the variable alone.
    bool busy = true;
    module->GetConsole()->BeginTransaction(&other, MLString("Transaction.Other"), busy);
    ASSERT_FALSE(busy);
    module->GetConsole()->ConnectTcp("127.0.0.1", static_cast<uint16_t>(sim->TcpPort()));
    // The link is made in the background, so the state is polled; a single check right after
    // ConnectTcp could come too early.
    EXPECT_TRUE(WaitUntil([&] { return State() == "connected"; }));
    EXPECT_TRUE(view->form.Shown("DisconnectButton"));
    module->GetConsole()->EndTransaction(&other);
    EXPECT_EQ(Connected(), 0);
}

TEST_F(ConnectionsTest, LayoutByKindInTheSimpleAndTheAdvancedView)
{
    TestWatchdog dog("layout by kind");
    Start();
    const std::set<std::string> always = {"ConnectButton", "ModemConnectionState"};
    // Each row gives the exact set of items for both views, so an item too many fails like a
    // missing one. The IP row has the same set twice and neither of the two Advanced buttons, as
    // that kind has no advanced settings.
    const struct Case {
        const char* kind;
        std::set<std::string> simple;    // besides the two shown always
        std::set<std::string> advanced;  // besides the two shown always
    } cases[] = {
        {"Local",
         {"AdvancedMoreButton", "ConnectionFindModems", "ConnectionModemLocal"},
         {"AdvancedLessButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionBaudrateLocal",
          "ConnectionAuthPass"}},
        {"Remote",
         {"AdvancedMoreButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionPhoneNumber"},
         {"AdvancedLessButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionBaudrateLocal",
          "ConnectionPhoneNumber", "ConnectionToneDial", "ConnectionWaitForDialTone", "ConnectionATInit",
          "ConnectionAuthPass"}},
        {"IP", {"ConnectionIPAdress", "ConnectionIPPort"}, {"ConnectionIPAdress", "ConnectionIPPort"}},
        {"TransmodeRemote",
         {"AdvancedMoreButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionPhoneNumber",
          "ConnectionPortTransmodeRemote", "ConnectionBaudrateTransmode"},
         {"AdvancedLessButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionPhoneNumber",
          "ConnectionToneDial", "ConnectionWaitForDialTone", "ConnectionATInit", "ConnectionPortTransmodeRemote",
          "ConnectionBaudrateTransmode", "ConnectionDataBitsTransmode", "ConnectionParityTransmode",
          "ConnectionStopBitsTransmode", "ConnectionHandshakeTransmode", "ConnectionAuthPass"}},
        {"TransmodeLocal",
         {"AdvancedMoreButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionPortTransmodeLocal",
          "ConnectionBaudrateTransmode"},
         {"AdvancedLessButton", "ConnectionFindModems", "ConnectionModemLocal", "ConnectionPortTransmodeLocal",
          "ConnectionBaudrateTransmode", "ConnectionDataBitsTransmode", "ConnectionParityTransmode",
          "ConnectionStopBitsTransmode", "ConnectionHandshakeTransmode", "ConnectionKeeptimeTransmode",
          "ConnectionAuthPass"}},
    };
    const std::vector<std::string> kinds = {"Local", "Remote", "IP", "TransmodeRemote", "TransmodeLocal"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Set("ConnectionType", c.kind);
        // The simple view comes first, so each kind starts by leaving the advanced view in which
        // the kind before it ended.
        for (bool advanced : {false, true}) {
            Task(advanced ? "AdvancedMore" : "AdvancedLess");
            std::set<std::string> expected = advanced ? c.advanced : c.simple;
            expected.insert(always.begin(), always.end());
            EXPECT_EQ(ShownItems(view->form), expected) << (advanced ? "advanced" : "simple");
        }
        // One picture and one text per kind, and the group picture of the kind.
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            // The item names spell this kind "Ip" while its value is "IP": the picture is
            // ConnectionPicIp. The image suffix checked below uses the value as it is.
            const std::string name = kinds[k] == "IP" ? "Ip" : kinds[k];
            // Goes through all five kinds, so the picture of the previous kind must be gone as
            // well as the new one present.
            EXPECT_EQ(view->form.Present("ConnectionPic" + name), kinds[k] == c.kind) << name;
            EXPECT_EQ(view->form.Present("ConnectionText" + name), kinds[k] == c.kind) << name;
        }
        EXPECT_EQ(view->form.ImageSuffix("ConnectionModemLocal"), c.kind);
        EXPECT_EQ(view->form.Text("ModemConnectionState"), "offline");
    }
    // The password is typed into a password item, never shown in clear.
    Run([&] {
        // Looked up on the module's thread, which owns the forms. A failed ASSERT_NE leaves just
        // this lambda, which is enough to keep the null pointer from being used.
        const FormEntry* entry = module->GetForms().Find("Connections");
        ASSERT_NE(entry, nullptr);
        const FormItem* password = entry->form.FindItem("ConnectionAuthPass");
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->Type, FormItem::TypePassword);
        EXPECT_TRUE(password->Hidden);
    });
    // A kind the module does not know keeps the kind and hides every group.
    Set("ConnectionType", "Carrier pigeon");
    // The kind kept is that of the last row in the table above; reordering the rows changes what
    // has to be expected here.
    EXPECT_EQ(module->GetKind(), ConnectionsModule::KindTransmodeLocal);
    EXPECT_FALSE(view->form.Shown("ConnectionModemLocal"));
    EXPECT_FALSE(view->form.Shown("ConnectionBaudrateTransmode"));
}

// Five flags of the same type, so a swapped pair still compiles. The order is local connecting,
// local up, remote connecting, remote up, remote disconnecting: (false, true, true, false, false)
// is a local modem that is up while the remote one is being reached.
ZuvoConsoleState MakeState(bool connectingLocal, bool local, bool connectingRemote, bool remote, bool disconnecting)
{
    ZuvoConsoleState s;
    s.m_connectingLocal = connectingLocal;
    s.m_localConnected = local;
    s.m_connectingRemote = connectingRemote;
    s.m_remoteConnected = remote;
    s.m_disconnectingRemote = disconnecting;
    return s;
}

// The state text, the tasks and the buttons follow the console's state and
// the kind; while a link is up or being made the settings are locked.
TEST_F(ConnectionsTest, StateTextTasksAndButtonsByKindAndConsoleState)
{
    TestWatchdog dog("state table");
    Start();
    // The same console state means different things by kind. With just the local side up, Local
    // and IP are connected, Remote is halfway and shows no text, and TransmodeLocal is about to
    // start its transparent mode.
    const struct Case {
        const char* kind;
        ZuvoConsoleState state;
        const char* text;
        // The expected values in the order of the last four columns: connect, disconnect and abort
        // offered, then whether the settings can be edited.
        bool connect, disconnect, abort, editable;
    } cases[] = {
        {"Local", MakeState(false, false, false, false, false), "offline", true, false, false, true},
        {"Local", MakeState(true, false, false, false, false), "connecting", false, false, false, false},
        {"Local", MakeState(false, true, false, false, false), "connected", false, true, false, false},
        {"IP", MakeState(false, true, false, false, false), "connected", false, true, false, false},
        {"Remote", MakeState(false, true, false, false, false), "", false, false, false, false},
        {"Remote", MakeState(false, true, true, false, false), "connecting", false, false, true, false},
        {"Remote", MakeState(false, true, false, true, false), "connected", false, true, false, false},
        {"Remote", MakeState(false, true, false, true, true), "disconnecting", false, false, false, false},
        {"TransmodeLocal", MakeState(false, true, false, false, false), "startTransmode", false, false, false, false},
        {"TransmodeRemote", MakeState(false, true, false, true, false), "startTransmode", false, true, false, false},
        {"TransmodeRemote", MakeState(false, true, false, true, true), "disconnecting", false, false, false, false},
        {"TransmodeRemote", MakeState(false, false, false, false, false), "offline", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.text);
        Set("ConnectionType", c.kind);
        // The state is handed to the module directly, so no device or link is involved. It follows
        // the kind because the previous row's state still holds while the kind changes.
        module->OnStateChanged(c.state);
        Sync();
        EXPECT_EQ(view->form.Text("ModemConnectionState"), c.text);
        // The task, the menu entry and the form's button have to agree; a user could otherwise
        // start a second connection from the one left enabled.
        EXPECT_EQ(view->tasks.Enabled("ConnectionConnect"), c.connect);
        EXPECT_EQ(view->Menu("ConnectionConnect"), c.connect);
        EXPECT_EQ(view->form.Shown("ConnectButton"), c.connect);
        EXPECT_EQ(view->tasks.Enabled("ConnectionDisconnect"), c.disconnect);
        EXPECT_EQ(view->form.Shown("DisconnectButton"), c.disconnect);
        EXPECT_EQ(view->form.Shown("AbortButton"), c.abort);
        for (const char* id : {"ConnectionType", "ConnectionModemLocal", "ConnectionPhoneNumber", "ConnectionAuthPass"})
            EXPECT_EQ(view->form.Enabled(id), c.editable) << id;
        // These two stay locked in every row, also in the offline rows where the other settings
        // can be edited.
        EXPECT_FALSE(view->form.Enabled("ConnectionAuthUser"));
        EXPECT_FALSE(view->form.Enabled("ConnectionHandshakeLocal"));
    }
    // The form's own task is offered only while another module is shown.
    EXPECT_TRUE(view->tasks.Enabled("OpenConnectionForm"));
    module->Activate();
    Sync();
    EXPECT_FALSE(view->tasks.Enabled("OpenConnectionForm"));
    module->Deactivate();
    Sync();
    EXPECT_TRUE(view->tasks.Enabled("OpenConnectionForm"));
}

// A configured transparent baud rate is imposed on the two transparent
// kinds; an empty option (the settings file names none) imposes nothing.
TEST_F(ConnectionsTest, FixedTransparentBaudRate)
{
    TestWatchdog dog("fixed baud rate");
    const struct Case {
        const char* option;
        bool fixed;
    } cases[] = {{"57600", true}, {"none", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("option '") + c.option + "'");
        Options options;
        options.fixedBaud = c.option;
        // The option is part of the module's definition, which is read at the start, so each case
        // needs a new module.
        Restart(SimConfig(), options);
        EXPECT_EQ(module->IsFixedBaudRateInUse(), c.fixed);
        Set("ConnectionType", "TransmodeRemote");
        if (c.fixed) {
            // The imposed rate goes to the local port as well as to the transparent one, and the
            // remote port is set to "2" with it.
            EXPECT_EQ(view->form.Text("ConnectionBaudrateLocal"), "57600");
            EXPECT_EQ(view->form.Text("ConnectionBaudrateTransmode"), "57600");
            EXPECT_EQ(view->form.Text("ConnectionPortTransmodeRemote"), "2");
        } else {
            EXPECT_EQ(view->form.Text("ConnectionBaudrateTransmode"), "");
        }
        // A fixed rate locks more than the two rates: the data bits and the remote port are locked
        // too. The keep time below stays free in all three cases.
        for (const char* id : {"ConnectionBaudrateTransmode", "ConnectionDataBitsTransmode",
                               "ConnectionPortTransmodeRemote", "ConnectionBaudrateLocal"})
            EXPECT_EQ(view->form.Enabled(id), !c.fixed) << id;
        EXPECT_TRUE(view->form.Enabled("ConnectionKeeptimeTransmode"));
        // The form reports every item with the rates it held before: a
        // connect uses what the form shows.
        view->form.ReportsAll({{"ConnectionType", "TransmodeRemote"},
                               {"ConnectionBaudrateLocal", "9600"},
                               {"ConnectionBaudrateTransmode", "9600"}});
        Sync();
        // The form has just reported the old 9600 for both rates. With the option at 57600 the
        // module must still use 57600 twice; without a fixed rate the reported 9600 counts.
        const std::string rate = c.fixed ? "57600" : "9600";
        std::pair<std::string, std::string> rates;
        Run([&] { rates = module->BaudRates(); });
        EXPECT_EQ(rates, std::make_pair(rate, rate));
        // Another kind frees the rate again.
        Set("ConnectionType", "Local");
        EXPECT_TRUE(view->form.Enabled("ConnectionBaudrateLocal"));
    }
}

// The choices of the local modem from the ports and their modem names, and
// which one is selected.
TEST_F(ConnectionsTest, ModemListNamesAndSelection)
{
    TestWatchdog dog("modem list");
    const struct Case {
        const char* label;
        // Braced options fill the fields in order: fixed baud rate, trigger, patterns,
        // replacements. {"", "USB", "", ""} sets just the trigger.
        Options options;
        std::vector<std::pair<int, const char*>> ports;  // null: no modem name
        FormIf::ChoiceMap choices;
        // A port whose name contains the trigger goes first, then the first port with a name, then
        // the first port. In the third case COM3 has a name too, but "USB" moves the selection to
        // COM5.
        const char* selected;
    } cases[] = {
        {"the first port without names", {}, {{4, nullptr}, {6, nullptr}}, {{"4", "COM4"}, {"6", "COM6"}}, "4"},
        {"the first named port, an ampersand doubled",
         {},
         {{3, nullptr}, {5, "A&B"}},
         {{"3", "COM3"}, {"5", "COM5: A&&B"}},
         "5"},
        {"the first port with the trigger",
         {"", "USB", "", ""},
         {{3, "Modem X"}, {5, "USB Modem"}, {6, "USB Other"}},
         {{"3", "COM3: Modem X"}, {"5", "COM5: USB Modem"}, {"6", "COM6: USB Other"}},
         "5"},
        {"replacements walked in pairs",
         {"", "", "Foo|Bar", "F|B"},
         {{3, "Foo Bar Bar"}},
         {{"3", "COM3: F B Bar"}},
         "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The trigger and the patterns come from the module's definition, so each case starts a
        // new module with its own.
        Restart(SimConfig(), c.options);
        // The list and its ports are passed on by pointer; the test neither deletes nor uses them
        // after the call.
        auto* list = new CCommPortInfoContainer();
        for (const auto& [number, name] : c.ports) {
            auto* port = new CCommPortInfo(static_cast<EComPort>(number), PST_RS232);
            if (name)
                port->SetName(name);
            list->Append(port);
        }
        // Delivers a finished scan without probing a port, so the names and numbers are exactly
        // those of the table.
        module->OnModemScanFinished(true, list, ErrorFrame(0, "OK"));
        Sync();
        // In the last case each pair is used once: Foo becomes F, the first Bar becomes B and the
        // second Bar stays, which gives "F B Bar".
        EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), c.choices);
        EXPECT_EQ(view->form.Text("ConnectionModemLocal"), c.selected);
    }
}

// Every product identification fills the list again: the names of the other
// ports are shown as after the scan, not rewritten once more.
TEST_F(ConnectionsTest, RefillingTheModemListShowsTheSameNames)
{
    TestWatchdog dog("modem list refilled");
    // The replacement contains the pattern itself, so a second rewriting would show at once:
    // "Modem" becomes "Modem X", and once more it would be "Modem X X".
    Restart(SimConfig(), {"", "", "Modem", "Modem X"});
    auto* list = new CCommPortInfoContainer();
    for (const auto& [number, name] : {std::pair{3, "Modem"}, std::pair{5, "A&B Modem"}}) {
        auto* port = new CCommPortInfo(static_cast<EComPort>(number), PST_RS232);
        port->SetName(name);
        list->Append(port);
    }
    module->OnModemScanFinished(true, list, ErrorFrame(0, "OK"));
    Sync();
    const FormIf::ChoiceMap scanned = {{"3", "COM3: Modem X"}, {"5", "COM5: A&&B Modem X"}};
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), scanned);
    module->OnStateChanged(MakeState(false, true, false, false, false));
    // The second round starts from a list that was already refilled, where a name rewritten on
    // each refill would have grown.
    for (int round = 0; round < 2; ++round) {
        // The product is what follows the fourth backslash, here X42. It replaces the name of the
        // selected port, COM3, and leaves COM5 as the scan showed it.
        module->OnProducts(nullptr, "USB\\VID\\x\\y\\X42");
        Sync();
        const FormIf::ChoiceMap named = {{"3", "COM3: X42"}, {"5", "COM5: A&&B Modem X"}};
        EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), named) << "round " << round;
    }
}

TEST_F(ConnectionsTest, ActivationListsThePortsOnce)
{
    TestWatchdog dog("activation lists ports");
    Start();
    // Given out of order on purpose of the check below: COM3 is selected although COM7 is listed
    // first.
    ports.Set({"COM7", "COM3"});
    module->Activate();
    Sync();
    const FormIf::ChoiceMap expected = {{"3", "COM3"}, {"7", "COM7"}};
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), expected);
    EXPECT_EQ(view->form.Text("ConnectionModemLocal"), "3");
    // The second activation would show COM4 if it listed the ports again; the unchanged choices
    // prove that it does not.
    ports.Set({"COM4"});
    module->Activate();
    Sync();
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), expected);
}

TEST_F(ConnectionsTest, PortScanLocksTheSettingsAndFillsTheList)
{
    TestWatchdog dog("port scan");
    Start();
    // Two ports without a device: each probe fails at once.
    ports.Set({"COM3", "COM5"});
    Task("FindModems");
    // The scan runs in the background. The wait covers its whole transaction, and the Sync after
    // it lets the module take in the result before the form is checked.
    ASSERT_TRUE(WaitUntil([&] { return monitor->Settled(1); }));
    Sync();
    EXPECT_EQ(monitor->Titles(), std::vector<std::string>{"Transaction.ModemScan"});
    const FormIf::ChoiceMap expected = {{"3", "COM3"}, {"5", "COM5"}};
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), expected);
    const std::vector<std::string> log = view->form.Log();
    // Gives the position of the first log line with this text, or -1 when there is none.
    auto at = [&](const std::string& line) {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return static_cast<int>(i);
        return -1;
    };
    // Has to be checked first: a missing line gives -1, which is less than any position, and the
    // order check below would pass without the settings having been locked.
    ASSERT_GE(at("enable ConnectionType 0"), 0);
    EXPECT_LT(at("enable ConnectionType 0"), at("select ConnectionModemLocal 3"));
    // The lock has to be lifted again at the end, also after a scan that found nothing.
    EXPECT_TRUE(view->form.Enabled("ConnectionType"));
    // Nothing answered: the search says so.
    ASSERT_EQ(view->Boxes().size(), 1u);
    EXPECT_EQ(view->Boxes()[0].key, "ScanNothingFound");
    EXPECT_EQ(view->Boxes()[0].flags, 0x40u);
}

TEST_F(ConnectionsTest, AScanThatFindsAModemSaysSo)
{
    TestWatchdog dog("scan result");
    Start();
    auto* list = new CCommPortInfoContainer();
    // A port without a name is no find. It is the named COM6 that makes the result "ScanFound";
    // one named port in the list is enough.
    list->Append(new CCommPortInfo(COM4, PST_RS232));
    auto* modem = new CCommPortInfo(COM6, PST_RS232);
    modem->SetName("Nalo Modem");
    list->Append(modem);
    module->OnModemScanFinished(true, list, ErrorFrame(0, "OK"));
    Sync();
    ASSERT_EQ(view->Boxes().size(), 1u);
    EXPECT_EQ(view->Boxes()[0].key, "ScanFound");
}

TEST_F(ConnectionsTest, ScanWhileAnotherModuleHoldsTheConsoleStartsNothing)
{
    TestWatchdog dog("scan while busy");
    Start();
    OtherUser other;
    bool busy = true;
    module->GetConsole()->BeginTransaction(&other, MLString("Transaction.Other"), busy);
    ASSERT_FALSE(busy);
    Task("FindModems");
    // The other user's transaction is still the only one, so no scan was begun. The type staying
    // enabled shows that the refused scan did not leave the settings locked either.
    EXPECT_EQ(monitor->Titles(), std::vector<std::string>{"Transaction.Other"});
    EXPECT_TRUE(view->form.Enabled("ConnectionType"));
    module->GetConsole()->EndTransaction(&other);
}

TEST_F(ConnectionsTest, FailedScanKeepsTheListAndSaysSo)
{
    TestWatchdog dog("failed scan");
    Start();
    auto* list = new CCommPortInfoContainer();
    list->Append(new CCommPortInfo(COM4, PST_RS232));
    // A successful scan first, so that there is a list which the failure could wrongly clear.
    module->OnModemScanFinished(true, list, ErrorFrame(0, "OK"));
    Sync();
    const FormIf::ChoiceMap scanned = {{"4", "COM4"}};
    ASSERT_EQ(view->form.Choices("ConnectionModemLocal"), scanned);
    const size_t before = view->Boxes().size();  // the first scan's result
    // A failed scan comes with a null list, so the module must look at the success flag before it
    // touches the list.
    module->OnModemScanFinished(false, nullptr, ErrorFrame(-10007, "OK"));
    Sync();
    EXPECT_EQ(view->form.Choices("ConnectionModemLocal"), scanned);
    // Compared with the count taken before, because the first scan has already shown a box of its
    // own.
    ASSERT_EQ(view->Boxes().size(), before + 1);
    EXPECT_EQ(view->Boxes().back().key, "ScanFailure");
    EXPECT_EQ(view->Boxes().back().flags, 0x10u | 0x40000u);
}

TEST(ConnectionHelpers, AddressesPortsAndProductIds)
{
    // Valid is exactly four decimal parts from 0 to 255. An empty part, a fifth part, a leading
    // blank or a trailing dot makes the text invalid.
    const struct {
        const char* text;
        bool ok;
    } addresses[] = {
        {"10.0.0.1", true},   {"255.255.255.255", true}, {"10.0.0", false}, {"10.0.0.1.5", false}, {"1.2.3.", false},
        {"1.2.3.256", false}, {"a.b.c.d", false},        {"1..2.3", false}, {" 1.2.3.4", false},   {"", false},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(IsDottedQuad(a.text), a.ok) << a.text;
    // Valid is 1 to 65535, digits only. The range has to be checked before the value is narrowed
    // to 16 bits, where 70000 would turn into 4464 and pass as a port.
    const struct {
        const char* text;
        bool ok;
        uint16_t port;
    } ports[] = {
        {"1", true, 1},      {"65535", true, 65535}, {"502", true, 502}, {"0", false, 0},  {"65536", false, 0},
        {"70000", false, 0}, {"", false, 0},         {"80a", false, 0},  {"-1", false, 0}, {"123456", false, 0},
    };
    for (const auto& p : ports) {
        uint16_t port = 0;
        EXPECT_EQ(ParseTcpPort(p.text, port), p.ok) << p.text;
        // The number is compared for valid texts only; what a refused text leaves in port is not
        // laid down here.
        if (p.ok) {
            EXPECT_EQ(port, p.port) << p.text;
        }
    }
    // The fifth part of the text is the product. Too few parts give the fixed text, while a fifth
    // part that is there but empty gives an empty product.
    EXPECT_EQ(ProductIdOfPnp("a\\b\\c\\d\\X42"), "X42");
    EXPECT_EQ(ProductIdOfPnp("a\\b"), "modem without productID");
    EXPECT_EQ(ProductIdOfPnp("a\\b\\c\\d\\"), "");
    // Lists of unequal length: the rest of both texts is the last pair.
    EXPECT_EQ(ReplacePnpPatterns("x Foo|Bar", "Foo|Bar", "F"), "x F");
    EXPECT_EQ(ReplacePnpPatterns("Foo Bar", "", "F"), "Foo Bar");
    // An empty pattern at the front ends the walk: the second pair, Foo to X, is not applied and
    // the text stays as it was.
    EXPECT_EQ(ReplacePnpPatterns("Foo", "|Foo", "|X"), "Foo");
}

}  // namespace

namespace {

// The connection settings, the password among them, stay out of the project.
TEST_F(ConnectionsTest, SettingsAreNoPartOfTheProject)
{
    TestWatchdog dog("settings not in the project");
    Start();
    Set("ConnectionType", "Remote");
    Set("ConnectionPhoneNumber", "0123");
    Set("ConnectionAuthPass", "s3cret");
    ZuXMLProject project;
    // The whole text is compared before and after, so any setting that found its way into the
    // project would show, not just the three entered here.
    const std::string before = project.GetFileText();
    ASSERT_EQ(module->WriteProject(project), 0);
    EXPECT_EQ(project.GetFileText(), before);
    ASSERT_EQ(module->NewProject(), 0);
    ASSERT_EQ(module->ReadProject(project), 0);
    Sync();
    // A new module starts with the local kind, so Remote here shows that neither a new project nor
    // reading one resets the user's choice.
    EXPECT_EQ(module->GetKind(), ConnectionsModule::KindRemote);
}

}  // namespace
