/*
 * Keeps a module's forms together, one entry per form with its definition, optional book, window,
 * optional list and edit state. ReadXml creates the entries, BindBook attaches books, and
 * CreateWindows has to follow both, since it makes lists just for entries that have a book by
 * then. Editing works on the entry that current points at: Select chooses it, AddNewEntity or
 * DuplicateSelected adds an entity, OpenEdit hands the window a copy, and EndEdit stores the
 * window's values or drops them. Where an entity changes, the book is updated first and the list
 * row after it.
 */
#include "framework/forms.h"

#include <memory>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/taskdef.h"
#include "framework/zuxmlproject.h"

// A key left in selectedKey does not count once the book is empty. A non-empty result also proves
// that book is set; OpenEdit, CommitCurrent and DuplicateSelected use the book on that ground
// without testing it.
std::string FormEntry::GetSelectedKey() const
{
    return book != nullptr && !book->empty() ? selectedKey : std::string();
}

void Forms::ReadXml(xmlistream& reader)
{
    const xmltag* element = reader.GetCursor();
    if (element == nullptr)
        return;
    if (const xmltag* n = element->FindChild("Name"))
        name = MLString(n->text);
    // Entries are appended in document order, which later decides which of two equal Ids Find
    // returns and where {NEXT} leads. Existing entries are not cleared.
    for (auto it = reader.ChildrenBegin(); it != reader.ChildrenEnd(); ++it) {
        if (it->first != "FormDef" || it->second->GetKind() != xmltag_def::KindElem)
            continue;
        FormDef def;
        def.ReadXml(reader, it);
        entries.emplace_back(def);
    }
}

int Forms::CreateWindows(UserInterfaceIf* view, FormUserIf* formUser, TaskUserIf* taskUser, const TaskDef* tasks,
                         ListUserIf* listUser)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (view == nullptr)
        return 1;
    for (FormEntry& e : entries) {
        FormIf* window = nullptr;
        view->CreateFormWnd(window, nullptr);
        e.window = window;
        if (window) {
            window->SetForm(formUser, &e.form);
            if (taskUser)
                window->SetTaskUser(taskUser);
        }
        // The first visible form becomes current, unless one was chosen before. The pointer leads
        // into entries, so entries must not be moved or removed while it is set.
        if (current == nullptr && !e.form.Invisible)
            current = &e;
        // An entry that gets no list here counts as being edited all the time (see IsEditing).
        if (listUser && e.book && !e.listLess) {
            ListIf* list = nullptr;
            view->CreateListWnd(list);
            e.list = list;
            if (list) {
                list->SetForm(listUser, &e.form);
                if (tasks && taskUser)
                    if (const TaskGroup* group = tasks->FindGroup(e.form.Id))
                        list->SetContextMenu(taskUser, group);
            }
        }
    }
    return 0;
}

FormEntry* Forms::Find(const std::string& id)
{
    for (FormEntry& e : entries)
        if (e.form.Id == id)
            return &e;
    return nullptr;
}

FormIf* Forms::GetForm(const std::string& id)
{
    FormEntry* e = Find(id);
    return e ? e->window : nullptr;
}

// Returns 1 for an unknown id. A null book detaches the old one. The entry keeps the bare pointer,
// so the book must live as long as it is bound.
int Forms::BindBook(const std::string& id, Book* book)
{
    FormEntry* e = Find(id);
    if (e == nullptr)
        return 1;
    e->book = book;
    if (book)
        book->SetFormDef(e->form);
    return 0;
}

void Forms::EnableForm(const std::string& id, bool enable)
{
    if (FormEntry* e = Find(id))
        e->enabled = enable;
}

int Forms::Select(const std::string& which)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    // Gives end() when current is null, so both relative moves then fail with 1.
    auto position = [this]() {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (&*it == current)
                return it;
        return entries.end();
    };
    // {NEXT} on the last entry ends with no current form, whereas {PREVIOUS} on the first wraps
    // round to the last.
    if (which == "{NEXT}") {
        auto it = position();
        current = it == entries.end() || std::next(it) == entries.end() ? nullptr : &*std::next(it);
    } else if (which == "{PREVIOUS}") {
        auto it = position();
        if (it == entries.end())
            current = nullptr;
        else
            current = it == entries.begin() ? &entries.back() : &*std::prev(it);
    } else {
        current = Find(which);
    }
    if (current == nullptr)
        return 1;
    auto it = position();
    // Disabled and invisible entries are passed over towards the end, without wrapping. With A, B
    // (disabled) and C, selecting B makes C current; if C is disabled too, current becomes null
    // and the result is 1.
    while (it != entries.end() && (!it->enabled || it->form.Invisible))
        ++it;
    current = it == entries.end() ? nullptr : &*it;
    return current ? 0 : 1;
}

std::string Forms::GetCurrentFormId() const { return current ? current->form.Id : std::string(); }

FormDef Forms::GetCurrentFormDef() const { return current ? current->form : FormDef(); }

bool Forms::IsEditing() const
{
    if (current == nullptr)
        return false;
    // A form without a list has no separate browsing state, so it counts as open for editing at
    // all times.
    return current->list == nullptr || current->editing;
}

void Forms::SetChanged(bool changed)
{
    if (current)
        current->changed = changed;
}

bool Forms::IsChanged() const { return current && current->changed; }

std::string Forms::GetSelectedKey() const { return current ? current->GetSelectedKey() : std::string(); }

void Forms::SetSelectedKey(const std::string& key, bool runPending)
{
    if (current == nullptr)
        return;
    // The key is stored first, so that an action run by the list already finds the new selection.
    current->selectedKey = key;
    if (runPending && current->list)
        current->list->RunPendingAction(key);
}

void Forms::OpenEdit(bool isNew)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (current == nullptr)
        return;
    current->isNew = isNew;
    const std::string key = GetSelectedKey();
    if (key.empty())
        return;
    // The window works on its own copy, so a cancelled edit leaves the book's entity untouched. A
    // key the book does not know opens an entity made from the book's form definition.
    const Entity* stored = current->book->FindEntity(key);
    auto copy = stored ? std::make_unique<Entity>(*stored) : std::make_unique<Entity>(current->book->GetFormDef());
    if (current->window) {
        current->window->SetEntity(std::move(copy), true);
        current->window->FocusFirstItem();
    }
    // Reset after the window was filled, so that a change reported during filling does not count
    // as the user's.
    current->changed = false;
    current->editing = true;
}

void Forms::BeginEdit()
{
    if (current)
        OpenEdit(current->isNew);
}

Forms::CommitResult Forms::CommitCurrent(bool accept)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (current == nullptr)
        return CommitNothing;
    const std::string key = GetSelectedKey();
    if (key.empty())
        return CommitNothing;
    Book* book = current->book;
    if (accept) {
        auto edited = std::make_unique<Entity>(book->GetFormDef());
        if (current->window)
            current->window->GetEntity(*edited);
        // On refusal the list row and the edit state stay as they are; EndEdit relies on this to
        // keep the edit open.
        if (book->ReplaceEntity(book->Find(key), *edited) != 0)
            return CommitRefused;
        // The row is built from what the book now holds, not from the edited copy.
        if (current->list)
            current->list->UpdateRow(key, std::make_unique<Entity>(book->GetEntity(key)));
        return CommitDone;
    }
    // Cancelling a new entity takes it out again, since AddNewEntity had already put it into the
    // book and the list. For an existing entity there is nothing to undo.
    if (current->isNew) {
        book->RemoveKey(key);
        if (current->list)
            current->list->RemoveRow(key);
        current->selectedKey.clear();
    }
    return CommitDone;
}

Forms::CommitResult Forms::EndEdit(bool accept)
{
    if (current == nullptr || !current->editing)
        return CommitNothing;
    // CommitNothing, as when no key is selected, still closes the edit and is reported as
    // CommitDone.
    CommitResult result = CommitCurrent(accept);
    if (result == CommitRefused)
        return result;  // the edit stays open with the user's values
    current->isNew = false;
    current->editing = false;
    return CommitDone;
}

int Forms::AddNewEntity()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (current == nullptr || current->book == nullptr)
        return 1;
    const std::string key = current->book->AddEntity();
    if (key.empty())
        return 1;
    if (current->list)
        current->list->AddRow(std::make_unique<Entity>(current->book->GetEntity(key)), true);
    // The entity is selected and marked as new, but no edit is opened; that takes a later
    // BeginEdit or OpenEdit.
    current->selectedKey = key;
    current->isNew = true;
    return 0;
}

int Forms::DuplicateSelected()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    const std::string selected = GetSelectedKey();
    if (selected.empty())
        return 1;
    Book* book = current->book;
    const Entity* source = book->FindEntity(selected);
    if (source == nullptr)
        return 1;
    // Copied before AddEntity changes the book that source points into.
    Entity copy(*source);
    const std::string key = book->AddEntity();
    if (key.empty())
        return 1;
    // The copy still carries the source's key; it must take the new one before it replaces the
    // entity AddEntity made under that key.
    copy.GetKeyProperty().SetValue(key);
    book->ReplaceEntity(book->Find(key), copy);
    if (current->list)
        current->list->AddRow(std::make_unique<Entity>(book->GetEntity(key)), true);
    current->selectedKey = key;
    current->isNew = true;
    return 0;
}

int Forms::DeleteSelected()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    if (current == nullptr || current->book == nullptr)
        return 1;
    // The key is fetched before the edit is cancelled, because cancelling a new entity clears
    // selectedKey.
    const std::string key = GetSelectedKey();
    if (current->editing) {
        CommitCurrent(false);
        current->isNew = false;
        current->editing = false;
    }
    // Reached with the entity already gone when the cancelled edit was of a new one; that counts
    // as success, as does having no selection.
    if (key.empty() || current->book->FindEntity(key) == nullptr)
        return 0;
    current->book->RemoveKey(key);
    if (current->list)
        current->list->RemoveRow(key);
    current->selectedKey.clear();
    return 0;
}

void Forms::DeleteEntity(const std::string& id, const std::string& key)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    FormEntry* e = Find(id);
    if (e == nullptr || e->book == nullptr)
        return;
    e->book->RemoveKey(key);
    if (e->list)
        e->list->RemoveRow(key);
}

int Forms::RefreshList(const std::string& id)
{
    // Only an unknown id gives 1; a form without a list or book is left alone and gives 0.
    FormEntry* e = Find(id);
    if (e == nullptr)
        return 1;
    if (e->list && e->book)
        e->list->SetBook(*e->book);
    return 0;
}

void Forms::EnableListTask(const std::string& taskId, bool enable)
{
    for (FormEntry& e : entries)
        if (e.list)
            e.list->EnableContextTask(taskId, enable);
}

void Forms::RefreshWindows()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (FormEntry& e : entries) {
        if (e.window)
            e.window->UpdateLayout();
        if (e.list)
            e.list->UpdateColumnHeaders();
    }
}

void Forms::ReadProject(const ZuXMLProject& project)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (FormEntry& e : entries) {
        // A book takes precedence: the window of such a form is not filled here, even if it
        // exists. Forms with neither are skipped.
        if (e.book) {
            e.book->ReadProject(project);
            if (e.list)
                e.list->SetBook(*e.book);
        } else if (e.window) {
            // The unique_ptr takes over the raw pointer from ReadFormEntity at once and hands it
            // on to the window.
            e.window->SetEntity(std::unique_ptr<Entity>(project.ReadFormEntity(&e.form)), true);
        }
    }
}

void Forms::WriteProject(ZuXMLProject& project)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (FormEntry& e : entries) {
        if (e.book) {
            e.book->WriteProject(project);
        } else if (e.window) {
            // A form without a book has its values in the window alone, so they are collected into
            // a temporary entity for writing.
            Entity entity(&e.form);
            e.window->GetEntity(entity);
            project.WriteEntity(entity);
        }
    }
}

void Forms::Reset()
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (FormEntry& e : entries) {
        if (e.book) {
            // The book is emptied before the list is given it again, so that the list shows no
            // rows of the old contents.
            e.book->Clear();
            e.editing = false;
            e.isNew = false;
            e.selectedKey.clear();
            if (e.list)
                e.list->SetBook(*e.book);
        } else if (e.window) {
            e.window->SetEntity(std::make_unique<Entity>(&e.form), false);
        }
    }
}

bool Forms::SetFormInvalidCount(FormIf* form, int count)
{
    // Entries with a list are left out, as their count comes through SetListInvalidCount. The null
    // test matters because entries without a window would match a null form. The result tells
    // whether the count changed.
    for (FormEntry& e : entries)
        if (e.window == form && form != nullptr && e.list == nullptr) {
            bool changed = e.invalidCount != count;
            e.invalidCount = count;
            return changed;
        }
    return false;
}

bool Forms::SetListInvalidCount(ListIf* list, int count)
{
    for (FormEntry& e : entries)
        if (e.list == list && list != nullptr) {
            bool changed = e.invalidCount != count;
            e.invalidCount = count;
            return changed;
        }
    return false;
}

int Forms::GetInvalidCounts(InvalidCountMap& counts) const
{
    int total = 0;
    for (const FormEntry& e : entries) {
        counts[e.form.Id] = e.invalidCount;
        // A disabled form without a list appears in the map but not in the sum: with 3 invalid
        // fields it reports 3 and adds 0.
        if (e.list || e.enabled)
            total += e.invalidCount;
    }
    return total;
}

int Forms::ForgetFormWindow(FormIf* form)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    // Drops the pointer to a window that is going away. Current becomes null whichever entry it
    // was, so calls that work on the current form do nothing until the next Select.
    for (FormEntry& e : entries)
        if (form != nullptr && e.window == form) {
            e.window = nullptr;
            e.editing = false;
            current = nullptr;
            return 0;
        }
    return 1;
}

int Forms::ForgetListWindow(ListIf* list)
{
    NALO_CHECK_THREAD(m_threadAffinity);
    for (FormEntry& e : entries)
        if (list != nullptr && e.list == list) {
            e.list = nullptr;
            current = nullptr;
            return 0;
        }
    return 1;
}
