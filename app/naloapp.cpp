#include "app/naloapp.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <iostream>

#include "app/zuxmldoc.h"
#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formwnd.h"
#include "forms/patternerrorbox.h"
#include "framework/modulemanager.h"
#include "framework/msgboxflags.h"
#include "framework/projectuser.h"
#include "framework/validation.h"
#include "platform/builtin.h"
#include "platform/files.h"
#include "platform/programdir.h"
#include "platform/settingsstore.h"
#include "shell/aboutdlg.h"
#include "shell/desktopservices.h"
#include "shell/fonts.h"
#include "shell/mainframe.h"
#include "shell/mainview.h"
#include "shell/recentfiles.h"
#include "shell/shelltimers.h"

#ifndef NALO_VERSION
#define NALO_VERSION "0.0.0.0"
#endif

namespace {

constexpr int DefaultFrameWidth = 960;
constexpr int DefaultFrameHeight = 680;

// Where nobody can see a window, a box would wait for ever: there the
// text goes to the standard error only.
bool BoxesVisible()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowManagerBox(const ManagerMessageBox& box)
{
    QMessageBox message(box.flags & ManagerMessageBox::IconError ? QMessageBox::Critical : QMessageBox::Information,
                        QString::fromLatin1(box.caption), QString::fromLatin1(box.text), QMessageBox::Ok);
    if (box.flags & ManagerMessageBox::TopMost)
        message.setWindowFlag(Qt::WindowStaysOnTopHint);
    message.exec();
}

std::unique_ptr<QWidget> MakeFormWindow(const FrameWndParams& params, const QRect& rect, QWidget* parent, FormIf*& out)
{
    auto form = std::make_unique<FormWnd>();
    if (!form->Create(params, false, rect, parent))
        return nullptr;
    // Enter and Escape in a form run OK and Cancel only where the module's
    // pane offers them; the view owns the form, so it outlives the query.
    if (auto* view = dynamic_cast<NaloMainView*>(parent))
        form->SetTaskQuery([view](const std::string& taskId) { return view->CurrentPaneOffers(taskId); });
    out = form.get();
    return form;
}

// A project text from the command line or a second start goes to the
// project module, which loads it once the console is there.
int HandProjectText(ProjectModuleIf* project, const std::string& path, const std::string& text)
{
    return project->LoadProjectText(path, text);
}

int RefreshProject(ProjectModuleIf* project) { return project->RefreshViews(); }

// Every modal dialog and box still open answers as its Cancel does (a
// dialog that opens another is ended with it). Each runs its own event
// loop, which returns once the GUI thread gets back to it.
void EndModalDialogs()
{
    for (int i = 0; i < 64; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}

}  // namespace

const char* CNaloApp::Version() { return NALO_VERSION; }

std::string ResolveDefaultValue(const std::string& text)
{
    if (text.size() > 2 && text[0] == '{' && text == "{DEFAULT_COUNTRY_DIALPREFIX}")
        return "49";
    return text;
}

CNaloApp::CNaloApp(AppSetup setup) : m_setup(std::move(setup)) { }

CNaloApp::~CNaloApp() { ExitInstance(); }

bool CNaloApp::InitInstance(const std::vector<std::string>& args)
{
    m_initialised = true;
    m_ended = false;
    // The GUI call channel first: from now on other threads reach windows.
    ServiceHooks hooks;
    hooks.guiCalls = true;
    hooks.messageBox = [this](const ManagerMessageBox& box) {
        std::cerr << box.caption << "\n" << box.text << std::endl;
        if (BoxesVisible())
            RunStartBox([&box] { ShowManagerBox(box); });
    };
    hooks.defaultValue = ResolveDefaultValue;
    const std::string programDir = m_setup.programDir.empty() ? platform::ProgramDirectory() : m_setup.programDir;
    if (m_services.Start(hooks, programDir) != 0)
        return false;
    InstallPatternErrorBox();
    CSplashWnd::EnableSplashScreen(m_setup.splash);
    SetUpShellFonts();
    // Every window of the program carries its picture, the one its menu
    // entry shows (the same files, installed as the desktop's icon).
    QIcon icon;
    for (const Picture& size : platform::ProgramIconPictures())
        icon.addPixmap(QPixmap::fromImage(size));
    QApplication::setWindowIcon(icon);

    platform::SettingsStoreIf& store = m_setup.store ? *m_setup.store : platform::UserSettingsStore();
    m_recent = std::make_unique<RecentFileList>(store);
    m_recent->Load();
    if (!m_setup.timers)
        m_ownTimers = std::make_unique<QtShellTimers>();
    ShellTimersIf* timers = m_setup.timers ? m_setup.timers : m_ownTimers.get();
    if (!m_setup.services)
        m_ownServices = std::make_unique<DesktopServices>();

    // The command line holds the file system's bytes; inside, a path is
    // the program's single-byte text, and one that cannot be spelt so is
    // refused with a message once the window is up.
    std::string file;
    bool fileRefused = false;
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] != '-') {
            fileRefused = !platform::NativePathToText(arg, file);
            break;
        }
    }

    // The document, then the frame with its splash, then the document's
    // manager, then the view's initial update.
    m_document = std::make_unique<CZuXMLDoc>(m_setup.classes);
    m_frame = new CMainFrame(&store);
    m_frame->setAttribute(Qt::WA_DeleteOnClose, false);
    m_frame->ShowSplash(timers, MakeSplashPicture("Nalo", Version()), Version());
    // A first start opens at a comfortable size; a saved placement wins.
    m_frame->resize(DefaultFrameWidth, DefaultFrameHeight);
    m_frame->RestorePlacement();

    std::string unreadable;
    bool opened = file.empty() ? m_document->OnNewDocument() : m_document->OnOpenDocument(file, &unreadable);
    if (!opened && !file.empty()) {
        // A file that cannot be read (a folder, a fifo, a device, one the
        // user may not read): the program starts as without a file, and a
        // box names it once the window is up.
        std::cerr << "nalo: the project file \"" << platform::ToNativePath(file) << "\" cannot be read: " << unreadable
                  << std::endl;
        opened = m_document->OnNewDocument();
    }
    if (!opened || m_document->Manager() == nullptr) {
        CSplashWnd::HideSplashScreen();
        delete m_frame;
        m_frame = nullptr;
        return false;
    }
    NaloModuleManager* manager = m_document->Manager();
    m_frame->SetAppTitle(manager->GetSettings().Find("Bundle/BundleNameShort"));
    m_frame->SetDocumentTitle(m_document->Title());

    MainViewSetup view;
    view.manager = manager;
    view.services = m_setup.services ? m_setup.services : m_ownServices.get();
    view.timers = timers;
    view.recentFiles = m_recent.get();
    view.store = &store;
    view.formFactory = MakeFormWindow;
    view.loadProjectText = HandProjectText;
    view.refreshProject = RefreshProject;
    view.readyWaitMs = m_setup.readyWaitMs;
    view.showAbout = [this] { OnAppAbout(); };
    CMainFrame* frame = m_frame;
    view.destroyFrame = [frame] { frame->DestroyFrame(); };
    m_view = new NaloMainView(std::move(view));
    m_frame->SetView(m_view);
    m_frame->SetDestroyHandler([this] {
        // After the call that asked for it has returned.
        QMetaObject::invokeMethod(
            qApp, [this] { EndFrame(); }, Qt::QueuedConnection);
    });
    m_view->OnInitialUpdate(m_frame->menuBar(), m_document->PathName(), m_document->FileText());
    m_document->ReleaseFileText();
#if QT_CONFIG(sessionmanager)
    // A log-off or shut-down of the desktop is refused while the program
    // runs: the user is asked to close it first.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_frame, [frame](QSessionManager& session) {
        if (!frame->QueryEndSession() && session.allowsInteraction())
            session.cancel();
    });
#endif

    m_frame->show();
    if (CSplashWnd::Current() && BoxesVisible())
        CSplashWnd::Current()->raise();
    if (ViewServicesIf* services = m_setup.services ? m_setup.services : m_ownServices.get(); fileRefused && services)
        RunStartBox([&] { services->MessageBox(m_frame, "PathNotSingleByte", MsgBoxIconError, MsgBoxOkResult); });
    if (!unreadable.empty())
        RunStartBox([&] { ShowUnreadableFile(unreadable); });
    m_running = true;
    if (m_closePending) {
        m_closePending = false;
        QMetaObject::invokeMethod(
            qApp, [this] { RequestClose(); }, Qt::QueuedConnection);
    }
    return true;
}

std::unique_ptr<NaloMainView> CNaloApp::TakeDownFrame()
{
    // The frame goes first; the view, closed to the modules' calls and
    // without its module windows, stays until the modules have stopped, so
    // a module thread that still calls it is refused instead of reaching
    // freed memory.
    std::unique_ptr<NaloMainView> view;
    if (m_frame && m_view) {
        m_view->CloseForShutdown();
        m_frame->takeCentralWidget();
        m_frame->SetView(nullptr);
        m_view->hide();
        m_view->setParent(nullptr);
        view.reset(m_view);
    }
    delete m_frame;
    m_frame = nullptr;
    m_view = nullptr;
    return view;
}

void CNaloApp::EndFrame()
{
    if (!m_frame)
        return;
    // A dialog or box still open runs its own loop on the stack, and goes
    // with the frame or the view that owns it: the frame goes only once
    // every one of them has answered (as Cancel) and returned.
    const bool viewDialogs = m_view && m_view->EndDialogs() > 0;
    if (viewDialogs || m_dialogsRunning > 0 || QApplication::activeModalWidget() != nullptr) {
        EndModalDialogs();
        QMetaObject::invokeMethod(
            qApp, [this] { EndFrame(); }, Qt::QueuedConnection);
        return;
    }
    // The frame goes with the view and every module window (each tells its
    // module), then the document stops the manager and the modules.
    m_running = false;
    std::unique_ptr<NaloMainView> view = TakeDownFrame();
    if (m_document)
        m_document->OnCloseDocument();
    view.reset();
    m_ended = true;
    if (m_setup.onEnded)
        m_setup.onEnded();
    else
        QApplication::quit();
}

bool CNaloApp::OpenDocumentFile(const std::string& nativePath)
{
    if (!m_view || !m_document)
        return false;
    std::string path;
    if (!platform::NativePathToText(nativePath, path)) {
        if (ViewServicesIf* services = m_setup.services ? m_setup.services : m_ownServices.get())
            services->MessageBox(m_frame, "PathNotSingleByte", MsgBoxIconError, MsgBoxOkResult);
        return false;
    }
    std::string text, problem;
    if (!CZuXMLDoc::ReadFileText(path, text, &problem)) {
        ShowUnreadableFile(problem);
        return false;
    }
    m_view->OnInitialUpdate(m_frame ? m_frame->menuBar() : nullptr, CZuXMLDoc::FullPath(path), text);
    return true;
}

void CNaloApp::ShowUnreadableFile(const std::string& problem)
{
    // The project module's box of a file it could not load, with the
    // reader's words.
    if (ViewServicesIf* services = m_setup.services ? m_setup.services : m_ownServices.get())
        services->MessageBoxWithInsert(m_frame, "ErrorLoadingProject",
                                       MLString("ProjectModule.LoadErrorCode").ToString() + problem,
                                       MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
}

void CNaloApp::RunStartBox(const std::function<void()>& show)
{
    // Asked to close already: the box would only hold the close up.
    if (m_closePending)
        return;
    show();
}

void CNaloApp::RequestClose()
{
    // A dialog open meanwhile (a file dialog, a box, the about box, a box
    // of the start-up) answers as Cancel: the module or the start-up step
    // that waits for it goes on and can answer the quit, which then asks
    // the modules as the close button does.
    EndModalDialogs();
    // A request that comes while the program is still starting (the GUI
    // thread serves events while it waits for the module manager) is kept
    // until the view can ask the modules.
    if (!m_running) {
        m_closePending = true;
        return;
    }
    if (m_frame)
        m_frame->close();
}

void CNaloApp::OnAppAbout()
{
    // Centred on the main window, which it belongs to.
    CAboutDlg about(m_frame, Version());
    ++m_dialogsRunning;
    about.exec();
    --m_dialogsRunning;
}

int CNaloApp::ExitInstance()
{
    if (!m_initialised)
        return 0;
    m_initialised = false;
    std::unique_ptr<NaloMainView> view = TakeDownFrame();
    if (m_document) {
        m_document->OnCloseDocument();
        m_document.reset();
    }
    // As at the end of the frame: once the modules have stopped, the view
    // goes, before the timers and services it was given.
    view.reset();
    if (m_recent)
        m_recent->Save();
    SetPatternErrorSink({});
    m_ownTimers.reset();
    m_services.Stop();
    return 0;
}
