#include "simulator/devicesimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int kPollMs = 5;           // idle tick of every line
constexpr int kMaxConnections = 8;   // TCP connections served at once

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

struct DeviceSimulator::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

DeviceSimulator::DeviceSimulator(SimConfig cfg)
    : config(std::move(cfg)), device(config.device), remote(config.remote) {}

DeviceSimulator::~DeviceSimulator() { Stop(); }

bool DeviceSimulator::Start(std::string& error) {
    if (started) {
        error = "already started";
        return false;
    }
    if (!device.Load(error)) return false;
    if (config.pty && !OpenPty(error)) return false;
    if (config.tcp) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(config.tcpPort));
        if (listener < 0 || inet_pton(AF_INET, config.tcpHost.c_str(), &addr.sin_addr) != 1 ||
            bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
            error = "cannot listen on " + config.tcpHost + ":" + std::to_string(config.tcpPort) + ": " +
                    std::strerror(errno);
            if (listener >= 0) close(listener);
            listener = -1;
            Stop();
            return false;
        }
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        tcpPort = ntohs(addr.sin_port);
    }
    started = true;
    if (config.pty) ptyThread = std::thread([this] { PtyLoop(); });
    if (config.tcp) acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void DeviceSimulator::Stop() {
    {
        std::lock_guard<std::mutex> g(stopLock);
        stopping = true;
    }
    stopSignal.notify_all();
    if (ptyThread.joinable()) ptyThread.join();
    if (acceptThread.joinable()) acceptThread.join();
    {
        std::lock_guard<std::mutex> g(connectionsLock);
        for (auto& c : connections) {
            if (c->thread.joinable()) c->thread.join();
        }
        connections.clear();
    }
    std::lock_guard<std::mutex> g(ptyLock);
    if (ptyMaster >= 0) close(ptyMaster);
    if (ptySlave >= 0) close(ptySlave);
    ptyMaster = ptySlave = -1;
    if (listener >= 0) close(listener);
    listener = -1;
}

std::string DeviceSimulator::PtyPath() const {
    std::lock_guard<std::mutex> g(ptyLock);
    return ptyPath;
}

bool DeviceSimulator::SleepMs(int ms) {
    if (ms <= 0) return !stopping;
    std::unique_lock<std::mutex> g(stopLock);
    return !stopSignal.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

// ---------------------------------------------------------------- pseudo-terminal

bool DeviceSimulator::OpenPty(std::string& error) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    SetNonBlocking(master);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::lock_guard<std::mutex> g(ptyLock);
    if (ptyMaster >= 0) close(ptyMaster);
    if (ptySlave >= 0) close(ptySlave);
    // The simulator keeps the slave side open itself, so that the line stays
    // up while the program closes and reopens its port.
    ptyMaster = master;
    ptySlave = slave;
    ptyPath = name;
    return true;
}

void DeviceSimulator::WriteAll(int fd, const std::string& bytes) {
    const int baud = config.timing.paceBaud;
    // Pacing: ten bits per byte, written in slices of about 10 ms.
    const std::size_t slice = baud > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(baud) / 1000) : bytes.size();
    std::size_t done = 0;
    int stalls = 0;
    while (done < bytes.size() && !stopping) {
        const std::size_t n = std::min(slice, bytes.size() - done);
        const ssize_t w = send(fd, bytes.data() + done, n, MSG_NOSIGNAL);
        const ssize_t written = w >= 0 || errno != ENOTSOCK ? w : write(fd, bytes.data() + done, n);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            stalls = 0;
            if (baud > 0) SleepMs(static_cast<int>((written * 10 * 1000 + baud - 1) / baud));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        // Nobody reads the line: give up after a second, as a full buffer would lose bytes.
        if (++stalls > 100) return;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

void DeviceSimulator::PtyLoop() {
    SimLinkSetup setup;
    setup.name = "pty";
    setup.startInZuXml = config.ptyStartsInZuXml;
    setup.timing = config.timing;
    setup.dialPlan = config.dialPlan;
    setup.remoteStation = &remote;
    setup.maxFrameBytes = config.maxFrameBytes;
    SimLinkIo io;
    io.write = [this](const std::string& bytes) {
        int fd;
        {
            std::lock_guard<std::mutex> g(ptyLock);
            fd = ptyMaster;
        }
        WriteAll(fd, bytes);
    };
    io.drop = [this] {
        // A dropped serial line: the pair is closed (the program sees its port
        // fail) and a new one is opened under a new path.
        std::string ignored;
        OpenPty(ignored);
    };
    io.sleep = [this](int ms) { return SleepMs(ms); };
    DeviceLink link(device, recorder, setup, io);
    char buf[4096];
    while (!stopping) {
        int fd;
        {
            std::lock_guard<std::mutex> g(ptyLock);
            fd = ptyMaster;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, kPollMs);
        if (r > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                link.OnBytes(std::string(buf, static_cast<std::size_t>(n)));
                continue;
            }
        }
        if (r > 0 && !(p.revents & POLLIN)) SleepMs(kPollMs);  // hang-up without data
        link.OnIdle();
    }
}

// ---------------------------------------------------------------- TCP

void DeviceSimulator::AcceptLoop() {
    while (!stopping) {
        {
            std::lock_guard<std::mutex> g(connectionsLock);
            for (auto it = connections.begin(); it != connections.end();) {
                if ((*it)->done) {
                    (*it)->thread.join();
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(connectionsLock);
        if (static_cast<int>(connections.size()) >= kMaxConnections) {
            close(fd);
            continue;
        }
        SetNonBlocking(fd);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Connection* raw = c.get();
        connections.push_back(std::move(c));
        raw->thread = std::thread([this, raw] { ConnectionLoop(raw); });
    }
}

void DeviceSimulator::ConnectionLoop(Connection* connection) {
    SimLinkSetup setup;
    setup.name = "tcp";
    setup.startInZuXml = true;  // a TCP device speaks ZuXML from the first byte
    setup.timing = config.timing;
    setup.dialPlan = config.dialPlan;
    setup.remoteStation = &remote;
    setup.maxFrameBytes = config.maxFrameBytes;
    bool dropped = false;
    SimLinkIo io;
    io.write = [this, connection, &dropped](const std::string& bytes) {
        if (!dropped) WriteAll(connection->fd, bytes);
    };
    io.drop = [&dropped] { dropped = true; };
    io.sleep = [this](int ms) { return SleepMs(ms); };
    {
        DeviceLink link(device, recorder, setup, io);
        char buf[4096];
        while (!stopping && !dropped) {
            pollfd p{connection->fd, POLLIN, 0};
            const int r = poll(&p, 1, kPollMs);
            if (r > 0) {
                const ssize_t n = recv(connection->fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
                if (n > 0) {
                    link.OnBytes(std::string(buf, static_cast<std::size_t>(n)));
                    continue;
                }
            }
            link.OnIdle();
        }
    }
    shutdown(connection->fd, SHUT_RDWR);
    close(connection->fd);
    connection->done = true;
}
