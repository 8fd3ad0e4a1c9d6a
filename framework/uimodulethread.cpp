#include "framework/uimodulethread.h"

#include "core/messages.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/moduledef.h"

namespace {

template <class... Ts>
int PostTo(MsgThread* thread, int id, Ts... args)
{
    MsgNv<Ts...>* m = nullptr;
    if (MsgNv<Ts...>::Create(m, id, std::move(args)...))
        return 1;
    return thread->Post(m);
}

template <class... Ts>
int SendTo(MsgThread* thread, int id, Ts... args)
{
    MsgNv<Ts...>* m = nullptr;
    if (MsgNv<Ts...>::Create(m, id, std::move(args)...))
        return 1;
    return thread->Send(m);
}

}  // namespace

UIModuleThread::UIModuleThread() = default;

UIModuleThread::~UIModuleThread() = default;

int UIModuleThread::PostSelf(int id)
{
    MsgBase* m = nullptr;
    if (MsgBase::Create(m, id))
        return 1;
    return Post(m);
}

// ---------------------------------------------------------------- stubs

int UIModuleThread::Init(const ModuleDef* def, UserInterfaceIf* v)
{
    return PostTo(this, IdInit, def, v);
}
int UIModuleThread::Activate() { return PostSelf(IdActivate); }
int UIModuleThread::Deactivate() { return PostSelf(IdDeactivate); }
int UIModuleThread::ShowTitle() { return PostSelf(IdShowTitle); }
int UIModuleThread::OnStarted() { return PostSelf(IdOnStarted); }
int UIModuleThread::SetAllValid(bool value) { return PostTo(this, IdSetAllValid, value); }
int UIModuleThread::OnTask(const std::string&, const std::string&) { return 0; }
int UIModuleThread::OnTaskWindowDestroyed(TaskIf* window)
{
    return SendTo(this, IdOnTaskWindowDestroyed, window);
}
int UIModuleThread::OnItemFocused(const FormItem* item) { return PostTo(this, IdOnItemFocused, item); }
int UIModuleThread::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return PostTo(this, IdOnEntityChanged, std::move(entity), item);
}
int UIModuleThread::OnValidateState(FormItem::EValideState state, const std::string& formId, int count,
                                    const FormItem* item)
{
    return PostTo(this, IdOnValidateState, state, formId, count, item);
}
int UIModuleThread::OnInvalidCountChanged(FormIf* form, int count)
{
    return PostTo(this, IdOnInvalidCountChanged, form, count);
}
int UIModuleThread::OnFormDestroyed(FormIf* form) { return SendTo(this, IdOnFormDestroyed, form); }
int UIModuleThread::OnSelectionChanged(const std::string& key)
{
    return PostTo(this, IdOnSelectionChanged, key);
}
int UIModuleThread::OnListDestroyed(ListIf* list) { return SendTo(this, IdOnListDestroyed, list); }
int UIModuleThread::OnInvalidCountChanged(ListIf* list, int count)
{
    return PostTo(this, IdOnListInvalidCountChanged, list, count);
}

int UIModuleThread::RequestQuit(int number)
{
    return PostTo(this, IdQuitRequest, number);
}

int UIModuleThread::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case IdInit: {
        auto* m = static_cast<MsgNv<const ModuleDef*, UserInterfaceIf*>*>(msg);
        OnInit(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    case IdActivate:
        OnActivate();
        return 0;
    case IdDeactivate:
        OnDeactivate();
        return 0;
    case IdShowTitle:
        HandleShowTitle();
        return 0;
    case IdOnStarted:
        return 0;
    case IdSetAllValid:
        allValid = static_cast<MsgNv<bool>*>(msg)->Arg<1>();
        return 0;
    case IdQuitRequest:
        OnQuitRequest(static_cast<MsgNv<int>*>(msg)->Arg<1>());
        return 0;
    case IdOnTaskWindowDestroyed:
        HandleTaskWindowDestroyed(static_cast<MsgNv<TaskIf*>*>(msg)->Arg<1>());
        return 0;
    case IdOnItemFocused:
        HandleItemFocused(static_cast<MsgNv<const FormItem*>*>(msg)->Arg<1>());
        return 0;
    case IdOnEntityChanged: {
        auto* m = static_cast<MsgNv<std::unique_ptr<Entity>, const FormItem*>*>(msg);
        HandleEntityChanged(std::move(m->Arg<1>()), m->Arg<2>());
        return 0;
    }
    case IdOnValidateState: {
        auto* m = static_cast<MsgNv<FormItem::EValideState, std::string, int, const FormItem*>*>(msg);
        HandleValidateState(m->Arg<1>(), m->Arg<4>());
        return 0;
    }
    case IdOnInvalidCountChanged: {
        auto* m = static_cast<MsgNv<FormIf*, int>*>(msg);
        HandleFormInvalidCount(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    case IdOnFormDestroyed:
        forms.ForgetFormWindow(static_cast<MsgNv<FormIf*>*>(msg)->Arg<1>());
        return 0;
    case IdOnSelectionChanged:
        HandleSelectionChanged(static_cast<MsgNv<std::string>*>(msg)->Arg<1>());
        return 0;
    case IdOnListDestroyed:
        forms.ForgetListWindow(static_cast<MsgNv<ListIf*>*>(msg)->Arg<1>());
        return 0;
    case IdOnListInvalidCountChanged: {
        auto* m = static_cast<MsgNv<ListIf*, int>*>(msg);
        HandleListInvalidCount(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    default:
        return ModuleThread::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- operations

int UIModuleThread::MessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    int result = defaultAnswer;
    if (view)
        view->MessageBox(key, flags, defaultAnswer, result);
    return result;
}

int UIModuleThread::MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags)
{
    int result = 0;
    if (view)
        view->MessageBoxWithCaption(key, okKey, flags, result);
    return result;
}

void UIModuleThread::PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    if (view)
        view->PostMessageBox(key, flags, defaultAnswer);
}

void UIModuleThread::SetTitle(const MLString& text)
{
    title = text;
    HandleShowTitle();
}

void UIModuleThread::SetSubtitle(const MLString& text)
{
    subtitle = text;
    HandleShowTitle();
}

void UIModuleThread::HandleShowTitle()
{
    if (view)
        view->SetTitle(title, subtitle);
}

void UIModuleThread::SetItemExample(const std::string& itemId, const MLString& caption, const std::string& text)
{
    itemExamples[itemId] = {caption, MLString(std::string(), text)};
}

void UIModuleThread::ShowValueRange(const std::string& itemId, const std::string& minimum, const std::string& maximum)
{
    SetItemExample(itemId, MLString("TaskItem.Range.Name"), minimum + " - " + maximum);
}

void UIModuleThread::SetTaskState(const std::string& taskId, bool enable)
{
    forms.EnableForm(taskId, enable);
    if (taskWindow)
        taskWindow->EnableTask(taskId, enable);
    forms.EnableListTask(taskId, enable);
    if (view)
        view->EnableMenuTask(taskId, enable);
}

// ---------------------------------------------------------------- start and activation

void UIModuleThread::OnInit(const ModuleDef* def, UserInterfaceIf* v)
{
    view = v;
    definition = def;
    if (def) {
        SetTitle(def->GetName());
        SetSubtitle(def->GetHelp());
    }
    OnStartUI();
    if (view)
        view->ModuleReady(this);
}

int UIModuleThread::OnStartUI()
{
    if (view == nullptr)
        return 1;
    TaskIf* tasks = nullptr;
    view->CreateTaskWnd(tasks);
    taskWindow = tasks;
    const std::string className = definition ? definition->GetClass() : std::string();
    taskDef.EnableItem("Name", false);
    taskDef.EnableItem("Help", false);
    taskDef.SetItemName("Name", MLString(className + ".Name"));
    taskDef.SetItemName("Help", MLString(className + ".Help"));
    taskDef.EnableItem("Example", false);
    taskDef.EnableItem("FormatHelp", false);
    taskDef.SetValidateState(FormItem::ValideGood);
    if (taskWindow)
        taskWindow->SetTasks(this, &taskDef);
    if (!forms.Empty()) {
        int r = forms.CreateWindows(view, this, this, &taskDef, this);
        if (r != 0)
            return r;
    }
    UpdateTasks();
    view->ShowTasks(GetId(), taskWindow);
    if (taskWindow)
        taskWindow->UpdateLayout();
    return 0;
}

int UIModuleThread::UpdateTasks()
{
    SetTaskState("Name", true);
    SetTaskState("Help", true);
    if (taskWindow)
        taskWindow->UpdateLayout();
    return 0;
}

int UIModuleThread::PublishBooks()
{
    return 0;
}

void UIModuleThread::PrepareNewEntity(Entity&)
{
}

void UIModuleThread::OnActivate()
{
    active = true;
    if (view) {
        if (forms.GetCurrent()) {
            if (forms.GetCurrent()->editing || forms.GetCurrentList() == nullptr)
                view->ShowForm(forms.GetCurrentForm());
            else
                view->ShowList(forms.GetCurrentList());
        }
        view->ShowTasks(GetId(), taskWindow);
        view->SelectModuleIcon(GetId());
    }
    UpdateTasks();
}

void UIModuleThread::OnDeactivate()
{
    active = false;
    UpdateTasks();
    const bool agreed = AcceptChangesOrCancel();
    if (view)
        view->ActivateModule(agreed ? nullptr : this);
}

// ---------------------------------------------------------------- editing

bool UIModuleThread::AcceptChangesOrCancel()
{
    if (forms.GetCurrentList() == nullptr)
        return true;
    if (forms.IsChanged() && forms.IsEditing()) {
        int answer = MessageBox("AcceptChangesOrCancel", FlagsYesNoCancelWarning, AnswerYes);
        if (answer == AnswerYes)
            return AcceptChanges(true) != 2;  // a refused edit stays open and shown
        if (answer == AnswerNo) {
            AcceptChanges(false);
            if (view)
                view->ActivateModule(nullptr);
            return true;
        }
        return false;
    }
    AcceptChanges(false);
    return true;
}

int UIModuleThread::AcceptChanges(bool accept)
{
    FormEntry* entry = forms.GetCurrent();
    if (entry == nullptr || !entry->editing)
        return 1;
    if (forms.EndEdit(accept) == Forms::CommitRefused) {
        // The book keeps the stored record; the user's values stay in the form.
        PostMessageBox("KeyExists", 0, 0);
        return 2;
    }
    OnItemFocused(nullptr);
    if (active)
        OnActivate();
    return 0;
}

int UIModuleThread::EditEntity(const std::string& formId)
{
    if (!formId.empty())
        forms.Select(formId);
    forms.BeginEdit();
    Activate();
    return UpdateTasks();
}

int UIModuleThread::NewEntity(const std::string& formId)
{
    if (!formId.empty())
        forms.Select(formId);
    if (forms.AddNewEntity() == 0) {
        Book* book = forms.GetCurrentBook();
        const std::string key = forms.GetSelectedKey();
        Entity copy(book->GetEntity(key));
        PrepareNewEntity(copy);
        book->ReplaceEntity(book->Find(key), copy);
        forms.OpenEdit(true);
    }
    Activate();
    return UpdateTasks();
}

int UIModuleThread::DuplicateEntity(const std::string& formId)
{
    if (!formId.empty())
        forms.Select(formId);
    if (forms.DuplicateSelected() == 0)
        forms.OpenEdit(true);
    Activate();
    return UpdateTasks();
}

int UIModuleThread::DeleteEntity(const std::string& formId, bool confirm)
{
    if (confirm) {
        const std::string id = formId.empty() ? forms.GetCurrentFormId() : formId;
        if (MessageBox(id + ".DeleteItem", FlagsYesNo, AnswerYes) != AnswerYes)
            return 0;
    }
    if (!formId.empty())
        forms.Select(formId);
    forms.DeleteSelected();
    Activate();
    int r = UpdateTasks();
    int p = PublishBooks();
    return r != 0 ? r : p;
}

// ---------------------------------------------------------------- window reports

void UIModuleThread::HandleItemFocused(const FormItem* item)
{
    SetTaskState("Name", item != nullptr);
    SetTaskState("Help", item != nullptr);
    if (item) {
        MLString caption("TaskItem.Example.Name");
        MLString text = item->FormatHelp;
        auto example = itemExamples.find(item->Id);
        if (example != itemExamples.end()) {
            caption = example->second.first;
            text = example->second.second;
        }
        const bool hasText = !text.ToString().empty();
        if (taskWindow) {
            taskWindow->SetDetail("Name", item->Name, true);
            taskWindow->SetDetail("Help", item->Help, true);
            taskWindow->SetDetail("Example", caption, hasText);
            taskWindow->SetDetail("FormatHelp", text, hasText);
        }
        SetTaskState("Example", hasText);
        SetTaskState("FormatHelp", hasText);
    } else {
        SetTaskState("Example", false);
        SetTaskState("FormatHelp", false);
    }
    if (taskWindow)
        taskWindow->UpdateLayout();
}

void UIModuleThread::HandleEntityChanged(std::unique_ptr<Entity>, const FormItem* item)
{
    forms.SetChanged(item != nullptr);
}

void UIModuleThread::HandleValidateState(FormItem::EValideState state, const FormItem* item)
{
    if (taskWindow == nullptr)
        return;
    const bool own = forms.GetCurrent() && forms.GetCurrent()->editing && item && !item->Invisible;
    taskWindow->SetValidState(own ? state : FormItem::ValideGood);
    taskWindow->UpdateLayout();
}

void UIModuleThread::PublishInvalidCounts()
{
    InvalidCountMap counts;
    const int total = forms.GetInvalidCounts(counts);
    if (view)
        view->SetInvalidCount(GetId(), total);
    if (taskWindow)
        taskWindow->SetInvalidCounts(std::move(counts));
}

void UIModuleThread::HandleFormInvalidCount(FormIf* form, int count)
{
    if (forms.SetFormInvalidCount(form, count))
        PublishInvalidCounts();
}

void UIModuleThread::HandleListInvalidCount(ListIf* list, int count)
{
    if (forms.SetListInvalidCount(list, count))
        PublishInvalidCounts();
}

void UIModuleThread::HandleSelectionChanged(const std::string& key)
{
    forms.SetSelectedKey(key, false);
    UpdateTasks();
    if (ListIf* list = forms.GetCurrentList())
        list->RunPendingAction(key);
}

void UIModuleThread::HandleTaskWindowDestroyed(TaskIf* window)
{
    if (window == taskWindow)
        taskWindow = nullptr;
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
    for (const FormEntry& entry : forms.GetEntries())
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
        return DeleteEntity(command.formId, true);
    case TaskCommand::Accept:
        return Accept();
    case TaskCommand::Discard:
        return Discard();
    case TaskCommand::ShowForm:
        break;
    }
    // An id that names no form must not lose the current form to a failed
    // selection.
    if (!AcceptChangesOrCancel() || forms.Find(command.formId) == nullptr || forms.Select(command.formId) != 0)
        return 1;
    Activate();
    return 0;
}
