/*
 * Drives a serial device through one descriptor, m_fd, which is -1 while the line is closed. Open
 * claims the device and puts it in raw mode; Configure then sets rate, character format and flow
 * control and reads them back through GetSettings to confirm them. Read and Write return at once
 * when nothing can be moved, so a caller pairs them with WaitReadable and WaitWritable. The class
 * has no mutex of its own.
 */
#include "platform/serialline.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

struct RateEntry {
    int baud;
    speed_t code;
};

// Both RateCode and RateFromCode search this table, so a rate missing here can neither be set nor
// reported.
const RateEntry kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool RateCode(int baud, speed_t& code)
{
    for (const RateEntry& r : kRates)
        if (r.baud == baud) {
            code = r.code;
            return true;
        }
    return false;
}

int RateFromCode(speed_t code)
{
    for (const RateEntry& r : kRates)
        if (r.code == code)
            return r.baud;
    // No entry has rate 0, so an unknown code can never match a requested rate when Configure
    // compares.
    return 0;
}

int PollOne(int fd, short events, int ms)
{
    if (fd < 0)
        return -1;
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            return 0;
        // The wanted event is tested before the error bits: when a hang-up arrives together with
        // unread data, the caller still gets 1 and can read the rest.
        if (p.revents & events)
            return 1;
        return -1;  // POLLHUP, POLLERR or POLLNVAL without the wanted event
    }
}

}  // namespace

SerialLine::~SerialLine() { Close(); }

bool SerialLine::IsSupportedRate(int baud)
{
    speed_t code;
    return RateCode(baud, code);
}

bool SerialLine::Open(const std::string& path)
{
    // An open line is not replaced; Close has to come first.
    if (m_fd >= 0 || path.empty())
        return false;
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps open from
    // waiting for a carrier, and O_CLOEXEC keeps programs started later from inheriting the
    // descriptor.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    // Exclusive use: TIOCEXCL refuses further opens (except by root), the lock
    // keeps out every program that asks for it, root or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    // CREAD enables the receiver and CLOCAL ignores the carrier line, so a device that never
    // raises DCD still works.
    tio.c_cflag |= CREAD | CLOCAL;
    // Without HUPCL the last close does not drop the modem lines.
    tio.c_cflag &= ~HUPCL;
    tio.c_cc[VMIN] = 1;  // with O_NONBLOCK an empty queue reads as EAGAIN, a hang-up as 0
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return false;
    }
    // Set only after every step has succeeded; the exits above close the local descriptor, so a
    // failed Open leaves the object closed and ready for another try.
    m_fd = fd;
    return true;
}

void SerialLine::Close()
{
    // Makes a repeated Close harmless, such as the one from the destructor.
    if (m_fd < 0)
        return;
    // Discard what is still queued, so that close does not wait for the driver
    // to drain a blocked output queue.
    ::tcflush(m_fd, TCIOFLUSH);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialLine::Configure(const SerialSettings& s)
{
    if (m_fd < 0)
        return false;
    // The whole request is checked before the device is touched, so a bad value leaves the line as
    // it was.
    speed_t code;
    if (!RateCode(s.baud, code))
        return false;
    tcflag_t size;
    switch (s.dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    if (s.parity != 'N' && s.parity != 'O' && s.parity != 'E')
        return false;
    if (s.stopBits != 1 && s.stopBits != 2)
        return false;

    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CREAD | CLOCAL;
    // The size is a field of several bits and must be cleared first: CS7 added to a leftover CS8
    // would still read as CS8.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= size;
    if (s.parity != 'N') {
        tio.c_cflag |= PARENB;
        if (s.parity == 'O')
            tio.c_cflag |= PARODD;
        // PARENB turns parity on; INPCK has received characters checked for it.
        tio.c_iflag |= INPCK;
    } else {
        tio.c_iflag &= ~INPCK;
    }
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (s.rtsCts)
        tio.c_cflag |= CRTSCTS;
    // cfmakeraw clears IXON but not IXOFF or IXANY, so an earlier software flow control setting
    // has to be removed here.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.xonXoff)
        tio.c_iflag |= IXON | IXOFF;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0)
        return false;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return false;
    // tcsetattr succeeds when any one change was taken; check that all were.
    // A pseudo-terminal always works with 8 bits and no parity.
    SerialSettings back;
    if (!GetSettings(back))
        return false;
    if (IsPseudoTerminal()) {
        // Only these two fields are excused. Parity is excused just when it reads back as 'N'; 'O'
        // in place of a requested 'E' still fails, as do differences in rate, stop bits or flow
        // control.
        back.dataBits = s.dataBits;
        back.parity = (back.parity == 'N' && s.parity != 'N') ? s.parity : back.parity;
    }
    return back == s;
}

bool SerialLine::IsPseudoTerminal() const
{
    struct stat st { };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;  // Unix98 pseudo-terminal devices
}

bool SerialLine::GetSettings(SerialSettings& s) const
{
    if (m_fd < 0)
        return false;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return false;
    // The output rate stands for both directions, which Configure sets alike.
    s.baud = RateFromCode(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.dataBits = 5;
        break;
    case CS6:
        s.dataBits = 6;
        break;
    case CS7:
        s.dataBits = 7;
        break;
    default:
        s.dataBits = 8;
        break;
    }
    s.parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    s.rtsCts = (tio.c_cflag & CRTSCTS) != 0;
    // Software flow control counts only when both directions have it; one alone reads as false.
    s.xonXoff = (tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
    return true;
}

bool SerialLine::SetModemLines(unsigned raise, unsigned drop)
{
    if (m_fd < 0)
        return false;
    // Bits other than DTR and RTS are ignored. Raising comes first, so a line named in both masks
    // ends up dropped: raise 0x03 with drop 0x02 leaves DTR up and RTS down.
    int up = ((raise & LINE_DTR) ? TIOCM_DTR : 0) | ((raise & LINE_RTS) ? TIOCM_RTS : 0);
    int down = ((drop & LINE_DTR) ? TIOCM_DTR : 0) | ((drop & LINE_RTS) ? TIOCM_RTS : 0);
    bool ok = true;
    if (up != 0 && ::ioctl(m_fd, TIOCMBIS, &up) != 0)
        ok = false;
    // Tried even when raising failed; the result is true only if both steps worked.
    if (down != 0 && ::ioctl(m_fd, TIOCMBIC, &down) != 0)
        ok = false;
    return ok;
}

bool SerialLine::GetModemLines(unsigned& lines) const
{
    if (m_fd < 0)
        return false;
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) != 0)
        return false;
    lines = ((bits & TIOCM_DTR) ? LINE_DTR : 0) | ((bits & TIOCM_RTS) ? LINE_RTS : 0)
        | ((bits & TIOCM_CTS) ? LINE_CTS : 0) | ((bits & TIOCM_DSR) ? LINE_DSR : 0) | ((bits & TIOCM_RI) ? LINE_RI : 0)
        | ((bits & TIOCM_CD) ? LINE_DCD : 0);
    return true;
}

bool SerialLine::Flush(bool input, bool output)
{
    if (m_fd < 0)
        return false;
    // Has to return here, because the choice below would turn "neither" into TCOFLUSH and discard
    // the output.
    if (!input && !output)
        return true;
    int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(m_fd, which) == 0;
}

long SerialLine::InputQueued() const
{
    if (m_fd < 0)
        return -1;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return -1;
    return n;
}

long SerialLine::Read(void* buffer, size_t size)
{
    if (m_fd < 0)
        return LINE_FAILED;
    // A read of zero bytes would return 0, which below means a hang-up, so it is answered
    // beforehand.
    if (size == 0)
        return LINE_WOULD_BLOCK;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, size);
        if (n > 0)
            return static_cast<long>(n);
        if (n == 0)
            return LINE_FAILED;  // hung up: VMIN is 1, so 0 is never "no data"
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return LINE_WOULD_BLOCK;
        return LINE_FAILED;
    }
}

long SerialLine::Write(const void* data, size_t size)
{
    if (m_fd < 0)
        return LINE_FAILED;
    if (size == 0)
        return LINE_WOULD_BLOCK;
    for (;;) {
        ssize_t n = ::write(m_fd, data, size);
        // May be less than size; the caller has to send the rest itself.
        if (n > 0)
            return static_cast<long>(n);
        if (n == 0)
            return LINE_WOULD_BLOCK;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return LINE_WOULD_BLOCK;
        return LINE_FAILED;
    }
}

// On a closed line both waits return -1 at once, since PollOne refuses a negative descriptor.
int SerialLine::WaitReadable(int ms) { return PollOne(m_fd, POLLIN, ms); }
int SerialLine::WaitWritable(int ms) { return PollOne(m_fd, POLLOUT, ms); }

std::unique_ptr<SerialLineIf> MakePosixSerialLine() { return std::make_unique<SerialLine>(); }

}  // namespace platform
