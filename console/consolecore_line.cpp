// Line operations, the local connect, the remote link and the port scan of
// the console's steps.
#include "console/consolecore.h"

#include "console/protocoltext.h"
#include "core/xml.h"

using protocol::ToUpper;

namespace {

// The match is case-sensitive. OnDialAnswer and OnHangUpAnswer look for upper-case words such as
// "NO CARRIER", so they need an answer that has been converted to upper case.
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string Decimal(long long value) { return std::to_string(value); }

}  // namespace

// ---------------------------------------------------------------- opening and closing

bool ConsoleCore::OpenLine(const LineSettings& line)
{
    // ok starts as false, so a core without m_io reports the open as failed.
    bool ok = false;
    if (m_io)
        m_io->OpenSerial(m_send, line.m_port, line.m_baud, ok, line.m_dataBits, line.m_parity, line.m_stopBits,
                         line.m_handshake);
    return ok;
}

// Closes the line but leaves m_send and the connection state alone. Callers must follow up:
// LocalConnectFailure and DialFailure reset both whatever the result, while ClosePort does so only
// when the close succeeded.
bool ConsoleCore::CloseLine()
{
    bool ok = false;
    if (m_io)
        m_io->Close(ok);
    return ok;
}

// Opens a plain serial line: no mode switch, no GetTime and no login, unlike ConnectLocal. The
// line counts as locally connected as soon as the port is open, and m_requests.m_raw marks it as
// raw.
void ConsoleCore::OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                             EStopBits stopBits, EHandshake handshake)
{
    if (!m_holder)
        return;
    // An open line is never replaced. The refusal reports the baud rate of the line in use, not
    // the requested one.
    if (m_state.IsConnectingLocal() || m_state.IsLocalConnected()) {
        m_holder->OnSerialOpened(false, port, m_serial.m_baud, m_deviceMode, Frame(ERR_OPEN_MULTIPLE));
        return;
    }
    m_deviceMode = DEVICEMODE_MODEM;
    m_reader.Reset();
    m_tcpHost = "undefinedIP";
    m_tcpPort = 0;
    // Stored before the open is tried, because OpenLine reads from it and ReopenPort later reuses
    // it.
    m_serial = LineSettings{port, baud, dataBits, parity, stopBits, handshake};
    m_scan.Cancel();
    if (!OpenLine(m_serial)) {
        m_holder->OnSerialOpened(false, port, baud, DEVICEMODE_MODEM, Frame(ERR_OPEN_PORT));
        return;
    }
    // Both events are applied before the single notification, so observers see the finished
    // connection and not the short connecting state between them.
    m_state.Apply(EV_CONNECTING_TO_LOCAL);
    m_state.Apply(EV_LOCAL_CONNECTED);
    NotifyStateChanged();
    m_holder->OnSerialOpened(true, port, baud, DEVICEMODE_MODEM, Frame(0));
    m_lastCommand.clear();
    // The raw mark makes a later ConnectLocal on the same port fail instead of reporting this line
    // as one it had set up itself.
    m_requests.m_raw = true;
    m_clock->Sleep(m_openPortDelay);
}

// Opens the line again with the settings kept in m_serial. The device mode is left as it was and
// no mode switch or login is sent, so this suits a device whose mode has not changed since the
// line was last used.
void ConsoleCore::ReopenPort(bool remote)
{
    if (!m_holder)
        return;
    if (m_state.IsConnectingLocal() || m_state.IsLocalConnected()) {
        m_holder->OnPortReopened(false, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(ERR_OPEN_MULTIPLE));
        return;
    }
    m_tcpHost = "undefinedIP";
    m_tcpPort = 0;
    // An undefined baud rate means that no serial line is remembered. ConnectTcp and a failed open
    // in ConnectLocal leave m_serial in that condition.
    if (m_serial.m_baud == BAUD_UNDEFINED) {
        m_holder->OnPortReopened(false, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(ERR_OPEN_PORT));
        return;
    }
    if (!OpenLine(m_serial)) {
        if (m_monitor)
            m_monitor->OnFailure();
        m_holder->OnPortReopened(false, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(ERR_OPEN_PORT));
        return;
    }
    m_state.Apply(EV_CONNECTING_TO_LOCAL);
    m_state.Apply(EV_LOCAL_CONNECTED);
    // Restores the remote link in the state only; nothing is dialled. EV_CONNECTING_TO_REMOTE
    // clears the login flags, so the restored link counts as connected but not as logged in.
    if (remote) {
        m_state.Apply(EV_CONNECTING_TO_REMOTE);
        m_state.Apply(EV_REMOTE_CONNECTED);
    }
    NotifyStateChanged();
    m_holder->OnPortReopened(true, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(0));
    if (m_monitor)
        m_monitor->OnConnected(m_state.IsRemoteConnected(), std::string());
}

// Connects over TCP and goes straight to ZuXML mode, with no AT line to switch the device. The
// result is a local connection without a login.
void ConsoleCore::ConnectTcp(const std::string& host, uint16_t port)
{
    if (!m_holder)
        return;
    // Asking again for the host and port already in use is no conflict and is answered with
    // success below. An open serial line has "undefinedIP" and port 0 stored here, so a request
    // for a real host is refused while it is open.
    if (m_state.IsConnectingLocal() || (m_state.IsLocalConnected() && (host != m_tcpHost || port != m_tcpPort))) {
        if (m_monitor)
            m_monitor->OnFailure();
        m_holder->OnTcpConnected(false, host, port, m_deviceMode, Frame(ERR_OPEN_MULTIPLE));
        return;
    }
    if (m_state.IsLocalConnected()) {
        m_holder->OnTcpConnected(true, host, port, m_deviceMode, Frame(0));
        return;
    }
    // The serial settings are forgotten; the handshake stays.
    m_serial = LineSettings{COM_UNDEFINED, BAUD_UNDEFINED, DATABITS_8, PARITY_NONE, STOPBITS_1, m_serial.m_handshake};
    // A running port scan is dropped, as in the serial connects. Probe answers that still arrive
    // are then discarded by OnProbeResult.
    m_scan.Cancel();
    bool ok = false;
    std::string reason;
    if (m_io)
        m_io->OpenTcp(m_send, host, port, ok, reason);
    if (!ok) {
        if (m_monitor) {
            // The log names the address and why the system refused it; the
            // user's box stays the plain one.
            m_monitor->OnConnectFailed(host + ":" + Decimal(port), reason);
            m_monitor->OnFailure();
        }
        m_holder->OnTcpConnected(false, host, port, m_deviceMode, Frame(ERR_OPEN_PORT));
        return;
    }
    m_state.Apply(EV_CONNECTING_TO_LOCAL);
    m_state.Apply(EV_LOCAL_CONNECTED);
    NotifyStateChanged();
    // A TCP line is not raw, and the mark may still be set from an earlier OpenSerial.
    m_requests.m_raw = false;
    m_tcpHost = host;
    m_tcpPort = port;
    m_deviceMode = DEVICEMODE_ZUXML;
    m_reader.Reset();
    m_holder->OnTcpConnected(true, host, port, DEVICEMODE_ZUXML, Frame(0));
    if (m_monitor)
        m_monitor->OnConnected(false, host + ":" + Decimal(port));
}

// Drops the waiting requests first, then closes the line. The holder gets an answer in each case,
// also when nothing was open.
void ConsoleCore::ClosePort()
{
    if (!m_holder)
        return;
    ClearRequests();
    // Closing while offline counts as success, so a caller may close twice without getting an
    // error.
    if (m_state.IsOffline()) {
        m_holder->OnPortClosed(true, Frame(0));
        m_requests.m_raw = false;
        return;
    }
    // If the close fails, m_send and the state stay as they were: the port still counts as
    // connected and the holder gets ERR_UNSPECIFIED.
    const bool ok = CloseLine();
    if (ok) {
        m_send = nullptr;
        Event(EV_DISCONNECT_LOCAL);
    } else {
        NotifyStateChanged();
    }
    if (m_monitor)
        m_monitor->OnDisconnected();
    m_holder->OnPortClosed(ok, Frame(ok ? 0 : ERR_UNSPECIFIED));
    m_requests.m_raw = false;
}

// With a remote link up, the port must not be closed before the modem has hung up. The flag is set
// first and HangUp started; OnHangUpAnswer closes the port once the last step was answered with
// OK. Without a remote link the port is closed at once.
void ConsoleCore::Disconnect()
{
    if (m_state.IsRemoteConnected()) {
        m_remote.m_closeAfterRemoteEnd = true;
        HangUp();
    } else {
        ClosePort();
    }
}

void ConsoleCore::GetModemState(CModemStateData*& state, EComPort port)
{
    // Set first, so the caller gets a null pointer and not an old value when there is no m_io.
    state = nullptr;
    if (m_io)
        m_io->GetModemState(state, port);
}

// ---------------------------------------------------------------- port list and scan

void ConsoleCore::ListComPorts(CCommPortInfoContainer& ports) { m_scan.ListComPorts(ports); }

// Starts a scan that probes one port at a time. Begin supplies the first port, each OnProbeResult
// supplies the next, and the holder hears of the end once. The port must be closed beforehand.
void ConsoleCore::ScanModems()
{
    if (!m_state.IsOffline()) {
        if (m_holder)
            m_holder->OnModemScanFinished(false, nullptr, Frame(ERR_CLOSE_PORT_FIRST));
        return;
    }
    EComPort first = COM_UNDEFINED;
    // Begin returns false when there is no port to probe. That is a successful scan with a null
    // result, not an error.
    if (m_scan.Begin(first)) {
        if (m_io)
            m_io->ProbePort(first);
    } else if (m_holder) {
        m_holder->OnModemScanFinished(true, nullptr, Frame(0));
    }
}

// Takes ownership of the answer: it is either handed on to m_scan or deleted here.
void ConsoleCore::OnProbeResult(EComPort, CIoData* answer, bool)
{
    // An answer can arrive after the scan was cancelled, for instance by a connect. Nobody else
    // would free it then.
    if (!m_scan.IsRunning()) {
        delete answer;
        return;
    }
    EComPort next = COM_UNDEFINED;
    if (m_scan.OnProbeResult(answer, next)) {
        if (m_io)
            m_io->ProbePort(next);
        return;
    }
    if (m_holder)
        m_holder->OnModemScanFinished(true, m_scan.TakeResult(), Frame(0));
}

// ---------------------------------------------------------------- local connect

void ConsoleCore::ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                                      EStopBits stopBits, EHandshake handshake)
{
    // User and password are empty here, so a device that refuses GetTime for lack of a login ends
    // the connect with ERR_AUTH_REQUIRED.
    ConnectLocal(port, DEVICEMODE_ZUXML, std::string(), std::string(), baud, dataBits, parity, stopBits, handshake);
}

// Only starts the connect: it opens the line, sends the mode line and returns.
// OnLocalConnectAnswer and OnModeSwitchTimer carry it on, and the holder learns the outcome
// through OnLocalConnected. Until then the state is "connecting local", which turns away further
// connects.
void ConsoleCore::ConnectLocal(EComPort port, EDeviceMode wanted, const std::string& user, const std::string& password,
                               EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                               EHandshake handshake)
{
    if (!m_holder)
        return;
    // ZuXML mode is always run with 8 data bits, no parity and 1 stop bit, whatever the caller
    // passed.
    if (wanted == DEVICEMODE_ZUXML) {
        dataBits = DATABITS_8;
        parity = PARITY_NONE;
        stopBits = STOPBITS_1;
    }
    if (m_state.IsConnectingLocal()) {
        // The false keeps the connect already in progress intact; only the new request is reported
        // as failed.
        ReportLocalConnectFailure(port, false);
        return;
    }
    if (m_state.IsLocalConnected()) {
        // A repeated request succeeds without any traffic if the port and the mode match and the
        // line is not raw. The baud rate is not compared; the holder is given the one in use.
        if (!m_requests.m_raw && port == m_serial.m_port && wanted == m_deviceMode) {
            m_holder->OnLocalConnected(true, port, m_serial.m_baud, m_deviceMode, Frame(0));
            if (m_monitor)
                m_monitor->OnConnected(false, ConnectionDescription());
        } else {
            ReportLocalConnectFailure(port, false);
        }
        return;
    }
    m_tcpHost = "undefinedIP";
    m_tcpPort = 0;
    m_login.m_user = user;
    m_login.m_password = password;
    m_wantedMode = wanted;
    // A working assumption until the device has answered or stayed silent; later steps correct it.
    // The reader is reset with each such change, so no partial text from the old mode is carried
    // over.
    m_deviceMode = DEVICEMODE_MODEM;
    m_reader.Reset();
    m_held = false;
    m_heldText.clear();
    // BAUD_UNDEFINED from the caller becomes 115200. It must not be stored as it is, because
    // ReopenPort reads it as "no line remembered".
    m_serial = LineSettings{port, baud == BAUD_UNDEFINED ? BAUD_115200 : baud, dataBits, parity, stopBits, handshake};
    m_scan.Cancel();
    // Announced before the open, so a failed open has to take it back; that is what the true in
    // the failure call below does.
    Event(EV_CONNECTING_TO_LOCAL);
    if (!OpenLine(m_serial)) {
        ReportLocalConnectFailure(port, true);
        return;
    }
    m_clock->Sleep(m_openPortDelay);
    SwitchDeviceMode();
}

// Reports a connect that never got an open line. With markDown the stored baud rate is made
// undefined, which stops ReopenPort from trying these settings, and the state goes offline.
// Without it the call is a mere refusal, and an existing connection stays untouched.
void ConsoleCore::ReportLocalConnectFailure(EComPort port, bool markDown)
{
    if (markDown) {
        m_serial.m_baud = BAUD_UNDEFINED;
        Event(EV_DISCONNECT_LOCAL);
    }
    if (m_monitor)
        m_monitor->OnFailure();
    if (m_holder)
        m_holder->OnLocalConnected(false, port, m_serial.m_baud, m_deviceMode, Frame(ERR_OPEN_PORT));
}

// First step of the connect: an AT line that asks for the wanted mode. The answer and timer
// handlers recognise this step by comparing m_lastCommand with the same two constants.
void ConsoleCore::SwitchDeviceMode()
{
    const char* line = m_wantedMode == DEVICEMODE_ZUXML ? protocol::kZuXmlModeLine : protocol::kModemModeLine;
    SendOutsideQueue(line, line);
    // Silence also carries meaning: OnModeSwitchTimer takes it as a sign that the device is not
    // listening for AT lines.
    StartModeSwitchTimer();
}

// Sends one request of the local connect past the queue and restarts the timer, so each step ends
// in an answer or a timeout. The name is matched as a substring; a name that fits none of the
// three sends nothing and starts no timer.
void ConsoleCore::SendConnectRequest(const std::string& name, const std::string& user, const std::string& password)
{
    std::string text;
    std::string command;
    if (Contains(name, "GetTime")) {
        command = "GetTime";
        text = BuildRequest("GetTime", {{"ver", "v"}});
    } else if (Contains(name, "Switch")) {
        command = "Switch";
        text = BuildRequest("Switch", {{"_", LookupEnumName(DEVICEMODE_MODEM, DeviceModeNames)}, {"ver", "v"}});
    } else if (Contains(name, "Login")) {
        command = "Login";
        text = BuildLogin(LOGIN_PAP, user, password);
        m_login.m_type = LOGIN_PAP;
        // PAP has no challenge round, so the next Login answer is final. A mark left from an
        // earlier login would cause it to be misread.
        m_login.m_challengePending = false;
    } else {
        return;
    }
    SendOutsideQueue(protocol::FrameRequest(text), command);
    StartModeSwitchTimer();
}

// EV_LOGGING_IN also ends the checking state. The handlers test for checking before logging in, so
// without the event the Login answer would be judged as an answer to GetTime.
void ConsoleCore::LogInStep()
{
    SendConnectRequest("Login", m_login.m_user, m_login.m_password);
    Event(EV_LOGGING_IN);
}

// Ends a connect whose line is already open, so the line is closed too. The settings in m_serial
// are kept, and ReopenPort can use them. Stopping the timer prevents a late timeout from failing
// the same connect twice.
void ConsoleCore::LocalConnectFailure(int32_t code)
{
    CloseLine();
    m_send = nullptr;
    m_modeTimer.Invalidate();
    Event(EV_DISCONNECT_LOCAL);
    if (m_monitor) {
        m_monitor->OnFailure();
        m_monitor->OnDisconnected();
    }
    if (m_holder)
        m_holder->OnLocalConnected(false, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(code));
}

// Shared end of the successful paths. loggedIn is false when modem mode was reached without a
// login; the connection is then up, but the state does not claim a login.
void ConsoleCore::LocalConnectSuccess(bool loggedIn)
{
    m_modeTimer.Invalidate();
    m_state.Apply(EV_LOCAL_CONNECTED);
    if (loggedIn)
        m_state.Apply(EV_LOGGED_IN);
    NotifyStateChanged();
    if (m_monitor)
        m_monitor->OnConnected(false, ConnectionDescription());
    if (m_holder)
        m_holder->OnLocalConnected(true, m_serial.m_port, m_serial.m_baud, m_deviceMode, Frame(0));
}

// Moves the local connect one step on. For ZuXML the order is mode line, GetTime, Login. For modem
// mode the mode line may already be enough; if it went unanswered, a Switch request follows, and a
// Login if the device demands one. m_lastCommand and the state flags tell which step the answer
// belongs to.
void ConsoleCore::OnLocalConnectAnswer(const std::string& answer)
{
    // The awaited answer is here. Branches that go on waiting or send the next request start the
    // timer again.
    m_modeTimer.Invalidate();
    ErrorFrame error = Frame(0);
    bool isError = false;
    if (m_wantedMode == DEVICEMODE_ZUXML) {
        if (m_lastCommand == protocol::kZuXmlModeLine) {
            switch (protocol::ClassifyModemAnswer(ToUpper(answer), m_lastCommand)) {
            case 1:
                m_deviceMode = DEVICEMODE_ZUXML;
                m_reader.Reset();
                SendConnectRequest("GetTime", std::string(), std::string());
                Event(EV_CHECKING_FOR_AUTHENTIFICATION);
                break;
            // Class 3 is not a final answer, so the step stays the same and only the waiting time
            // starts anew.
            case 3:
                StartModeSwitchTimer();
                break;
            default:
                LocalConnectFailure(ERR_UNSPECIFIED);
                break;
            }
        } else if (m_state.IsCheckingAuthentication()) {
            // GetTime shows whether the device speaks ZuXML and whether it wants a login. A good
            // answer leads to the login too, even with empty credentials; ERR_AUTH_REQUIRED does
            // so only if there is something to log in with.
            if (Contains(answer, "GetTime") && !ReadErrorAnswer(answer, error)) {
                LogInStep();
            } else if (ReadErrorAnswer(answer, error) && error.ErrNo == ERR_AUTH_REQUIRED) {
                // One of the two is enough: an empty user with a password still leads to a login
                // attempt.
                if (!m_login.m_user.empty() || !m_login.m_password.empty())
                    LogInStep();
                else
                    LocalConnectFailure(ERR_AUTH_REQUIRED);
            } else {
                LocalConnectFailure(ERR_UNSPECIFIED);
            }
        } else if (m_state.IsLoggingIn()) {
            if (IsElementAnswer(answer, "Login", isError))
                LocalConnectSuccess(true);
            else
                LocalConnectFailure(ERR_AUTH_REQUIRED);
        }
    } else if (m_wantedMode == DEVICEMODE_MODEM) {
        if (m_lastCommand == protocol::kModemModeLine) {
            // Apart from class 3, an answer of any class is taken as proof that the device handles
            // AT lines and so is in modem mode.
            if (protocol::ClassifyModemAnswer(ToUpper(answer), m_lastCommand) == 3) {
                StartModeSwitchTimer();
            } else {
                m_deviceMode = DEVICEMODE_MODEM;
                m_reader.Reset();
                LocalConnectSuccess(false);
            }
        } else if (m_lastCommand == "Switch") {
            if (Contains(answer, "Switch") && !ReadErrorAnswer(answer, error)) {
                m_deviceMode = DEVICEMODE_MODEM;
                m_reader.Reset();
                LocalConnectSuccess(false);
            } else if (ReadErrorAnswer(answer, error) && error.ErrNo == ERR_AUTH_REQUIRED) {
                if (!m_login.m_user.empty() && !m_login.m_password.empty())
                    LogInStep();
                else
                    LocalConnectFailure(ERR_AUTH_REQUIRED);
            } else {
                LocalConnectFailure(ERR_UNSPECIFIED);
            }
        } else if (m_state.IsLoggingIn()) {
            if (IsElementAnswer(answer, "Login", isError))
                LocalConnectSuccess(true);
            else
                LocalConnectFailure(ERR_AUTH_REQUIRED);
        }
    }
}

// Decides what silence means for the step that was waiting. An unanswered mode line moves the
// connect on to ZuXML requests; an unanswered ZuXML request ends it. As no step leads back to a
// mode line, a dead device ends in a failure and not in a loop.
void ConsoleCore::OnModeSwitchTimer()
{
    if (m_lastCommand == protocol::kZuXmlModeLine) {
        // No answer to the AT line: the device is in ZuXML mode already.
        m_deviceMode = DEVICEMODE_ZUXML;
        m_reader.Reset();
        SendConnectRequest("GetTime", std::string(), std::string());
        Event(EV_CHECKING_FOR_AUTHENTIFICATION);
    } else if (m_lastCommand == protocol::kModemModeLine) {
        // The AT line got no reply, so the device is assumed to be in ZuXML mode and is asked to
        // change over by a ZuXML request.
        m_deviceMode = DEVICEMODE_ZUXML;
        m_reader.Reset();
        SendConnectRequest("Switch", std::string(), std::string());
    } else if (m_lastCommand == "Switch") {
        // Neither the AT line nor the ZuXML request was answered, so the mode is unknown.
        m_deviceMode = DEVICEMODE_UNKNOWN;
        m_reader.Reset();
        LocalConnectFailure(ERR_UNSPECIFIED);
    } else if (m_state.IsCheckingAuthentication()) {
        m_deviceMode = DEVICEMODE_UNKNOWN;
        m_reader.Reset();
        LocalConnectFailure(ERR_UNSPECIFIED);
    } else if (m_state.IsLoggingIn()) {
        // The device has answered ZuXML before this step, so the mode is known and the silence is
        // reported as a refused login.
        m_deviceMode = DEVICEMODE_ZUXML;
        m_reader.Reset();
        LocalConnectFailure(ERR_AUTH_REQUIRED);
    }
}

// ---------------------------------------------------------------- dialling

void ConsoleCore::Dial(ELoginType type, const std::string& number, bool waitForDialTone, bool toneDialling,
                       const std::string& user, const std::string& password, const std::string& init)
{
    if (!m_holder)
        return;
    if (!m_state.IsLocalConnected()) {
        m_holder->OnRemoteConnected(Frame(ERR_OPEN_PORT_FIRST));
        return;
    }
    // The number and the init text go into AT lines: a line end or ';' in
    // them would send further commands to the modem.
    if (!protocol::IsDialNumber(number) || !protocol::IsSingleAtLine(init)) {
        ErrorFrame frame = Frame(ERR_UNSPECIFIED);
        // The number is tested first; if both texts are bad, the message names the number.
        frame.ErrText = protocol::IsDialNumber(number) ? "invalid modem initialisation text" : "invalid phone number";
        frame.Cont1 = "allowed: digits, blank, + * # , W P T";
        m_holder->OnRemoteConnected(frame);
        return;
    }
    // This also clears the flags of a local login, since the far device needs a login of its own
    // after CONNECT.
    Event(EV_CONNECTING_TO_REMOTE);
    const protocol::DialLines lines = protocol::BuildDialLines(number, waitForDialTone, toneDialling, init);
    m_login.m_remoteType = type;
    m_login.m_user = user;
    m_login.m_password = password;
    m_remote.m_dialLine = lines.dial;
    m_remote.m_initLine = lines.init;
    // m_dialStep names the request whose answer is awaited: 0 the Switch to modem mode, 1 the init
    // line, 2 the dial line, -1 none. A device already in modem mode starts at 1; one in ZuXML
    // mode has to be switched first, before it can take AT lines.
    if (m_deviceMode == DEVICEMODE_MODEM) {
        m_remote.m_dialStep = 1;
        SubmitRequest(m_remote.m_initLine, DEVICEMODE_UNKNOWN, false, false);
    } else {
        m_remote.m_dialStep = 0;
        SubmitRequest(BuildRequest("Switch", {{"_", LookupEnumName(DEVICEMODE_MODEM, DeviceModeNames)}, {"ver", "v"}}),
                      DEVICEMODE_UNKNOWN, false, false);
    }
}

// Runs a hang-up that was put off while a request was in flight. The requests are cleared first,
// because HangUp would otherwise postpone itself again.
void ConsoleCore::HangUpInstead()
{
    ClearRequests();
    m_remote.m_hangUpPending = false;
    HangUp();
}

// Each step checks the answer, then a waiting hang-up, and only then sends the next line. A
// hang-up asked for during the init line thus prevents the number from being dialled.
void ConsoleCore::OnDialAnswer(const std::string& upper)
{
    switch (m_remote.m_dialStep) {
    case 0:
        if (!Contains(upper, "SWITCH"))
            return DialFailure(ERR_UNSPECIFIED);
        m_deviceMode = DEVICEMODE_MODEM;
        m_reader.Reset();
        if (m_remote.m_hangUpPending)
            return HangUpInstead();
        QueueRequest(m_remote.m_initLine, DEVICEMODE_UNKNOWN, false, false);
        m_remote.m_dialStep = 1;
        return;
    case 1:
        if (!Contains(upper, "OK"))
            return DialFailure(ERR_UNSPECIFIED);
        if (m_remote.m_hangUpPending)
            return HangUpInstead();
        QueueRequest(m_remote.m_dialLine, DEVICEMODE_UNKNOWN, false, false);
        m_remote.m_dialStep = 2;
        return;
    case 2:
        if (Contains(upper, "CONNECT")) {
            m_remote.m_dialStep = -1;
            m_state.Apply(EV_REMOTE_CONNECTED);
            m_state.Apply(EV_CHECKING_FOR_AUTHENTIFICATION);
            NotifyStateChanged();
            // From CONNECT on, the modem passes data through, and the partner is the far device,
            // which speaks ZuXML.
            m_deviceMode = DEVICEMODE_ZUXML;
            m_reader.Reset();
            if (m_monitor)
                m_monitor->OnConnected(true, std::string());
            // Checked only after the state shows the remote link, so that HangUp chooses the
            // escape sequence and really ends the call.
            if (m_remote.m_hangUpPending)
                return HangUpInstead();
            m_clock->Sleep(m_remoteConnectDelay);
            // The answer goes to OnRemoteLinkAnswer, which finds out from it whether a login is
            // needed.
            GetTime();
            return;
        }
        // These three results mean that no call came about. Another text, such as "ERROR", gives
        // ERR_UNSPECIFIED.
        if (Contains(upper, "NO DIALTONE") || Contains(upper, "NO CARRIER") || Contains(upper, "BUSY"))
            return DialFailure(ERR_NO_MODEM_CONNECTION);
        return DialFailure(ERR_UNSPECIFIED);
    default:
        return DialFailure(ERR_UNSPECIFIED);
    }
}

// A waiting hang-up takes precedence over the error. Otherwise the local line is closed as well,
// so the port has to be opened again before the next dial.
void ConsoleCore::DialFailure(int32_t code)
{
    if (m_remote.m_hangUpPending)
        return HangUpInstead();
    CloseLine();
    m_send = nullptr;
    ClearRequests();
    m_remote.m_dialStep = -1;
    m_state.Apply(EV_DISCONNECT_REMOTE);
    m_state.Apply(EV_DISCONNECT_LOCAL);
    NotifyStateChanged();
    if (m_monitor) {
        m_monitor->OnFailure();
        m_monitor->OnDisconnected();
    }
    if (m_holder)
        m_holder->OnRemoteConnected(Frame(code));
}

// Handles answers on a fresh remote link, first to GetTime and then to Login. Returns true if the
// answer was used up here, and false if the state is neither checking nor logging in.
bool ConsoleCore::OnRemoteLinkAnswer(const std::string& answer)
{
    ErrorFrame error = Frame(0);
    bool isError = false;
    if (m_state.IsCheckingAuthentication()) {
        const bool refused = ReadErrorAnswer(answer, error);
        if (!refused && Contains(answer, "GetTime")) {
            // Marks this login as part of the dial: its outcome goes to OnRemoteConnected. A login
            // the user starts later is reported through OnLoggedIn.
            m_login.m_remotePending = true;
            Login(m_login.m_remoteType, m_login.m_user, m_login.m_password);
            Event(EV_LOGGING_IN);
        } else if (refused && error.ErrNo == ERR_AUTH_REQUIRED) {
            // With no credentials there is nothing to try. The holder is asked for a password and
            // the link is left up.
            if (m_login.m_user.empty() && m_login.m_password.empty()) {
                if (m_holder)
                    m_holder->OnRemoteConnected(Frame(ERR_PASSWORD_REQUIRED));
            } else {
                m_login.m_remotePending = true;
                Login(m_login.m_remoteType, m_login.m_user, m_login.m_password);
                Event(EV_LOGGING_IN);
            }
        } else if (m_holder) {
            m_holder->OnRemoteConnected(Frame(ERR_UNSPECIFIED));
        }
        return true;
    }
    if (m_state.IsLoggingIn()) {
        if (IsElementAnswer(answer, "Login", isError)) {
            if (m_login.m_challengePending) {
                // The first Login answer held only the challenge. The mark is cleared before
                // replying, so the next Login answer is taken as the result.
                m_login.m_challengePending = false;
                AnswerChallenge(answer);
                return true;
            }
            Event(EV_LOGGED_IN);
            if (m_login.m_remotePending) {
                m_login.m_remotePending = false;
                if (m_holder)
                    m_holder->OnRemoteConnected(Frame(0));
            } else if (m_holder) {
                m_holder->OnLoggedIn(Frame(0));
            }
        } else {
            // Cleared on failure too, or the first answer of the next login could be mistaken for
            // a challenge.
            m_login.m_challengePending = false;
            EndLoggingIn();
            if (m_login.m_remotePending) {
                m_login.m_remotePending = false;
                if (m_holder)
                    m_holder->OnRemoteConnected(Frame(ERR_UNSPECIFIED));
            } else if (m_holder) {
                m_holder->OnLoggedIn(Frame(ERR_UNSPECIFIED));
            }
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- hanging up

void ConsoleCore::HangUp()
{
    if (!m_holder)
        return;
    if (!m_state.IsLocalConnected()) {
        m_holder->OnRemoteDisconnected(Frame(ERR_OPEN_PORT_FIRST));
        return;
    }
    const bool dialling = m_state.IsConnectingRemote();
    // A request in flight must finish first, so the hang-up is only noted. The exception is the
    // dial line: its answer may take as long as the call setup, so it is interrupted at once.
    if (IsRequestInFlight() && !(dialling && m_remote.m_dialStep == 2)) {
        m_remote.m_hangUpPending = true;
        return;
    }
    ClearRequests();
    m_remote.m_hangUpPending = false;
    if (m_state.IsRemoteConnected() || (dialling && m_remote.m_dialStep == 2)) {
        m_state.Apply(EV_DISCONNECT_REMOTE);
        m_deviceMode = DEVICEMODE_MODEM;
        m_reader.Reset();
        NotifyStateChanged();
        // A modem accepts the escape sequence as a command only if the line is quiet around it.
        // This is the pause before it; OnHangUpAnswer keeps the one after it.
        m_clock->Sleep(kEscapePauseMs);
        m_remote.m_hangUpStep = 0;
        SubmitRequest(protocol::kEscapeSequence, DEVICEMODE_UNKNOWN, false, false);
    } else if (dialling && m_remote.m_dialStep == 1) {
        Event(EV_DISCONNECT_REMOTE);
        m_remote.m_dialStep = -1;
        m_remote.m_hangUpStep = 2;
        SubmitRequest(protocol::kDefaultInitLine, DEVICEMODE_UNKNOWN, false, false);
    } else if (dialling && m_remote.m_dialStep == 0) {
        m_holder->OnRemoteDisconnected(Frame(ERR_UNSPECIFIED));
    } else if (!dialling) {
        m_holder->OnRemoteDisconnected(Frame(ERR_UNSPECIFIED));
    }
}

// m_hangUpStep names the awaited answer: 0 the escape sequence, 1 the hang-up line, 2 the default
// init line, -1 none.
void ConsoleCore::OnHangUpAnswer(const std::string& upper)
{
    switch (m_remote.m_hangUpStep) {
    case 0:
        m_clock->Sleep(kAfterEscapeMs);
        if (m_io)
            m_io->SetLineWatch(false);
        // A result such as "NO CARRIER" without an OK means that the call is already gone, so the
        // hang-up line is skipped. After any other answer it is sent, even if the text is not
        // understood.
        if (!Contains(upper, "OK")
            && (Contains(upper, "NO CARRIER") || Contains(upper, "NO DIALTONE") || Contains(upper, "BUSY"))) {
            QueueRequest(protocol::kDefaultInitLine, DEVICEMODE_UNKNOWN, false, false);
            m_remote.m_hangUpStep = 2;
        } else {
            QueueRequest(protocol::kHangUpLine, DEVICEMODE_UNKNOWN, false, false);
            m_remote.m_hangUpStep = 1;
        }
        return;
    // The answer to the hang-up line is not judged; success depends on the OK to the init line
    // that follows.
    case 1:
        m_clock->Sleep(kAfterHangUpLineMs);
        QueueRequest(protocol::kDefaultInitLine, DEVICEMODE_UNKNOWN, false, false);
        m_remote.m_hangUpStep = 2;
        return;
    case 2: {
        m_clock->Sleep(kAfterHangUpLineMs);
        m_remote.m_hangUpStep = -1;
        // Stays an error unless the modem says OK. Without the OK the remote flags are not cleared
        // and the port is not closed.
        int32_t code = ERR_UNSPECIFIED;
        if (Contains(upper, "OK")) {
            Event(EV_REMOTE_DISCONNECTED);
            code = 0;
        }
        if (m_holder)
            m_holder->OnRemoteDisconnected(Frame(code));
        // A hang-up started by Disconnect ends with the port closed.
        if (m_remote.m_closeAfterRemoteEnd && code == 0) {
            m_remote.m_closeAfterRemoteEnd = false;
            if (m_self)
                m_self->ClosePort();
        }
        return;
    }
    default:
        if (m_holder)
            m_holder->OnRemoteDisconnected(Frame(ERR_UNSPECIFIED));
        return;
    }
}

// ---------------------------------------------------------------- transparent mode

void ConsoleCore::StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                 const std::string& comPort, EHandshake handshake, unsigned keepSeconds,
                                 EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
{
    if (!m_holder)
        return;
    if (!m_state.IsLocalConnected()) {
        m_holder->OnTransModeStarted(false, COM_UNDEFINED, BAUD_UNDEFINED);
        return;
    }
    // Builds the short form of a line format: data bits 8, parity value 0 and stop bits value 0
    // give "8", "N" and "1", so "8N1".
    auto format = [](EDataBits d, ESerialParity p, EStopBits s) {
        return Decimal(d) + LookupEnumName(p, SerialParityNames) + LookupEnumName(s, StopBitsNames);
    };
    std::vector<std::pair<std::string, std::string>> attrs = {{"format", format(dataBits, parity, stopBits)}};
    // An undefined value means that the caller wants no separate local format, and the attribute
    // is left out.
    if (localDataBits != DATABITS_UNDEFINED)
        attrs.emplace_back("local", format(localDataBits, localParity, localStopBits));
    attrs.emplace_back("baud", LookupEnumName(baud, BaudRateNames));
    attrs.emplace_back("com", comPort);
    attrs.emplace_back("handshake", LookupEnumName(handshake, HandshakeNames));
    // The keep time is sent only without a remote link; 30 becomes "30s".
    if (!m_state.IsRemoteConnected())
        attrs.emplace_back("keep", Decimal(keepSeconds) + "s");
    attrs.emplace_back("ver", "v");
    Submit(
        BuildRequest("TransMode", attrs, "\r\n"),
        [this](const ErrorFrame&) { m_holder->OnTransModeStarted(false, COM_UNDEFINED, BAUD_UNDEFINED); },
        DEVICEMODE_ZUXML);
    // The mode changes as soon as the request is submitted, without waiting for its answer.
    Event(EV_SWITCHING_TO_TRANSMODE);
    m_deviceMode = DEVICEMODE_MODEM;
    m_reader.Reset();
}

void ConsoleCore::StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                     EComPort comPort, EHandshake handshake, unsigned keepSeconds,
                                     EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
{
    // A port that is not in ComPortNames gives an empty name, which is passed on as it is.
    StartTransMode(dataBits, parity, stopBits, baud, LookupEnumName(comPort, ComPortNames), handshake, keepSeconds,
                   localDataBits, localParity, localStopBits);
}
