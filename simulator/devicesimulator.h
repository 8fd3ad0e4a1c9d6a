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
};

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
    void WriteAll(int fd, const std::string& bytes);

    SimConfig config;
    SimStation device;
    SimStation remote;
    SimRecorder recorder;

    std::atomic<bool> stopping{false};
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
