/*
 * Runs the user interface side of a module on the module's own thread. Window-side calls enter
 * through small stubs that pack their arguments into messages; Dispatch unpacks them and calls
 * handlers, which update the forms, titles and focus kept here. Results go back out through the
 * view and the task window, either of which may be null. Task ids take a second path: RouteTask
 * looks for a registered row and falls back to RunTask, which turns the id into an editing command
 * or a form to show. Init has to be handled first, since it sets the view and creates the windows.
 */
#include "framework/uimodulethread.h"

#include "core/messages.h"
#include "framework/book.h"
#include "framework/defreader.h"
#include "framework/entity.h"
#include "framework/moduledef.h"

namespace {

// The calls of the window-side interfaces, each handled on the module's thread.
using InitCall = Call<UIModuleIf::IdInit, const ModuleDef*, UserInterfaceIf*>;
using ActivateCall = Call<UIModuleIf::IdActivate>;
using DeactivateCall = Call<UIModuleIf::IdDeactivate>;
using ShowTitleCall = Call<UIModuleIf::IdShowTitle>;
using StartedCall = Call<UIModuleIf::IdStarted>;
using SetAllValidCall = Call<UIModuleIf::IdSetAllValid, bool>;
using QuitRequestCall = Call<UIModuleThread::IdQuitRequest, int>;
using TaskWindowDestroyedCall = Call<TaskUserIf::IdTaskWindowDestroyed, TaskIf*>;
using ItemFocusedCall = Call<FormUserIf::IdItemFocused, const FormItem*>;
using EntityChangedCall = Call<FormUserIf::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ValidateStateCall = Call<FormUserIf::IdValidateState, FormItem::EValideState, std::string, int, const FormItem*>;
using FormInvalidCountCall = Call<FormUserIf::IdInvalidCountChanged, FormIf*, int>;
using FormDestroyedCall = Call<FormUserIf::IdFormDestroyed, FormIf*>;
using SelectionChangedCall = Call<ListUserIf::IdSelectionChanged, std::string>;
using ListDestroyedCall = Call<ListUserIf::IdListDestroyed, ListIf*>;
using ListInvalidCountCall = Call<ListUserIf::IdListInvalidCountChanged, ListIf*, int>;

}  // namespace

UIModuleThread::UIModuleThread() = default;

UIModuleThread::~UIModuleThread() = default;

// Queues a message that carries an id and no arguments. It returns 1 when the message cannot be
// created, otherwise the status of Post.
int UIModuleThread::PostSelf(int id)
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, id))
        return 1;
    return Post(m);
}

// ---------------------------------------------------------------- stubs

int UIModuleThread::Init(const ModuleDef* def, UserInterfaceIf* v) { return InitCall::Post(this, def, v); }
int UIModuleThread::Activate() { return ActivateCall::Post(this); }
int UIModuleThread::Deactivate() { return DeactivateCall::Post(this); }
int UIModuleThread::ShowTitle() { return ShowTitleCall::Post(this); }
int UIModuleThread::OnStarted() { return StartedCall::Post(this); }
int UIModuleThread::SetAllValid(bool value) { return SetAllValidCall::Post(this, value); }
int UIModuleThread::OnTask(const std::string&, const std::string&) { return 0; }
// The reports of a destroyed window go through Send while the other stubs post. Their handlers
// drop the stored window pointer, which must not be used once the window is gone.
int UIModuleThread::OnTaskWindowDestroyed(TaskIf* window) { return TaskWindowDestroyedCall::Send(this, window); }
int UIModuleThread::OnItemFocused(const FormItem* item) { return ItemFocusedCall::Post(this, item); }
int UIModuleThread::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    // Ownership of the entity moves into the message, so the caller's pointer is empty afterwards.
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int UIModuleThread::OnValidateState(FormItem::EValideState state, const std::string& formId, int count,
                                    const FormItem* item)
{
    return ValidateStateCall::Post(this, state, formId, count, item);
}
int UIModuleThread::OnInvalidCountChanged(FormIf* form, int count)
{
    return FormInvalidCountCall::Post(this, form, count);
}
int UIModuleThread::OnFormDestroyed(FormIf* form) { return FormDestroyedCall::Send(this, form); }
int UIModuleThread::OnSelectionChanged(const std::string& key) { return SelectionChangedCall::Post(this, key); }
int UIModuleThread::OnListDestroyed(ListIf* list) { return ListDestroyedCall::Send(this, list); }
int UIModuleThread::OnInvalidCountChanged(ListIf* list, int count)
{
    return ListInvalidCountCall::Post(this, list, count);
}

int UIModuleThread::RequestQuit(int number) { return QuitRequestCall::Post(this, number); }

// Takes the messages posted by the stubs above and leaves every other id to ModuleThread. A new
// window-side call needs three parts that agree: the Call alias, the stub and a case here.
int UIModuleThread::Dispatch(MsgBase* msg)
{
    // The handlers use the fields without a lock, which holds only as long as they run on the
    // module's thread.
    NALO_CHECK_THREAD(m_threadAffinity);
    switch (msg->GetId()) {
    case InitCall::Id:
        return InitCall::Forward(msg, this, &UIModuleThread::HandleInit);
    case ActivateCall::Id:
        return ActivateCall::Forward(msg, this, &UIModuleThread::HandleActivate);
    case DeactivateCall::Id:
        return DeactivateCall::Forward(msg, this, &UIModuleThread::HandleDeactivate);
    case ShowTitleCall::Id:
        return ShowTitleCall::Forward(msg, this, &UIModuleThread::HandleShowTitle);
    case StartedCall::Id:
        // The base has nothing to do at this point; the id is consumed here and does not reach
        // ModuleThread::Dispatch.
        return 0;
    case SetAllValidCall::Id:
        return SetAllValidCall::Unpack(msg, [&](bool value) { m_allValid = value; });
    case QuitRequestCall::Id:
        return QuitRequestCall::Forward(msg, this, &UIModuleThread::HandleQuitRequest);
    case TaskWindowDestroyedCall::Id:
        return TaskWindowDestroyedCall::Forward(msg, this, &UIModuleThread::HandleTaskWindowDestroyed);
    case ItemFocusedCall::Id:
        return ItemFocusedCall::Forward(msg, this, &UIModuleThread::HandleItemFocused);
    case EntityChangedCall::Id:
        return EntityChangedCall::Forward(msg, this, &UIModuleThread::HandleEntityChanged);
    case ValidateStateCall::Id:
        // The form id and the count travel in the message but are not used here; counts reach the
        // module through the two OnInvalidCountChanged reports.
        return ValidateStateCall::Unpack(msg,
                                         [&](FormItem::EValideState state, const std::string&, int,
                                             const FormItem* item) { HandleValidateState(state, item); });
    case FormInvalidCountCall::Id:
        return FormInvalidCountCall::Forward(msg, this, &UIModuleThread::HandleFormInvalidCount);
    case FormDestroyedCall::Id:
        return FormDestroyedCall::Unpack(msg, [&](FormIf* form) { m_forms.ForgetFormWindow(form); });
    case SelectionChangedCall::Id:
        return SelectionChangedCall::Forward(msg, this, &UIModuleThread::HandleSelectionChanged);
    case ListDestroyedCall::Id:
        return ListDestroyedCall::Unpack(msg, [&](ListIf* list) { m_forms.ForgetListWindow(list); });
    case ListInvalidCountCall::Id:
        return ListInvalidCountCall::Forward(msg, this, &UIModuleThread::HandleListInvalidCount);
    default:
        return ModuleThread::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- operations

int UIModuleThread::MessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    // The result starts as the default answer, so a module without a view behaves as if that
    // answer had been given.
    int result = defaultAnswer;
    if (m_view)
        m_view->MessageBox(key, flags, defaultAnswer, result);
    return result;
}

int UIModuleThread::MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags,
                                         int defaultAnswer)
{
    int result = defaultAnswer;
    if (m_view)
        m_view->MessageBoxWithInsert(key, insert, flags, defaultAnswer, result);
    return result;
}

int UIModuleThread::MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags)
{
    // There is no default answer to fall back on here: without a view the result is 0.
    int result = 0;
    if (m_view)
        m_view->MessageBoxWithCaption(key, okKey, flags, result);
    return result;
}

void UIModuleThread::PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    // Nothing comes back from this variant, so it suits notices whose answer does not matter.
    if (m_view)
        m_view->PostMessageBox(key, flags, defaultAnswer);
}

void UIModuleThread::SetTitle(const MLString& text)
{
    m_title = text;
    // Title and subtitle are handed to the view together, so changing one sends the stored other
    // one again.
    HandleShowTitle();
}

void UIModuleThread::SetSubtitle(const MLString& text)
{
    m_subtitle = text;
    HandleShowTitle();
}

void UIModuleThread::HandleShowTitle()
{
    if (m_view)
        m_view->SetTitle(m_title, m_subtitle);
}

void UIModuleThread::SetItemExample(const std::string& itemId, const MLString& caption, const std::string& text)
{
    // Only stored here and read by HandleItemFocused. A new text for the field that already has
    // the focus therefore shows when its focus is next reported. A second call for the same item
    // replaces the first.
    m_itemExamples[itemId] = {caption, MLString(std::string(), text)};
}

void UIModuleThread::ShowValueRange(const std::string& itemId, const std::string& minimum, const std::string& maximum)
{
    // Limits "1" and "16" give the text "1 - 16", which takes the place of the field's own
    // FormatHelp.
    SetItemExample(itemId, MLString("TaskItem.Range.Name"), minimum + " - " + maximum);
}

// Applies one state to the form, the task pane entry, the list task and the menu entry of the same
// id, so that the places offering a task do not disagree.
void UIModuleThread::SetTaskState(const std::string& taskId, bool enable)
{
    m_forms.EnableForm(taskId, enable);
    if (m_taskWindow)
        m_taskWindow->EnableTask(taskId, enable);
    m_forms.EnableListTask(taskId, enable);
    if (m_view)
        m_view->EnableMenuTask(taskId, enable);
}

// ---------------------------------------------------------------- start and activation

void UIModuleThread::HandleInit(const ModuleDef* def, UserInterfaceIf* v)
{
    // The view is stored before the titles are set, because SetTitle and SetSubtitle pass their
    // text on at once and HandleStartUI returns early without a view.
    m_view = v;
    m_definition = def;
    if (def) {
        SetTitle(def->GetName());
        SetSubtitle(def->GetHelp());
    }
    HandleStartUI();
    if (m_view)
        m_view->ModuleReady(this);
}

// Creates the task window, prepares its definition, then creates the form windows and shows the
// result. It returns 1 without a view, or the status of CreateWindows when that is not 0; in that
// case the tasks are not shown.
int UIModuleThread::HandleStartUI()
{
    if (m_view == nullptr)
        return 1;
    // Starts as null so that m_taskWindow is null, and skipped by the checks below, if the view
    // sets no window.
    TaskIf* tasks = nullptr;
    m_view->CreateTaskWnd(tasks);
    m_taskWindow = tasks;
    // The class name is the head of the text keys: a class "Project" gives "Project.Name" and
    // "Project.Help". Without a definition the head is empty.
    const std::string className = m_definition ? m_definition->GetClass() : std::string();
    m_taskDef.EnableItem("Name", false);
    m_taskDef.EnableItem("Help", false);
    m_taskDef.SetItemName("Name", MLString(className + ".Name"));
    m_taskDef.SetItemName("Help", MLString(className + ".Help"));
    m_taskDef.EnableItem("Example", false);
    m_taskDef.EnableItem("FormatHelp", false);
    m_taskDef.SetValidateState(FormItem::ValideGood);
    // The window gets the address of the member, not a copy made here, so the rows are named and
    // switched before this call.
    if (m_taskWindow)
        m_taskWindow->SetTasks(this, &m_taskDef);
    if (!m_forms.Empty()) {
        int r = m_forms.CreateWindows(m_view, this, this, &m_taskDef, this);
        if (r != 0)
            return r;
    }
    // Virtual, so a module class sets its own task states before the pane is first shown; the base
    // turns the Name and Help rows on.
    UpdateTasks();
    m_view->ShowTasks(GetId(), m_taskWindow);
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
    return 0;
}

int UIModuleThread::UpdateTasks()
{
    SetTaskState("Name", true);
    SetTaskState("Help", true);
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
    return 0;
}

int UIModuleThread::PublishBooks() { return 0; }

void UIModuleThread::PrepareNewEntity(Entity&) { }

void UIModuleThread::HandleActivate()
{
    m_active = true;
    if (m_view) {
        // The form is shown while its record is edited, or when there is no list to show instead.
        // Otherwise the list comes up, which is how the display returns to the list after an edit
        // ends.
        if (m_forms.GetCurrent()) {
            if (m_forms.GetCurrent()->editing || m_forms.GetCurrentList() == nullptr)
                m_view->ShowForm(m_forms.GetCurrentForm());
            else
                m_view->ShowList(m_forms.GetCurrentList());
        }
        m_view->ShowTasks(GetId(), m_taskWindow);
        m_view->SelectModuleIcon(GetId());
    }
    UpdateTasks();
}

void UIModuleThread::HandleDeactivate()
{
    // Cleared before the question below: AcceptChanges calls HandleActivate only while m_active is
    // set, so ending the edit here does not bring the module back to the front.
    m_active = false;
    UpdateTasks();
    const bool agreed = AcceptChangesOrCancel();
    // With a refusal the module passes itself, so that it stays the active one with its edit open;
    // null tells the view that it may be left.
    if (m_view)
        m_view->ActivateModule(agreed ? nullptr : this);
}

// ---------------------------------------------------------------- editing

bool UIModuleThread::AcceptChangesOrCancel()
{
    if (m_forms.GetCurrentList() == nullptr)
        return true;
    if (m_forms.IsChanged() && m_forms.IsEditing()) {
        int answer = MessageBox("AcceptChangesOrCancel", FlagsYesNoCancelWarning, AnswerYes);
        if (answer == AnswerYes)
            return AcceptChanges(true) != 2;  // a refused edit stays open and shown
        if (answer == AnswerNo) {
            AcceptChanges(false);
            if (m_view)
                m_view->ActivateModule(nullptr);
            return true;
        }
        return false;
    }
    AcceptChanges(false);
    return true;
}

// Ends the open edit, storing the values or dropping them. It returns 0 when the edit ended, 1
// when none was open and 2 when the commit was refused; AcceptChangesOrCancel relies on the 2.
int UIModuleThread::AcceptChanges(bool accept)
{
    FormEntry* entry = m_forms.GetCurrent();
    if (entry == nullptr || !entry->editing)
        return 1;
    if (m_forms.EndEdit(accept) == Forms::CommitRefused) {
        // The book keeps the stored record; the user's values stay in the form.
        PostMessageBox("KeyExists", 0, 0);
        return 2;
    }
    // Reports that no field has the focus. This goes through the message queue, so the Details are
    // reset after the display has been switched below.
    OnItemFocused(nullptr);
    // Called directly, not posted: with editing now ended it shows the list again. An inactive
    // module must not push itself into view.
    if (m_active)
        HandleActivate();
    return 0;
}

// An empty form id means the form that is current already; the other editing commands follow the
// same rule.
int UIModuleThread::EditEntity(const std::string& formId)
{
    if (!formId.empty())
        m_forms.Select(formId);
    m_forms.BeginEdit();
    // Activate only posts, so the form is shown by HandleActivate in a later message, when the
    // edit begun above is in place.
    Activate();
    return UpdateTasks();
}

int UIModuleThread::NewEntity(const std::string& formId)
{
    if (!formId.empty())
        m_forms.Select(formId);
    // The new record becomes the selected one, which is why its key can be read back from the
    // selection. If adding fails, no edit is opened, but the display is still refreshed.
    if (m_forms.AddNewEntity() == 0) {
        Book* book = m_forms.GetCurrentBook();
        const std::string key = m_forms.GetSelectedKey();
        // PrepareNewEntity works on a copy, and ReplaceEntity puts it back into the book. This has
        // to be done before OpenEdit, so that the form opens with the prepared values.
        Entity copy(book->GetEntity(key));
        PrepareNewEntity(copy);
        book->ReplaceEntity(book->Find(key), copy);
        m_forms.OpenEdit(true);
    }
    Activate();
    return UpdateTasks();
}

int UIModuleThread::DuplicateEntity(const std::string& formId)
{
    if (!formId.empty())
        m_forms.Select(formId);
    // Unlike NewEntity this does not call PrepareNewEntity, so the duplicate is opened as
    // DuplicateSelected made it.
    if (m_forms.DuplicateSelected() == 0)
        m_forms.OpenEdit(true);
    Activate();
    return UpdateTasks();
}

int UIModuleThread::DeleteEntity(const std::string& formId, bool confirm)
{
    if (confirm) {
        // The form id selects the question: "Project" asks with the key "Project.DeleteItem".
        // Declining returns 0, as it is no error. Without a view the default answer Yes applies
        // and the deletion goes on.
        const std::string id = formId.empty() ? m_forms.GetCurrentFormId() : formId;
        if (MessageBox(id + ".DeleteItem", FlagsYesNo, AnswerYes) != AnswerYes)
            return 0;
    }
    if (!formId.empty())
        m_forms.Select(formId);
    m_forms.DeleteSelected();
    Activate();
    int r = UpdateTasks();
    // The books are published even if UpdateTasks reported an error. The first status that is not
    // 0 wins: 0 and 3 return 3, 2 and 3 return 2.
    int p = PublishBooks();
    return r != 0 ? r : p;
}

// ---------------------------------------------------------------- window reports

void UIModuleThread::ShowModuleDetails()
{
    // No field has the focus (an edit ended, a project was read): the name
    // and help lines are put away, holding the module's own texts rather
    // than the task last clicked or the field left.
    if (m_taskWindow) {
        const std::string className = m_definition ? m_definition->GetClass() : std::string();
        m_taskWindow->SetDetail("Name", MLString(className + ".Name"), false);
        m_taskWindow->SetDetail("Help", MLString(className + ".Help"), false);
    }
    SetTaskState("Name", false);
    SetTaskState("Help", false);
}

void UIModuleThread::HandleItemFocused(const FormItem* item)
{
    // Kept for HandleValidateState, which compares it with the item of a report to drop those of
    // other fields.
    m_focusedItem = item;
    if (item) {
        SetTaskState("Name", true);
        SetTaskState("Help", true);
        MLString caption("TaskItem.Example.Name");
        MLString text = item->FormatHelp;
        // A text set through SetItemExample takes precedence over the item's FormatHelp, together
        // with its own caption.
        auto example = m_itemExamples.find(item->Id);
        if (example != m_itemExamples.end()) {
            caption = example->second.first;
            text = example->second.second;
        }
        // With no text at all, both the Example and the FormatHelp rows are switched off, so that
        // no caption stands over an empty line.
        const bool hasText = !text.ToString().empty();
        if (m_taskWindow) {
            m_taskWindow->SetDetail("Name", item->Name, true);
            m_taskWindow->SetDetail("Help", item->Help, true);
            m_taskWindow->SetDetail("Example", caption, hasText);
            m_taskWindow->SetDetail("FormatHelp", text, hasText);
        }
        SetTaskState("Example", hasText);
        SetTaskState("FormatHelp", hasText);
    } else {
        ShowModuleDetails();
        SetTaskState("Example", false);
        SetTaskState("FormatHelp", false);
    }
    if (m_taskWindow)
        m_taskWindow->UpdateLayout();
}

void UIModuleThread::HandleEntityChanged(std::unique_ptr<Entity>, const FormItem* item)
{
    // The entity itself is not needed: a report with an item marks the record as changed, one
    // without an item clears the mark. The entity is freed when the handler returns.
    m_forms.SetChanged(item != nullptr);
}

void UIModuleThread::HandleValidateState(FormItem::EValideState state, const FormItem* item)
{
    if (m_taskWindow == nullptr)
        return;
    // The Validate line stands under the field the Details name: a field
    // that a choice made appear reports its state while another one has
    // the focus.
    if (item && m_focusedItem && item != m_focusedItem)
        return;
    // The reported state counts only for a visible item of a record being edited. In the other
    // cases, such as browsing or a null item, the line is set to good, which removes an earlier
    // complaint.
    const bool own = m_forms.GetCurrent() && m_forms.GetCurrent()->editing && item && !item->Invisible;
    m_taskWindow->SetValidState(own ? state : FormItem::ValideGood);
    m_taskWindow->UpdateLayout();
}

void UIModuleThread::PublishInvalidCounts()
{
    // Forms fills in the counts of its entries and returns their total: the total goes to the view
    // under the module's id, the single counts to the task window.
    InvalidCountMap counts;
    const int total = m_forms.GetInvalidCounts(counts);
    if (m_view)
        m_view->SetInvalidCount(GetId(), total);
    if (m_taskWindow)
        m_taskWindow->SetInvalidCounts(std::move(counts));
}

void UIModuleThread::HandleFormInvalidCount(FormIf* form, int count)
{
    if (m_forms.SetFormInvalidCount(form, count))
        PublishInvalidCounts();
}

void UIModuleThread::HandleListInvalidCount(ListIf* list, int count)
{
    if (m_forms.SetListInvalidCount(list, count))
        PublishInvalidCounts();
}

void UIModuleThread::HandleSelectionChanged(const std::string& key)
{
    // While a record is edited it stays the one its OK stores: a list
    // filled anew meanwhile (a book or a product that came) reports a
    // selection the user did not make.
    if (m_forms.GetCurrent() != nullptr && m_forms.IsEditing() && key != m_forms.GetSelectedKey())
        return;
    // The key is selected before the tasks are updated and the list's pending action runs, so that
    // both work on the newly selected record.
    m_forms.SetSelectedKey(key, false);
    UpdateTasks();
    if (ListIf* list = m_forms.GetCurrentList())
        list->RunPendingAction(key);
}

void UIModuleThread::HandleTaskWindowDestroyed(TaskIf* window)
{
    // The comparison keeps a report about some other window from clearing the pointer to the one
    // in use.
    if (window == m_taskWindow)
        m_taskWindow = nullptr;
}

// ---------------------------------------------------------------- task dispatch

UIModuleThread::TaskCommand UIModuleThread::ClassifyTask(const std::string& taskId,
                                                         const std::vector<std::string>& formIds)
{
    static const struct {
        const char* prefix;
        TaskCommand::Kind kind;
    } kEditing[] = {
        {"New", TaskCommand::New},
        {"Duplicate", TaskCommand::Duplicate},
        {"Edit", TaskCommand::Edit},
        {"Delete", TaskCommand::Delete},
    };
    // Editing commands are tried before plain form ids. With the forms "Project" and "NewProject",
    // the task "NewProject" is therefore New for "Project". With "Project" alone, "NewProjects"
    // matches no command and is returned as a form id.
    for (const auto& command : kEditing) {
        for (const std::string& formId : formIds) {
            if (taskId == command.prefix + formId)
                return {command.kind, formId};
        }
    }
    if (taskId == "Accept")
        return {TaskCommand::Accept, std::string()};
    if (taskId == "Discard")
        return {TaskCommand::Discard, std::string()};
    return {TaskCommand::ShowForm, taskId};
}

int UIModuleThread::RunTask(const std::string& taskId)
{
    std::vector<std::string> formIds;
    for (const FormEntry& entry : m_forms.GetEntries())
        formIds.push_back(entry.form.Id);
    const TaskCommand command = ClassifyTask(taskId, formIds);
    switch (command.kind) {
    case TaskCommand::New:
        return NewEntity(command.formId);
    case TaskCommand::Duplicate:
        return DuplicateEntity(command.formId);
    case TaskCommand::Edit:
        return EditEntity(command.formId);
    case TaskCommand::Delete:
        // The task carries no confirmation of its own, so the user is asked here.
        return DeleteEntity(command.formId, true);
    case TaskCommand::Accept:
        return Accept();
    case TaskCommand::Discard:
        return Discard();
    case TaskCommand::ShowForm:
        break;
    }
    return ShowFormTask(command.formId);
}

void UIModuleThread::AddTaskRoutes(std::vector<TaskRoute> routes)
{
    for (TaskRoute& route : routes)
        m_taskRoutes[route.taskId] = std::move(route.run);
}

int UIModuleThread::RouteTask(const std::string& taskId, const std::string& parameter)
{
    if (taskId.empty())
        return 1;
    auto route = m_taskRoutes.find(taskId);
    if (route == m_taskRoutes.end())
        return RunTask(taskId);
    // A row with an empty function still counts as found: nothing runs, 0 is returned and RunTask
    // is not tried.
    if (route->second)
        route->second(parameter);
    return 0;
}

bool UIModuleThread::HandlesTask(const std::string& taskId)
{
    if (taskId.empty())
        return false;
    if (HasTaskRoute(taskId))
        return true;
    std::vector<std::string> formIds;
    for (const FormEntry& entry : m_forms.GetEntries())
        formIds.push_back(entry.form.Id);
    const TaskCommand command = ClassifyTask(taskId, formIds);
    // ClassifyTask returns ShowForm for an id it does not know, so that kind proves nothing until
    // the form is found. "Accept" gives true, while an id such as "Print" gives false without a
    // row or a form of that name.
    return command.kind != TaskCommand::ShowForm || m_forms.Find(taskId) != nullptr;
}

void UIModuleThread::ReadFormsAndTasks(xmlistream& reader)
{
    auto formsIt = reader.Find("Forms");
    if (formsIt != reader.ChildrenEnd() && defreader::IsElement(formsIt, "Forms")) {
        // Steps into the Forms element; the matching XmlFoot leaves it again, so that the search
        // for TaskDef starts from the module's element.
        reader >> XmlChild(&formsIt);
        m_forms.ReadXml(reader);
        reader >> XmlFoot();
    }
    auto tasksIt = reader.Find("TaskDef");
    if (tasksIt != reader.ChildrenEnd())
        m_taskDef.ReadXml(reader, tasksIt);
}

int UIModuleThread::ShowFormTask(const std::string& formId)
{
    // An id that names no form must not lose the current form to a failed
    // selection.
    if (!AcceptChangesOrCancel() || m_forms.Find(formId) == nullptr || m_forms.Select(formId) != 0)
        return 1;
    // Select has made the form current; the posted activation then shows it, or its list, through
    // HandleActivate.
    Activate();
    return 0;
}
