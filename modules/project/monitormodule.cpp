/*
 * Turns what the device console reports into log lines, status texts and log book pages, and runs
 * the tasks for the log, the command console and the modem's log books. The console's callbacks
 * and the framework's stubs post messages, and Dispatch takes them up one by one to call the
 * handlers, which share the connection state, the status text, the page and the traffic masks. A
 * task that talks to the device first calls Begin and gives up if that fails. The result then
 * comes back as a message of its own, whose handler calls End and picks the page to show.
 */
#include "modules/project/monitormodule.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/infoif.h"
#include "framework/logif.h"
#include "framework/optionreader.h"
#include "framework/xmlviewif.h"
#include "platform/files.h"

namespace {

using ModemLinesCall = Call<MonitorModule::IdModemLines, std::string>;
using ActivateCall = Call<MonitorModule::IdActivate>;
using DeactivateCall = Call<MonitorModule::IdDeactivate>;
using TaskCall = Call<MonitorModule::IdTask, std::string, std::string>;
using ConnectedCall = Call<MonitorModule::IdConnected, bool, std::string>;
using DisconnectedCall = Call<MonitorModule::IdDisconnected>;
using TrafficCall = Call<MonitorModule::IdTraffic, bool, std::string>;
using TransactionBeginCall = Call<MonitorModule::IdTransactionBegin, MLString>;
using TransactionEndCall = Call<MonitorModule::IdTransactionEnd>;
using TransactionConflictCall = Call<MonitorModule::IdTransactionConflict, MLString, MLString>;
using AnswerTimerStartedCall = Call<MonitorModule::IdAnswerTimerStarted, int>;
using AnswerTimerStoppedCall = Call<MonitorModule::IdAnswerTimerStopped>;
using TransactionTimeoutCall = Call<MonitorModule::IdTransactionTimeout>;
using TransactionAbortedCall = Call<MonitorModule::IdTransactionAborted>;
using DeviceErrorCall = Call<MonitorModule::IdDeviceError, ErrorFrame>;
using ConsoleErrorCall = Call<MonitorModule::IdConsoleError, ErrorFrame>;
using EntityChangedCall = Call<MonitorModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using FailureCall = Call<MonitorModule::IdFailure>;
using ConnectFailedCall = Call<MonitorModule::IdConnectFailed, std::string, std::string>;
using PublicObjectCall = Call<MonitorModule::IdPublicObject, std::string, PublicObject*>;

constexpr const char* kCrLf = "\r\n";
constexpr const char* kVersionLine = " 2.1.0.142\r\n";

constexpr const char* kCommandForm = "CmdConsoleForm";
constexpr const char* kCommandEdit = "CmdConsoleEdit";
// This name serves twice, as the id of the form shown on the settings page and as the id of the
// task that opens it.
constexpr const char* kLogBookSettingsForm = "ModemLogBookSettings";

// The tasks that need a link to the device.
constexpr const char* kDeviceTasks[] = {
    "CmdConsoleForm",
    "ModemLogBookShowLogin",
    "ModemLogBookShowEvents",
    "ModemLogBookShowJobReport",
    "ModemLogBookShowIncomingMessage",
    "ModemLogBookShowIncomingCall",
    "ModemLogBookClearAll",
};

// The transaction titles of the module:
// text key: Transaction.LoadComLog
// text key: Transaction.ConsoleCommand
// text key: Transaction.Switch2Modem
// text key: Transaction.Switch2Zuxml
// text key: Transaction.ModemLogBookShowLogin
// text key: Transaction.ModemLogBookShowEvents
// text key: Transaction.ModemLogBookShowJobReport
// text key: Transaction.ModemLogBookShowIncomingMessage
// text key: Transaction.ModemLogBookShowIncomingCall
// text key: Transaction.ModemLogBookClearAll

// The log book tasks: task id, log book, transaction title.
struct LogBookTask {
    const char* task;
    // The name handed to ReadLogAll; it need not match the task's wording: the task for incoming
    // calls reads "FailedIncomingCall".
    const char* book;
    // A text key handed to Begin, not the finished text.
    const char* title;
};
// The task routes keep references to these entries, so the table must have static storage; a local
// table would leave the routes dangling once AddOwnTaskRoutes returns.
constexpr LogBookTask kLogBookTasks[] = {
    {"ModemLogBookShowLogin", "Login", "Transaction.ModemLogBookShowLogin"},
    {"ModemLogBookShowEvents", "Event", "Transaction.ModemLogBookShowEvents"},
    {"ModemLogBookShowJobReport", "JobReport", "Transaction.ModemLogBookShowJobReport"},
    {"ModemLogBookShowIncomingMessage", "IncomingMessage", "Transaction.ModemLogBookShowIncomingMessage"},
    {"ModemLogBookShowIncomingCall", "FailedIncomingCall", "Transaction.ModemLogBookShowIncomingCall"},
};

}  // namespace

// The base posts the console's results under the four ids given here. Dispatch has no case for
// them, so they pass through its default branch back to the base, which leads to the overridden
// steps such as HandleLogRead.
MonitorModule::MonitorModule()
    : ConsoleUserModule({
        .transactionFailed = IdTransactionFailed,
        .switched = IdSwitched,
        .logRead = IdLogRead,
        .otherAnswer = IdOtherAnswer,
    })
{
    AddOwnTaskRoutes();
}

MonitorModule::~MonitorModule() = default;

// ---------------------------------------------------------------- stubs

int MonitorModule::Activate() { return ActivateCall::Post(this); }
int MonitorModule::Deactivate() { return DeactivateCall::Post(this); }
int MonitorModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int MonitorModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The message takes over the entity, but the item travels as a bare pointer and must still
    // exist when Dispatch gets to it.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int MonitorModule::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return PublicObjectCall::Post(this, name, object);
}

void MonitorModule::OnModemLines(std::string text) { ModemLinesCall::Post(this, std::move(text)); }
void MonitorModule::OnConnected(bool remote, std::string description)
{
    ConnectedCall::Post(this, remote, std::move(description));
}
void MonitorModule::OnDisconnected() { DisconnectedCall::Post(this); }
void MonitorModule::OnTraffic(bool received, std::string bytes) { TrafficCall::Post(this, received, std::move(bytes)); }
void MonitorModule::OnTransactionBegin(MLString title) { TransactionBeginCall::Post(this, std::move(title)); }
void MonitorModule::OnTransactionEnd() { TransactionEndCall::Post(this); }
void MonitorModule::OnTransactionConflict(MLString holder, MLString asker)
{
    TransactionConflictCall::Post(this, std::move(holder), std::move(asker));
}
void MonitorModule::OnTransactionTimeout() { TransactionTimeoutCall::Post(this); }
void MonitorModule::OnAnswerTimerStarted(int ms) { AnswerTimerStartedCall::Post(this, ms); }
void MonitorModule::OnAnswerTimerStopped() { AnswerTimerStoppedCall::Post(this); }
void MonitorModule::OnTransactionAborted() { TransactionAbortedCall::Post(this); }
void MonitorModule::OnDeviceError(ErrorFrame frame) { DeviceErrorCall::Post(this, std::move(frame)); }
void MonitorModule::OnConsoleError(ErrorFrame frame) { ConsoleErrorCall::Post(this, std::move(frame)); }
void MonitorModule::OnConnectFailed(std::string address, std::string reason)
{
    ConnectFailedCall::Post(this, std::move(address), std::move(reason));
}
void MonitorModule::OnFailure() { FailureCall::Post(this); }

// ---------------------------------------------------------------- dispatch

int MonitorModule::Dispatch(MsgBase* msg)
{
    // Each case finishes its message before the next one is taken, so the handlers can use the
    // members without locks. Forward passes the message's arguments to a method, Unpack passes
    // them to a lambda.
    switch (msg->GetId()) {
    // Modem lines are taken off the queue and dropped here; they add nothing to the log.
    case ModemLinesCall::Id:
        return 0;
    case ActivateCall::Id:
        m_active = true;
        ShowPage();
        return 0;
    case DeactivateCall::Id:
        // m_page is left alone, so the next activation comes back to the page that was shown last.
        m_active = false;
        if (m_view)
            m_view->ActivateModule(nullptr);
        return 0;
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &MonitorModule::RouteTask);
    case ConnectedCall::Id:
        return ConnectedCall::Unpack(
            msg, [&](bool remote, const std::string& description) { HandleConnected(remote, description); });
    case DisconnectedCall::Id:
        HandleDisconnected();
        return 0;
    case TrafficCall::Id:
        return TrafficCall::Unpack(msg,
                                   [&](bool received, const std::string& bytes) { HandleTraffic(received, bytes); });
    case TransactionBeginCall::Id:
        return TransactionBeginCall::Unpack(msg, [&](const MLString& title) { HandleTransactionBegin(title); });
    case TransactionEndCall::Id:
        HandleTransactionEnd();
        return 0;
    case TransactionConflictCall::Id:
        PostMessageBox("TransactionConflict", MsgBoxIconWarning, MsgBoxOkResult);
        return 0;
    case AnswerTimerStartedCall::Id:
        return AnswerTimerStartedCall::Unpack(msg, [&](int ms) {
            if (m_info)
                m_info->StepProgress(ms);
        });
    case AnswerTimerStoppedCall::Id:
        if (m_info)
            m_info->StopProgress();
        return 0;
    // A timeout and an abort write their line and stop the progress, but m_inTransaction stays set
    // until HandleTransactionEnd clears it.
    case TransactionTimeoutCall::Id:
        HandleTransactionStopped("MonitorModule.TimeoutTransaction");  // text key: MonitorModule.TimeoutTransaction
        return 0;
    case TransactionAbortedCall::Id:
        HandleTransactionStopped("MonitorModule.TransactionAborted");  // text key: MonitorModule.TransactionAborted
        return 0;
    case DeviceErrorCall::Id:
        return DeviceErrorCall::Unpack(msg, [&](const ErrorFrame& frame) { HandleDeviceError(frame); });
    case ConsoleErrorCall::Id:
        return ConsoleErrorCall::Forward(msg, this, &MonitorModule::HandleConsoleError);
    case EntityChangedCall::Id:
        return EntityChangedCall::Forward(msg, this, &MonitorModule::HandleCommandEdit);
    case ConnectFailedCall::Id:
        // With a reason the line reads as text, blank, address, colon, blank, reason; with an
        // empty reason it ends after the address, without the colon.
        return ConnectFailedCall::Unpack(msg, [&](const std::string& address, const std::string& reason) {
            // text key: MonitorModule.ConnectFailed
            AddLogLine("LOG",
                       MLString("MonitorModule.ConnectFailed").ToString() + " " + address
                           + (reason.empty() ? std::string() : ": " + reason) + kCrLf);
        });
    case FailureCall::Id:
        AddLogLine("LOG", MLString("MonitorModule.Failure").Text(kCrLf));  // text key: MonitorModule.Failure
        return 0;
    case PublicObjectCall::Id:
        return PublicObjectCall::Unpack(
            msg, [&](const std::string& name, PublicObject* object) { HandlePublicObject(name, object); });
    // Ids unknown here belong to the base classes, among them the four results named in the
    // constructor.
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int MonitorModule::ReadModuleDef(xmlistream& reader)
{
    // The base reads its part first; the options are then looked up below the element at the
    // reader's cursor, and a missing element gives the option reader a null node.
    ModuleThread::ReadModuleDef(reader);

    const xmltag* element = reader.GetCursor();
    OptionReader options(element ? element->FindChild("Options") : nullptr, "MonitorModule");
    options.Child("Log")
        .Int("MaxLines", m_maxLines)
        .Text("Extension", m_logExtension)
        .Key("Filter", m_logFilter)
        .Bool("Collapsed", m_logCollapsed);
    // The command console's keyword is a setting of the installation; without
    // one the console opens to the program's own keyword.
    options.Child("CmdConsole").Text("Keyword", m_consoleKeyword);
    // An empty keyword must not survive: HandleCommandEdit compares it with the whole edit text,
    // so merely emptying the edit would switch the console on.
    if (m_consoleKeyword.empty())
        m_consoleKeyword = kDefaultConsoleKeyword;

    ReadFormsAndTasks(reader);
    return 0;
}

int MonitorModule::HandleStartUI()
{
    // The base's result is kept and returned at the end; without a view the start stops here with
    // 1, and the info bar, log and XML view pointers are not fetched.
    int r = ProjectUser::HandleStartUI();
    if (m_view == nullptr)
        return 1;
    // The view fills a local pointer that starts as null, so m_info is null if there is no info
    // bar. That is why the handlers test m_info before each use, and AddLogLine does the same for
    // m_log.
    InfoIf* info = nullptr;
    m_view->GetInfoBar(info);
    m_info = info;
    LogIf* log = nullptr;
    m_view->CreateLogWindow(log);
    m_log = log;
    if (m_log) {
        m_log->SetMaxLines(m_maxLines);
        m_log->SetLevel(m_logCollapsed ? 1 : 0);
        // The source names must match the first argument of AddLogLine: "LOG" for the module's own
        // lines, "ERR" for device errors, "IN" for received and "OUT" for sent bytes.
        m_log->SetSourceColor("LOG", 9, 0, 0, 0);
        m_log->SetSourceColors("ERR", 1, 255, 255, 0, 255, 0, 0);
        m_log->SetSourceColor("IN", 0, 0, 0, 208);
        m_log->SetSourceColor("OUT", 0, 0, 208, 0);
    }
    AddLogLine("LOG",
               MLString("MonitorModule.StartMessage").Text(kVersionLine));  // text key: MonitorModule.StartMessage
    // m_status holds the text for the link itself. A transaction's title covers it in the info
    // bar, and HandleTransactionEnd puts it back.
    m_status = MLString("MonitorModule.Disconnected");                      // text key: MonitorModule.Disconnected
    XmlViewIf* xmlView = nullptr;
    m_view->CreateXmlViewWnd(xmlView);
    m_xmlView = xmlView;
    return r;
}

// From here on the console reports to this module through the On... stubs, which only post, so the
// console does not wait for the handlers.
void MonitorModule::HandleConsole(ZuvoConsoleIf* console) { console->SetMonitor(this); }

// ---------------------------------------------------------------- pages and tasks

void MonitorModule::ShowPage()
{
    if (m_view == nullptr)
        return;
    // Handlers also call this method while the module is not active; the task window and the
    // module icon are then left as they are, but the page itself is still handed to the view.
    if (m_active) {
        m_view->ShowTasks(GetId(), m_taskWindow);
        m_view->SelectModuleIcon(GetId());
    }
    switch (m_page) {
    case PageLog:
        m_view->ShowLog(0, m_log);
        break;
    case PageLogBook:
        m_view->ShowXmlView(0, m_xmlView);
        break;
    case PageLogBookSettings:
        m_view->ShowForm(m_forms.GetForm(kLogBookSettingsForm));
        break;
    default:
        break;
    }
    // Done after the switch so that the task states fit the link state whichever page is shown.
    UpdateTasks();
}

int MonitorModule::UpdateTasks()
{
    // The states follow m_connected, so HandleConnected and HandleDisconnected must set it before
    // they call UpdateTasks.
    for (const char* task : kDeviceTasks)
        SetTaskState(task, m_connected);
    return UIModuleThread::UpdateTasks();
}

void MonitorModule::AddOwnTaskRoutes()
{
    // Leaving the command form and asking for the log are the same step, so both tasks share this
    // route.
    auto showLog = [this](const std::string&) {
        m_page = PageLog;
        ShowPage();
    };
    AddTaskRoutes({
        {"ClearComLog", [this](const std::string&) { ClearComLog(); }},
        {"PrintComLog",
         [this](const std::string&) {
             MessageBox("WorkingArea", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
         }},
        {"SaveComLog", [this](const std::string&) { SaveComLog(); }},
        {"LoadComLog", [this](const std::string&) { LoadComLog(); }},
        {"ShowComLog", showLog},
        {"CmdConsoleAbort", showLog},
        {"CmdConsoleForm", [this](const std::string&) { ShowCommandConsole(); }},
        {"CmdConsoleSend", [this](const std::string&) { SendConsoleCommand(); }},
        {"CmdConsoleModemMode",
         [this](const std::string&) { SwitchDeviceMode(DEVICEMODE_MODEM, "Transaction.Switch2Modem"); }},
        {"CmdConsoleZuxmlMode",
         [this](const std::string&) { SwitchDeviceMode(DEVICEMODE_ZUXML, "Transaction.Switch2Zuxml"); }},
        {"ModemLogBookSettings",
         [this](const std::string&) {
             m_page = PageLogBookSettings;
             ShowPage();
         }},
        {"ModemLogBookClearAll", [this](const std::string&) { ClearAllLogBooks(); }},
    });
    // The reference in the capture stays valid because kLogBookTasks is static; the captured
    // pointer to the module ties the routes to its lifetime.
    for (const LogBookTask& entry : kLogBookTasks)
        AddTaskRoutes({{entry.task, [this, &entry](const std::string&) { ReadLogBook(entry.book, entry.title); }}});
}

void MonitorModule::ClearComLog()
{
    const int answer = MessageBox("ClearComLog", MsgBoxYesNo, MsgBoxOkResult);
    // Both "no" and a cancelled box keep the log; every other answer clears it.
    if (answer == AnswerNo || answer == MsgBoxCancelResult)
        return;
    if (m_log)
        m_log->Clear();
}

void MonitorModule::SaveComLog()
{
    if (m_view == nullptr)
        return;
    bool ok = false;
    std::string path;
    m_view->FileSaveDialog(m_logExtension, m_logFilter, ok, path);
    if (!ok)
        return;
    if (m_log == nullptr)
        return;
    // The log goes to a new file that replaces the old one only once all of
    // it is on the disk: a full disk keeps the old file, and the user hears
    // of it.
    std::ostringstream text;
    std::string reason;
    // The order matters: the file is replaced only if the log reported success and the text stream
    // is still good, so an incomplete text cannot overwrite an earlier file. A failure at any of
    // the three steps leads to the same message.
    if (m_log->Save(text) != 0 || !text || platform::ReplaceFileContents(path, text.str(), reason) != 0)
        MessageBox("ComLogSaveFailed", MsgBoxIconError, MsgBoxOkResult);
}

void MonitorModule::LoadComLog()
{
    if (m_view == nullptr)
        return;
    // Without a console there is no transaction to ask for, and a saved log can still be opened.
    // With one, a refused Begin leaves before the dialog appears.
    if (m_console && !Begin("Transaction.LoadComLog"))
        return;
    bool ok = false;
    std::string path;
    m_view->FileOpenDialog(m_logExtension, m_logFilter, ok, path);
    if (ok) {
        std::ifstream in(path);
        if (in.is_open() && m_log)
            m_log->Load(in);
        // Marks the module as active so that ShowPage also brings up its task window and icon.
        m_active = true;
        ShowPage();
    }
    // Reached after a cancelled dialog and after a file that did not open as well, so the
    // transaction does not stay held.
    End();
}

void MonitorModule::ShowCommandConsole()
{
    // Find must have succeeded before the subtitle is set below, because its result is
    // dereferenced there without another test.
    if (m_forms.Find(kCommandForm) == nullptr || m_forms.Select(kCommandForm) != 0)
        return;
    FormIf* form = m_forms.GetForm(kCommandForm);
    // m_page is not changed for the command form, so the next ShowPage takes the user back to one
    // of the regular pages.
    if (m_view)
        m_view->ShowForm(form);
    if (form)
        form->FocusFirstItem();
    SetSubtitle(m_forms.Find(kCommandForm)->form.Name);
}

// Sends the edit's text as one command. It needs the console switched on by the keyword and a
// transaction; HandleOtherAnswer or HandleTransactionFailed ends that transaction later, not this
// method.
void MonitorModule::SendConsoleCommand()
{
    if (!m_consoleEnabled) {
        MessageBox("ConsoleNotEnabled", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
        return;
    }
    if (!Begin("Transaction.ConsoleCommand"))
        return;
    // The edit holds no line end, so one is added: "abc" goes out as the five bytes "abc",
    // carriage return and line feed.
    m_console->SendCommand(m_commandText + kCrLf);
    m_page = PageLog;
    ShowPage();
}

// Works like SendConsoleCommand, with the same keyword condition, but the transaction ends in
// HandleSwitched, or in HandleTransactionFailed if it fails.
void MonitorModule::SwitchDeviceMode(EDeviceMode mode, const char* title)
{
    if (!m_consoleEnabled) {
        MessageBox("ConsoleNotEnabled", MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
        return;
    }
    if (!Begin(title))
        return;
    m_console->SwitchMode(mode);
    m_page = PageLog;
    ShowPage();
}

// Only starts the reading. The page changes when the answer arrives in HandleLogRead, and until
// then the user keeps the current one.
void MonitorModule::ReadLogBook(const char* book, const char* title)
{
    if (!Begin(title))
        return;
    m_console->ReadLogAll(book);
}

void MonitorModule::ClearAllLogBooks()
{
    // The device's log books are gone for good: the question is always asked.
    const int answer = MessageBox("ModemLogBookClearAll", MsgBoxYesNo | MsgBoxNoChoice, MsgBoxOkResult);
    if (answer == AnswerNo || answer == MsgBoxCancelResult)
        return;
    if (!Begin("Transaction.ModemLogBookClearAll"))
        return;
    // Set after Begin has succeeded and before the command goes out: a refused Begin leaves no
    // stale flag, and HandleOtherAnswer can tell this answer from that of a typed command.
    m_clearAllPending = true;
    m_console->SendCommand(kClearAllCommand);
}

// ---------------------------------------------------------------- console notifications

void MonitorModule::AddLogLine(const std::string& source, const std::string& text)
{
    // The text must bring its own line end, because the log continues an open line with the next
    // text of the same source.
    if (m_log)
        m_log->AddLine(source, text);
}

void MonitorModule::HandleConnected(bool remote, const std::string& description)
{
    // Comes first so that bytes still held from before the connection are logged ahead of the line
    // that announces it.
    ResetMasks();
    if (!description.empty())
        AddLogLine("LOG", description + kCrLf);
    m_status = MLString(remote ? "MonitorModule.RemoteConnected" : "MonitorModule.Connected");
    // text key: MonitorModule.RemoteConnected
    // text key: MonitorModule.Connected
    m_connected = true;
    m_remote = remote;
    if (m_info)
        m_info->SetStatus(m_status, false, m_connected, m_remote);
    UpdateTasks();
}

void MonitorModule::HandleDisconnected()
{
    ResetMasks();
    // A link that goes while no transaction runs was not closed by the
    // user (who disconnects in a transaction): the log says it was lost.
    if (m_connected && !m_inTransaction)
        AddLogLine("LOG", MLString("MonitorModule.LinkLost").Text(kCrLf));  // text key: MonitorModule.LinkLost
    m_status = MLString("MonitorModule.Disconnected");
    // Cleared only after the lost-link test above, which needs the old value. A second disconnect
    // message then finds it false and logs no further loss.
    m_connected = false;
    m_remote = false;
    if (m_info)
        m_info->SetStatus(m_status, false, false, false);
    UpdateTasks();
}

void MonitorModule::HandleTraffic(bool received, const std::string& bytes)
{
    // Only the log's copy is masked: secrets reach neither the log window nor
    // its saved and live files.  A block the mask holds back entirely shows
    // with the next one.
    const std::string shown = (received ? m_receivedMask : m_sentMask).Feed(bytes);
    // Nothing is logged when a block with bytes is held back entirely, but an empty block still
    // passes as an empty text. Each direction has its own mask, so a tag split over two received
    // blocks is not broken up by sent bytes in between.
    if (!shown.empty() || bytes.empty())
        AddLogLine(received ? "IN" : "OUT", shown);
}

// Called at each connect, disconnect, transaction begin and transaction end, before the line that
// marks the event, so held bytes appear on the right side of that line.
void MonitorModule::ResetMasks()
{
    // What a mask still holds is the start of a tag that never ended: shown,
    // not lost.
    const std::string sent = m_sentMask.Reset();
    if (!sent.empty())
        AddLogLine("OUT", sent);
    const std::string received = m_receivedMask.Reset();
    if (!received.empty())
        AddLogLine("IN", received);
}

void MonitorModule::HandleTransactionBegin(const MLString& title)
{
    ResetMasks();
    // While this is set, HandleDisconnected takes the end of the link as wanted and logs no loss.
    m_inTransaction = true;
    if (m_info)
        m_info->SetStatus(title, true, m_connected, m_remote);
    // The title is a line of its own: left open, the log would run the next
    // line of the same source (the end of a transaction without traffic, a
    // failed connect) into it.
    std::string line = title.Text(kCrLf);
    // "Load" ends in "ad" and gets a line end; a title that already has one stays as it is. The
    // size test must come first, since for a text of one character size minus 2 would wrap to a
    // huge position and compare would throw.
    if (line.size() < 2 || line.compare(line.size() - 2, 2, kCrLf) != 0)
        line += kCrLf;
    AddLogLine("LOG", line);
}

void MonitorModule::HandleTransactionEnd()
{
    ResetMasks();
    m_inTransaction = false;
    if (m_info) {
        m_info->StopProgress();
        // Shows m_status rather than the text from before the transaction: a connect or disconnect
        // that ran inside it has already changed m_status.
        m_info->SetStatus(m_status, false, m_connected, m_remote);
    }
    AddLogLine("LOG", MLString("MonitorModule.EndTransaction").Text(kCrLf));  // text key: MonitorModule.EndTransaction
}

void MonitorModule::HandleTransactionStopped(const char* textKey)
{
    AddLogLine("LOG", MLString(textKey).Text(kCrLf));
    if (m_info) {
        m_info->SetStatus(m_status, false, m_connected, m_remote);
        m_info->StopProgress();
    }
}

void MonitorModule::HandleDeviceError(const ErrorFrame& frame)
{
    // The frame may quote what went over the line, so it goes through the same masking as the
    // traffic.
    AddLogLine("ERR", TrafficMask::MaskText(frame.ToText()));
}

void MonitorModule::HandleConsoleError(const ErrorFrame& frame)
{
    // An unreadable answer is quoted in the frame: masked like the traffic.
    AddLogLine("LOG",
               "Nalo-Error:" + LookupErrorText(frame.ErrNo) + kCrLf + TrafficMask::MaskText(frame.ToText()) + kCrLf);
}

// Builds what the XML view shows in place of a log book: the looked-up text of the error number,
// then the frame's own text on the next line, masked.
std::string MonitorModule::ErrorViewText(const ErrorFrame& frame)
{
    return LookupErrorText(frame.ErrNo) + kCrLf + TrafficMask::MaskText(frame.ToText());
}

// The transaction ends whether or not the switch worked; the frame is not looked at.
void MonitorModule::HandleSwitched(const ErrorFrame&) { End(); }

// Judges the first element below the root, taken to be the book. Text and other nodes around it
// are skipped. A book holding just blanks counts as empty, and one with a single child element
// does not.
bool MonitorModule::IsEmptyLogBook(const std::string& log)
{
    try {
        const xmlistream answer(log);
        for (const xmltag* book : answer.GetRoot()->Children()) {
            if (book == nullptr || book->GetKind() != xmltag_def::KindElem)
                continue;
            for (const xmltag* entry : book->Children())
                if (entry && entry->GetKind() == xmltag_def::KindElem)
                    return false;
            return true;
        }
    } catch (const xmlexception&) {
    }
    // An answer whose root holds no element at all also ends up here, so it is shown rather than
    // called an empty book.
    return false;  // unreadable: shown as it came
}

void MonitorModule::HandleLogRead(const std::string& log, const ErrorFrame& frame)
{
    End();
    // A refused request has no log book to show: the view tells why instead
    // of showing an empty book; a book without entries says so instead of
    // showing the bare answer.
    std::string shown = log;
    // The error number is tested before the content, so a refusal is not reported as an empty log
    // book.
    if (frame.ErrNo != 0)
        shown = ErrorViewText(frame);
    else if (IsEmptyLogBook(log))
        shown = MLString("MonitorModule.LogBookEmpty").Text(kCrLf);
    if (m_xmlView)
        m_xmlView->Show(shown);
    m_page = PageLogBook;
    ShowPage();
}

void MonitorModule::HandleOtherAnswer(const std::string&, const ErrorFrame& frame)
{
    End();
    // The flag is copied and cleared before the branches, because the early return below would
    // otherwise leave it set for the answer to the next command.
    const bool clearAll = m_clearAllPending;
    m_clearAllPending = false;
    if (clearAll && frame.ErrNo != 0) {
        // The device kept its log books: show why, not an empty view.
        if (m_xmlView)
            m_xmlView->Show(ErrorViewText(frame));
        m_page = PageLogBook;
        ShowPage();
        return;
    }
    // A log book read earlier may no longer match the device after a command, so the view is
    // emptied before the log is shown.
    if (m_xmlView)
        m_xmlView->Show(std::string());
    m_page = PageLog;
    ShowPage();
}

void MonitorModule::HandleTransactionFailed(const MLString&, const ErrorFrame&)
{
    // No answer will take this flag back after a failure. Left set, it would make a later
    // command's error look like a failed clearing of the log books.
    m_clearAllPending = false;
    End();
    m_page = PageLog;
    ShowPage();
}

// ---------------------------------------------------------------- the command console

void MonitorModule::HandleCommandEdit(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The change of any form item arrives here, so the command text is taken over only for the
    // command edit. This must happen before the entity is moved on to the base below.
    if (entity && item && item->Id == kCommandEdit) {
        m_commandText = entity->GetProperty(kCommandEdit).GetValue();
        // The whole text must equal the keyword; with the console already on, the same text is
        // kept as an ordinary command.
        if (!m_consoleEnabled && m_commandText == m_consoleKeyword) {
            m_consoleEnabled = true;
            MessageBox("ConsoleEnabled", MsgBoxIconInformation, MsgBoxOkResult);
            // The keyword is no command: the edit is emptied, and the form's
            // report of that empties the command text.
            if (FormIf* form = m_forms.GetForm(kCommandForm)) {
                form->SetItemText(kCommandEdit, "");
                form->UpdateLayout();
            }
        }
    }
    // The base gets every change, including those of the command edit, and takes over the entity;
    // it must not be used here afterwards.
    UIModuleThread::HandleEntityChanged(std::move(entity), item);
}
