/*
 * Runs one serial line for an event loop without blocking, and opens ports briefly for probes that
 * do block. StartRead, Write and StartEventWait mark an operation as pending; Service, given the
 * poll result, moves the bytes or samples the status lines and sets the matching done flag;
 * ReadDone, WriteDone and EventDone then collect the outcome and make room for the next start. Fd,
 * PollEvents and NextDeadline tell the loop what to wait for in between. The flags are shared
 * without a lock, so calls on one port must not overlap. After a line is marked lost, new starts
 * are refused until the port is closed and opened again.
 */
#include "console/serialport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>

#include "console/asynccommthread.h"
#include "core/threads.h"
#include "platform/portlist.h"

namespace {

// Uses the steady clock because deadlines are compared across calls, and a change of the system
// time must not stretch or cut short a pause.
class SteadyClock : public LineClockIf {
public:
    int64_t NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

constexpr size_t kProbeBufferSize = 256;
// At 1200 baud a ten-bit character takes about 8.3 ms, so this gap is some 30 character times and
// does not split a continuous answer.
constexpr int kProbeIntervalMs = 250;

}  // namespace

LineClockIf& SteadyLineClock()
{
    // Built on the first call and kept until the program ends, so ports can hold a plain pointer
    // to it.
    static SteadyClock clock;
    return clock;
}

// An empty factory or a null clock selects the default. The clock is borrowed, never deleted here,
// and has to outlive the port.
SerialPort::SerialPort(platform::SerialLineFactory factory, LineClockIf* clock)
    : m_factory(factory ? std::move(factory) : platform::SerialLineFactory(platform::MakePosixSerialLine)),
      m_clock(clock ? clock : &SteadyLineClock()),
      m_readBuffer(new uint8_t[kReadBufferSize])
{
}

SerialPort::~SerialPort()
{
    Close();
    delete m_writeData;
}

std::string SerialPort::DevicePath(EComPort port)
{
    // COM_UNDEFINED is excluded explicitly, whether or not the name table has an entry for it.
    if (LookupEnumName(port, ComPortNames).empty() || port == COM_UNDEFINED)
        return std::string();
    return SerialPortMap::Instance().DevicePath(port);
}

// Translates the platform's line bits into the console's own: CTS and DSR together give 0x10 |
// 0x20 = 0x30.
uint32_t SerialPort::StatusWord(unsigned lines)
{
    return ((lines & platform::LINE_CTS) ? CModemStateData::CTS_ON : 0u)
        | ((lines & platform::LINE_DSR) ? CModemStateData::DSR_ON : 0u)
        | ((lines & platform::LINE_RI) ? CModemStateData::RING_ON : 0u)
        | ((lines & platform::LINE_DCD) ? CModemStateData::RLSD_ON : 0u);
}

// Fills `out` step by step, so after a false return it may be partly written and must not be used.
bool SerialPort::MakeSettings(EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                              EHandshake handshake, platform::SerialSettings& out)
{
    // The unsigned cast also catches negative values, which turn into huge numbers and fail the
    // upper limit.
    if (static_cast<uint32_t>(baud) < 1200u || static_cast<uint32_t>(baud) > 230400u)
        return false;
    if (!platform::SerialLine::IsSupportedRate(baud))
        return false;
    if (dataBits < DATABITS_5 || dataBits > DATABITS_8)
        return false;
    switch (parity) {
    case PARITY_NONE:
        out.parity = 'N';
        break;
    case PARITY_ODD:
        out.parity = 'O';
        break;
    case PARITY_EVEN:
        out.parity = 'E';
        break;
    default:
        return false;
    }
    switch (stopBits) {
    case STOPBITS_1:
        out.stopBits = 1;
        break;
    case STOPBITS_1_5:  // the line knows one or two: 1.5 is sent as 2
    case STOPBITS_2:
        out.stopBits = 2;
        break;
    default:
        return false;
    }
    if (handshake < HANDSHAKE_NONE || handshake > HANDSHAKE_NODTR)
        return false;
    out.baud = baud;
    out.dataBits = dataBits;
    // Output waits for CTS under every handshake except None; software flow
    // control stays off (the device's handshake names only travel in requests).
    out.rtsCts = handshake != HANDSHAKE_NONE;
    out.xonXoff = false;
    return true;
}

// ---------------------------------------------------------------------------
// Open and close

bool SerialPort::Open(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                      EHandshake handshake)
{
    if (IsOpen())
        return false;
    if (port < 0 || static_cast<uint32_t>(baud) < 1200u || static_cast<uint32_t>(baud) > 230400u)
        return false;
    m_name = LookupEnumName(port, ComPortNames);
    const std::string path = DevicePath(port);
    if (path.empty())
        return false;
    // The new line stays in a local until it is configured. A failure on the way therefore leaves
    // m_line empty and the port still counts as closed.
    std::unique_ptr<platform::SerialLineIf> line = m_factory();
    if (!line || !line->Open(path))
        return false;
    m_port = port;
    platform::SerialSettings s;
    if (!MakeSettings(baud, dataBits, parity, stopBits, handshake, s) || !line->Configure(s)) {
        line->Close();
        m_port = COM_UNDEFINED;
        return false;
    }
    // DTR on; RTS follows the input flow control (raised by hand without it).
    // A line without control lines (a pseudo-terminal) refuses; that is no error.
    line->SetModemLines(s.rtsCts ? platform::LINE_DTR : (platform::LINE_DTR | platform::LINE_RTS), 0);
    // Drops bytes that were queued before the new settings applied, so the first read starts with
    // fresh input.
    line->Flush(true, true);
    m_baud = baud;
    m_settings = s;
    m_line = std::move(line);
    // Nothing may carry over from an earlier connection: a stale done flag would make Service
    // report a completion that never happened, and a stale m_statusKnown would compare against old
    // line states.
    m_readPending = m_readDone = false;
    m_writePending = m_writeDone = false;
    m_eventPending = m_eventDone = false;
    m_lineLost = false;
    m_noStatusLines = false;
    m_statusKnown = false;
    m_bytesRead = 0;
    return true;
}

bool SerialPort::Close()
{
    // Tests the object rather than IsOpen, so a line object that reports itself closed is still
    // released.
    if (!m_line)
        return true;
    // Discard queued output first: closing a port whose output is held up by
    // flow control would otherwise wait for the driver to drain it.
    m_line->Flush(true, true);
    m_line->Close();
    m_line.reset();
    // A block whose writing had not finished is dropped here, and no WriteDone will report it.
    delete m_writeData;
    m_writeData = nullptr;
    m_port = COM_UNDEFINED;
    m_baud = BAUD_UNDEFINED;
    m_readPending = m_readDone = false;
    m_writePending = m_writeDone = false;
    m_eventPending = m_eventDone = false;
    m_lineLost = false;
    m_statusKnown = false;
    m_bytesRead = 0;
    return true;
}

// Ends the operations in progress so that their owner is not left waiting. A read that had
// collected 40 bytes still delivers them through ReadDone; one without any bytes yields null.
void SerialPort::MarkLost()
{
    if (m_lineLost)
        return;
    m_lineLost = true;
    // A read in progress ends with what it has; a write and a status wait end.
    if (m_readPending)
        m_readDone = true;
    if (m_writePending) {
        m_writeDone = true;
        m_writeOk = false;
    }
    m_eventPending = false;
}

// ---------------------------------------------------------------------------
// Waiting

int SerialPort::Fd() const { return (IsOpen() && !m_lineLost) ? m_line->Fd() : -1; }

// Asks only for what an unfinished operation can use. An idle line is nearly always writable, and
// input left waiting after a finished read stays readable, so asking for either would make poll
// return at once, over and over.
short SerialPort::PollEvents() const
{
    if (!IsOpen() || m_lineLost)
        return 0;
    short ev = 0;
    if (m_readPending && !m_readDone && m_bytesRead < kReadBufferSize)
        ev |= POLLIN;
    if (m_writePending && !m_writeDone)
        ev |= POLLOUT;
    return ev;
}

// Gives the earliest time at which Service has work without any poll event, or -1 for none. With
// the last byte at 1000, a 500 ms pause and a status poll due at 1300, the result is 1300.
int64_t SerialPort::NextDeadline() const
{
    if (!IsOpen())
        return -1;
    int64_t d = -1;
    auto take = [&d](int64_t t) { d = (d < 0 || t < d) ? t : d; };
    // Zero lies in the past for the clock, so the loop does not sleep on a result that is ready to
    // collect.
    if (m_readDone || m_writeDone || m_eventDone)
        return 0;  // completions waiting
    // Before the first byte there is no deadline: a read waits for as long as the line stays
    // silent.
    if (m_readPending && m_bytesRead > 0)
        take(m_lastByteAt + m_readIntervalMs);
    if (m_eventPending && !m_noStatusLines)
        take(m_nextStatusPoll);
    return d;
}

// Advances each pending operation as far as it goes now. It must also run when a deadline passes
// with no poll event, because the end of a burst and the status poll depend on time alone.
unsigned SerialPort::Service(short revents)
{
    if (!IsOpen())
        return 0;
    const int64_t now = m_clock->NowMs();

    // A hang-up that arrives together with POLLIN is left to the read below, so the last bytes are
    // fetched before the line is given up.
    if (!m_lineLost && (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN))
        MarkLost();

    if (!m_lineLost && m_readPending && !m_readDone && (revents & POLLIN)) {
        // Take everything there is, up to the buffer's end.
        while (m_bytesRead < kReadBufferSize) {
            // Reading on until nothing more comes relies on Read not blocking. Every chunk of this
            // pass gets the same time stamp, taken at the start of Service.
            long n = m_line->Read(m_readBuffer.get() + m_bytesRead, kReadBufferSize - m_bytesRead);
            if (n > 0) {
                m_bytesRead += static_cast<size_t>(n);
                m_lastByteAt = now;
                continue;
            }
            if (n == platform::LINE_FAILED)
                MarkLost();
            break;
        }
        if (m_bytesRead >= kReadBufferSize)
            m_readDone = true;
    }
    // Checked after the read so that new bytes restart the pause. With the last byte at 1000 and a
    // 500 ms interval, the read is still open at 1499 and done at 1500.
    if (m_readPending && !m_readDone && m_bytesRead > 0 && now - m_lastByteAt >= m_readIntervalMs)
        m_readDone = true;

    if (!m_lineLost && m_writePending && !m_writeDone && (revents & POLLOUT) && m_writeData) {
        const uint8_t* data = m_writeData->GetData();
        const size_t length = m_writeData->GetLength();
        // A partial write keeps its position in m_written, and the next POLLOUT goes on from
        // there.
        while (m_written < length) {
            long n = m_line->Write(data + m_written, length - m_written);
            if (n > 0) {
                m_written += static_cast<size_t>(n);
                continue;
            }
            if (n == platform::LINE_FAILED) {
                m_writeDone = true;
                m_writeOk = false;
            }
            break;
        }
        if (m_written >= length && !m_writeDone) {
            m_writeDone = true;
            m_writeOk = true;
        }
    }

    if (!m_lineLost && m_eventPending && !m_eventDone && !m_noStatusLines && now >= m_nextStatusPoll) {
        // The next poll is counted from now rather than from the missed time, so a late call does
        // not cause a run of catch-up polls.
        m_nextStatusPoll = now + m_statusPollMs;
        unsigned lines = 0;
        if (m_line->GetModemLines(lines)) {
            uint32_t mask = 0;
            // XOR leaves just the bits that differ: going from CTS to CTS and DSR reports DSR
            // alone. A change of RI sets no mask bit and so does not end the wait.
            const unsigned changed = lines ^ m_lastLines;
            if (changed & platform::LINE_CTS)
                mask |= CModemStateData::EV_CTS;
            if (changed & platform::LINE_DSR)
                mask |= CModemStateData::EV_DSR;
            if (changed & platform::LINE_DCD)
                mask |= CModemStateData::EV_RLSD;
            // Remembered even when no watched line changed, as the base for the next comparison,
            // including that of a later wait.
            m_lastLines = lines;
            if (mask != 0) {
                m_eventMask = mask;
                m_eventLines = lines;
                m_eventDone = true;
            }
        }
    }

    // The bits mirror the done flags and are not cleared here, so a result is reported again on
    // each call until its Done method collects it.
    unsigned done = 0;
    if (m_readDone)
        done |= READ_DONE;
    if (m_writeDone)
        done |= WRITE_DONE;
    if (m_eventDone)
        done |= EVENT_DONE;
    return done;
}

// ---------------------------------------------------------------------------
// Reading, writing, line state

bool SerialPort::StartRead()
{
    // The single buffer and byte count serve one read at a time; a second start would discard what
    // the first has gathered.
    if (m_readPending || !IsOpen() || m_lineLost)
        return false;
    m_readPending = true;
    m_readDone = false;
    m_bytesRead = 0;
    return true;
}

CIoData* SerialPort::ReadDone()
{
    if (!m_readPending || !IsOpen() || !m_readDone)
        return nullptr;
    m_readPending = false;
    m_readDone = false;
    // The count is reset before the block is built, and the caller receives the new object and has
    // to delete it. Null after a finished read means that it ended without a byte.
    const size_t n = m_bytesRead;
    m_bytesRead = 0;
    if (n == 0)
        return nullptr;
    return new CIoData(m_readBuffer.get(), static_cast<uint32_t>(n));
}

bool SerialPort::Write(SendIoData* data)
{
    if (data == nullptr)
        return false;
    // Ownership passes even on refusal, so the block is deleted here and the caller must not touch
    // it after the call, whatever the result.
    if (m_writePending || !IsOpen() || m_lineLost) {
        delete data;
        return false;
    }
    delete m_writeData;
    m_writeData = data;
    m_written = 0;
    m_writePending = true;
    m_writeDone = false;
    m_writeOk = false;
    // Marked as done here, this block makes NextDeadline return 0, and the next Service reports it
    // without waiting for the line to become writable.
    if (data->GetLength() == 0) {  // nothing to write: done at once
        m_writeDone = true;
        m_writeOk = true;
    }
    return true;
}

// False can mean "not finished yet" as well as "failed". The two differ in that a finished write,
// good or bad, clears the pending state and frees the block.
bool SerialPort::WriteDone()
{
    if (!m_writePending || !IsOpen() || !m_writeDone)
        return false;
    m_writePending = false;
    m_writeDone = false;
    const bool ok = m_writeOk && m_writeData && m_written == m_writeData->GetLength();
    delete m_writeData;
    m_writeData = nullptr;
    m_written = 0;
    return ok;
}

bool SerialPort::StartEventWait()
{
    if (m_eventPending || !IsOpen() || m_lineLost)
        return false;
    if (!m_statusKnown) {
        // The first wait takes the lines as they are; later waits compare with
        // the lines of the last poll, so a change between two waits is not lost.
        unsigned lines = 0;
        if (!m_line->GetModemLines(lines)) {
            // No status lines to watch (a pseudo-terminal, some adapters).
            m_noStatusLines = true;
            return false;
        }
        m_lastLines = lines;
        m_statusKnown = true;
    }
    m_eventPending = true;
    m_eventDone = false;
    // The first poll comes one interval later, as the lines were either just sampled or are known
    // from the last poll.
    m_nextStatusPoll = m_clock->NowMs() + m_statusPollMs;
    return true;
}

CModemStateData* SerialPort::EventDone()
{
    if (!m_eventPending || !IsOpen() || !m_eventDone)
        return nullptr;
    m_eventPending = false;
    m_eventDone = false;
    if (m_eventMask == 0)
        return nullptr;
    // Carries the line states seen when the change was found, not those at the time of this call.
    return new CModemStateData(StatusWord(m_eventLines), m_eventMask);
}

// Changes the character format and keeps the baud rate. If the new format is refused the port is
// closed, so after false the caller has to open it again.
bool SerialPort::ChangeFormat(EDataBits dataBits, ESerialParity parity, EStopBits stopBits)
{
    if (!IsOpen())
        return false;
    platform::SerialSettings s;
    // The original handshake is not stored, but MakeSettings only distinguishes None from the
    // rest, so RTS/CTS can stand for any of the others.
    EHandshake hs = m_settings.rtsCts ? HANDSHAKE_RTSCTS : HANDSHAKE_NONE;
    if (!MakeSettings(m_baud, dataBits, parity, stopBits, hs, s) || !m_line->Configure(s)) {
        Close();
        return false;
    }
    m_settings = s;
    m_line->Flush(true, true);
    return true;
}

// Blocks for 200 ms after raising DTR to give the device time to react. It uses the open line if
// that is the port asked for, and otherwise opens one just for this call.
CModemStateData* SerialPort::GetModemState(EComPort port)
{
    platform::SerialLineIf* line = nullptr;
    std::unique_ptr<platform::SerialLineIf> own;
    if (IsOpen() && port == m_port) {
        line = m_line.get();
    } else {
        const std::string path = DevicePath(port);
        if (path.empty())
            return nullptr;
        own = m_factory();
        if (!own || !own->Open(path))
            return nullptr;
        line = own.get();
    }
    // DTR on; a line without control lines still reports what it can.
    line->SetModemLines(platform::LINE_DTR, 0);
    m_clock->SleepMs(200);
    unsigned lines = 0;
    CModemStateData* result = nullptr;
    // The mask is 0 because a single sample has nothing to be compared with.
    if (line->GetModemLines(lines))
        result = new CModemStateData(StatusWord(lines), 0);
    // Only a line opened here is closed; the port's own connection stays up.
    if (own)
        own->Close();
    return result;
}

// ---------------------------------------------------------------------------
// Probes

std::unique_ptr<platform::SerialLineIf> SerialPort::OpenProbeLine(EComPort port)
{
    const std::string path = DevicePath(port);
    if (path.empty())
        return nullptr;
    std::unique_ptr<platform::SerialLineIf> line = m_factory();
    if (!line || !line->Open(path))
        return nullptr;
    return line;
}

// Waits firstWaitMs for the answer to begin and intervalMs for each further piece. Time-outs and
// failures alike return true if at least one byte had arrived, so a broken-off answer is still
// evaluated.
bool SerialPort::ReadBurst(platform::SerialLineIf& line, uint8_t* buffer, size_t size, int firstWaitMs, int intervalMs,
                           size_t& got)
{
    got = 0;
    int wait = firstWaitMs;
    while (got < size) {
        int r = line.WaitReadable(wait);
        if (r < 0)
            return got > 0;
        if (r == 0)
            return got > 0;  // time-out (first byte) or the pause after the last
        long n = line.Read(buffer + got, size - got);
        if (n == platform::LINE_FAILED)
            return got > 0;
        if (n > 0)
            got += static_cast<size_t>(n);
        wait = intervalMs;
    }
    return true;
}

namespace {

// A port opened for a probe at 1200 baud, no parity, one stop bit and no
// handshake; its earlier settings are put back when the probe ends.
struct ProbeLine {
    std::unique_ptr<platform::SerialLineIf> line;
    platform::SerialSettings saved;
    bool haveSaved = false;

    bool Begin(std::unique_ptr<platform::SerialLineIf> opened, int dataBits)
    {
        if (!opened)
            return false;
        line = std::move(opened);
        // The settings have to be fetched before Configure, or the probe's own values would be
        // saved and put back.
        haveSaved = line->GetSettings(saved);
        platform::SerialSettings s;
        s.baud = 1200;
        s.dataBits = dataBits;
        s.parity = 'N';
        s.stopBits = 1;
        s.rtsCts = false;
        s.xonXoff = false;
        if (!line->Configure(s)) {
            line->Close();
            return false;
        }
        return true;
    }
    void RestoreAndClose()
    {
        // Restoring comes before closing because the settings can only be applied to an open line.
        if (haveSaved)
            line->Configure(saved);
        line->Close();
    }
};

}  // namespace

// Skips four backslashes and drops the last three characters: after the fourth backslash, "DEV12)"
// yields "DEV". With fewer than four backslashes or fewer than three characters left, `id` is not
// changed.
bool SerialPort::ParsePnpId(const std::string& answer, std::string& id)
{
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t b = answer.find('\\', pos);
        if (b == std::string::npos)
            return false;
        pos = b + 1;
    }
    if (answer.size() - pos < 3)
        return false;
    id = answer.substr(pos, answer.size() - pos - 3);
    return true;
}

// Blocks through several pauses. True means that the device sent something; `answer` is still null
// if no identification could be parsed from it. `deviceSeen` can be true with a false result, when
// a device was present but stayed silent.
bool SerialPort::ProbePnp(EComPort port, CIoData*& answer, bool& deviceSeen, int timeoutMs)
{
    answer = nullptr;
    deviceSeen = false;
    if (IsOpen() || port < 0)
        return false;
    ProbeLine probe;
    if (!probe.Begin(OpenProbeLine(port), 7))
        return false;
    platform::SerialLineIf* line = probe.line.get();
    auto restoreAndClose = [&] { probe.RestoreAndClose(); };
    // Emptied before the control lines move, so that the queue counts below reflect only what the
    // device sends in response.
    line->Flush(true, true);

    // DTR up, RTS down: an attached device answers with DSR.
    line->SetModemLines(platform::LINE_DTR, platform::LINE_RTS);
    m_clock->SleepMs(250);
    unsigned lines = 0;
    // Only a line that reports its status and shows no DSR ends the probe here; one that cannot
    // report it goes on.
    if (line->GetModemLines(lines) && !(lines & platform::LINE_DSR)) {
        line->Close();
        return false;
    }
    deviceSeen = true;

    // DTR drops and returns, then RTS rises, with 200 ms after each step for the device to notice
    // the change and begin its answer.
    line->SetModemLines(0, platform::LINE_DTR);
    m_clock->SleepMs(200);
    line->SetModemLines(platform::LINE_DTR, 0);
    m_clock->SleepMs(200);
    line->SetModemLines(platform::LINE_RTS, 0);
    m_clock->SleepMs(200);

    long queued = line->InputQueued();
    // With nothing queued yet, a second attempt drops both lines and raises them together.
    if (queued <= 0) {
        line->SetModemLines(0, platform::LINE_RTS | platform::LINE_DTR);
        m_clock->SleepMs(200);
        line->SetModemLines(platform::LINE_RTS | platform::LINE_DTR, 0);
        m_clock->SleepMs(200);
    }
    queued = line->InputQueued();
    // Only an exact zero gives up. A negative count goes on to ReadBurst, which decides by its own
    // time-out.
    if (queued == 0) {
        restoreAndClose();
        return false;
    }

    uint8_t buffer[kProbeBufferSize];
    size_t got = 0;
    if (!ReadBurst(*line, buffer, sizeof buffer, timeoutMs, kProbeIntervalMs, got) || got == 0) {
        restoreAndClose();
        return false;
    }
    std::string text(reinterpret_cast<const char*>(buffer), got);
    std::string id;
    if (ParsePnpId(text, id))
        answer = new CIoData(id.data(), static_cast<uint32_t>(id.size()));
    restoreAndClose();
    return true;
}

// Sends "AT" and looks for a positive reply at 1200 baud with 8 data bits. The time-out applies to
// each wait separately, so the whole probe can take longer than timeoutMs.
bool SerialPort::ProbeAt(EComPort port, CIoData*& answer, int timeoutMs)
{
    answer = nullptr;
    if (IsOpen() || port < 0)
        return false;
    ProbeLine probe;
    if (!probe.Begin(OpenProbeLine(port), 8))
        return false;
    platform::SerialLineIf* line = probe.line.get();
    auto restoreAndClose = [&] { probe.RestoreAndClose(); };
    line->SetModemLines(platform::LINE_DTR | platform::LINE_RTS, 0);
    line->Flush(true, true);

    static const char kAt[] = "AT\r";
    size_t sent = 0;
    // The 3 counts 'A', 'T' and the carriage return; the literal's terminating zero is not sent.
    while (sent < 3) {
        if (line->WaitWritable(timeoutMs) != 1) {
            restoreAndClose();
            return false;
        }
        long n = line->Write(kAt + sent, 3 - sent);
        if (n == platform::LINE_FAILED) {
            restoreAndClose();
            return false;
        }
        if (n > 0)
            sent += static_cast<size_t>(n);
    }

    uint8_t buffer[kProbeBufferSize];
    size_t got = 0;
    if (!ReadBurst(*line, buffer, sizeof buffer, timeoutMs, kProbeIntervalMs, got) || got == 0) {
        restoreAndClose();
        return false;
    }
    std::string text(reinterpret_cast<const char*>(buffer), got);
    StringToUpper(text);
    // Modems set to numeric replies answer 0 instead of OK. An echo of "AT\r" alone contains
    // neither and does not count as a modem.
    bool modem = text.find("OK") != std::string::npos || text.find('0') != std::string::npos;
    // The answer is a fixed marker of five characters, not the text the modem sent.
    if (modem)
        answer = new CIoData("MODEM", 5);
    restoreAndClose();
    return modem;
}
