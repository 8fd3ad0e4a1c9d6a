#include "console/zuvoconsole.h"

#include <new>
#include <utility>

namespace {

// Calls f with the arguments of a message made as MsgNv<Ts...>.
template <class... Ts, class F>
void Unpack(MsgBase* msg, F&& f)
{
    auto* m = static_cast<MsgNv<Ts...>*>(msg);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        f(m->template Arg<I + 1>()...);
    }(std::index_sequence_for<Ts...>{});
}

}  // namespace

ZuvoConsole::ZuvoConsole()
{
    m_core.SetSelf(this);
}

ZuvoConsole::~ZuvoConsole() = default;

int ZuvoConsole::Release()
{
    delete this;
    return 0;
}

int CreateZuvoConsole(ZuvoConsole*& out, uint16_t id)
{
    out = new (std::nothrow) ZuvoConsole();
    if (!out)
        return 1;
    out->SetId(id);
    return 0;
}

template <class... Ts, class... As>
int ZuvoConsole::PostMsg(int id, As&&... args)
{
    MsgNv<Ts...>* m = nullptr;
    if (MsgNv<Ts...>::Create(m, id, std::forward<As>(args)...))
        return 1;
    return Post(m);
}

template <class... Ts, class... As>
int ZuvoConsole::SendMsg(int id, As&&... args)
{
    MsgNv<Ts...>* m = nullptr;
    if (MsgNv<Ts...>::Create(m, id, std::forward<As>(args)...))
        return 1;
    return Send(m);
}

// ---------------------------------------------------------------- start and end

int ZuvoConsole::OnStart()
{
    if (AsyncCommThread::Create(m_ioThread, 0) || !m_ioThread)
        return 1;
    m_ioThread->SetReceiver(static_cast<AsyncCommReceiveIf*>(this));
    if (m_ioSetup)
        m_ioSetup(*m_ioThread);
    m_ioThread->StartAndWait(true, -1);
    m_core.SetLine(m_ioThread);
    if (TimerThread::Create(m_timerThread, 0) || !m_timerThread) {
        OnExit();
        return 1;
    }
    m_timerThread->StartAndWait(true, -1);
    m_core.SetTimers(m_timerThread, static_cast<TimerListenerIf*>(this));
    return 0;
}

int ZuvoConsole::OnExit()
{
    m_core.Shutdown();
    if (m_ioThread) {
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

int ZuvoConsole::ScanModems() { return SendMsg<>(ZC_SCAN_MODEMS); }
int ZuvoConsole::ReopenPort(bool remote) { return PostMsg<bool>(ZC_REOPEN_PORT, remote); }
int ZuvoConsole::ConnectTcp(std::string host, uint16_t port)
{
    return PostMsg<std::string, uint16_t>(ZC_CONNECT_TCP, std::move(host), port);
}
int ZuvoConsole::ConnectLocal(EComPort port, EDeviceMode wanted, std::string user, std::string password,
                              EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                              EHandshake handshake)
{
    return PostMsg<EComPort, EDeviceMode, std::string, std::string, EBaudRate, EDataBits, ESerialParity,
                   EStopBits, EHandshake>(ZC_CONNECT_LOCAL, port, wanted, std::move(user), std::move(password),
                                          baud, dataBits, parity, stopBits, handshake);
}
int ZuvoConsole::ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                                     EStopBits stopBits, EHandshake handshake)
{
    return PostMsg<EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>(
        ZC_CONNECT_LOCAL_XML_MODE, port, baud, dataBits, parity, stopBits, handshake);
}
int ZuvoConsole::ClosePort() { return PostMsg<>(ZC_CLOSE_PORT); }
int ZuvoConsole::Disconnect() { return PostMsg<>(ZC_DISCONNECT); }
int ZuvoConsole::OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                            EStopBits stopBits, EHandshake handshake)
{
    return PostMsg<EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>(
        ZC_OPEN_SERIAL, port, baud, dataBits, parity, stopBits, handshake);
}
int ZuvoConsole::ListComPorts(CCommPortInfoContainer& ports)
{
    return SendMsg<CCommPortInfoContainer&>(ZC_LIST_COM_PORTS, ports);
}
int ZuvoConsole::AddUser(ZuvoConsoleUserIf* user) { return PostMsg<ZuvoConsoleUserIf*>(ZC_ADD_USER, user); }
int ZuvoConsole::TryBeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy)
{
    return SendMsg<ZuvoConsoleUserIf*, MLString, bool&>(ZC_TRY_BEGIN_TRANSACTION, user, std::move(title), busy);
}
int ZuvoConsole::BeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy)
{
    return SendMsg<ZuvoConsoleUserIf*, MLString, bool&>(ZC_BEGIN_TRANSACTION, user, std::move(title), busy);
}
int ZuvoConsole::EndTransaction(ZuvoConsoleUserIf* user)
{
    return SendMsg<ZuvoConsoleUserIf*>(ZC_END_TRANSACTION, user);
}
int ZuvoConsole::SwitchMode(EDeviceMode mode) { return PostMsg<EDeviceMode>(ZC_SWITCH_MODE, mode); }
int ZuvoConsole::Reset(EResetType type, std::string code)
{
    return PostMsg<EResetType, std::string>(ZC_RESET, type, std::move(code));
}
int ZuvoConsole::Login(ELoginType type, std::string user, std::string password)
{
    return PostMsg<ELoginType, std::string, std::string>(ZC_LOGIN, type, std::move(user), std::move(password));
}
int ZuvoConsole::Logout() { return PostMsg<>(ZC_LOGOUT); }
int ZuvoConsole::SetTime(_datetime_t time) { return PostMsg<_datetime_t>(ZC_SET_TIME, time); }
int ZuvoConsole::GetTime() { return PostMsg<>(ZC_GET_TIME); }
int ZuvoConsole::Dial(ELoginType type, std::string number, bool waitForDialTone, bool toneDialling,
                      std::string user, std::string password, std::string init)
{
    return PostMsg<ELoginType, std::string, bool, bool, std::string, std::string, std::string>(
        ZC_DIAL, type, std::move(number), waitForDialTone, toneDialling, std::move(user), std::move(password),
        std::move(init));
}
int ZuvoConsole::HangUp() { return PostMsg<>(ZC_HANG_UP); }
int ZuvoConsole::StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                std::string comPort, EHandshake handshake, unsigned keepSeconds,
                                EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
{
    return PostMsg<EDataBits, ESerialParity, EStopBits, EBaudRate, std::string, EHandshake, unsigned, EDataBits,
                   ESerialParity, EStopBits>(ZC_START_TRANS_MODE, dataBits, parity, stopBits, baud,
                                             std::move(comPort), handshake, keepSeconds, localDataBits,
                                             localParity, localStopBits);
}
int ZuvoConsole::StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                                    EBaudRate baud, EComPort comPort, EHandshake handshake,
                                    unsigned keepSeconds, EDataBits localDataBits, ESerialParity localParity,
                                    EStopBits localStopBits)
{
    return PostMsg<EDataBits, ESerialParity, EStopBits, EBaudRate, EComPort, EHandshake, unsigned, EDataBits,
                   ESerialParity, EStopBits>(ZC_START_TRANS_MODE_PORT, dataBits, parity, stopBits, baud, comPort,
                                             handshake, keepSeconds, localDataBits, localParity, localStopBits);
}
int ZuvoConsole::SetConfig(std::string section, std::string body)
{
    return PostMsg<std::string, std::string>(ZC_SET_CONFIG, std::move(section), std::move(body));
}
int ZuvoConsole::GetConfig(std::string path) { return PostMsg<std::string>(ZC_GET_CONFIG, std::move(path)); }
int ZuvoConsole::Get(std::string path) { return PostMsg<std::string>(ZC_GET, std::move(path)); }
int ZuvoConsole::Set(std::string path, std::string value)
{
    return PostMsg<std::string, std::string>(ZC_SET, std::move(path), std::move(value));
}
int ZuvoConsole::DoOn(std::string handler, std::string second)
{
    return PostMsg<std::string, std::string>(ZC_DO_ON, std::move(handler), std::move(second));
}
int ZuvoConsole::ReadLog(std::string path, int count, ELogRange range)
{
    return PostMsg<std::string, int, ELogRange>(ZC_READ_LOG, std::move(path), count, range);
}
int ZuvoConsole::ReadLogAll(std::string path) { return PostMsg<std::string>(ZC_READ_LOG_ALL, std::move(path)); }
int ZuvoConsole::SendCommand(std::string command)
{
    return PostMsg<std::string>(ZC_SEND_COMMAND, std::move(command));
}
int ZuvoConsole::SetMonitor(ZuvoConsoleMonitorIf* monitor)
{
    return PostMsg<ZuvoConsoleMonitorIf*>(ZC_SET_MONITOR, monitor);
}
int ZuvoConsole::ClearMonitor() { return SendMsg<>(ZC_CLEAR_MONITOR); }
int ZuvoConsole::GetModemState(CModemStateData*& state, EComPort port)
{
    return SendMsg<CModemStateData*&, EComPort>(ZC_GET_MODEM_STATE, state, port);
}
int ZuvoConsole::GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone)
{
    return SendMsg<bool&, _datetime_t&, std::string&>(ZC_GET_DEVICE_TIME, known, time, timeZone);
}
int ZuvoConsole::SetTransactionTimeout(long ms) { return SendMsg<long>(ZC_SET_TRANSACTION_TIMEOUT, ms); }
int ZuvoConsole::SetOpenPortDelay(bool use, unsigned long ms)
{
    return SendMsg<bool, unsigned long>(ZC_SET_OPEN_PORT_DELAY, use, ms);
}
int ZuvoConsole::SetRemoteConnectDelay(bool use, unsigned long ms)
{
    return SendMsg<bool, unsigned long>(ZC_SET_REMOTE_CONNECT_DELAY, use, ms);
}
int ZuvoConsole::UploadFinished(std::string user, std::string password)
{
    return PostMsg<std::string, std::string>(ZC_UPLOAD_FINISHED, std::move(user), std::move(password));
}

// ---------------------------------------------------------------- receiving sides

void ZuvoConsole::OnClosed() { PostMsg<>(ZC_ON_CLOSED); }
void ZuvoConsole::OnRemoteClosed() { PostMsg<>(ZC_ON_REMOTE_CLOSED); }
void ZuvoConsole::OnData(CIoData* data)
{
    if (PostMsg<CIoData*>(ZC_ON_DATA, data))
        delete data;
}
void ZuvoConsole::OnModemLines(CModemStateData* state)
{
    if (PostMsg<CModemStateData*>(ZC_ON_MODEM_LINES, state))
        delete state;
}
void ZuvoConsole::OnProbeResult(EComPort port, CIoData* answer, bool found)
{
    if (PostMsg<EComPort, CIoData*, bool>(ZC_ON_PROBE_RESULT, port, answer, found))
        delete answer;
}
void ZuvoConsole::OnTimer(TimerEvent event) { PostMsg<TimerEvent>(ZC_ON_TIMER, event); }

// ---------------------------------------------------------------- dispatch

int ZuvoConsole::Dispatch(MsgBase* msg)
{
    ConsoleCore& c = m_core;
    switch (msg->GetId()) {
    case ZC_ADD_USER:
        Unpack<ZuvoConsoleUserIf*>(msg, [&](auto u) { c.AddUser(u); });
        break;
    case ZC_TRY_BEGIN_TRANSACTION:
        Unpack<ZuvoConsoleUserIf*, MLString, bool&>(msg, [&](auto u, auto& t, bool& b) {
            c.TryBeginTransaction(u, t, b);
        });
        break;
    case ZC_BEGIN_TRANSACTION:
        Unpack<ZuvoConsoleUserIf*, MLString, bool&>(msg, [&](auto u, auto& t, bool& b) {
            c.BeginTransaction(u, t, b);
        });
        break;
    case ZC_END_TRANSACTION:
        Unpack<ZuvoConsoleUserIf*>(msg, [&](auto u) { c.EndTransaction(u); });
        break;
    case ZC_OPEN_SERIAL:
        Unpack<EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>(
            msg, [&](auto... a) { c.OpenSerial(a...); });
        break;
    case ZC_SCAN_MODEMS:
        c.ScanModems();
        break;
    case ZC_REOPEN_PORT:
        Unpack<bool>(msg, [&](bool r) { c.ReopenPort(r); });
        break;
    case ZC_LIST_COM_PORTS:
        Unpack<CCommPortInfoContainer&>(msg, [&](CCommPortInfoContainer& p) { c.ListComPorts(p); });
        break;
    case ZC_CONNECT_LOCAL_XML_MODE:
        Unpack<EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake>(
            msg, [&](auto... a) { c.ConnectLocalXmlMode(a...); });
        break;
    case ZC_CONNECT_TCP:
        Unpack<std::string, uint16_t>(msg, [&](auto& h, auto p) { c.ConnectTcp(h, p); });
        break;
    case ZC_CONNECT_LOCAL:
        Unpack<EComPort, EDeviceMode, std::string, std::string, EBaudRate, EDataBits, ESerialParity, EStopBits,
               EHandshake>(msg, [&](auto&... a) { c.ConnectLocal(a...); });
        break;
    case ZC_CLOSE_PORT:
        c.ClosePort();
        break;
    case ZC_DISCONNECT:
        c.Disconnect();
        break;
    case ZC_SWITCH_MODE:
        Unpack<EDeviceMode>(msg, [&](auto m) { c.SwitchMode(m); });
        break;
    case ZC_RESET:
        Unpack<EResetType, std::string>(msg, [&](auto t, auto& code) { c.Reset(t, code); });
        break;
    case ZC_LOGIN:
        Unpack<ELoginType, std::string, std::string>(msg, [&](auto t, auto& u, auto& p) { c.Login(t, u, p); });
        break;
    case ZC_LOGOUT:
        c.Logout();
        break;
    case ZC_SET_TIME:
        Unpack<_datetime_t>(msg, [&](auto& t) { c.SetTime(t); });
        break;
    case ZC_GET_TIME:
        c.GetTime();
        break;
    case ZC_DIAL:
        Unpack<ELoginType, std::string, bool, bool, std::string, std::string, std::string>(
            msg, [&](auto&... a) { c.Dial(a...); });
        break;
    case ZC_HANG_UP:
        c.HangUp();
        break;
    case ZC_START_TRANS_MODE_PORT:
        Unpack<EDataBits, ESerialParity, EStopBits, EBaudRate, EComPort, EHandshake, unsigned, EDataBits,
               ESerialParity, EStopBits>(msg, [&](auto&... a) { c.StartTransModePort(a...); });
        break;
    case ZC_START_TRANS_MODE:
        Unpack<EDataBits, ESerialParity, EStopBits, EBaudRate, std::string, EHandshake, unsigned, EDataBits,
               ESerialParity, EStopBits>(msg, [&](auto&... a) { c.StartTransMode(a...); });
        break;
    case ZC_SET_CONFIG:
        Unpack<std::string, std::string>(msg, [&](auto& s, auto& b) { c.SetConfig(s, b); });
        break;
    case ZC_GET_CONFIG:
        Unpack<std::string>(msg, [&](auto& p) { c.GetConfig(p); });
        break;
    case ZC_GET:
        Unpack<std::string>(msg, [&](auto& p) { c.Get(p); });
        break;
    case ZC_SET:
        Unpack<std::string, std::string>(msg, [&](auto& p, auto& v) { c.Set(p, v); });
        break;
    case ZC_DO_ON:
        Unpack<std::string, std::string>(msg, [&](auto& h, auto& s) { c.DoOn(h, s); });
        break;
    case ZC_READ_LOG_ALL:
        Unpack<std::string>(msg, [&](auto& p) { c.ReadLogAll(p); });
        break;
    case ZC_READ_LOG:
        Unpack<std::string, int, ELogRange>(msg, [&](auto& p, int n, auto r) { c.ReadLog(p, n, r); });
        break;
    case ZC_SEND_COMMAND:
        Unpack<std::string>(msg, [&](auto& t) { c.SendCommand(t); });
        break;
    case ZC_SET_MONITOR:
        Unpack<ZuvoConsoleMonitorIf*>(msg, [&](auto m) { c.SetMonitor(m); });
        break;
    case ZC_CLEAR_MONITOR:
        c.ClearMonitor();
        break;
    case ZC_GET_DEVICE_TIME:
        Unpack<bool&, _datetime_t&, std::string&>(msg, [&](bool& k, _datetime_t& t, std::string& z) {
            c.GetDeviceTime(k, t, z);
        });
        break;
    case ZC_SET_TRANSACTION_TIMEOUT:
        Unpack<long>(msg, [&](long ms) { c.SetTransactionTimeout(ms); });
        break;
    case ZC_UPLOAD_FINISHED:
        Unpack<std::string, std::string>(msg, [&](auto& u, auto& p) { c.SetLoginData(u, p); });
        break;
    case ZC_ON_DATA:
        Unpack<CIoData*>(msg, [&](CIoData* d) { c.OnDataReceived(d); });
        break;
    case ZC_ON_MODEM_LINES:
        Unpack<CModemStateData*>(msg, [&](CModemStateData* d) { c.ReportModemLines(d); });
        break;
    case ZC_ON_PROBE_RESULT:
        Unpack<EComPort, CIoData*, bool>(msg, [&](auto p, CIoData* a, bool f) { c.OnProbeResult(p, a, f); });
        break;
    case ZC_ON_CLOSED:
        c.OnLinkClosed();
        break;
    case ZC_ON_REMOTE_CLOSED:
        c.OnRemoteLinkClosed();
        break;
    case ZC_ON_TIMER:
        Unpack<TimerEvent>(msg, [&](auto& e) { c.OnTimer(e); });
        break;
    case ZC_GET_MODEM_STATE:
        Unpack<CModemStateData*&, EComPort>(msg, [&](CModemStateData*& s, auto p) { c.GetModemState(s, p); });
        break;
    case ZC_SET_OPEN_PORT_DELAY:
        Unpack<bool, unsigned long>(msg, [&](bool u, unsigned long ms) { c.SetOpenPortDelay(u, ms); });
        break;
    case ZC_SET_REMOTE_CONNECT_DELAY:
        Unpack<bool, unsigned long>(msg, [&](bool u, unsigned long ms) { c.SetRemoteConnectDelay(u, ms); });
        break;
    default:
        break;  // ids the console does not use are ignored
    }
    return 0;
}
