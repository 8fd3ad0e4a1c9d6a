#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "simulator/devicelink.h"
#include "simulator/station.h"

// The simulated alarm modem at the other end of the line, for tests and for
// running the program without hardware: a pseudo-terminal that the program
// opens as its serial port, and a TCP listener on a loopback address.
struct SimConfig {
    SimStationConfig device;  // the device on the line
    SimStationConfig remote;  // the station a dial reaches
    SimTiming timing;
    std::map<std::string, SimDialResult> dialPlan;  // numbers not listed connect
    bool pty = true;
    bool ptyStartsInZuXml = false;  // the device on the serial line starts in modem mode
    bool tcp = false;
    std::string tcpHost = "127.0.0.1";
    int tcpPort = 0;  // 0: a free port, see TcpPort()
    std::size_t maxFrameBytes = 1 << 20;
    // A TCP client that sends nothing for this long is closed, so idle
    // clients cannot keep the others out; 0: never.
    int tcpIdleMs = 5 * 60 * 1000;
};

// TCP clients served at once; one more is answered with kRefusedClientError
// and closed.
constexpr int kMaxTcpClients = 8;
constexpr int kRefusedClientError = -1095;  // "command is remotely not available"

class DeviceSimulator {
public:
    explicit DeviceSimulator(SimConfig config);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    // Loads the state file and opens the transports; false with a reason.
    bool Start(std::string& error);
    // Closes everything and joins every thread.  Idempotent.
    void Stop();

    // Path of the pseudo-terminal's slave side (changes when the knob Drop
    // hangs the line up).
    std::string PtyPath() const;
    int TcpPort() const { return tcpPort; }

    SimStation& Device() { return device; }
    SimStation& Remote() { return remote; }
    SimRecorder& Recorder() { return recorder; }

private:
    struct Connection;
    bool OpenPty(std::string& error);
    void PtyLoop();
    void AcceptLoop();
    void ConnectionLoop(Connection* connection);
    bool SleepMs(int ms);
    // Waits until the descriptor is readable, the time-out (ms, -1: none)
    // runs out or the simulator stops: 1 readable, 0 time-out, -1 stopping.
    int WaitReadable(int fd, int timeoutMs, short* revents = nullptr);
    void WriteAll(int fd, const std::string& bytes);

    SimConfig config;
    SimStation device;
    SimStation remote;
    SimRecorder recorder;

    std::atomic<bool> stopping{false};
    int m_wakeFd = -1;  // eventfd, readable from Stop on: wakes every line's wait
    std::mutex stopLock;
    std::condition_variable stopSignal;

    mutable std::mutex ptyLock;
    int ptyMaster = -1;
    int ptySlave = -1;
    std::string ptyPath;
    std::thread ptyThread;

    int listener = -1;
    int tcpPort = 0;
    std::thread acceptThread;
    std::mutex connectionsLock;
    std::list<std::unique_ptr<Connection>> connections;
    bool started = false;
};
