// The device console against the simulated device: a fixture that starts a
// simulated device (with TCP on loopback) and a console on a scaled clock,
// registers the test's user with it and stops both after the test; a
// recording monitor of the console; and the fixture of a module test whose
// module drives its own console against the simulated device.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/portscan.h"
#include "console/zuvoconsole.h"
#include "platform/portlist.h"
#include "simulator/devicesimulator.h"
#include "tests/support/moduleharness.h"
#include "tests/support/watchdog.h"

// The console's waits shortened by a divisor; sleeps really sleep.  A test
// whose outcome is not a time-out keeps the program's own time-outs
// (KeepTimeouts): a device slowed by a busy machine then still answers
// within them, as it does in the program.  ShortenTimeouts shortens the
// time-outs started from then on.
class ScaledClock : public ConsoleClock {
public:
    explicit ScaledClock(int divisor) : m_divisor(divisor), m_timeoutDivisor(divisor) { }
    void KeepTimeouts() { m_timeoutDivisor = 1; }
    void ShortenTimeouts() { m_timeoutDivisor = m_divisor; }
    void Sleep(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms / m_divisor)); }
    _datetime_t LocalNow() override { return _datetime_t::Now(); }
    int TimerPeriod(int ms) override
    {
        const int divisor = m_timeoutDivisor;
        return ms / divisor > 0 ? ms / divisor : 1;
    }

private:
    const int m_divisor;
    std::atomic<int> m_timeoutDivisor;  // set by the test, read on the console thread
};

// User: the test's ZuvoConsoleUserIf, default-constructible.
template <class User>
class ConsoleSimTest : public ::testing::Test {
protected:
    // Starts the device (TCP on) and the console, then registers the user.
    // ioSetup, when given, adjusts the console's I/O thread before it starts.
    void StartConsole(SimConfig config, std::function<void(AsyncCommThread&)> ioSetup = {})
    {
        config.tcp = true;
        m_sim = std::make_unique<DeviceSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(m_sim->Start(error)) << error;
        ASSERT_EQ(CreateZuvoConsole(m_console, 0), 0);
        m_console->SetClock(&m_clock);
        if (ioSetup)
            m_console->SetIoSetup(std::move(ioSetup));
        ASSERT_EQ(m_console->StartAndWait(true, -1), 0);
        m_console->AddUser(&m_user);
    }
    void TearDown() override
    {
        if (m_console) {
            m_console->Stop(true);
            m_console->Release();
            m_console = nullptr;
        }
        if (m_sim)
            m_sim->Stop();
    }
    // A transaction of the user around the test's requests.
    void Begin()
    {
        bool busy = true;
        m_console->BeginTransaction(&m_user, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
    }
    void End() { m_console->EndTransaction(&m_user); }

    ScaledClock m_clock{20};
    User m_user;
    std::unique_ptr<DeviceSimulator> m_sim;
    ZuvoConsole* m_console = nullptr;
};

// The console's monitor: the transactions in order and every byte sent.
class RecordingMonitor : public ZuvoConsoleMonitorIf {
public:
    void OnModemLines(std::string) override { }
    void OnConnected(bool, std::string) override { }
    void OnDisconnected() override { }
    void OnTraffic(bool received, std::string bytes) override
    {
        std::lock_guard<std::mutex> g(m);
        (received ? in : out) += bytes;
    }
    void OnTransactionBegin(MLString title) override
    {
        std::lock_guard<std::mutex> g(m);
        titles.push_back(title.GetKey());
        open = true;
    }
    void OnTransactionEnd() override { Close(); }
    void OnTransactionConflict(MLString, MLString) override { }
    void OnTransactionTimeout() override { Close(); }
    void OnAnswerTimerStarted(int) override { }
    void OnAnswerTimerStopped() override { }
    void OnTransactionAborted() override { Close(); }
    void OnDeviceError(ErrorFrame) override { }
    void OnConsoleError(ErrorFrame) override { }
    void OnFailure() override { }

    std::vector<std::string> Titles()
    {
        std::lock_guard<std::mutex> g(m);
        return titles;
    }
    // Transactions begun so far, and none held now.
    bool Settled(std::size_t count)
    {
        std::lock_guard<std::mutex> g(m);
        return titles.size() >= count && !open;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m);
        titles.clear();
        in.clear();
        out.clear();
    }
    std::string Sent()
    {
        std::lock_guard<std::mutex> g(m);
        return out;
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> g(m);
        return in;
    }

private:
    void Close()
    {
        std::lock_guard<std::mutex> g(m);
        open = false;
    }
    std::mutex m;
    std::vector<std::string> titles;
    bool open = false;
    std::string in, out;
};

// A console user of the test's own.
class ProbeUser : public ZuvoConsoleUserAdaptor<1> {
public:
    void OnTransactionFailed(MLString, ErrorFrame) override { }
};

// Ports of the machine as the test lays them out.
class TestPorts : public PortSourceIf {
public:
    bool GetDefaultConfig(const std::string& name, uint32_t& subtype) override
    {
        std::lock_guard<std::mutex> g(m);
        for (const std::string& n : names) {
            if (n == name) {
                subtype = PST_RS232;
                return true;
            }
        }
        return false;
    }
    bool ListSystemPorts(std::vector<std::string>& out) override
    {
        std::lock_guard<std::mutex> g(m);
        out = names;
        return true;
    }
    void Set(std::vector<std::string> n)
    {
        std::lock_guard<std::mutex> g(m);
        names = std::move(n);
    }

private:
    std::mutex m;
    std::vector<std::string> names;
};

// Sets the monitor on the console and waits until it sees a transaction (the
// monitor is set by a posted call, which a sent transaction could overtake),
// then clears it for the test.
inline bool WatchConsole(ZuvoConsoleIf* console, RecordingMonitor& monitor)
{
    console->SetMonitor(&monitor);
    ProbeUser probe;
    const bool seen = WaitUntil([&] {
        bool busy = true;
        console->BeginTransaction(&probe, MLString("Transaction.Probe"), busy);
        if (!busy)
            console->EndTransaction(&probe);
        return !monitor.Titles().empty();
    });
    monitor.Clear();
    return seen;
}

// A module test against the simulated device: the device (TCP on loopback,
// its pseudo-terminal standing for a serial port, short dial and guard
// times), a console setup for the module's own console (the scaled clock, a
// short read interval, the test's ports), the console's recording monitor,
// and the module on the harness with the recording view and a manager that
// hands out the modules linked into it.
template <class Module>
class SimulatorModuleTest : public ::testing::Test {
protected:
    void StartDevice(SimConfig config, EComPort port)
    {
        config.tcp = true;
        config.timing.dialDelayMs = 10;
        config.timing.guardMs = 20;
        config.timing.splitPauseMs = 20;
        config.timing.keepUnitMs = 10;
        sim = std::make_unique<DeviceSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        ASSERT_TRUE(SerialPortMap::Instance().Assign(port, sim->PtyPath()));
        m_port = port;
        ports.Set({"COM" + std::to_string(static_cast<int>(port))});
    }
    std::function<void(ZuvoConsole&)> ConsoleSetup()
    {
        return [this](ZuvoConsole& console) {
            console.SetClock(&clock);
            console.SetIoSetup([](AsyncCommThread& io) { io.SetReadInterval(20); });
            console.SetPortSource(&ports);
        };
    }
    // Starts the module on the view, linked into the manager under its id.
    void StartModule(Module* created, const ModuleDef& definition)
    {
        manager.modules[definition.GetModuleId()] = created;
        harness.Start(created, definition, *view, &manager);
        module = harness.module;
        ASSERT_NE(module, nullptr);
        Sync();
    }
    // Watches the console through the monitor.
    void Watch(ZuvoConsoleIf* console)
    {
        ASSERT_NE(console, nullptr);
        ASSERT_TRUE(WatchConsole(console, *monitor));
    }
    // Stops module and device; the recordings start afresh.
    void Reset()
    {
        TearDown();
        view = std::make_unique<moduletest::RecordingView>();
        monitor = std::make_unique<RecordingMonitor>();
        manager.broadcasts.clear();
    }
    void TearDown() override
    {
        harness.Stop();
        module = nullptr;
        if (m_port != COM_UNDEFINED)
            SerialPortMap::Instance().Assign(m_port, "");
        if (sim)
            sim->Stop();
        sim.reset();
    }

    // Runs fn on the module's thread behind everything posted before, and
    // what that posted.
    void Run(std::function<void()> fn) { harness.Run(fn); }
    void Sync()
    {
        Run([] {});
    }
    // The user's edit of one form item, taken in by the module.
    void Set(const std::string& id, const std::string& value)
    {
        view->form.UserSets(id, value);
        Sync();
    }
    void Task(const std::string& id) { harness.Task(id); }
    // The requests that reached the device, as "link command".
    std::vector<std::string> Requests()
    {
        std::vector<std::string> out;
        for (const SimRequest& r : sim->Recorder().All())
            out.push_back(r.link + " " + r.command);
        return out;
    }

    ScaledClock clock{20};
    TestPorts ports;
    std::unique_ptr<moduletest::RecordingView> view = std::make_unique<moduletest::RecordingView>();
    std::unique_ptr<RecordingMonitor> monitor = std::make_unique<RecordingMonitor>();
    moduletest::LinkingManager manager;
    std::unique_ptr<DeviceSimulator> sim;
    moduletest::ModuleHarness<Module> harness;
    Module* module = nullptr;

private:
    EComPort m_port = COM_UNDEFINED;
};
