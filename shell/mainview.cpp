// The main view made and taken down, its start-up (the modules initialised,
// the main menu built, the calls held while the view lays itself out, the
// wait for every module to report ready), the title and document the frame
// shows, the user's settings it keeps, quitting, and its own painting.
#include "shell/mainview.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

#include "console/zuvoconsoleif.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "platform/guithread.h"
#include "shell/mldialog.h"
#include "shell/recentfiles.h"
#include "shell/shelltimers.h"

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
    // A wait whose end will not come any more leaves no wait cursor.
    if (m_waitCursors > 0)
        QApplication::restoreOverrideCursor();
    m_waitCursors = 0;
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
        if (!filePath.empty() && m_projectModule && m_setup.loadProjectText)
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
    LearnModules(defs);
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
    // A file given, even an empty one: the project module tells the user
    // what it made of it.
    if (!filePath.empty() && m_projectModule && m_setup.loadProjectText)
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

void NaloMainView::LearnModules(const ModuleDefList& defs)
{
    m_known.clear();
    ModuleMap modules;
    if (m_setup.manager)
        m_setup.manager->GetModules(modules);
    for (const auto& [id, module] : modules)
        m_known[id].thread = module;
    for (const ModuleDef* def : defs)
        if (def)
            m_known[def->GetModuleId()].def = def;
}

void NaloMainView::FindProjectModule()
{
    m_projectModule = nullptr;
    m_projectModuleId = -1;
    for (const auto& [id, known] : m_known) {  // ascending ids
        if (auto* project = dynamic_cast<ProjectModuleIf*>(known.thread)) {
            m_projectModule = project;
            m_projectModuleId = id;
            return;
        }
    }
}

UIModuleIf* NaloMainView::LookUp(int moduleId, TaskUserIf** taskUser) const
{
    const auto it = m_known.find(moduleId);
    ModuleThread* thread = it == m_known.end() ? nullptr : it->second.thread;
    if (taskUser)
        *taskUser = dynamic_cast<TaskUserIf*>(thread);
    return dynamic_cast<UIModuleIf*>(thread);
}

const ModuleDef* NaloMainView::DefinitionOf(const UIModuleIf* module) const
{
    if (module == nullptr)
        return nullptr;
    for (const auto& entry : m_known)
        if (entry.second.thread && dynamic_cast<const UIModuleIf*>(entry.second.thread) == module)
            return entry.second.def;
    return nullptr;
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

// ---------------------------------------------------------------- title, document and settings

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
