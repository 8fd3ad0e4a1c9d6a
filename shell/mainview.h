// The main view: the one view of the main frame. It owns the fixed windows
// of the main window (icon strip, title bar, information bar, module switch
// bar), creates every window a module asks for, and is the GUI-thread end of
// UserInterfaceIf: modules create and show their windows, run the file,
// value and options dialogs and message boxes, set titles and menu states,
// open documents and web pages and switch modules through it. It also hears
// the clicks of the switch bar and the end of a granted quit request.
//
// Start-up (OnInitialUpdate): every module is registered and initialised,
// the main menu built, the module threads started and the bars laid out for
// the design size; the modules then report ready, and after the last one
// (or after a bounded wait) the start module is activated.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/registry.h"
#include "core/winmsgthread.h"
#include "framework/moduledef.h"
#include "framework/modulemanagerif.h"
#include "framework/moduleswitchif.h"
#include "framework/uiif.h"
#include "shell/callchannel.h"
#include "shell/headbars.h"
#include "shell/moduleswitchwnd.h"
#include "shell/paintkit.h"
#include "shell/taskmenu.h"
#include "shell/windowaligner.h"

class FrameWndParams;
class ModuleThread;
class ProjectModuleIf;
class RecentFileList;
class ShellTimersIf;
class ZuvoConsoleIf;

// The dialogs and the desktop the view uses; tests replace them.
class ViewServicesIf {
public:
    virtual ~ViewServicesIf() = default;
    // The extended message box: the button pressed, or the default answer
    // of a box the user chose not to see again.
    virtual int MessageBox(QWidget* owner, const std::string& key, unsigned flags, int defaultAnswer) = 0;
    virtual int MessageBoxWithCaption(QWidget* owner, const std::string& key, const std::string& buttonKey,
                                      unsigned flags)
        = 0;
    // The box with the first "%s" of its text replaced by insert.
    virtual int MessageBoxWithInsert(QWidget* owner, const std::string& key, const std::string& insert, unsigned flags,
                                     int defaultAnswer)
    {
        (void)insert;
        return MessageBox(owner, key, flags, defaultAnswer);
    }
    // filter: the language text in its "name|pattern|...|" form. true when
    // the user chose a file (path: the full path).
    virtual bool FileDialog(QWidget* owner, bool save, const std::string& defaultExtension, const std::string& filter,
                            std::string& path)
        = 0;
    virtual bool EditValue(QWidget* owner, long long minimum, long long maximum, std::string& value) = 0;
    // Runs the options dialog; true when it changed the language.
    virtual bool Options(QWidget* owner, bool firstStart, Registry& settings, ZuvoConsoleIf* console) = 0;
    // Opens a document or web page on the desktop; false when it failed.
    virtual bool ShellOpen(const std::string& pathOrAddress) = 0;
};

// Makes a form window for the module area (the form engine lives above the
// shell): a hidden child of parent at rect; out = its interface; null when
// it cannot be made.
using FormWindowFactory = std::function<std::unique_ptr<QWidget>(const FrameWndParams& params, const QRect& rect,
                                                                 QWidget* parent, FormIf*& out)>;
// Hands a project text to the project module (the project module's own
// call); 0 when handed over.
using ProjectTextHandler
    = std::function<int(ProjectModuleIf* project, const std::string& path, const std::string& text)>;
// Asks the project module to lay out its views again.
using ProjectRefreshHandler = std::function<int(ProjectModuleIf* project)>;

struct MainViewSetup {
    ModuleManagerIf* manager = nullptr;          // not owned
    ViewServicesIf* services = nullptr;          // not owned
    ShellTimersIf* timers = nullptr;             // not owned
    RecentFileList* recentFiles = nullptr;       // the application's; not owned
    platform::SettingsStoreIf* store = nullptr;  // user settings; null: the user's store
    FormWindowFactory formFactory;
    ProjectTextHandler loadProjectText;
    ProjectRefreshHandler refreshProject;
    // How long the view waits for the modules to report ready.
    int readyWaitMs = 20000;
    // The information bar's blink timer (tests may leave it off).
    bool infoBarTimer = true;
    // Sends the about command to the application.
    std::function<void()> showAbout;
    // Tells the frame to destroy itself (every module agreed to quit).
    std::function<void()> destroyFrame;
};

class NaloMainView : public ClosableCalls<WinMsgThreadAdaptor<QWidget>>,
                     public UserInterfaceIf,
                     public ModuleSwitchUserIf,
                     public ModuleManagerQuitUserIf {
public:
    using ModuleReadyCall = Call<IdModuleReady, UIModuleIf*>;
    using ApplyConnectDelaysCall = Call<IdApplyConnectDelays, ZuvoConsoleIf*>;
    using RedrawCall = Call<IdRedraw>;
    using CreateFormWndCall = Call<IdCreateFormWnd, FormIf*&, ZuvoConsoleIf*>;
    using ShowFormCall = Call<IdShowForm, FormIf*>;
    using CreateTaskWndCall = Call<IdCreateTaskWnd, TaskIf*&>;
    using ShowTasksCall = Call<IdShowTasks, int, TaskIf*>;
    using CreateListWndCall = Call<IdCreateListWnd, ListIf*&>;
    using ShowListCall = Call<IdShowList, ListIf*>;
    using CreateLogWindowCall = Call<IdCreateLogWindow, LogIf*&>;
    using ShowLogCall = Call<IdShowLog, int, LogIf*>;
    using CreateXmlViewWndCall = Call<IdCreateXmlViewWnd, XmlViewIf*&>;
    using ShowXmlViewCall = Call<IdShowXmlView, int, XmlViewIf*>;
    using FileOpenDialogCall = Call<IdFileOpenDialog, const std::string&, const MLString&, bool&, std::string&>;
    using FileSaveDialogCall = Call<IdFileSaveDialog, const std::string&, const MLString&, bool&, std::string&>;
    using EditValueDialogCall = Call<IdEditValueDialog, bool&, long long, long long, std::string&>;
    using SetTitleCall = Call<IdSetTitle, MLString, MLString>;
    using SetDocumentCall = Call<IdSetDocument, std::string, std::string, bool>;
    using ShellOpenCall = Call<IdShellOpen, std::string>;
    using UpdateRecentFilesCall = Call<IdUpdateRecentFiles>;
    using EnableMenuTaskCall = Call<IdEnableMenuTask, std::string, bool>;
    using CheckMenuTaskCall = Call<IdCheckMenuTask, std::string, bool>;
    using ShowAboutCall = Call<IdShowAbout>;
    using ShowOptionsCall = Call<IdShowOptions, ZuvoConsoleIf*, int, TaskUserIf*>;
    using MessageBoxCall = Call<IdMessageBox, const std::string&, const std::string&, unsigned, int, int&>;
    using MessageBoxWithCaptionCall
        = Call<IdMessageBoxWithCaption, const std::string&, const std::string&, unsigned, int&>;
    using PostMessageBoxCall = Call<IdPostMessageBox, std::string, unsigned, int>;
    using GetInfoBarCall = Call<IdGetInfoBar, InfoIf*&>;
    using ActivateModuleCall = Call<IdActivateModule, UIModuleIf*>;
    using SelectModuleIconCall = Call<IdSelectModuleIcon, int>;
    using SwitchToModuleCall = Call<IdSwitchToModule, int>;
    using ShowModuleCall = Call<IdShowModule, UIModuleIf*, bool>;
    using SetInvalidCountCall = Call<IdSetInvalidCount, int, int>;
    using BeginWaitCursorCall = Call<IdBeginWaitCursor>;
    using EndWaitCursorCall = Call<IdEndWaitCursor>;
    using OnQuitGrantedCall = Call<220>;
    using OnModuleClickedCall = Call<240, int>;

    // Design height of the view and the fixed parts of the top area.
    static constexpr int DesignHeight = 239;
    static constexpr int TopExtra = 370;
    static constexpr int MenuFirstId = 101;
    static constexpr int RecentFilesShown = 4;
    // The box of a refused log-off or shut-down.
    static constexpr unsigned EndSessionFlags = 0x10040040u;
    static constexpr unsigned ShellErrorFlags = 0x10000040u;
    // Where the file dialogs keep the folder a file was chosen in last.
    static constexpr const char* FileDialogSection = "NaloFileDialogs";
    static constexpr const char* LastFolderName = "LastFolder";

    explicit NaloMainView(MainViewSetup setup, QWidget* parent = nullptr);
    ~NaloMainView() override;

    // The framework's initial update of the view. filePath and fileText: the
    // document's file (empty for a new document). A second call (another
    // file opened while the program runs) only hands its text to the
    // project module.
    void OnInitialUpdate(QMenuBar* menuBar, const std::string& filePath, const std::string& fileText);
    // Reads the window settings, sizes the view, attaches the aligner and
    // creates the four bars. 0.
    virtual int CreateBarWindows();
    virtual void DestroyModuleWindows();

    // Ctrl+Tab (+1) and Ctrl+Shift+Tab (-1).
    void StepModule(int steps);
    // The frame was asked to close: ask every module whether it may quit.
    void StartQuit();
    // Shut-down: later calls of the modules are refused and the module
    // windows go (each tells its module); the view itself may then outlive
    // its frame until the modules have stopped.
    void CloseForShutdown();
    // The dialogs and boxes the view runs that have not returned yet: each
    // runs its own event loop, on the stack below the caller's.
    int DialogsRunning() const { return m_dialogsRunning; }
    // The program ends: from now on no box is shown, and every dialog and
    // box still open answers as its Cancel does. The number that have not
    // returned yet (the view must not go before they have).
    int EndDialogs();
    // The frame was asked whether the session may end (it refuses).
    void OnEndSessionQuery();
    // The window (the top-level frame) was activated.
    void OnFrameActivated();
    // A command of the main menu (101 to 1101).
    void OnMenuCommand(int commandId);

    // --- UserInterfaceIf (any thread)
    int ModuleReady(UIModuleIf* module) override;
    int ApplyConnectDelays(ZuvoConsoleIf* console) override;
    int Redraw() override;
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf* console) override;
    int ShowForm(FormIf* form) override;
    int CreateTaskWnd(TaskIf*& out) override;
    int ShowTasks(int moduleId, TaskIf* tasks) override;
    int CreateListWnd(ListIf*& out) override;
    int ShowList(ListIf* list) override;
    int CreateLogWindow(LogIf*& out) override;
    int ShowLog(int unused, LogIf* log) override;
    int CreateXmlViewWnd(XmlViewIf*& out) override;
    int ShowXmlView(int unused, XmlViewIf* view) override;
    int FileOpenDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                       std::string& path) override;
    int FileSaveDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                       std::string& path) override;
    int EditValueDialog(bool& ok, long long minimum, long long maximum, std::string& value) override;
    int UpdateRecentFiles() override;
    int EnableMenuTask(const std::string& taskId, bool enable) override;
    int CheckMenuTask(const std::string& taskId, bool check) override;
    int ShowAbout() override;
    int ShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser) override;
    int MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags, int& result) override;
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override;
    int MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags, int defaultAnswer,
                             int& result) override;
    int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) override;
    int SetTitle(const MLString& title, const MLString& subtitle) override;
    int SetDocument(const std::string& path, const std::string& title, bool addToRecentFiles) override;
    int GetInfoBar(InfoIf*& out) override;
    int ActivateModule(UIModuleIf* module) override;
    int ShowModule(UIModuleIf* module, bool show) override;
    int SelectModuleIcon(int moduleId) override;
    int SwitchToModule(int moduleId) override;
    int SetInvalidCount(int moduleId, int count) override;
    int BeginWaitCursor() override;
    int EndWaitCursor() override;
    int ShellOpen(const std::string& pathOrAddress) override;

    // --- ModuleSwitchUserIf, ModuleManagerQuitUserIf (any thread)
    int OnModuleClicked(int moduleId) override;
    void OnQuitGranted() override;

    void Execute(MsgBase* msg) override;
    // Calls that arrive while the view lays itself out (the GUI thread runs
    // window calls whenever it waits for the module manager) are held and
    // run in their order once the initial update is done, so a module's
    // window is never made before the bars, the aligner and the task
    // colours it depends on.
    int Invoke(MsgBase* msg) override;
    void Deliver(MsgBase* msg) override;

    // The document's title changed (SetDocument); the frame shows it.
    void SetTitleListener(std::function<void(const std::string&)> listener) { m_titleListener = std::move(listener); }
    static std::string FilterToQt(const std::string& filter);

    // --- state, for the frame and tests
    UIModuleIf* CurrentModule() const { return m_current; }
    // The module whose windows are on screen: the current one once the
    // module that went has let it go.
    UIModuleIf* ShownModule() const { return m_shownModule; }
    QWidget* CurrentModuleWindow() const { return m_currentModuleWindow; }
    QWidget* CurrentTaskWindow() const { return m_currentTaskWindow; }
    // The task pane on screen offers that task (shows it enabled).
    bool CurrentPaneOffers(const std::string& taskId) const;
    IconWnd& Icon() { return m_icon; }
    TitleWnd& Title() { return m_title; }
    InfoWnd& Info() { return m_info; }
    ModuleSwitchWnd& Switch() { return m_switch; }
    CTaskMenu& TaskMenu() { return m_taskMenu; }
    CWindowAligner& Aligner() { return m_aligner; }
    int TopWidth() const { return m_topWidth; }
    int ModulesStarting() const { return m_modulesStarting; }
    bool IsStarted() const { return m_started; }
    bool AllValid() const { return m_allValid; }
    const std::map<int, int>& InvalidCounts() const { return m_invalidCounts; }
    bool IsClosing() const { return m_closing; }
    const std::vector<UIModuleIf*>& UIModules() const { return m_uiModules; }
    ProjectModuleIf* ProjectModule() const { return m_projectModule; }
    const std::string& DocumentTitle() const { return m_documentTitle; }
    Argb TaskTextColour() const { return m_taskTextColour; }
    Argb TaskBorderColour() const { return m_taskBorderColour; }
    Registry& UserSettings() { return *m_settings; }
    const std::vector<std::unique_ptr<QWidget>>& ModuleWindows() const { return m_moduleWindows; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct PendingTask {
        UIModuleIf* target = nullptr;
        TaskUserIf* user = nullptr;
        std::string taskId;
        std::string parameter;
    };

    void DoModuleReady(UIModuleIf* module);
    void FinishStart();
    void OnReadyTimeout();
    void DoApplyConnectDelays(ZuvoConsoleIf* console);
    void DoRedraw();
    QWidget* AddModuleWindow(std::unique_ptr<QWidget> window, const void* key);
    void DoCreateFormWnd(FormIf*& out);
    void DoCreateTaskWnd(TaskIf*& out);
    void DoCreateListWnd(ListIf*& out);
    void DoCreateLogWindow(LogIf*& out);
    void DoCreateXmlViewWnd(XmlViewIf*& out);
    void ShowModuleWindow(const void* key);
    void DoShowTasks(int moduleId, TaskIf* tasks);
    // The folder a file dialog without its own starts in: the one a file
    // was chosen in last, else the user's documents folder; empty: none.
    std::string StartFolder();
    void DoFileDialog(bool save, const std::string& ext, const MLString& filter, bool& ok, std::string& path);
    void DoEditValue(bool& ok, long long minimum, long long maximum, std::string& value);
    void DoUpdateRecentFiles();
    void DoShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser);
    // insert: the text for the first "%s" of the box's text; empty: none.
    int DoMessageBox(const std::string& key, unsigned flags, int defaultAnswer, const std::string& insert = {});
    int DoMessageBoxWithCaption(const std::string& key, const std::string& buttonKey, unsigned flags);
    void DoSetTitle(const MLString& title, const MLString& subtitle);
    void DoSetDocument(const std::string& path, const std::string& title, bool add);
    void DoActivateModule(UIModuleIf* module);
    void DoShowModule(UIModuleIf* module, bool show);
    void DoSwitchToModule(int moduleId);
    void SwitchTo(UIModuleIf* module);
    void DoSetInvalidCount(int moduleId, int count);
    void DoShellOpen(const std::string& path);
    void DoQuitGranted();
    void LearnModules(const ModuleDefList& defs);
    void FindProjectModule();
    // The module with that id and its definition, from what the view learnt
    // at its initial update; null for an id no module has.
    UIModuleIf* LookUp(int moduleId, TaskUserIf** taskUser = nullptr) const;
    const ModuleDef* DefinitionOf(const UIModuleIf* module) const;
    void RunPendingTask();
    void RunHeldCalls();
    void DropHeldCalls();

    MainViewSetup m_setup;
    CWindowAligner m_aligner;
    std::vector<std::unique_ptr<QWidget>> m_moduleWindows;
    std::map<const void*, QWidget*> m_windowOf;  // interface -> its window
    int m_modulesStarting = 0;
    IconWnd m_icon;
    TitleWnd m_title;
    InfoWnd m_info;
    ModuleSwitchWnd m_switch;
    QWidget* m_currentTaskWindow = nullptr;
    QWidget* m_currentModuleWindow = nullptr;
    CTaskMenu m_taskMenu{MenuFirstId};
    std::unique_ptr<MenuDef> m_menuDef;
    QMenuBar* m_menuBar = nullptr;
    ProjectModuleIf* m_projectModule = nullptr;
    int m_projectModuleId = -1;
    int m_topWidth = TopExtra;
    Argb m_taskTextColour = 0xFF000000u;
    Argb m_taskBorderColour = 0xFF000000u;
    int m_waitCursors = 0;  // the waits begun and not yet ended
    std::vector<UIModuleIf*> m_uiModules;
    // Every module and its definition, asked of the manager once at the
    // initial update: a module's report (shown, hidden, activated) takes
    // effect without waiting for the manager in between. The window thread
    // runs the calls that come while it waits, so a wait there would apply
    // a module's later report before its earlier one.
    struct KnownModule {
        ModuleThread* thread = nullptr;
        const ModuleDef* def = nullptr;
    };
    std::map<int, KnownModule> m_known;             // by module id
    std::map<UIModuleIf*, std::string> m_starting;  // not yet ready: module -> its name for the log
    UIModuleIf* m_current = nullptr;
    UIModuleIf* m_shownModule = nullptr;  // the module whose windows are on screen
    std::map<int, int> m_invalidCounts;
    bool m_allValid = true;
    std::unique_ptr<Registry> m_settings;
    bool m_closing = false;
    int m_dialogsRunning = 0;
    bool m_focusTasks = false;
    bool m_initialised = false;
    bool m_started = false;
    bool m_quitPending = false;  // asked to quit while the modules were starting
    bool m_holdCalls = false;    // during the initial update
    int m_directCalls = 0;       // calls the GUI thread makes itself run at once
    std::vector<MsgBase*> m_heldCalls;
    int m_readyTimer = 0;
    std::unique_ptr<PendingTask> m_pendingTask;
    std::string m_documentTitle;
    std::function<void(const std::string&)> m_titleListener;
};

// The window settings of the bundle's Global element.
struct WindowSettings {
    Argb titleBackground = 0xFF000000u;
    Argb titleText = 0xFF000000u;
    std::string logo;
    Argb infoBackground = 0xFF000000u;
    Argb infoText = 0xFF000000u;
    Argb progress = 0xFF000000u;
    std::string switchBackground;
    Argb taskBorder = 0xFF000000u;
    Argb taskText = 0xFF000000u;
    bool selectOnFocus = false;
};
// Reads them from a reader over the Global element (null: every default).
WindowSettings ReadWindowSettings(xmlistream* global);
