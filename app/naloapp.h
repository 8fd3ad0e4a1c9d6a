// The application object: brings the program's services up in order,
// creates the document, the main frame and the main view, opens a project
// file named on the command line, and takes everything down again at the
// end. It works on the QApplication that main() made, so tests can run it
// inside their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "shell/mainview.h"

class CMainFrame;
class CZuXMLDoc;
class ModuleClassFactory;
class RecentFileList;
class QtShellTimers;
namespace platform {
class SettingsStoreIf;
}

struct AppSetup {
    std::string programDir;                       // empty: the executable's folder
    const ModuleClassFactory* classes = nullptr;  // null: the program's table
    platform::SettingsStoreIf* store = nullptr;   // null: the user's store
    ShellTimersIf* timers = nullptr;              // null: the event loop's timers
    ViewServicesIf* services = nullptr;           // null: the desktop's dialogs
    bool splash = true;
    int readyWaitMs = 20000;
    // Run when the frame is gone and the document closed; null: quit the
    // event loop.
    std::function<void()> onEnded;
};

class CNaloApp {
public:
    // The version shown by the splash and the about box.
    static const char* Version();

    explicit CNaloApp(AppSetup setup = {});
    ~CNaloApp();
    CNaloApp(const CNaloApp&) = delete;
    CNaloApp& operator=(const CNaloApp&) = delete;

    // args: the command line without the program name, in the file
    // system's encoding; its first argument that is not an option is a
    // project file to open. false: the program
    // ends (the services are taken down again by ExitInstance).
    bool InitInstance(const std::vector<std::string>& args);
    // Takes down what InitInstance brought up, last first; 0.
    int ExitInstance();

    // A project file opened while the program runs (its path in the file
    // system's encoding, as a second start's command line has it): its text
    // goes to the project module (the modules are not started again).
    bool OpenDocumentFile(const std::string& nativePath);
    // The about box (modal).
    void OnAppAbout();
    // The program is asked to close (SIGTERM, SIGINT, a test): a dialog or
    // box open meanwhile answers as its Cancel does, then the frame is
    // closed as by its close button.
    void RequestClose();

    CMainFrame* Frame() const { return m_frame; }
    NaloMainView* View() const { return m_view; }
    CZuXMLDoc* Document() const { return m_document.get(); }
    RecentFileList* RecentFiles() const { return m_recent.get(); }
    bool IsEnded() const { return m_ended; }
    const AppServices& Services() const { return m_services; }

private:
    // Every box of the start-up goes through here: one that comes after a
    // close was asked for is not shown, one that is up when it comes ends
    // as its Cancel (RequestClose), and the start goes on from its answer.
    void RunStartBox(const std::function<void()>& show);
    // The "ErrorLoadingProject" box of a file the program could not read.
    void ShowUnreadableFile(const std::string& problem);
    std::unique_ptr<NaloMainView> TakeDownFrame();
    void EndFrame();

    AppSetup m_setup;
    AppServices m_services;
    std::unique_ptr<QtShellTimers> m_ownTimers;
    std::unique_ptr<ViewServicesIf> m_ownServices;
    std::unique_ptr<RecentFileList> m_recent;
    std::unique_ptr<CZuXMLDoc> m_document;
    CMainFrame* m_frame = nullptr;
    NaloMainView* m_view = nullptr;
    bool m_initialised = false;
    bool m_ended = false;
    bool m_running = false;
    bool m_closePending = false;
    int m_dialogsRunning = 0;  // the application's own (the about box)
};

// The default-value hook of form items: "{DEFAULT_COUNTRY_DIALPREFIX}" gives
// "49", every other text itself.
std::string ResolveDefaultValue(const std::string& text);
