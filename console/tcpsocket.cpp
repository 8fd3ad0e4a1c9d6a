/*
 * Carries blocks of data over one TCP connection driven by an outside poll loop. PollEvents names
 * the events to wait for, EnumEvents stores what poll returned, and Receive and Send then move the
 * data. Both set m_ended when the connection is gone, which stops further transfers until Close,
 * while TakeClose passes that end on exactly once.
 */
#include "console/tcpsocket.h"

#include <netdb.h>
#include <poll.h>

#include <cstring>

#include "console/asynccommthread.h"

TcpSocket::TcpSocket() : m_buffer(new uint8_t[kReceiveBufferSize]) { }

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Connect(const std::string& host, uint16_t port)
{
    if (m_connected) {
        m_failure = "already connected";
        return false;
    }
    m_host = host;
    m_port = port;
    m_failure.clear();
    sockaddr_in address{};
    if (!platform::TcpLine::Resolve(host, port, address)) {
        // The resolver gives only success or failure here, so each failed lookup gets the same
        // message.
        m_failure = ::gai_strerror(EAI_NONAME);
        return false;
    }
    if (!m_line.Connect(address, kSocketReceiveBuffer, m_connectTimeoutMs)) {
        m_failure = std::strerror(m_line.LastError());
        return false;
    }
    m_connected = true;
    // Cleared on every new connection, since a leftover m_ended would block all traffic from the
    // start.
    m_hasRead = m_hasWrite = false;
    m_ended = m_closeReported = false;
    m_writeBlocked = false;
    return true;
}

bool TcpSocket::Close()
{
    if (m_connected) {
        m_line.Close();
        m_connected = false;
    }
    m_hasRead = m_hasWrite = false;
    m_ended = m_closeReported = false;
    m_writeBlocked = false;
    return true;
}

short TcpSocket::PollEvents() const
{
    if (!m_connected || m_ended)
        return 0;  // an ended stream stays readable: stop watching
    short ev = POLLIN;
    if (m_writeBlocked)
        ev |= POLLOUT;
    return ev;
}

void TcpSocket::EnumEvents(short revents)
{
    if (!m_connected)
        return;
    // A hang-up or error is picked up by the receive that follows.
    m_hasRead = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    m_hasWrite = (revents & (POLLOUT | POLLERR)) != 0;
}

bool TcpSocket::TakeClose()
{
    if (!m_ended || m_closeReported)
        return false;
    m_closeReported = true;
    return true;
}

// Null means either "nothing there now" or "connection ended"; TakeClose tells the two apart.
CIoData* TcpSocket::Receive()
{
    if (!m_connected || m_ended)
        return nullptr;
    long n = m_line.Receive(m_buffer.get(), kReceiveBufferSize);
    if (n == platform::TCP_WOULD_BLOCK)
        return nullptr;
    if (n <= 0) {  // end of stream or a failed connection
        m_ended = true;
        return nullptr;
    }
    return new CIoData(m_buffer.get(), static_cast<uint32_t>(n));
}

// Takes ownership of the block. Null means nothing is left to send, because it all went out or the
// connection is gone; otherwise the returned block holds the unsent part and belongs to the
// caller.
SendIoData* TcpSocket::Send(SendIoData* data)
{
    if (data == nullptr)
        return nullptr;
    if (!m_connected || m_ended) {
        delete data;
        return nullptr;
    }
    const uint8_t* bytes = data->GetData();
    const size_t length = data->GetLength();
    size_t sent = 0;
    while (sent < length) {
        long n = m_line.Send(bytes + sent, length - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == platform::TCP_FAILED) {
            // The connection is broken: nothing more can go out; it is reported
            // as closed like an end at the far end.
            m_ended = true;
            delete data;
            return nullptr;
        }
        break;  // the socket takes nothing now
    }
    if (sent >= length) {
        delete data;
        return nullptr;
    }
    // Makes PollEvents ask for POLLOUT, so the loop learns when the rest can go out.
    m_writeBlocked = true;
    if (sent == 0)
        return data;
    // If 600 of 1000 bytes went out, the new block holds the last 400. It is built before the old
    // one is deleted because `bytes` points into the old block.
    SendIoData* rest = new SendIoData(std::string(), bytes + sent, static_cast<uint32_t>(length - sent));
    delete data;
    return rest;
}
