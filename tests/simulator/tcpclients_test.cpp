#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/simulator/lineclient.h"
#include "tests/support/hangguard.h"
#include "tests/support/idlethreads.h"
#include "tests/support/threadchecker.h"
#include "tests/support/watchdog.h"

namespace {

const char kGetTime[] = "[<GetTime ver=\"v\"/>]";

std::unique_ptr<DeviceSimulator> StartTcp(int idleMs)
{
    SimConfig config = FastConfig();
    config.pty = false;
    config.tcpIdleMs = idleMs;
    auto sim = std::make_unique<DeviceSimulator>(config);
    std::string error;
    EXPECT_TRUE(sim->Start(error)) << error;
    return sim;
}

// A client the device serves: it answers the clock request.
bool Served(LineClient& line)
{
    line.Send(kGetTime);
    return line.ReadUntil("]").rfind("[<GetTime _=", 0) == 0;
}

// Connects until the device serves the client; a slot freed by a closed
// client is given back once the device has noticed the close.
std::unique_ptr<LineClient> ConnectServed(int port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto line = LineClient::ConnectTcp(port);
        if (line && Served(*line))
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

TEST(SimulatorTcpClients, OneClientOverTheLimitIsToldWhyAndClosed)
{
    TestWatchdog watchdog("clients over the limit");
    auto sim = StartTcp(0);
    std::vector<std::unique_ptr<LineClient>> lines;
    for (int i = 0; i < kMaxTcpClients; ++i) {
        lines.push_back(LineClient::ConnectTcp(sim->TcpPort()));
        ASSERT_TRUE(lines.back());
        ASSERT_TRUE(Served(*lines.back())) << "client " << i;
    }
    auto extra = LineClient::ConnectTcp(sim->TcpPort());
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->ReadUntil("]"),
              "[<Error><ErrNo _=\"" + std::to_string(kRefusedClientError)
                  + "\"/><ErrText _=\"command is remotely not available\"/></Error>]");
    EXPECT_TRUE(extra->WaitClosed(kHangGuardMs));
    // The clients being served are not disturbed, and a closed one makes room.
    EXPECT_TRUE(Served(*lines.front()));
    lines.pop_back();
    EXPECT_TRUE(ConnectServed(sim->TcpPort()));
}

TEST(SimulatorTcpClients, IdleClientsAreClosedAndMakeRoomForOthers)
{
    TestWatchdog watchdog("idle clients");
    auto sim = StartTcp(1000);  // long beside a round trip, even on a loaded machine
    std::vector<std::unique_ptr<LineClient>> silent;
    for (int i = 0; i < kMaxTcpClients; ++i) {
        silent.push_back(LineClient::ConnectTcp(sim->TcpPort()));
        ASSERT_TRUE(silent.back());
    }
    for (auto& line : silent)
        EXPECT_TRUE(line->WaitClosed(kHangGuardMs));
    auto next = ConnectServed(sim->TcpPort());
    ASSERT_TRUE(next);
    // A client that talks is measured from its last request.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Served(*next));
    EXPECT_TRUE(next->WaitClosed(kHangGuardMs));
}

// An idle device sleeps: its threads wake neither on a tick nor for a silent
// client.  The wake-ups count what a periodic tick would cost however busy
// the machine is, and a thread that spins gets processor ticks.
TEST(SimulatorTcpClients, AnIdleSimulatorSleeps)
{
    TestWatchdog watchdog("idle simulator");
    if (kUnderThreadChecker)
        GTEST_SKIP() << "the thread checker's own thread wakes ten times a second";
    SimConfig config = FastConfig();  // serial line and TCP
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto sample = [&](const char* what) {
        const IdleInterval idle = QuietestInterval();
        RecordProperty(std::string(what) + ": wake-ups", static_cast<int>(idle.wakeUps));
        RecordProperty(std::string(what) + ": ticks", static_cast<int>(idle.ticks));
        EXPECT_TRUE(idle.Idle()) << what << ": " << idle.Describe();
    };
    sample("no client");
    auto line = LineClient::ConnectTcp(sim.TcpPort());
    ASSERT_TRUE(line);
    sample("one silent client");
    EXPECT_TRUE(Served(*line));
}

}  // namespace
