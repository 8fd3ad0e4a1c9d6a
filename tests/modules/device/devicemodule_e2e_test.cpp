// The device settings module against the simulated device: the real
// console over TCP on loopback, the device's named system trees, the
// detection of its products, the refusals and the reset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/zuvoconsole.h"
#include "simulator/devicesimulator.h"
#include "simulator/systemscenarios.h"
#include "tests/modules/device/devicemodule_fixture.h"
#include "tests/support/consolesim.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Connects the console on behalf of the connections module.
struct Connector : ZuvoConsoleUserAdaptor<0> {
    void OnTransactionFailed(MLString, ErrorFrame) override { }
    // A failed connection leaves connected false, so Start waits out its polling and then fails.
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame) override { connected = ok; }
    // Atomic, so the console may set it from another thread while the test polls it.
    std::atomic<bool> connected{false};
};

// Joins the module to a simulated device through a real console. A test calls Start with its
// scenarios, lets the module work, and reads the outcome from the journal, the view or the
// device's log book.
class DeviceModuleE2e : public devicetest::DeviceModuleTest {
protected:
    // Empty on purpose of order: the scenarios must be known before anything is built, so the
    // set-up happens in Start and the base class's SetUp does not run.
    void SetUp() override { }
    void Start(std::initializer_list<const char*> scenarios)
    {
        SimConfig config;
        config.tcp = true;
        // The scenarios all change the one identity, and must do so before the simulator is built
        // from this config.
        for (const char* s : scenarios)
            ASSERT_TRUE(ApplySimSystemScenario(s, config.device.identity)) << s;
        m_sim = std::make_unique<DeviceSimulator>(config);
        std::string error;
        ASSERT_TRUE(m_sim->Start(error)) << error;
        ASSERT_EQ(CreateZuvoConsole(m_real, 0), 0);
        m_real->SetClock(&m_clock);
        ASSERT_EQ(m_real->StartAndWait(true, -1), 0);
        // Start can run several times in one test; a true left from the last round would end the
        // wait below at once.
        m_connector.connected = false;
        m_real->AddUser(&m_connector);
        StartModule(m_real);
        // Starts as true, so the check fails unless BeginTransaction clears it.
        bool busy = true;
        m_real->BeginTransaction(&m_connector, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
        m_real->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the link is up.
        for (int i = 0; i < 500 && !m_connector.connected; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(m_connector.connected.load());
        m_real->EndTransaction(&m_connector);
        // The connections module tells the module that the link is up.
        m_module->OnConnected();
    }
    // Waits until the journal holds a line that begins with prefix; all
    // lines so far.
    Lines WaitFor(const std::string& prefix)
    {
        // Lines taken from the journal are gone from it, so they are gathered here over the
        // rounds. A later WaitFor does not see them again.
        Lines all;
        for (int i = 0; i < 500; ++i) {
            Sync();
            for (std::string& l : m_journal.Take())
                all.push_back(l);
            for (const std::string& l : all) {
                if (l.rfind(prefix, 0) == 0)
                    return all;
            }
            std::this_thread::sleep_for(10ms);
        }
        // The failure is recorded but the lines still go back, so a caller must be ready for a
        // list without the line it wanted, even an empty one.
        ADD_FAILURE() << "no " << prefix;
        return all;
    }
    // The module goes first, as it uses the console. The null checks cover a Start that failed
    // halfway. The firmware test also calls this by hand before the framework does, so it must
    // bear a second call; clearing m_real keeps the console from being released twice.
    void TearDown() override
    {
        DeviceModuleTest::TearDown();
        if (m_real) {
            m_real->Stop(true);
            m_real->Release();
            m_real = nullptr;
        }
        if (m_sim)
            m_sim->Stop();
    }
    bool ModuleConnected()
    {
        // The lambda writes to this local, so Run has to be finished before the value is returned.
        bool connected = false;
        Run([&] { connected = m_module->IsConnected(); });
        return connected;
    }
    // Looks in the device's own log book, which shows that a command arrived there and not merely
    // that it was sent. The text must match whole.
    bool DeviceLogged(const std::string& text)
    {
        for (const SimLogEntry& e : m_sim->Device().LogBook("Event")) {
            if (e.text == text)
                return true;
        }
        return false;
    }

    // The console gets the addresses of the clock and the connector, so both must outlive it;
    // TearDown releases the console before the members are destroyed.
    ScaledClock m_clock{20};
    Connector m_connector;
    std::unique_ptr<DeviceSimulator> m_sim;
    ZuvoConsole* m_real = nullptr;
};

TEST_F(DeviceModuleE2e, AKnownDeviceIsDetectedAndShown)
{
    TestWatchdog dog("detection");
    Start({"product-known", "firmware-equal", "gsm-15"});
    const Lines lines = WaitFor("Products");
    EXPECT_EQ(lines, (Lines{"Products [DG-100] 'NALO ALARM MODEM'"}));
    EXPECT_EQ(BookNames(), (Lines{"DG-100"}));
    Run([&] {
        devicetest::RecordingForm* properties = m_view.Form("ModemProperties");
        EXPECT_EQ(properties->Last("Text GSMQuality"), "3");
        EXPECT_EQ(properties->Last("Text FirmwareVersion"), "2.0.0.0");
        EXPECT_EQ(m_view.Form("Modem")->Last("Text ModemProduct"), "DG-100");
    });
}

TEST_F(DeviceModuleE2e, FirmwareAndProductScenariosRefuseOrWarn)
{
    TestWatchdog dog("firmware");
    const struct {
        const char* scenario;
        const char* box;  // the first box shown
        bool detected;
    } cases[] = {
        {"firmware-lower", "Box ProjectFirmwareVersion 0x10040010 1", false},
        {"firmware-greater", "Box ProjectFirmwareVersionGreater 0x40010 1", true},
        {"firmware-missing", "Box ProjectFirmwareVersionGreater 0x40010 1", true},
        {"product-unknown", "Box ProductNotSupported 0x10040010 1", false},
        {"product-empty", "Box ProductNotSupported 0x10040010 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Start({c.scenario});
        // A detected device is awaited by its "Products" line, so the warning box is the first of
        // the lines and the product the last. A refused one is awaited by its box.
        const Lines lines = WaitFor(c.detected ? "Products" : "Box");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.box);
        if (c.detected) {
            // The firmware scenarios leave the product alone, so the expected name is that of a
            // fresh identity.
            EXPECT_EQ(lines.back(), "Products [" + SimIdentity().product + "] 'NALO ALARM MODEM'");
        } else {
            // Refused: the link is dropped.
            for (int i = 0; i < 500 && ModuleConnected(); ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_FALSE(ModuleConnected());
            EXPECT_TRUE(BookNames().empty());
        }
        // Each round needs a new simulator and console, so the old ones are taken down here.
        // Emptying the journal next keeps leftover lines from becoming the first line of the
        // following round.
        TearDown();
        m_journal.Take();
    }
}

TEST_F(DeviceModuleE2e, AResetRestartsTheDeviceAndDropsTheLink)
{
    TestWatchdog dog("reset");
    Start({"product-known"});
    WaitFor("Products");
    // The answer is laid down before the reset is asked for, so it is ready when the box comes up.
    m_view.AnswerBox("ModemReset", 6);
    m_module->OnTask("Reset", "");
    WaitFor("Box ModemReset");
    // The log entry and the dropped link are not read from the journal, so each is polled for on
    // its own, up to about five seconds.
    for (int i = 0; i < 500 && !DeviceLogged("Reset Keep"); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(DeviceLogged("Reset Keep"));
    for (int i = 0; i < 500 && ModuleConnected(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ModuleConnected());
}

}  // namespace
