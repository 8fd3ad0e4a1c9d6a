// Thin POSIX layer over an IPv4 TCP client connection: name resolution, a
// connect with a time-out, non-blocking receive and send (MSG_NOSIGNAL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace platform {

// Results of TcpLine::Receive and Send besides a byte count.
constexpr long TCP_WOULD_BLOCK = -2;
constexpr long TCP_FAILED = -1;
constexpr long TCP_END = 0;  // Receive: the far end closed the stream

class TcpLine {
public:
    TcpLine() = default;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;
    ~TcpLine();

    // A dotted IPv4 address is taken as it is; any other host is resolved and
    // its first IPv4 address taken. False when it does not resolve.
    static bool Resolve(const std::string& host, uint16_t port, sockaddr_in& address);

    // Creates a non-blocking stream socket with the given receive buffer size
    // (0: the system's) and connects, waiting at most timeoutMs. False (and
    // closed) on refusal, error or time-out; LastError then names the
    // system's reason (an errno value, ETIMEDOUT for the time-out).
    bool Connect(const sockaddr_in& address, int receiveBuffer, int timeoutMs);
    int LastError() const { return m_error; }
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // Byte count, TCP_END (receive only), TCP_WOULD_BLOCK or TCP_FAILED.
    long Receive(void* buffer, size_t size);
    long Send(const void* data, size_t size);

private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace platform
