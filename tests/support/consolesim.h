// The device console against the simulated device: a fixture that starts a
// simulated device (with TCP on loopback) and a console on a scaled clock,
// registers the test's user with it and stops both after the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "console/zuvoconsole.h"
#include "simulator/devicesimulator.h"

// The console's waits shortened by a divisor; sleeps really sleep.
class ScaledClock : public ConsoleClock {
public:
    explicit ScaledClock(int divisor) : m_divisor(divisor) { }
    void Sleep(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms / m_divisor)); }
    _datetime_t LocalNow() override { return _datetime_t::Now(); }
    int TimerPeriod(int ms) override { return ms / m_divisor > 0 ? ms / m_divisor : 1; }

private:
    int m_divisor;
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
