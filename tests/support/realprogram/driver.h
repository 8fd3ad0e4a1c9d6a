// The real program driven as a user drives it, without a test framework:
// the application object started as main starts it (offscreen, fresh user
// settings in a folder of the caller's, the built-in bundle, the program
// folder's nalo.ini, options.xml and templates), and the dialogs answered
// by the caller. The tests of the real program assert on it
// (tests/app/realprogram.h), the benchmark of projects measures with it
// (bench/project.cpp).
//
// The steps of "what the user does" act on the real widgets the way a user
// does: a click into a form item and keys typed into it, a drop-down opened
// by a click and its entry chosen by keys, a click on a check box, a right
// click for the macro menu of an edit, a click on a task of the task pane
// (OK and Cancel among them), a click on a module's icon in the switch bar,
// a click on a row of a list. Each answers with a Step: empty when it went
// as the user means it, else what went wrong. Every wait is bounded.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QString>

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
#include "tests/support/hangguard.h"

class FormItemComboBox;
class ModuleClassFactory;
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
// The limit, a guard against a hang, stands far above what a step takes on
// a loaded machine (a start of the test build beside busy loops takes 20 s
// and more).
template <class Cond>
bool Pump(Cond cond, std::chrono::milliseconds limit = kHangGuard)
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
bool PumpUntilReady(const std::future<T>& answer, std::chrono::milliseconds limit = kHangGuard)
{
    return Pump([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
}

std::string ReadFile(const std::filesystem::path& path);

// What a step came to: nothing to tell when it went as the user means it,
// else what went wrong. A fatal one stopped where it went wrong; one that
// is not did all it was asked, and only its outcome is not as meant.
struct [[nodiscard]] Step {
    std::string failure;
    bool fatal = true;

    explicit operator bool() const { return failure.empty(); }
    static Step Failed(std::string why, bool fatal = true) { return Step{std::move(why), fatal}; }
};

// The dialogs a user answers: message boxes by key (else their default
// answer), the file dialogs with the path chosen for the next one (none:
// the dialog is cancelled), the options dialog with a language. Every box
// shown is recorded by its key.
class UserDialogs : public ViewServicesIf {
public:
    int MessageBox(QWidget*, const std::string& key, unsigned, int defaultAnswer) override;
    int MessageBoxWithCaption(QWidget*, const std::string& key, const std::string&, unsigned) override;
    // Recorded as MessageBox records it, and its insert kept (Inserts).
    int MessageBoxWithInsert(QWidget* owner, const std::string& key, const std::string& insert, unsigned flags,
                             int defaultAnswer) override;
    bool FileDialog(QWidget*, bool save, const std::string&, const std::string&, std::string& path) override;
    bool EditValue(QWidget*, long long, long long, std::string&) override { return false; }
    // The options dialog confirmed with the language languageOnOk (empty:
    // no change), as its OK button stores and applies it.
    bool Options(QWidget*, bool, Registry& settings, ZuvoConsoleIf*) override;
    bool ShellOpen(const std::string&) override { return true; }

    // The keys of the boxes shown so far, oldest first.
    std::vector<std::string> Boxes();
    // "key: insert" of each box shown with an insert, oldest first.
    std::vector<std::string> Inserts();
    // Whether a box of that key was shown; Forget() starts afresh.
    bool Shown(const std::string& key);
    void Forget();

    // Set these before the step that shows the dialog.
    std::map<std::string, int> answers;  // box key -> answer (IDYES 6, IDNO 7, IDOK 1, IDCANCEL 2)
    std::string nextPath;                // the next file dialog's choice
    std::string languageOnOk;
    std::vector<std::string> dialogs;  // "open PATH" / "save PATH" as asked
    // Runs on the window thread as a box is shown, before it is answered
    // (set before the step that shows it).
    std::function<void(const std::string& key)> whenShown;

private:
    std::mutex m_lock;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_inserts;
};

class Driver {
public:
    Driver() = default;
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // ------------------------------------------------------------ the program

    // Makes dir the program folder (nalo.ini, options.xml and the templates
    // of the source tree) and dir/config the user's folder (the options
    // file the program keeps there): programs running at once share
    // nothing, and the user's own settings stay untouched.
    void MakeProgramFolder(const std::filesystem::path& dir);
    // Fresh user settings in the program folder, except for what the
    // caller writes before the start.
    platform::IniSettingsStore& Store();
    // Starts the program as main does, with these settings and dialogs
    // (args: its command line without the program name, a project file to
    // open among them), and returns at once: the modules come up while the
    // events run. false when the program does not come up.
    bool LaunchProgram(const std::vector<std::string>& args = {});
    // The window at the size the walks are made for.
    void FitWindow();
    // Launches the program and returns once every module reported ready
    // and the window has its size.
    Step StartProgram(const std::vector<std::string>& args = {});
    void EndProgram();
    bool Ended() const { return ended_; }
    // Every module reported ready and the view shows one of them.
    bool Started();
    // Started, with the file of that name open.
    bool Opened(const std::string& fileName);
    // The file is written and the window's title names it.
    bool SavedAs(const std::filesystem::path& path);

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

    // What fn finds on the module's own thread; none when there is no such
    // module, noAnswer when it does not answer in time. The module may wait
    // for a window meanwhile: the GUI thread goes on.
    template <class M, class R>
    R AskModule(int id, std::function<R(M&)> fn, R none, R noAnswer)
    {
        auto* module = Module<M>(id);
        if (module == nullptr)
            return none;
        auto done = std::make_shared<std::promise<R>>();
        std::future<R> result = done->get_future();
        module->RunOnThread([module, fn, done] { done->set_value(fn(*module)); });
        if (!PumpUntilReady(result))
            return noAnswer;
        return result.get();
    }
    // The same for a text: "<no module>", "<no answer>".
    template <class M>
    std::string OnModule(int id, std::function<std::string(M&)> fn)
    {
        return AskModule<M, std::string>(id, std::move(fn), "<no module>", "<no answer>");
    }

    // The entries of the book bound to a form of the module, read on its
    // thread: key -> (item id -> value) of every present item; empty when
    // the form has no book or the module does not answer.
    using Entry = std::map<std::string, std::string>;
    std::map<std::string, Entry> BookOf(int moduleId, const std::string& formId);
    // The module's invalid entries, read on its thread, a line each: the
    // form, the key and each invalid item with its value ("" when every
    // entry of its books is valid).
    std::string InvalidEntries(int moduleId);

    // ------------------------------------------------------------ what the user sees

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
    // Whether the shown list has a row of that key.
    bool ListShows(const std::string& key);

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
    bool WaitUntilQuiet(std::chrono::milliseconds limit = kHangGuard);
    // The log's line of a finished transaction, in the current language.
    static std::string FinishedLine();
    size_t Finished() { return Count(FinishedLine()); }
    // Waits until a transaction has finished after the log held `finished`
    // such lines, and the line is quiet again.
    bool WaitForTransaction(size_t finished, std::chrono::milliseconds limit = kHangGuard);

    // Whether the shown pane offers that task, enabled.
    bool TaskOffered(const std::string& taskId);
    // The tasks of the shown pane's groups (the Details rows left out).
    std::vector<std::string> PaneTasks();
    // Whether the shown module has a form open for editing (its pane offers OK).
    bool EditOpen() { return View().CurrentPaneOffers("Accept"); }
    // The File menu's list of recent files once it holds an entry; null when
    // none comes.
    QMenu* RecentFilesMenu();
    // The shown texts of the edit item's menu, a line each, the levels of
    // a macro's path joined by "|" (for a failure's message).
    std::string MacroMenuTexts(const std::string& itemId);
    // The ids of the module's forms, read on its thread.
    std::vector<std::string> FormIds(int moduleId);
    // The ids of the modules in the switch bar, in its order.
    std::vector<int> Modules();

    // ------------------------------------------------------------ what the user does

    // A click on the module's icon in the switch bar (a module without an
    // icon there is reached as its tasks reach it: through the view). It
    // is done when the module is shown with its task pane.
    Step ClickModule(int moduleId);
    // The switch to the module went through: the module is current, its
    // windows and task pane are on screen and the switch bar selects it.
    // (A switch makes the module current at once and shows it only once
    // the module that goes has let it go; a click meanwhile on the icon
    // still selected is no switch.)
    bool Shows(int moduleId);
    // Shows a module without a click (the view's switch, as a task does),
    // done as the click is.
    Step SwitchTo(int moduleId);
    // A click on a task of the shown task pane. The module shows its pane
    // from its own thread, so the pane may come a little after the switch;
    // the task must be shown, enabled and inside the pane.
    Step ClickTask(const std::string& taskId);
    // The mouse moved onto a task of the shown task pane, as a user's is
    // before the click: its group opened and the task scrolled into the
    // pane when need be. The click on it then is the program's work alone.
    Step PointAtTask(const std::string& taskId);
    // OK and Cancel of a form, clicked in the task pane.
    Step PressOk() { return ClickTask("Accept"); }
    Step PressCancel() { return ClickTask("Discard"); }
    // A new contact of that name, typed into the address book's form and
    // accepted with OK in the pane (the address book shown).
    Step AddContact(const std::string& name);

    // A click into an edit item of the shown form, all of its text selected
    // with Ctrl+A, and text typed over it key by key ("\n" is Return in a
    // multi-line edit). Then Tab leaves the item as a user goes on.
    Step TypeInto(const std::string& itemId, const std::string& text);
    // Keys typed at the caret of the focused item, without selecting.
    Step TypeKeys(const std::string& itemId, const std::string& text);
    // A click on a selection item opens its drop-down; the entry of that
    // value is reached with the arrow keys and taken with Return.
    Step PickEntry(const std::string& itemId, const std::string& value);
    // The same for the entry that shows that text.
    Step PickShownEntry(const std::string& itemId, const std::string& shown);
    // A click on a check box of the shown form.
    Step ClickCheck(const std::string& itemId);
    // A right click into an edit item opens its menu; the macro is chosen
    // through its menu path (the shown texts, "|" between the levels) with
    // the arrow keys and Return. The caret stays where it was: the macro
    // goes there.
    Step ChooseMacro(const std::string& itemId, const std::string& menuPath);

    // A click on the row of that key in the shown list, or a double click
    // (the list's default task, the form of the entry).
    Step ClickListRow(const std::string& key, bool twice = false);

    // Gives the keyboard back to the main window. The offscreen platform
    // makes a popup the active window a little after it opened and leaves
    // it so when it closed; a desktop hands the keyboard back to the window
    // below it.
    void GiveTheWindowBack();

    std::filesystem::path dir_;  // the program folder and the caller's files
    // How long the program waits for its modules to report ready at the
    // start (a large project's modules take longer).
    int readyWaitMs_ = AppSetup().readyWaitMs;
    // The module classes the program makes its modules of (null: its own);
    // set before the start.
    const ModuleClassFactory* classes_ = nullptr;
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
    Step PointAtTask(const std::string& taskId, PaneTask& task, QPoint& at);
    FormItemComboBox* WaitForBox(const std::string& itemId);
    Step PickRow(const std::string& itemId, const std::function<bool(FormItemComboBox&, int)>& matches,
                 const std::string& what);
};

}  // namespace realprogram
