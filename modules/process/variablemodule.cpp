/*
 * Keeps the variables and their types, serves the form that edits them and exchanges their values
 * with the console. Public calls become typed messages; Dispatch unpacks them and passes them to
 * handlers, so that the books are changed from one place. Handlers typically change m_books,
 * refresh the lists and publish a snapshot of the variables to the linked users. Polling and
 * setting values are console transactions: Begin opens one, a Get or Set goes out, and the answer
 * handler must call End before another can start. Forms are read and bound first, links are
 * collected when the UI starts, and the permanent variables are created once the start is
 * reported.
 */
#include "modules/process/variablemodule.h"

#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/modulemanagerif.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/process/variableformlogic.h"
#include "modules/process/variabletasks.h"

namespace {

using DeactivateCall = Call<VariableModule::IdDeactivate>;
using TaskCall = Call<VariableModule::IdTask, std::string, std::string>;
using WriteProjectCall = Call<VariableModule::IdWriteProject, ZuXMLProject&>;
using ReadProjectCall = Call<VariableModule::IdReadProject, const ZuXMLProject&>;
using EntityChangedCall = Call<VariableModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using VariableTypesCall = Call<VariableModule::IdVariableTypes, const VariableTypeLibIf*, std::unique_ptr<Book>>;
using SetDevicesCall = Call<VariableModule::IdSetDevices, const VariableTypeLibIf*, const DeviceMap&>;
using WriteDeviceVariablesCall = Call<VariableModule::IdWriteDeviceVariables, const std::string&, xmlostream&>;
using ReadDeviceVariablesCall
    = Call<VariableModule::IdReadDeviceVariables, const std::string&, const std::string&, const xmltag*>;
using AddProcessVariableCall = Call<VariableModule::IdAddProcessVariable, std::string, std::string>;
using RemoveVariableCall = Call<VariableModule::IdRemoveVariable, std::string>;
using AnnounceCall = Call<VariableModule::IdAnnouncePublicObject, std::string, PublicObject*>;
using StartedCall = Call<VariableModule::IdStarted>;
using ProductsCall = Call<VariableModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<VariableModule::IdSettingsChanged, Entity>;
using RemoveDeviceVariablesCall = Call<VariableModule::IdRemoveDeviceVariables, const std::string&>;

// Doubles as the key into m_forms and as the id compared with the current form, so it must match
// the form's id in the module definition.
const char* const kVariableForm = "Variable";
const char* const kTypeForm = "VariableType";

// The message box about too many system variables: always shown, with the
// error icon, on top.
constexpr unsigned kMaxProcessVarsFlags = 0x10040010;
// The boxes of a refused set and of a refused poll: information, on top.
constexpr unsigned kSetRefusedFlags = 0x40040;
constexpr unsigned kPollRefusedFlags = 0x40040;

}  // namespace

VariableModule::VariableModule()
    : ConsoleUserModule(
        {.transactionFailed = IdTransactionFailed, .stateChanged = IdStateChanged, .got = IdGot, .set = IdSet})
{
    // The books know devices by key; the callback lets them ask this module for the name. It
    // captures this and so must not be called after the module is gone.
    m_books.SetDeviceNames([this](const std::string& key) { return DeviceName(key); });
    // The value tasks ignore their parameter. Setting and resetting share one method and differ in
    // its flag.
    AddTaskRoutes({
        {"PollValues", [this](const std::string&) { PollValues(); }},
        {"SetValue", [this](const std::string&) { SetValue(true); }},
        {"ResetValue", [this](const std::string&) { SetValue(false); }},
        {"EditValue", [this](const std::string&) { EditValue(); }},
    });
}

VariableModule::~VariableModule() = default;

// ---------------------------------------------------------------- stubs

int VariableModule::Deactivate() { return DeactivateCall::Post(this); }
int VariableModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
// Calls that carry references are sent, while those carrying values, owned objects or plain
// pointers are posted. A reference to a caller's object would not be sure to hold until a posted
// message is handled, so keep to this split when adding a call.
int VariableModule::WriteProject(ZuXMLProject& project) { return WriteProjectCall::Send(this, project); }
int VariableModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
// The entity travels with the message and belongs to it. The item is a plain pointer and must stay
// valid until the message has been handled.
int VariableModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int VariableModule::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return AnnounceCall::Post(this, name, object);
}
int VariableModule::OnStarted() { return StartedCall::Post(this); }
int VariableModule::OnVariableTypes(const VariableTypeLibIf* library, std::unique_ptr<Book> types)
{
    return VariableTypesCall::Post(this, library, std::move(types));
}
int VariableModule::SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices)
{
    return SetDevicesCall::Send(this, provider, devices);
}
int VariableModule::WriteDeviceVariables(const std::string& deviceKey, xmlostream& out)
{
    return WriteDeviceVariablesCall::Send(this, deviceKey, out);
}
int VariableModule::ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath,
                                        const xmltag* element)
{
    return ReadDeviceVariablesCall::Send(this, deviceKey, basePath, element);
}
int VariableModule::RemoveDeviceVariables(const std::string& deviceKey)
{
    return RemoveDeviceVariablesCall::Send(this, deviceKey);
}
int VariableModule::AddProcessVariable(std::string key, std::string value)
{
    return AddProcessVariableCall::Post(this, std::move(key), std::move(value));
}
int VariableModule::RemoveVariable(std::string key) { return RemoveVariableCall::Post(this, std::move(key)); }
// Ownership of the raw pointer passes here: it is wrapped at once, so the caller must not delete
// the book afterwards.
int VariableModule::OnProducts(Book* products, std::string pnpText)
{
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int VariableModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }

// ---------------------------------------------------------------- dispatch

int VariableModule::Dispatch(MsgBase* msg)
{
    // The books change only while this thread handles a message: the index
    // of station variables serves the PLC module's run of writes and goes
    // with the first message of any other kind.
    if (msg->GetId() != WriteDeviceVariablesCall::Id)
        m_stationIndex.reset();
    switch (msg->GetId()) {
    case DeactivateCall::Id:
        HandleDeactivateRequest();
        return 0;
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& taskId, const std::string& parameter) {
            HandleTask(taskId, parameter);
            return 0;
        });
    case WriteProjectCall::Id:
        return WriteProjectCall::Unpack(msg, [&](ZuXMLProject& project) {
            HandleWriteProject(project);
            return 0;
        });
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleReadProject(project);
            return 0;
        });
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleFormItemChanged(std::move(entity), item);
            return 0;
        });
    case VariableTypesCall::Id:
        // Moves the book out of the message; the library that sent it is not needed further on.
        return VariableTypesCall::Unpack(msg, [&](const VariableTypeLibIf*, std::unique_ptr<Book>& types) {
            HandleVariableTypes(std::move(types));
            return 0;
        });
    case SetDevicesCall::Id:
        // The one request here whose handler's own result goes back to the caller; the others
        // return 0.
        return SetDevicesCall::Unpack(msg, [&](const VariableTypeLibIf* provider, const DeviceMap& devices) {
            return DeviceLibUser::SetDevices(provider, devices);
        });
    case WriteDeviceVariablesCall::Id:
        return WriteDeviceVariablesCall::Unpack(msg, [&](const std::string& device, xmlostream& out) {
            // Built by the first write of a run and used again by the next ones: three devices
            // written in a row cost one index. A task handled in between drops it, and the
            // following write builds it anew.
            if (!m_stationIndex)
                m_stationIndex = m_books.IndexStationVariables();
            m_books.WriteDeviceVariables(device, out, *m_stationIndex);
            return 0;
        });
    case ReadDeviceVariablesCall::Id:
        return ReadDeviceVariablesCall::Unpack(
            msg, [&](const std::string& device, const std::string& basePath, const xmltag* element) {
                m_books.ReadDeviceVariables(device, basePath, element);
                return 0;
            });
    case RemoveDeviceVariablesCall::Id:
        return RemoveDeviceVariablesCall::Unpack(msg, [&](const std::string& device) {
            HandleRemoveDeviceVariables(device);
            return 0;
        });
    case AddProcessVariableCall::Id:
        return AddProcessVariableCall::Unpack(msg, [&](const std::string& key, const std::string& value) {
            HandleAddProcessVariable(key, value);
            return 0;
        });
    case RemoveVariableCall::Id:
        return RemoveVariableCall::Unpack(msg, [&](const std::string& key) {
            HandleRemoveVariable(key);
            return 0;
        });
    case AnnounceCall::Id:
        return AnnounceCall::Unpack(msg, [&](const std::string& name, PublicObject* object) {
            HandlePublicObject(name, object);
            return 0;
        });
    case StartedCall::Id:
        HandleStarted();
        return 0;
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string&) {
            HandleProducts(std::move(products));
            return 0;
        });
    case SettingsChangedCall::Id:
        return 0;  // the entity goes with the message
    default:
        // Messages without a case here, among them the console answers whose ids the constructor
        // handed to the base, are left to the base class.
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int VariableModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    xmltag* element = reader.GetCursor();
    // Without an element nothing is configured: no options are read and no book is bound to a
    // form.
    if (element == nullptr)
        return 0;
    std::string processVars;
    int maxProcessVars = 0;
    OptionReader(element->FindChild("Options"), "VariableModule")
        .Text("Process", m_processBasePath)
        .Text("ProcessVars", processVars)
        .Int("MaxProcessVars", maxProcessVars);
    // The path and the limit reach the books before the forms are read and long before variables
    // come in from a project.
    m_books.SetProcessVarsPath(processVars);
    m_books.SetMaxProcessVars(maxProcessVars);
    // The forms must be read before books can be bound to them by id. The books take over the
    // variable form last, when both bindings exist.
    ReadFormsAndTasks(reader);
    m_forms.BindBook(kTypeForm, &m_books.Types());
    m_forms.BindBook(kVariableForm, &m_books.Variables());
    m_books.AdoptVariableForm();
    return 0;
}

int VariableModule::HandleStartUI()
{
    // The base starts first; its result is kept and returned after the module's own work.
    const int r = ProjectUser::HandleStartUI();
    // Opening the module shows the list of variables.
    m_forms.Select(kVariableForm);
    // Link numbers run from 0 until the id is -1. A link that exists but does not resolve is
    // skipped without ending the search, so a gap does not hide later libraries.
    for (int n = 0; GetLinkedModuleId(VariableTypeLibIf::LinkName, n) != -1; ++n)
        if (auto* library = ResolveLink<VariableTypeLibIf>(n))
            m_typeLibraries.push_back(library);
    for (int n = 0; GetLinkedModuleId(VariableBookUserIf::LinkName, n) != -1; ++n)
        if (auto* user = ResolveLink<VariableBookUserIf>(n))
            m_bookUsers.push_back(user);
    // The form stays with the type book for the life of the module.
    for (VariableTypeLibIf* library : m_typeLibraries)
        library->SetTypeForm(m_books.Types().GetFormDef());
    // Must follow the collection of the users above, as Publish does nothing while that list is
    // empty.
    Publish();
    return r;
}

void VariableModule::HandleStarted()
{
    // Comes before the publishing, so that the snapshot already contains the created variables.
    m_books.AutoCreatePermanentVariables();
    FormEntry* variables = m_forms.Find(kVariableForm);
    // Both the form entry and its list may be absent. The lambda checks this on each use because
    // it is called twice.
    auto referTypes = [&] {
        if (variables && variables->list)
            variables->list->SetColumnReferenceBook("VariableType", &m_books.Types());
    };
    referTypes();
    Publish();
    m_forms.RefreshWindows();
    // Set again after the windows were refreshed and before the lists are, so that the type column
    // has its book when the rows are refreshed.
    referTypes();
    m_forms.RefreshList(kTypeForm);
    m_forms.RefreshList(kVariableForm);
}

// ---------------------------------------------------------------- publishing

int VariableModule::PublishBooks()
{
    // Clears what was kept for variables that no longer exist before the snapshot goes out.
    m_books.ForgetKeptPartsOfGoneVariables();
    return Publish();
}

// Gives the linked users the current variables and the number of free process variables. Call it
// after the books have changed: users see the snapshot, not the live book.
int VariableModule::Publish()
{
    // Spares the snapshot when nobody would receive it.
    if (m_bookUsers.empty())
        return 0;
    const int free = m_books.FreeProcessVariables();
    // One snapshot that every user shares instead of a copy each.
    const std::shared_ptr<const Book> published = Book::Snapshot(m_books.Variables());
    // The local shared pointer keeps the snapshot alive during the loop. Users receive a plain
    // pointer, which carries no share in it.
    for (VariableBookUserIf* user : m_bookUsers)
        user->OnVariableBook(published.get(), free);
    return 0;
}

// Takes over new variable types and renews what depends on them: the device choices of both forms,
// the device names in both lists, and the type book behind the type column. The lists are
// refreshed after that, and publishing comes last.
void VariableModule::HandleVariableTypes(std::unique_ptr<Book> types)
{
    const VariableBooks::DeviceChoices choices = m_books.TakeVariableTypes(std::move(types));
    // The variable form offers the PLC devices alone, with the default as fallback; the type form
    // below gets the full set.
    if (FormIf* form = m_forms.GetForm(kVariableForm))
        form->SetItemSelection("VariableDevice", std::make_unique<FormIf::ChoiceMap>(choices.plc),
                               choices.defaultDevice);
    if (FormIf* form = m_forms.GetForm(kTypeForm))
        form->SetItemSelection("VariableTypeDevice", std::make_unique<FormIf::ChoiceMap>(choices.all), "");
    FormEntry* variables = m_forms.Find(kVariableForm);
    FormEntry* typeEntry = m_forms.Find(kTypeForm);
    // The column takes its names from the full set, so a variable on a device that the form does
    // not offer still gets a name.
    if (variables && variables->list)
        variables->list->SetColumnValueNames("VariableDevice", choices.all);
    if (typeEntry && typeEntry->list)
        typeEntry->list->SetColumnValueNames("VariableTypeDevice", choices.all);
    if (variables && variables->list)
        variables->list->SetColumnReferenceBook("VariableType", &m_books.Types());
    m_forms.RefreshList(kTypeForm);
    m_forms.RefreshList(kVariableForm);
    Publish();
}

// ---------------------------------------------------------------- project

void VariableModule::HandleWriteProject(ZuXMLProject& project) { m_books.WriteProcessVariables(project); }

void VariableModule::HandleReadProject(const ZuXMLProject& project)
{
    // Reading comes first, so that the users are told of the variables the project brought.
    m_books.ReadProcessVariables(project);
    Publish();
}

void VariableModule::HandleNewProject()
{
    // Cleared before the base starts the new project, so that nothing pending from the old one is
    // still there when it runs.
    m_books.Pending().Clear();
    ProjectUser::HandleNewProject();
}

// ---------------------------------------------------------------- variables

void VariableModule::HandleAddProcessVariable(const std::string& key, const std::string& value)
{
    // The message box only informs: whatever the outcome, the list is refreshed and the book
    // published afterwards.
    if (m_books.AddProcessVariable(key, value) == VariableBooks::AddOutcome::AddedOverLimit)
        MessageBox("MaxProcessVars", kMaxProcessVarsFlags, 1);
    m_forms.RefreshList(kVariableForm);
    Publish();
}

void VariableModule::HandleRemoveDeviceVariables(const std::string& deviceKey)
{
    // With no variable removed the book is unchanged, so neither the list nor the users are
    // troubled.
    if (m_books.RemoveDeviceVariables(deviceKey) == 0)
        return;
    m_forms.RefreshList(kVariableForm);
    Publish();
}

void VariableModule::HandleRemoveVariable(const std::string& key)
{
    if (m_books.RemoveVariable(key))
        m_forms.RefreshList(kVariableForm);
}

void VariableModule::PrepareNewEntity(Entity& entity)
{
    // New entities of the type form come through here as well; they have no variable device to
    // preset and pass unchanged.
    if (entity.IsOfForm(m_books.Variables().GetFormDef()))
        entity.SetValue("VariableDevice", m_books.GetDefaultDevice());
}

// Lets the form react to the edit first, then passes entity and item on to the general handling. A
// null entity skips the form logic but is still passed on.
void VariableModule::HandleFormItemChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    if (entity) {
        FormIf* form = m_forms.GetForm(kVariableForm);
        // The planner tells "form just filled" by a null pointer, not by an empty id, so the
        // pointer below depends on item and not on this text.
        const std::string changed = item ? item->Id : std::string();
        const auto steps = PlanVariableFormChange(*entity, item ? &changed : nullptr, m_books.Types(),
                                                  m_books.Variables().GetFormDef());
        if (form)
            ApplyVariableFormSteps(steps, *form,
                                   [this](const std::string& id, const std::string& minimum,
                                          const std::string& maximum) { ShowValueRange(id, minimum, maximum); });
    }
    // The entity is given away here. That is possible because planning is finished and the steps
    // hold copies of what they need.
    HandleEntityChanged(std::move(entity), item);
}

int VariableModule::AcceptChanges(bool accept)
{
    // Publishes when the base reports 0. The caller gets 0 in either case and cannot tell the two
    // apart.
    if (ProjectUser::AcceptChanges(accept) == 0)
        Publish();
    return 0;
}

// ---------------------------------------------------------------- products, console, tasks

void VariableModule::HandleProducts(std::unique_ptr<Book> products)
{
    // A null book shows the module and an empty one hides it; a book with at least one product
    // shows it.
    if (m_view)
        m_view->ShowModule(this, !products || !products->empty());
}

void VariableModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // Stored before the update, because UpdateTasks reads the connection from this member.
    m_consoleState = state;
    UpdateTasks();
}

// Gathers the facts, derives the state of the tasks from them and applies it. Call it after a
// change of selection, editing mode or connection, or the tasks keep their former state.
int VariableModule::UpdateTasks()
{
    VariableTaskFacts facts;
    facts.editing = m_forms.IsEditing();
    facts.variableForm = m_forms.GetCurrentFormId() == kVariableForm;
    facts.empty = m_books.Variables().empty();
    facts.plcTypes = m_books.HasPlcTypes();
    const std::string selected = m_forms.GetSelectedKey();
    // A selected key counts only while the module is active.
    facts.selected = m_active && !selected.empty();
    facts.connected = m_consoleState.IsLocalConnected() || m_consoleState.IsRemoteConnected();
    // Adds the facts of the selected variable to the same structure, so it must run before the
    // states are derived.
    SelectedVariableFacts(m_books.Variables(), selected, facts);
    for (const auto& [task, enable] : VariableTaskStates(facts)) {
        // The same state goes to the form, the task window, the list and the menu, so that they
        // agree. The task window and the view may be missing.
        m_forms.EnableForm(task, enable);
        if (m_taskWindow)
            m_taskWindow->EnableTask(task, enable);
        m_forms.EnableListTask(task, enable);
        if (m_view)
            m_view->EnableMenuTask(task, enable);
    }
    return ProjectUser::UpdateTasks();
}

void VariableModule::HandleTask(const std::string& taskId, const std::string& parameter)
{
    // "NewVariable", "DuplicateVariable", "EditVariable", "DeleteVariable",
    // "Accept", "Discard" and the form ids are the framework's own tasks;
    // the value tasks are routed (see the constructor).
    RouteTask(taskId, parameter);
}

// ---------------------------------------------------------------- value transactions

const Entity* VariableModule::SelectedVariable()
{
    // While another form is current, the selected key does not belong to the variable book and
    // must not be looked up there.
    if (m_forms.GetCurrentFormId() != kVariableForm)
        return nullptr;
    const std::string key = m_forms.GetSelectedKey();
    // The entity stays owned by the book; the pointer is good until the book changes. No selection
    // and an unknown key both give null.
    return key.empty() ? nullptr : m_books.Variables().FindEntity(key);
}

void VariableModule::PollValues()
{
    if (!Begin("Transaction.Poll"))
        return;  // the console is busy and says so
    // One request covers the whole process tree: base path "/p" asks for "/p/". The answer is
    // spread over the variables when it arrives.
    m_console->Get(m_processBasePath + "/");
}

void VariableModule::SetValue(bool set)
{
    const Entity* variable = SelectedVariable();
    if (variable == nullptr)
        return;
    const std::string path = variable->GetProperty("VariablePath").GetValue();
    // The path is tested before Begin on purpose: a transaction begun without a request to follow
    // would get no answer, and so no End.
    if (path.empty() || !Begin(set ? "Transaction.SetValue" : "Transaction.ResetValue"))
        return;
    m_console->Set(path, set ? "1" : "0");
}

void VariableModule::EditValue()
{
    const Entity* variable = SelectedVariable();
    if (variable == nullptr || m_view == nullptr)
        return;
    // Copied rather than referenced, as are the limits below: after the dialog the variable itself
    // is not touched again, whatever happened to the book meanwhile.
    const std::string path = variable->GetProperty("VariablePath").GetValue();
    if (path.empty())
        return;
    const long long minimum = variable->GetProperty("VariableFirstValue").GetInt64();
    const long long maximum = variable->GetProperty("VariableLastValue").GetInt64();
    // The dialog comes first: the console is not held while the user types.
    bool ok = false;
    std::string value;
    m_view->EditValueDialog(ok, minimum, maximum, value);
    // Begin is reached only after the dialog was confirmed, so cancelling leaves no transaction
    // open. If the console is busy, the typed value is dropped.
    if (!ok || !Begin("Transaction.EditValue"))
        return;
    m_console->Set(path, value);
}

void VariableModule::HandleGot(const std::string& answer, const ErrorFrame& frame)
{
    // Ends the transaction before anything else, on success and on refusal alike, so that the
    // console is not held while the message box is open.
    End();
    if (frame.ErrNo != 0) {
        // The values stay what they were; the user learns why nothing came.
        MessageBox("Variable.PollFailed", kPollRefusedFlags, 1);
        return;
    }
    TakePolledValues(answer);
}

void VariableModule::TakePolledValues(const std::string& answer)
{
    xmlistream document;
    try {
        // The whole answer is parsed before the first value is changed. An unreadable one leaves
        // the old values in place and shows the same message as a refused poll.
        document.Parse(answer);
    } catch (const xmlexception&) {
        MessageBox("Variable.PollFailed", kPollRefusedFlags, 1);
        return;
    }
    for (auto& [key, variable] : m_books.Variables()) {
        const std::string path = variable->GetProperty("VariablePath").GetValue();
        // The path brings its own leading slash: "/p/x" is read from "/Get/p/x/_". A variable
        // without a path has nothing to be polled and its value is cleared.
        variable->SetValue("VariableValue", path.empty() ? std::string() : document.GetValue("/Get" + path + "/_"));
    }
    m_forms.RefreshList(kVariableForm);
}

void VariableModule::HandleSet(const ErrorFrame& frame)
{
    // Must come before the poll below, which begins a transaction of its own.
    End();
    if (frame.ErrNo != 0) {
        MessageBox("Variable.KeyNotFound", kSetRefusedFlags, 1);
        return;
    }
    // Reads the values back from the console instead of assuming that the one just sent was taken
    // over as it is.
    PollValues();
}

// No Got or Set follows a failed transaction, so it is ended here; otherwise the next Begin would
// find it still open.
void VariableModule::HandleTransactionFailed(const MLString&, const ErrorFrame&) { End(); }

// Leaves the module at once when nothing is being edited. During an edit the user decides: yes
// accepts, no discards, and both then leave; cancel makes this module the active one again and
// keeps the edit.
void VariableModule::HandleDeactivateRequest()
{
    if (!m_view)
        return;
    if (!m_forms.IsEditing()) {
        m_view->ActivateModule(nullptr);
        return;
    }
    switch (MessageBox("AcceptChangesOrCancel", MsgBoxYesNoCancel, MsgBoxYesResult)) {
    case MsgBoxYesResult:
        AcceptChanges(true);
        m_view->ActivateModule(nullptr);
        break;
    case MsgBoxNoResult:
        AcceptChanges(false);
        m_view->ActivateModule(nullptr);
        break;
    case MsgBoxCancelResult:
        m_view->ActivateModule(this);
        break;
    // An answer other than these three changes nothing: the edit goes on and no module is
    // activated.
    default:
        break;
    }
}
