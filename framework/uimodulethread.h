// The base of every module with a user interface: task pane, forms and
// lists, titles, the Details rows and the editing commands.  The window-side
// interfaces it implements only post (or send) messages into its own
// thread, so all its state is touched by that thread alone.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/mlstring.h"
#include "core/threadaffinity.h"
#include "framework/forms.h"
#include "framework/modulethread.h"
#include "framework/msgboxflags.h"
#include "framework/taskdef.h"
#include "framework/uiif.h"

class ModuleDef;

class UIModuleThread : public ModuleThread, public UIModuleIf, public TaskUserIf, public FormUserIf, public ListUserIf {
public:
    enum { IdQuitRequest = 156 };
    // Answers of message boxes and the flags used here (framework/msgboxflags.h).
    enum {
        AnswerYes = MsgBoxYesResult,
        AnswerNo = MsgBoxNoResult,
        FlagsYesNo = MsgBoxYesNo,
        FlagsYesNoCancelWarning = MsgBoxYesNoCancel | MsgBoxIconWarning,
    };

    UIModuleThread();
    ~UIModuleThread() override;

    int Dispatch(MsgBase* msg) override;
    int RequestQuit(int number) override;

    // --- UIModuleIf, TaskUserIf, FormUserIf, ListUserIf stubs
    int Init(const ModuleDef* definition, UserInterfaceIf* view) override;
    int Activate() override;
    int Deactivate() override;
    int ShowTitle() override;
    int OnStarted() override;
    int SetAllValid(bool allValid) override;
    // Module classes post their own message and handle it on their thread;
    // the base ignores tasks.
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnTaskWindowDestroyed(TaskIf* window) override;
    int OnItemFocused(const FormItem* item) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                        const FormItem* item) override;
    int OnInvalidCountChanged(FormIf* form, int count) override;
    int OnFormDestroyed(FormIf* form) override;
    int OnSelectionChanged(const std::string& key) override;
    int OnListDestroyed(ListIf* list) override;
    int OnInvalidCountChanged(ListIf* list, int count) override;

    // --- overridable steps (run on the module's thread)
    virtual int HandleStartUI();
    virtual int UpdateTasks();
    virtual int AcceptChanges(bool accept);
    virtual int PublishBooks();
    virtual void PrepareNewEntity(Entity& entity);
    // The Details while no field has the focus (after an edit ended): the
    // name and help lines put away. A module whose Details always describe
    // something of its own (the project its file) shows that instead.
    virtual void ShowModuleDetails();

    // --- operations for module classes (run on the module's thread)
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer);
    int MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags, int defaultAnswer);
    int MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags);
    void PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer);
    void SetTitle(const MLString& title);
    void SetSubtitle(const MLString& subtitle);
    void SetItemExample(const std::string& itemId, const MLString& caption, const std::string& text);
    void ShowValueRange(const std::string& itemId, const std::string& minimum, const std::string& maximum);
    void SetTaskState(const std::string& taskId, bool enable);

    int EditEntity(const std::string& formId);
    int NewEntity(const std::string& formId);
    int DuplicateEntity(const std::string& formId);
    int DeleteEntity(const std::string& formId, bool confirm);
    int Accept() { return AcceptChanges(true); }
    int Discard() { return AcceptChanges(false); }
    bool AcceptChangesOrCancel();

    // --- the task dispatch shared by the module classes
    //
    // A module class compares a task id with its own special tasks first and
    // hands every other id to RunTask.  Recognised, in this order: "New",
    // "Duplicate", "Edit", "Delete" followed by the id of one of the
    // module's forms (whole ids only: "NewProjectFromTemplate" is no "New"
    // of a form "ProjectFromTemplate" unless the module has that form),
    // then "Accept" and "Discard"; any other id is taken as a form id.
    struct TaskCommand {
        enum Kind { New, Duplicate, Edit, Delete, Accept, Discard, ShowForm };
        Kind kind = ShowForm;
        std::string formId;  // the form of New .. Delete, the task id itself for ShowForm, else ""
        bool operator==(const TaskCommand&) const = default;
    };
    static TaskCommand ClassifyTask(const std::string& taskId, const std::vector<std::string>& formIds);
    // Runs the task on the module's thread: the editing command with its form
    // id (a deletion is confirmed by the user), or, for a form id, posts
    // Activate to show that form when AcceptChangesOrCancel agrees and the
    // form can be selected.  Returns the command's status; a form task that
    // changes nothing returns 1.  The fallback of RouteTask: a module class
    // that does more around a form task overrides it.
    virtual int RunTask(const std::string& taskId);

    // --- the task route table
    //
    // A module class lists its own tasks once, as rows of task id and
    // handler (run on the module's thread with the task's parameter):
    //   AddTaskRoutes({
    //       {"FindModems", [this](const std::string&) { ScanModems(); }},
    //       {"RecentFiles", [this](const std::string& path) { LoadFile(path, true); }},
    //   });
    // and hands every task to RouteTask.
    struct TaskRoute {
        std::string taskId;
        std::function<void(const std::string& parameter)> run;
    };
    // Adds the rows; a row of an id that has one already replaces it.
    void AddTaskRoutes(std::vector<TaskRoute> routes);
    // Runs the row of the task id, or RunTask for an id without one; an
    // empty id runs nothing.  0 for a row; RunTask's status; 1 for "".
    int RouteTask(const std::string& taskId, const std::string& parameter);
    bool HasTaskRoute(const std::string& taskId) const { return m_taskRoutes.count(taskId) != 0; }
    // Whether the module does something for the task id: it has a row, or
    // RunTask takes it as an editing command, Accept, Discard or the id of
    // one of the module's forms.
    bool HandlesTask(const std::string& taskId);
    // RunTask's form task: posts Activate to show the form when
    // AcceptChangesOrCancel agrees and the form can be selected; 1 when it
    // changes nothing (an id that names no form keeps the current form).
    int ShowFormTask(const std::string& formId);

    // Reads the module definition's "Forms" and "TaskDef" elements, where
    // present, into the forms and the task definition; the reader stands on
    // the module's element.
    void ReadFormsAndTasks(xmlistream& reader);

    // --- handlers
    void HandleInit(const ModuleDef* definition, UserInterfaceIf* view);
    virtual void HandleActivate();
    virtual void HandleDeactivate();
    void HandleItemFocused(const FormItem* item);
    virtual void HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleValidateState(FormItem::EValideState state, const FormItem* item);
    void HandleFormInvalidCount(FormIf* form, int count);
    void HandleListInvalidCount(ListIf* list, int count);
    void HandleSelectionChanged(const std::string& key);
    void HandleTaskWindowDestroyed(TaskIf* window);
    void HandleShowTitle();

    Forms& GetForms() { return m_forms; }
    TaskDef& GetTaskDef() { return m_taskDef; }
    TaskIf* GetTaskWindow() const { return m_taskWindow; }
    UserInterfaceIf* GetView() const { return m_view; }
    const ModuleDef* GetDefinition() const { return m_definition; }
    bool IsActive() const { return m_active; }
    bool IsAllValid() const { return m_allValid; }

protected:
    int PostSelf(int id);
    void PublishInvalidCounts();

    std::map<std::string, std::pair<MLString, MLString>> m_itemExamples;
    std::map<std::string, std::function<void(const std::string&)>> m_taskRoutes;
    UserInterfaceIf* m_view = nullptr;
    const ModuleDef* m_definition = nullptr;
    MLString m_title;
    MLString m_subtitle;
    TaskIf* m_taskWindow = nullptr;
    TaskDef m_taskDef;
    Forms m_forms;
    bool m_active = false;
    bool m_allValid = false;
    // The form field the Details describe (null: none); only compared.
    const FormItem* m_focusedItem = nullptr;
    ThreadAffinity m_threadAffinity;  // the handlers run on the module's thread
};
