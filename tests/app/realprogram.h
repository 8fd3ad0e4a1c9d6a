// The real program for tests that walk it as a user does: the application
// object started as main starts it (offscreen, fresh user settings in a
// temporary folder, the built-in bundle, the program folder's nalo.ini,
// options.xml and templates), the simulated device `nalo-devsim` as its
// device, and the dialogs answered by the test.
//
// A test file derives its fixture from RealProgramTest and writes its steps
// with the helpers below. The helpers of "what the user does" act on the
// real widgets the way a user does: a click into a form item and keys typed
// into it, a drop-down opened by a click and its entry chosen by keys, a
// click on a check box, a right click for the macro menu of an edit, a
// click on a task of the task pane (OK and Cancel among them), a click on a
// module's icon in the switch bar. Every wait is bounded; a test carries
// its own TestWatchdog (tests/support/watchdog.h) around the whole walk.
//
// With NALO_SCREENSHOTS=DIR, Shot(name) leaves a picture of the main
// window in DIR, named after the fixture's picture prefix and a running
// number.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QString>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/naloapp.h"
#include "app/zuxmldoc.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "platform/settingsstore.h"
#include "shell/mainview.h"
#include "tests/support/tempdir.h"

class FormItemComboBox;
class FormItemEdit;
class TaskBarControl;
struct TaskItem;

namespace realprogram {

// The module ids of the shipped bundle.
constexpr int kProjectModule = 1;
constexpr int kAddressBookModule = 2;
constexpr int kAlarmModule = 3;
constexpr int kEventModule = 4;
constexpr int kDeviceSettingsModule = 5;
constexpr int kMessageModule = 6;
constexpr int kMonitorModule = 7;
constexpr int kPlcModule = 8;
constexpr int kVariableModule = 9;
constexpr int kSwitchingModule = 10;
constexpr int kConnectionsModule = 12;

// Runs the GUI thread's events until cond holds; false when limit ran out.
template <class Cond>
bool Pump(Cond cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the GUI thread's events for that long (the program's own timers and
// the modules' posted calls go on meanwhile).
inline void Settle(std::chrono::milliseconds time)
{
    Pump([] { return false; }, time);
}

// Waits for an answer from a module's thread while the GUI thread goes on
// with its events: the module may call a window (and wait for it) before it
// comes to the question, so blocking here would hold both until the time
// runs out.
template <class T>
bool PumpUntilReady(const std::future<T>& answer, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return Pump([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
}

std::string ReadFile(const std::filesystem::path& path);

// The simulated device as a user starts it: the program `nalo-devsim`,
// whose first lines name its pseudo-terminal and its TCP address. The
// extra arguments go after "--tcp 127.0.0.1:0 --state FILE" (the identity
// options of `nalo-devsim --help`, say "--product" and a product name).
class DevSim {
public:
    bool Start(const std::filesystem::path& stateFile, const std::vector<std::string>& extra = {});
    // Ends the process (SIGTERM: it writes its state file first) and waits
    // for it.
    void Stop(int signal = SIGTERM);
    ~DevSim() { Stop(); }

    const std::string& Pty() const { return m_pty; }
    const std::string& TcpHost() const { return m_tcpHost; }
    const std::string& TcpPort() const { return m_tcpPort; }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    std::string m_pty;
    std::string m_tcpHost;
    std::string m_tcpPort;
};

// The dialogs a user answers: message boxes by key (else their default
// answer), the file dialogs with the path the test chose for the next one
// (none: the dialog is cancelled), the options dialog with a language.
// Every box shown is recorded by its key.
class UserDialogs : public ViewServicesIf {
public:
    int MessageBox(QWidget*, const std::string& key, unsigned, int defaultAnswer) override;
    int MessageBoxWithCaption(QWidget*, const std::string& key, const std::string&, unsigned) override;
    bool FileDialog(QWidget*, bool save, const std::string&, const std::string&, std::string& path) override;
    bool EditValue(QWidget*, long long, long long, std::string&) override { return false; }
    // The options dialog confirmed with the language languageOnOk (empty:
    // no change), as its OK button stores and applies it.
    bool Options(QWidget*, bool, Registry& settings, ZuvoConsoleIf*) override;
    bool ShellOpen(const std::string&) override { return true; }

    // The keys of the boxes shown so far, oldest first.
    std::vector<std::string> Boxes();
    // Whether a box of that key was shown; Forget() starts afresh.
    bool Shown(const std::string& key);
    void Forget();

    // Set these before the step that shows the dialog.
    std::map<std::string, int> answers;  // box key -> answer (IDYES 6, IDNO 7, IDOK 1, IDCANCEL 2)
    std::string nextPath;                // the next file dialog's choice
    std::string languageOnOk;
    std::vector<std::string> dialogs;  // "open PATH" / "save PATH" as asked

private:
    std::mutex m_lock;
    std::vector<std::string> m_boxes;
};

class RealProgramTest : public ::testing::Test {
protected:
    // picturePrefix names the review pictures of the fixture's tests.
    explicit RealProgramTest(std::string picturePrefix = "realprogram");

    void SetUp() override;
    void TearDown() override;

    // ------------------------------------------------------------ the program

    // Fresh user settings, except for what the test writes before the start.
    platform::IniSettingsStore& Store();
    // Starts the program as main does, with the test's settings and dialogs
    // (args: its command line without the program name); returns once every
    // module reported ready and the window has its size.
    void StartProgram(const std::vector<std::string>& args = {});
    void EndProgram();
    // Asks the program to close as its close button does and waits until it
    // has ended (the boxes on the way are answered by dialogs).
    void Quit();
    bool Ended() const { return ended_; }

    NaloMainView& View() { return *app_->View(); }
    ModuleManagerIf* Manager() { return app_->Document()->Manager(); }
    CNaloApp& App() { return *app_; }

    template <class T>
    T* Module(int id)
    {
        ModuleThread* module = nullptr;
        Manager()->GetModule(id, module);
        return dynamic_cast<T*>(module);
    }

    // What fn finds on the module's own thread ("<no module>", "<no
    // answer>" when it cannot ask or the module does not answer). The
    // module may wait for a window meanwhile: the GUI thread goes on.
    template <class M>
    std::string OnModule(int id, std::function<std::string(M&)> fn)
    {
        auto* module = Module<M>(id);
        if (module == nullptr)
            return "<no module>";
        auto done = std::make_shared<std::promise<std::string>>();
        std::future<std::string> result = done->get_future();
        module->RunOnThread([module, fn, done] { done->set_value(fn(*module)); });
        if (!PumpUntilReady(result))
            return "<no answer>";
        return result.get();
    }

    // The entries of the book bound to a form of the module, read on its
    // thread: key -> (item id -> value) of every present item; empty when
    // the form has no book or the module does not answer.
    using Entry = std::map<std::string, std::string>;
    std::map<std::string, Entry> BookOf(int moduleId, const std::string& formId);

    // Starts the simulator (stateFile_ its state file, dir_/device.xml
    // unless set) and gives its pseudo-terminal the serial port name
    // COM<kSimPort> in the user's settings; call before StartProgram.
    void StartDevice(const std::vector<std::string>& extra = {});

    // A review picture of the whole main window (NALO_SCREENSHOTS).
    void Shot(const std::string& name);
    bool TakingPictures() const { return !shots_.empty(); }

    // ------------------------------------------------------------ what the user sees

    // The task pane fills the column left of the module area and the
    // module's page the rest, between the top bars and the switch bar; no
    // other module window is visible.
    void ExpectModuleAreaFilled(const std::string& where);
    // Every text of the shown task pane and form is a text, not its key.
    void ExpectNoRawKeys(const std::string& where);

    FormWnd* ShownForm() { return dynamic_cast<FormWnd*>(View().CurrentModuleWindow()); }
    // The item's window of that type on the shown form (null without it).
    template <class W>
    W* ItemWindow(const std::string& itemId)
    {
        FormWnd* form = ShownForm();
        if (form == nullptr)
            return nullptr;
        FormItemRow* row = form->FindRow(itemId);
        if (row == nullptr)
            return nullptr;
        for (FormItemWndBase* window : row->Windows())
            if (auto* w = dynamic_cast<W*>(window))
                return w;
        return nullptr;
    }
    // Whether the shown form has that row present and not hidden.
    bool RowShown(const std::string& itemId);
    // The values a selection item of the shown form offers, in its order
    // (the empty value left out).
    std::vector<std::string> Offered(const std::string& itemId);
    // The first offered value that names something (not "" nor "None").
    std::string FirstChoice(const std::string& itemId);
    // The value an item of the shown form holds, as the form reads it.
    std::string ItemText(const std::string& itemId);

    bool Connected();
    // The communication log's lines ("SOURCE text"), oldest first.
    std::vector<std::string> LogLines();
    bool Logged(const std::string& line);
    size_t Count(const std::string& line);
    // The log and the boxes shown, for a failure's message.
    std::string Dump();

    // Waits until the line is quiet: no transaction shows as busy and the
    // log has grown by nothing for half a second. The modules read the
    // device on their own after a connect or a project load, and a task
    // begun meanwhile would meet a busy console.
    bool WaitUntilQuiet(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The log's line of a finished transaction, in the current language.
    static std::string FinishedLine();
    size_t Finished() { return Count(FinishedLine()); }
    // Waits until a transaction has finished after the log held `finished`
    // such lines, and the line is quiet again.
    bool WaitForTransaction(size_t finished, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // ------------------------------------------------------------ what the user does

    // A click on the module's icon in the switch bar (a module without an
    // icon there is reached as its tasks reach it: through the view).
    void ClickModule(int moduleId);
    // Shows a module without a click (the view's switch, as a task does).
    void SwitchTo(int moduleId);
    // A click on a task of the shown task pane. The module shows its pane
    // from its own thread, so the pane may come a little after the switch;
    // the task must be shown, enabled and inside the pane.
    void ClickTask(const std::string& taskId);
    // OK and Cancel of a form, clicked in the task pane.
    void PressOk() { ClickTask("Accept"); }
    void PressCancel() { ClickTask("Discard"); }
    // Whether the shown pane offers that task, enabled.
    bool TaskOffered(const std::string& taskId);
    // The tasks of the shown pane's groups (the Details rows left out).
    std::vector<std::string> PaneTasks();
    // Whether the shown module has a form open for editing (its pane offers OK).
    bool EditOpen() { return View().CurrentPaneOffers("Accept"); }
    // A new contact of that name, typed into the address book's form and
    // accepted with OK in the pane (the address book shown).
    void AddContact(const std::string& name);
    // The File menu's list of recent files once it holds an entry; null when
    // none comes.
    QMenu* RecentFilesMenu();

    // A click into an edit item of the shown form, all of its text selected
    // with Ctrl+A, and text typed over it key by key ("\n" is Return in a
    // multi-line edit). Then Tab leaves the item as a user goes on.
    void TypeInto(const std::string& itemId, const std::string& text);
    // Keys typed at the caret of the focused item, without selecting.
    void TypeKeys(const std::string& itemId, const std::string& text);
    // A click on a selection item opens its drop-down; the entry of that
    // value is reached with the arrow keys and taken with Return.
    void PickEntry(const std::string& itemId, const std::string& value);
    // The same for the entry that shows that text.
    void PickShownEntry(const std::string& itemId, const std::string& shown);
    // A click on a check box of the shown form.
    void ClickCheck(const std::string& itemId);
    // A right click into an edit item opens its menu; the macro is chosen
    // through its menu path (the shown texts, "|" between the levels) with
    // the arrow keys and Return. The caret stays where it was: the macro
    // goes there.
    void ChooseMacro(const std::string& itemId, const std::string& menuPath);
    // The shown texts of the edit item's menu, a line each, the levels of
    // a macro's path joined by "|" (for a failure's message).
    std::string MacroMenuTexts(const std::string& itemId);

    // A click on the row of that key in the shown list, or a double click
    // (the list's default task, the form of the entry).
    void ClickListRow(const std::string& key, bool twice = false);

    // Visits every module by its icon (or the view's switch), and in each
    // every task of its pane that names one of its forms, with a picture of
    // each (prefix pictures), then atEachForm when given. The forms of a
    // module are read on its thread.
    void VisitEveryModuleAndForm(const std::string& pictures, const std::function<void()>& atEachForm = {});
    // The ids of the module's forms, read on its thread.
    std::vector<std::string> FormIds(int moduleId);
    // The ids of the modules in the switch bar, in its order.
    std::vector<int> Modules();

    // The serial port the user's settings give the simulator's
    // pseudo-terminal (COM9; the connections form's value "9").
    static constexpr int kSimPort = 9;

    TempDir temp_{"nalo-real"};
    std::filesystem::path dir_;    // the program folder and the test's files
    std::filesystem::path shots_;  // empty: no pictures
    std::filesystem::path stateFile_;
    std::string picturePrefix_;
    int shot_ = 0;
    DevSim sim_;
    std::unique_ptr<platform::IniSettingsStore> store_;
    UserDialogs services_;
    std::unique_ptr<CNaloApp> app_;
    bool ended_ = false;

private:
    struct PaneTask {
        TaskBarControl* group = nullptr;
        TaskItem* item = nullptr;
    };
    PaneTask FindTask(const std::string& taskId);
    void GiveTheWindowBack();
    FormItemComboBox* WaitForBox(const std::string& itemId);
    void PickRow(const std::string& itemId, const std::function<bool(FormItemComboBox&, int)>& matches,
                 const std::string& what);
};

}  // namespace realprogram
