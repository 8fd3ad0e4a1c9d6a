/*
 * Turns each call on the console into a message and carries it out later on m_core. A public
 * method packs its arguments through the Call alias named after it, by Post or Send; Dispatch
 * picks the alias by the message's id, unpacks the arguments and calls the core. Events from the
 * I/O and timer threads take the same way, so commands and events both reach the core through
 * Dispatch. OnStart creates the two threads and makes them known to the core, and OnExit shuts the
 * core down before it stops them. CreateZuvoConsole makes a console and Release ends it.
 */
#include "console/zuvoconsole.h"

#include <new>
#include <utility>

namespace {

// The console's calls, each run on its own thread by ConsoleCore.
using ScanModemsCall = Call<ZC_SCAN_MODEMS>;
using ReopenPortCall = Call<ZC_REOPEN_PORT, bool>;
using ConnectTcpCall = Call<ZC_CONNECT_TCP, std::string, uint16_t>;
using ConnectLocalCall = Call<ZC_CONNECT_LOCAL, EComPort, EDeviceMode, std::string, std::string, EBaudRate, EDataBits,
                              ESerialParity, EStopBits, EHandshake>;
using ConnectLocalXmlModeCall
    = Call<ZC_CONNECT_LOCAL_XML_MODE, EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>;
using ClosePortCall = Call<ZC_CLOSE_PORT>;
using DisconnectCall = Call<ZC_DISCONNECT>;
using OpenSerialCall = Call<ZC_OPEN_SERIAL, EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>;
using ListComPortsCall = Call<ZC_LIST_COM_PORTS, CCommPortInfoContainer&>;
using AddUserCall = Call<ZC_ADD_USER, ZuvoConsoleUserIf*>;
using TryBeginTransactionCall = Call<ZC_TRY_BEGIN_TRANSACTION, ZuvoConsoleUserIf*, MLString, bool&>;
using BeginTransactionCall = Call<ZC_BEGIN_TRANSACTION, ZuvoConsoleUserIf*, MLString, bool&>;
using EndTransactionCall = Call<ZC_END_TRANSACTION, ZuvoConsoleUserIf*>;
using SwitchModeCall = Call<ZC_SWITCH_MODE, EDeviceMode>;
using ResetCall = Call<ZC_RESET, EResetType, std::string>;
using LoginCall = Call<ZC_LOGIN, ELoginType, std::string, std::string>;
using LogoutCall = Call<ZC_LOGOUT>;
using SetTimeCall = Call<ZC_SET_TIME, _datetime_t>;
using GetTimeCall = Call<ZC_GET_TIME>;
using DialCall = Call<ZC_DIAL, ELoginType, std::string, bool, bool, std::string, std::string, std::string>;
using HangUpCall = Call<ZC_HANG_UP>;
using StartTransModeCall = Call<ZC_START_TRANS_MODE, EDataBits, ESerialParity, EStopBits, EBaudRate, std::string,
                                EHandshake, unsigned, EDataBits, ESerialParity, EStopBits>;
using StartTransModePortCall = Call<ZC_START_TRANS_MODE_PORT, EDataBits, ESerialParity, EStopBits, EBaudRate, EComPort,
                                    EHandshake, unsigned, EDataBits, ESerialParity, EStopBits>;
using SetConfigCall = Call<ZC_SET_CONFIG, std::string, std::string>;
using GetConfigCall = Call<ZC_GET_CONFIG, std::string>;
using GetCall = Call<ZC_GET, std::string>;
using SetCall = Call<ZC_SET, std::string, std::string>;
using DoOnCall = Call<ZC_DO_ON, std::string, std::string>;
using ReadLogCall = Call<ZC_READ_LOG, std::string, int, ELogRange>;
using ReadLogAllCall = Call<ZC_READ_LOG_ALL, std::string>;
using SendCommandCall = Call<ZC_SEND_COMMAND, std::string>;
using SetMonitorCall = Call<ZC_SET_MONITOR, ZuvoConsoleMonitorIf*>;
using ClearMonitorCall = Call<ZC_CLEAR_MONITOR>;
using GetModemStateCall = Call<ZC_GET_MODEM_STATE, CModemStateData*&, EComPort>;
using GetDeviceTimeCall = Call<ZC_GET_DEVICE_TIME, bool&, _datetime_t&, std::string&>;
using SetTransactionTimeoutCall = Call<ZC_SET_TRANSACTION_TIMEOUT, long>;
using SetOpenPortDelayCall = Call<ZC_SET_OPEN_PORT_DELAY, bool, unsigned long>;
using SetRemoteConnectDelayCall = Call<ZC_SET_REMOTE_CONNECT_DELAY, bool, unsigned long>;
using UploadFinishedCall = Call<ZC_UPLOAD_FINISHED, std::string, std::string>;
using OnClosedCall = Call<ZC_ON_CLOSED>;
using OnRemoteClosedCall = Call<ZC_ON_REMOTE_CLOSED>;
using OnDataCall = Call<ZC_ON_DATA, CIoData*>;
using OnModemLinesCall = Call<ZC_ON_MODEM_LINES, CModemStateData*>;
using OnProbeResultCall = Call<ZC_ON_PROBE_RESULT, EComPort, CIoData*, bool>;
using OnTimerCall = Call<ZC_ON_TIMER, TimerEvent>;

}  // namespace

// The core is a member and ends with the console, so the pointer it gets here cannot outlive the
// object it points to.
ZuvoConsole::ZuvoConsole() { m_core.SetSelf(this); }

ZuvoConsole::~ZuvoConsole() = default;

// The console deletes itself, so it must have come from new, as in CreateZuvoConsole, and the
// caller's pointer is dead afterwards. Nothing may touch a member after the delete; the result is
// a constant for that reason.
int ZuvoConsole::Release()
{
    delete this;
    return 0;
}

// Returns 0 with a new console in out, or 1 with out null when there is no memory for it: the
// nothrow form of new yields null where the plain one would throw. The caller owns the console and
// gives it back through Release. The threads are not created here but in OnStart.
int CreateZuvoConsole(ZuvoConsole*& out, uint16_t id)
{
    out = new (std::nothrow) ZuvoConsole();
    if (!out)
        return 1;
    out->SetId(id);
    return 0;
}

// ---------------------------------------------------------------- start and end

int ZuvoConsole::OnStart()
{
    // Failure shows either as a non-zero result or as a null pointer, and both are tested. The
    // core has not been told of a line yet, so this exit has nothing to take back from it.
    if (AsyncCommThread::Create(m_ioThread, 0) || !m_ioThread)
        return 1;
    // The receiver and the optional m_ioSetup come before the start: the thread has somewhere to
    // deliver its first event, and the setup works on a thread that is not running yet. The cast
    // selects the interface through which this console takes the events.
    m_ioThread->SetReceiver(static_cast<AsyncCommReceiveIf*>(this));
    if (m_ioSetup)
        m_ioSetup(*m_ioThread);
    m_ioThread->StartAndWait(true, -1);
    m_core.SetLine(m_ioThread);
    if (TimerThread::Create(m_timerThread, 0) || !m_timerThread) {
        // The I/O thread is already running and known to the core, so a failure here has to undo
        // that half. OnExit tests each thread pointer by itself and therefore also serves a start
        // that got only this far; on a first start, the core's Shutdown then runs without
        // SetTimers ever having been called.
        OnExit();
        return 1;
    }
    m_timerThread->StartAndWait(true, -1);
    m_core.SetTimers(m_timerThread, static_cast<TimerListenerIf*>(this));
    return 0;
}

int ZuvoConsole::OnExit()
{
    // Comes first, while the core still holds its line and timers, so whatever it does to finish
    // can still use them.
    m_core.Shutdown();
    if (m_ioThread) {
        // Stop comes before Release, so that the object is not given up under a running thread.
        // The null afterwards makes a repeated OnExit skip this block; the timer thread below is
        // treated the same way.
        m_ioThread->Stop(true);
        m_ioThread->Release();
        m_ioThread = nullptr;
    }
    m_core.SetLine(nullptr);
    if (m_timerThread) {
        m_timerThread->Stop(true);
        m_timerThread->Release();
        m_timerThread = nullptr;
    }
    m_core.SetTimers(nullptr, nullptr);
    return 0;
}

// ---------------------------------------------------------------- stubs

int ZuvoConsole::ScanModems() { return ScanModemsCall::Send(this); }
int ZuvoConsole::ReopenPort(bool remote) { return ReopenPortCall::Post(this, remote); }
int ZuvoConsole::ConnectTcp(std::string host, uint16_t port)
{
    // Strings arrive by value and are moved on into the message. The text is therefore the
    // message's own, and the caller may change or drop its string as soon as the method returns.
    return ConnectTcpCall::Post(this, std::move(host), port);
}
int ZuvoConsole::ConnectLocal(EComPort port, EDeviceMode wanted, std::string user, std::string password, EBaudRate baud,
                              EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EHandshake handshake)
{
    // The arguments must stand in the order of the alias's parameter list, since Dispatch passes
    // them to the core by position. Here user and password are both strings, so exchanging them
    // would still compile.
    return ConnectLocalCall::Post(this, port, wanted, std::move(user), std::move(password), baud, dataBits, parity,
                                  stopBits, handshake);
}
int ZuvoConsole::ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                                     EStopBits stopBits, EHandshake handshake)
{
    return ConnectLocalXmlModeCall::Post(this, port, baud, dataBits, parity, stopBits, handshake);
}
int ZuvoConsole::ClosePort() { return ClosePortCall::Post(this); }
int ZuvoConsole::Disconnect() { return DisconnectCall::Post(this); }
int ZuvoConsole::OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                            EHandshake handshake)
{
    return OpenSerialCall::Post(this, port, baud, dataBits, parity, stopBits, handshake);
}
// The core fills the caller's own container. Every call with a reference parameter goes through
// Send rather than Post, as the variable behind the reference has to exist still when Dispatch
// runs the call.
int ZuvoConsole::ListComPorts(CCommPortInfoContainer& ports) { return ListComPortsCall::Send(this, ports); }
// Only the pointer travels in the message. The user object must therefore still exist when
// Dispatch hands it to the core, which may be after this method has returned.
int ZuvoConsole::AddUser(ZuvoConsoleUserIf* user) { return AddUserCall::Post(this, user); }
int ZuvoConsole::TryBeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy)
{
    // The answer to the caller is busy, which the core writes through the reference; the int
    // returned is that of Send and says nothing about the transaction.
    return TryBeginTransactionCall::Send(this, user, std::move(title), busy);
}
int ZuvoConsole::BeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy)
{
    return BeginTransactionCall::Send(this, user, std::move(title), busy);
}
int ZuvoConsole::EndTransaction(ZuvoConsoleUserIf* user) { return EndTransactionCall::Send(this, user); }
int ZuvoConsole::SwitchMode(EDeviceMode mode) { return SwitchModeCall::Post(this, mode); }
int ZuvoConsole::Reset(EResetType type, std::string code) { return ResetCall::Post(this, type, std::move(code)); }
int ZuvoConsole::Login(ELoginType type, std::string user, std::string password)
{
    return LoginCall::Post(this, type, std::move(user), std::move(password));
}
int ZuvoConsole::Logout() { return LogoutCall::Post(this); }
int ZuvoConsole::SetTime(_datetime_t time) { return SetTimeCall::Post(this, time); }
int ZuvoConsole::GetTime() { return GetTimeCall::Post(this); }
int ZuvoConsole::Dial(ELoginType type, std::string number, bool waitForDialTone, bool toneDialling, std::string user,
                      std::string password, std::string init)
{
    // Two bools stand side by side and four of the arguments are strings, so a wrong order would
    // go unnoticed by the compiler. Keep it the same here, in the alias and in the core's Dial.
    return DialCall::Post(this, type, std::move(number), waitForDialTone, toneDialling, std::move(user),
                          std::move(password), std::move(init));
}
int ZuvoConsole::HangUp() { return HangUpCall::Post(this); }
int ZuvoConsole::StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                std::string comPort, EHandshake handshake, unsigned keepSeconds,
                                EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
{
    // Data bits, parity and stop bits occur twice with the same types: first the set without a
    // prefix, then the local one at the end. Swapping the two sets would compile, so take care
    // when adding a parameter.
    return StartTransModeCall::Post(this, dataBits, parity, stopBits, baud, std::move(comPort), handshake, keepSeconds,
                                    localDataBits, localParity, localStopBits);
}
int ZuvoConsole::StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                    EComPort comPort, EHandshake handshake, unsigned keepSeconds,
                                    EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
{
    // Differs from StartTransMode in naming the port by an EComPort instead of a string. It has an
    // id of its own, because Dispatch chooses the parameter types by the id alone.
    return StartTransModePortCall::Post(this, dataBits, parity, stopBits, baud, comPort, handshake, keepSeconds,
                                        localDataBits, localParity, localStopBits);
}
int ZuvoConsole::SetConfig(std::string section, std::string body)
{
    return SetConfigCall::Post(this, std::move(section), std::move(body));
}
int ZuvoConsole::GetConfig(std::string path) { return GetConfigCall::Post(this, std::move(path)); }
int ZuvoConsole::Get(std::string path) { return GetCall::Post(this, std::move(path)); }
int ZuvoConsole::Set(std::string path, std::string value)
{
    return SetCall::Post(this, std::move(path), std::move(value));
}
int ZuvoConsole::DoOn(std::string handler, std::string second)
{
    return DoOnCall::Post(this, std::move(handler), std::move(second));
}
int ZuvoConsole::ReadLog(std::string path, int count, ELogRange range)
{
    return ReadLogCall::Post(this, std::move(path), count, range);
}
int ZuvoConsole::ReadLogAll(std::string path) { return ReadLogAllCall::Post(this, std::move(path)); }
int ZuvoConsole::SendCommand(std::string command) { return SendCommandCall::Post(this, std::move(command)); }
// As with AddUser, the object is not copied and has to be there when the message is dispatched.
// ClearMonitor, the counterpart, goes through Send instead.
int ZuvoConsole::SetMonitor(ZuvoConsoleMonitorIf* monitor) { return SetMonitorCall::Post(this, monitor); }
int ZuvoConsole::ClearMonitor() { return ClearMonitorCall::Send(this); }
int ZuvoConsole::GetModemState(CModemStateData*& state, EComPort port)
{
    // The state is a reference to a pointer, so the core can set the caller's pointer itself and
    // not just the object behind it.
    return GetModemStateCall::Send(this, state, port);
}
int ZuvoConsole::GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone)
{
    return GetDeviceTimeCall::Send(this, known, time, timeZone);
}
int ZuvoConsole::SetTransactionTimeout(long ms) { return SetTransactionTimeoutCall::Send(this, ms); }
int ZuvoConsole::SetOpenPortDelay(bool use, unsigned long ms) { return SetOpenPortDelayCall::Send(this, use, ms); }
int ZuvoConsole::SetRemoteConnectDelay(bool use, unsigned long ms)
{
    return SetRemoteConnectDelayCall::Send(this, use, ms);
}
int ZuvoConsole::UploadFinished(std::string user, std::string password)
{
    // Nothing is uploaded by this call: Dispatch passes the two strings to the core's
    // SetLoginData.
    return UploadFinishedCall::Post(this, std::move(user), std::move(password));
}

// ---------------------------------------------------------------- receiving sides

void ZuvoConsole::OnClosed() { OnClosedCall::Post(this); }
void ZuvoConsole::OnRemoteClosed() { OnRemoteClosedCall::Post(this); }
void ZuvoConsole::OnData(CIoData* data)
{
    // A result of 0 means that the message now carries the block and Dispatch will give it to the
    // core. With any other result nobody else has the pointer, so it is deleted here. Deleting it
    // after a successful Post would leave the core with a dead block.
    if (OnDataCall::Post(this, data))
        delete data;
}
void ZuvoConsole::OnModemLines(CModemStateData* state)
{
    if (OnModemLinesCall::Post(this, state))
        delete state;
}
void ZuvoConsole::OnProbeResult(EComPort port, CIoData* answer, bool found)
{
    // The same ownership rule holds as in OnData. An answer that is null needs no test, since
    // delete does nothing with a null pointer.
    if (OnProbeResultCall::Post(this, port, answer, found))
        delete answer;
}
// The event is copied into the message, so there is nothing to free whatever Post returns.
void ZuvoConsole::OnTimer(TimerEvent event) { OnTimerCall::Post(this, event); }

// ---------------------------------------------------------------- dispatch

int ZuvoConsole::Dispatch(MsgBase* msg)
{
    // Each case must unpack with the alias whose Id it matches, because the id is all that tells
    // which argument types the message holds. The lambdas drop whatever the core returns; results
    // travel back through the reference parameters.
    ConsoleCore& c = m_core;
    switch (msg->GetId()) {
    case AddUserCall::Id:
        AddUserCall::Unpack(msg, [&](auto u) { c.AddUser(u); });
        break;
    case TryBeginTransactionCall::Id:
        TryBeginTransactionCall::Unpack(msg, [&](auto u, auto& t, bool& b) { c.TryBeginTransaction(u, t, b); });
        break;
    case BeginTransactionCall::Id:
        BeginTransactionCall::Unpack(msg, [&](auto u, auto& t, bool& b) { c.BeginTransaction(u, t, b); });
        break;
    case EndTransactionCall::Id:
        EndTransactionCall::Unpack(msg, [&](auto u) { c.EndTransaction(u); });
        break;
    case OpenSerialCall::Id:
        // These arguments are all small enum values, so the pack is taken by value; the calls that
        // carry strings use auto& and spare a copy.
        OpenSerialCall::Unpack(msg, [&](auto... a) { c.OpenSerial(a...); });
        break;
    case ScanModemsCall::Id:
        // Calls without parameters skip Unpack, as the id already says everything.
        c.ScanModems();
        break;
    case ReopenPortCall::Id:
        ReopenPortCall::Unpack(msg, [&](bool r) { c.ReopenPort(r); });
        break;
    case ListComPortsCall::Id:
        // The reference in the lambda matters: taken by plain auto, the container would be a copy
        // and the caller's own would stay unfilled. The same goes for busy and for the values of
        // GetDeviceTime and GetModemState.
        ListComPortsCall::Unpack(msg, [&](CCommPortInfoContainer& p) { c.ListComPorts(p); });
        break;
    case ConnectLocalXmlModeCall::Id:
        ConnectLocalXmlModeCall::Unpack(msg, [&](auto... a) { c.ConnectLocalXmlMode(a...); });
        break;
    case ConnectTcpCall::Id:
        ConnectTcpCall::Unpack(msg, [&](auto& h, auto p) { c.ConnectTcp(h, p); });
        break;
    case ConnectLocalCall::Id:
        ConnectLocalCall::Unpack(msg, [&](auto&... a) { c.ConnectLocal(a...); });
        break;
    case ClosePortCall::Id:
        c.ClosePort();
        break;
    case DisconnectCall::Id:
        c.Disconnect();
        break;
    case SwitchModeCall::Id:
        SwitchModeCall::Unpack(msg, [&](auto m) { c.SwitchMode(m); });
        break;
    case ResetCall::Id:
        ResetCall::Unpack(msg, [&](auto t, auto& code) { c.Reset(t, code); });
        break;
    case LoginCall::Id:
        LoginCall::Unpack(msg, [&](auto t, auto& u, auto& p) { c.Login(t, u, p); });
        break;
    case LogoutCall::Id:
        c.Logout();
        break;
    case SetTimeCall::Id:
        SetTimeCall::Unpack(msg, [&](auto& t) { c.SetTime(t); });
        break;
    case GetTimeCall::Id:
        c.GetTime();
        break;
    case DialCall::Id:
        DialCall::Unpack(msg, [&](auto&... a) { c.Dial(a...); });
        break;
    case HangUpCall::Id:
        c.HangUp();
        break;
    case StartTransModePortCall::Id:
        StartTransModePortCall::Unpack(msg, [&](auto&... a) { c.StartTransModePort(a...); });
        break;
    case StartTransModeCall::Id:
        StartTransModeCall::Unpack(msg, [&](auto&... a) { c.StartTransMode(a...); });
        break;
    case SetConfigCall::Id:
        SetConfigCall::Unpack(msg, [&](auto& s, auto& b) { c.SetConfig(s, b); });
        break;
    case GetConfigCall::Id:
        GetConfigCall::Unpack(msg, [&](auto& p) { c.GetConfig(p); });
        break;
    case GetCall::Id:
        GetCall::Unpack(msg, [&](auto& p) { c.Get(p); });
        break;
    case SetCall::Id:
        SetCall::Unpack(msg, [&](auto& p, auto& v) { c.Set(p, v); });
        break;
    case DoOnCall::Id:
        DoOnCall::Unpack(msg, [&](auto& h, auto& s) { c.DoOn(h, s); });
        break;
    case ReadLogAllCall::Id:
        ReadLogAllCall::Unpack(msg, [&](auto& p) { c.ReadLogAll(p); });
        break;
    case ReadLogCall::Id:
        ReadLogCall::Unpack(msg, [&](auto& p, int n, auto r) { c.ReadLog(p, n, r); });
        break;
    case SendCommandCall::Id:
        SendCommandCall::Unpack(msg, [&](auto& t) { c.SendCommand(t); });
        break;
    case SetMonitorCall::Id:
        SetMonitorCall::Unpack(msg, [&](auto m) { c.SetMonitor(m); });
        break;
    case ClearMonitorCall::Id:
        c.ClearMonitor();
        break;
    case GetDeviceTimeCall::Id:
        GetDeviceTimeCall::Unpack(msg, [&](bool& k, _datetime_t& t, std::string& z) { c.GetDeviceTime(k, t, z); });
        break;
    case SetTransactionTimeoutCall::Id:
        SetTransactionTimeoutCall::Unpack(msg, [&](long ms) { c.SetTransactionTimeout(ms); });
        break;
    case UploadFinishedCall::Id:
        UploadFinishedCall::Unpack(msg, [&](auto& u, auto& p) { c.SetLoginData(u, p); });
        break;
    case OnDataCall::Id:
        // From here on the block is the core's affair; neither this case nor OnData deletes it
        // after a successful Post.
        OnDataCall::Unpack(msg, [&](CIoData* d) { c.OnDataReceived(d); });
        break;
    case OnModemLinesCall::Id:
        OnModemLinesCall::Unpack(msg, [&](CModemStateData* d) { c.ReportModemLines(d); });
        break;
    case OnProbeResultCall::Id:
        OnProbeResultCall::Unpack(msg, [&](auto p, CIoData* a, bool f) { c.OnProbeResult(p, a, f); });
        break;
    case OnClosedCall::Id:
        // The two closing events keep separate ids up to here, since the core handles the end of
        // the link and its end from the remote side by different methods.
        c.OnLinkClosed();
        break;
    case OnRemoteClosedCall::Id:
        c.OnRemoteLinkClosed();
        break;
    case OnTimerCall::Id:
        OnTimerCall::Unpack(msg, [&](auto& e) { c.OnTimer(e); });
        break;
    case GetModemStateCall::Id:
        GetModemStateCall::Unpack(msg, [&](CModemStateData*& s, auto p) { c.GetModemState(s, p); });
        break;
    case SetOpenPortDelayCall::Id:
        SetOpenPortDelayCall::Unpack(msg, [&](bool u, unsigned long ms) { c.SetOpenPortDelay(u, ms); });
        break;
    case SetRemoteConnectDelayCall::Id:
        SetRemoteConnectDelayCall::Unpack(msg, [&](bool u, unsigned long ms) { c.SetRemoteConnectDelay(u, ms); });
        break;
    // A new call thus needs an alias, a stub and a case. Without the case nothing reports an
    // error: the message is dropped, and the reference parameters of a Send keep the values the
    // caller gave them.
    default:
        break;  // ids the console does not use are ignored
    }
    // Always 0, for ignored ids too, so the result does not tell whether the core did anything.
    return 0;
}
