/*
 * Runs the device settings forms as a module driven by messages: the public calls pack their
 * arguments, Dispatch unpacks them and the handlers do the work. Form input and project reads both
 * go through the form logic, whose effects can end in a publication of the products. Device
 * requests and their answers become lists of steps that RunPlan carries out one after the other.
 * The forms, the products, the last request and the device information are shared by these paths
 * without a lock, so they must be touched on the module's thread only. The definition has to be
 * read before the user interface starts, because the choice lists are filled from the libraries it
 * names.
 */
#include "modules/device/devicesettingsmodule.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/device/systemanswer.h"

namespace {

using M = DeviceSettingsModule;
using ActivateCall = Call<M::IdActivate>;
using DeactivateCall = Call<M::IdDeactivate>;
using TaskCall = Call<M::IdTask, std::string, std::string>;
using EntityChangedCall = Call<M::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using AnnounceCall = Call<M::IdAnnouncePublicObject, std::string, PublicObject*>;
using ReadProjectCall = Call<M::IdReadProject, const ZuXMLProject&>;
using TypeFormCall = Call<M::IdTypeForm, const FormDef*>;
using ConnectedCall = Call<M::IdConnected>;
using ReadSystemCall = Call<M::IdReadSystemConfiguration>;

// DeviceTaskStates compares the current form with the same literal, so the two must stay equal.
const char* const kProductForm = "Product";

}  // namespace

// The form logic gets the products and two lookups instead of the forms themselves, as no form has
// been read yet at this point. The lookups search at the time of the call, so they find what
// ReadModuleDef adds later. The second one gives null for an unknown id.
DeviceSettingsModule::DeviceSettingsModule()
    : ConsoleUserModule({
        .transactionFailed = IdTransactionFailed,
        .stateChanged = IdStateChanged,
        .portClosed = IdPortClosed,
        .reset = IdReset,
        .remoteDisconnected = IdRemoteDisconnected,
        .got = IdGot,
    }),
      VariableTypeLib("ProductVar_"),
      m_logic(
          m_products, [this](const std::string& id) { return Form(id); },
          [this](const std::string& id) -> const FormDef* {
              FormEntry* entry = m_forms.Find(id);
              return entry ? &entry->form : nullptr;
          })
{
    // Polling and reading the configuration both go through RequestSystem; the request kind stored
    // there decides what becomes of the answer. The two reset tasks differ only in the flag they
    // give to PlanReset.
    AddTaskRoutes({
        {"Reset", [this](const std::string&) { RunPlan(PlanReset(false)); }},
        {"FactoryReset", [this](const std::string&) { RunPlan(PlanReset(true)); }},
        {"PollModemStatus", [this](const std::string&) { RequestSystem(SystemRequest::Poll); }},
        {"SettingsAdvancedLess", [this](const std::string&) { m_logic.SetAdvancedLocation(false); }},
        {"SettingsAdvancedMore", [this](const std::string&) { m_logic.SetAdvancedLocation(true); }},
        {"PredialAdvancedLess", [this](const std::string&) { m_logic.SetAdvancedPredial(false); }},
        {"PredialAdvancedMore", [this](const std::string&) { m_logic.SetAdvancedPredial(true); }},
        {"ShowLocationSettings", [this](const std::string&) { ShowLocationSettings(); }},
    });
}

DeviceSettingsModule::~DeviceSettingsModule() = default;

// ---------------------------------------------------------------- stubs

int DeviceSettingsModule::Activate() { return ActivateCall::Post(this); }
int DeviceSettingsModule::Deactivate() { return DeactivateCall::Post(this); }
int DeviceSettingsModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
// The entity travels inside the message, which owns it until the handler moves it out. The item is
// a bare pointer that the handler still reads, so it must outlive the message.
int DeviceSettingsModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int DeviceSettingsModule::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return AnnounceCall::Post(this, name, object);
}
// Sent, unlike the posted calls around it: the message refers to the caller's project, which has
// to exist until the handler is done with it.
int DeviceSettingsModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
// The handler copies the form when the message arrives, so the form must still exist then.
int DeviceSettingsModule::SetTypeForm(const FormDef* form) { return TypeFormCall::Post(this, form); }
int DeviceSettingsModule::OnConnected() { return ConnectedCall::Post(this); }
int DeviceSettingsModule::ReadSystemConfiguration() { return ReadSystemCall::Post(this); }

// ---------------------------------------------------------------- dispatch

int DeviceSettingsModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case ActivateCall::Id:
        HandleActivate();
        return 0;
    case DeactivateCall::Id:
        HandleDeactivate();
        return 0;
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &DeviceSettingsModule::RouteTask);
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleEntity(std::move(entity), item);
            return 0;
        });
    case AnnounceCall::Id:
        return AnnounceCall::Unpack(msg, [&](const std::string& name, PublicObject* object) {
            HandlePublicObject(name, object);
            return 0;
        });
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleReadProject(project);
            return 0;
        });
    case TypeFormCall::Id:
        return TypeFormCall::Unpack(msg, [&](const FormDef* form) {
            HandleTypeForm(form);
            return 0;
        });
    // A new connection and an explicit read ask for the same thing, and both replace the request
    // remembered before.
    case ConnectedCall::Id:
    case ReadSystemCall::Id:
        RequestSystem(SystemRequest::Configuration);
        return 0;
    // The console results, whose ids the constructor gave to the base class, arrive there too.
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int DeviceSettingsModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    ReadFormsAndTasks(reader);
    std::vector<const FormDef*> defs;
    for (FormEntry& entry : m_forms.GetEntries())
        defs.push_back(&entry.form);
    // These tasks are made from the forms, so the forms have to be read first.
    m_taskDef.AddFormTasks(defs);

    const xmltag* element = reader.GetCursor();
    OptionReader options(element ? element->FindChild("Options") : nullptr, "DeviceSettingsModule");
    std::string countriesFile;
    std::string productFile;
    options.Text("CountriesFile", countriesFile);
    // The libraries are read as each file is named; a file that cannot be
    // read leaves its library empty, and the module runs on with empty
    // choices.
    m_products.Countries().Read(countriesFile, false);
    options.Child("ProductDefinition").Text("File", productFile);
    m_products.Library().Read(productFile);
    options.Child("Firmware").Text("Version", m_firmwareVersion);
    options.Text("Process", m_processBasePath)
        .Text("PnpStringToBeReplaced", m_pnpSearch)
        .Text("PnpStringReplaceWith", m_pnpReplace);
    // The settings file's code, no built-in one (see m_factoryResetCode).
    options.Child("FactoryReset").Text("Code", m_factoryResetCode);

    // The form works on the book inside m_products and not on a copy. After a change to that book,
    // refreshing the form's list is enough to show it.
    m_forms.BindBook(kProductForm, &m_products.GetBook());
    return 0;
}

int DeviceSettingsModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    m_eventBook = ResolveLink<EventBookIf>();
    // Links are numbered without gaps, and a negative id ends the count. A linked module that does
    // not offer the interface is skipped and the search goes on: with three links of which the
    // second does not resolve, two users are kept.
    for (int n = 0; GetLinkedModuleId(DeviceSettingsUserIf::LinkName, n) >= 0; ++n) {
        if (auto* user = ResolveLink<DeviceSettingsUserIf>(n))
            m_settingsUsers.push_back(user);
    }
    ResolveUsers(*this);
    // RunPlan tests this pointer before use, as ApplyFormLogic does with the event book, so a link
    // that gives null only drops the action concerned.
    m_projectTasks = ResolveLink<TaskUserIf>(ProjectModuleIf::LinkName);
    SetTaskState("Example", false);
    SetTaskState("FormatHelp", false);

    if (FormIf* location = Form("LocationSettings")) {
        location->SetItemSelection("SettingsCountryCode",
                                   std::make_unique<FormIf::ChoiceMap>(m_products.Countries().GetNameMap()),
                                   std::string());
    }
    // Takes its argument by value, so each form owns its own list. The vector below serves three
    // queries and is cleared in between, which keeps the names of one query out of the next list.
    auto list
        = [](std::vector<std::string> names) { return std::make_unique<std::vector<std::string>>(std::move(names)); };
    std::vector<std::string> names;
    if (FormIf* modem = Form("Modem")) {
        m_products.Library().GetFamilyNames(false, names);
        modem->SetItemList("ModemProductFamily", list(names), std::string());
    }
    names.clear();
    if (FormIf* product = Form(kProductForm)) {
        m_products.Library().GetProductNames(true, names);
        product->SetItemList("ProductName", list(names), std::string());
    }
    names.clear();
    if (FormIf* modem = Form("Modem")) {
        m_products.Library().GetProductNames(false, names);
        modem->SetItemList("ModemProduct", list(names), std::string());
    }
    // The windows are new and hold the forms' defaults, every item of a
    // network present; the project module collects the project from them
    // before their first reports come back. What the logic makes of a new
    // record is posted to them now, ahead of any write asked of this module.
    SettleForms(nullptr);
    UpdateTasks();
    return r;
}

// The methods here test the result for null, and new callers should do the same.
FormIf* DeviceSettingsModule::Form(const std::string& id) { return m_forms.GetForm(id); }

// ---------------------------------------------------------------- task states and tasks

int DeviceSettingsModule::UpdateTasks()
{
    DeviceTaskInputs in;
    in.editing = m_forms.IsEditing();
    in.currentForm = m_forms.GetCurrentFormId();
    in.selectedKey = m_forms.GetSelectedKey();
    in.connected = IsConnected();
    for (FormEntry& entry : m_forms.GetEntries())
        in.formIds.push_back(entry.form.Id);
    // The order counts: an id may occur twice in the list, and its last state is the one that
    // stays.
    for (const auto& [taskId, on] : DeviceTaskStates(in, m_products))
        SetTaskState(taskId, on);
    // The base class comes after the module's own states. Its result matters to AcceptChanges,
    // which publishes only on 0.
    return UIModuleThread::UpdateTasks();
}

int DeviceSettingsModule::RunTask(const std::string& taskId)
{
    std::vector<std::string> formIds;
    for (const FormEntry& entry : m_forms.GetEntries())
        formIds.push_back(entry.form.Id);
    // The editing commands ("NewProduct" .. "DeleteProduct", "Accept",
    // "Discard") are the framework's; a form is shown here, since an
    // activation always opens "Modem".
    if (ClassifyTask(taskId, formIds).kind != TaskCommand::ShowForm)
        return UIModuleThread::RunTask(taskId);
    // The result is 0 even when the user cancels the change and the old form stays.
    ShowFormOfTask(taskId);
    return 0;
}

void DeviceSettingsModule::ShowFormOfTask(const std::string& taskId)
{
    // Leaving the product form may first need an answer about open changes. If that is refused,
    // nothing has been selected yet, so the form and the selection still agree.
    if (m_forms.GetCurrentFormId() == kProductForm && !AcceptChangesOrCancel())
        return;
    m_forms.Select(taskId);
    FormEntry* current = m_forms.GetCurrent();
    bool formShown = false;
    if (current && m_view) {
        // A form with a list is shown through the list, and only a form shown as a window gets the
        // focus later.
        if (current->list) {
            m_view->ShowList(current->list);
        } else if (current->window) {
            m_view->ShowForm(current->window);
            formShown = true;
        }
    }
    if (current)
        SetSubtitle(current->form.Name);
    UpdateTasks();
    // The flag is set only where the entry and its window were both found, so no further test is
    // needed here. The focus is set after the task states have been brought up to date.
    if (formShown)
        current->window->FocusFirstItem();
}

void DeviceSettingsModule::ShowLocationSettings()
{
    // A result other than 0 means that the form could not be selected; the view then keeps what it
    // shows.
    if (m_forms.Select("LocationSettings") != 0)
        return;
    if (m_view)
        m_view->ShowForm(m_forms.GetCurrentForm());
    ShowCurrentFormName();
}

void DeviceSettingsModule::ShowCurrentFormName()
{
    // The header names the form shown, whichever way it came up.
    if (const FormEntry* current = m_forms.GetCurrent())
        SetSubtitle(current->form.Name);
}

int DeviceSettingsModule::AcceptChanges(bool accept)
{
    const int r = UIModuleThread::AcceptChanges(accept);
    // Products are published after a discard as well as after an accept, provided the framework's
    // part and the task states both succeeded. The caller gets the framework's result only, so a
    // failure in UpdateTasks shows up just as a missing publication.
    if (r == 0 && UpdateTasks() == 0)
        PublishProducts();
    return r;
}

// ---------------------------------------------------------------- activation

void DeviceSettingsModule::HandleActivate()
{
    if (m_view) {
        m_view->ShowTasks(GetId(), m_taskWindow);
        m_view->SelectModuleIcon(GetId());
    }
    // Three cases follow: a current form with a list is left to the base class, a current form
    // without one is chosen anew, and with no current form "Modem" is opened.
    FormEntry* current = m_forms.GetCurrent();
    if (current) {
        if (current->list) {
            UIModuleThread::HandleActivate();
        } else {
            // "DateTimeSync" stays current when the user comes back, and the selection is then not
            // touched. A user who left from "LocationSettings" finds "Modem" instead.
            const bool onTime = current->form.Id == "DateTimeSync";
            if (onTime || m_forms.Select("Modem") == 0) {
                m_active = true;
                if (m_view)
                    m_view->ShowForm(m_forms.GetCurrentForm());
                ShowCurrentFormName();
                if (FormIf* form = m_forms.GetCurrentForm())
                    form->FocusFirstItem();
                UpdateTasks();
            }
        }
    } else if (m_forms.Select("Modem") == 0) {
        // The module's first activation: no form is current yet.
        m_active = true;
        if (m_view)
            m_view->ShowForm(m_forms.GetCurrentForm());
        ShowCurrentFormName();
        if (FormIf* form = m_forms.GetCurrentForm())
            form->FocusFirstItem();
        UpdateTasks();
    }
    // The console is handed over once, at the first activation that leaves a form current. The
    // flag is set even if the time form was not found, so the lookup is not repeated.
    if (!m_consoleGivenToTimeForm && m_forms.GetCurrent()) {
        if (FormIf* time = Form("DateTimeSync"))
            time->SetConsole(m_console);
        m_consoleGivenToTimeForm = true;
    }
}

void DeviceSettingsModule::HandleDeactivate()
{
    // Only an open product entity calls for a question; with any other form the module is left at
    // once.
    if (m_forms.IsEditing() && m_forms.GetCurrentFormId() == kProductForm) {
        const int answer = MessageBox("AcceptChangesOrCancel", MsgBoxYesNoCancel, MsgBoxYesResult);
        if (answer == MsgBoxCancelResult) {
            // The view is told to make this module active again, and m_active has not been
            // changed, so the two still agree.
            if (m_view)
                m_view->ActivateModule(this);
            return;
        }
        // An answer that is none of the three buttons is no decision: the changes stay open and
        // the module stays active.
        if (answer != MsgBoxYesResult && answer != MsgBoxNoResult)
            return;
        // Yes keeps the changes and No drops them; both go through AcceptChanges, so the products
        // can be published in either case.
        AcceptChanges(answer == MsgBoxYesResult);
    }
    m_active = false;
    if (m_view)
        m_view->ActivateModule(nullptr);
}

// ---------------------------------------------------------------- project and publication

void DeviceSettingsModule::HandleReadProject(const ZuXMLProject& project)
{
    // The forms are filled first, then the logic runs on the same project. The connection state
    // goes last, so that its text and the locked product choices follow the console, whatever the
    // project put into the form.
    ReadFormsFromProject(project);
    SettleForms(&project);
    ShowConnectionState();
}

void DeviceSettingsModule::HandleNewProject()
{
    // The forms are settled before the awaited product is taken, because the logic may set the
    // main product from the modem form's defaults. In the opposite order that could overwrite the
    // awaited name.
    ProjectUser::HandleNewProject();
    SettleForms(nullptr);
    // The device's product the user asked to take with a new project: the
    // new project exists now.
    if (m_products.TakeAwaitedProduct())
        UpdateTasks();
}

void DeviceSettingsModule::HandleTypeForm(const FormDef* form)
{
    // Null keeps the former form. Variable types are not made until a form with items has arrived
    // here, so this publication can be the first one that contains any.
    if (form != nullptr)
        GetLocalBook().SetFormDef(*form);
    PublishProducts();
}

int DeviceSettingsModule::PublishBooks()
{
    PublishProducts();
    return 0;
}

void DeviceSettingsModule::PublishProducts()
{
    // The order matters. The network types are filled in first, and the rebuild also writes
    // derived items into extension entities, so both must be done before the list is refreshed and
    // the users get their copies. The module's own types are published last, from the rebuilt
    // local book.
    m_products.CompleteReadProducts();
    BuildDeviceMap(m_products.GetBook(), true);
    m_products.RebuildProductTypes(GetLocalBook(), m_processBasePath, *this);
    m_forms.RefreshList(kProductForm);
    // A copy for each user, because this module goes on changing its own book after the call.
    for (DeviceSettingsUserIf* user : m_settingsUsers)
        user->OnProducts(m_products.CopyBook().release(), m_pnpText);
    VariableTypeLib::Publish();
}

// ---------------------------------------------------------------- forms

void DeviceSettingsModule::HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The logic must see the entity before the next call moves it away. Without an item the
    // changed id is empty, which tells the logic that no single item is meant.
    if (entity)
        ApplyFormLogic(*entity, item ? item->Id : std::string(), true);
    UIModuleThread::HandleEntityChanged(std::move(entity), item);
}

void DeviceSettingsModule::ApplyFormLogic(const Entity& entity, const std::string& changedId, bool fromForm)
{
    const FormChangeEffects effects = m_logic.OnEntityChanged(entity, changedId, fromForm);
    if (effects.smsModeSet && m_eventBook)
        m_eventBook->SetSmsMode(effects.smsMode);
    // The list and the task states depend on the book just changed, so they are renewed before
    // others hear of the products.
    if (effects.productsChanged) {
        m_forms.RefreshList(kProductForm);
        UpdateTasks();
        PublishProducts();
    }
    // Values settled from a project or from defaults do not reach the users this way; they hear of
    // those only through a publication of products.
    if (effects.notifyUsers && fromForm) {
        for (DeviceSettingsUserIf* user : m_settingsUsers)
            user->OnSettingsChanged(Entity(entity));
    }
}

void DeviceSettingsModule::SettleForms(const ZuXMLProject* project)
{
    // The forms report the values they were given later as well; but the
    // project module collects the project before those reports arrive, and
    // what the logic makes of the values (the country's prefixes, the items
    // of the network) belongs to that project, or a new project would count
    // as changed the moment it is made.
    //
    // The modem form goes last: a main product it selects gives the location
    // window the product's network after the record's own (none, in a project
    // without one), and the logic must end on the network that window holds
    // and the project is written with, or the next read of the saved file
    // would give its items another presence.
    m_logic.ReadingProject(project != nullptr);
    std::vector<FormEntry*> entries;
    for (FormEntry& entry : m_forms.GetEntries())
        entries.push_back(&entry);
    // Pointers are reordered, not the entries, so the order of the forms in the module stays.
    // "Modem", "LocationSettings", "DateTimeSync" becomes "LocationSettings", "DateTimeSync",
    // "Modem"; a stable partition keeps the others in sequence.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const FormEntry* entry) { return entry->form.Id != "Modem"; });
    for (FormEntry* settled : entries) {
        FormEntry& entry = *settled;
        // Only a form with a window and a single record of its own is settled. A form bound to a
        // book, such as the product form, holds many entities and is skipped.
        if (entry.book || !entry.window)
            continue;
        // Without a project the entity is made from the form's definition alone. It is a temporary
        // record for the logic, freed at the end of the round, so defaults set below do not go
        // into the window directly.
        std::unique_ptr<Entity> entity(project ? project->ReadFormEntity(&entry.form) : new Entity(&entry.form));
        if (!entity)
            continue;
        // A shown selection without a value shows its default, and the form
        // reports that: the logic takes it now. An empty value the project
        // holds stays as read.
        for (const FormGroup& group : entry.form.GetGroups()) {
            for (const FormItem& item : group.Items) {
                const Property& property = entity->GetProperty(item.Id);
                if (item.Type == FormItem::TypeSelection && !item.Invisible && entity->IsPresent(item.Id)
                    && property.IsEmpty() && !property.IsStoredEmpty() && !item.GetDefault().empty())
                    entity->SetValue(item.Id, item.GetDefault());
            }
        }
        // The empty id stands for the whole record, and false marks the values as not coming from
        // the user's input.
        ApplyFormLogic(*entity, std::string(), false);
    }
}

// ---------------------------------------------------------------- device

void DeviceSettingsModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // Stored before the two calls, so that they work from the new state.
    m_state = state;
    UpdateTasks();
    ShowConnectionState();
}

void DeviceSettingsModule::ShowConnectionState()
{
    FormIf* modem = Form("Modem");
    if (modem == nullptr)
        return;
    const bool connected = IsConnected();
    // While connected, the family and the product cannot be chosen by hand, as the device
    // determines them.
    modem->EnableItem("ModemProductFamily", !connected);
    modem->EnableItem("ModemProduct", !connected);
    modem->SetItemText("ModemConnection", connected ? "connected" : "offline");
    modem->UpdateLayout();
}

void DeviceSettingsModule::RequestSystem(SystemRequest request)
{
    m_products.ForgetAwaitedProduct();
    // HandleGot needs the kind of request when the answer arrives, so it is stored before any step
    // runs. It stays replaced even if the plan stops early.
    m_request = request;
    RunPlan(PlanSystemRequest(request));
}

void DeviceSettingsModule::HandleGot(const std::string& answer, const ErrorFrame& frame)
{
    // The answer is judged without regard to why it was asked for; the stored request is combined
    // with the verdict only in the plan. The device's product goes along for the case that the
    // user declines to merge it.
    const SystemAnswerVerdict verdict
        = JudgeSystemAnswer(answer, frame.ErrNo, m_firmwareVersion, m_products.Library(), m_products.MainProductName());
    RunPlan(PlanSystemAnswer(m_request, verdict), answer, verdict.deviceProduct);
}

void DeviceSettingsModule::HandleReset(const ErrorFrame&) { RunPlan(PlanResetAnswer()); }

void DeviceSettingsModule::HandlePortClosed(bool ok, const ErrorFrame&) { RunPlan(PlanPortClosed(ok)); }

void DeviceSettingsModule::HandleRemoteDisconnected(const ErrorFrame&) { RunPlan(PlanRemoteDisconnected()); }

void DeviceSettingsModule::HandleTransactionFailed(const MLString& title, const ErrorFrame&)
{
    // The plan goes by the title's key, not by the text the user sees.
    RunPlan(PlanTransactionFailed(title.GetKey()));
}

void DeviceSettingsModule::RunPlan(const std::vector<DeviceStep>& plan, const std::string& answer,
                                   const std::string& deviceProduct)
{
    // Steps run strictly in order, and a refused Begin, Confirm or AskMerge drops all that follow.
    // With the steps Confirm, Begin, Reset and the answer No, neither a transaction nor a reset is
    // started.
    for (const DeviceStep& step : plan) {
        switch (step.kind) {
        case DeviceStep::EndTransaction:
            End();
            break;
        case DeviceStep::Begin:
            if (!Begin(step.key))
                return;
            break;
        case DeviceStep::Box:
            MessageBox(step.key, step.flags, step.defaultAnswer);
            break;
        case DeviceStep::Confirm:
            if (MessageBox(step.key, step.flags, step.defaultAnswer) != MsgBoxYesResult)
                return;
            break;
        case DeviceStep::AskMerge:
            // Anything but Yes counts as declining, including a cancelled box.
            if (MessageBox(step.key, step.flags, step.defaultAnswer) != MsgBoxYesResult) {
                // The device's product becomes the main product only once the
                // new project exists: the user may still decline it.
                m_products.AwaitNewProject(deviceProduct);
                // The product must be noted before this task is started, since HandleNewProject
                // looks for it. Without a project module the name just waits until a new project
                // or the next request.
                if (m_projectTasks)
                    m_projectTasks->OnTask("NewProject", std::string());
                return;
            }
            AcceptSystemAnswer(answer);
            break;
        case DeviceStep::ClosePort:
            // Without a console this step and the other console steps do nothing, but the plan
            // still goes on.
            if (m_console)
                m_console->ClosePort();
            break;
        case DeviceStep::Disconnect:
            if (m_console)
                m_console->Disconnect();
            break;
        case DeviceStep::Get:
            if (m_console)
                m_console->Get(std::string());
            break;
        case DeviceStep::Reset:
            if (m_console) {
                // For this step the key is no message but selects the kind of reset. The code goes
                // along with a factory reset only; any other key sends an empty one.
                const bool factory = step.key == "Factory";
                m_console->Reset(factory ? RESET_FACTORY : RESET_KEEP, factory ? m_factoryResetCode : std::string());
            }
            break;
        case DeviceStep::Accept:
            // Needs a plan started with the device's answer; the other handlers start theirs
            // without one.
            AcceptSystemAnswer(answer);
            break;
        case DeviceStep::ShowProperties:
            ShowPolledProperties(answer);
            break;
        case DeviceStep::UpdateTasks:
            UpdateTasks();
            break;
        }
    }
}

void DeviceSettingsModule::AcceptSystemAnswer(const std::string& answer)
{
    xmlistream document;
    try {
        document = xmlistream(answer);
    } catch (const xmlexception&) {
        return;  // judged readable before: cannot happen
    }
    // The detection fills a book of its own, so the project's products stay as they are until the
    // whole reply has been read. It gets the same form, if there is one, so that its entities have
    // the same items.
    Book detected("ProductBook", "Product_", 0);
    if (const FormDef* form = m_products.GetBook().GetFormDef())
        detected.SetFormDef(*form);
    m_info.ReadSystemReply(document, &m_products.Library(), detected);
    m_products.TakeDetected(detected);
    // Worked out before the publication at the end, which hands this text to the users.
    m_pnpText = ReplaceFirst(m_info.PNP_String, m_pnpSearch, m_pnpReplace);
    m_forms.RefreshList(kProductForm);
    ShowDetectedProduct(m_info.MainProductName);
    if (FormIf* properties = Form("ModemProperties"))
        ShowModemProperties(*properties, m_info, m_pnpText);
    PublishProducts();
}

void DeviceSettingsModule::ShowPolledProperties(const std::string& answer)
{
    try {
        // A poll renews the information and the text only. The book and the main product stay, and
        // nothing is published, so the users get the new text with the next publication.
        m_info.Read(xmlistream(answer));
    } catch (const xmlexception&) {
        // The text and the form keep their former values.
        return;
    }
    m_pnpText = ReplaceFirst(m_info.PNP_String, m_pnpSearch, m_pnpReplace);
    if (FormIf* properties = Form("ModemProperties"))
        ShowModemProperties(*properties, m_info, m_pnpText);
}

void DeviceSettingsModule::ShowDetectedProduct(const std::string& productName)
{
    FormIf* modem = Form("Modem");
    const Product* product = m_products.Library().FindProduct(productName);
    // A product the library does not know leaves the form's choices as they were, as no family can
    // be found for it.
    if (modem == nullptr || product == nullptr)
        return;
    const std::string family = m_products.Library().GetFamilyName(product);
    auto names = std::make_unique<std::vector<std::string>>();
    // The choices are narrowed to the family before the product's name is set, so that the name is
    // among them.
    m_products.Library().GetFamilyProductNames(family, *names);
    modem->SetItemList("ModemProduct", std::move(names), std::string());
    modem->SetItemText("ModemProductFamily", family);
    // The family is set and reported before the product, so the logic has dealt with the new
    // family when the product follows. In the opposite order, a change of family could undo the
    // product just set.
    modem->NotifyChange("ModemProductFamily");
    modem->SetItemText("ModemProduct", productName);
    modem->NotifyChange("ModemProduct");
}
