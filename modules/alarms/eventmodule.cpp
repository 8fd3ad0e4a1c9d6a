/*
 * Turns calls from other modules into messages and handles them on the event module's own thread,
 * where the books behind m_books are changed. An interface method packs its arguments with a Call
 * alias; Dispatch unpacks them with the same alias and hands them to m_books or to a Handle step.
 * Forms, books and task states are kept in step by the order inside those steps: change the forms,
 * bring the books up to date, publish, then refresh the tasks. Two flags span several calls:
 * m_shownOnly from opening a derived entry until its edit ends, and m_testRunning from starting a
 * handler test until the console reports back.
 */
#include "modules/alarms/eventmodule.h"

#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/alarms/eventtasks.h"

namespace {

using AppendJobsCall = Call<EventModule::IdAppendEventHandlerJobs, std::string, std::string>;
using HandlerNameCall = Call<EventModule::IdSetEventHandlerName, std::string, std::string>;
using EventStateCall = Call<EventModule::IdSetEventState, std::string, std::string, std::string, std::string>;
using TemplateCall = Call<EventModule::IdSetMessageJobTemplate, std::string, std::string, std::string, std::string>;
using AddTriggerCall = Call<EventModule::IdAddIncomingCallTrigger, std::string, std::string>;
using DeleteHandlerCall = Call<EventModule::IdDeleteEventHandler, std::string>;
using DeleteStateCall = Call<EventModule::IdDeleteEventState, std::string>;
using DeleteTemplateCall = Call<EventModule::IdDeleteMessageJobTemplate, std::string>;
using DeleteCallerCall = Call<EventModule::IdDeleteIncomingCallTriggerByCallerId, std::string>;
using DeleteTriggersCall = Call<EventModule::IdDeleteIncomingCallTriggerByHandler, std::string>;
using ClearJobsCall = Call<EventModule::IdClearEventHandlerJobs, std::string>;
using SmsModeCall = Call<EventModule::IdSetSmsMode, SmsMode>;
using VariableBookCall = Call<EventModule::IdVariableBook, const Book*, int>;
using AddressBookCall = Call<EventModule::IdSetAddressBook, const Book*>;
using MessageBookCall = Call<EventModule::IdSetMessageBook, const Book*>;
using ProductsCall = Call<EventModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<EventModule::IdSettingsChanged, Entity>;
using EntityChangedCall = Call<EventModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ReadProjectCall = Call<EventModule::IdReadProject, const ZuXMLProject&>;
using DeactivateCall = Call<EventModule::IdDeactivate>;
using TaskCall = Call<EventModule::IdTask, std::string, std::string>;
using ValidateStateCall = Call<EventModule::IdValidateState, FormItem::EValideState, std::string, int, const FormItem*>;

}  // namespace

// The module is itself the address book user and the message book user that m_books works with, so
// it passes itself twice. The books keep these as references and therefore read whatever the
// mix-ins hold at the time.
EventModule::EventModule()
    : ConsoleUserModule({.transactionFailed = IdTransactionFailed, .stateChanged = IdStateChanged, .doneOn = IdDoneOn}),
      AddressBookUser(true),
      m_books(m_forms, *this, *this)
{
    std::vector<TaskRoute> routes = {
        {"TestEventHandler", [this](const std::string&) { TestEventHandler(); }},
    };
    // One edit task per form: a form id "MJT" gives the task "EditMJT". The id is captured by
    // value because the route runs long after the loop variable is gone.
    for (const std::string& form : EventFormIds())
        routes.push_back({"Edit" + form, [this, form](const std::string&) { OpenEntry(form); }});
    AddTaskRoutes(std::move(routes));
}

EventModule::~EventModule() = default;

// ---------------------------------------------------------------- stubs

int EventModule::AppendEventHandlerJobs(std::string key, std::string jobs)
{
    // Posted, so the result says nothing about the change to the book, which happens later in
    // Dispatch. The strings are moved into the message and need no lifetime from the caller.
    return AppendJobsCall::Post(this, std::move(key), std::move(jobs));
}
int EventModule::SetEventHandlerName(std::string key, std::string name)
{
    return HandlerNameCall::Post(this, std::move(key), std::move(name));
}
int EventModule::SetEventState(std::string key, std::string variable, std::string edge, std::string enabled)
{
    return EventStateCall::Post(this, std::move(key), std::move(variable), std::move(edge), std::move(enabled));
}
int EventModule::SetMessageJobTemplate(std::string key, std::string destination, std::string transmissionCode,
                                       std::string message)
{
    return TemplateCall::Post(this, std::move(key), std::move(destination), std::move(transmissionCode),
                              std::move(message));
}
int EventModule::AddIncomingCallTrigger(std::string callerId, std::string handler)
{
    return AddTriggerCall::Post(this, std::move(callerId), std::move(handler));
}
int EventModule::DeleteEventHandler(std::string key) { return DeleteHandlerCall::Post(this, std::move(key)); }
int EventModule::DeleteEventState(std::string key) { return DeleteStateCall::Post(this, std::move(key)); }
int EventModule::DeleteMessageJobTemplate(std::string key) { return DeleteTemplateCall::Post(this, std::move(key)); }
int EventModule::DeleteIncomingCallTriggerByCallerId(std::string callerId)
{
    return DeleteCallerCall::Post(this, std::move(callerId));
}
int EventModule::DeleteIncomingCallTriggerByHandler(std::string handler)
{
    return DeleteTriggersCall::Post(this, std::move(handler));
}
int EventModule::ClearEventHandlerJobs(std::string key) { return ClearJobsCall::Post(this, std::move(key)); }
int EventModule::SetSmsMode(SmsMode mode) { return SmsModeCall::Post(this, mode); }

int EventModule::OnVariableBook(const Book* variables, int freeProcessVariables)
{
    // Sent rather than posted, because the message carries a bare pointer to the caller's book.
    // The book has to stay alive and unchanged until the handler has taken its copy.
    return VariableBookCall::Send(this, variables, freeProcessVariables);
}
int EventModule::SetAddressBook(const Book* addressBook) { return AddressBookCall::Send(this, addressBook); }
int EventModule::SetMessageBook(const Book* messageBook) { return MessageBookCall::Send(this, messageBook); }

int EventModule::OnProducts(Book* products, std::string pnpText)
{
    // Takes ownership: the raw pointer is wrapped at once, so the book is deleted with the message
    // or by the handler. It must come from new, and the caller must not touch it afterwards.
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int EventModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }

int EventModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The record travels with the message, but the item is a bare pointer into a form definition.
    // That definition has to outlive the queued message. A null item means the whole record was
    // set.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
// Sent because the message refers to the caller's project instead of holding a copy; posting it
// would leave the reference dangling once the caller returns.
int EventModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int EventModule::Deactivate() { return DeactivateCall::Post(this); }
int EventModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int EventModule::OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                                 const FormItem* item)
{
    return ValidateStateCall::Post(this, state, formId, invalidCount, item);
}

// ---------------------------------------------------------------- dispatch

int EventModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case AppendJobsCall::Id:
        return AppendJobsCall::Unpack(msg, [&](const std::string& key, const std::string& jobs) {
            m_books.AppendEventHandlerJobs(key, jobs);
            return 0;
        });
    case HandlerNameCall::Id:
        return HandlerNameCall::Unpack(msg, [&](const std::string& key, const std::string& name) {
            m_books.SetEventHandlerName(key, name);
            return 0;
        });
    case EventStateCall::Id:
        return EventStateCall::Unpack(
            msg, [&](const std::string& key, const std::string& v, const std::string& edge, const std::string& on) {
                m_books.SetEventState(key, v, edge, on);
                return 0;
            });
    case TemplateCall::Id:
        return TemplateCall::Unpack(
            msg, [&](const std::string& key, const std::string& d, const std::string& t, const std::string& m) {
                m_books.SetMessageJobTemplate(key, d, t, m);
                return 0;
            });
    case AddTriggerCall::Id:
        return AddTriggerCall::Unpack(msg, [&](const std::string& caller, const std::string& handler) {
            m_books.AddIncomingCallTrigger(caller, handler);
            return 0;
        });
    case DeleteHandlerCall::Id:
        return DeleteHandlerCall::Unpack(msg, [&](const std::string& key) {
            m_books.DeleteEventHandler(key);
            return 0;
        });
    case DeleteStateCall::Id:
        return DeleteStateCall::Unpack(msg, [&](const std::string& key) {
            m_books.DeleteEventState(key);
            return 0;
        });
    case DeleteTemplateCall::Id:
        return DeleteTemplateCall::Unpack(msg, [&](const std::string& key) {
            m_books.DeleteMessageJobTemplate(key);
            return 0;
        });
    case DeleteCallerCall::Id:
        return DeleteCallerCall::Unpack(msg, [&](const std::string& caller) {
            m_books.DeleteIncomingCallTriggerByCallerId(caller);
            return 0;
        });
    case DeleteTriggersCall::Id:
        return DeleteTriggersCall::Unpack(msg, [&](const std::string& handler) {
            m_books.DeleteIncomingCallTriggerByHandler(handler);
            return 0;
        });
    case ClearJobsCall::Id:
        return ClearJobsCall::Unpack(msg, [&](const std::string& key) {
            m_books.ClearEventHandlerJobs(key);
            return 0;
        });
    case SmsModeCall::Id:
        return SmsModeCall::Unpack(msg, [&](SmsMode mode) {
            m_books.SetSmsMode(mode);
            return 0;
        });
    // The count of free process variables is part of the interface but has no use here, so it is
    // dropped.
    case VariableBookCall::Id:
        return VariableBookCall::Unpack(msg, [&](const Book* variables, int) {
            m_books.TakeVariableBook(variables);
            return 0;
        });
    case AddressBookCall::Id:
        return AddressBookCall::Unpack(msg, [&](const Book* book) {
            // The qualified name matters: a plain SetAddressBook would pick this class's stub and
            // send the message again instead of storing the book. The mix-in has to hold the new
            // book before TakeAddressBook derives the destination choices and looks for deleted
            // contacts.
            AddressBookUser::SetAddressBook(book);
            m_books.TakeAddressBook();
            return 0;
        });
    case MessageBookCall::Id:
        return MessageBookCall::Unpack(msg, [&](const Book* book) {
            m_books.TakeMessageBook(book);
            return 0;
        });
    case ProductsCall::Id:
        // The parameter is a non-const reference to the pointer inside the message, so that the
        // book can be moved out of it.
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string&) {
            HandleProducts(std::move(products));
            return 0;
        });
    case SettingsChangedCall::Id:
        return 0;  // the copy of the entity is freed with the message
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleEntityChanged(std::move(entity), item);
            return 0;
        });
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleReadProject(project);
            return 0;
        });
    case DeactivateCall::Id:
        HandleDeactivate();
        return 0;
    case TaskCall::Id:
        // Unlike the cases that answer 0, this one returns what RouteTask returns; the task ids it
        // knows include those registered in the constructor.
        return TaskCall::Forward(msg, this, &EventModule::RouteTask);
    case ValidateStateCall::Id:
        return ValidateStateCall::Unpack(
            msg, [&](FormItem::EValideState state, const std::string&, int, const FormItem* item) {
                HandleValidateState(state, item);
                return 0;
            });
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- steps

int EventModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    const xmltag* element = reader.GetCursor();
    std::string addressPath;
    std::string messagesPath;
    OptionReader(element ? element->FindChild("Options") : nullptr, "EventModule")
        .Text("MessageJobTemplates", m_templatesOption)
        .Text("AddressPath", addressPath)
        .Text("Messages", messagesPath);
    m_books.SetAddressPath(addressPath);
    SetMessagesPath(messagesPath);
    ReadFormsAndTasks(reader);
    m_books.BindForms();
    // The task definition gets pointers to the forms inside m_forms, not copies, so the entries
    // must not move while they are in use.
    std::vector<const FormDef*> forms;
    for (const FormEntry& entry : m_forms.GetEntries())
        forms.push_back(&entry.form);
    m_taskDef.AddFormTasks(forms);
    return 0;
}

int EventModule::HandleStartUI()
{
    const int result = ProjectUser::HandleStartUI();
    // Cleared first so that a second start does not enter the same users twice. The loop ends at
    // the first link index without a module id; a link that does not resolve to the interface is
    // skipped, and later ones are still tried.
    m_eventBookUsers.clear();
    for (int n = 0; GetLinkedModuleId(EventBookUserIf::LinkName, n) != -1; ++n)
        if (EventBookUserIf* user = ResolveLink<EventBookUserIf>(n))
            m_eventBookUsers.push_back(user);
    // The books receive their own copy of the list, so a later change to m_eventBookUsers has no
    // effect on publishing until it is handed over again.
    m_books.SetEventBookUsers(m_eventBookUsers);
    return result;
}

// Collects the state that decides which tasks are enabled and lets EventTaskStates judge it.
// Whoever changes m_active, m_connected, m_shownOnly or the edit state has to call this
// afterwards, or the task pane keeps showing the old state.
int EventModule::UpdateTasks()
{
    EventTaskContext context;
    context.currentForm = m_forms.GetCurrentFormId();
    context.editing = m_forms.IsEditing();
    context.readOnly = m_shownOnly;
    context.active = m_active;
    context.selectedKey = m_forms.GetSelectedKey();
    context.connected = m_connected;
    for (const auto& [task, enabled] : EventTaskStates(context))
        SetTaskState(task, enabled);
    return ProjectUser::UpdateTasks();
}

int EventModule::PublishBooks()
{
    m_books.Publish();
    return 0;
}

void EventModule::HandleNewProject()
{
    // The forms are emptied before the derived marks go, and publishing comes last, so that the
    // other modules receive the empty handler book and not the old one.
    m_forms.Reset();
    m_books.AfterReset();
    PublishBooks();
}

void EventModule::HandleReadProject(const ZuXMLProject& project)
{
    m_forms.ReadProject(project);
    // Marks left from the previous project would make a new entry with the same key read-only.
    // They go before the templates are rebuilt. No separate publish is needed, since
    // AfterProjectRead ends with one.
    m_books.AfterReset();
    m_books.AfterProjectRead();
}

void EventModule::HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // The books work on the record by reference before it is moved on, so the base class receives
    // it with the adjusted template fields. After the move the pointer is empty, which is why the
    // order cannot be swapped.
    if (entity)
        m_books.TemplateChanged(*entity, item);
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

void EventModule::HandleProducts(std::unique_ptr<Book> products)
{
    // A null book counts as "show": only a product book that is present and empty hides the
    // module.
    if (m_view)
        m_view->ShowModule(this, !products || !products->empty());
}

// Leaves the module in one of three ways. Without an open edit it lets go at once; a read-only
// entry is closed without asking; a real edit asks the user. Passing this to ActivateModule keeps
// the module in front, passing null lets it go.
void EventModule::HandleDeactivate()
{
    // Cleared before UpdateTasks, which reads it into the task context.
    m_active = false;
    UpdateTasks();
    if (!m_forms.IsEditing()) {
        if (m_view)
            m_view->ActivateModule(nullptr);
        return;
    }
    if (m_shownOnly) {
        AcceptChanges(false);
        if (m_view)
            m_view->ActivateModule(nullptr);
        return;
    }
    // Asked also when nothing changed.
    switch (MessageBox("AcceptChangesOrCancel", MsgBoxYesNoCancel, MsgBoxYesResult)) {
    case MsgBoxYesResult:
        // A refused accept (a handler's malformed jobs) keeps the module
        // and the user's text.
        if (m_view)
            m_view->ActivateModule(AcceptChanges(true) == 2 ? this : nullptr);
        break;
    case MsgBoxNoResult:
        // "No" discards the edit and still leaves, while "Cancel" below leaves the edit open and
        // brings the module back.
        AcceptChanges(false);
        if (m_view)
            m_view->ActivateModule(nullptr);
        break;
    case MsgBoxCancelResult:
        if (m_view)
            m_view->ActivateModule(this);
        break;
    default:
        break;
    }
}

// Ends the open edit, keeping or discarding it. Returns 1 when nothing is being edited and 2 when
// a handler's jobs are malformed; otherwise the base class's result, where 0 leads to publishing.
// HandleDeactivate relies on 2 to stay in the module.
int EventModule::AcceptChanges(bool accept)
{
    FormEntry* entry = m_forms.GetCurrent();
    if (entry == nullptr || !entry->editing)
        return 1;
    const std::string formId = entry->form.Id;
    if (m_shownOnly) {
        accept = false;  // nothing to keep: the entry is rebuilt by its owner
    } else if (accept && formId == eventforms::Handler && entry->window) {
        // The window's content goes into a temporary record, so the check sees the unsaved text
        // while the stored handler stays untouched. For example, two valid elements with stray
        // words between them give a non-empty finding and end in 2.
        Entity edited(&entry->form);
        entry->window->GetEntity(edited);
        if (!CheckJobText(edited.GetProperty("EventHandlerJobs").GetValue()).empty()) {
            MessageBox("EventHandlerJobsInvalid", MsgBoxOk | MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxOkResult);
            return 2;  // the edit stays open with the user's text
        }
    }
    const int result = ProjectUser::AcceptChanges(accept);
    // Undoes what OpenEntry set, whatever the result was. Otherwise the form's items would stay
    // disabled for the next entry edited in that window. The flag is cleared before UpdateTasks
    // below reads it.
    if (m_shownOnly) {
        SetItemsEnabled(formId, true);
        m_shownOnly = false;
    }
    // Also reached after a discard that the base class ends with 0. The paths are renewed because
    // an edited state may now name a different variable.
    if (result == 0) {
        m_books.UpdateVariablePaths();
        PublishBooks();
        UpdateTasks();
    }
    return result;
}

int EventModule::OpenEntry(const std::string& formId)
{
    if (m_forms.Select(formId) != 0)
        return 1;
    // Asked before editing starts, while the selection still names the entry to open.
    const bool derived = m_books.IsDerived(formId, m_forms.GetSelectedKey());
    const int result = EditEntity(formId);
    if (result == 0 && derived) {
        // The lock is applied only once the edit is open, because SetItemsEnabled needs the
        // entry's window. From here AcceptChanges discards whatever it is asked to keep, and the
        // tasks are refreshed to show the read-only state.
        m_shownOnly = true;
        SetItemsEnabled(formId, false);
        PostMessageBox("EventEntryReadOnly", MsgBoxIconInformation, MsgBoxOkResult);
        UpdateTasks();
    }
    return result;
}

void EventModule::SetItemsEnabled(const std::string& formId, bool enable)
{
    // An unknown form or one without a window is passed over silently, so callers need not check
    // first.
    FormEntry* entry = m_forms.Find(formId);
    if (entry == nullptr || entry->window == nullptr)
        return;
    for (const FormItem& item : entry->form) {
        if (item.Type == FormItem::TypeButtons)
            continue;  // OK and Cancel end the view
        entry->window->EnableItem(item.Id, enable);
    }
    entry->window->UpdateLayout();
}

// ---------------------------------------------------------------- console

void EventModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // Either kind of connection is enough for the tasks that need a device.
    m_connected = state.IsLocalConnected() || state.IsRemoteConnected();
    UpdateTasks();
}

// Runs the handler selected in the handler form on the connected device, after showing its jobs
// and asking. The call returns as soon as the request is out; the end arrives in HandleDoneOn or
// HandleTransactionFailed.
void EventModule::TestEventHandler()
{
    FormEntry* entry = m_forms.Find(eventforms::Handler);
    const std::string key = entry ? entry->GetSelectedKey() : std::string();
    const Entity* handler = key.empty() ? nullptr : m_books.GetHandlers().FindEntity(key);
    if (handler == nullptr)
        return;
    // The user sees what the device is going to do before agreeing: the
    // jobs stand in the task pane's details while the box asks.
    std::string jobs;
    // Lines are joined with "; " only between them: "A" and "B" become "A; B", and a handler
    // without jobs gives an empty text.
    for (const std::string& line : DescribeJobs(handler->GetProperty("EventHandlerJobs").GetValue(),
                                                m_books.GetTemplates(), GetAddressBook(), GetMessageBook())) {
        jobs += (jobs.empty() ? "" : "; ") + line;
    }
    if (m_taskWindow) {
        m_taskWindow->SetDetail("Name", MLString(std::string(), handler->GetDisplayName()), true);
        m_taskWindow->SetDetail("Help", MLString(std::string(), jobs), true);
        m_taskWindow->UpdateLayout();
    }
    // Outputs switch and messages go out: the box is always asked and
    // defaults to No.
    if (MessageBox("RunEventHandlerTest", MsgBoxYesNo | MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxNoResult)
        != MsgBoxYesResult)
        return;
    // Begin reserves the console for the test. Once it succeeds, End has to follow exactly once,
    // which the two completion handlers see to.
    if (!Begin("TestEvent"))
        return;  // busy: the console shows the conflict
    // Set before DoOn, since a reply that finds the flag clear is ignored and the transaction
    // would never be ended.
    m_testRunning = true;
    m_console->DoOn(handler->GetProperty("EventHandlerId").GetValue(), std::string());
}

void EventModule::HandleDoneOn(const ErrorFrame& frame)
{
    // A completion that does not belong to a test started here is none of this module's concern;
    // calling End for it would have no matching Begin.
    if (!m_testRunning)
        return;
    // Cleared before End and the message box, so that a further notice for the same test finds
    // nothing left to finish.
    m_testRunning = false;
    End();
    // A refused test (an unknown handler, a job the device does not know)
    // did not run: it failed.
    if (frame.ErrNo != 0)
        MessageBox("EventHandlerTestFailed", MsgBoxNoChoice, MsgBoxOkResult);
}

// The other way a test can end: the transaction broke off instead of the device answering. It
// shares the flag with HandleDoneOn, so whichever comes first finishes the test and the other does
// nothing.
void EventModule::HandleTransactionFailed(const MLString&, const ErrorFrame&)
{
    if (!m_testRunning)
        return;
    m_testRunning = false;
    End();  // the console has freed the line already
    MessageBox("EventHandlerTestFailed", MsgBoxNoChoice, MsgBoxOkResult);
}
