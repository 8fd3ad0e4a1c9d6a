// Connection state of the device console, the connection enumerations with
// their name tables, and the list of serial ports found on the machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Connection enumerations. The values are those the device and the serial
// line use; each has a name table ending with a pair whose name is null.

enum EComPort : int32_t {
    COM_UNDEFINED = 0,
    COM1 = 1,
    COM2,
    COM3,
    COM4,
    COM5,
    COM6,
    COM7,
    COM8,
    COM9,
    COM10,
    COM11,
    COM12,
    COM13,
    COM14,
    COM15,
    COM16,
    COM17,
    COM18,
    COM19,
    COM20,
    COM21,
    COM22,
    COM23,
    COM24
};

enum EBaudRate : int32_t {
    BAUD_UNDEFINED = -1,
    BAUD_1200 = 1200,
    BAUD_2400 = 2400,
    BAUD_4800 = 4800,
    BAUD_9600 = 9600,
    BAUD_19200 = 19200,
    BAUD_38400 = 38400,
    BAUD_57600 = 57600,
    BAUD_115200 = 115200,
    BAUD_230400 = 230400
};

enum EDataBits : int32_t { DATABITS_UNDEFINED = -1, DATABITS_5 = 5, DATABITS_6 = 6, DATABITS_7 = 7, DATABITS_8 = 8 };

enum ESerialParity : int32_t { PARITY_UNDEFINED = -1, PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

enum EStopBits : int32_t { STOPBITS_UNDEFINED = -1, STOPBITS_1 = 0, STOPBITS_1_5 = 1, STOPBITS_2 = 2 };

enum EHandshake : int32_t {
    HANDSHAKE_NONE = 0,
    HANDSHAKE_XONXOFF = 1,
    HANDSHAKE_XONXOFFPASS = 2,
    HANDSHAKE_RTSCTS = 3,
    HANDSHAKE_DTRDSR = 4,
    HANDSHAKE_HALF = 5,
    HANDSHAKE_FULL = 6,
    HANDSHAKE_HALFX = 7,
    HANDSHAKE_FULLX = 8,
    HANDSHAKE_SUCOM = 9,
    HANDSHAKE_NODTR = 10
};

enum EDeviceMode : int32_t { DEVICEMODE_UNKNOWN = 0, DEVICEMODE_MODEM = 1, DEVICEMODE_ZUXML = 2 };

enum EResetType : int32_t { RESET_KEEP = 0, RESET_FACTORY = 1, RESET_PROCESS = 2 };

enum ELoginType : int32_t { LOGIN_PAP = 0, LOGIN_CHAP = 1 };

enum ELogRange : int32_t {
    LOGRANGE_LAST_YEARS = 0,
    LOGRANGE_LAST_MONTHS,
    LOGRANGE_LAST_DAYS,
    LOGRANGE_LAST_HOURS,
    LOGRANGE_LAST_MINUTES,
    LOGRANGE_LAST_SECONDS,
    LOGRANGE_PREVIOUS_YEARS,
    LOGRANGE_PREVIOUS_MONTHS,
    LOGRANGE_PREVIOUS_DAYS,
    LOGRANGE_PREVIOUS_HOURS,
    LOGRANGE_PREVIOUS_MINUTES,
    LOGRANGE_PREVIOUS_SECONDS
};

// Events that change the console state (ZuvoConsoleState::Apply).
enum EConsoleEvent : int32_t {
    EV_CONNECTING_TO_LOCAL = 0,
    EV_LOCAL_CONNECTED = 1,
    EV_DISCONNECT_LOCAL = 2,
    EV_CONNECTING_TO_REMOTE = 3,
    EV_REMOTE_CONNECTED = 4,
    EV_DISCONNECT_REMOTE = 5,
    EV_REMOTE_DISCONNECTED = 6,
    EV_SWITCHING_TO_TRANSMODE = 7,
    EV_TRANSMODE_SWITCHED = 8,
    EV_TERMINATING_TRANSMODE = 9,
    EV_CHECKING_FOR_AUTHENTIFICATION = 10,
    EV_AUTHENTIFICATION_CHECKED = 11,
    EV_AUTHORISATION_REQUIRED = 12,
    EV_LOGGING_IN = 13,
    EV_LOGGED_IN = 14
};

// One {value, name} pair of a name table; a table ends with name == nullptr.
struct EnumName {
    int32_t value;
    const char* name;
};

extern const EnumName ComPortNames[];
extern const EnumName BaudRateNames[];
extern const EnumName DataBitsNames[];
extern const EnumName SerialParityNames[];
extern const EnumName StopBitsNames[];
extern const EnumName HandshakeNames[];
extern const EnumName DeviceModeNames[];
extern const EnumName ResetTypeNames[];
extern const EnumName LoginTypeNames[];
extern const EnumName LogRangeNames[];
extern const EnumName ConsoleEventNames[];

// The name of the first pair with that value; empty text when there is none.
std::string LookupEnumName(int32_t value, const EnumName* table);

// ---------------------------------------------------------------------------
// The console's connection state: twelve flags changed only through Apply.
class ZuvoConsoleState {
public:
    ZuvoConsoleState() = default;
    ZuvoConsoleState(const ZuvoConsoleState&) = default;
    ZuvoConsoleState& operator=(const ZuvoConsoleState&) = default;
    virtual ~ZuvoConsoleState() = default;

    // Applies one EConsoleEvent; false (and no change) for an unknown value.
    bool Apply(int32_t event);

    bool IsConnectingLocal() const { return m_connectingLocal; }
    bool IsLocalConnected() const { return m_localConnected; }
    bool IsConnectingRemote() const { return m_connectingRemote; }
    bool IsRemoteConnected() const { return m_remoteConnected; }
    bool IsDisconnectingRemote() const { return m_disconnectingRemote; }
    bool IsSwitchingToTransMode() const { return m_switchingToTransMode; }
    bool IsTransModeSwitched() const { return m_transModeSwitched; }
    bool IsCheckingAuthentication() const { return m_checkingAuthentication; }
    bool IsLoggingIn() const { return m_loggingIn; }
    bool IsOffline() const
    {
        return !m_connectingLocal && !m_localConnected && !m_connectingRemote && !m_remoteConnected;
    }
    bool IsConnected() const { return m_localConnected || m_remoteConnected; }

    bool operator==(const ZuvoConsoleState&) const = default;

    // In order; read directly where no query exists.
    bool m_connectingLocal = false;
    bool m_localConnected = false;
    bool m_connectingRemote = false;
    bool m_remoteConnected = false;
    bool m_disconnectingRemote = false;
    bool m_switchingToTransMode = false;
    bool m_transModeSwitched = false;
    bool m_checkingAuthentication = false;
    bool m_authenticated = false;
    bool m_authorisationRequired = false;
    bool m_loggingIn = false;
    bool m_loggedIn = false;
};

// ---------------------------------------------------------------------------
// One serial port found on the machine.
class CCommPortInfo {
public:
    CCommPortInfo(EComPort port, uint32_t providerSubtype);
    CCommPortInfo(const CCommPortInfo& other);
    CCommPortInfo& operator=(const CCommPortInfo& other);
    ~CCommPortInfo();

    void SetName(const std::string& name);
    std::string GetName() const;  // empty text when no name was set
    bool HasName() const { return m_name != nullptr; }

    EComPort m_port;
    uint32_t m_providerSubtype;  // 1 RS-232 port, 6 modem device

private:
    std::string* m_name = nullptr;  // owned; none until a probe names it
};

// Provider subtypes of a port.
constexpr uint32_t PST_RS232 = 1;
constexpr uint32_t PST_MODEM = 6;

// An ordered list of owned port entries with a read cursor.
class CCommPortInfoContainer {
public:
    CCommPortInfoContainer() = default;
    CCommPortInfoContainer(const CCommPortInfoContainer& other);
    CCommPortInfoContainer& operator=(const CCommPortInfoContainer& other);
    ~CCommPortInfoContainer();

    void Clear();
    void Append(CCommPortInfo* entry);  // takes ownership
    CCommPortInfo* First();
    CCommPortInfo* Current();
    CCommPortInfo* Next();
    size_t Count() const { return m_entries.size(); }
    CCommPortInfo* At(size_t index) const { return index < m_entries.size() ? m_entries[index] : nullptr; }

private:
    std::vector<CCommPortInfo*> m_entries;
    size_t m_cursor = 0;
};
