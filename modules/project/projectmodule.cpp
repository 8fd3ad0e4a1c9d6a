#include "modules/project/projectmodule.h"

#include <cstdlib>
#include <utility>

#include "console/trafficmask.h"
#include "core/messages.h"
#include "core/xml.h"
#include "framework/defreader.h"
#include "framework/entity.h"
#include "framework/xmlviewif.h"
#include "modules/interfaces/optionsmoduleif.h"
#include "platform/files.h"
#include "platform/programdir.h"

namespace {

using DeactivateCall = Call<ProjectModule::IdDeactivate>;
using ActivateCall = Call<ProjectModule::IdActivate>;
using TaskCall = Call<ProjectModule::IdTask, std::string, std::string>;
using QuitRequestCall = Call<ProjectModule::IdRequestQuit, int>;
using AnnounceCall = Call<ProjectModule::IdAnnouncePublicObject, std::string, PublicObject*>;
using StateChangedCall = Call<ProjectModule::IdStateChanged, ZuvoConsoleState>;
using PortClosedCall = Call<ProjectModule::IdPortClosed, bool, ErrorFrame>;
using SwitchedCall = Call<ProjectModule::IdSwitched, ErrorFrame>;
using LoggedInCall = Call<ProjectModule::IdLoggedIn, ErrorFrame>;
using LoggedOutCall = Call<ProjectModule::IdLoggedOut, ErrorFrame>;
using ConfigSetCall = Call<ProjectModule::IdConfigSet, ErrorFrame>;
using SetCall = Call<ProjectModule::IdSet, ErrorFrame>;
using ConfigGotCall = Call<ProjectModule::IdConfigGot, std::string, ErrorFrame>;
using DoneOnCall = Call<ProjectModule::IdDoneOn, ErrorFrame>;
using TransactionFailedCall = Call<ProjectModule::IdTransactionFailed, MLString, ErrorFrame>;
using RemoteDisconnectedCall = Call<ProjectModule::IdRemoteDisconnected, ErrorFrame>;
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

std::string AfterLastSeparator(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

const xmltag* Attribute(const xmltag* element, const char* name)
{
    return element ? element->FindChild(name) : nullptr;
}

void ReadText(const xmltag* element, const char* name, std::string& out)
{
    if (const xmltag* a = Attribute(element, name))
        out = a->text;
}

void ReadKey(const xmltag* element, const char* name, MLString& out)
{
    if (const xmltag* a = Attribute(element, name))
        out = MLString(a->text);
}

}  // namespace

ProjectModule::ProjectModule() : m_docLinks(BuiltInDocLinks()) { }

ProjectModule::~ProjectModule()
{
    m_document.Clear();
    m_reference.Clear();
    m_downloaded.Clear();
}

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
    if (element == nullptr)
        return 0;
    if (const xmltag* options = element->FindChild("Options")) {
        const xmltag* project = options->FindChild("ProjectFileType");
        ReadText(project, "Extension", m_projectExtension);
        ReadKey(project, "LoadFilter", m_projectLoadFilter);
        ReadKey(project, "SaveFilter", m_projectSaveFilter);
        const xmltag* templates = options->FindChild("TemplateFileType");
        ReadText(templates, "Extension", m_templateExtension);
        ReadKey(templates, "LoadFilter", m_templateLoadFilter);
        const xmltag* xmlView = options->FindChild("XmlView");
        ReadKey(xmlView, "Name", m_xmlViewName);
        ReadKey(xmlView, "Help", m_xmlViewHelp);
        if (const xmltag* prevent = Attribute(options, "PreventOptionsAtStartup"))
            m_preventOptionsAtStartup = std::atoi(prevent->text.c_str()) != 0;
        if (const xmltag* id = Attribute(options->FindChild("ConnectionsModule"), "ModuleId"))
            m_connectionsModuleId = std::atoi(id->text.c_str());
        if (const xmltag* id = Attribute(options->FindChild("ModemModule"), "ModuleId"))
            m_modemModuleId = std::atoi(id->text.c_str());
        if (const xmltag* docs = options->FindChild("DocPathes")) {
            for (DocLink& link : m_docLinks)
                ReadText(docs, link.attribute.c_str(), link.path);
        }
        const xmltag* support = options->FindChild("SupportInfos");
        ReadText(support, "ApplicationNameShort", m_appNameShort);
        ReadText(support, "ApplicationNameLong", m_appNameLong);
        if (const xmltag* assignment = options->FindChild("DatabaseAssignment")) {
            for (const xmltag* assign : assignment->Children()) {
                if (assign == nullptr || assign->GetKind() != xmltag_def::KindElem)
                    continue;
                const xmltag* name = Attribute(assign, "Name");
                const xmltag* database = Attribute(assign, "Database");
                if (name && database && !name->text.empty())
                    m_databaseAssignment.emplace(name->text, database->text);  // the first one counts
            }
        }
    }
    ReadFormsAndTasks(reader);
    return 0;
}

// ---------------------------------------------------------------- stubs

int ProjectModule::Activate() { return ActivateCall::Post(this); }
int ProjectModule::Deactivate() { return DeactivateCall::Post(this); }
int ProjectModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int ProjectModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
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
int ProjectModule::OnProducts(Book* products, std::string pnpText)
{
    if (ProductsCall::Post(this, products, pnpText) != 0) {
        delete products;  // never delivered: the copy is still ours
        return 1;
    }
    return 0;
}
int ProjectModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, entity); }

void ProjectModule::OnTransactionFailed(MLString title, ErrorFrame frame)
{
    TransactionFailedCall::Post(this, title, frame);
}
void ProjectModule::OnStateChanged(ZuvoConsoleState state) { StateChangedCall::Post(this, state); }
void ProjectModule::OnPortClosed(bool ok, ErrorFrame frame) { PortClosedCall::Post(this, ok, frame); }
void ProjectModule::OnSwitched(ErrorFrame frame) { SwitchedCall::Post(this, frame); }
void ProjectModule::OnLoggedIn(ErrorFrame frame) { LoggedInCall::Post(this, frame); }
void ProjectModule::OnLoggedOut(ErrorFrame frame) { LoggedOutCall::Post(this, frame); }
void ProjectModule::OnConfigSet(ErrorFrame frame) { ConfigSetCall::Post(this, frame); }
void ProjectModule::OnSet(ErrorFrame frame) { SetCall::Post(this, frame); }
void ProjectModule::OnConfigGot(std::string config, ErrorFrame frame) { ConfigGotCall::Post(this, config, frame); }
void ProjectModule::OnDoneOn(ErrorFrame frame) { DoneOnCall::Post(this, frame); }
void ProjectModule::OnRemoteDisconnected(ErrorFrame frame) { RemoteDisconnectedCall::Post(this, frame); }

// ---------------------------------------------------------------- dispatch

int ProjectModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case DeactivateCall::Id:
        m_active = false;
        if (m_view)
            m_view->ActivateModule(nullptr);
        return 0;
    case ActivateCall::Id:
        HandleActivate();
        return 0;
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& taskId, const std::string& parameter) {
            HandleTask(taskId, parameter);
            return 0;
        });
    case QuitRequestCall::Id:
        return QuitRequestCall::Unpack(msg, [&](int number) {
            HandleQuitRequest(number);
            return 0;
        });
    case AnnounceCall::Id:
        return AnnounceCall::Unpack(msg, [&](const std::string& name, PublicObject* object) {
            HandlePublicObject(name, object);
            return 0;
        });
    case StateChangedCall::Id:
        return StateChangedCall::Unpack(msg, [&](const ZuvoConsoleState& state) {
            HandleStateChanged(state);
            return 0;
        });
    case PortClosedCall::Id:
        return PortClosedCall::Unpack(msg, [&](bool ok, const ErrorFrame&) {
            HandlePortClosed(ok);
            return 0;
        });
    case SwitchedCall::Id:
    case DoneOnCall::Id:
        End();
        return 0;
    case LoggedInCall::Id:
        return LoggedInCall::Unpack(msg, [&](const ErrorFrame& frame) {
            HandleLoggedIn(frame);
            return 0;
        });
    case ConfigSetCall::Id:
        return ConfigSetCall::Unpack(msg, [&](const ErrorFrame& frame) {
            HandleConfigSet(frame);
            return 0;
        });
    case SetCall::Id:
        return SetCall::Unpack(msg, [&](const ErrorFrame& frame) {
            HandleSet(frame);
            return 0;
        });
    case ConfigGotCall::Id:
        return ConfigGotCall::Unpack(msg, [&](const std::string& text, const ErrorFrame& frame) {
            HandleConfigGot(text, frame);
            return 0;
        });
    case TransactionFailedCall::Id:
        return TransactionFailedCall::Unpack(msg, [&](const MLString& title, const ErrorFrame&) {
            HandleTransactionFailed(title);
            return 0;
        });
    case RemoteDisconnectedCall::Id:
        if (m_console)
            m_console->ClosePort();
        return 0;
    case ConnectedCall::Id:
        m_compatibility = Compatibility::Unchecked;
        if (m_procedure == Procedure::Probe) {
            // The probe of the earlier link is given up, and its transaction
            // with it: its late answer finds no procedure.
            End();
            m_procedure = Procedure::None;
        }
        return 0;
    case LoadProjectTextCall::Id:
        return LoadProjectTextCall::Unpack(msg, [&](const std::string& path, const std::string& text) {
            HandleLoadProjectText(path, text);
            return 0;
        });
    case RefreshViewsCall::Id:
        UpdateTitle();
        RefreshAllViews();
        return 0;
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleTemplateGroupChanged(std::move(entity), item);
            return 0;
        });
    case SettingsChangedCall::Id:
        return SettingsChangedCall::Unpack(msg, [&](const Entity& entity) {
            HandlePasswordSettings(entity);
            return 0;
        });
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](Book* products, const std::string&) {
            delete products;
            return 0;
        });
    default:
        return UIModuleThread::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- start

int ProjectModule::HandleStartUI()
{
    const int r = UIModuleThread::HandleStartUI();
    m_deviceSettings = ResolveLink<DeviceSettingsIf>();
    m_options = ResolveLink<OptionsModuleIf>();
    if (m_view) {
        XmlViewIf* xmlView = nullptr;
        m_view->CreateXmlViewWnd(xmlView);
        m_xmlView = xmlView;
    }
    CollectProjectUsers();
    CollectProjectData();
    m_reference = m_document;
    if (!m_preventOptionsAtStartup && m_view)
        m_view->ShowOptions(m_console, 1, this);
    FillTemplateList();
    UpdateTaskStates();
    UpdateTitle();
    RefreshAllViews();
    return r;
}

void ProjectModule::HandlePublicObject(const std::string& name, PublicObject* object)
{
    if (m_console != nullptr || name != "ZuvoConsoleIf")
        return;
    auto* console = dynamic_cast<ZuvoConsoleIf*>(object);
    if (console == nullptr)
        return;
    m_console = console;
    m_console->AddUser(this);
    if (!m_pendingTexts.empty()) {
        for (const auto& [path, text] : m_pendingTexts)
            LoadProjectText(path, text);
        m_pendingTexts.clear();
    } else if (m_fileName.empty()) {
        m_startupNewProject = StartupNewProject::Queued;
        OnTask("NewProject", std::string());
    }
}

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

int ProjectModule::CollectProjectData()
{
    if (m_view)
        m_view->BeginWaitCursor();
    for (const auto& [id, user] : m_projectUsers)
        user->WriteProject(m_document);
    m_forms.WriteProject(m_document);
    if (m_view)
        m_view->EndWaitCursor();
    return 0;
}

int ProjectModule::DistributeProject()
{
    m_distributed = true;
    if (m_view)
        m_view->BeginWaitCursor();
    for (const auto& [id, user] : m_projectUsers)
        user->NewProject();
    if (m_options)
        m_options->MergeProjectSmsProviders(m_document);
    for (const auto& [id, user] : m_projectUsers)
        user->ReadProject(m_document);
    PublishBooks();
    if (m_xmlViewShown)
        ViewProjectXml();
    if (m_view)
        m_view->EndWaitCursor();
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
    m_xmlViewShown = true;
    UpdateTaskStates();
    return 0;
}

void ProjectModule::HandleActivate()
{
    FillTemplateList();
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

void ProjectModule::HandleTask(const std::string& taskId, const std::string& parameter)
{
    if (taskId == "Options") {
        if (m_view)
            m_view->ShowOptions(m_console, 0, this);
        return;
    }
    if (taskId == "RecentFiles") {
        LoadFile(parameter, true);
        return;
    }
    if (taskId.empty())
        return;
    if (taskId == "ShowConnectionsForm") {
        if (m_view)
            m_view->SwitchToModule(m_connectionsModuleId);
        return;
    }
    if (taskId == "ShowModemForm") {
        if (m_view)
            m_view->SwitchToModule(m_modemModuleId);
        return;
    }
    if (taskId == "NewProject") {
        const StartupNewProject startup = std::exchange(m_startupNewProject, StartupNewProject::None);
        if (startup != StartupNewProject::LeftOut)
            NewProject();
        return;
    }
    if (taskId == "NewProjectFromTemplate") {
        NewProjectFromTemplate();
        return;
    }
    if (taskId == "NewProjectFromSelectedTemplate") {
        NewProjectFromSelectedTemplate();
        return;
    }
    if (taskId == "LoadProject") {
        LoadProject();
        return;
    }
    if (taskId == "SaveProject") {
        SaveProject();
        return;
    }
    if (taskId == "SaveProjectAs") {
        SaveProjectAs();
        return;
    }
    if (taskId == "DeleteProject" || taskId == "PrintProject") {
        MessageBox("WorkingArea", MsgBoxIconInformation | MsgBoxTopmost | MsgBoxNoChoice, MsgBoxOkResult);
        return;
    }
    if (taskId == "ViewProjectXml") {
        ViewProjectXml();
        return;
    }
    if (taskId == "Upload") {
        Upload();
        return;
    }
    if (taskId == "Download") {
        Download();
        return;
    }
    if (taskId == "QuitApp") {
        QuitApp();
        return;
    }
    for (const DocLink& link : m_docLinks) {
        if (taskId == link.taskId) {
            OpenDocument(link.path, link.local);
            return;
        }
    }
    if (taskId == "About") {
        if (m_view)
            m_view->ShowAbout();
        return;
    }
    // Any other id names one of the module's forms.
    m_xmlViewShown = false;
    if (AcceptChangesOrCancel()) {
        if (m_forms.Find(taskId) != nullptr && m_forms.Select(taskId) == 0)
            Activate();
    }
    const FormDef current = m_forms.GetCurrentFormDef();
    if (!current.Id.empty())
        SetSubtitle(current.Name);
}

int ProjectModule::QuitApp()
{
    if (m_manager == nullptr)
        return 1;
    auto* quitUser = dynamic_cast<ModuleManagerQuitUserIf*>(m_view);
    return m_manager->Quit(quitUser);
}

int ProjectModule::OpenDocument(const std::string& path, bool local)
{
    std::string target = path;
    if (local)
        target = platform::ProgramDirectory() + target;
    const size_t star = target.find('*');
    if (star != std::string::npos)
        target.replace(star, 1, MLString::GetLanguage());
    if (local) {
        // A file of the program folder, written with "\" and in any case:
        // the one on disk, else the path as built (the view reports it).
        const std::string found = platform::ResolvePath(target);
        if (!found.empty())
            target = found;
    }
    return m_view ? m_view->ShellOpen(target) : 1;
}

// ---------------------------------------------------------------- task states and title

std::string ProjectModule::NewFileNameText() const { return MLString("ProjectModule.NewFileName").ToString(); }

int ProjectModule::UpdateTaskStates()
{
    const bool hasFile = !m_fileName.empty();
    for (const char* always : {"QuitApp", "NewProject", "NewProjectFromTemplate", "LoadProject"})
        SetTaskState(always, true);
    SetTaskState("SaveProject", hasFile && !m_untitled && m_fileName != NewFileNameText());
    SetTaskState("SaveProjectAs", hasFile);
    SetTaskState("ViewProjectXml", hasFile);
    SetTaskState("Upload", Connected());
    SetTaskState("Download", Connected());
    SetTaskState("Options", true);
    for (const DocLink& link : m_docLinks)
        SetTaskState(link.taskId, true);
    SetTaskState("About", true);
    if (m_xmlViewShown) {
        if (m_taskWindow)
            m_taskWindow->SetDetail("Name", m_xmlViewName, true);
        if (m_view)
            m_view->EnableMenuTask("Name", true);
        if (m_taskWindow)
            m_taskWindow->SetDetail("Help", m_xmlViewHelp, true);
        if (m_view)
            m_view->EnableMenuTask("Help", true);
    }
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
    return 0;
}

int ProjectModule::UpdateTitle()
{
    std::string help;
    if (m_untitled) {
        std::string text;
        if (m_fileName == "RUX") {
            const std::string product = m_document.GetSettingsValue("/Advanced/Settings/Product/_");
            if (!product.empty())
                text = product + MLString("ProjectModule.NewRUX").ToString();
        } else {
            text = NewFileNameText();
        }
        if (m_active)
            SetSubtitle(MLString(std::string(), text));
        if (m_view)
            m_view->SetDocument(text, text, false);
    } else {
        help = FormatText(MLString("ProjectModule.Help").ToString(), m_fileName);
        if (m_active)
            SetSubtitle(MLString(std::string(), help));
        if (m_view)
            m_view->SetDocument(m_fileName, AfterLastSeparator(m_fileName), true);
    }
    if (m_taskWindow)
        m_taskWindow->SetDetail(
            "Help", m_untitled ? MLString("ProjectModule.NewFileName") : MLString(std::string(), help), true);
    if (m_view)
        m_view->EnableMenuTask("Help", true);
    return 0;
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
        m_reference = m_document;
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
    if (!Begin("Transaction.DisconnectLocal")) {
        m_quitPending = false;
        return;
    }
    m_reference = m_document;
    m_procedure = Procedure::Disconnect;
    m_quitPending = true;
    m_quitNumber = number;
    m_console->Disconnect();
}
