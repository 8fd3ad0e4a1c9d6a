// The connection procedures of the connections module: connect by kind, the
// handlers of the console's results, disconnect and abort.  Every request is
// made inside a console transaction; a busy console ends the step silently.
#include <string>

#include "framework/formitem.h"
#include "modules/project/connectionsmodule.h"

namespace {

// The button key of the termination box; its caption is the language text
// "MsgBox." + key + ".Button".
// text key: MsgBox.Terminate.Button
const std::string kTerminateButton = "Terminate";

}  // namespace

int ConnectionsModule::Box(const char* key, unsigned flags) { return MessageBox(key, flags, MsgBoxOkResult); }

// Reached once a link is ready for use: after the local port opened for KindLocal, after a TCP
// connect, or after a successful dial of a kind other than KindTransmodeRemote. Null entries are
// skipped.
void ConnectionsModule::NotifyConnectionUsers()
{
    for (ConnectionUserIf* user : m_connectionUsers) {
        if (user)
            user->OnConnected();
    }
}

// Turns the definition texts of the form into the numbers Connect needs. It runs at the start of a
// connect, and HandleRemoteConnected later reuses the m_trans values it left, so they describe the
// settings as they were when the connect began.
void ConnectionsModule::ConvertSettings()
{
    m_portNumber = DefinitionNumber(m_modemLocal);
    m_localBaud = DefinitionNumber(m_baudLocal);
    m_transBaud = DefinitionNumber(m_baudTransmode);
    m_transDataBits = DefinitionNumber(m_dataBitsTransmode);
    m_transParity = DefinitionNumber(m_parityTransmode);
    m_transStopBits = DefinitionNumber(m_stopBitsTransmode);
    if (m_transDataBits != 8) {
        // The local port runs 8N1 whatever the device's port uses.
        m_transDataBits = 8;
        m_transParity = 0;
        m_transStopBits = 0;
    }
}

// Checks the settings first and opens a transaction afterwards, so a missing port, phone number or
// address ends the attempt with a box and leaves no transaction held. The request's result arrives
// later in HandleLocalConnected or HandleTcpConnected, which calls End.
void ConnectionsModule::Connect()
{
    if (m_console == nullptr)
        return;
    ConvertSettings();
    const EComPort port = static_cast<EComPort>(m_portNumber);
    // The IP kind uses no serial port, so an empty port choice must not stop it.
    const bool serialKind = m_kind != KindIp;
    if (serialKind && m_modemLocal.empty()) {
        Box("NoModemSelected", MsgBoxIconInformation);
        return;
    }
    const bool dialled = m_kind == KindRemote || m_kind == KindTransmodeRemote;
    if (dialled && m_phoneNumber.empty()) {
        Box("RemoteConnect.NoPhoneNumber", MsgBoxIconInformation | MsgBoxNoChoice);
        return;
    }
    switch (m_kind) {
    case KindLocal:
        if (Begin("Transaction.Connecting"))
            m_console->ConnectLocal(port, DEVICEMODE_ZUXML, std::string(), m_authPassword,
                                    static_cast<EBaudRate>(m_localBaud), DATABITS_8, PARITY_NONE, STOPBITS_1,
                                    HANDSHAKE_RTSCTS);
        return;
    // The port is opened in modem mode and without the password: at this stage the partner is the
    // local modem. The password goes out with Dial, once HandleLocalConnected reports the open
    // port.
    case KindRemote:
        if (Begin("Transaction.Connecting"))
            m_console->ConnectLocal(port, DEVICEMODE_MODEM, std::string(), std::string(),
                                    static_cast<EBaudRate>(m_localBaud), DATABITS_8, PARITY_NONE, STOPBITS_1,
                                    HANDSHAKE_RTSCTS);
        return;
    case KindIp: {
        uint16_t tcpPort = 0;
        // ParseTcpPort runs only when the address has passed, and fills tcpPort only when it
        // succeeds, so the value 0 set above never reaches ConnectTcp.
        if (!IsDottedQuad(m_ipAddress) || !ParseTcpPort(m_ipPort, tcpPort)) {
            Box("IPConnect.WrongIPAdressFormat", MsgBoxIconInformation | MsgBoxNoChoice);
            return;
        }
        if (Begin("Transaction.Connecting"))
            m_console->ConnectTcp(m_ipAddress, tcpPort);
        return;
    }
    // Same modem mode as KindRemote, but the port takes the trans mode rate and format that
    // ConvertSettings prepared instead of the local rate with 8N1.
    case KindTransmodeRemote:
        if (Begin("Transaction.Connecting"))
            m_console->ConnectLocal(port, DEVICEMODE_MODEM, std::string(), std::string(),
                                    static_cast<EBaudRate>(m_transBaud), static_cast<EDataBits>(m_transDataBits),
                                    static_cast<ESerialParity>(m_transParity), static_cast<EStopBits>(m_transStopBits),
                                    HANDSHAKE_RTSCTS);
        return;
    case KindTransmodeLocal:
        if (Begin("Transaction.Connecting"))
            m_console->ConnectLocal(port, DEVICEMODE_ZUXML, std::string(), m_authPassword,
                                    static_cast<EBaudRate>(m_transBaud), static_cast<EDataBits>(m_transDataBits),
                                    static_cast<ESerialParity>(m_transParity), static_cast<EStopBits>(m_transStopBits),
                                    HANDSHAKE_RTSCTS);
        return;
    default:
        return;
    }
}

// Expects the caller to hold the "Transaction.TransMode" transaction and m_console to be set; it
// tests neither. It reads the form texts afresh because ConvertSettings may have overwritten the
// m_trans numbers: with 7 data bits in the form, m_transDataBits is 8 here while dataBits is 7.
void ConnectionsModule::StartTransModeLocal()
{
    // The device's port takes the form's own format, not the local 8N1.
    const auto dataBits = static_cast<EDataBits>(DefinitionNumber(m_dataBitsTransmode));
    const auto parity = static_cast<ESerialParity>(DefinitionNumber(m_parityTransmode));
    const auto stopBits = static_cast<EStopBits>(DefinitionNumber(m_stopBitsTransmode));
    m_console->StartTransModePort(dataBits, parity, stopBits, static_cast<EBaudRate>(DefinitionNumber(m_baudTransmode)),
                                  static_cast<EComPort>(DefinitionNumber(m_portTransmodeLocal)),
                                  static_cast<EHandshake>(DefinitionNumber(m_handshakeTransmode)),
                                  static_cast<unsigned>(DefinitionNumber(m_keepTimeTransmode)), dataBits, parity,
                                  stopBits);
}

// For KindLocal the open port is the whole connection. For the dialled kinds and
// KindTransmodeLocal it is the first stage, and the next request follows from here.
void ConnectionsModule::HandleLocalConnected(bool ok, EComPort, EBaudRate, EDeviceMode, const ErrorFrame& frame)
{
    // The connect transaction is released first because the next stage begins one of its own.
    End();
    if (m_console == nullptr)
        return;
    if (ok && frame.ErrNo == 0) {
        switch (m_kind) {
        case KindLocal:
            NotifyConnectionUsers();
            return;
        case KindRemote:
        case KindTransmodeRemote:
            if (Begin("Transaction.RemoteConnect"))
                m_console->Dial(LOGIN_PAP, m_phoneNumber, m_waitForDialTone, m_toneDial, std::string(), m_authPassword,
                                m_atInit);
            return;
        case KindTransmodeLocal:
            if (Begin("Transaction.TransMode"))
                StartTransModeLocal();
            return;
        default:
            return;
        }
    }
    // This number is reported as a failed login. The text depends on the kind, and the password
    // item, which UpdateForm hides while m_advanced is false, is brought into view.
    if (frame.ErrNo == -1098) {
        if (m_kind == KindRemote || m_kind == KindTransmodeRemote)
            Box("LoginFailureRemote", MsgBoxIconWarning | MsgBoxNoChoice);
        else if (m_kind != KindIp)
            Box("LoginFailureLocal", MsgBoxIconWarning | MsgBoxNoChoice);
        if (!m_advanced) {
            // Show the password item so that it can be put right.
            m_advanced = true;
            UpdateForm();
        }
    } else if (frame.ErrNo == -10005) {
        Box("CouldNotOpenPort", MsgBoxIconWarning | MsgBoxNoChoice);
    } else {
        Box("PortOpenFailure", MsgBoxIconWarning | MsgBoxNoChoice);
    }
}

// A TCP connection has a single stage, so success goes straight to the connection users.
void ConnectionsModule::HandleTcpConnected(bool ok, const std::string&, uint16_t, EDeviceMode, const ErrorFrame&)
{
    End();
    if (ok)
        NotifyConnectionUsers();
    else
        Box("PortOpenFailure", MsgBoxIconWarning | MsgBoxNoChoice);
}

// Takes the result of Dial and decides by error number: carry on, log in, hang up or give up.
void ConnectionsModule::HandleRemoteConnected(const ErrorFrame& frame)
{
    End();
    if (m_console == nullptr)
        return;
    switch (frame.ErrNo) {
    case 0:
        if (m_kind == KindTransmodeRemote) {
            // The line is up, but the device must still switch to trans mode;
            // HandleTransModeStarted continues. Unlike the local kind, this one sends the numbers
            // ConvertSettings prepared and leaves the second format undefined.
            if (Begin("Transaction.TransMode"))
                m_console->StartTransModePort(
                    static_cast<EDataBits>(m_transDataBits), static_cast<ESerialParity>(m_transParity),
                    static_cast<EStopBits>(m_transStopBits), static_cast<EBaudRate>(DefinitionNumber(m_baudTransmode)),
                    static_cast<EComPort>(DefinitionNumber(m_portTransmodeRemote)),
                    static_cast<EHandshake>(DefinitionNumber(m_handshakeTransmode)),
                    static_cast<unsigned>(DefinitionNumber(m_keepTimeTransmode)), DATABITS_UNDEFINED, PARITY_UNDEFINED,
                    STOPBITS_UNDEFINED);
        } else {
            NotifyConnectionUsers();
        }
        return;
    case -10000:
        // The box is tied to the hang-up: if the transaction is refused, neither happens.
        if (Begin("Transaction.RemoteDisconnect")) {
            m_console->HangUp();
            Box("RemoteConnect.ConnectionFailure", MsgBoxIconWarning);
        }
        return;
    case -2098:
        // One of the two is enough to try a login, for example a password with an empty user name.
        // With both empty there is nothing to send, so the line is hung up.
        if (!m_authUser.empty() || !m_authPassword.empty()) {
            if (Begin("Transaction.Login"))
                m_console->Login(LOGIN_PAP, m_authUser, m_authPassword);
        } else if (Begin("Transaction.RemoteDisconnect")) {
            m_console->HangUp();
            Box("LoginFailureRemote", MsgBoxIconWarning | MsgBoxNoChoice);
        }
        return;
    default:
        // No connection (busy, no carrier ...): the console has closed the line.
        AfterPortClosed();
        Box("RemoteConnect.ConnectionFailure", MsgBoxIconWarning);
        return;
    }
}

void ConnectionsModule::HandleLoggedIn(const ErrorFrame& frame)
{
    End();
    if (frame.ErrNo != 0)
        Box("LoginFailureRemote", MsgBoxIconWarning | MsgBoxNoChoice);
}

// On success the port is given up so that other software can use it; on failure the link is taken
// down again, by ClosePort for the local kind and by HangUp for the remote one.
void ConnectionsModule::HandleTransModeStarted(bool ok, EComPort, EBaudRate)
{
    if (m_console == nullptr)
        return;
    // The flag has to be set before ClosePort, since AfterPortClosed uses it to tell this
    // hand-over from an ordinary close.
    if (ok) {
        // The transaction stays held: the port-closed result releases it.
        m_transModeActive = true;
        m_console->ClosePort();
        return;
    }
    // The transaction for starting trans mode ends before the one for taking the link down can
    // begin.
    End();
    bool granted = false;
    if (m_kind == KindTransmodeLocal) {
        granted = Begin("Transaction.DisconnectLocal");
        if (granted)
            m_console->ClosePort();
    } else {
        granted = Begin("Transaction.RemoteDisconnect");
        if (granted)
            m_console->HangUp();
    }
    if (granted)
        Box("TransModeFailure", MsgBoxIconWarning | MsgBoxNoChoice);
}

void ConnectionsModule::HandleTransactionFailed(const MLString&, const ErrorFrame&) { End(); }

// Ordinary closes and the trans mode hand-over both end here; AfterPortClosed sorts them out.
void ConnectionsModule::HandlePortClosed(bool, const ErrorFrame&)
{
    End();
    AfterPortClosed();
}

// Does nothing unless trans mode is active. For the remote kind the box stands while the other
// software works; once it is answered, the port is taken back so that the line can be hung up. The
// local kind has no line to hang up, so it just informs the user and clears the flag.
void ConnectionsModule::AfterPortClosed()
{
    if (!m_transModeActive || m_console == nullptr)
        return;
    if (m_kind == KindTransmodeRemote) {
        MessageBoxWithCaption("TransModeTermination", kTerminateButton,
                              MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice);
        if (Begin("Transaction.TransModeTermination"))
            m_console->ReopenPort(true);
        return;
    }
    Box("TransModeLocalRunning", MsgBoxIconWarning | MsgBoxTopmost | MsgBoxNoChoice);
    m_transModeActive = false;
    // Follows the cleared flag because IsConnectEnabled, which decides the connect button here,
    // reads it.
    UpdateForm();
}

// With the port back, trans mode is over and the remote line is hung up. If the port could not be
// opened, for instance because other software still holds it, the user may try again as often as
// needed; each OK leads to another result here.
void ConnectionsModule::HandlePortReopened(bool ok, EComPort, EBaudRate, EDeviceMode, const ErrorFrame&)
{
    End();
    if (m_console == nullptr)
        return;
    if (ok) {
        m_transModeActive = false;
        if (Begin("Transaction.RemoteDisconnect"))
            m_console->HangUp();
        return;
    }
    const int answer = Box("TransModeReOpenFailure", MsgBoxOkCancel | MsgBoxIconWarning | MsgBoxNoChoice);
    if (answer == MsgBoxOkResult) {
        if (Begin("Transaction.TransModeTermination"))
            m_console->ReopenPort(true);
        return;
    }
    m_transModeActive = false;
    UpdateForm();
    AfterPortClosed();
}

// Second half of taking down a dialled link: the line is gone, now the local port is closed too.
void ConnectionsModule::HandleRemoteDisconnected(const ErrorFrame&)
{
    End();
    if (m_console && Begin("Transaction.DisconnectLocal"))
        m_console->ClosePort();
}

void ConnectionsModule::Disconnect()
{
    if (m_console == nullptr)
        return;
    // A dialled link is hung up first and its port is closed by HandleRemoteDisconnected; without
    // a remote link the port is closed at once.
    if (m_state.IsRemoteConnected()) {
        if (Begin("Transaction.RemoteDisconnect"))
            m_console->HangUp();
    } else if (Begin("Transaction.DisconnectLocal")) {
        m_console->ClosePort();
    }
}

void ConnectionsModule::Abort()
{
    if (m_console == nullptr || !m_state.IsConnectingRemote())
        return;
    // The dial being aborted still holds its transaction, so it is released before the hang-up
    // asks for one.
    End();
    if (Begin("Transaction.RemoteDisconnect"))
        m_console->HangUp();
}
