/*
 * Serves a simulated device over a pseudo-terminal and TCP, with one thread per line feeding
 * received bytes to its own DeviceLink. Start loads the state, opens the descriptors and then
 * launches the threads; Stop raises a flag, wakes the waits and joins the threads before closing
 * what they use. Each line's loop waits in WaitReadable for bytes or the next due time, hands
 * bytes to OnBytes, then calls OnIdle; answers return through the write callback into WriteAll.
 * The lines share the stations and the recorder, while ptyLock and connectionsLock guard the
 * terminal descriptors and the client list.
 */
#include "simulator/devicesimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int kHangUpPauseMs = 20;  // a pseudo-terminal whose other side is gone

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

struct DeviceSimulator::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

// config is declared before both stations and so is initialized first; they are built from the
// member because cfg has been moved from.
DeviceSimulator::DeviceSimulator(SimConfig cfg) : config(std::move(cfg)), device(config.device), remote(config.remote)
{
}

DeviceSimulator::~DeviceSimulator()
{
    Stop();
    // Kept open until here because Stop may run more than once and writes to it each time; by now
    // no thread polls it.
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

// Threads start last, so a failure before that leaves none to join. After a success started stays
// set, even past Stop, so one object serves one run.
bool DeviceSimulator::Start(std::string& error)
{
    if (started) {
        error = "already started";
        return false;
    }
    if (!device.Load(error))
        return false;
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        error = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        return false;
    }
    if (config.pty && !OpenPty(error))
        return false;
    if (config.tcp) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(config.tcpPort));
        if (listener < 0 || inet_pton(AF_INET, config.tcpHost.c_str(), &addr.sin_addr) != 1
            || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
            error = "cannot listen on " + config.tcpHost + ":" + std::to_string(config.tcpPort) + ": "
                + std::strerror(errno);
            if (listener >= 0)
                close(listener);
            listener = -1;
            Stop();
            return false;
        }
        socklen_t len = sizeof addr;
        // With tcpPort 0 the system picks the port at bind; reading it back gives TcpPort the real
        // number before any thread starts.
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        tcpPort = ntohs(addr.sin_port);
    }
    started = true;
    if (config.pty)
        ptyThread = std::thread([this] { PtyLoop(); });
    if (config.tcp)
        acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Threads are joined before their descriptors are closed, since a closed number could be reused
// while a loop still polls it. The accept thread goes before the clients because it adds to their
// list.
void DeviceSimulator::Stop()
{
    {
        // Set under the lock although it is atomic: SleepMs could otherwise test the flag, miss
        // the notification and sleep out its full time.
        std::lock_guard<std::mutex> g(stopLock);
        stopping = true;
    }
    stopSignal.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;  // never read: the descriptor stays readable
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
    if (ptyThread.joinable())
        ptyThread.join();
    if (acceptThread.joinable())
        acceptThread.join();
    {
        std::lock_guard<std::mutex> g(connectionsLock);
        for (auto& c : connections) {
            if (c->thread.joinable())
                c->thread.join();
        }
        connections.clear();
    }
    std::lock_guard<std::mutex> g(ptyLock);
    if (ptyMaster >= 0)
        close(ptyMaster);
    if (ptySlave >= 0)
        close(ptySlave);
    ptyMaster = ptySlave = -1;
    if (listener >= 0)
        close(listener);
    listener = -1;
}

std::string DeviceSimulator::PtyPath() const
{
    std::lock_guard<std::mutex> g(ptyLock);
    return ptyPath;
}

// Waits on the condition variable so that Stop can cut the sleep short: true means the time ran
// out, false that the simulator is stopping.
bool DeviceSimulator::SleepMs(int ms)
{
    if (ms <= 0)
        return !stopping;
    std::unique_lock<std::mutex> g(stopLock);
    return !stopSignal.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

// A result of 1 also covers a hang-up or error without data, which revents tells apart. EINTR
// restarts the wait with the full timeoutMs; another poll error counts as a time-out.
int DeviceSimulator::WaitReadable(int fd, int timeoutMs, short* revents)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (stopping)
            return -1;
        const int r = poll(p, 2, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (stopping || p[1].revents)
            return -1;
        if (revents)
            *revents = p[0].revents;
        return r > 0 ? 1 : 0;
    }
}

// ---------------------------------------------------------------- pseudo-terminal

bool DeviceSimulator::OpenPty(std::string& error)
{
    // The new pair is opened before the old one is closed, so on failure the old line and its path
    // stay in use.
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
    // A full buffer then shows as EAGAIN, which WriteAll can count, instead of blocking the line's
    // thread.
    SetNonBlocking(master);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::lock_guard<std::mutex> g(ptyLock);
    if (ptyMaster >= 0)
        close(ptyMaster);
    if (ptySlave >= 0)
        close(ptySlave);
    // The simulator keeps the slave side open itself, so that the line stays
    // up while the program closes and reopens its port.
    ptyMaster = master;
    ptySlave = slave;
    ptyPath = name;
    return true;
}

void DeviceSimulator::WriteAll(int fd, const std::string& bytes)
{
    const int baud = config.timing.paceBaud;
    // Pacing: ten bits per byte, written in slices of about 10 ms.
    const std::size_t slice = baud > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(baud) / 1000) : bytes.size();
    std::size_t done = 0;
    int stalls = 0;
    while (done < bytes.size() && !stopping) {
        // At 9600 baud a slice is 9600 / 1000 = 9 bytes, below 1000 baud a single byte; without
        // pacing all that is left goes in one call.
        const std::size_t n = std::min(slice, bytes.size() - done);
        // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE. The pseudo-terminal is no
        // socket, fails with ENOTSOCK and is served by write.
        const ssize_t w = send(fd, bytes.data() + done, n, MSG_NOSIGNAL);
        const ssize_t written = w >= 0 || errno != ENOTSOCK ? w : write(fd, bytes.data() + done, n);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            stalls = 0;
            // Rounded up: 9 bytes at 9600 baud are 90 bits or 9.375 ms, and (90000 + 9599) / 9600
            // gives 10.
            if (baud > 0)
                SleepMs(static_cast<int>((written * 10 * 1000 + baud - 1) / baud));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
        // Nobody reads the line: give up after a second, as a full buffer would lose bytes.
        if (++stalls > 100)
            return;
        // Waits at most 10 ms a round, so 100 rounds without progress make about a second;
        // progress resets the count.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

void DeviceSimulator::PtyLoop()
{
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
        // Fetched anew on each pass, because io.drop may have replaced the pair during the last
        // OnBytes or OnIdle.
        int fd;
        {
            std::lock_guard<std::mutex> g(ptyLock);
            fd = ptyMaster;
        }
        // Asleep until bytes come, the next guard or keep time is due, or
        // the simulator stops.
        short revents = 0;
        const int r = WaitReadable(fd, link.NextIdleMs(), &revents);
        if (r < 0)
            break;
        if (r > 0 && (revents & POLLIN)) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                link.OnBytes(std::string(buf, static_cast<std::size_t>(n)));
        } else if (r > 0) {
            SleepMs(kHangUpPauseMs);  // hang-up without data: no busy wait until it is reopened
        }
        link.OnIdle();
    }
}

// ---------------------------------------------------------------- TCP

void DeviceSimulator::AcceptLoop()
{
    while (!stopping) {
        const int r = WaitReadable(listener, -1);
        if (r < 0)
            break;
        if (r == 0)
            continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> g(connectionsLock);
        // Finished clients are joined here, when the next one arrives, so they do not count
        // towards the limit. Joining under the lock cannot deadlock, as ConnectionLoop does not
        // take it.
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        if (static_cast<int>(connections.size()) >= kMaxTcpClients) {
            // Told why before the line closes, rather than a silent close.
            const std::string refusal = SimErrorAnswer(kRefusedClientError);
            [[maybe_unused]] const ssize_t n = send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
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

void DeviceSimulator::ConnectionLoop(Connection* connection)
{
    using Clock = std::chrono::steady_clock;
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
        if (!dropped)
            WriteAll(connection->fd, bytes);
    };
    io.drop = [&dropped] { dropped = true; };
    io.sleep = [this](int ms) { return SleepMs(ms); };
    {
        // The inner block ends the link's life before the descriptor is closed, so its callbacks
        // cannot write to a number already given back.
        DeviceLink link(device, recorder, setup, io);
        char buf[4096];
        auto lastHeard = Clock::now();
        while (!stopping && !dropped) {
            int wait = link.NextIdleMs();
            if (config.tcpIdleMs > 0) {
                // Rounded up, so 0.4 ms left counts as 1 and the client is not closed early. Only
                // received bytes move lastHeard, answers do not.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                      lastHeard + std::chrono::milliseconds(config.tcpIdleMs) - Clock::now())
                                      .count();
                if (left <= 0)
                    break;  // an idle client makes room for others
                // The earlier deadline wins, and -1 from the link means it has none: with 300000
                // ms left and a guard due in 1000, wait stays 1000.
                if (wait < 0 || left < wait)
                    wait = static_cast<int>(left);
            }
            const int r = WaitReadable(connection->fd, wait);
            if (r < 0)
                break;
            if (r > 0) {
                const ssize_t n = recv(connection->fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
                if (n > 0) {
                    lastHeard = Clock::now();
                    link.OnBytes(std::string(buf, static_cast<std::size_t>(n)));
                }
            }
            link.OnIdle();
        }
    }
    shutdown(connection->fd, SHUT_RDWR);
    close(connection->fd);
    // Must stay the last step: once the accept thread sees it, it joins this thread and erases the
    // entry.
    connection->done = true;
}
