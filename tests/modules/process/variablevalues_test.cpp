// The variable module's value tasks against the simulated device: the real
// console over TCP on loopback, the device's process image, its refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "console/zuvoconsole.h"
#include "simulator/devicesimulator.h"
#include "simulator/element.h"
#include "tests/modules/process/variablemodule_fixture.h"
#include "tests/support/consolesim.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;
using variablemoduletest::Lines;
using variablemoduletest::VariableHarness;

// Connects the console, as the connections module does, and can hold it.
struct Connector : ZuvoConsoleUserAdaptor<0> {
    void OnTransactionFailed(MLString, ErrorFrame) override { }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame) override { connected = ok; }
    // Set from the console's callback and polled by SetUp, hence atomic. It also stays false after
    // a failed attempt, so SetUp then waits out its full loop before it fails.
    std::atomic<bool> connected{false};
};

// The main board's outputs (writable bits) and inputs (read-only bits).
std::map<std::string, std::string> BoardType(const std::string& code, const std::string& access)
{
    // The index range 0 to 1 gives two variables per type: code "Q" yields /Process/MB/IO/Q/P0 and
    // /Process/MB/IO/Q/P1. VariableTypeAutoCreate "1" makes them appear on publishing, without a
    // user creating them.
    return {{"VariableTypeDevice", "MBDIO"},  {"VariableTypeName", code},      {"VariableTypeType", code},
            {"VariableTypeGroup", "Outputs"}, {"VariableTypeClass", "IO"},     {"VariableTypePath", "/Process/MB/IO"},
            {"VariableTypeAccess", access},   {"VariableTypeFirstIndex", "0"}, {"VariableTypeLastIndex", "1"},
            {"VariableTypeFirstValue", "0"},  {"VariableTypeLastValue", "1"},  {"VariableTypeAutoCreate", "1"}};
}

// Brings up the simulator, a console connected to it and the variable module on top, in that
// order, and takes them down in reverse. The tests start tasks through the harness, then compare
// what the module shows (Value) with what the device holds (Stored).
class VariableValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimConfig config;
        config.tcp = true;
        m_sim = std::make_unique<DeviceSimulator>(config);
        std::string error;
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, which therefore
        // checks the console and the simulator for null.
        ASSERT_TRUE(m_sim->Start(error)) << error;
        ASSERT_EQ(CreateZuvoConsole(m_console, 0), 0);
        m_console->SetClock(&m_clock);
        ASSERT_EQ(m_console->StartAndWait(true, -1), 0);
        m_console->AddUser(&m_connector);
        // Starts as true so that the check below passes only if BeginTransaction really cleared
        // it.
        bool busy = true;
        m_console->BeginTransaction(&m_connector, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
        // The port is asked of the running simulator, so Start has to come before this.
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        for (int i = 0; i < 500 && !m_connector.connected; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(m_connector.connected.load());
        // Gives the console back; otherwise the module's own tasks would find it busy.
        m_console->EndTransaction(&m_connector);

        h = std::make_unique<VariableHarness>();
        h->Publish("Product_", {BoardType("Q", "RW"), BoardType("I", "R")});
        h->module->AnnouncePublicObject("ZuvoConsoleIf", m_console);
        h->Run();
        // Empties the journal of what the start-up wrote, so that Boxes reports just what the test
        // caused.
        h->view.journal.Take();
    }
    void TearDown() override
    {
        // The harness goes first because its module was handed the console, which has to be still
        // alive at that point.
        h.reset();
        if (m_console) {
            m_console->Stop(true);
            m_console->Release();
        }
        if (m_sim)
            m_sim->Stop();
    }
    std::string KeyOf(const std::string& path)
    {
        // The search runs inside h->Run and hands its result out through the captured key. An
        // unknown path is a non-fatal failure and gives an empty key.
        std::string key;
        h->Run([&] {
            for (const auto& [k, v] : h->module->Books().Variables())
                if (v->GetProperty("VariablePath").GetValue() == path)
                    key = k;
        });
        EXPECT_FALSE(key.empty()) << path;
        return key;
    }
    std::string Value(const std::string& path)
    {
        const std::string key = KeyOf(path);
        std::string value;
        h->Run([&] {
            if (const Entity* v = h->module->Books().Variables().FindEntity(key))
                value = v->GetProperty("VariableValue").GetValue();
        });
        return value;
    }
    // Waits until the variable shows the value; false after five seconds.
    bool WaitForValue(const std::string& path, const std::string& value)
    {
        for (int i = 0; i < 500; ++i) {
            if (Value(path) == value)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Waits until the module holds no transaction any more.
    void WaitIdle()
    {
        // A polled value can show before the transaction has ended, so tests wait here before they
        // start the next task. Running out of time records a failure but lets the test go on.
        for (int i = 0; i < 500; ++i) {
            bool held = true;
            h->Run([&] { held = h->module->Held(); });
            if (!held)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the transaction never ended";
    }
    void Select(const std::string& path)
    {
        h->module->OnSelectionChanged(KeyOf(path));
        h->Run();
    }
    Lines Boxes() { return h->view.journal.Take("View.MessageBox"); }
    std::string Stored(const std::vector<std::string>& path)
    {
        const SimElement* node = nullptr;
        // The tree is kept in a local because node points into it until the return.
        const SimElement tree = m_sim->Device().ProcessTree();
        node = &tree;
        for (const std::string& name : path)
            if (node)
                node = node->Child(name);
        // A name not found on the way gives "(none)", which differs from a stored "0". Q/P0 reads
        // "(none)" here until it is first set, although a poll shows it as "0".
        return node ? node->Attr("_") : std::string("(none)");
    }

    // The console gets the addresses of the clock and the connector; as members they outlive it,
    // since TearDown releases it earlier.
    ScaledClock m_clock{20};
    Connector m_connector;
    std::unique_ptr<DeviceSimulator> m_sim;
    ZuvoConsole* m_console = nullptr;
    std::unique_ptr<VariableHarness> h;
};

TEST_F(VariableValues, APollFillsEveryValueFromTheDevice)
{
    TestWatchdog dog("poll");
    // Written straight into the device, so the 1 can reach the module only through the poll.
    ASSERT_EQ(m_sim->Device().SetProcessValue({"MB", "IO", "I", "P1"}, "1"), 0);
    h->Task("PollValues");
    EXPECT_TRUE(WaitForValue("/Process/MB/IO/I/P1", "1"));
    EXPECT_EQ(Value("/Process/MB/IO/I/P0"), "0");
    EXPECT_EQ(Value("/Process/MB/IO/Q/P0"), "0");
    WaitIdle();
    EXPECT_EQ(Boxes(), Lines{});
}

TEST_F(VariableValues, ASetChangesTheDeviceAndIsPolledBack)
{
    TestWatchdog dog("set");
    Select("/Process/MB/IO/Q/P1");
    h->Task("SetValue");
    EXPECT_TRUE(WaitForValue("/Process/MB/IO/Q/P1", "1"));
    // Asks the device itself, since the shown value alone would not prove that the set arrived
    // there.
    EXPECT_EQ(Stored({"MB", "IO", "Q", "P1"}), "1");
    WaitIdle();
    h->Task("ResetValue");
    EXPECT_TRUE(WaitForValue("/Process/MB/IO/Q/P1", "0"));
    EXPECT_EQ(Stored({"MB", "IO", "Q", "P1"}), "0");
    WaitIdle();
    EXPECT_EQ(Boxes(), Lines{});
}

TEST_F(VariableValues, ARefusedSetShowsOneBoxAndPollsNothing)
{
    TestWatchdog dog("refused set");
    h->Task("PollValues");
    ASSERT_TRUE(WaitForValue("/Process/MB/IO/I/P0", "0"));
    WaitIdle();
    // The input is read-only; a poll after the refusal would show the 1.
    ASSERT_EQ(m_sim->Device().SetProcessValue({"MB", "IO", "I", "P0"}, "1"), 0);
    Select("/Process/MB/IO/I/P0");
    h->Task("SetValue");
    WaitIdle();
    // Leaves time for an unwanted poll to be answered; without the pause the old value would prove
    // nothing.
    std::this_thread::sleep_for(200ms);
    h->Run();
    EXPECT_EQ(Boxes(), (Lines{"View.MessageBox Variable.KeyNotFound 0x40040 1"}));
    EXPECT_EQ(Value("/Process/MB/IO/I/P0"), "0");
}

TEST_F(VariableValues, EditAsksFirstAndSendsOnlyAConfirmedValue)
{
    TestWatchdog dog("edit");
    Select("/Process/MB/IO/Q/P0");
    // While the user types, the console stays free for others.
    std::atomic<int> freeDuringEdit{0};
    // Runs while the edit dialog is open and tries to take the console as another user would,
    // giving it back at once.
    h->view.duringEdit = [&] {
        bool busy = true;
        m_console->BeginTransaction(&m_connector, MLString("Transaction.Test"), busy);
        if (!busy) {
            ++freeDuringEdit;
            m_console->EndTransaction(&m_connector);
        }
    };
    // Cancelled: nothing reaches the device.
    h->view.AnswerEdit(false, "");
    h->Task("EditValue");
    EXPECT_EQ(h->view.journal.Take("View.EditValueDialog"), (Lines{"View.EditValueDialog 0 1"}));
    bool held = true;
    h->Run([&] { held = h->module->Held(); });
    EXPECT_FALSE(held);
    EXPECT_EQ(Stored({"MB", "IO", "Q", "P0"}), "(none)");
    // Out of the device's range: refused.
    h->view.AnswerEdit(true, "42");
    h->Task("EditValue");
    WaitIdle();
    std::this_thread::sleep_for(100ms);
    h->Run();
    EXPECT_EQ(Boxes(), (Lines{"View.MessageBox Variable.KeyNotFound 0x40040 1"}));
    EXPECT_EQ(Stored({"MB", "IO", "Q", "P0"}), "(none)");
    // Confirmed: sent and polled back.
    h->view.AnswerEdit(true, "1");
    h->Task("EditValue");
    EXPECT_TRUE(WaitForValue("/Process/MB/IO/Q/P0", "1"));
    EXPECT_EQ(Stored({"MB", "IO", "Q", "P0"}), "1");
    // One for each dialog: the cancelled one, the refused 42 and the confirmed 1.
    EXPECT_EQ(freeDuringEdit.load(), 3);
    WaitIdle();
    // The callback refers to locals of this test, while the harness lives on until TearDown.
    h->view.duringEdit = nullptr;
}

TEST_F(VariableValues, ABusyConsoleOrAFailedPollKeepsTheValues)
{
    TestWatchdog dog("busy");
    h->Task("PollValues");
    ASSERT_TRUE(WaitForValue("/Process/MB/IO/I/P1", "0"));
    WaitIdle();
    ASSERT_EQ(m_sim->Device().SetProcessValue({"MB", "IO", "I", "P1"}, "1"), 0);
    // Another user holds the console: the poll sends nothing.
    bool busy = true;
    m_console->BeginTransaction(&m_connector, MLString("Transaction.Test"), busy);
    ASSERT_FALSE(busy);
    h->Task("PollValues");
    // The device holds 1 by now, so a poll that got through would change the 0 checked below.
    std::this_thread::sleep_for(200ms);
    h->Run();
    EXPECT_EQ(Value("/Process/MB/IO/I/P1"), "0");
    m_console->EndTransaction(&m_connector);
    // An answer with an error keeps the values and says so.
    h->Run([&] { h->module->HandleGot("<Get><Process/></Get>", ErrorFrame(-2195)); });
    EXPECT_EQ(Value("/Process/MB/IO/I/P1"), "0");
    // Covers both halves of the test: the single box belongs to the failed answer, so the poll on
    // the busy console must have shown none.
    EXPECT_EQ(Boxes(), (Lines{"View.MessageBox Variable.PollFailed 0x40040 1"}));
}

}  // namespace
