#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/asynccommthread.h"
#include "console/tcpsocket.h"
#include "platform/portlist.h"
#include "tests/console/linetest_util.h"
#include "tests/support/hangguard.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A listening socket on 127.0.0.1 with a port of the system's choice.
class Listener {
public:
    explicit Listener(int backlog = 4)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        for (int c : clients)
            ::close(c);
        if (peer >= 0)
            ::close(peer);
        if (fd >= 0)
            ::close(fd);
    }
    // Accepts one connection within `ms`.
    bool Accept(int ms = kHangGuardMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        peer = ::accept(fd, nullptr, nullptr);
        return peer >= 0;
    }
    // Fills the accept queue with connections nobody accepts, so that a
    // further connect gets no answer at all.
    bool FillBacklog()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        for (int i = 0; i < 32; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients.push_back(c);
            int r = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            if (r == 0)
                continue;
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 200) == 0)
                return true;  // this one hangs: the queue is full
        }
        return false;
    }

    int fd = -1;
    int peer = -1;
    uint16_t port = 0;
    std::vector<int> clients;
};

bool OpenTcp(AsyncCommThread& t, uint16_t port, const char* host = "127.0.0.1", std::string* why = nullptr)
{
    AsyncCommSendIf* sender = nullptr;
    bool ok = false;
    std::string reason;
    if (t.OpenTcp(sender, host, port, ok, reason) != 0)
        return false;
    if (why)
        *why = reason;
    return ok && sender == &t;
}

uint8_t Pattern(size_t i) { return static_cast<uint8_t>((i * 131) ^ (i >> 11)); }

TEST(TcpLink, LargeTransferToASlowReaderArrivesInOrder)
{
    Listener l;
    ASSERT_NE(l.port, 0);
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(OpenTcp(*io, l.port));
    ASSERT_TRUE(l.Accept());

    constexpr size_t kTotal = 8u << 20;
    constexpr size_t kBlock = 64u << 10;
    std::vector<uint8_t> all(kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        all[i] = Pattern(i);
    for (size_t off = 0; off < kTotal; off += kBlock)
        io->Send(new SendIoData("block", all.data() + off, kBlock));

    // The reader takes small bites with pauses, so the sender is blocked often.
    size_t got = 0;
    bool inOrder = true;
    const auto start = Clock::now();
    std::vector<uint8_t> buf(16384);
    while (got < kTotal && ElapsedMs(start) < 30000) {
        pollfd p{l.peer, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        ssize_t n = ::recv(l.peer, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && inOrder; ++i)
            if (buf[i] != Pattern(got + i))
                inOrder = false;
        got += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(got, kTotal);
    EXPECT_TRUE(inOrder);
    bool ok = false;
    io->Close(ok);
    EXPECT_TRUE(ok);
}

TEST(TcpLink, EndOfStreamGivesTheLastDataAndOneClose)
{
    Listener l;
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    ASSERT_TRUE(OpenTcp(*io, l.port));
    ASSERT_TRUE(l.Accept());
    const std::string last(40000, 'z');  // more than one receive
    ASSERT_EQ(::send(l.peer, last.data(), last.size(), 0), static_cast<ssize_t>(last.size()));
    ::close(l.peer);
    l.peer = -1;
    ASSERT_TRUE(rx.WaitFor([&] { return rx.closed > 0; }, kHangGuardMs));
    {
        std::lock_guard<std::mutex> g(rx.mutex);
        EXPECT_EQ(rx.bytes, last);  // all data before the close
    }
    const long passes = io.counting->Passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_LT(io.counting->Passes() - passes, 20);  // nothing polls the ended stream
    io->Send(Block("too late"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> g(rx.mutex);
        EXPECT_EQ(rx.closed, 1);
        EXPECT_EQ(rx.remoteClosed, 0);
    }
    bool ok = false;
    io->Close(ok);
    EXPECT_TRUE(ok);
    // The link can be made again after the close.
    Listener again;
    ASSERT_TRUE(OpenTcp(*io, again.port));
    ASSERT_TRUE(again.Accept());
    io->Send(Block("hello"));
    char buf[16] = {};
    pollfd p{again.peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(::recv(again.peer, buf, sizeof buf, 0), 5);
    EXPECT_STREQ(buf, "hello");
}

TEST(TcpLink, AnAddressThatNeverAnswersFailsWithinTheBound)
{
    Listener l(0);
    ASSERT_TRUE(l.FillBacklog());
    RecordingReceiver rx;
    IoThreadHolder io(rx, [](AsyncCommThread& t) { t.SetConnectTimeout(300); });
    const auto start = Clock::now();
    EXPECT_FALSE(OpenTcp(*io, l.port));
    const int64_t took = ElapsedMs(start);
    EXPECT_GE(took, 250);
    // Far above the bound, far below the system's own connect time-out of
    // a minute and more: a loaded machine does not reach it.
    EXPECT_LT(took, 20000);
    // The thread serves the console again at once.
    bool ok = false;
    EXPECT_EQ(io->Close(ok), 0);
    EXPECT_TRUE(ok);
}

TEST(TcpLink, RefusalsAndConflicts)
{
    // No listener on the port: refused at once.
    uint16_t closedPort;
    {
        Listener gone;
        closedPort = gone.port;
    }
    RecordingReceiver rx;
    IoThreadHolder io(rx);
    bool ok = false;
    EXPECT_EQ(io->Close(ok), 0);
    EXPECT_TRUE(ok);  // before any link
    // A refused connect names the system's reason, for the log.
    std::string why;
    EXPECT_FALSE(OpenTcp(*io, closedPort, "127.0.0.1", &why));
    EXPECT_EQ(why, std::strerror(ECONNREFUSED));
    EXPECT_FALSE(OpenTcp(*io, 1, "", &why));
    EXPECT_EQ(why, ::gai_strerror(EAI_NONAME));

    Listener l;
    ASSERT_TRUE(OpenTcp(*io, l.port));
    ASSERT_TRUE(l.Accept());
    EXPECT_FALSE(OpenTcp(*io, l.port));  // connected already
    pollfd none{l.fd, POLLIN, 0};
    EXPECT_EQ(::poll(&none, 1, 100), 0);  // no second connection was made

    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_TRUE(SerialPortMap::Instance().Assign(18, name));
    AsyncCommSendIf* sender = nullptr;
    ok = true;
    io->OpenSerial(sender, COM18, BAUD_9600, ok, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
    EXPECT_FALSE(ok);
    ok = true;
    io->ChangeFormat(ok, DATABITS_7, PARITY_EVEN, STOPBITS_1);
    EXPECT_FALSE(ok);
    io->Close(ok);
    EXPECT_TRUE(ok);

    // And the other way round: a serial link refuses TCP.
    io->OpenSerial(sender, COM18, BAUD_9600, ok, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
    EXPECT_TRUE(ok);
    Listener other;
    EXPECT_FALSE(OpenTcp(*io, other.port));
    EXPECT_FALSE(other.Accept(100));
    io->Close(ok);
    EXPECT_TRUE(ok);
    SerialPortMap::Instance().Assign(18, "");
    ::close(master);
    ::close(slave);
}

TEST(TcpSocketDirect, SendHandsBackWhatTheSocketDidNotTake)
{
    Listener l;
    TcpSocket s;
    s.SetConnectTimeout(2000);
    ASSERT_TRUE(s.Connect("127.0.0.1", l.port));
    EXPECT_FALSE(s.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(l.Accept());
    EXPECT_EQ(s.GetHost(), "127.0.0.1");
    EXPECT_EQ(s.GetPort(), l.port);
    // Nobody reads: the socket buffers fill and the rest comes back.
    const std::string big(24u << 20, 'q');
    SendIoData* rest = s.Send(Block(big, "big"));
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(s.IsWriteBlocked());
    EXPECT_LT(rest->GetLength(), big.size());
    EXPECT_GT(rest->GetLength(), 0u);
    EXPECT_EQ(rest->GetName(), "");  // a rest block carries no name
    const uint32_t restLength = rest->GetLength();
    SendIoData* again = s.Send(rest);  // the buffers are still full
    ASSERT_NE(again, nullptr);
    EXPECT_LE(again->GetLength(), restLength);
    delete again;
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(s.Send(Block("x")), nullptr);  // not connected: dropped
    EXPECT_EQ(s.Receive(), nullptr);
    EXPECT_TRUE(s.Close());
}

}  // namespace
