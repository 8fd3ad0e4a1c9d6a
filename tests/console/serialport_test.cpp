/*
 * Exercises the serial port code with two kinds of line. Pty supplies a real terminal device, with
 * the test at its other end, for timing, byte order, settings and loss of the line. FakeLine
 * supplies status lines and scripted answers; its state lies in a FakeDevice that the test and the
 * I/O thread share under a mutex. Some tests call SerialPort directly, others go through an
 * IoThreadHolder. The holder is declared after the receiver, device and clock it uses, so its
 * thread stops before they are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "console/asynccommthread.h"
#include "console/serialport.h"
#include "platform/portlist.h"
#include "tests/console/linetest_util.h"
#include "tests/support/hangguard.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A pseudo-terminal whose device side is assigned to a COM name. The test
// plays the device on the controlling side.
class Pty {
public:
    // ok stays false if no terminal could be opened or the map refused the path, so tests assert
    // it before they go on.
    explicit Pty(EComPort port) : m_port(port)
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = name;
        ok = SerialPortMap::Instance().Assign(port, path);
    }
    ~Pty()
    {
        // The map is one instance for the whole process, so the assignment must not outlive the
        // device it points to.
        SerialPortMap::Instance().Assign(m_port, "");
        CloseMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // Setting master to -1 keeps the destructor from closing the same descriptor again after a
    // test has closed it early.
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void Write(const std::string& bytes)
    {
        size_t done = 0;
        // A write may take just part of the bytes, so the loop continues from done. A call
        // interrupted by a signal is repeated.
        while (done < bytes.size()) {
            ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A failed ASSERT leaves this function alone; the calling test is marked as failed but
            // runs on.
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    // Reads what the line sent until `count` bytes came or `ms` passed.
    std::string Read(size_t count, int ms)
    {
        std::string out;
        const auto start = Clock::now();
        while (out.size() < count && ElapsedMs(start) < ms) {
            // Waiting in steps of 20 ms lets the loop check the time limit even when nothing
            // arrives.
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[65536];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    int master = -1;
    int slave = -1;  // kept open: the test reads the line settings through it
    std::string path;
    bool ok = false;

private:
    EComPort m_port;
};

// Opens the port at 115200 baud, 8 data bits, no parity and one stop bit. It succeeds if the call
// returned 0, the open itself reported ok, and the sender handed back is the I/O thread.
bool OpenSerial(AsyncCommThread& t, EComPort port, EHandshake hs = HANDSHAKE_NONE)
{
    AsyncCommSendIf* sender = nullptr;
    bool ok = false;
    if (t.OpenSerial(sender, port, BAUD_115200, ok, DATABITS_8, PARITY_NONE, STOPBITS_1, hs) != 0)
        return false;
    return ok && sender == &t;
}

// ---------------------------------------------------------------------------
// Over a pseudo-terminal

TEST(SerialOverPty, ReadsEndAfterAPauseOrAFullBuffer)
{
    Pty pty(COM20);
    ASSERT_TRUE(pty.ok);
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(io.started);
    ASSERT_TRUE(OpenSerial(*io, COM20));

    // A byte every 100 ms for about a second: one block.
    for (int i = 0; i < 10; ++i) {
        pty.Write(std::string(1, static_cast<char>('a' + i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(rx.WaitFor([&] { return rx.blocks.size() >= 1; }, kHangGuardMs));
    // Gives a wrongly split second block time to arrive before the blocks are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> g(rx.mutex);
        ASSERT_EQ(rx.blocks.size(), 1u);
        EXPECT_EQ(rx.blocks[0], "abcdefghij");
        // Emptied under the lock so that the next wait counts from zero.
        rx.blocks.clear();
    }

    // Pauses of 900 ms: a block each (as far above the 500 ms rule as the
    // bytes above are below it, for a loaded machine's late wake-ups).
    for (const char* part : {"A", "BB", "CCC"}) {
        pty.Write(part);
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
    }
    ASSERT_TRUE(rx.WaitFor([&] { return rx.blocks.size() >= 3; }, kHangGuardMs));
    {
        std::lock_guard<std::mutex> g(rx.mutex);
        EXPECT_EQ(rx.blocks, (std::vector<std::string>{"A", "BB", "CCC"}));
        rx.blocks.clear();
    }

    // 20000 bytes at once: a full buffer, then the rest.
    std::string big(20000, '\0');
    // i * 31 alone repeats every 256 bytes; adding i >> 8 makes each stretch of 256 differ, so a
    // lost, doubled or swapped piece shows in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + (i >> 8));
    const auto start = Clock::now();
    pty.Write(big);
    ASSERT_TRUE(rx.WaitFor([&] { return rx.blocks.size() >= 2; }, kHangGuardMs));
    // The guard is declared after io and so is released before io's destructor stops the thread.
    // Held longer, it could block a callback that the stopping thread still has to finish.
    std::lock_guard<std::mutex> g(rx.mutex);
    ASSERT_EQ(rx.blocks.size(), 2u);
    EXPECT_EQ(rx.blocks[0].size(), 15000u);
    EXPECT_EQ(rx.blocks[1].size(), 5000u);
    EXPECT_EQ(rx.blocks[0] + rx.blocks[1], big);
    EXPECT_GE(ElapsedMs(start), 450);  // the rest waited for the pause
}

TEST(SerialOverPty, QuickSendsArriveInOrder)
{
    Pty pty(COM21);
    ASSERT_TRUE(pty.ok);
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(OpenSerial(*io, COM21));
    io->Send(nullptr);  // nothing
    // The sends follow one another without waiting for the line, so the short blocks must queue
    // behind the 40000 bytes. A block that overtook them would change the text read back.
    const std::string big(40000, 'x');
    io->Send(Block("first,"));
    io->Send(Block(big));
    io->Send(Block("second,"));
    io->Send(Block("third"));
    const std::string expect = "first," + big + "second,third";
    EXPECT_EQ(pty.Read(expect.size(), 5000), expect);
}

TEST(SerialOverPty, CloseDropsQueuedDataAndDoesNotWait)
{
    Pty pty(COM22);
    ASSERT_TRUE(pty.ok);
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(OpenSerial(*io, COM22));
    // Nobody reads the device side: the first block fills the line and stays
    // in flight, the others wait in the queue.
    io->Send(Block(std::string(4 << 20, 'f')));
    io->Send(Block("QUEUED-ONE"));
    io->Send(Block("QUEUED-TWO"));
    // Gives the I/O thread time to begin the first write, so that the close meets a block in
    // flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    bool ok = false;
    ASSERT_EQ(io->Close(ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_LT(ElapsedMs(start), 10000);  // a close that waits for the unread block never ends
    io->Send(Block("AFTER-CLOSE"));      // no link: dropped
    // No read can reach a count of SIZE_MAX, so this collects whatever is left in the line until
    // the 500 ms are over or the line ends.
    std::string seen = pty.Read(SIZE_MAX, 500);
    // Fewer than 4 MiB means that the unsent rest of the first block was dropped by the close.
    EXPECT_LT(seen.size(), size_t(4 << 20));
    EXPECT_EQ(seen.find("QUEUED"), std::string::npos);
    EXPECT_EQ(seen.find("AFTER-CLOSE"), std::string::npos);
}

TEST(SerialOverPty, LineSettingsReadBackAsSet)
{
    Pty pty(COM23);
    ASSERT_TRUE(pty.ok);
    // crtscts is expected for every handshake except HANDSHAKE_NONE, and 1.5 stop bits set CSTOPB
    // just as 2 do. parenb is compared with INPCK further down, because the terminal does not keep
    // the parity bit itself.
    const struct {
        EBaudRate baud;
        EDataBits bits;
        ESerialParity parity;
        EStopBits stop;
        EHandshake hs;
        speed_t speed;
        bool parenb, parodd, cstopb, crtscts;
    } cases[] = {
        {BAUD_1200, DATABITS_7, PARITY_EVEN, STOPBITS_1, HANDSHAKE_NONE, B1200, true, false, false, false},
        {BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_RTSCTS, B9600, false, false, false, true},
        {BAUD_19200, DATABITS_8, PARITY_ODD, STOPBITS_2, HANDSHAKE_DTRDSR, B19200, true, true, true, true},
        {BAUD_57600, DATABITS_5, PARITY_NONE, STOPBITS_1_5, HANDSHAKE_XONXOFF, B57600, false, false, true, true},
        {BAUD_115200, DATABITS_6, PARITY_EVEN, STOPBITS_2, HANDSHAKE_NONE, B115200, true, false, true, false},
        {BAUD_230400, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NODTR, B230400, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        SerialPort port;
        ASSERT_TRUE(port.Open(COM23, c.baud, c.bits, c.parity, c.stop, c.hs));
        EXPECT_TRUE(port.IsOpen());
        EXPECT_EQ(port.GetPort(), COM23);
        EXPECT_EQ(port.GetBaudRate(), c.baud);
        termios tio{};
        ASSERT_EQ(::tcgetattr(pty.slave, &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        // A pseudo-terminal keeps 8 bits without parity whatever it is told
        // (see SerialSettingsFromConnectionValues for those); the rest is kept.
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parenb);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
        // Raw: no line editing, echo, signals, translation or software flow.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
        EXPECT_NE(tio.c_cflag & CREAD, 0u);
        EXPECT_NE(tio.c_cflag & CLOCAL, 0u);

        // A format change keeps the rate.
        ASSERT_TRUE(port.ChangeFormat(DATABITS_7, PARITY_ODD, STOPBITS_1));
        ASSERT_EQ(::tcgetattr(pty.slave, &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        // One mask checks two things: odd parity is set, and the second stop bit is gone in the
        // rows that began with it.
        EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB), tcflag_t(PARODD));
        EXPECT_NE(tio.c_iflag & INPCK, 0u);
        EXPECT_TRUE(port.Close());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.GetPort(), COM_UNDEFINED);
        EXPECT_EQ(port.GetBaudRate(), BAUD_UNDEFINED);
        // Closing a port that is already closed also succeeds.
        EXPECT_TRUE(port.Close());
    }
}

TEST(SerialSettingsFromConnectionValues, Table)
{
    // Checks the mapping as plain values, including the data bits and parity that a
    // pseudo-terminal would not keep. 1.5 stop bits become 2, and the fifth value of expect is
    // false for HANDSHAKE_NONE and true for the other handshakes listed. The last five rows each
    // spoil one argument, which is enough to refuse the whole set.
    const struct {
        EBaudRate baud;
        EDataBits bits;
        ESerialParity parity;
        EStopBits stop;
        EHandshake hs;
        bool ok;
        platform::SerialSettings expect;
    } cases[] = {
        {BAUD_1200, DATABITS_7, PARITY_EVEN, STOPBITS_1, HANDSHAKE_NONE, true, {1200, 7, 'E', 1, false, false}},
        {BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_2, HANDSHAKE_RTSCTS, true, {9600, 8, 'N', 2, true, false}},
        {BAUD_230400, DATABITS_5, PARITY_ODD, STOPBITS_1_5, HANDSHAKE_XONXOFF, true, {230400, 5, 'O', 2, true, false}},
        {BAUD_4800, DATABITS_6, PARITY_NONE, STOPBITS_1, HANDSHAKE_NODTR, true, {4800, 6, 'N', 1, true, false}},
        {BAUD_9600, DATABITS_UNDEFINED, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE, false, {}},
        {BAUD_9600, DATABITS_8, PARITY_UNDEFINED, STOPBITS_1, HANDSHAKE_NONE, false, {}},
        {BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_UNDEFINED, HANDSHAKE_NONE, false, {}},
        {BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, static_cast<EHandshake>(11), false, {}},
        {static_cast<EBaudRate>(460800), DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE, false, {}},
    };
    for (const auto& c : cases) {
        platform::SerialSettings s;
        EXPECT_EQ(SerialPort::MakeSettings(c.baud, c.bits, c.parity, c.stop, c.hs, s), c.ok) << c.baud;
        // Refused rows carry an empty expect, so the settings are compared for accepted rows
        // alone.
        if (c.ok) {
            EXPECT_EQ(s, c.expect) << c.baud;
        }
    }
}

TEST(SerialOverPty, RefusesBadSettingsAndSecondOpens)
{
    Pty pty(COM24);
    ASSERT_TRUE(pty.ok);
    // 1199 and 230401 lie one beside an accepted rate, while 14400 lies between accepted rates and
    // is refused as well, so a mere range check would not do. Port 30 is a positive number to
    // which these tests assign no device.
    const struct {
        EComPort port;
        EBaudRate baud;
        EDataBits bits;
        ESerialParity parity;
        EStopBits stop;
    } bad[] = {
        {COM24, static_cast<EBaudRate>(1199), DATABITS_8, PARITY_NONE, STOPBITS_1},
        {COM24, static_cast<EBaudRate>(230401), DATABITS_8, PARITY_NONE, STOPBITS_1},
        {COM24, BAUD_UNDEFINED, DATABITS_8, PARITY_NONE, STOPBITS_1},
        {COM24, static_cast<EBaudRate>(14400), DATABITS_8, PARITY_NONE, STOPBITS_1},
        {COM24, BAUD_9600, DATABITS_UNDEFINED, PARITY_NONE, STOPBITS_1},
        {COM24, BAUD_9600, DATABITS_8, PARITY_UNDEFINED, STOPBITS_1},
        {COM24, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_UNDEFINED},
        {COM_UNDEFINED, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1},
        {static_cast<EComPort>(-3), BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1},
        {static_cast<EComPort>(30), BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.port << " " << b.baud << " " << b.bits << " " << b.parity << " "
                                        << b.stop);
        SerialPort port;
        EXPECT_FALSE(port.Open(b.port, b.baud, b.bits, b.parity, b.stop, HANDSHAKE_NONE));
        EXPECT_FALSE(port.IsOpen());
    }
    // An open port refuses to be opened again, and a second object cannot have the same device
    // until the first has closed it. The refused attempts must leave both objects usable: first
    // still closes, and second then opens.
    SerialPort first, second;
    ASSERT_TRUE(first.Open(COM24, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE));
    EXPECT_FALSE(first.Open(COM24, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE));
    EXPECT_FALSE(second.Open(COM24, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE));
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(second.Open(COM24, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE));
}

TEST(SerialOverPty, LostLineIsReportedOnceAndNotPolled)
{
    Pty pty(COM19);
    ASSERT_TRUE(pty.ok);
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(OpenSerial(*io, COM19));
    pty.Write("last words");
    // The bytes must be reported before the controlling side closes, so that the test does not
    // depend on whether unread data survives a hang-up.
    ASSERT_TRUE(rx.WaitFor([&] { return !rx.bytes.empty(); }, kHangGuardMs));
    pty.CloseMaster();  // the adapter goes away
    ASSERT_TRUE(rx.WaitFor([&] { return rx.closed > 0; }, kHangGuardMs));
    // A hung-up descriptor keeps waking a poll at once, so a thread still waiting on it would pass
    // its loop without end. Fewer than 20 passes in 400 ms rule that out.
    const long passes = io.counting->Passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_LT(io.counting->Passes() - passes, 20);  // not spinning on the failed line
    {
        std::lock_guard<std::mutex> g(rx.mutex);
        EXPECT_EQ(rx.closed, 1);
        EXPECT_EQ(rx.bytes, "last words");
    }
    // A send on the lost line must not upset the close after it, which still has to report ok.
    io->Send(Block("into the void"));
    bool ok = false;
    io->Close(ok);
    EXPECT_TRUE(ok);
}

// ---------------------------------------------------------------------------
// A line of our own: status lines and a scripted device

struct FakeDevice {
    std::mutex m;
    unsigned status = platform::LINE_CTS | platform::LINE_DSR;  // lines the device drives
    bool statusReadable = true;
    unsigned control = 0;  // DTR, RTS as the host set them
    std::string input;     // bytes waiting for the host
    std::string written;
    std::string pnpAnswer;  // sent when RTS rises with DTR up
    std::string atAnswer;   // sent after "AT\r"
    platform::SerialSettings settings;
    int opens = 0;
    int closes = 0;
    bool openNow = false;
    std::string ops;  // "F" purge of the output, "C" close
};

class FakeLine : public platform::SerialLineIf {
public:
    explicit FakeLine(std::shared_ptr<FakeDevice> d) : m_d(std::move(d)) { }
    // Destroying an open line counts as a close, so opens and closes match even if the owner just
    // drops the object.
    ~FakeLine() override { Close(); }
    bool Open(const std::string&) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        ++m_d->opens;
        m_d->openNow = m_open = true;
        return true;
    }
    void Close() override
    {
        // The flag belongs to this line, so closing twice neither logs a second "C" nor raises the
        // count again.
        if (!m_open)
            return;
        std::lock_guard<std::mutex> g(m_d->m);
        m_d->ops += "C";
        ++m_d->closes;
        m_d->openNow = m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    // There is no descriptor to wait on, so changes have to be found by asking. The tests that
    // watch status lines shorten the poll interval for this reason.
    int Fd() const override { return -1; }
    bool Configure(const platform::SerialSettings& s) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        m_d->settings = s;
        return true;
    }
    bool GetSettings(platform::SerialSettings& s) const override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        s = m_d->settings;
        return true;
    }
    bool SetModemLines(unsigned raise, unsigned drop) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        // The edge must be taken from control before the next line updates it. Raising an RTS that
        // is already up gives no second answer, while raising DTR and RTS in one call does give
        // one.
        const bool rtsRises = (raise & platform::LINE_RTS) && !(m_d->control & platform::LINE_RTS);
        // drop is applied last, so a line named in both arguments ends up low.
        m_d->control = (m_d->control | raise) & ~drop;
        if (rtsRises && (m_d->control & platform::LINE_DTR))
            m_d->input += m_d->pnpAnswer;
        return true;
    }
    bool GetModemLines(unsigned& lines) const override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        if (!m_d->statusReadable)
            return false;
        // The lines the host drives are included, so a caller sees DTR and RTS beside those of the
        // device.
        lines = m_d->status | m_d->control;
        return true;
    }
    bool Flush(bool input, bool output) override
    {
        // Purging output is just logged, since Write keeps nothing pending; purging input really
        // discards the waiting bytes.
        std::lock_guard<std::mutex> g(m_d->m);
        if (output)
            m_d->ops += "F";
        if (input)
            m_d->input.clear();
        return true;
    }
    long InputQueued() const override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        return static_cast<long>(m_d->input.size());
    }
    long Read(void* buffer, size_t size) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        size_t n = std::min(size, m_d->input.size());
        // An empty queue does not mean that the line has ended, so the result is the would-block
        // value and not 0.
        if (n == 0)
            return platform::LINE_WOULD_BLOCK;
        std::memcpy(buffer, m_d->input.data(), n);
        m_d->input.erase(0, n);
        return static_cast<long>(n);
    }
    long Write(const void* data, size_t size) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        m_d->written.append(static_cast<const char*>(data), size);
        // Compares the end of everything written so far, so the command is recognised even if "A",
        // "T" and "\r" come in separate calls.
        if (m_d->written.size() >= 3 && m_d->written.compare(m_d->written.size() - 3, 3, "AT\r") == 0)
            m_d->input += m_d->atAnswer;
        return static_cast<long>(size);
    }
    int WaitReadable(int) override
    {
        std::lock_guard<std::mutex> g(m_d->m);
        // Input grows through SetModemLines and Write, both called by the host, so waiting out the
        // timeout would gain nothing.
        return m_d->input.empty() ? 0 : 1;
    }
    int WaitWritable(int) override { return 1; }

private:
    std::shared_ptr<FakeDevice> m_d;
    bool m_open = false;
};

// Each call makes a new line on the same device, which is how opens and closes add up over several
// lines.
platform::SerialLineFactory FakeFactory(std::shared_ptr<FakeDevice> d)
{
    return [d] { return std::unique_ptr<platform::SerialLineIf>(new FakeLine(d)); };
}

// Pauses cost no time.
class InstantClock : public LineClockIf {
public:
    int64_t NowMs() override { return now.load(); }
    // Moves the time forward instead of sleeping, so a loop with a deadline still reaches its end.
    void SleepMs(int ms) override { now += ms; }
    // Atomic because the I/O thread may use the clock that the test owns.
    std::atomic<int64_t> now{0};
};

// COM ports served by the fake line; the path only has to be a device.
class FakePorts {
public:
    FakePorts()
    {
        for (int n : {5, 6})
            SerialPortMap::Instance().Assign(n, "/dev/null");
    }
    ~FakePorts()
    {
        for (int n : {5, 6})
            SerialPortMap::Instance().Assign(n, "");
    }
};

TEST(SerialLineState, DsrDropEndsTheLinkOnlyUnderHardwareHandshake)
{
    FakePorts ports;
    // Walks the handshakes by their enum values. Each round has its own device, receiver and
    // thread, so a link ended in one cannot affect the next.
    for (int h = HANDSHAKE_NONE; h <= HANDSHAKE_NODTR; ++h) {
        const EHandshake hs = static_cast<EHandshake>(h);
        SCOPED_TRACE(LookupEnumName(h, HandshakeNames));
        auto dev = std::make_shared<FakeDevice>();
        RecordingReceiver rx;
        // The setup runs before the thread starts, so the thread already has the factory and the 5
        // ms interval when it opens its first line.
        IoThreadHolder io(rx, [&](AsyncCommThread& t) {
            t.SetLineFactory(FakeFactory(dev));
            t.SetStatusPollInterval(5);
        });
        ASSERT_TRUE(OpenSerial(*io, COM5, hs));
        // The handshakes outside these two have a DSR drop reported as a change, but the link
        // stays up.
        const bool ends = hs == HANDSHAKE_RTSCTS || hs == HANDSHAKE_DTRDSR;

        {
            std::lock_guard<std::mutex> g(dev->m);
            // Both changes are made in one step under the lock, so a poll sees them together:
            // starting from CTS and DSR, one report names DSR and RLSD, the name used there for
            // the carrier line.
            dev->status = platform::LINE_CTS | platform::LINE_DCD;  // DSR drops, carrier comes
        }
        ASSERT_TRUE(rx.WaitFor([&] { return rx.lines.size() >= 1; }, kHangGuardMs));
        {
            std::lock_guard<std::mutex> g(rx.mutex);
            EXPECT_EQ(rx.lines[0]->m_eventMask, CModemStateData::EV_DSR | CModemStateData::EV_RLSD);
            EXPECT_EQ(rx.lines[0]->m_modemStatus, CModemStateData::CTS_ON | CModemStateData::RLSD_ON);
            // closed is read as soon as the first change has been recorded, so the end of the link
            // must be reported no later than the change itself.
            EXPECT_EQ(rx.closed, ends ? 1 : 0);
        }
        // CTS drops next: reported only while the watch is still on.
        {
            std::lock_guard<std::mutex> g(dev->m);
            dev->status = platform::LINE_DCD;
        }
        if (ends) {
            // 60 ms cover about twelve polls of 5 ms, time enough for a second report if the line
            // were still watched.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            std::lock_guard<std::mutex> g(rx.mutex);
            EXPECT_EQ(rx.lines.size(), 1u);
            EXPECT_EQ(rx.closed, 1);
        } else {
            ASSERT_TRUE(rx.WaitFor([&] { return rx.lines.size() >= 2; }, kHangGuardMs));
            std::lock_guard<std::mutex> g(rx.mutex);
            EXPECT_EQ(rx.lines[1]->m_eventMask, CModemStateData::EV_CTS);
            EXPECT_EQ(rx.closed, 0);
        }
    }
}

TEST(SerialLineState, WatchOffReportsNoChanges)
{
    FakePorts ports;
    auto dev = std::make_shared<FakeDevice>();
    RecordingReceiver rx;
    IoThreadHolder io(rx, [&](AsyncCommThread& t) {
        t.SetLineFactory(FakeFactory(dev));
        t.SetStatusPollInterval(5);
    });
    ASSERT_TRUE(OpenSerial(*io, COM5, HANDSHAKE_RTSCTS));
    io->SetLineWatch(false);
    CModemStateData* state = nullptr;
    ASSERT_EQ(io->GetModemState(state, COM5), 0);  // also a barrier after the post
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_modemStatus, CModemStateData::CTS_ON | CModemStateData::DSR_ON);
    // A query reads the present state and names no changes, so the mask is 0.
    EXPECT_EQ(state->m_eventMask, 0u);
    delete state;
    {
        std::lock_guard<std::mutex> g(dev->m);
        // DSR falls along with CTS, which under this handshake would end the link if the watch
        // were on.
        dev->status = 0;
    }
    // 80 ms cover about sixteen polls of 5 ms, so a change that was still watched would have been
    // reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    std::lock_guard<std::mutex> g(rx.mutex);
    EXPECT_TRUE(rx.lines.empty());
    EXPECT_EQ(rx.closed, 0);
}

TEST(SerialLineState, ModemStateOfAnotherPort)
{
    FakePorts ports;
    auto dev = std::make_shared<FakeDevice>();
    InstantClock clock;
    SerialPort port(FakeFactory(dev), &clock);
    dev->status = platform::LINE_DSR | platform::LINE_DCD | platform::LINE_RI;
    // The port is not open here, so the query has to open COM6, raise DTR, wait, read the lines
    // and close again. The caller deletes the result.
    CModemStateData* s = port.GetModemState(COM6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_modemStatus, CModemStateData::DSR_ON | CModemStateData::RLSD_ON | CModemStateData::RING_ON);
    delete s;
    EXPECT_GE(clock.now.load(), 200);  // DTR had time to settle
    EXPECT_EQ(dev->opens, 1);
    EXPECT_FALSE(dev->openNow);  // opened for the query only
    // A line that opens but whose status cannot be read gives null, as does an undefined port.
    dev->statusReadable = false;
    EXPECT_EQ(port.GetModemState(COM6), nullptr);
    EXPECT_EQ(port.GetModemState(COM_UNDEFINED), nullptr);
}

TEST(SerialLineState, CloseDiscardsPendingOutputFirst)
{
    FakePorts ports;
    auto dev = std::make_shared<FakeDevice>();
    SerialPort port(FakeFactory(dev));
    ASSERT_TRUE(port.Open(COM5, BAUD_9600, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_RTSCTS));
    // FakeLine never holds output back, so it is the port that still counts this block as in
    // flight when the second arrives.
    EXPECT_TRUE(port.Write(Block("held up by flow control")));
    EXPECT_FALSE(port.Write(Block("second while one is in flight")));  // refused and freed
    // Clears what opening logged, so the order checked below comes from Close alone.
    dev->ops.clear();
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(dev->ops.substr(0, 1), "F");  // purged before the line was closed
    EXPECT_EQ(dev->ops.back(), 'C');
    EXPECT_FALSE(port.IsWritePending());
}

TEST(SerialProbe, ParsePnpId)
{
    // The identification is the text after the fourth backslash without its last three characters:
    // "ZUVO ALARM GSM12)" loses "12)". Exactly three characters leave an empty one that still
    // counts as found; two are too few, and so are three backslashes. In the last row a fifth
    // backslash belongs to the text, so "\abcd" gives "\a".
    const struct {
        std::string answer;
        bool found;
        std::string id;
    } cases[] = {
        {"(\x01$ZUV0001\\0000001\\MODEM\\PNPC107\\ZUVO ALARM GSM12)", true, "ZUVO ALARM GSM"},
        {"a\\b\\c\\d\\XYZ", true, ""},
        {"a\\b\\c\\d\\XY", false, ""},
        {"a\\b\\c\\XYZXYZ", false, ""},
        {"", false, ""},
        {"\\\\\\\\\\abcd", true, "\\a"},
    };
    for (const auto& c : cases) {
        std::string id = "unchanged";
        EXPECT_EQ(SerialPort::ParsePnpId(c.answer, id), c.found) << c.answer;
        if (c.found) {
            EXPECT_EQ(id, c.id) << c.answer;
        }
    }
}

TEST(SerialProbe, PnpThenAtThroughTheIoThread)
{
    FakePorts ports;
    // The rows follow the order of the probe. A readable status without DSR ends it before
    // anything is written. Next, an answer to the rise of RTS settles it: the port counts as
    // found, with a name if the answer can be parsed. Only after silence is "AT\r" sent, where
    // "ok" in either case or "0" gives "MODEM". An unreadable status does not end the probe, so
    // such a line still gets its AT.
    const struct Case {
        const char* label;
        unsigned status;
        bool statusReadable;
        std::string pnp, at;
        bool found;
        bool hasAnswer;
        std::string answer;
        bool atTried;
    } cases[] = {
        {"nothing attached (DSR off)", platform::LINE_CTS, true, "", "OK\r\n", false, false, "", false},
        {"Plug-and-Play device", platform::LINE_DSR, true, "(\x01$ZUV\\0001\\MODEM\\X\\ZUVO GSM12)", "", true, true,
         "ZUVO GSM", false},
        {"Plug-and-Play answer without identification", platform::LINE_DSR, true, "garbage", "", true, false, "",
         false},
        {"AT modem answering ok", platform::LINE_DSR, true, "", "\r\nok\r\n", true, true, "MODEM", true},
        {"AT modem answering 0", platform::LINE_DSR, true, "", "0\r", true, true, "MODEM", true},
        {"AT answer ERROR", platform::LINE_DSR, true, "", "ERROR\r\n", false, false, "", true},
        {"device that never answers", platform::LINE_DSR, true, "", "", false, false, "", true},
        {"line without status lines", 0, false, "", "OK", true, true, "MODEM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto dev = std::make_shared<FakeDevice>();
        dev->status = c.status;
        dev->statusReadable = c.statusReadable;
        dev->pnpAnswer = c.pnp;
        dev->atAnswer = c.at;
        dev->settings.baud = 38400;  // what the port had before the probe
        InstantClock clock;
        RecordingReceiver rx;
        IoThreadHolder io(rx, [&](AsyncCommThread& t) {
            t.SetLineFactory(FakeFactory(dev));
            t.SetClock(&clock);
        });
        io->ProbePort(COM6);
        // The probe runs on the I/O thread, so the device is examined after the result has been
        // reported.
        ASSERT_TRUE(rx.WaitFor([&] { return rx.probes.size() == 1; }, kHangGuardMs));
        std::lock_guard<std::mutex> g(rx.mutex);
        EXPECT_EQ(rx.probes[0].port, COM6);
        EXPECT_EQ(rx.probes[0].found, c.found);
        EXPECT_EQ(rx.probes[0].hasAnswer, c.hasAnswer);
        EXPECT_EQ(rx.probes[0].answer, c.answer);
        std::lock_guard<std::mutex> d(dev->m);
        EXPECT_EQ(dev->written.find("AT\r") != std::string::npos, c.atTried);
        EXPECT_FALSE(dev->openNow);  // the port is given back
        // Whichever way the probe ended, as many lines were closed as were opened.
        EXPECT_EQ(dev->opens, dev->closes);
        // Leaves out the two rows without DSR, one of which ends before the probe has tried
        // anything on the line.
        if (c.status & platform::LINE_DSR) {
            EXPECT_EQ(dev->settings.baud, 38400);  // settings restored
        }
    }
}

TEST(SerialProbe, RefusedWhileTheLinkIsOpen)
{
    FakePorts ports;
    auto dev = std::make_shared<FakeDevice>();
    // The device would answer a probe, so a result of not found shows a refusal and not silence.
    dev->atAnswer = "OK";
    InstantClock clock;
    RecordingReceiver rx;
    IoThreadHolder io(rx, [&](AsyncCommThread& t) {
        t.SetLineFactory(FakeFactory(dev));
        t.SetClock(&clock);
    });
    ASSERT_TRUE(OpenSerial(*io, COM5));
    io->ProbePort(COM6);
    // A refused probe is still reported, so a caller that waits for the result of each port is not
    // left waiting.
    ASSERT_TRUE(rx.WaitFor([&] { return rx.probes.size() == 1; }, kHangGuardMs));
    std::lock_guard<std::mutex> g(rx.mutex);
    EXPECT_FALSE(rx.probes[0].found);
    EXPECT_FALSE(rx.probes[0].hasAnswer);
    std::lock_guard<std::mutex> d(dev->m);
    EXPECT_EQ(dev->opens, 1);  // only the link itself
}

}  // namespace
