// The monitor module: the device console's one monitor.  Every notification
// of the console becomes a line of the communication log and the connection
// state and progress of the information bar; its tasks clear, save and load
// the log, read the device's log books into the XML view and clear them, show
// the log book settings (its share of the project) and offer the hidden
// command console that sends raw texts to the device and switches its mode.
//
// The console and the windows reach the module only through the posting
// stubs below; everything else runs on the module's own thread.
#pragma once

#include <memory>
#include <string>

#include "console/consoleuser.h"
#include "console/trafficmask.h"
#include "console/zuvoconsoleif.h"
#include "core/mlstring.h"
#include "framework/projectuser.h"

class InfoIf;
class LogIf;
class XmlViewIf;

class MonitorModule : public ConsoleUserModule<ProjectUser>, public ZuvoConsoleMonitorIf {
public:
    // Message ids of the module's thread.
    enum MsgId {
        IdSwitched = 314,
        IdModemLines = 315,
        IdActivate = 316,
        IdDeactivate = 317,
        IdTask = 318,
        IdConnected = 319,
        IdDisconnected = 320,
        IdTraffic = 321,
        IdTransactionBegin = 322,
        IdTransactionEnd = 323,
        IdTransactionConflict = 324,
        IdAnswerTimerStarted = 325,
        IdAnswerTimerStopped = 326,
        IdTransactionTimeout = 327,
        IdTransactionAborted = 328,
        IdDeviceError = 329,
        IdLogRead = 330,
        IdOtherAnswer = 331,
        IdTransactionFailed = 332,
        IdConsoleError = 333,
        IdEntityChanged = 334,
        IdFailure = 335,
        IdPublicObject = 336,
        IdConnectFailed = 337,
    };
    // What the module area shows while the module is active.
    enum Page { PageLog = 0, PageLogBook = 1, PageLogBookSettings = 2 };

    static constexpr int kDefaultMaxLines = 8192;
    // The command console's keyword when the settings give none.
    static constexpr const char* kDefaultConsoleKeyword = "quibble";
    static constexpr const char* kClearAllCommand
        = "[<Clear Log=\"Login,Event,JobReport,IncomingMessage,FailedIncomingCall\" ver=\"y\"/>]";

    MonitorModule();
    ~MonitorModule() override;

    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    void HandleConsole(ZuvoConsoleIf* console) override;

    // --- stubs of the window side and the module manager (posted)
    int Activate() override;
    int Deactivate() override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int AnnouncePublicObject(const std::string& name, PublicObject* object) override;

    // --- ZuvoConsoleMonitorIf (console thread; each only posts)
    void OnModemLines(std::string text) override;
    void OnConnected(bool remote, std::string description) override;
    void OnDisconnected() override;
    void OnTraffic(bool received, std::string bytes) override;
    void OnTransactionBegin(MLString title) override;
    void OnTransactionEnd() override;
    void OnTransactionConflict(MLString holder, MLString asker) override;
    void OnTransactionTimeout() override;
    void OnAnswerTimerStarted(int ms) override;
    void OnAnswerTimerStopped() override;
    void OnTransactionAborted() override;
    void OnDeviceError(ErrorFrame frame) override;
    void OnConsoleError(ErrorFrame frame) override;
    void OnConnectFailed(std::string address, std::string reason) override;
    void OnFailure() override;

    // --- state, for tests and the module's own use (module thread)
    int GetMaxLines() const { return m_maxLines; }
    const std::string& GetLogExtension() const { return m_logExtension; }
    const MLString& GetLogFilter() const { return m_logFilter; }
    bool IsLogCollapsed() const { return m_logCollapsed; }
    const std::string& GetConsoleKeyword() const { return m_consoleKeyword; }
    bool IsConsoleEnabled() const { return m_consoleEnabled; }
    bool IsConnected() const { return m_connected; }
    bool IsRemote() const { return m_remote; }
    int GetPage() const { return m_page; }
    const MLString& GetStatus() const { return m_status; }
    const std::string& GetCommandText() const { return m_commandText; }

private:
    // Handlers (module thread).
    // The module's own tasks (every other id is a form task).
    void AddOwnTaskRoutes();
    void HandleConnected(bool remote, const std::string& description);
    void HandleDisconnected();
    void HandleTraffic(bool received, const std::string& bytes);
    // Starts both masks afresh; what they held goes to the log.
    void ResetMasks();
    void HandleTransactionBegin(const MLString& title);
    void HandleTransactionEnd();
    void HandleTransactionStopped(const char* textKey);
    void HandleDeviceError(const ErrorFrame& frame);
    void HandleConsoleError(const ErrorFrame& frame);
    // Console results (posted by the console-user base).
    void HandleSwitched(const ErrorFrame& frame) override;
    void HandleLogRead(const std::string& log, const ErrorFrame& frame) override;
    void HandleOtherAnswer(const std::string& answer, const ErrorFrame& frame) override;
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;
    void HandleCommandEdit(std::unique_ptr<Entity> entity, const FormItem* item);

    void ShowPage();
    void AddLogLine(const std::string& source, const std::string& text);
    void ClearComLog();
    void SaveComLog();
    void LoadComLog();
    void ShowCommandConsole();
    void SendConsoleCommand();
    void SwitchDeviceMode(EDeviceMode mode, const char* title);
    void ReadLogBook(const char* book, const char* title);
    void ClearAllLogBooks();
    // The text an error answer puts in the XML view instead of an answer.
    static std::string ErrorViewText(const ErrorFrame& frame);
    // Whether a log book answer holds no entry (an unreadable one counts
    // as not empty and is shown as it came).
    static bool IsEmptyLogBook(const std::string& log);

    LogIf* m_log = nullptr;          // not owned
    InfoIf* m_info = nullptr;        // not owned
    XmlViewIf* m_xmlView = nullptr;  // not owned
    int m_maxLines = kDefaultMaxLines;
    std::string m_logExtension;
    MLString m_logFilter;
    bool m_logCollapsed = false;
    std::string m_consoleKeyword = kDefaultConsoleKeyword;
    MLString m_status;
    bool m_connected = false;
    bool m_remote = false;
    bool m_inTransaction = false;  // from a transaction's begin to its end
    std::string m_commandText;
    int m_page = PageLog;
    bool m_consoleEnabled = false;
    bool m_clearAllPending = false;  // the next command answer is the clear-all's
    TrafficMask m_sentMask;
    TrafficMask m_receivedMask;
};
