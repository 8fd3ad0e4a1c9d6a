// The forms of one user-interface module at run time: each form definition
// with its form window, its book and entity list, the selected key and the
// editing state.  Belongs to the module's thread; windows are reached only
// through FormIf, ListIf and UserInterfaceIf.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/mlstring.h"
#include "core/threadaffinity.h"
#include "framework/formdef.h"
#include "framework/uiif.h"

class Book;
class TaskDef;
class ZuXMLProject;
class xmlistream;

class FormEntry {
public:
    explicit FormEntry(const FormDef& def) : form(def) { }

    // The selected key when the book holds at least one entity, else "".
    std::string GetSelectedKey() const;

    FormDef form;
    FormIf* window = nullptr;  // not owned
    Book* book = nullptr;      // not owned
    ListIf* list = nullptr;    // not owned
    bool editing = false;
    std::string selectedKey;
    bool enabled = true;
    bool isNew = false;
    bool listLess = false;
    bool changed = false;
    int32_t invalidCount = 0;
};

class Forms {
public:
    Forms() = default;
    // Windows, entities and the current entry point into the entries: a
    // Forms is moved (entries keep their place), never copied.
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
    Forms(Forms&&) = default;
    Forms& operator=(Forms&&) = default;

    // Results of EndEdit and CommitCurrent.
    enum CommitResult : int32_t {
        CommitDone = 0,
        CommitNothing = 1,  // nothing is being edited
        CommitRefused = 2,  // the book refused the edited key; the edit stays open
    };

    // Reads the Name and one entry per "FormDef" child of the element the
    // reader's cursor stands on.
    void ReadXml(xmlistream& reader);
    // Appends an entry (building forms in code).
    void Add(const FormDef& form) { entries.emplace_back(form); }

    int CreateWindows(UserInterfaceIf* view, FormUserIf* formUser, TaskUserIf* taskUser, const TaskDef* tasks,
                      ListUserIf* listUser);
    FormEntry* Find(const std::string& id);
    FormIf* GetForm(const std::string& id);
    int BindBook(const std::string& id, Book* book);
    void EnableForm(const std::string& id, bool enable);
    int Select(const std::string& name);

    std::string GetCurrentFormId() const;
    FormDef GetCurrentFormDef() const;
    FormEntry* GetCurrent() { return current; }
    FormIf* GetCurrentForm() const { return current ? current->window : nullptr; }
    ListIf* GetCurrentList() const { return current ? current->list : nullptr; }
    Book* GetCurrentBook() const { return current ? current->book : nullptr; }
    bool IsEditing() const;
    void SetChanged(bool changed);
    bool IsChanged() const;
    std::string GetSelectedKey() const;
    void SetSelectedKey(const std::string& key, bool runPending);

    void OpenEdit(bool isNew);
    void BeginEdit();
    CommitResult CommitCurrent(bool accept);
    CommitResult EndEdit(bool accept);
    int AddNewEntity();
    int DuplicateSelected();
    int DeleteSelected();
    void DeleteEntity(const std::string& id, const std::string& key);
    int RefreshList(const std::string& id);
    void EnableListTask(const std::string& taskId, bool enable);
    void RefreshWindows();

    void ReadProject(const ZuXMLProject& project);
    void WriteProject(ZuXMLProject& project);
    void Reset();

    bool SetFormInvalidCount(FormIf* form, int count);
    bool SetListInvalidCount(ListIf* list, int count);
    int GetInvalidCounts(InvalidCountMap& counts) const;
    // The window is gone: the entry forgets it and there is no current form
    // any more.  The entry itself stays, since the other window of the entry
    // and the entities handed out still refer to its form definition.
    int ForgetFormWindow(FormIf* form);
    int ForgetListWindow(ListIf* list);

    const MLString& GetName() const { return name; }
    std::list<FormEntry>& GetEntries() { return entries; }
    bool Empty() const { return entries.empty(); }

private:
    MLString name;
    std::list<FormEntry> entries;  // a list: entries never move
    FormEntry* current = nullptr;
    ThreadAffinity m_threadAffinity;  // the module's thread
};
