#include "shell/mainview.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTableWidget>

#include <atomic>
#include <utility>

#include "console/zuvoconsoleif.h"
#include "core/imagelib.h"
#include "core/xml.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "platform/files.h"
#include "platform/guithread.h"
#include "platform/settingsstore.h"
#include "shell/listwnd.h"
#include "shell/logwindow.h"
#include "shell/mldialog.h"
#include "shell/recentfiles.h"
#include "shell/selectonfocus.h"
#include "shell/shelltimers.h"
#include "shell/taskwnd.h"
#include "shell/xmlviewwnd.h"

namespace {

std::atomic<bool> g_selectOnFocus{true};

constexpr int kVisibleChild = FrameWnd::StyleChild | FrameWnd::StyleVisible;
constexpr int kHiddenChild = FrameWnd::StyleChild;
// The pictures behind the groups of task panes and forms, and of the other
// module windows (file names, not text keys).
constexpr const char* kFormPicture = "FormGroup.png";
constexpr const char* kListPicture = "AddressGroup.png";
// The XML view's own style bit.
constexpr int kXmlViewStyle = 0x80;

// Left, top, right and bottom (right and bottom outside).
QRect Rect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

FrameWndParams ModuleAreaParams(const char* picture)
{
    return FrameWndParams::FromParts(0xFFFFFFFFu, BitSet(), ImageLib::GetImage(picture));
}

}  // namespace

bool SelectOnFocus() { return g_selectOnFocus.load(); }
void SetSelectOnFocus(bool on) { g_selectOnFocus.store(on); }

WindowSettings ReadWindowSettings(xmlistream* global)
{
    WindowSettings s;
    auto value = [global](const char* path) { return global ? global->GetValue(path) : std::string(); };
    s.titleBackground = ParseRgbColour(value("/Windows/TitleBar/BgColor"));
    s.titleText = ParseRgbColour(value("/Windows/TitleBar/TextColor"));
    s.logo = value("/Windows/TitleBar/Logo");
    s.infoBackground = ParseRgbColour(value("/Windows/InfoBar/BgColor"));
    s.infoText = ParseRgbColour(value("/Windows/InfoBar/TextColor"));
    s.progress = ParseRgbColour(value("/Windows/InfoBar/ProgressBar"));
    s.switchBackground = value("/Windows/ModuleSwitch/Background");
    s.taskBorder = ParseRgbColour(value("/Windows/TaskBar/BorderColor"));
    s.taskText = ParseRgbColour(value("/Windows/TaskBar/TextColor"));
    s.selectOnFocus = value("/Windows/ComboBox/SelectOnFocus") == "1";
    return s;
}

// ---------------------------------------------------------------- construction

NaloMainView::NaloMainView(MainViewSetup setup, QWidget* parent)
    : ClosableCalls<WinMsgThreadAdaptor<QWidget>>(parent),
      m_setup(std::move(setup)),
      m_settings(m_setup.store ? std::make_unique<Registry>(*m_setup.store) : std::make_unique<Registry>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_settings->Load();
    UseQtTranslationsOfTable();
}

NaloMainView::~NaloMainView() { CloseForShutdown(); }

void NaloMainView::CloseForShutdown()
{
    m_closing = true;
    CloseCalls();
    DropHeldCalls();
    if (m_readyTimer && m_setup.timers)
        m_setup.timers->Cancel(m_readyTimer);
    m_readyTimer = 0;
    m_titleListener = nullptr;
    DestroyModuleWindows();
}

// ---------------------------------------------------------------- start-up

void NaloMainView::OnInitialUpdate(QMenuBar* menuBar, const std::string& filePath, const std::string& fileText)
{
    if (m_initialised) {
        // Another file opened while the program runs: the modules are up
        // already; only the project module takes the new text.
        if (!fileText.empty() && m_projectModule && m_setup.loadProjectText)
            m_setup.loadProjectText(m_projectModule, filePath, fileText);
        return;
    }
    m_initialised = true;
    m_holdCalls = true;
    setUpdatesEnabled(false);

    ModuleManagerIf* manager = m_setup.manager;
    ModuleDefList defs;
    if (manager)
        manager->GetModuleDefs(defs);
    for (const ModuleDef* def : defs) {
        m_switch.AddModule(def);
        UIModuleIf* module = LookUp(def->GetModuleId());
        if (module == nullptr)
            continue;
        module->Init(def, this);
        m_uiModules.push_back(module);
        m_starting[module] = def->GetClass() + " (module " + std::to_string(def->GetModuleId()) + ")";
        ++m_modulesStarting;
    }

    m_menuBar = menuBar;
    if (m_menuBar) {
        m_taskMenu.AttachMenuBar(m_menuBar);
        const auto actions = m_menuBar->actions();
        if (!actions.isEmpty())
            m_menuBar->removeAction(actions.first());  // the placeholder "Loading..."
    }
    MenuDef* menu = nullptr;
    if (manager)
        manager->TakeMenuDef(menu);
    m_menuDef.reset(menu);
    if (m_menuDef && m_menuBar)
        m_taskMenu.BuildMainMenu(*m_menuDef);
    m_taskMenu.SetCommandHandler([this](int id) { OnMenuCommand(id); });
    if (m_menuBar)
        m_menuBar->update();

    if (manager)
        manager->StartModules();

    if (CreateBarWindows() != 0) {
        RunHeldCalls();
        return;
    }
    FindProjectModule();
    for (UIModuleIf* module : m_uiModules)
        module->OnStarted();
    if (!fileText.empty() && m_projectModule && m_setup.loadProjectText)
        m_setup.loadProjectText(m_projectModule, filePath, fileText);

    if (m_modulesStarting == 0) {
        FinishStart();
    } else if (m_setup.timers && m_setup.readyWaitMs >= 0) {
        m_readyTimer = m_setup.timers->StartOnce(m_setup.readyWaitMs, [this] { OnReadyTimeout(); });
    }
    RunHeldCalls();
}

int NaloMainView::Invoke(MsgBase* msg)
{
    // From the GUI thread itself the call runs at once and is never held:
    // its caller reads the answer right after.
    if (!platform::IsGuiThread())
        return ClosableCalls::Invoke(msg);
    ++m_directCalls;
    const int r = ClosableCalls::Invoke(msg);
    --m_directCalls;
    return r;
}

void NaloMainView::Deliver(MsgBase* msg)
{
    if (m_holdCalls && m_directCalls == 0 && msg) {
        m_heldCalls.push_back(msg);  // a waiting caller keeps waiting
        return;
    }
    ClosableCalls::Deliver(msg);
}

void NaloMainView::RunHeldCalls()
{
    m_holdCalls = false;
    std::vector<MsgBase*> held;
    held.swap(m_heldCalls);
    for (MsgBase* msg : held)
        ClosableCalls::Deliver(msg);
}

void NaloMainView::DropHeldCalls()
{
    m_holdCalls = false;
    std::vector<MsgBase*> held;
    held.swap(m_heldCalls);
    for (MsgBase* msg : held) {
        if (msg->GetMode() == MsgBase::ModeSync)
            msg->Complete(false);
        else
            msg->Release();
    }
}

int NaloMainView::CreateBarWindows()
{
    xmlistream* global = nullptr;
    if (m_setup.manager)
        m_setup.manager->GetGlobalXml(global);
    const WindowSettings s = ReadWindowSettings(global);
    delete global;
    m_taskTextColour = s.taskText;
    m_taskBorderColour = s.taskBorder;
    SetSelectOnFocus(s.selectOnFocus);

    const Picture logo = s.logo.empty() ? Picture() : ImageLib::GetImage(s.logo);
    const int l = logo.isNull() ? 0 : logo.width();
    m_topWidth = l + TopExtra;
    const int w = m_topWidth;
    resize(w, DesignHeight);
    setMinimumSize(w, DesignHeight);

    m_aligner.Attach(this, QSize(w, DesignHeight), true, "");
    m_icon.Create(Picture(), FrameWndParams::WithColour(s.titleBackground), logo, kVisibleChild, Rect(0, 0, l + 60, 50),
                  this);
    m_title.Create(s.titleBackground, s.titleText, kVisibleChild, Rect(l + 60, 0, l + 160, 50), this);
    m_info.Create(FrameWndParams::WithColour(s.infoBackground), s.infoText, s.progress, kVisibleChild,
                  Rect(l + 160, 0, w, 50), this, m_setup.infoBarTimer);
    const Picture background = s.switchBackground.empty() ? Picture() : ImageLib::GetImage(s.switchBackground);
    m_switch.Create(FrameWndParams::WithImage(background), kVisibleChild, Rect(0, 151, w, DesignHeight), this, this);

    m_aligner.AddWindow(&m_info, AnchorRight);
    m_aligner.AddWindow(&m_title, AnchorStretchX);
    m_aligner.AddWindow(&m_switch, AnchorBottom | AnchorStretchX);
    m_aligner.Layout();
    return 0;
}

void NaloMainView::FindProjectModule()
{
    m_projectModule = nullptr;
    m_projectModuleId = -1;
    if (!m_setup.manager)
        return;
    ModuleMap modules;
    m_setup.manager->GetModules(modules);
    for (const auto& [id, module] : modules) {  // ascending ids
        if (auto* project = dynamic_cast<ProjectModuleIf*>(module)) {
            m_projectModule = project;
            m_projectModuleId = id;
            return;
        }
    }
}

UIModuleIf* NaloMainView::LookUp(int moduleId, TaskUserIf** taskUser)
{
    ModuleThread* thread = nullptr;
    if (m_setup.manager)
        m_setup.manager->GetModule(moduleId, thread);
    if (taskUser)
        *taskUser = dynamic_cast<TaskUserIf*>(thread);
    return dynamic_cast<UIModuleIf*>(thread);
}

void NaloMainView::DoModuleReady(UIModuleIf* module)
{
    if (m_started)
        return;  // came after the wait had run out: it is up now, nothing else to do
    m_starting.erase(module);
    if (--m_modulesStarting > 0)
        return;
    FinishStart();
}

void NaloMainView::OnReadyTimeout()
{
    m_readyTimer = 0;
    if (m_started)
        return;
    for (const auto& entry : m_starting)
        ModuleManagerThread::Log("start-up: " + entry.second + " did not report ready; the window is shown without it");
    FinishStart();
}

void NaloMainView::FinishStart()
{
    if (m_started)
        return;
    m_started = true;
    if (m_readyTimer && m_setup.timers)
        m_setup.timers->Cancel(m_readyTimer);
    m_readyTimer = 0;
    ModuleThread* start = nullptr;
    if (m_setup.manager)
        m_setup.manager->GetStartModule(start);
    if (auto* module = dynamic_cast<UIModuleIf*>(start))
        SwitchTo(module);
    setUpdatesEnabled(true);
    Redraw();
    m_focusTasks = true;
    if (std::exchange(m_quitPending, false))
        StartQuit();
}

// ---------------------------------------------------------------- module windows

QWidget* NaloMainView::AddModuleWindow(std::unique_ptr<QWidget> window, const void* key)
{
    QWidget* raw = window.get();
    m_moduleWindows.push_back(std::move(window));
    m_windowOf[key] = raw;
    return raw;
}

void NaloMainView::DoCreateFormWnd(FormIf*& out)
{
    out = nullptr;
    if (!m_setup.formFactory)
        return;
    FormIf* form = nullptr;
    const int w = m_topWidth;
    std::unique_ptr<QWidget> window
        = m_setup.formFactory(ModuleAreaParams(kFormPicture), Rect(200, 50, w, 151), this, form);
    if (!window || !form)
        return;
    window->hide();
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    AddModuleWindow(std::move(window), form);
    out = form;
}

void NaloMainView::DoCreateTaskWnd(TaskIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<TaskWnd>();
    if (!window->Create(ModuleAreaParams(kFormPicture), &m_taskTextColour, &m_taskBorderColour, kHiddenChild,
                        Rect(0, 50, 200, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchY);
    TaskIf* tasks = window.get();
    AddModuleWindow(std::move(window), tasks);
    out = tasks;
}

void NaloMainView::DoCreateListWnd(ListIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<ListWnd>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild, Rect(200, 50, m_topWidth, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    ListIf* list = window.get();
    AddModuleWindow(std::move(window), list);
    out = list;
}

void NaloMainView::DoCreateLogWindow(LogIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<LogWindow>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild, Rect(200, 50, m_topWidth, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    LogIf* log = window.get();
    AddModuleWindow(std::move(window), log);
    out = log;
}

void NaloMainView::DoCreateXmlViewWnd(XmlViewIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<XmlViewWnd>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild | kXmlViewStyle, Rect(200, 50, m_topWidth, 151),
                        this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    XmlViewIf* view = window.get();
    AddModuleWindow(std::move(window), view);
    out = view;
}

void NaloMainView::ShowModuleWindow(const void* key)
{
    if (m_currentModuleWindow)
        m_currentModuleWindow->hide();
    m_currentModuleWindow = nullptr;
    if (key == nullptr)
        return;
    auto it = m_windowOf.find(key);
    if (it == m_windowOf.end())
        return;
    m_currentModuleWindow = it->second;
    m_currentModuleWindow->show();
    m_aligner.Layout();
}

void NaloMainView::DoShowTasks(int moduleId, TaskIf* tasks)
{
    if (m_currentTaskWindow)
        m_currentTaskWindow->hide();
    m_currentTaskWindow = nullptr;
    auto it = tasks ? m_windowOf.find(tasks) : m_windowOf.end();
    if (it != m_windowOf.end()) {
        m_currentTaskWindow = it->second;
        m_currentTaskWindow->show();
        m_aligner.Layout();
        if (m_focusTasks) {
            m_currentTaskWindow->setFocus(Qt::OtherFocusReason);
            m_focusTasks = false;
        }
    }
    if (tasks) {
        m_taskMenu.RegisterTaskDef(moduleId, tasks);
        m_taskMenu.ApplyStates();
    }
}

bool NaloMainView::CurrentPaneOffers(const std::string& taskId) const
{
    const auto* pane = dynamic_cast<const TaskWnd*>(m_currentTaskWindow);
    return pane && pane->OffersTask(taskId);
}

void NaloMainView::DestroyModuleWindows()
{
    m_currentModuleWindow = nullptr;
    m_currentTaskWindow = nullptr;
    m_windowOf.clear();
    // In creation order; each may still tell its module that it goes.
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.swap(m_moduleWindows);
    for (auto& window : windows)
        window.reset();
}

// ---------------------------------------------------------------- dialogs and boxes

namespace {

// Counts a dialog of the view while it runs.
class RunningDialog {
public:
    explicit RunningDialog(int& count) : m_count(count) { ++m_count; }
    ~RunningDialog() { --m_count; }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

private:
    int& m_count;
};

}  // namespace

int NaloMainView::EndDialogs()
{
    m_closing = true;
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    return m_dialogsRunning;
}

std::string NaloMainView::FilterToQt(const std::string& filter)
{
    // "name|pattern|name|pattern||" -> "name (patterns);;name (patterns)"
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= filter.size()) {
        size_t bar = filter.find('|', begin);
        if (bar == std::string::npos) {
            parts.push_back(filter.substr(begin));
            break;
        }
        parts.push_back(filter.substr(begin, bar - begin));
        begin = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string name = parts[i];
        std::string patterns = parts[i + 1];
        if (name.empty() && patterns.empty())
            break;
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        // A name that names its patterns already keeps them out of the way
        // of the ones Qt reads.
        size_t open = name.rfind('(');
        if (open != std::string::npos && name.back() == ')') {
            name = name.substr(0, open);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
        }
        if (!out.empty())
            out += ";;";
        out += name + " (" + patterns + ")";
    }
    return out;
}

std::string NaloMainView::StartFolder()
{
    platform::SettingsStoreIf& store = m_setup.store ? *m_setup.store : platform::UserSettingsStore();
    std::string folder;
    if (store.ReadString(FileDialogSection, LastFolderName, folder) && !folder.empty()
        && QDir(QFile::decodeName(QByteArray::fromStdString(platform::ToNativePath(folder)))).exists())
        return folder;
    // The file system's bytes; a folder that the program's single-byte text
    // cannot spell is left to the dialog.
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        const QString documents = QStandardPaths::writableLocation(location);
        if (!documents.isEmpty() && QDir(documents).exists()
            && platform::NativePathToText(QFile::encodeName(documents).toStdString(), folder))
            return folder;
    }
    return std::string();
}

void NaloMainView::DoFileDialog(bool save, const std::string& ext, const MLString& filter, bool& ok, std::string& path)
{
    ok = false;
    if (!m_setup.services)
        return;
    // A dialog the module gives no folder starts where the user chose a
    // file last (else in the documents folder), and the choice is kept.
    const bool ownFolder = path.find('/') == std::string::npos;
    std::string chosen = path;
    if (ownFolder) {
        const std::string folder = StartFolder();
        if (!folder.empty())
            chosen = (folder.back() == '/' ? folder : folder + "/") + path;
    }
    RunningDialog running(m_dialogsRunning);
    if (m_setup.services->FileDialog(this, save, ext, filter.ToString(), chosen)) {
        path = chosen;
        ok = true;
        const size_t slash = chosen.rfind('/');
        if (ownFolder && slash != std::string::npos) {
            platform::SettingsStoreIf& store = m_setup.store ? *m_setup.store : platform::UserSettingsStore();
            store.WriteString(FileDialogSection, LastFolderName, slash == 0 ? "/" : chosen.substr(0, slash));
            store.Flush();
        }
    }
}

void NaloMainView::DoEditValue(bool& ok, long long minimum, long long maximum, std::string& value)
{
    ok = false;
    if (!m_setup.services)
        return;
    std::string text = value;
    RunningDialog running(m_dialogsRunning);
    if (m_setup.services->EditValue(this, minimum, maximum, text)) {
        value = text;
        ok = true;
    }
}

void NaloMainView::DoShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser)
{
    const int firstStartup = m_settings->GetInt("FirstStartup");
    if (firstStartup == 0 && onlyAtFirstStart != 0)
        return;
    bool languageChanged = false;
    if (m_setup.services) {
        RunningDialog running(m_dialogsRunning);
        languageChanged = m_setup.services->Options(this, firstStartup != 0, *m_settings, console);
    }
    if (firstStartup != 0)
        m_settings->SetInt("FirstStartup", 0);
    // Qt's own dialogs follow the language too.
    UseQtTranslationsOfTable();
    if (languageChanged && taskUser) {
        m_taskMenu.Retranslate();
        if (m_menuBar)
            m_menuBar->update();
        if (window())
            window()->update();
        // Every window draws its texts anew in the new language; the frame's
        // status text is the information bar's.
        m_info.Retranslate();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
        if (m_projectModule && m_setup.refreshProject)
            m_setup.refreshProject(m_projectModule);
    }
    for (UIModuleIf* module : m_uiModules)
        module->OnStarted();
}

int NaloMainView::DoMessageBox(const std::string& key, unsigned flags, int defaultAnswer, const std::string& insert)
{
    if (m_closing || !m_setup.services)
        return defaultAnswer;
    RunningDialog running(m_dialogsRunning);
    if (!insert.empty())
        return m_setup.services->MessageBoxWithInsert(this, key, insert, flags, defaultAnswer);
    return m_setup.services->MessageBox(this, key, flags, defaultAnswer);
}

int NaloMainView::DoMessageBoxWithCaption(const std::string& key, const std::string& buttonKey, unsigned flags)
{
    if (m_closing || !m_setup.services)
        return 0;
    RunningDialog running(m_dialogsRunning);
    return m_setup.services->MessageBoxWithCaption(this, key, buttonKey, flags);
}

void NaloMainView::DoUpdateRecentFiles()
{
    if (!m_setup.recentFiles)
        return;
    m_taskMenu.UpdateRecentFiles(&m_setup.recentFiles->Files(), m_projectModuleId, RecentFilesShown, "RecentFiles");
    m_taskMenu.ApplyStates();
    if (m_menuBar)
        m_menuBar->update();
}

void NaloMainView::DoSetTitle(const MLString& title, const MLString& subtitle) { m_title.SetTexts(title, subtitle); }

void NaloMainView::DoSetDocument(const std::string& path, const std::string& title, bool add)
{
    m_documentTitle = title;
    if (m_titleListener)
        m_titleListener(title);
    if (add && !path.empty() && m_setup.recentFiles) {
        m_setup.recentFiles->Add(path);
        m_setup.recentFiles->Save();
    }
    DoUpdateRecentFiles();
}

void NaloMainView::DoShellOpen(const std::string& path)
{
    // The box names what could not be shown, so that the user can open it
    // by hand.
    const bool opened = m_setup.services && m_setup.services->ShellOpen(path);
    if (!opened && !m_closing)
        DoMessageBox("ErrorShellExecuteOpen", ShellErrorFlags, 1, path);
}

void NaloMainView::DoApplyConnectDelays(ZuvoConsoleIf* console)
{
    m_settings->Load();
    if (console)
        m_settings->ApplyDelays(*console);
}

void NaloMainView::DoRedraw()
{
    if (m_current && window())
        window()->update();
}

// ---------------------------------------------------------------- module switching

void NaloMainView::SwitchTo(UIModuleIf* module)
{
    if (module == nullptr)
        return;
    if (m_current == nullptr) {
        m_current = module;
        DoActivateModule(module);
        return;
    }
    if (module == m_current)
        return;
    UIModuleIf* leaving = m_current;
    m_current = module;
    leaving->Deactivate();
}

void NaloMainView::DoSwitchToModule(int moduleId)
{
    if (UIModuleIf* module = LookUp(moduleId))
        SwitchTo(module);
}

void NaloMainView::DoActivateModule(UIModuleIf* module)
{
    if (module)
        m_current = module;
    if (m_current == nullptr)
        return;
    if (m_current != m_shownModule) {
        // The module that comes shows its own windows; nothing of the one
        // that went stays on screen, also when the new one shows none.
        ShowModuleWindow(nullptr);
        if (m_currentTaskWindow)
            m_currentTaskWindow->hide();
        m_currentTaskWindow = nullptr;
        m_shownModule = m_current;
    }
    m_current->Activate();
    const ModuleDef* def = nullptr;
    if (m_setup.manager)
        m_setup.manager->GetModuleDefOf(dynamic_cast<ModuleThread*>(m_current), def);
    m_current->ShowTitle();
    if (def) {
        m_icon.SetPicture(def->GetImage().empty() ? Picture() : ImageLib::GetImage(def->GetImage()));
        m_icon.update();
        m_switch.SelectModule(def->GetModuleId());
    }
    RunPendingTask();
}

void NaloMainView::RunPendingTask()
{
    if (!m_pendingTask)
        return;
    std::unique_ptr<PendingTask> task = std::move(m_pendingTask);
    // Only when the switch went through: a cancelled one leaves the task.
    if (task->target == m_current && task->user)
        task->user->OnTask(task->taskId, task->parameter);
}

void NaloMainView::StepModule(int steps)
{
    const int id = m_switch.SelectRelative(steps);
    if (id != 0)
        DoSwitchToModule(id);
}

void NaloMainView::OnMenuCommand(int commandId)
{
    const MenuCommand* command = m_taskMenu.GetCommand(commandId);
    if (command == nullptr)
        return;
    const int owner = m_taskMenu.GetCommandModule(commandId);
    TaskUserIf* user = nullptr;
    LookUp(owner, &user);
    if (user == nullptr)
        return;
    std::string taskId = command->taskItem ? command->taskItem->GetTaskId()
        : command->menuItem                ? command->menuItem->GetTaskId()
                                           : std::string("RecentFiles");
    const std::string parameter = command->parameter;
    if (command->menuItem && command->menuItem->HasSwitch()) {
        const int value = command->menuItem->GetSwitchValue();
        UIModuleIf* target = LookUp(value == 0 ? owner : value);
        if (target && target != m_current) {
            // The task waits until the module it needs is current; a switch
            // the user cancels drops it.
            m_pendingTask = std::make_unique<PendingTask>(PendingTask{target, user, taskId, parameter});
            SwitchTo(target);
            return;
        }
    }
    user->OnTask(taskId, parameter);
}

void NaloMainView::DoShowModule(UIModuleIf* module, bool show)
{
    const ModuleDef* def = nullptr;
    if (m_setup.manager && module)
        m_setup.manager->GetModuleDefOf(dynamic_cast<ModuleThread*>(module), def);
    if (def == nullptr)
        return;
    m_switch.ShowModule(def->GetModuleId(), show && !def->IsInvisible());
    m_taskMenu.SetModuleEnabled(def->GetModuleId(), show);
    m_taskMenu.Retranslate();
}

void NaloMainView::DoSetInvalidCount(int moduleId, int count)
{
    m_switch.SetInvalidCount(moduleId, count);
    m_invalidCounts[moduleId] = count;
    bool allValid = true;
    for (const auto& entry : m_invalidCounts)
        if (entry.second > 0)
            allValid = false;
    if (allValid == m_allValid)
        return;
    m_allValid = allValid;
    for (UIModuleIf* module : m_uiModules)
        module->SetAllValid(allValid);
}

// ---------------------------------------------------------------- quitting

void NaloMainView::StartQuit()
{
    if (m_initialised && !m_started) {
        // The modules are still starting: the request is kept and made
        // once the start module is up.
        m_quitPending = true;
        return;
    }
    if (m_setup.manager)
        m_setup.manager->Quit(this);
}

void NaloMainView::DoQuitGranted()
{
    m_settings->Save();
    if (m_setup.destroyFrame)
        m_setup.destroyFrame();
}

void NaloMainView::OnEndSessionQuery() { PostMessageBox("CloseAppBeforeEndSession", EndSessionFlags, 1); }

void NaloMainView::OnFrameActivated()
{
    if (m_currentTaskWindow)
        m_currentTaskWindow->setFocus(Qt::ActiveWindowFocusReason);
}

// ---------------------------------------------------------------- Qt events

void NaloMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_aligner.Layout();
}

void NaloMainView::paintEvent(QPaintEvent*)
{
    // The children cover the view; before a module shows its window the
    // module area is plain window colour.
    QPainter g(this);
    g.fillRect(rect(), QColor::fromRgba(SystemWindowColour()));
}

// ---------------------------------------------------------------- stubs

int NaloMainView::ModuleReady(UIModuleIf* module) { return ModuleReadyCall::Post(this, module); }
int NaloMainView::ApplyConnectDelays(ZuvoConsoleIf* console) { return ApplyConnectDelaysCall::Post(this, console); }
int NaloMainView::Redraw() { return RedrawCall::Post(this); }
int NaloMainView::CreateFormWnd(FormIf*& out, ZuvoConsoleIf* console)
{
    out = nullptr;
    return CreateFormWndCall::Invoke(this, out, console);
}
int NaloMainView::ShowForm(FormIf* form) { return ShowFormCall::Post(this, form); }
int NaloMainView::CreateTaskWnd(TaskIf*& out)
{
    out = nullptr;
    return CreateTaskWndCall::Invoke(this, out);
}
int NaloMainView::ShowTasks(int moduleId, TaskIf* tasks) { return ShowTasksCall::Post(this, moduleId, tasks); }
int NaloMainView::CreateListWnd(ListIf*& out)
{
    out = nullptr;
    return CreateListWndCall::Invoke(this, out);
}
int NaloMainView::ShowList(ListIf* list) { return ShowListCall::Post(this, list); }
int NaloMainView::CreateLogWindow(LogIf*& out)
{
    out = nullptr;
    return CreateLogWindowCall::Invoke(this, out);
}
int NaloMainView::ShowLog(int unused, LogIf* log) { return ShowLogCall::Post(this, unused, log); }
int NaloMainView::CreateXmlViewWnd(XmlViewIf*& out)
{
    out = nullptr;
    return CreateXmlViewWndCall::Invoke(this, out);
}
int NaloMainView::ShowXmlView(int unused, XmlViewIf* view) { return ShowXmlViewCall::Post(this, unused, view); }
int NaloMainView::FileOpenDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                                 std::string& path)
{
    ok = false;
    return FileOpenDialogCall::Invoke(this, defaultExtension, filter, ok, path);
}
int NaloMainView::FileSaveDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                                 std::string& path)
{
    ok = false;
    return FileSaveDialogCall::Invoke(this, defaultExtension, filter, ok, path);
}
int NaloMainView::EditValueDialog(bool& ok, long long minimum, long long maximum, std::string& value)
{
    ok = false;
    return EditValueDialogCall::Invoke(this, ok, minimum, maximum, value);
}
int NaloMainView::UpdateRecentFiles() { return UpdateRecentFilesCall::Post(this); }
int NaloMainView::EnableMenuTask(const std::string& taskId, bool enable)
{
    return EnableMenuTaskCall::Post(this, taskId, enable);
}
int NaloMainView::CheckMenuTask(const std::string& taskId, bool check)
{
    return CheckMenuTaskCall::Post(this, taskId, check);
}
int NaloMainView::ShowAbout() { return ShowAboutCall::Post(this); }
int NaloMainView::ShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser)
{
    return ShowOptionsCall::Post(this, console, onlyAtFirstStart, taskUser);
}
int NaloMainView::MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags, int& result)
{
    result = 0;
    return MessageBoxWithCaptionCall::Invoke(this, key, okKey, flags, result);
}
int NaloMainView::MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result)
{
    result = defaultAnswer;
    return MessageBoxCall::Invoke(this, key, std::string(), flags, defaultAnswer, result);
}
int NaloMainView::MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags,
                                       int defaultAnswer, int& result)
{
    result = defaultAnswer;
    return MessageBoxCall::Invoke(this, key, insert, flags, defaultAnswer, result);
}
int NaloMainView::PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    return PostMessageBoxCall::Post(this, key, flags, defaultAnswer);
}
int NaloMainView::SetTitle(const MLString& title, const MLString& subtitle)
{
    return SetTitleCall::Post(this, title, subtitle);
}
int NaloMainView::SetDocument(const std::string& path, const std::string& title, bool addToRecentFiles)
{
    return SetDocumentCall::Post(this, path, title, addToRecentFiles);
}
int NaloMainView::GetInfoBar(InfoIf*& out)
{
    out = nullptr;
    return GetInfoBarCall::Invoke(this, out);
}
int NaloMainView::ActivateModule(UIModuleIf* module) { return ActivateModuleCall::Post(this, module); }
int NaloMainView::ShowModule(UIModuleIf* module, bool show) { return ShowModuleCall::Post(this, module, show); }
int NaloMainView::SelectModuleIcon(int moduleId) { return SelectModuleIconCall::Post(this, moduleId); }
int NaloMainView::SwitchToModule(int moduleId) { return SwitchToModuleCall::Post(this, moduleId); }
int NaloMainView::SetInvalidCount(int moduleId, int count) { return SetInvalidCountCall::Post(this, moduleId, count); }
int NaloMainView::BeginWaitCursor() { return BeginWaitCursorCall::Post(this); }
int NaloMainView::EndWaitCursor() { return EndWaitCursorCall::Post(this); }
int NaloMainView::ShellOpen(const std::string& pathOrAddress) { return ShellOpenCall::Post(this, pathOrAddress); }
int NaloMainView::OnModuleClicked(int moduleId) { return OnModuleClickedCall::Post(this, moduleId); }
void NaloMainView::OnQuitGranted() { OnQuitGrantedCall::Post(this); }

// ---------------------------------------------------------------- dispatch

void NaloMainView::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case ModuleReadyCall::Id:
        ModuleReadyCall::Unpack(msg, [&](UIModuleIf* m) { DoModuleReady(m); });
        break;
    case ApplyConnectDelaysCall::Id:
        ApplyConnectDelaysCall::Unpack(msg, [&](ZuvoConsoleIf* c) { DoApplyConnectDelays(c); });
        break;
    case RedrawCall::Id:
        return DoRedraw();
    case CreateFormWndCall::Id:
        CreateFormWndCall::Unpack(msg, [&](FormIf*& out, ZuvoConsoleIf*) { DoCreateFormWnd(out); });
        break;
    case ShowFormCall::Id:
        ShowFormCall::Unpack(msg, [&](FormIf* f) { ShowModuleWindow(f); });
        break;
    case CreateTaskWndCall::Id:
        CreateTaskWndCall::Unpack(msg, [&](TaskIf*& out) { DoCreateTaskWnd(out); });
        break;
    case ShowTasksCall::Id:
        ShowTasksCall::Unpack(msg, [&](int id, TaskIf* t) { DoShowTasks(id, t); });
        break;
    case CreateListWndCall::Id:
        CreateListWndCall::Unpack(msg, [&](ListIf*& out) { DoCreateListWnd(out); });
        break;
    case ShowListCall::Id:
        ShowListCall::Unpack(msg, [&](ListIf* l) { ShowModuleWindow(l); });
        break;
    case CreateLogWindowCall::Id:
        CreateLogWindowCall::Unpack(msg, [&](LogIf*& out) { DoCreateLogWindow(out); });
        break;
    case ShowLogCall::Id:
        ShowLogCall::Unpack(msg, [&](int, LogIf* l) { ShowModuleWindow(l); });
        break;
    case CreateXmlViewWndCall::Id:
        CreateXmlViewWndCall::Unpack(msg, [&](XmlViewIf*& out) { DoCreateXmlViewWnd(out); });
        break;
    case ShowXmlViewCall::Id:
        ShowXmlViewCall::Unpack(msg, [&](int, XmlViewIf* v) { ShowModuleWindow(v); });
        break;
    case FileOpenDialogCall::Id:
        FileOpenDialogCall::Unpack(msg,
                                   [&](const std::string& ext, const MLString& filter, bool& ok, std::string& path) {
                                       DoFileDialog(false, ext, filter, ok, path);
                                   });
        break;
    case FileSaveDialogCall::Id:
        FileSaveDialogCall::Unpack(msg,
                                   [&](const std::string& ext, const MLString& filter, bool& ok, std::string& path) {
                                       DoFileDialog(true, ext, filter, ok, path);
                                   });
        break;
    case EditValueDialogCall::Id:
        EditValueDialogCall::Unpack(
            msg, [&](bool& ok, long long lo, long long hi, std::string& value) { DoEditValue(ok, lo, hi, value); });
        break;
    case SetTitleCall::Id:
        SetTitleCall::Unpack(msg, [&](MLString& t, MLString& s) { DoSetTitle(t, s); });
        break;
    case SetDocumentCall::Id:
        SetDocumentCall::Unpack(
            msg, [&](std::string& path, std::string& title, bool add) { DoSetDocument(path, title, add); });
        break;
    case ShellOpenCall::Id:
        ShellOpenCall::Unpack(msg, [&](std::string& path) { DoShellOpen(path); });
        break;
    case UpdateRecentFilesCall::Id:
        return DoUpdateRecentFiles();
    case EnableMenuTaskCall::Id:
        EnableMenuTaskCall::Unpack(msg, [&](std::string& id, bool on) {
            m_taskMenu.EnableTask(id, on);
            m_taskMenu.ApplyStates();
        });
        break;
    case CheckMenuTaskCall::Id:
        CheckMenuTaskCall::Unpack(msg, [&](std::string& id, bool on) {
            m_taskMenu.CheckTask(id, on);
            m_taskMenu.ApplyStates();
        });
        break;
    case ShowAboutCall::Id:
        if (m_setup.showAbout)
            m_setup.showAbout();
        return;
    case ShowOptionsCall::Id:
        ShowOptionsCall::Unpack(msg,
                                [&](ZuvoConsoleIf* c, int first, TaskUserIf* user) { DoShowOptions(c, first, user); });
        break;
    case MessageBoxWithCaptionCall::Id:
        MessageBoxWithCaptionCall::Unpack(msg,
                                          [&](const std::string& key, const std::string& button, unsigned flags,
                                              int& result) { result = DoMessageBoxWithCaption(key, button, flags); });
        break;
    case MessageBoxCall::Id:
        MessageBoxCall::Unpack(msg,
                               [&](const std::string& key, const std::string& insert, unsigned flags, int def,
                                   int& result) { result = DoMessageBox(key, flags, def, insert); });
        break;
    case PostMessageBoxCall::Id:
        PostMessageBoxCall::Unpack(msg, [&](std::string& key, unsigned flags, int def) {
            if (!m_closing)
                DoMessageBox(key, flags, def);
        });
        break;
    case GetInfoBarCall::Id:
        GetInfoBarCall::Unpack(msg, [&](InfoIf*& out) { out = &m_info; });
        break;
    case ActivateModuleCall::Id:
        ActivateModuleCall::Unpack(msg, [&](UIModuleIf* m) { DoActivateModule(m); });
        break;
    case SelectModuleIconCall::Id:
        SelectModuleIconCall::Unpack(msg, [&](int id) { m_switch.SelectModule(id); });
        break;
    case SwitchToModuleCall::Id:
        SwitchToModuleCall::Unpack(msg, [&](int id) { DoSwitchToModule(id); });
        break;
    case OnModuleClickedCall::Id:
        OnModuleClickedCall::Unpack(msg, [&](int id) { DoSwitchToModule(id); });
        break;
    case ShowModuleCall::Id:
        ShowModuleCall::Unpack(msg, [&](UIModuleIf* m, bool show) { DoShowModule(m, show); });
        break;
    case SetInvalidCountCall::Id:
        SetInvalidCountCall::Unpack(msg, [&](int id, int count) { DoSetInvalidCount(id, count); });
        break;
    case EndWaitCursorCall::Id:
        if (m_waitCursor) {
            QApplication::restoreOverrideCursor();
            m_waitCursor = false;
        }
        return;
    case OnQuitGrantedCall::Id:
        return DoQuitGranted();
    default:
        return;  // BeginWaitCursor and unknown ids: nothing
    }
}
