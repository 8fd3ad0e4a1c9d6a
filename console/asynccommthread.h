// The device console's I/O thread: it owns the one line to the device, a
// serial port or a TCP connection, serves the console's requests as messages
// and reports what comes from the line to one receiver.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/consolestate.h"
#include "core/threads.h"
#include "platform/serialline.h"

class SerialPort;
class TcpSocket;
class LineClockIf;

// One block of line bytes (owned copy).
class CIoData {
public:
    CIoData(const void* data, uint32_t length);
    CIoData(const CIoData&) = delete;
    CIoData& operator=(const CIoData&) = delete;
    virtual ~CIoData();

    const uint8_t* GetData() const { return m_length ? m_data : nullptr; }
    uint32_t GetLength() const { return m_length; }
    std::string ToString() const;

private:
    uint8_t* m_data = nullptr;
    uint32_t m_length = 0;
};

// A block to send, with the name of the command the bytes belong to.
class SendIoData : public CIoData {
public:
    SendIoData(const std::string& name, const void* data, uint32_t length) : CIoData(data, length), m_name(name) { }
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// Modem status word and the line-change mask that fired.
class CModemStateData {
public:
    // Status bits.
    static constexpr uint32_t CTS_ON = 0x10;
    static constexpr uint32_t DSR_ON = 0x20;
    static constexpr uint32_t RING_ON = 0x40;
    static constexpr uint32_t RLSD_ON = 0x80;
    // Change bits.
    static constexpr uint32_t EV_CTS = 0x08;
    static constexpr uint32_t EV_DSR = 0x10;
    static constexpr uint32_t EV_RLSD = 0x20;

    CModemStateData(uint32_t status, uint32_t eventMask) : m_modemStatus(status), m_eventMask(eventMask) { }
    virtual ~CModemStateData() = default;

    uint32_t m_modemStatus;
    uint32_t m_eventMask;
};

class AsyncCommSendIf {
public:
    virtual ~AsyncCommSendIf() = default;
    // Posted; the thread owns the data from now on (null: nothing).
    virtual int Send(SendIoData* data) = 0;
};

// Requests of the console. Sent ones wait until the thread has executed them.
class AsyncCommUserIf {
public:
    virtual ~AsyncCommUserIf() = default;
    // reason: why the connect failed, in the system's words (empty when ok).
    virtual int OpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                        std::string& reason)
        = 0;  // sent
    virtual int OpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok, EDataBits dataBits,
                           ESerialParity parity, EStopBits stopBits,
                           EHandshake handshake)
        = 0;                                                                 // sent
    virtual int QueryOpen(bool& open) = 0;                                   // sent, not served
    virtual int QueryPort(EComPort& port, EBaudRate& baud, bool& open) = 0;  // sent, not served
    virtual int Close(bool& ok) = 0;                                         // sent
    virtual int SetLineWatch(bool on) = 0;                                   // posted
    virtual int ProbePort(EComPort port) = 0;                                // posted
    virtual int GetModemState(CModemStateData*& state, EComPort port) = 0;   // sent
    virtual int ChangeFormat(bool& ok, EDataBits dataBits, ESerialParity parity,
                             EStopBits stopBits) = 0;  // sent
};

// What the line reports; called on the I/O thread. Every pointer handed over
// belongs to the receiver.
class AsyncCommReceiveIf {
public:
    virtual ~AsyncCommReceiveIf() = default;
    virtual void OnClosed() = 0;
    virtual void OnRemoteClosed() = 0;  // never called by the I/O thread
    virtual void OnData(CIoData* data) = 0;
    virtual void OnModemLines(CModemStateData* state) = 0;
    virtual void OnProbeResult(EComPort port, CIoData* answer, bool found) = 0;
};

class AsyncCommThread : public MsgThread, public AsyncCommUserIf, public AsyncCommSendIf {
public:
    enum LinkKind : int32_t { LINK_NONE = -1, LINK_TCP = 0, LINK_SERIAL = 1 };

    // Message ids.
    enum : int {
        ID_OPEN_TCP = 103,
        ID_OPEN_SERIAL = 104,
        ID_QUERY_OPEN = 105,
        ID_QUERY_PORT = 106,
        ID_CLOSE = 107,
        ID_SEND = 108,
        ID_SET_LINE_WATCH = 109,
        ID_PROBE_PORT = 110,
        ID_GET_MODEM_STATE = 111,
        ID_CHANGE_FORMAT = 112
    };

    static constexpr int kPnpProbeTimeoutMs = 2300;
    static constexpr int kAtProbeTimeoutMs = 2000;

    // 0, or 1 when memory runs out (out is then null).
    static int Create(AsyncCommThread*& out, uint16_t id);
    int Release() override;

    // 1 (refused) when null or the thread is running; else 0.
    virtual int SetReceiver(AsyncCommReceiveIf* receiver);

    // Set before the thread starts: how serial lines are made (tests put
    // lines of their own in), the clock of the serial line, and the time-outs.
    void SetLineFactory(platform::SerialLineFactory factory) { m_lineFactory = std::move(factory); }
    void SetClock(LineClockIf* clock) { m_clock = clock; }
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void SetReadInterval(int ms) { m_readIntervalMs = ms; }
    void SetStatusPollInterval(int ms) { m_statusPollMs = ms; }

    // True when a DSR drop under this handshake ends the link.
    static bool DsrDropEndsLink(EHandshake handshake, const CModemStateData& state);

    // AsyncCommUserIf
    int OpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                std::string& reason) override;
    int OpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok, EDataBits dataBits,
                   ESerialParity parity, EStopBits stopBits, EHandshake handshake) override;
    int QueryOpen(bool& open) override;
    int QueryPort(EComPort& port, EBaudRate& baud, bool& open) override;
    int Close(bool& ok) override;
    int SetLineWatch(bool on) override;
    int ProbePort(EComPort port) override;
    int GetModemState(CModemStateData*& state, EComPort port) override;
    int ChangeFormat(bool& ok, EDataBits dataBits, ESerialParity parity, EStopBits stopBits) override;
    // AsyncCommSendIf
    int Send(SendIoData* data) override;

protected:
    AsyncCommThread();
    ~AsyncCommThread() override;

    int OnStart() override;
    int OnExit() override;
    int SetQueueEvent(bool set) override;
    int WaitQueueEvent() override;
    int Dispatch(MsgBase* msg) override;

private:
    void DoOpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok, std::string& reason);
    void DoOpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok, EDataBits dataBits,
                      ESerialParity parity, EStopBits stopBits, EHandshake handshake);
    void DoClose(bool& ok);
    void DoSend(SendIoData* data);
    void DoProbe(EComPort port);
    void SerialReadCompletion();
    void SerialWriteCompletion();
    void SerialLineCompletion();
    void SocketEvents(short revents);
    void ReportLineLost();
    void DropQueue();

    LinkKind m_linkKind = LINK_NONE;
    bool m_lineWatch = false;
    SerialPort* m_serial = nullptr;
    TcpSocket* m_socket = nullptr;
    EHandshake m_handshake = HANDSHAKE_NONE;
    AsyncCommReceiveIf* m_receiver = nullptr;
    std::deque<SendIoData*> m_sendQueue;
    int m_wakeFd = -1;            // the thread's own message event (eventfd)
    bool m_lostReported = false;  // the serial line's failure has been reported

    platform::SerialLineFactory m_lineFactory = platform::MakePosixSerialLine;
    LineClockIf* m_clock = nullptr;
    int m_connectTimeoutMs = -1;
    int m_readIntervalMs = -1;
    int m_statusPollMs = -1;
};
