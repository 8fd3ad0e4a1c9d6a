// The device console's TCP line: one IPv4 client connection to a device (or
// a gateway in front of it), read and written without blocking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/tcpline.h"

class CIoData;
class SendIoData;

class TcpSocket {
public:
    static constexpr size_t kReceiveBufferSize = 15000;
    static constexpr int kSocketReceiveBuffer = 1500;  // the socket's own buffer
    static constexpr int kConnectTimeoutMs = 15000;    // an unreachable address gives up

    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Refused while connected. Resolves the host (a dotted address without
    // name resolution) and connects within the connect time-out.
    bool Connect(const std::string& host, uint16_t port);
    // Why the last Connect failed, in the system's words ("Connection
    // refused"); empty after a connect that succeeded.
    const std::string& FailureReason() const { return m_failure; }
    bool Close();  // true
    bool IsConnected() const { return m_connected; }
    const std::string& GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // Sends what the socket takes. Null when every byte went out (the data is
    // deleted) or when the data cannot be sent at all; otherwise the unsent
    // part: the data itself when nothing went out, else a new block with an
    // empty name holding the rest. Write blocked is then set.
    SendIoData* Send(SendIoData* data);
    // One receive of up to 15000 bytes; none on error, at the end of the stream
    // or when nothing is there.
    CIoData* Receive();

    // Waiting, for the I/O thread: descriptor and poll events (read until the
    // stream has ended, write-ready while write blocked).
    int Fd() const { return m_line.Fd(); }
    short PollEvents() const;
    // Records what poll reported.
    void EnumEvents(short revents);
    bool HasRead() const { return m_hasRead; }
    bool HasWrite() const { return m_hasWrite; }
    // The connection has ended at the far end or failed; reported once by the
    // I/O thread through TakeClose.
    bool HasClose() const { return m_ended; }
    bool TakeClose();
    bool IsWriteBlocked() const { return m_writeBlocked; }
    void ClearWriteBlocked() { m_writeBlocked = false; }

private:
    bool m_connected = false;
    std::string m_host;
    uint16_t m_port = 0;
    platform::TcpLine m_line;
    bool m_hasRead = false;
    bool m_hasWrite = false;
    bool m_ended = false;
    bool m_closeReported = false;
    bool m_writeBlocked = false;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    std::unique_ptr<uint8_t[]> m_buffer;
    std::string m_failure;
};
