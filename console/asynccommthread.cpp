/*
 * One thread runs a serial line or a TCP connection and hands what arrives to a receiver. The
 * public calls pack their arguments into messages; Dispatch unpacks them and runs the matching
 * step on the port objects and the queue of unsent blocks. With no message waiting, WaitQueueEvent
 * polls the wake event, the serial line and the socket together, and turns finished I/O into
 * receiver calls. The link kind set by the last successful open decides where a block goes and
 * what a close closes. Blocks are passed on by pointer, so each step either hands its block over
 * or deletes it.
 */
#include "console/asynccommthread.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "console/serialport.h"
#include "console/tcpsocket.h"
#include "core/messages.h"

// ---------------------------------------------------------------------------
// Blocks

CIoData::CIoData(const void* data, uint32_t length)
{
    // Null data or a zero length allocates nothing. Otherwise the block holds its own copy, so the
    // caller may free its buffer at once.
    if (data != nullptr && length != 0) {
        m_data = new uint8_t[length];
        std::memcpy(m_data, data, length);
        m_length = length;
    }
}

CIoData::~CIoData() { delete[] m_data; }

std::string CIoData::ToString() const
{
    // The explicit length keeps zero bytes inside the data, which a plain C string would cut off.
    return m_length ? std::string(reinterpret_cast<const char*>(m_data), m_length) : std::string();
}

namespace {

// The message of AsyncCommSendIf::Send. It owns its block until the thread
// takes it, so that a refused or never executed message does not lose it.
class SendMsg : public MsgBase {
public:
    SendMsg(int id, SendIoData* data) : MsgBase(id), m_data(data) { }
    ~SendMsg() override { delete m_data; }
    SendIoData* Take()
    {
        SendIoData* d = m_data;
        // Cleared so that the destructor does not delete a block that already has a new owner.
        m_data = nullptr;
        return d;
    }

private:
    SendIoData* m_data;
};

// The thread's calls (AsyncCommThread::Send of a block has its own message).
using OpenTcpCall = Call<AsyncCommThread::ID_OPEN_TCP, AsyncCommSendIf*&, std::string, uint16_t, bool&, std::string&>;
using OpenSerialCall = Call<AsyncCommThread::ID_OPEN_SERIAL, AsyncCommSendIf*&, EComPort, EBaudRate, bool&, EDataBits,
                            ESerialParity, EStopBits, EHandshake>;
using QueryOpenCall = Call<AsyncCommThread::ID_QUERY_OPEN, bool&>;
using QueryPortCall = Call<AsyncCommThread::ID_QUERY_PORT, EComPort&, EBaudRate&, bool&>;
using CloseCall = Call<AsyncCommThread::ID_CLOSE, bool&>;
using LineWatchCall = Call<AsyncCommThread::ID_SET_LINE_WATCH, bool>;
using ProbeCall = Call<AsyncCommThread::ID_PROBE_PORT, EComPort>;
using ModemStateCall = Call<AsyncCommThread::ID_GET_MODEM_STATE, CModemStateData*&, EComPort>;
using FormatCall = Call<AsyncCommThread::ID_CHANGE_FORMAT, bool&, EDataBits, ESerialParity, EStopBits>;

}  // namespace

// ---------------------------------------------------------------------------
// Creation

AsyncCommThread::AsyncCommThread() { m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

// OnExit leaves the queue empty and both port pointers null, so after a normal run only the event
// descriptor remains to be closed here.
AsyncCommThread::~AsyncCommThread()
{
    DropQueue();
    delete m_serial;
    delete m_socket;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Returns 0 on success and 1 when memory runs out. A wake event that could not be made does not
// show here; OnStart refuses to run without it.
int AsyncCommThread::Create(AsyncCommThread*& out, uint16_t id)
{
    out = new (std::nothrow) AsyncCommThread();
    if (out == nullptr)
        return 1;
    out->SetId(id);
    return 0;
}

int AsyncCommThread::Release()
{
    // The object must come from new, as Create makes it, and must not be touched after this call.
    delete this;
    return 0;
}

int AsyncCommThread::SetReceiver(AsyncCommReceiveIf* receiver)
{
    // The thread's steps read m_receiver without a lock, so it may change only while the thread is
    // not running.
    if (receiver == nullptr || IsRunning())
        return 1;
    m_receiver = receiver;
    return 0;
}

// True when the event names DSR, DSR is now off and the handshake depends on hardware lines. The
// same drop under any other handshake is a mere line change.
bool AsyncCommThread::DsrDropEndsLink(EHandshake handshake, const CModemStateData& state)
{
    return (state.m_eventMask & CModemStateData::EV_DSR) && !(state.m_modemStatus & CModemStateData::DSR_ON)
        && (handshake == HANDSHAKE_RTSCTS || handshake == HANDSHAKE_DTRDSR);
}

// ---------------------------------------------------------------------------
// Stubs

// Send(SendIoData*) hides MsgThread::Send, so sent calls go through the base.
int AsyncCommThread::OpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                             std::string& reason)
{
    return OpenTcpCall::Send<MsgThread>(this, sender, host, port, ok, reason);
}

int AsyncCommThread::OpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok, EDataBits dataBits,
                                ESerialParity parity, EStopBits stopBits, EHandshake handshake)
{
    return OpenSerialCall::Send<MsgThread>(this, sender, port, baud, ok, dataBits, parity, stopBits, handshake);
}

int AsyncCommThread::QueryOpen(bool& open) { return QueryOpenCall::Send<MsgThread>(this, open); }

int AsyncCommThread::QueryPort(EComPort& port, EBaudRate& baud, bool& open)
{
    return QueryPortCall::Send<MsgThread>(this, port, baud, open);
}

int AsyncCommThread::Close(bool& ok) { return CloseCall::Send<MsgThread>(this, ok); }

int AsyncCommThread::SetLineWatch(bool on) { return LineWatchCall::Post(this, on); }

// Posted, not sent: the outcome arrives later through the receiver's OnProbeResult.
int AsyncCommThread::ProbePort(EComPort port) { return ProbeCall::Post(this, port); }

int AsyncCommThread::GetModemState(CModemStateData*& state, EComPort port)
{
    return ModemStateCall::Send<MsgThread>(this, state, port);
}

int AsyncCommThread::ChangeFormat(bool& ok, EDataBits dataBits, ESerialParity parity, EStopBits stopBits)
{
    return FormatCall::Send<MsgThread>(this, ok, dataBits, parity, stopBits);
}

// The block belongs to this method from the call on. It is deleted if no message can be made and
// otherwise travels inside the message, so the caller must not touch it again, even after a
// non-zero return. A null block counts as success.
int AsyncCommThread::Send(SendIoData* data)
{
    if (data == nullptr)
        return 0;
    SendMsg* m = new (std::nothrow) SendMsg(ID_SEND, data);
    if (m == nullptr) {
        delete data;
        return 1;
    }
    return Post(m);
}

// ---------------------------------------------------------------------------
// Thread steps

int AsyncCommThread::OnStart()
{
    if (m_wakeFd < 0)
        return 1;  // without its event the thread cannot wait
    delete m_serial;
    delete m_socket;
    m_serial = new SerialPort(m_lineFactory, m_clock);
    // Zero or less leaves the port's own interval in place, here and for the status poll.
    if (m_readIntervalMs > 0)
        m_serial->SetReadInterval(m_readIntervalMs);
    if (m_statusPollMs > 0)
        m_serial->SetStatusPollInterval(m_statusPollMs);
    m_socket = new TcpSocket();
    // Unlike the intervals, a timeout of 0 is passed on; only a negative value keeps the socket's
    // own.
    if (m_connectTimeoutMs >= 0)
        m_socket->SetConnectTimeout(m_connectTimeoutMs);
    m_lineWatch = false;
    m_lostReported = false;
    return 0;
}

int AsyncCommThread::OnExit()
{
    // Blocks still queued are discarded unsent.
    DropQueue();
    delete m_serial;
    m_serial = nullptr;
    delete m_socket;
    m_socket = nullptr;
    return 0;
}

// Mirrors the base class's queue event into the eventfd, because poll can wait only on
// descriptors. Setting adds 1 to its counter and resetting reads it back to 0: after three sets,
// one read clears the event.
int AsyncCommThread::SetQueueEvent(bool set)
{
    MsgThread::SetQueueEvent(set);
    if (m_wakeFd >= 0) {
        if (set) {
            uint64_t one = 1;
            while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
        } else {
            uint64_t value;
            // Only an interrupted call is repeated. Reading a counter that is already 0 fails with
            // EAGAIN and ends the loop, which is the wanted state.
            while (::read(m_wakeFd, &value, sizeof value) < 0 && errno == EINTR) { }
        }
    }
    return 0;
}

// Makes one pass: it waits at most once, serves what is ready and returns 0 whatever the cause,
// leaving it to the loop to call again.
int AsyncCommThread::WaitQueueEvent()
{
    if (QueueEvent().TryEnter() == 0)
        return 0;  // messages are waiting
    pollfd fds[3];
    int count = 0;
    // The wake event takes slot 0 in each pass; the ports follow as they apply. With only the
    // socket to watch, socketIndex is 1, count is 2 and serialIndex stays -1.
    fds[count++] = pollfd{m_wakeFd, POLLIN, 0};
    int serialIndex = -1;
    int socketIndex = -1;
    int timeout = -1;
    LineClockIf& clock = m_clock ? *m_clock : SteadyLineClock();

    const bool serialOpen = m_serial != nullptr && m_serial->IsOpen();
    if (serialOpen) {
        const int fd = m_serial->Fd();
        const short ev = m_serial->PollEvents();
        // A port with nothing to poll for gets no slot, but its deadline below still limits the
        // wait.
        if (fd >= 0 && ev != 0) {
            serialIndex = count;
            fds[count++] = pollfd{fd, ev, 0};
        }
        const int64_t deadline = m_serial->NextDeadline();
        // A negative deadline means none, and the timeout of -1 then waits without limit. A
        // deadline already past gives 0, so poll returns at once. The cap keeps the value within
        // int: a deadline 90000 ms away wakes after 60000, and the next pass waits the remaining
        // 30000.
        if (deadline >= 0) {
            int64_t left = deadline - clock.NowMs();
            timeout = left < 0 ? 0 : static_cast<int>(left > 60000 ? 60000 : left);
        }
    }
    if (m_socket != nullptr && m_socket->IsConnected()) {
        const short ev = m_socket->PollEvents();
        if (m_socket->Fd() >= 0 && ev != 0) {
            socketIndex = count;
            fds[count++] = pollfd{m_socket->Fd(), ev, 0};
        }
    }

    const int r = ::poll(fds, static_cast<nfds_t>(count), timeout);
    if (r < 0)
        return 0;  // a failed wait returns to the loop
    // Port events are not lost by returning here, since poll reports a descriptor that is still
    // ready again on the next pass.
    if (fds[0].revents != 0)
        return 0;  // own message event first

    if (serialOpen && m_serial->IsOpen()) {
        // Runs with 0 events after a timeout too, which is how an elapsed deadline gets served.
        const unsigned done = m_serial->Service(serialIndex >= 0 ? fds[serialIndex].revents : 0);
        if (done & SerialPort::READ_DONE)
            SerialReadCompletion();
        if (done & SerialPort::WRITE_DONE)
            SerialWriteCompletion();
        if (done & SerialPort::EVENT_DONE)
            SerialLineCompletion();
        // Tested last, so that data completed in the same pass reaches the receiver before
        // OnClosed.
        if (m_serial->IsLineLost())
            ReportLineLost();
    }
    if (socketIndex >= 0 && fds[socketIndex].revents != 0)
        SocketEvents(fds[socketIndex].revents);
    return 0;
}

// ---------------------------------------------------------------------------
// Dispatch

int AsyncCommThread::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case OpenTcpCall::Id:
        OpenTcpCall::Unpack(msg,
                            [&](AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                                std::string& reason) { DoOpenTcp(sender, host, port, ok, reason); });
        break;
    case OpenSerialCall::Id:
        OpenSerialCall::Unpack(msg, [&](auto&... args) { DoOpenSerial(args...); });
        break;
    case QueryOpenCall::Id:
    case QueryPortCall::Id:
        break;  // part of the interface, not served
    case CloseCall::Id:
        CloseCall::Unpack(msg, [&](bool& ok) { DoClose(ok); });
        break;
    case ID_SEND:
        DoSend(static_cast<SendMsg*>(msg)->Take());
        break;
    case LineWatchCall::Id:
        LineWatchCall::Unpack(msg, [&](bool on) {
            // Ignored unless the last link opened was serial. DoOpenSerial turns the watch on
            // itself, so a request to switch it off has to come after the open.
            if (m_linkKind == LINK_SERIAL)
                m_lineWatch = on;
        });
        break;
    case ProbeCall::Id:
        ProbeCall::Unpack(msg, [&](EComPort port) { DoProbe(port); });
        break;
    case ModemStateCall::Id:
        ModemStateCall::Unpack(msg, [&](CModemStateData*& state, EComPort port) {
            state = m_serial ? m_serial->GetModemState(port) : nullptr;
        });
        break;
    case FormatCall::Id:
        FormatCall::Unpack(msg, [&](bool& ok, EDataBits dataBits, ESerialParity parity, EStopBits stopBits) {
            // The format belongs to the serial line, so the change is refused while a TCP
            // connection is up.
            if (m_socket != nullptr && m_socket->IsConnected())
                ok = false;
            else
                ok = m_serial != nullptr && m_serial->ChangeFormat(dataBits, parity, stopBits);
        });
        break;
    default:
        return MsgThread::Dispatch(msg);
    }
    return 0;
}

void AsyncCommThread::DoOpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                                std::string& reason)
{
    ok = false;
    reason.clear();
    // The two links exclude each other; DoOpenSerial makes the matching test. On failure sender is
    // left as it was, so callers have to go by ok.
    if (m_socket == nullptr || (m_serial != nullptr && m_serial->IsOpen())) {
        reason = "the serial line is open";
        return;
    }
    if (!m_socket->Connect(host, port)) {
        reason = m_socket->FailureReason();
        return;
    }
    ok = true;
    m_linkKind = LINK_TCP;
    sender = this;
}

void AsyncCommThread::DoOpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok,
                                   EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EHandshake handshake)
{
    ok = false;
    if (m_serial == nullptr || (m_socket != nullptr && m_socket->IsConnected()))
        return;
    if (!m_serial->Open(port, baud, dataBits, parity, stopBits, handshake))
        return;
    ok = true;
    m_linkKind = LINK_SERIAL;
    m_handshake = handshake;
    sender = this;
    m_lineWatch = true;
    m_lostReported = false;
    // Starts the first event wait and the first read. From then on SerialLineCompletion and
    // SerialReadCompletion start the next ones themselves.
    m_serial->StartEventWait();
    m_serial->StartRead();
}

// Unsent blocks are dropped before the port closes. m_linkKind keeps its value, so DoSend relies
// on its open and connected tests to discard blocks that arrive afterwards. With no link ever
// opened, the close succeeds.
void AsyncCommThread::DoClose(bool& ok)
{
    DropQueue();
    switch (m_linkKind) {
    case LINK_TCP:
        ok = m_socket == nullptr || m_socket->Close();
        break;
    case LINK_SERIAL:
        ok = m_serial == nullptr || m_serial->Close();
        m_lineWatch = false;
        break;
    default:
        ok = true;
        break;
    }
    m_lostReported = false;
}

void AsyncCommThread::DropQueue()
{
    // The queue owns its blocks, and clearing it alone would free only the pointers.
    for (SendIoData* d : m_sendQueue)
        delete d;
    m_sendQueue.clear();
}

void AsyncCommThread::DoSend(SendIoData* data)
{
    if (data == nullptr)
        return;
    if (m_linkKind == LINK_SERIAL && m_serial != nullptr && m_serial->IsOpen() && !m_serial->IsLineLost()) {
        // One serial write runs at a time; SerialWriteCompletion takes the queued blocks from
        // here.
        if (m_serial->IsWritePending())
            m_sendQueue.push_back(data);
        else
            m_serial->Write(data);
        return;
    }
    if (m_linkKind == LINK_TCP && m_socket != nullptr && m_socket->IsConnected()) {
        // A waiting queue also holds back a new block, even on a writable socket, or it would
        // overtake the earlier ones.
        if (m_socket->IsWriteBlocked() || !m_sendQueue.empty()) {
            m_sendQueue.push_back(data);
            return;
        }
        // What the socket hands back goes to the front, ahead of any block queued later.
        // SocketEvents carries on with it once the socket is writable.
        if (SendIoData* rest = m_socket->Send(data))
            m_sendQueue.push_front(rest);
        // Sending can reveal that the connection has ended, so the close is reported here without
        // waiting for the next poll.
        if (m_socket->TakeClose()) {
            DropQueue();
            if (m_receiver)
                m_receiver->OnClosed();
        }
        return;
    }
    // With no usable link the block is discarded silently; its sender has already returned from
    // Send.
    delete data;
}

void AsyncCommThread::SerialReadCompletion()
{
    CIoData* data = m_serial->ReadDone();
    if (data != nullptr) {
        // The receiver takes over the block; without one it is deleted here.
        if (m_receiver)
            m_receiver->OnData(data);
        else
            delete data;
    }
    if (!m_serial->IsLineLost())
        m_serial->StartRead();
}

// The loop stops as soon as a block leaves a write pending, and that write's completion leads back
// here. With three blocks queued and each starting normally, three completions empty the queue.
void AsyncCommThread::SerialWriteCompletion()
{
    m_serial->WriteDone();
    // Queued blocks go out first in, first out; a block that cannot start is
    // dropped and the next one tried, so that none overtakes another.
    while (!m_serial->IsWritePending() && !m_sendQueue.empty()) {
        SendIoData* next = m_sendQueue.front();
        m_sendQueue.pop_front();
        m_serial->Write(next);
    }
}

void AsyncCommThread::SerialLineCompletion()
{
    CModemStateData* state = m_serial->EventDone();
    if (state != nullptr) {
        if (m_receiver != nullptr && m_lineWatch) {
            // Has to be examined before OnModemLines, which takes the state over. After such a
            // drop the watch is off, so later line changes are deleted until it is switched on
            // again or the line is reopened.
            if (DsrDropEndsLink(m_handshake, *state)) {
                m_receiver->OnClosed();
                m_lineWatch = false;
            }
            m_receiver->OnModemLines(state);
        } else {
            delete state;
        }
    }
    // Restarted even with the watch off, so that events keep flowing if it is switched on later.
    m_serial->StartEventWait();
}

void AsyncCommThread::ReportLineLost()
{
    // WaitQueueEvent comes here on each pass that finds the line lost; the flag limits this to one
    // OnClosed until the next close or open.
    if (m_lostReported)
        return;
    m_lostReported = true;
    m_lineWatch = false;
    DropQueue();
    if (m_receiver)
        m_receiver->OnClosed();
}

void AsyncCommThread::SocketEvents(short revents)
{
    if (m_socket == nullptr || !m_socket->IsConnected())
        return;
    m_socket->EnumEvents(revents);
    // Reading comes before the close test below, so data that arrived together with the end of the
    // connection is delivered before OnClosed.
    if (m_socket->HasRead()) {
        if (CIoData* data = m_socket->Receive()) {
            if (m_receiver)
                m_receiver->OnData(data);
            else
                delete data;
        }
    }
    // Runs the queue down in order until the socket hands something back, which returns to the
    // front and waits for the next writable event.
    if (m_socket->HasWrite() && m_socket->IsWriteBlocked()) {
        m_socket->ClearWriteBlocked();
        while (!m_sendQueue.empty()) {
            SendIoData* next = m_sendQueue.front();
            m_sendQueue.pop_front();
            if (SendIoData* rest = m_socket->Send(next)) {
                m_sendQueue.push_front(rest);
                break;
            }
        }
    }
    if (m_socket->TakeClose()) {
        DropQueue();
        if (m_receiver)
            m_receiver->OnClosed();
    }
}

// Tries the plug and play probe first and the AT probe only if the first one reported the port as
// seen. Both run on this thread, so messages and socket traffic wait meanwhile. An open serial
// line is not probed: the receiver then gets a null answer and found as false.
void AsyncCommThread::DoProbe(EComPort port)
{
    CIoData* answer = nullptr;
    bool found = false;
    if (m_serial != nullptr && !m_serial->IsOpen()) {
        bool seen = false;
        if (m_serial->ProbePnp(port, answer, seen, kPnpProbeTimeoutMs)) {
            found = true;
        } else {
            // A failed probe may have left a block behind, and the pointer is needed again for the
            // next attempt.
            delete answer;
            answer = nullptr;
            if (seen && m_serial->ProbeAt(port, answer, kAtProbeTimeoutMs)) {
                found = true;
            } else {
                delete answer;
                answer = nullptr;
            }
        }
    }
    if (m_receiver)
        m_receiver->OnProbeResult(port, answer, found);
    else
        delete answer;
}
