// The device console's serial line: one COM port opened with the connection
// settings, read in bursts, written one block at a time, with its modem status
// lines watched, and the Plug-and-Play and AT probes of a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/consolestate.h"
#include "platform/serialline.h"

class CIoData;
class SendIoData;
class CModemStateData;

// Time for the serial line: the burst rule's clock and the probes' pauses.
// Tests replace it.
class LineClockIf {
public:
    virtual ~LineClockIf() = default;
    virtual int64_t NowMs() = 0;  // monotonic milliseconds
    virtual void SleepMs(int ms) = 0;
};
LineClockIf& SteadyLineClock();

class SerialPort {
public:
    static constexpr size_t kReadBufferSize = 15000;
    static constexpr int kReadIntervalMs = 500;  // a read ends after this pause
    static constexpr int kStatusPollMs = 100;    // modem status lines are polled

    // What SerialPort::Service found finished.
    enum : unsigned { READ_DONE = 1, WRITE_DONE = 2, EVENT_DONE = 4 };

    explicit SerialPort(platform::SerialLineFactory factory = platform::MakePosixSerialLine,
                        LineClockIf* clock = nullptr);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device path of a port: its assignment in SerialPortMap; empty when the
    // port has no name ("COM1" .. "COM24") or no device.
    static std::string DevicePath(EComPort port);

    bool Open(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
              EHandshake handshake);
    // Discards pending input and output and closes; true when closed or already
    // closed.
    bool Close();
    bool IsOpen() const { return m_line != nullptr && m_line->IsOpen(); }
    EComPort GetPort() const { return m_port; }
    EBaudRate GetBaudRate() const { return m_baud; }
    // The line has failed (unplugged adapter, hung-up terminal): nothing more is
    // read from it until it is closed.
    bool IsLineLost() const { return m_lineLost; }

    // Waiting, for the I/O thread: the descriptor and poll events to wait on,
    // and the clock time (ms) by which Service must run again (-1: none).
    int Fd() const;
    short PollEvents() const;
    int64_t NextDeadline() const;
    // Does what the line allows; returns READ_DONE, WRITE_DONE, EVENT_DONE bits.
    unsigned Service(short revents);

    // Reading: one read at a time of up to 15000 bytes; it ends when the buffer
    // is full or 500 ms pass without a byte after the first.
    bool StartRead();
    CIoData* ReadDone();  // the block, or none when nothing came

    // Writing: one block at a time; Write takes the data in every case.
    bool Write(SendIoData* data);
    bool IsWritePending() const { return m_writePending; }
    bool WriteDone();  // true when every byte went out

    // Modem status lines (CTS, DSR, RLSD changes), polled.
    bool StartEventWait();
    CModemStateData* EventDone();

    bool ChangeFormat(EDataBits dataBits, ESerialParity parity, EStopBits stopBits);
    CModemStateData* GetModemState(EComPort port);

    bool ProbePnp(EComPort port, CIoData*& answer, bool& deviceSeen, int timeoutMs);
    bool ProbeAt(EComPort port, CIoData*& answer, int timeoutMs);
    // The identification in a Plug-and-Play answer; false when there is none.
    static bool ParsePnpId(const std::string& answer, std::string& id);

    // Settings of the line for the connection values; false when a value is
    // not one the line can take.
    static bool MakeSettings(EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                             EHandshake handshake, platform::SerialSettings& out);
    // Modem status in the device console's bits (0x10 CTS, 0x20 DSR, 0x40 RI,
    // 0x80 RLSD) from the line bits.
    static uint32_t StatusWord(unsigned lines);

    // Tests shorten the burst pause and the status polling.
    void SetReadInterval(int ms) { m_readIntervalMs = ms; }
    void SetStatusPollInterval(int ms) { m_statusPollMs = ms; }

private:
    std::unique_ptr<platform::SerialLineIf> OpenProbeLine(EComPort port);
    void MarkLost();
    bool ReadBurst(platform::SerialLineIf& line, uint8_t* buffer, size_t size, int firstWaitMs, int intervalMs,
                   size_t& got);

    platform::SerialLineFactory m_factory;
    LineClockIf* m_clock;
    EComPort m_port = COM_UNDEFINED;
    EBaudRate m_baud = BAUD_UNDEFINED;
    std::unique_ptr<platform::SerialLineIf> m_line;
    std::string m_name;
    platform::SerialSettings m_settings;

    bool m_readPending = false;
    bool m_readDone = false;
    bool m_writePending = false;
    bool m_writeDone = false;
    bool m_writeOk = false;
    bool m_eventPending = false;
    bool m_eventDone = false;
    bool m_lineLost = false;
    bool m_noStatusLines = false;
    bool m_statusKnown = false;

    SendIoData* m_writeData = nullptr;
    size_t m_written = 0;

    std::unique_ptr<uint8_t[]> m_readBuffer;
    size_t m_bytesRead = 0;
    int64_t m_lastByteAt = 0;

    unsigned m_lastLines = 0;
    unsigned m_eventLines = 0;
    uint32_t m_eventMask = 0;
    int64_t m_nextStatusPoll = 0;

    int m_readIntervalMs = kReadIntervalMs;
    int m_statusPollMs = kStatusPollMs;
};
