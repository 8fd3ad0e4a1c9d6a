// Thin POSIX layer over a serial line (termios): open exclusively, raw mode,
// line settings, DTR/RTS, modem status lines, purging, non-blocking I/O.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Modem control and status lines, as bits of SerialLineIf::GetModemLines.
constexpr unsigned LINE_DTR = 0x01;
constexpr unsigned LINE_RTS = 0x02;
constexpr unsigned LINE_CTS = 0x04;
constexpr unsigned LINE_DSR = 0x08;
constexpr unsigned LINE_RI = 0x10;
constexpr unsigned LINE_DCD = 0x20;

// Character format and flow control of a line.
struct SerialSettings {
    int baud = 9600;       // bit/s
    int dataBits = 8;      // 5 to 8
    char parity = 'N';     // 'N', 'O', 'E'
    int stopBits = 1;      // 1 or 2 (a 1.5 stop bit request is made 2 by the caller)
    bool rtsCts = false;   // hardware flow control (RTS/CTS)
    bool xonXoff = false;  // software flow control in both directions

    bool operator==(const SerialSettings&) const = default;
};

// Results of SerialLineIf::Read and Write besides a byte count.
constexpr long LINE_WOULD_BLOCK = 0;  // nothing to read / nothing taken now
constexpr long LINE_FAILED = -1;      // the line is gone or broken

// The operations the device console needs from a serial line. The POSIX form
// is SerialLine; tests put lines of their own in its place.
class SerialLineIf {
public:
    virtual ~SerialLineIf() = default;

    // Opens the device exclusively and non-blocking, in raw mode.
    virtual bool Open(const std::string& path) = 0;
    // Discards unsent output and unread input, then closes. Never blocks.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // File descriptor to wait on for reading and writing; -1 when there is none.
    virtual int Fd() const = 0;

    virtual bool Configure(const SerialSettings& settings) = 0;
    virtual bool GetSettings(SerialSettings& settings) const = 0;

    // Raises the lines in `raise` and drops those in `drop` (LINE_DTR, LINE_RTS).
    virtual bool SetModemLines(unsigned raise, unsigned drop) = 0;
    // All six lines; false when the line has no status lines (a pseudo-terminal).
    virtual bool GetModemLines(unsigned& lines) const = 0;

    virtual bool Flush(bool input, bool output) = 0;
    // Bytes waiting in the input queue; -1 when it cannot be read.
    virtual long InputQueued() const = 0;

    // Byte count, LINE_WOULD_BLOCK or LINE_FAILED.
    virtual long Read(void* buffer, size_t size) = 0;
    virtual long Write(const void* data, size_t size) = 0;
    // Waits up to `ms` for input: 1 readable, 0 time-out, -1 failure.
    virtual int WaitReadable(int ms) = 0;
    // Waits up to `ms` for room to write: 1 writable, 0 time-out, -1 failure.
    virtual int WaitWritable(int ms) = 0;
};

// The POSIX serial line.
class SerialLine : public SerialLineIf {
public:
    SerialLine() = default;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    ~SerialLine() override;

    bool Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Fd() const override { return m_fd; }

    bool Configure(const SerialSettings& settings) override;
    bool GetSettings(SerialSettings& settings) const override;

    bool SetModemLines(unsigned raise, unsigned drop) override;
    bool GetModemLines(unsigned& lines) const override;

    bool Flush(bool input, bool output) override;
    long InputQueued() const override;

    long Read(void* buffer, size_t size) override;
    long Write(const void* data, size_t size) override;
    int WaitReadable(int ms) override;
    int WaitWritable(int ms) override;

    // The device side of a pseudo-terminal (a test or the simulator).
    bool IsPseudoTerminal() const;

    // True when the rate is one the line supports (50 .. 4000000 standard rates).
    static bool IsSupportedRate(int baud);

private:
    int m_fd = -1;
};

// Makes a new, closed line; the console opens lines through one of these.
using SerialLineFactory = std::function<std::unique_ptr<SerialLineIf>()>;
std::unique_ptr<SerialLineIf> MakePosixSerialLine();

}  // namespace platform
