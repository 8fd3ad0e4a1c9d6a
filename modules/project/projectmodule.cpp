/*
 * Runs the project module as a message-driven object: public stubs queue typed calls, Dispatch
 * unpacks them, and the handlers and task routes do the work. One document holds the project.
 * CollectProjectData gathers the shares of the project users and the module's forms into it, and
 * DistributeProject hands it back to them. A reference copy taken at settled moments decides
 * whether there are unsaved changes, so an action that replaces the project must collect before it
 * compares. At start, texts and tasks that arrive before the console are held and released
 * together, texts first. Task states, title and detail lines are derived from the file name, the
 * untitled flag and the XML view flag.
 */
#include "modules/project/projectmodule.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/trafficmask.h"
#include "core/messages.h"
#include "core/threads.h"
#include "core/xml.h"
#include "framework/defreader.h"
#include "framework/entity.h"
#include "framework/moduledef.h"
#include "framework/modulemanager.h"
#include "framework/optionreader.h"
#include "framework/xmlviewif.h"
#include "modules/interfaces/optionsmoduleif.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/programdir.h"

namespace {

using DeactivateCall = Call<ProjectModule::IdDeactivate>;
using ActivateCall = Call<ProjectModule::IdActivate>;
using TaskCall = Call<ProjectModule::IdTask, std::string, std::string>;
using QuitRequestCall = Call<ProjectModule::IdRequestQuit, int>;
using AnnounceCall = Call<ProjectModule::IdAnnouncePublicObject, std::string, PublicObject*>;
using ConnectedCall = Call<ProjectModule::IdConnected>;
using LoadProjectTextCall = Call<ProjectModule::IdLoadProjectText, std::string, std::string>;
using RefreshViewsCall = Call<ProjectModule::IdRefreshViews>;
using EntityChangedCall = Call<ProjectModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using SettingsChangedCall = Call<ProjectModule::IdSettingsChanged, Entity>;
using ProductsCall = Call<ProjectModule::IdProducts, Book*, std::string>;

// The module's help text with the file name in the place of "%s" ("%%" is
// a percent sign); other marks stay as they are, so a translated text can
// never read an argument that is not there.
std::string FormatText(const std::string& format, const std::string& argument)
{
    // One pass over the format: "100%% of %s" with "a.ZuXML" gives "100% of a.ZuXML". The inserted
    // name is not scanned again, so a "%s" inside a file name stays as it is, and a "%" at the
    // very end is copied.
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                out += argument;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// Both separators count, whichever comes last: "C:\work/a.ZuXML" gives "a.ZuXML". A path without
// one is returned whole, and a path that ends in one gives an empty string.
std::string AfterLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

ProjectModule::ProjectModule()
    : ConsoleUserModule({
        .transactionFailed = IdTransactionFailed,
        .stateChanged = IdStateChanged,
        .portClosed = IdPortClosed,
        .switched = IdSwitched,
        .loggedIn = IdLoggedIn,
        .loggedOut = IdLoggedOut,
        .remoteDisconnected = IdRemoteDisconnected,
        .configSet = IdConfigSet,
        .configGot = IdConfigGot,
        .set = IdSet,
        .doneOn = IdDoneOn,
    }),
      m_docLinks(BuiltInDocLinks())
{
    // Must run after m_docLinks is filled, because one route is added for each link in it.
    AddOwnTaskRoutes();
}

ProjectModule::~ProjectModule()
{
    // A write still queued in a module drops out: the document goes with
    // this module.
    m_shareGate->Retire();
    m_document.Clear();
    m_reference.Clear();
    m_downloaded.Clear();
}

// Each entry holds the option attribute that is read into the path, the task id, whether the path
// lies below the program folder, and the built-in path. OpenDocument puts the current language in
// the place of a "*". The list is shared and constant; the constructor copies it, so the options
// change only the module's own copy.
const std::vector<ProjectModule::DocLink>& ProjectModule::BuiltInDocLinks()
{
    static const std::vector<DocLink> links = {
        {"PathNALOQuickSteps", "OpenNALOQuickSteps", true, "Documentation\\NALO2-Quicksteps-de.pdf"},
        {"PathNALOManual", "OpenNALOManual", true, "Documentation\\NALO2-Manual-de.pdf"},
        {"PathNALOPemtoExample", "OpenNALOPemtoExample", true, "Documentation\\NALO2-Pemto-Example-de.pdf"},
        {"PathNALORilaxExample", "OpenNALORilaxExample", true, "Documentation\\NALO2-Rilax-Example-de.pdf"},
        {"PathNALOPemtoManual", "OpenNALOPemtoManual", true, "Documentation\\Pemto-Manual-*.pdf"},
        {"PathNALORilaxManual", "OpenNALORilaxManual", true, "Documentation\\Rilax-Manual-*.pdf"},
        {"PathNALOWebZuvoCom", "OpenNALOWebZuvoCom", false, "http://www.nalo.example/index_*.html"},
        {"PathNALOWebAlarmModem", "OpenNALOWebAlarmModem", false, "http://www.nalo.example/alarmmodem/index_*.html"},
        {"PathNALOWebModem", "OpenNALOWebModem", false, "http://www.nalo.example/modem/index_*.html"},
        {"PathNALOWebPriceList", "OpenNALOWebPriceList", false, "http://www.nalo.example/prices/index_*.html"},
        {"PathNALOWebManuals", "OpenNALOWebManuals", false, "http://www.nalo.example/manuals/index_*.html"},
        {"PathNALOWebAlarmModemFlyer", "OpenNALOWebAlarmModemFlyer", false,
         "http://www.nalo.example/flyers/alarmmodem/index_*.html"},
        {"PathNALOWebDorvan", "OpenNALOWebDorvan", false, "http://www.nalo.example/dorvan/index_*.html"},
        {"PathNALOWebInfoFlyer", "OpenNALOWebInfoFlyer", false, "http://www.nalo.example/flyers/info/index_*.html"},
        {"PathNALOZuXMLManual", "OpenNALOZuXMLManual", true, "Documentation\\ZuXML-Reference-Manual-en.pdf"},
        {"PathNALOZuXMLTutorial", "OpenNALOZuXMLTutorial", true, "Documentation\\ZuXML-Tutorial-*.pdf"},
        {"PathNALOZuXMLPLCManual", "OpenNALOZuXMLPLCManual", true, "Documentation\\ZuXML-PLC-Manual-*.pdf"},
    };
    return links;
}

// The list is emptied before anything can fail, so a result of 1 leaves no stale entries. Only
// modules that also implement ProjectUserIf are listed, and the pointers stay owned elsewhere: the
// caller must not delete them.
int ProjectModule::GetProjectUsers(std::vector<ProjectUserIf*>& out)
{
    out.clear();
    if (m_manager == nullptr)
        return 1;
    ModuleMap modules;
    if (m_manager->GetModules(modules) != 0)
        return 1;
    for (const auto& entry : modules) {
        if (auto* user = dynamic_cast<ProjectUserIf*>(entry.second))
            out.push_back(user);
    }
    return 0;
}

// ---------------------------------------------------------------- definition

int ProjectModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    const xmltag* element = reader.GetCursor();
    // Without an element at the cursor the built-in settings stay, and forms and tasks are not
    // read either.
    if (element == nullptr)
        return 0;
    OptionReader options(element->FindChild("Options"), "ProjectModule");
    options.Child("ProjectFileType")
        .Text("Extension", m_projectExtension)
        .Key("LoadFilter", m_projectLoadFilter)
        .Key("SaveFilter", m_projectSaveFilter);
    options.Child("TemplateFileType").Text("Extension", m_templateExtension).Key("LoadFilter", m_templateLoadFilter);
    options.Child("XmlView").Key("Name", m_xmlViewName).Key("Help", m_xmlViewHelp);
    options.Bool("PreventOptionsAtStartup", m_preventOptionsAtStartup);
    options.Child("ConnectionsModule").Int("ModuleId", m_connectionsModuleId);
    options.Child("ModemModule").Int("ModuleId", m_modemModuleId);
    OptionReader docs = options.Child("DocPathes");
    // Taken by reference, so that the path from the options lands in the module's own list, where
    // OpenDocument's route looks it up.
    for (DocLink& link : m_docLinks)
        docs.Text(link.attribute, link.path);
    options.Child("SupportInfos")
        .Text("ApplicationNameShort", m_appNameShort)
        .Text("ApplicationNameLong", m_appNameLong);
    if (const xmltag* assignment = options.Child("DatabaseAssignment").Element()) {
        for (const xmltag* assign : assignment->Children()) {
            // Only element children are assignments; null entries and other kinds of node are
            // passed over.
            if (assign == nullptr || assign->GetKind() != xmltag_def::KindElem)
                continue;
            OptionReader entry(assign);
            std::string name;
            std::string database;
            entry.Text("Name", name).Text("Database", database);
            // An entry counts only with a Database attribute and a name. If "A" is assigned to "x"
            // and later to "y", emplace keeps "x".
            if (entry.Has("Database") && !name.empty())
                m_databaseAssignment.emplace(name, database);  // the first one counts
        }
    }
    ReadFormsAndTasks(reader);
    return 0;
}

// ---------------------------------------------------------------- stubs

int ProjectModule::Activate() { return ActivateCall::Post(this); }
// The stubs here only queue a call and return the result of posting it. Zero means the message is
// on its way, not that the work succeeded; that happens later in Dispatch.
int ProjectModule::Deactivate() { return DeactivateCall::Post(this); }
int ProjectModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int ProjectModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The entity moves into the message and from there to the handler, so the caller no longer has
    // it after this call.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int ProjectModule::RequestQuit(int number) { return QuitRequestCall::Post(this, number); }
int ProjectModule::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return AnnounceCall::Post(this, name, object);
}
int ProjectModule::LoadProjectText(const std::string& path, const std::string& text)
{
    return LoadProjectTextCall::Post(this, path, text);
}
int ProjectModule::RefreshViews() { return RefreshViewsCall::Post(this); }
int ProjectModule::OnConnected() { return ConnectedCall::Post(this); }
// Takes over the book in either case: a delivered one is deleted in Dispatch, an undelivered one
// right here. A caller must not delete it after the call, whatever the result.
int ProjectModule::OnProducts(Book* products, std::string pnpText)
{
    if (ProductsCall::Post(this, products, pnpText) != 0) {
        delete products;  // never delivered: the copy is still ours
        return 1;
    }
    return 0;
}
int ProjectModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, entity); }

// ---------------------------------------------------------------- dispatch

int ProjectModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case DeactivateCall::Id:
        // While this is false, UpdateTitle leaves the subtitle alone, since it belongs to another
        // module's view.
        m_active = false;
        if (m_view)
            m_view->ActivateModule(nullptr);
        return 0;
    case ActivateCall::Id:
        HandleActivate();
        return 0;
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &ProjectModule::HandleTask);
    case QuitRequestCall::Id:
        return QuitRequestCall::Unpack(msg, [&](int number) { HandleQuitRequest(number); });
    case AnnounceCall::Id:
        return AnnounceCall::Unpack(
            msg, [&](const std::string& name, PublicObject* object) { HandlePublicObject(name, object); });
    case ConnectedCall::Id:
        // The new link may lead to another device, so the outcome of an earlier check no longer
        // counts.
        m_compatibility = Compatibility::Unchecked;
        if (m_procedure == Procedure::Probe) {
            // The probe of the earlier link is given up, and its transaction
            // with it: its late answer finds no procedure.
            End();
            m_procedure = Procedure::None;
        }
        return 0;
    case LoadProjectTextCall::Id:
        return LoadProjectTextCall::Forward(msg, this, &ProjectModule::HandleLoadProjectText);
    case RefreshViewsCall::Id:
        UpdateTitle();
        FillTemplateList();
        RefreshAllViews();
        return 0;
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleTemplateGroupChanged(std::move(entity), item);
        });
    case SettingsChangedCall::Id:
        return SettingsChangedCall::Unpack(msg, [&](const Entity& entity) { HandlePasswordSettings(entity); });
    case ProductsCall::Id:
        // Neither the products nor the text are used by this module; it only frees the book that
        // came with the message.
        return ProductsCall::Unpack(msg, [&](Book* products, const std::string&) { delete products; });
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- start

int ProjectModule::HandleStartUI()
{
    // The base class's result is what the caller gets in the end; the steps below run whatever it
    // is.
    const int r = UIModuleThread::HandleStartUI();
    m_deviceSettings = ResolveLink<DeviceSettingsIf>();
    m_options = ResolveLink<OptionsModuleIf>();
    if (m_view) {
        XmlViewIf* xmlView = nullptr;
        m_view->CreateXmlViewWnd(xmlView);
        m_xmlView = xmlView;
    }
    // The order matters: collecting walks the user list, so the list is built first. The reference
    // is taken after that, so what the modules and forms start with does not count as an edit when
    // TakeProjectTexts compares before the first project.
    CollectProjectUsers();
    CollectProjectData();
    m_reference.Take(m_document);
    if (!m_preventOptionsAtStartup && m_view)
        m_view->ShowOptions(m_console, 1, this);
    FillTemplateList();
    UpdateTaskStates();
    UpdateTitle();
    RefreshAllViews();
    return r;
}

void ProjectModule::HandleConsole(ZuvoConsoleIf*)
{
    if (m_startupHold.Holding()) {
        // Merged here and now, before anything queued meanwhile: a task
        // the user gave while the program started finds the project of the
        // command line, never the start-up's empty one. The tasks held for
        // it follow in turn.
        ReleaseStartupHold();
    } else if (m_fileName.empty()) {
        // Marked before the task is queued, so that a project loaded in between can turn the mark
        // into LeftOut and the task then does nothing.
        m_startupNewProject = StartupNewProject::Queued;
        OnTask("NewProject", std::string());
    }
}

void ProjectModule::ReleaseStartupHold()
{
    // The texts come first because the held tasks are checked against the state they leave. A held
    // SaveProject, for example, is allowed after a ".ZuXML" text gave the project its file name,
    // but would be dropped before it.
    auto [texts, tasks] = m_startupHold.Release();
    TakeProjectTexts(texts);
    for (const auto& [taskId, parameter] : tasks)
        RouteAllowedTask(taskId, parameter);
}

// Reached both from the hold's own callback and from HandleTask, so it has to check the hold again
// before releasing it.
void ProjectModule::HandleHoldExpired()
{
    // The expiry may have been on its way when the console came.
    if (!m_startupHold.Expired(*m_clock))
        return;
    ModuleManagerThread::Log("project: no console after " + std::to_string(StartupHold::kHoldWaitMs / 1000)
                             + " s; the project texts are taken up without it");
    ReleaseStartupHold();
}

void ProjectModule::HandleTask(const std::string& taskId, const std::string& parameter)
{
    // A task that comes after the deadline releases the hold itself instead of joining it. The
    // tasks held earlier run first, so the order in which the user gave them is kept.
    if (m_startupHold.Expired(*m_clock))
        HandleHoldExpired();
    // True means that the hold has kept the task; ReleaseStartupHold routes it later, so it must
    // not run here as well.
    if (m_startupHold.HoldTask(taskId, parameter))
        return;
    RouteAllowedTask(taskId, parameter);
}

void ProjectModule::RouteAllowedTask(const std::string& taskId, const std::string& parameter)
{
    // A click or a key that came before the task was disabled finds it so:
    // a file task runs only in the state its enabling rule allows.
    if (FileTaskEnabled(taskId))
        RouteTask(taskId, parameter);
}

// Fills the id-to-user map that collecting, distributing and refreshing walk. It is cleared first,
// so after a failure these find no users instead of old pointers.
int ProjectModule::CollectProjectUsers()
{
    m_projectUsers.clear();
    if (m_manager == nullptr)
        return 1;
    ModuleMap modules;
    if (m_manager->GetModules(modules) != 0)
        return 1;
    for (const auto& [id, module] : modules) {
        if (auto* user = dynamic_cast<ProjectUserIf*>(module))
            m_projectUsers[id] = user;
    }
    return 0;
}

// Makes a name for messages to the user: the definition's name if there is one, else the bare
// number, so id 12 without a name reads "12". The result is never empty.
std::string ProjectModule::ModuleName(int moduleId) const
{
    const ModuleDef* def = nullptr;
    if (m_manager && m_manager->GetModuleDef(moduleId, def) == 0 && def) {
        const std::string name = def->GetName().ToString();
        if (!name.empty())
            return name;
    }
    return std::to_string(moduleId);
}

int ProjectModule::CollectProjectData()
{
    if (m_view)
        m_view->BeginWaitCursor();
    // The waiting time bounds how long slow modules can hold up the collection; those that have
    // not answered are left in Outstanding.
    ShareCollection collection(m_document, m_shareGate, *m_clock, kCollectWaitMs);
    const int r = collection.Run(m_projectUsers, this);
    // Rebuilt on each collection, so it describes the latest one only. Two silent modules "A" and
    // "B" read "A, B"; SaveTo puts this text in its message and the log.
    m_unansweredWriters.clear();
    for (int id : collection.Outstanding())
        m_unansweredWriters += (m_unansweredWriters.empty() ? "" : ", ") + ModuleName(id);
    // The module's own forms are written even when a module did not answer. A non-zero result
    // therefore means an incomplete document: SaveTo refuses to write it and ConfirmDiscard asks
    // the user.
    m_forms.WriteProject(m_document);
    if (m_view)
        m_view->EndWaitCursor();
    return r;
}

// Has to be called before the document takes over another project. A write still queued for the
// earlier one would otherwise reach the new one.
void ProjectModule::RetireWrites()
{
    if (m_view)
        m_view->BeginWaitCursor();
    m_shareGate->Retire();
    if (m_view)
        m_view->EndWaitCursor();
}

int ProjectModule::DistributeProject()
{
    // From here on HandleQuitRequest asks about unsaved changes; before the first distribution it
    // does not.
    m_distributed = true;
    if (m_view)
        m_view->BeginWaitCursor();
    // The two loops stay apart: all users have had NewProject, and the SMS providers have been
    // merged, before the first one reads the document.
    for (const auto& [id, user] : m_projectUsers)
        user->NewProject();
    if (m_options)
        m_options->MergeProjectSmsProviders(m_document);
    for (const auto& [id, user] : m_projectUsers)
        user->ReadProject(m_document);
    PublishBooks();
    // Comes after the users have read the project, because ViewProjectXml collects from them
    // again. Done earlier, it could bring data of the previous project back into the document.
    if (m_xmlViewShown)
        ViewProjectXml();
    if (m_view)
        m_view->EndWaitCursor();
    // The modules' reading and handing on of a large project leaves
    // megabytes freed in their heaps; what lies in whole pages goes back
    // once they are all done.
    MsgThread::WhenQuiet(platform::ReturnFreeMemory);
    return 0;
}

int ProjectModule::RefreshAllViews()
{
    for (const auto& [id, user] : m_projectUsers)
        user->RefreshViews();
    m_forms.RefreshWindows();
    return 0;
}

int ProjectModule::ViewProjectXml()
{
    // The result is not checked: the view shows what the document holds, even if a module did not
    // answer. Unlike saving, this loses nothing on disk.
    CollectProjectData();
    xmlostream out("\r\n", "  ");
    out.WriteDeclaration();
    m_document.WriteDocument(out);
    // The project keeps the passwords and the SIM PIN in the clear, as the
    // device needs them; the view shows them masked like the traffic log.
    if (m_xmlView)
        m_xmlView->Show(TrafficMask::MaskText(out.TakeText()));
    if (m_view)
        m_view->ShowXmlView(GetId(), m_xmlView);
    // Set before UpdateTaskStates, which refreshes the detail lines only while this flag is on. It
    // also makes DistributeProject redraw the view and HandleActivate return to it, until RunTask
    // opens a form.
    m_xmlViewShown = true;
    UpdateTaskStates();
    return 0;
}

void ProjectModule::HandleActivate()
{
    FillTemplateList();
    // With the XML view up the base class's activation is skipped, so the active flag and the task
    // window are handled here. The flag must be set before UpdateTitle, which sets the subtitle
    // only for an active module.
    if (m_xmlViewShown) {
        m_active = true;
        ViewProjectXml();
        if (m_view)
            m_view->ShowTasks(GetId(), m_taskWindow);
    } else {
        UIModuleThread::HandleActivate();
    }
    UpdateTitle();
    UpdateTaskStates();
}

// ---------------------------------------------------------------- tasks

void ProjectModule::AddOwnTaskRoutes()
{
    auto workingArea = [this](const std::string&) {
        MessageBox("WorkingArea", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
    };
    AddTaskRoutes({
        {"Options",
         [this](const std::string&) {
             if (m_view)
                 m_view->ShowOptions(m_console, 0, this);
         }},
        {"RecentFiles", [this](const std::string& path) { LoadFile(path, true); }},
        {"ShowConnectionsForm",
         [this](const std::string&) {
             if (m_view)
                 m_view->SwitchToModule(m_connectionsModuleId);
         }},
        {"ShowModemForm",
         [this](const std::string&) {
             if (m_view)
                 m_view->SwitchToModule(m_modemModuleId);
         }},
        {"NewProject",
         [this](const std::string&) {
             // The mark is used up by the first NewProject task that runs. If a loaded project
             // changed Queued to LeftOut, that one task does nothing and the mark is None again,
             // so the user's next NewProject works as usual.
             const StartupNewProject startup = std::exchange(m_startupNewProject, StartupNewProject::None);
             if (startup != StartupNewProject::LeftOut)
                 NewProject();
         }},
        {"NewProjectFromTemplate", [this](const std::string&) { NewProjectFromTemplate(); }},
        {"NewProjectFromSelectedTemplate", [this](const std::string&) { NewProjectFromSelectedTemplate(); }},
        {"LoadProject", [this](const std::string&) { LoadProject(); }},
        {"SaveProject", [this](const std::string&) { SaveProject(); }},
        {"SaveProjectAs", [this](const std::string&) { SaveProjectAs(); }},
        {"DeleteProject", workingArea},
        {"PrintProject", workingArea},
        {"ViewProjectXml", [this](const std::string&) { ViewProjectXml(); }},
        {"Upload", [this](const std::string&) { Upload(); }},
        {"Download", [this](const std::string&) { Download(); }},
        {"QuitApp", [this](const std::string&) { QuitApp(); }},
        {"About",
         [this](const std::string&) {
             if (m_view)
                 m_view->ShowAbout();
         }},
    });
    // The documentation links: their paths come from the bundle's options.
    for (std::size_t n = 0; n < m_docLinks.size(); ++n) {
        // The route keeps the index and looks the path up when the task runs. The routes are added
        // in the constructor, before the options are read, so a copy of the path would miss what
        // ReadModuleDef puts there.
        AddTaskRoutes({{m_docLinks[n].taskId,
                        [this, n](const std::string&) { OpenDocument(m_docLinks[n].path, m_docLinks[n].local); }}});
    }
}

int ProjectModule::RunTask(const std::string& taskId)
{
    // Any other id names one of the module's forms.
    m_xmlViewShown = false;
    // The XML flag is already off here, so detail lines updated while the form opens show the
    // project and not the XML view.
    const int r = UIModuleThread::RunTask(taskId);
    const FormDef current = m_forms.GetCurrentFormDef();
    // An empty id means that no form is current; the subtitle then stays as it was.
    if (!current.Id.empty())
        SetSubtitle(current.Name);
    return r;
}

int ProjectModule::QuitApp()
{
    if (m_manager == nullptr)
        return 1;
    // The cast gives null when there is no view or when it does not implement the interface, and
    // Quit is then called with null.
    auto* quitUser = dynamic_cast<ModuleManagerQuitUserIf*>(m_view);
    return m_manager->Quit(quitUser);
}

int ProjectModule::OpenDocument(const std::string& path, bool local)
{
    std::string target = path;
    if (local)
        target = platform::ProgramDirectory() + target;
    // The language goes in before the file is looked up, since the name on disk contains it: with
    // "de", "Documentation\Pemto-Manual-*.pdf" becomes "Documentation\Pemto-Manual-de.pdf". Only
    // the first "*" is replaced.
    const size_t star = target.find('*');
    if (star != std::string::npos)
        target.replace(star, 1, MLString::GetLanguage());
    if (local) {
        // A file of the program folder, written with "\" and in any case:
        // the one on disk. One that is not there is named to the user as
        // the system spells its path; the desktop is not asked.
        const std::string found = platform::ResolvePath(target);
        if (found.empty()) {
            std::replace(target.begin(), target.end(), '\\', '/');
            MessageBoxWithInsert("DocumentMissing", target, MsgBoxIconInformation | MsgBoxNoChoice, MsgBoxOkResult);
            return 1;
        }
        target = found;
    }
    // Web addresses arrive here without a check of their existence; local files arrive with the
    // path found on disk.
    return m_view ? m_view->ShellOpen(target) : 1;
}

// ---------------------------------------------------------------- task states and title

std::string ProjectModule::NewFileNameText() const { return MLString("ProjectModule.NewFileName").ToString(); }

// The one rule for both the shown state of the file tasks and for whether a queued task may still
// run. After NewProject the file name is only the placeholder text and the project is untitled, so
// SaveProject is off while SaveProjectAs is on. Before the first project the name is empty and
// both are off. Ids not named here are allowed.
bool ProjectModule::FileTaskEnabled(const std::string& taskId) const
{
    if (taskId == "SaveProject")
        return !m_fileName.empty() && !m_untitled && m_fileName != NewFileNameText();
    if (taskId == "SaveProjectAs" || taskId == "ViewProjectXml")
        return !m_fileName.empty();
    return true;
}

int ProjectModule::UpdateTaskStates()
{
    for (const char* always : {"QuitApp", "NewProject", "NewProjectFromTemplate", "LoadProject"})
        SetTaskState(always, true);
    for (const char* file : {"SaveProject", "SaveProjectAs", "ViewProjectXml"})
        SetTaskState(file, FileTaskEnabled(file));
    // Upload and Download follow the connection, so this method has to run again when the link
    // comes or goes.
    SetTaskState("Upload", Connected());
    SetTaskState("Download", Connected());
    SetTaskState("Options", true);
    for (const DocLink& link : m_docLinks)
        SetTaskState(link.taskId, true);
    SetTaskState("About", true);
    if (m_xmlViewShown)
        ShowModuleDetails();
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
    return 0;
}

int ProjectModule::UpdateTitle()
{
    // The Details name the project as the title does: its file, the
    // device's product after a download, or the new project.
    MLString help("ProjectModule.NewFileName");
    if (m_untitled) {
        std::string text;
        // "RUX" in the file name marks a project that came from a device; it is not a path. The
        // title is then the product name followed by the NewRUX text, while other untitled
        // projects show the placeholder name.
        if (m_fileName == "RUX") {
            // A device that names no product still leaves a title: the
            // window and its header never go blank.
            std::string product = m_document.GetSettingsValue("/Advanced/Settings/Product/_");
            if (product.empty())
                product = MLString("ProjectModule.RUXWithoutProduct")
                              .ToString();  // text key: ProjectModule.RUXWithoutProduct
            text = product + MLString("ProjectModule.NewRUX").ToString();
        } else {
            text = NewFileNameText();
        }
        if (m_fileName == "RUX")
            help = MLString(std::string(), text);
        if (m_active)
            SetSubtitle(MLString(std::string(), text));
        if (m_view)
            m_view->SetDocument(text, text, false);
    } else {
        // The file name goes in as the argument and not as part of the format, so a "%" in it is
        // shown unchanged.
        help = MLString(std::string(), FormatText(MLString("ProjectModule.Help").ToString(), m_fileName));
        if (m_active)
            SetSubtitle(help);
        if (m_view)
            m_view->SetDocument(m_fileName, AfterLastSeparator(m_fileName), true);
    }
    // Kept in a member because the XML view may be covering it now; ShowModuleDetails shows it
    // again once that view is gone.
    m_projectDetails = help;
    ShowModuleDetails();
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
    return 0;
}

void ProjectModule::ShowModuleDetails()
{
    // Both lines together: the name line never keeps a task pointed at or
    // a field left over the project's file.
    const bool xml = m_xmlViewShown;
    if (m_taskWindow) {
        m_taskWindow->SetDetail("Name", xml ? m_xmlViewName : MLString("ProjectModule.Name"), true);
        m_taskWindow->SetDetail("Help", xml ? m_xmlViewHelp : m_projectDetails, true);
    }
    if (m_view) {
        m_view->EnableMenuTask("Name", true);
        m_view->EnableMenuTask("Help", true);
    }
}

// ---------------------------------------------------------------- quit

void ProjectModule::HandleQuitRequest(int number)
{
    // Before the first project reached the modules there is nothing to
    // lose: what the modules hold then is their start, which they may still
    // be filling in.
    if (m_distributed && !ConfirmDiscard("ProjectModifyQuitApp"))
        return;  // no answer: the program stays open
    if (m_state.IsOffline()) {
        // The user has saved or given up the changes by now. Taking the reference makes the
        // project count as unchanged, so a further request does not ask about the same changes.
        m_reference.Take(m_document);
        if (m_manager)
            m_manager->QuitAnswer(true, number);
        return;
    }
    // Yes agrees, and so does the default answer of a silenced box; No and
    // a box closed with Escape keep the link and the program, and the
    // project keeps counting as changed.
    const int answer = MessageBox("Disconnect", MsgBoxYesNo | MsgBoxIconQuestion | MsgBoxTopmost, MsgBoxOkResult);
    if (answer != AnswerYes && answer != MsgBoxOkResult) {
        m_quitPending = false;
        return;
    }
    // If the transaction cannot begin, the quit is dropped before the reference is taken, so the
    // project still counts as changed.
    if (!Begin("Transaction.DisconnectLocal")) {
        m_quitPending = false;
        return;
    }
    m_reference.Take(m_document);
    // Procedure, pending flag and number are set before Disconnect is called, so they are in place
    // whenever its outcome arrives. The quit is not answered here; the number is kept for that.
    m_procedure = Procedure::Disconnect;
    m_quitPending = true;
    m_quitNumber = number;
    m_console->Disconnect();
}
