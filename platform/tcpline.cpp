/*
 * Runs a non-blocking IPv4 TCP connection over one descriptor, m_fd, which is -1 while closed.
 * Resolve turns a host and port into the address that Connect takes; Connect waits up to its time
 * limit and leaves the cause of a failure in m_error. Receive and Send then return at once with a
 * count, TCP_WOULD_BLOCK or TCP_FAILED.
 */
#include "platform/tcpline.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

TcpLine::~TcpLine() { Close(); }

bool TcpLine::Resolve(const std::string& host, uint16_t port, sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (host.empty())
        return false;
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return false;
    bool found = false;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            // The first IPv4 result wins; it is copied because the list is freed below.
            address.sin_addr = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return found;
}

bool TcpLine::Connect(const sockaddr_in& address, int receiveBuffer, int timeoutMs)
{
    if (m_fd >= 0)
        return false;
    m_error = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    // Set before connecting, because TCP settles its window scaling during the handshake.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // With EINPROGRESS or EINTR the attempt goes on in the background, so the code waits for its
    // end instead of failing.
    if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    if (r != 0) {
        using Clock = std::chrono::steady_clock;
        // A fixed end time keeps signals from stretching the wait: with 500 ms, an interruption
        // after 200 leaves 300.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left < 0)
                left = 0;
            pollfd p{fd, POLLOUT, 0};
            int n = ::poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {  // time-out or failure
                m_error = n == 0 ? ETIMEDOUT : errno;
                ::close(fd);
                return false;
            }
            break;
        }
        // A wake-up from poll only says that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            m_error = err != 0 ? err : errno;
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    return true;
}

void TcpLine::Close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

long TcpLine::Receive(void* buffer, size_t size)
{
    if (m_fd < 0)
        return TCP_FAILED;
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, size, 0);
        // A count of 0 for a non-empty buffer means that the peer has finished sending.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return TCP_WOULD_BLOCK;
        return TCP_FAILED;
    }
}

long TcpLine::Send(const void* data, size_t size)
{
    if (m_fd < 0)
        return TCP_FAILED;
    for (;;) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, where SIGPIPE would by
        // default end the process.
        ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        // Fewer bytes than size may have been taken; the rest is left to the caller.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return TCP_WOULD_BLOCK;
        return TCP_FAILED;
    }
}

}  // namespace platform
