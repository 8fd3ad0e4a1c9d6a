// The project module: the one project document of the program.  It asks the
// other modules to write their share into the document and to read it back,
// keeps the title and the task states in step with the document and the
// connection, creates, opens and saves projects and templates, moves the
// whole project between the document and the device (download and upload),
// opens the documentation and answers the program's quit requests.
//
// Everything runs on the module's own thread: the window-side interfaces and
// the console callbacks only post a message of the module's own numbering.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/consoleuser.h"
#include "console/zuvoconsoleif.h"
#include "core/mlstring.h"
#include "core/sendwait.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "framework/uimodulethread.h"
#include "framework/zuxmlproject.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/project/projectshares.h"
#include "modules/project/startuphold.h"

class OptionsModuleIf;
class XmlViewIf;

// True when the protocol or the path is empty, or when a line of the file
// (lines of up to 4095 characters) holds protocol="<protocol>"; false for a
// file that cannot be read and at the first line that is longer.
bool FileMatchesProtocol(const std::string& protocol, const std::string& path);

class ProjectModule : public ConsoleUserModule<UIModuleThread>,
                      public ProjectModuleIf,
                      public ConnectionUserIf,
                      public DeviceSettingsUserIf {
public:
    // The module's own messages.
    enum MsgId {
        IdDeactivate = 372,
        IdActivate = 373,
        IdTask = 374,
        IdRequestQuit = 375,
        IdAnnouncePublicObject = 376,
        IdStateChanged = 378,
        IdPortClosed = 379,
        IdSwitched = 380,
        IdLoggedIn = 381,
        IdLoggedOut = 382,
        IdConfigSet = 383,
        IdSet = 384,
        IdConfigGot = 385,
        IdDoneOn = 386,
        IdTransactionFailed = 387,
        IdRemoteDisconnected = 388,
        IdConnected = 390,
        IdLoadProjectText = ProjectModuleIf::IdLoadProjectText,  // 392
        IdRefreshViews = ProjectModuleIf::IdRefreshViews,        // 393
        IdEntityChanged = 395,
        IdSettingsChanged = 397,
        IdProducts = 398,
    };

    // Compatibility of the project in the connected device.
    enum class Compatibility { Unchecked, Compatible, Incompatible };

    // One documentation link: option attribute, task id, local file or web page.
    struct DocLink {
        std::string attribute;
        std::string taskId;
        bool local;
        std::string path;
    };

    ProjectModule();
    ~ProjectModule() override;

    // Every module of the manager that offers ProjectUserIf, in module-id
    // order; asks the manager with a sent call.  0, or 1 (out empty) without
    // a manager or when the manager refused the call.
    int GetProjectUsers(std::vector<ProjectUserIf*>& out);

    // --- module thread
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    void HandleQuitRequest(int number) override;
    void HandleConsole(ZuvoConsoleIf* console) override;
    int RequestQuit(int number) override;
    int AnnouncePublicObject(const std::string& name, PublicObject* object) override;
    int HandleStartUI() override;
    int UpdateTasks() override { return UpdateTaskStates(); }

    // --- window-side stubs with the module's own ids
    int Activate() override;
    int Deactivate() override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;

    // --- ProjectModuleIf, ConnectionUserIf, DeviceSettingsUserIf (posted)
    int LoadProjectText(const std::string& path, const std::string& text) override;
    int RefreshViews() override;
    int OnConnected() override;
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;

    // --- operations (module thread)
    int CollectProjectUsers();
    // Brings the document up to date with every project user (one
    // ShareCollection, see projectshares.h), then writes the module's own
    // forms. 0; 1 when a user did not answer within kCollectWaitMs (named
    // in the log; their names in UnansweredWriters()): the document lacks
    // its share.
    int CollectProjectData();
    const std::string& UnansweredWriters() const { return m_unansweredWriters; }
    // How long a collection waits for the project users, all together: to
    // run what was posted to them and to answer their writes.
    static constexpr int kCollectWaitMs = 20000;
    // Before the start: the clock of those waits and of the start-up's hold
    // (tests); null: the steady clock.
    void SetWaitClock(WaitClock* clock) { m_clock = clock ? clock : &WaitClock::Steady(); }
    int DistributeProject();
    int RefreshAllViews();
    int UpdateTaskStates();
    int UpdateTitle();
    // The Details name the project and its file, or the XML view while it
    // is shown.
    void ShowModuleDetails() override;
    int ViewProjectXml();
    // A documentation link: local: a file of the program folder (found
    // whatever its case and separators), else a web address; the first "*"
    // of the path is the user-interface language. A local file that is not
    // there is named in the box "DocumentMissing".
    int OpenDocument(const std::string& path, bool local);
    int QuitApp();
    // The module's own tasks; every other id names one of its forms (RunTask).
    void AddOwnTaskRoutes();
    int RunTask(const std::string& taskId) override;
    void HandleActivate() override;

    // Files and templates.
    int NewProject();
    int NewProjectFromTemplate();
    int NewProjectFromSelectedTemplate();
    int LoadProject();
    int LoadFile(const std::string& path, bool ownTransaction);
    void HandleLoadProjectText(std::string path, std::string text);
    // A task: held while a project text waits for the console (Quit
    // excepted), else routed when its enabling rule allows it now.
    void HandleTask(const std::string& taskId, const std::string& parameter);
    // The start-up's hold has outlasted its deadline: the texts are taken
    // up without the console and the held tasks follow.
    void HandleHoldExpired();
    int SaveProject();
    int SaveProjectAs();
    bool ConfirmDiscard(const std::string& key);
    // The question of ConfirmDiscard itself: true when the caller may
    // replace the project (saved first on Yes).
    bool AskToDiscard(const std::string& key);
    static bool HasExtension(const std::string& path, const std::string& extension);
    void FillTemplateList();
    void HandleTemplateGroupChanged(std::unique_ptr<Entity> entity, const FormItem* item);
    // The folder of the template files: the program folder + "Templates/".
    static std::string TemplateFolder();

    // Device procedures.
    int Download();
    int Upload();
    // The first database (of the upload's section texts) whose download
    // answer would pass the console's frame limit; empty when none does.
    static std::string DatabaseTooLargeToReadBack(const std::multimap<std::string, std::string>& sections);

    // --- what tests and the main view may read (module thread)
    const ZuXMLProject& GetDocument() const { return m_document; }
    bool IsChanged() const { return !m_reference.Matches(m_document); }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsUntitled() const { return m_untitled; }
    Compatibility GetCompatibility() const { return m_compatibility; }
    const std::map<std::string, std::string>& GetDatabaseAssignment() const { return m_databaseAssignment; }
    const std::vector<DocLink>& GetDocLinks() const { return m_docLinks; }
    static const std::vector<DocLink>& BuiltInDocLinks();

private:
    // The transaction of a file operation: the console's, when there is one
    // (files need no device: without a console the operation goes on).
    bool BeginFileWork(const std::string& titleKey);
    bool Connected() const { return m_state.IsLocalConnected() || m_state.IsRemoteConnected(); }
    void StampCreatorAndModifier();
    void StampModifier();
    void ReadSystemConfigurationWhenConnected();
    std::string NewFileNameText() const;
    int SaveTo(const std::string& path);
    // The error box of a file that could not be loaded, the reader's words
    // after its text.
    void ShowLoadError(const xmlexception& error);
    // The box of a project text that is no sound XML.
    void ShowXmlError();
    // The box that tells the user the device program stays stopped.
    void ShowProgramStopped();
    // Project texts from the command line or a second start, in turn:
    // asked about first when the forms hold an edit; the later text taken
    // is the project. When none is a project, the program goes on as a
    // start without a file.
    void TakeProjectTexts(const StartupHold::Texts& texts);
    // One of them: read as the Open dialog reads its file (the document is
    // the text's alone), but it counts as changed until it is saved. false
    // (the box shown) when the text is no project.
    bool TakeProjectText(const std::string& path, const std::string& text);
    // The one replacement of the project that every road opening a file
    // takes (the Open dialog, the recent files, a template, the command
    // line), in the road's transaction and after its question: incoming,
    // read whole, becomes the document, stamped, and goes to the modules.
    // Throws xmlexception before anything changes when the stamp fails.
    void ReplaceProject(ZuXMLProject& incoming, const std::string& fileName, bool untitled);
    // After the road's transaction: the title, the device's configuration,
    // and the modules' shares taken as the state the project was opened in.
    void SettleReplacedProject();
    // Reads a project file, template or configuration list (by its
    // extension) into incoming; throws xmlexception (the file named) for
    // any other name and for anything that is no regular file or no project.
    static void ReadProjectFileInto(ZuXMLProject& incoming, const std::string& path);
    // After start-up texts none of which became the project: the start-up's
    // new project, as a start without a file makes it.
    void StartWithoutFile();
    // The user declined to have the start-up's forms replaced: what they
    // hold becomes an untitled project of its own.
    void KeepStartupProject();
    // Takes up the held texts in turn, then runs the held tasks.
    void ReleaseStartupHold();
    // Before the document is replaced: a write given up on is kept out of
    // the next project (the writes under way end first).
    void RetireWrites();
    // Routes the task unless the rule that enables it forbids it now.
    void RouteAllowedTask(const std::string& taskId, const std::string& parameter);
    // Whether the file task (SaveProject, SaveProjectAs, ViewProjectXml) is
    // enabled now: Save with a file name the user gave, the others with any
    // file name; true for every other task.
    bool FileTaskEnabled(const std::string& taskId) const;

    // Device procedures.
    // Console results (posted by the console-user base).
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandlePortClosed(bool ok, const ErrorFrame& frame) override;
    void HandleSwitched(const ErrorFrame& frame) override;
    void HandleDoneOn(const ErrorFrame& frame) override;
    void HandleLoggedIn(const ErrorFrame& frame) override;
    void HandleConfigSet(const ErrorFrame& frame) override;
    void HandleSet(const ErrorFrame& frame) override;
    void HandleConfigGot(const std::string& text, const ErrorFrame& frame) override;
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;
    void HandleRemoteDisconnected(const ErrorFrame& frame) override;
    void HandlePasswordSettings(const Entity& entity);
    void FinishDownload();
    void FinishUpload(const ErrorFrame& runAnswer);
    // A held transaction failed or its login was refused: end it, forget the
    // procedure and tell the user; a stopped device program is restarted.
    void AbortProcedure(const std::string& failureKey);
    void RestartProgram();

    // The name of a module for the user: its bundle name, else its number.
    std::string ModuleName(int moduleId) const;

    // Module links and windows.
    std::map<int, ProjectUserIf*> m_projectUsers;
    WaitClock* m_clock = &WaitClock::Steady();
    std::shared_ptr<ShareGate> m_shareGate = std::make_shared<ShareGate>();
    std::string m_unansweredWriters;  // of the last CollectProjectData, ", " between
    DeviceSettingsIf* m_deviceSettings = nullptr;
    OptionsModuleIf* m_options = nullptr;
    XmlViewIf* m_xmlView = nullptr;

    // The document and the state it was last loaded, saved or read in.
    ZuXMLProject m_document;
    ProjectReference m_reference;
    bool m_untitled = true;
    std::string m_fileName;
    bool m_projectExists = false;
    bool m_distributed = false;  // a project has gone to the modules
    // The project texts that came before the console and the tasks that
    // came while they waited: they run, in turn, once the texts are taken up,
    // so that none of them works on the start-up's empty project (a Save As
    // would write it).
    StartupHold m_startupHold;
    // The start-up's new project, posted when the console came: a project
    // text taken up before it runs makes it drop out.
    enum class StartupNewProject { None, Queued, LeftOut };
    StartupNewProject m_startupNewProject = StartupNewProject::None;
    bool m_xmlViewShown = false;
    std::string m_templateGroup;

    // Bundle options.
    std::string m_projectExtension = "ZuXML";
    std::string m_templateExtension = "ZuXLT";
    MLString m_projectLoadFilter{"ProjectFileType.LoadFilter"};
    MLString m_projectSaveFilter{"ProjectFileType.SaveFilter"};
    MLString m_templateLoadFilter{"TemplateFileType.LoadFilter"};
    MLString m_xmlViewName{"XmlView.Name"};
    MLString m_xmlViewHelp{"XmlView.Help"};
    MLString m_projectDetails{"ProjectModule.NewFileName"};  // the Details' help line: the project's file
    bool m_preventOptionsAtStartup = true;
    int m_connectionsModuleId = 12;
    int m_modemModuleId = 5;
    std::vector<DocLink> m_docLinks;
    std::string m_appNameShort;
    std::string m_appNameLong;
    std::map<std::string, std::string> m_databaseAssignment;

    // Quit.
    bool m_quitPending = false;
    int m_quitNumber = -1;

    // Device procedures.
    enum class Procedure { None, Probe, Download, Upload, Restart, Disconnect };
    Procedure m_procedure = Procedure::None;
    Compatibility m_compatibility = Compatibility::Unchecked;
    ZuXMLProject m_downloaded;  // what a download has read so far
    int m_downloadCount = 0;
    int m_uploadCount = 0;
    bool m_stopAnswered = false;
    bool m_programStopped = false;  // "Stop" was sent and "Run" not yet answered
    ErrorFrame m_outcome{0, "OK"};
    ZuvoConsoleState m_state;
    std::string m_devicePassword;  // a secret: never logged
    std::string m_deviceUser;
};
