#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "simulator/devicesimulator.h"
#include "tests/support/hangguard.h"

// A plain client of the simulated device: the far end of its pseudo-terminal
// or a TCP connection to it.  Every read has a deadline.
class LineClient {
public:
    static std::unique_ptr<LineClient> OpenPty(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
        return std::unique_ptr<LineClient>(new LineClient(fd));
    }

    static std::unique_ptr<LineClient> ConnectTcp(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return std::unique_ptr<LineClient>(new LineClient(fd));
    }

    ~LineClient() { close(fd); }

    void Send(const std::string& bytes)
    {
        std::size_t done = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (done < bytes.size() && Clock::now() < deadline) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
    }

    // Reads until the text holds `count` bytes or the time-out runs out.
    std::string ReadBytes(std::size_t count, int timeoutMs = kHangGuardMs)
    {
        return Read(timeoutMs, [&](const std::string& s) { return s.size() >= count; });
    }

    // Reads until the text contains `needle` or the time-out runs out.
    std::string ReadUntil(const std::string& needle, int timeoutMs = kHangGuardMs)
    {
        return Read(timeoutMs, [&](const std::string& s) { return s.find(needle) != std::string::npos; });
    }

    // Everything that arrives within `ms`.
    std::string ReadFor(int ms)
    {
        return Read(ms, [](const std::string&) { return false; });
    }

    // True when the other end closed the line within the time-out.
    bool WaitClosed(int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[256];
        while (Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                if (p.revents & (POLLHUP | POLLERR))
                    return true;
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    return true;
            }
        }
        return false;
    }

    // Arrival time of the first and of the last byte of the latest read.
    std::chrono::steady_clock::time_point firstByte, lastByte;

private:
    using Clock = std::chrono::steady_clock;
    explicit LineClient(int f) : fd(f) { }

    template <typename Done>
    std::string Read(int timeoutMs, Done done)
    {
        std::string text;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (!done(text)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN)
                    continue;
                break;
            }
            if (text.empty())
                firstByte = Clock::now();
            lastByte = Clock::now();
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

    int fd;
};

// Short times so that the tests do not wait.
inline SimConfig FastConfig()
{
    SimConfig config;
    config.timing.dialDelayMs = 20;
    config.timing.guardMs = 60;
    config.timing.splitPauseMs = 40;
    config.timing.keepUnitMs = 20;
    config.tcp = true;
    return config;
}
