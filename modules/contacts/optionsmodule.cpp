/*
 * Runs the options module: calls from outside become messages, Dispatch unpacks them, and the
 * handlers work on the provider book, the options file library and the project's centre. An
 * accepted or deleted provider goes from the book into the library and is saved at once. Centre
 * edits go into the library as they are made, but reach the file only when LeaveCentres runs. The
 * project's centre is held apart in m_centre, which is what gets written to the project.
 * ReadModuleDef has to come before HandleStartUI, which uses the loaded library and reports its
 * load error.
 */
#include "modules/contacts/optionsmodule.h"

#include <utility>

#include "core/imagelib.h"
#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/optionsformlogic.h"
#include "modules/contacts/smsproviders.h"

namespace {

using TaskCall = Call<OptionsModule::IdTask, std::string, std::string>;
using EntityChangedCall = Call<OptionsModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ProductsCall = Call<OptionsModule::IdProducts, std::unique_ptr<Book>, std::string>;
using ReadProjectCall = Call<OptionsModule::IdReadProject, const ZuXMLProject&>;
using MergeCall = Call<OptionsModule::IdMergeProjectSmsProviders, ZuXMLProject&>;
using SettingsChangedCall = Call<OptionsModule::IdSettingsChanged, Entity>;
using StartedCall = Call<OptionsModule::IdStarted>;

// kCentres is compared both with form ids and, in HandleTask, with a task id, so the two have to
// stay the same string.
const char* const kProviders = "SmsOutGateways";
const char* const kCentres = "SmsInGateways";

}  // namespace

OptionsModule::OptionsModule()
{
    // Deleting has its own method because it must also store the providers. The other three only
    // start an edit, and the options file follows when AcceptChanges accepts it.
    AddTaskRoutes({
        {"NewSmsProvider", [this](const std::string&) { NewEntity(kProviders); }},
        {"DuplicateSmsProvider", [this](const std::string&) { DuplicateEntity(kProviders); }},
        {"EditSmsProvider", [this](const std::string&) { EditEntity(kProviders); }},
        {"DeleteSmsProvider", [this](const std::string&) { DeleteProvider(); }},
    });
}

OptionsModule::~OptionsModule() = default;

// ---------------------------------------------------------------- stubs

int OptionsModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int OptionsModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int OptionsModule::OnStarted() { return StartedCall::Post(this); }
// The two project calls carry a reference to the caller's document and use Send; the calls that
// carry their own data use Post.
int OptionsModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int OptionsModule::MergeProjectSmsProviders(ZuXMLProject& document) { return MergeCall::Send(this, document); }
int OptionsModule::OnProducts(Book* products, std::string pnpText)
{
    // Ownership of the raw pointer passes to the message here, so the caller must not delete the
    // book.
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int OptionsModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }

// ---------------------------------------------------------------- dispatch

int OptionsModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& taskId, const std::string& parameter) {
            HandleTask(taskId, parameter);
            return 0;
        });
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleEntity(std::move(entity), item);
            return 0;
        });
    case ProductsCall::Id:
    case SettingsChangedCall::Id:
        return 0;  // the copies go with the message
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleRead(project);
            return 0;
        });
    case MergeCall::Id:
        return MergeCall::Unpack(msg, [&](ZuXMLProject& document) {
            HandleMerge(document);
            return 0;
        });
    case StartedCall::Id:
        m_forms.RefreshWindows();
        m_forms.RefreshList(kProviders);
        return 0;
    default:
        return ProjectUser::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition, start and end

int OptionsModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    ReadFormsAndTasks(reader);
    m_forms.BindBook(kProviders, &m_providers);
    std::string fileName;
    const xmltag* element = reader.GetCursor();
    OptionReader(element ? element->FindChild("OptionDefinition") : nullptr, "OptionsModule").Text("File", fileName);
    // A folder set in m_folder takes precedence over the user's configuration folder. The result
    // of OpenOptionsFile is not needed, since a failure always leaves its reason in m_loadError.
    const std::string folder = m_folder.empty() ? UserOptionsFolder() : m_folder;
    // A file that does not load is kept as it is: the user is told at start.
    OpenOptionsFile(m_library, folder, ImageLib::GetBaseDir(), fileName, m_loadError);
    return 0;
}

int OptionsModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    // Link numbers run from 0 until the first one without a module. A link that does not resolve
    // to the interface is skipped, so m_users holds no null and PublishBooks can call each user
    // directly.
    for (int n = 0; GetLinkedModuleId(SmsProviderBookUserIf::LinkName, n) >= 0; ++n) {
        if (SmsProviderBookUserIf* user = ResolveLink<SmsProviderBookUserIf>(n))
            m_users.push_back(user);
    }
    // The choice keeps the centre the form shows: a project without one
    // has the default filled in when it is read.
    std::string defaultId;
    // Null when the file did not load or has no centre family; the form's choice is then left
    // alone. The call requires defaultId, but the selection does not use it.
    auto choices = m_library.GetIncomingSmsCenterChoices(defaultId);
    ShowCentre();
    if (FormIf* form = m_forms.GetForm(kCentres); form && choices)
        form->SetItemSelection("IncomingSmsCenterName", std::move(choices), std::string());
    m_forms.RefreshList(kProviders);
    if (!m_loadError.empty())
        PostMessageBox("OptionsFileBroken", MsgBoxIconWarning, 0);
    return r;
}

int OptionsModule::OnExit()
{
    // Centre edits not yet saved exist only in the library's memory and would be lost with it.
    LeaveCentres();
    return ProjectUser::OnExit();
}

// ---------------------------------------------------------------- tasks

void OptionsModule::HandleTask(const std::string& taskId, const std::string& parameter)
{
    // Leaving the centre form saves what was chosen and typed there.
    if (!taskId.empty() && taskId != kCentres)
        LeaveCentres();
    RouteTask(taskId, parameter);
}

void OptionsModule::HandleDeactivate()
{
    LeaveCentres();
    ProjectUser::HandleDeactivate();
}

int OptionsModule::UpdateTasks()
{
    const FormEntry* current = m_forms.GetCurrent();
    const std::string form = m_forms.GetCurrentFormId();
    const std::string key = m_forms.GetSelectedKey();
    // An empty key and a key the book does not hold both give null, which disables the duplicate,
    // edit and delete tasks.
    const Entity* selected = key.empty() ? nullptr : m_providers.FindEntity(key);
    const bool editable = selected && selected->GetProperty("SmsProviderEditable").Is("1");
    // Without a current form nothing counts as being edited.
    const bool editing = current != nullptr && m_forms.IsEditing();
    for (const auto& [task, enable] : OptionsTaskStates(editing, form, m_active, selected != nullptr, editable))
        SetTaskState(task, enable);
    return ProjectUser::UpdateTasks();
}

int OptionsModule::AcceptChanges(bool accept)
{
    // Read before the base call, so that the test below is about the form that was being edited,
    // whatever that call does to the current form.
    const bool providers = m_forms.GetCurrentFormId() == kProviders;
    const int r = ProjectUser::AcceptChanges(accept);
    if (r == 1)
        return 0;  // nothing was being edited
    if (r != 0)
        return r;  // the book refused the key; the edit stays open
    if (accept && providers) {
        // Every accepted provider is the user's own from now on.
        if (Entity* provider = m_providers.FindEntity(m_forms.GetSelectedKey())) {
            // This must come before StoreProviders. SetFromBook takes a provider that is not
            // editable only if the family already has a non-editable entry of that name, so a new
            // provider without the "1" would not reach the options file.
            provider->SetValue("SmsProviderEditable", "1");
            m_forms.RefreshList(kProviders);
        }
        StoreProviders();
    }
    // Also reached after a discard: the tasks are brought up to date and the book is handed out
    // again, but nothing is stored.
    const int t = UpdateTasks();
    if (t != 0)
        return t;
    PublishBooks();
    return 0;
}

void OptionsModule::DeleteProvider()
{
    // The framework asks with the box of the form ("SmsOutGateways" and
    // ".DeleteItem", Yes and No, Yes by default); a provider kept changes
    // nothing in the options file.
    DeleteEntity(kProviders, true);
    m_forms.RefreshList(kProviders);
    StoreProviders();
}

int OptionsModule::PublishBooks()
{
    // Passes the address of the module's own book, which the module keeps owning.
    for (SmsProviderBookUserIf* user : m_users)
        user->SetSmsProviderBook(&m_providers);
    return 0;
}

// ---------------------------------------------------------------- options file

void OptionsModule::StoreProviders()
{
    // Without a loaded file there is no family, and the providers live in the book only. With one,
    // the book replaces the entries as a whole, which is how a deleted provider leaves the file.
    if (SmsProvider* family = m_library.GetSmsProviderFamily()) {
        family->SetFromBook(&m_providers);
        SaveOptions();
    }
}

void OptionsModule::SaveOptions()
{
    std::string error;
    // Save also returns 1 when the text is unchanged or no file is loaded, and gives no error text
    // then. Testing both keeps the message box for writes that really failed.
    if (m_library.Save(&error) != 0 && !error.empty())
        PostMessageBox("OptionsSaveFailed", MsgBoxIconError, 0);
}

void OptionsModule::LeaveCentres()
{
    if (!m_centresChanged)
        return;
    // Cleared whether or not the write succeeds, so leaving the form again does not repeat the
    // message. After a failure the values stay in the library and go out with the next save.
    m_centresChanged = false;
    SaveOptions();
}

// ---------------------------------------------------------------- forms

void OptionsModule::HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item)
{
    if (entity) {
        const FormEntry* providers = m_forms.Find(kProviders);
        const FormEntry* centres = m_forms.Find(kCentres);
        if (providers && entity->IsOfForm(&providers->form) && providers->window) {
            ShowProviderForm(*providers->window, *entity);
            m_forms.RefreshList(kProviders);
        } else if (centres && entity->IsOfForm(&centres->form) && centres->window) {
            IncomingSMSCenter* family = m_library.GetIncomingSmsCenter();
            // The |= keeps an earlier unsaved change when this call reports none. It also
            // evaluates the right side every time; a short-circuiting test of the flag first would
            // stop updating the form after the first change.
            if (family)
                m_centresChanged |= ShowCentreForm(*centres->window, *family, *entity, item);
            // The module's centre follows what the user changed; a report of
            // a freshly shown entity may be older than the module's centre.
            if (item != nullptr) {
                m_centre = std::make_unique<Entity>(*entity, &centres->form);
                // After a switch from "49" to "43" the reported entity has the new country but
                // still the numbers of the old one. ShowCentreForm has just made "43" the default,
                // so filling from the default brings in the matching numbers. This depends on the
                // call above having run first.
                if (item->Id == "IncomingSmsCenterName" && family)
                    FillDefaultCentre(*m_centre, family);
            }
        }
    }
    // The entity is handed over here, so everything that reads it has to stand above this line.
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

// ---------------------------------------------------------------- the project

void OptionsModule::HandleMerge(ZuXMLProject& document)
{
    // Has to be handled before HandleRead, which expects the project's providers in the book. The
    // family passed is null when no options file is loaded.
    TakeProjectSmsProviders(document, m_providers, m_library.GetSmsProviderFamily());
}

void OptionsModule::HandleRead(const ZuXMLProject& project)
{
    // The merge has filled the book; the options file stays as it is.
    m_forms.RefreshList(kProviders);
    if (FormEntry* centres = m_forms.Find(kCentres)) {
        // m_centre takes ownership of the entity read. If it is null, ShowCentre falls back to the
        // default and HandleWriteProject writes no centre.
        m_centre.reset(project.ReadFormEntity(&centres->form));
        // Only a missing country brings in the default; a project that names one keeps its own
        // numbers, even where the options file has others.
        if (m_centre && m_centre->GetProperty("IncomingSmsCenterName").IsEmpty())
            FillDefaultCentre(*m_centre, m_library.GetIncomingSmsCenter());
        ShowCentre();
    }
    PublishBooks();
}

void OptionsModule::HandleNewProject()
{
    // Otherwise the next HandleWriteProject would write the previous project's centre into the new
    // one.
    m_centre.reset();
    ProjectUser::HandleNewProject();
}

void OptionsModule::HandleWriteProject(ZuXMLProject& project)
{
    ProjectUser::HandleWriteProject(project);
    // The centre is the module's, whatever the window has shown yet.
    if (m_centre)
        project.WriteEntity(*m_centre);
}

void OptionsModule::ShowCentre()
{
    FormEntry* centres = m_forms.Find(kCentres);
    // The form may be defined before its window exists; m_centre then simply waits for a later
    // call.
    if (centres == nullptr || centres->window == nullptr)
        return;
    // Without a project yet the form shows the default centre, which is no
    // change of anybody's.
    auto shown
        = m_centre ? std::make_unique<Entity>(*m_centre, &centres->form) : std::make_unique<Entity>(&centres->form);
    // The default goes into the form's copy only. m_centre stays null, so merely showing it does
    // not put a centre into a project.
    if (!m_centre)
        FillDefaultCentre(*shown, m_library.GetIncomingSmsCenter());
    centres->window->SetEntity(std::move(shown), true);
}
