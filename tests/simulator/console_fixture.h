// The device console with its real threads against the simulated device,
// over a pseudo-terminal and over TCP; the console's waits run on a shortened
// clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/zuvoconsole.h"
#include "platform/portlist.h"
#include "simulator/devicesimulator.h"
#include "tests/support/hangguard.h"

namespace console_e2e {

using namespace std::chrono_literals;

// Waits of the console shortened by a factor; sleeps really sleep.
class FastClock : public ConsoleClock {
public:
    // The divisor must be greater than zero, as both Sleep() and TimerPeriod() divide by it.
    explicit FastClock(int divisor) : divisor(divisor) { }
    void Sleep(unsigned ms) override
    {
        {
            // The lock covers just the list, so that Sleeps() is not held up by a thread that is
            // sleeping.
            std::lock_guard<std::mutex> lock(m);
            sleeps.push_back(ms);
        }
        // Whole-number division: with a divisor of 20, 4000 ms become 200 ms, and anything below
        // 20 ms becomes no pause at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / divisor));
    }
    // The pauses asked for so far (before shortening).
    std::vector<unsigned> Sleeps()
    {
        std::lock_guard<std::mutex> lock(m);
        return sleeps;
    }
    _datetime_t LocalNow() override { return _datetime_t::Now(); }
    // A period never falls below 1 ms: with a divisor of 20, 4000 gives 200, while 10 would give 0
    // and is raised to 1.
    int TimerPeriod(int ms) override { return ms / divisor > 0 ? ms / divisor : 1; }
    int divisor;

private:
    std::mutex m;
    std::vector<unsigned> sleeps;
};

// Every callback as one line of text, handed to the test thread.
class WaitingUser : public ZuvoConsoleUserAdaptor<0> {
public:
    // The next callback whose text starts with `prefix` (earlier ones are
    // dropped); "timeout" when none comes in time.
    std::string Wait(const std::string& prefix, std::chrono::milliseconds limit = kHangGuard)
    {
        std::unique_lock<std::mutex> lock(m);
        // The end is fixed once, so callbacks that do not match cannot prolong the wait.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (!calls.empty()) {
                std::string c = calls.front();
                calls.pop_front();
                // Matches at the start only, so waiting for "Got" is not satisfied by "ConfigGot
                // 0". A short prefix can still match a longer name that begins with it.
                if (c.rfind(prefix, 0) == 0)
                    return c;
            }
            // A callback may arrive just as the time runs out; as long as the queue is not empty,
            // the loop looks through it once more before giving up.
            if (cv.wait_until(lock, until) == std::cv_status::timeout && calls.empty())
                return "timeout waiting for " + prefix;
        }
    }
    // The text of the latest callback, whichever that was, and not necessarily of the one Wait()
    // returned. Read it before another callback can come in.
    std::string LastText()
    {
        std::lock_guard<std::mutex> lock(m);
        return text;
    }

    void OnTransactionFailed(MLString, ErrorFrame f) override { Add("TransactionFailed", f); }
    void OnLocalConnected(bool ok, EComPort, EBaudRate, EDeviceMode mode, ErrorFrame f) override
    {
        // The mode stands between the flag and the error number, which lets ConnectSerial() check
        // that the console ended up in the mode it asked for.
        Add(std::string("LocalConnected ") + (ok ? "1 " : "0 ") + std::to_string(mode), f);
    }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("TcpConnected ") + (ok ? "1" : "0"), f);
    }
    void OnSerialOpened(bool ok, EComPort, EBaudRate, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("SerialOpened ") + (ok ? "1" : "0"), f);
    }
    void OnPortReopened(bool ok, EComPort, EBaudRate, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("PortReopened ") + (ok ? "1" : "0"), f);
    }
    void OnPortClosed(bool ok, ErrorFrame f) override { Add(std::string("PortClosed ") + (ok ? "1" : "0"), f); }
    void OnSwitched(ErrorFrame f) override { Add("Switched", f); }
    void OnReset(ErrorFrame f) override { Add("Reset", f); }
    void OnLoggedIn(ErrorFrame f) override { Add("LoggedIn", f); }
    void OnLoggedOut(ErrorFrame f) override { Add("LoggedOut", f); }
    void OnTimeSet(ErrorFrame f) override { Add("TimeSet", f); }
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
    void OnDoneOn(ErrorFrame f) override { Add("DoneOn", f); }
    void OnLogRead(std::string t, ErrorFrame f) override { Add("LogRead", f, t); }
    void OnOtherAnswer(std::string t, ErrorFrame f) override { Add("OtherAnswer", f, t); }

private:
    // Runs on the thread that makes the callback, hence the lock. The error number is appended to
    // the call, so "PortClosed 1" becomes "PortClosed 1 0" on success. A callback without a text
    // empties the stored one.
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

// No real port is needed: SerialPortMap leads this number to the simulator's pseudo-terminal.
constexpr EComPort kPort = COM7;

class ConsoleEndToEnd : public ::testing::Test {
protected:
    // Starts the simulator first, because its path is needed for the port map, and then the
    // console. A failed ASSERT leaves just this method, not the test that called it.
    void StartDevice(SimConfig config)
    {
        // These values replace whatever the caller put into config.timing, and TCP is switched on
        // in any case; the other settings stay as given.
        config.timing.dialDelayMs = 10;
        config.timing.guardMs = 20;
        config.timing.splitPauseMs = 20;
        config.timing.keepUnitMs = 10;
        config.tcp = true;
        sim = std::make_unique<DeviceSimulator>(std::move(config));
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        ASSERT_TRUE(SerialPortMap::Instance().Assign(kPort, sim->PtyPath()));

        ASSERT_EQ(CreateZuvoConsole(console, 0), 0);
        // The clock and the setup for the I/O thread are put in place before StartAndWait(), so
        // that the console has them from its start.
        console->SetClock(&clock);
        console->SetIoSetup([](AsyncCommThread& io) { io.SetReadInterval(20); });
        ASSERT_EQ(console->StartAndWait(true, -1), 0);
        console->AddUser(&user);
    }
    void TearDown() override
    {
        if (console) {
            // The console holds pointers to the fixture's clock and user, so it has to be stopped
            // before those members are destroyed, and it goes before the simulator it talks to.
            console->Stop(true);
            console->Release();
        }
        // The map is shared by the whole process and outlives the test, so the path of this
        // simulator must not stay in it.
        SerialPortMap::Instance().Assign(kPort, "");
        if (sim)
            sim->Stop();
    }
    void Begin()
    {
        // Starts as true, so that a call that does not set it fails the check too.
        bool busy = true;
        console->BeginTransaction(&user, MLString("Transaction.Test"), busy);
        ASSERT_FALSE(busy);
    }
    void End() { console->EndTransaction(&user); }
    void ConnectSerial(EDeviceMode mode, const std::string& u = "", const std::string& p = "")
    {
        Begin();
        console->ConnectLocal(kPort, mode, u, p, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        // Waits for the callback before End(), so the transaction stays open until the connection
        // has been reported.
        EXPECT_EQ(user.Wait("LocalConnected"), "LocalConnected 1 " + std::to_string(mode) + " 0");
        End();
    }
    void ConnectTcp()
    {
        Begin();
        console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(sim->TcpPort()));
        EXPECT_EQ(user.Wait("TcpConnected"), "TcpConnected 1 0");
        End();
    }
    // One request in its own transaction; the callback's text.
    std::string Ask(const std::function<void()>& request, const std::string& callback)
    {
        // If the callback does not come, got holds the timeout text; the transaction is ended all
        // the same and the caller's comparison fails with that text.
        Begin();
        request();
        const std::string got = user.Wait(callback);
        End();
        return got;
    }

    // Waits run 20 times faster, so a timeout of 4000 ms ends after 200 ms.
    FastClock clock{20};
    WaitingUser user;
    std::unique_ptr<DeviceSimulator> sim;
    // Not an owning pointer: TearDown() gives the console back through Release(), and null means
    // that none was created.
    ZuvoConsole* console = nullptr;
};

}  // namespace console_e2e
