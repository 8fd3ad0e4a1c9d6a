// The steps of the device console: transactions, the request queue with one
// request in flight, answer reception and routing, the answer and mode-switch
// time-outs, the local and remote connection procedures, login, the device
// requests and the line operations.
//
// ConsoleCore runs on one thread (the console thread) and owns no thread:
// the line (AsyncCommUserIf / AsyncCommSendIf), the timers (TimerUserIf) and
// the waits (ConsoleClock) are handed in, so that every step can be driven
// directly, without threads or a line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/asynccommthread.h"
#include "console/consolestate.h"
#include "console/errorframe.h"
#include "console/framereader.h"
#include "console/portscan.h"
#include "console/zuvoconsoleif.h"
#include "core/datetime.h"
#include "core/mlstring.h"
#include "core/timerthread.h"

class xmlistream;
class xmlexception;

// The waits of the console procedures. The program's values are passed in;
// a test clock may shorten them.
class ConsoleClock {
public:
    virtual ~ConsoleClock() = default;
    // Pause of the console thread (open-port delay, hang-up pauses ...).
    virtual void Sleep(unsigned ms) = 0;
    // Current local date and time (device clock tracking).
    virtual _datetime_t LocalNow() = 0;
    // The period actually given to the timer thread for a time-out of `ms`.
    virtual int TimerPeriod(int ms) { return ms; }
};

// Real time: Thread::Sleep and the system clock.
class SystemConsoleClock : public ConsoleClock {
public:
    void Sleep(unsigned ms) override;
    _datetime_t LocalNow() override;
    static SystemConsoleClock& Instance();
};

// The serial line a connection operation opens or remembers: port, rate,
// format and handshake.
struct LineSettings {
    EComPort m_port = COM_UNDEFINED;
    EBaudRate m_baud = BAUD_UNDEFINED;
    EDataBits m_dataBits = DATABITS_8;
    ESerialParity m_parity = PARITY_NONE;
    EStopBits m_stopBits = STOPBITS_1;
    EHandshake m_handshake = HANDSHAKE_NONE;

    // "COM1: 115200 Baud, 8N1"
    std::string Description() const;
};

class ConsoleCore {
public:
    // Timer ids of the console.
    static constexpr int kModeSwitchTimerId = 1;
    static constexpr int kAnswerTimerId = 2;
    static constexpr int kModeSwitchMs = 4000;
    static constexpr unsigned kDefaultOpenPortDelay = 400;
    static constexpr unsigned kDefaultRemoteConnectDelay = 0;
    static constexpr unsigned kEscapePauseMs = 1000;
    static constexpr unsigned kAfterEscapeMs = 1500;
    static constexpr unsigned kAfterHangUpLineMs = 1000;

    ConsoleCore();
    ~ConsoleCore();
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    // Wiring (before the first step). `listener` is what timers report to;
    // `self` receives the console's posts to itself (ClosePort after RemoteEnd).
    void SetLine(AsyncCommUserIf* io) { m_io = io; }
    void SetTimers(TimerUserIf* timers, TimerListenerIf* listener)
    {
        m_timers = timers;
        m_listener = listener;
    }
    void SetClock(ConsoleClock* clock) { m_clock = clock ? clock : &SystemConsoleClock::Instance(); }
    void SetSelf(ZuvoConsoleIf* self) { m_self = self; }
    // Where the port list comes from (the machine by default).
    void SetPortSource(PortSourceIf* source) { m_scan.SetSource(source); }

    // ---- users, monitor, transactions, settings
    void AddUser(ZuvoConsoleUserIf* user) { m_users.push_back(user); }
    void SetMonitor(ZuvoConsoleMonitorIf* monitor) { m_monitor = monitor; }
    void ClearMonitor() { m_monitor = nullptr; }
    void TryBeginTransaction(ZuvoConsoleUserIf* user, const MLString& title, bool& busy);
    void BeginTransaction(ZuvoConsoleUserIf* user, const MLString& title, bool& busy);
    // Ends the transaction of that user; an end from a user that does not
    // hold it (a late end after the console freed the line) changes nothing
    // and is logged.
    void EndTransaction(ZuvoConsoleUserIf* user);
    void SetTransactionTimeout(long ms);
    void SetOpenPortDelay(bool use, unsigned long ms);
    void SetRemoteConnectDelay(bool use, unsigned long ms);
    void SetLoginData(const std::string& user, const std::string& password);
    void GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone);

    // ---- line operations
    void OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                    EHandshake handshake);
    void ReopenPort(bool remote);
    void ConnectTcp(const std::string& host, uint16_t port);
    void ClosePort();
    void Disconnect();
    void ConnectLocal(EComPort port, EDeviceMode wanted, const std::string& user, const std::string& password,
                      EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                      EHandshake handshake);
    void ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity,
                             EStopBits stopBits, EHandshake handshake);
    void GetModemState(CModemStateData*& state, EComPort port);
    void ScanModems();
    void ListComPorts(CCommPortInfoContainer& ports);

    // ---- device requests
    void SwitchMode(EDeviceMode mode);
    void Reset(EResetType type, const std::string& code);
    void Login(ELoginType type, const std::string& user, const std::string& password);
    void Logout();
    void SetTime(const _datetime_t& time);
    void GetTime();
    void Dial(ELoginType type, const std::string& number, bool waitForDialTone, bool toneDialling,
              const std::string& user, const std::string& password, const std::string& init);
    void HangUp();
    void StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                        const std::string& comPort, EHandshake handshake, unsigned keepSeconds, EDataBits localDataBits,
                        ESerialParity localParity, EStopBits localStopBits);
    void StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                            EComPort comPort, EHandshake handshake, unsigned keepSeconds, EDataBits localDataBits,
                            ESerialParity localParity, EStopBits localStopBits);
    void SetConfig(const std::string& section, const std::string& body);
    void GetConfig(const std::string& path);
    void Get(const std::string& path);
    void Set(const std::string& path, const std::string& value);
    void DoOn(const std::string& handler, const std::string& second);
    void ReadLog(const std::string& path, int count, ELogRange range);
    void ReadLogAll(const std::string& path);
    void SendCommand(const std::string& command);

    // ---- reports of the line and the timers
    void OnDataReceived(CIoData* data);
    void OnLinkClosed();
    void OnRemoteLinkClosed();
    void ReportModemLines(CModemStateData* data);
    void OnProbeResult(EComPort port, CIoData* answer, bool found);
    void OnTimer(const TimerEvent& event);

    // End step: drops the queue.
    void Shutdown();

    // ---- request texts (exact bytes before framing)
    static std::string BuildLogin(ELoginType type, const std::string& user, const std::string& password);
    static std::string BuildChallengeResponse(const std::string& challenge, const std::string& password);
    static std::string BuildRequest(const std::string& element,
                                    const std::vector<std::pair<std::string, std::string>>& attributes,
                                    const char* lineEnd = "\n");

    // ---- inspection (tests, monitor texts)
    const ZuvoConsoleState& State() const { return m_state; }
    EDeviceMode DeviceMode() const { return m_deviceMode; }
    const std::string& LastCommand() const { return m_lastCommand; }
    bool IsRequestInFlight() const { return m_requests.IsInFlight(); }
    std::size_t QueuedRequests() const { return m_requests.Count(); }
    ZuvoConsoleUserIf* Holder() const { return m_holder; }
    const MLString& TransactionTitle() const { return m_title; }
    int CurrentAnswerTimeout() const { return m_requests.m_currentTimeout; }
    int ReceiveState() const { return m_reader.State(); }
    int DialStep() const { return m_remote.m_dialStep; }
    int HangUpStep() const { return m_remote.m_hangUpStep; }
    const std::string& TimeZone() const { return m_deviceClock.m_timeZone; }
    std::string ConnectionDescription() const { return m_serial.Description(); }
    void SetMaxAnswer(std::size_t bytes) { m_reader = FrameReader(bytes); }

private:
    // The requests waiting for the line, the copy of the one in flight and
    // the answer time-out it gets.
    struct RequestQueue {
        std::deque<SendIoData*> m_entries;  // null at the front: the in-flight marker
        SendIoData* m_inFlight = nullptr;   // copy of the request last sent
        SendIoData* m_repeat = nullptr;     // a request repeated after an automatic login
        bool m_inFlightIsRepeat = false;
        bool m_raw = false;  // requests go out without waiting for answers
        int m_timeoutPerBlock = 0;
        int m_blockSize = 0;
        int m_currentTimeout = 0;

        bool IsInFlight() const { return !m_entries.empty() && m_entries.front() == nullptr; }
        std::size_t Count() const;
        // Deletes every request; true when one was in flight.
        bool Clear();
        void DropMarker();
        // Urgent: at the front, in place of the in-flight marker. Next: right
        // behind the request in flight. Otherwise at the back.
        void Insert(SendIoData* data, bool urgent, bool next);
        // The front request, about to go out, with its copy kept as the one
        // in flight; null when the queue is empty or waits for an answer.
        SendIoData* Next();
        // The front request went out: it becomes the in-flight marker, or,
        // in raw mode, is gone.
        void MarkSent();
        // The request in flight may go out once more (after a login).
        bool CanRepeat() const { return m_inFlight && !m_inFlightIsRepeat; }
        void RepeatInFlight();
    };

    // Who logs in and how, and where a login dialogue stands.
    struct LoginState {
        std::string m_user = "undefined";
        std::string m_password = "undefined";
        ELoginType m_type = LOGIN_PAP;        // of the last login sent
        ELoginType m_remoteType = LOGIN_PAP;  // of the login after dialling
        bool m_challengePending = false;      // a CHAP challenge is awaited
        bool m_remotePending = false;         // the dial waits for its login
    };

    // The device's clock as last learnt.
    struct DeviceClock {
        _datetime_t m_time;
        _datetime_t m_learntAt;  // local time when it was learnt
        bool m_known = false;
        std::string m_timeZone = "+0000";
    };

    // Where the dial and hang-up dialogues stand.
    struct RemoteSteps {
        int m_dialStep = -1;
        int m_hangUpStep = -1;
        bool m_hangUpPending = false;        // waits for the request in flight
        bool m_closeAfterRemoteEnd = false;  // Disconnect: close once hung up
        std::string m_dialLine = "undefined";
        std::string m_initLine;

        // The line is gone: no dialogue goes on.
        void Forget();
    };

    // An answer in ZuXML mode, read, on its way to the holder.
    struct RoutedAnswer {
        const std::string& m_text;
        const xmltag* m_element;  // the first element
        const ErrorFrame& m_frame;
        bool m_error;  // the answer is an "Error" element
    };

    // queue
    int SubmitRequest(const std::string& text, EDeviceMode mode, bool raw, bool urgent);
    int QueueRequest(const std::string& text, EDeviceMode mode, bool raw, bool urgent, bool front = false);
    void SendNextRequest();
    void ClearRequests();
    void DropInFlightMarker();
    void StartAnswerTimer();
    void SendOutsideQueue(const std::string& bytes, const std::string& name);
    void StartModeSwitchTimer();

    // state and reports
    void Event(int event);
    void EndLoggingIn();
    void NotifyStateChanged();
    void ReportTraffic(const std::string& bytes, bool received);
    static ErrorFrame Frame(int32_t code);

    // the line
    bool OpenLine(const LineSettings& line);
    bool CloseLine();

    // reception and routing
    void AssembleModemText(const std::string& bytes);
    void RouteAnswer(const std::string& answer);
    bool DispatchAnswer(const std::string& answer);
    void RouteByCommand(const RoutedAnswer& answer);
    void OnSwitchAnswer(const RoutedAnswer& answer);
    void OnLoginAnswer(const RoutedAnswer& answer);
    void OnRemoteEndAnswer(const RoutedAnswer& answer);
    void OnGetConfigAnswer(const RoutedAnswer& answer);
    void OnGetAnswer(const RoutedAnswer& answer);
    void OnUnreadableAnswer(const std::string& what, const std::string& context);
    void OnAnswerTooLong(std::size_t collected);
    void OnCarrierLost();
    void OnAnswerTimeout();
    bool ReadErrorAnswer(const std::string& answer, ErrorFrame& frame);
    static bool IsElementAnswer(const std::string& answer, const char* element, bool& isError);
    void AnswerChallenge(const std::string& answer);

    // local connect
    void SwitchDeviceMode();
    void SendConnectRequest(const std::string& name, const std::string& user, const std::string& password);
    void LogInStep();
    void OnLocalConnectAnswer(const std::string& answer);
    void OnModeSwitchTimer();
    void ReportLocalConnectFailure(EComPort port, bool markDown);
    void LocalConnectFailure(int32_t code);
    void LocalConnectSuccess(bool loggedIn);

    // remote
    void OnDialAnswer(const std::string& upper);
    void DialFailure(int32_t code);
    void HangUpInstead();
    void OnHangUpAnswer(const std::string& upper);
    bool OnRemoteLinkAnswer(const std::string& answer);

    // device clock
    void LearnTimeFromRequest(const std::string& request);
    void ParseTimeAnswer(const xmltag* root);
    void ParseTimeText(const std::string& text);

    // common request checks: true when the request may be built
    bool CanRequest(const std::function<void(const ErrorFrame&)>& refuse);
    void Submit(const std::string& text, const std::function<void(const ErrorFrame&)>& refuse,
                EDeviceMode mode = DEVICEMODE_UNKNOWN, bool urgent = false);

    // ---- members
    RequestQueue m_requests;
    LoginState m_login;
    DeviceClock m_deviceClock;
    RemoteSteps m_remote;
    LineSettings m_serial;  // the serial line last opened or asked for
    std::string m_tcpHost = "undefinedIP";
    uint16_t m_tcpPort = 0;
    std::string m_lastCommand;
    ZuvoConsoleState m_state;
    EDeviceMode m_deviceMode = DEVICEMODE_UNKNOWN;
    EDeviceMode m_wantedMode = DEVICEMODE_UNKNOWN;
    FrameReader m_reader;
    std::string m_heldText;  // modem mode: lone characters waiting for more
    bool m_held = false;
    PortScan m_scan;
    MLString m_title;
    TimerEvent m_modeTimer{kModeSwitchTimerId, 0};
    TimerEvent m_answerTimer{kAnswerTimerId, 0};
    unsigned m_openPortDelay = kDefaultOpenPortDelay;
    unsigned m_remoteConnectDelay = kDefaultRemoteConnectDelay;
    ZuvoConsoleUserIf* m_holder = nullptr;
    AsyncCommSendIf* m_send = nullptr;
    AsyncCommUserIf* m_io = nullptr;
    TimerUserIf* m_timers = nullptr;
    TimerListenerIf* m_listener = nullptr;
    ConsoleClock* m_clock;
    ZuvoConsoleIf* m_self = nullptr;
    ZuvoConsoleMonitorIf* m_monitor = nullptr;
    CModemStateData* m_lastModemState = nullptr;
    std::vector<ZuvoConsoleUserIf*> m_users;
};
