// The interfaces of the device console: the operations modules and windows
// call (ZuvoConsoleIf), the result callbacks of its users (ZuvoConsoleUserIf,
// with the default bodies of ZuvoConsoleUserAdaptor) and the notifications of
// its one monitor (ZuvoConsoleMonitorIf).
//
// Every ZuvoConsoleIf operation is a stub that builds one message and posts or
// sends it to the console thread. Callbacks and notifications are made on the
// console thread; their implementations only post into their own thread.
#pragma once

#include <cstdint>
#include <string>

#include "console/consolestate.h"
#include "console/errorframe.h"
#include "core/consoledelaysif.h"
#include "core/datetime.h"
#include "core/mlstring.h"
#include "core/publicobject.h"

class ZuvoConsoleUserIf;
class ZuvoConsoleMonitorIf;
class CModemStateData;

// Message ids of the console thread.
enum ZuvoConsoleMsgId : int {
    ZC_ADD_USER = 314,
    ZC_TRY_BEGIN_TRANSACTION = 315,
    ZC_BEGIN_TRANSACTION = 316,
    ZC_END_TRANSACTION = 317,
    ZC_OPEN_SERIAL = 318,
    ZC_SCAN_MODEMS = 319,
    ZC_REOPEN_PORT = 320,
    ZC_LIST_COM_PORTS = 321,
    ZC_CONNECT_LOCAL_XML_MODE = 323,
    ZC_CONNECT_TCP = 324,
    ZC_CONNECT_LOCAL = 325,
    ZC_CLOSE_PORT = 326,
    ZC_DISCONNECT = 327,
    ZC_SWITCH_MODE = 328,
    ZC_RESET = 329,
    ZC_LOGIN = 330,
    ZC_LOGOUT = 331,
    ZC_SET_TIME = 332,
    ZC_GET_TIME = 333,
    ZC_DIAL = 334,
    ZC_HANG_UP = 335,
    ZC_START_TRANS_MODE_PORT = 336,
    ZC_START_TRANS_MODE = 337,
    ZC_SET_CONFIG = 338,
    ZC_GET_CONFIG = 339,
    ZC_GET = 340,
    ZC_SET = 341,
    ZC_DO_ON = 342,
    ZC_READ_LOG_ALL = 343,
    ZC_READ_LOG = 344,
    ZC_SEND_COMMAND = 345,
    ZC_SET_MONITOR = 349,
    ZC_CLEAR_MONITOR = 350,
    ZC_GET_DEVICE_TIME = 352,
    ZC_SET_TRANSACTION_TIMEOUT = 353,
    ZC_UPLOAD_FINISHED = 354,
    ZC_ON_DATA = 357,
    ZC_ON_MODEM_LINES = 358,
    ZC_ON_PROBE_RESULT = 359,
    ZC_ON_CLOSED = 360,
    ZC_ON_REMOTE_CLOSED = 361,
    ZC_ON_TIMER = 364,
    ZC_GET_MODEM_STATE = 367,
    ZC_SET_OPEN_PORT_DELAY = 368,
    ZC_SET_REMOTE_CONNECT_DELAY = 369,
};

// The console's operations. Each returns the hand-over result: 0 queued or
// executed, 1 refused (the console has been stopped or memory ran out).
class ZuvoConsoleIf : public PublicObject, public ConsoleDelaysIf {
public:
    ~ZuvoConsoleIf() override = default;

    virtual int ScanModems() = 0;
    virtual int ReopenPort(bool remote) = 0;
    virtual int ConnectTcp(std::string host, uint16_t port) = 0;
    virtual int ConnectLocal(EComPort port, EDeviceMode wanted, std::string user, std::string password, EBaudRate baud,
                             EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EHandshake handshake)
        = 0;
    virtual int ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                                    EStopBits stopBits, EHandshake handshake)
        = 0;
    virtual int ClosePort() = 0;
    virtual int Disconnect() = 0;
    virtual int OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                           EHandshake handshake)
        = 0;
    virtual int ListComPorts(CCommPortInfoContainer& ports) = 0;
    virtual int AddUser(ZuvoConsoleUserIf* user) = 0;
    virtual int TryBeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) = 0;
    virtual int BeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) = 0;
    // Ends the user's own transaction only (sent).
    virtual int EndTransaction(ZuvoConsoleUserIf* user) = 0;
    virtual int SwitchMode(EDeviceMode mode) = 0;
    virtual int Reset(EResetType type, std::string code) = 0;
    virtual int Login(ELoginType type, std::string user, std::string password) = 0;
    virtual int Logout() = 0;
    virtual int SetTime(_datetime_t time) = 0;
    virtual int GetTime() = 0;
    // Dials number through the modem of the open local link and logs in
    // with user and password; the holder hears OnRemoteConnected.  A number
    // that is empty or holds anything but digits, blank and "+*#,WPT", or an
    // init text with a line end or another control byte, is refused before
    // anything is sent:
    // OnRemoteConnected with -10000 (ERR_UNSPECIFIED), ErrText "invalid phone
    // number" or "invalid modem initialisation text".  Without an open local
    // link the answer is -10008 (ERR_OPEN_PORT_FIRST).
    virtual int Dial(ELoginType type, std::string number, bool waitForDialTone, bool toneDialling, std::string user,
                     std::string password, std::string init)
        = 0;
    virtual int HangUp() = 0;
    virtual int StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                               std::string comPort, EHandshake handshake, unsigned keepSeconds, EDataBits localDataBits,
                               ESerialParity localParity, EStopBits localStopBits)
        = 0;
    virtual int StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                                   EComPort comPort, EHandshake handshake, unsigned keepSeconds,
                                   EDataBits localDataBits, ESerialParity localParity, EStopBits localStopBits)
        = 0;
    virtual int SetConfig(std::string section, std::string body) = 0;
    virtual int GetConfig(std::string path) = 0;
    virtual int Get(std::string path) = 0;
    virtual int Set(std::string path, std::string value) = 0;
    virtual int DoOn(std::string handler, std::string second) = 0;
    virtual int ReadLog(std::string path, int count, ELogRange range) = 0;
    virtual int ReadLogAll(std::string path) = 0;
    virtual int SendCommand(std::string command) = 0;
    virtual int SetMonitor(ZuvoConsoleMonitorIf* monitor) = 0;
    virtual int ClearMonitor() = 0;
    virtual int GetModemState(CModemStateData*& state, EComPort port) = 0;
    virtual int GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone) = 0;
    virtual int SetTransactionTimeout(long ms) = 0;
    int SetOpenPortDelay(bool use, unsigned long ms) override = 0;
    int SetRemoteConnectDelay(bool use, unsigned long ms) override = 0;
    virtual int UploadFinished(std::string user, std::string password) = 0;
};

// The result callbacks of a console user, called on the console thread.
class ZuvoConsoleUserIf {
public:
    virtual ~ZuvoConsoleUserIf() = default;

    virtual void OnTransactionFailed(MLString title, ErrorFrame frame) = 0;
    virtual void OnStateChanged(ZuvoConsoleState state) = 0;
    // The list belongs to the receiver.
    virtual void OnModemScanFinished(bool ok, CCommPortInfoContainer* ports, ErrorFrame frame) = 0;
    virtual void OnPortReopened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) = 0;
    virtual void OnSerialOpened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) = 0;
    virtual void OnTcpConnected(bool ok, std::string host, uint16_t port, EDeviceMode mode, ErrorFrame frame) = 0;
    virtual void OnLocalConnected(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) = 0;
    virtual void OnPortClosed(bool ok, ErrorFrame frame) = 0;
    virtual void OnSwitched(ErrorFrame frame) = 0;
    virtual void OnReset(ErrorFrame frame) = 0;
    virtual void OnLoggedIn(ErrorFrame frame) = 0;
    virtual void OnLoggedOut(ErrorFrame frame) = 0;
    virtual void OnTimeSet(ErrorFrame frame) = 0;
    virtual void OnTimeGot(_datetime_t time, ErrorFrame frame) = 0;
    virtual void OnRemoteConnected(ErrorFrame frame) = 0;
    virtual void OnRemoteDisconnected(ErrorFrame frame) = 0;
    virtual void OnTransModeStarted(bool ok, EComPort port, EBaudRate baud) = 0;
    virtual void OnConfigSet(ErrorFrame frame) = 0;
    virtual void OnConfigGot(std::string config, ErrorFrame frame) = 0;
    virtual void OnGot(std::string answer, ErrorFrame frame) = 0;
    virtual void OnSet(ErrorFrame frame) = 0;
    virtual void OnDoneOn(ErrorFrame frame) = 0;
    virtual void OnLogRead(std::string log, ErrorFrame frame) = 0;
    virtual void OnOtherAnswer(std::string answer, ErrorFrame frame) = 0;
};

// Default bodies that ignore a result (a delivered port list is freed). The
// two instances have the same bodies; they are two distinct base classes.
template <int N>
class ZuvoConsoleUserAdaptor : public ZuvoConsoleUserIf {
public:
    void OnStateChanged(ZuvoConsoleState) override { }
    void OnModemScanFinished(bool, CCommPortInfoContainer* ports, ErrorFrame) override { delete ports; }
    void OnPortReopened(bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame) override { }
    void OnSerialOpened(bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame) override { }
    void OnTcpConnected(bool, std::string, uint16_t, EDeviceMode, ErrorFrame) override { }
    void OnLocalConnected(bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame) override { }
    void OnPortClosed(bool, ErrorFrame) override { }
    void OnSwitched(ErrorFrame) override { }
    void OnReset(ErrorFrame) override { }
    void OnLoggedIn(ErrorFrame) override { }
    void OnLoggedOut(ErrorFrame) override { }
    void OnTimeSet(ErrorFrame) override { }
    void OnTimeGot(_datetime_t, ErrorFrame) override { }
    void OnRemoteConnected(ErrorFrame) override { }
    void OnRemoteDisconnected(ErrorFrame) override { }
    void OnTransModeStarted(bool, EComPort, EBaudRate) override { }
    void OnConfigSet(ErrorFrame) override { }
    void OnConfigGot(std::string, ErrorFrame) override { }
    void OnGot(std::string, ErrorFrame) override { }
    void OnSet(ErrorFrame) override { }
    void OnDoneOn(ErrorFrame) override { }
    void OnLogRead(std::string, ErrorFrame) override { }
    void OnOtherAnswer(std::string, ErrorFrame) override { }
};

// The notifications of the console's one monitor, called on the console thread.
class ZuvoConsoleMonitorIf {
public:
    virtual ~ZuvoConsoleMonitorIf() = default;

    virtual void OnModemLines(std::string text) = 0;
    virtual void OnConnected(bool remote, std::string description) = 0;
    virtual void OnDisconnected() = 0;
    // The bytes of every request sent and every block received; the values of
    // password attributes are masked.
    virtual void OnTraffic(bool received, std::string bytes) = 0;
    virtual void OnTransactionBegin(MLString title) = 0;
    virtual void OnTransactionEnd() = 0;
    virtual void OnTransactionConflict(MLString holder, MLString asker) = 0;
    virtual void OnTransactionTimeout() = 0;
    virtual void OnAnswerTimerStarted(int ms) = 0;
    virtual void OnAnswerTimerStopped() = 0;
    virtual void OnTransactionAborted() = 0;
    virtual void OnDeviceError(ErrorFrame frame) = 0;
    virtual void OnConsoleError(ErrorFrame frame) = 0;
    // A connect to that address failed for the system's reason (before
    // OnFailure); a monitor that does not log it may leave it.
    virtual void OnConnectFailed(std::string address, std::string reason)
    {
        (void)address;
        (void)reason;
    }
    virtual void OnFailure() = 0;
};
