// Task pane definitions: a TaskDef holds TaskGroups, each group holds the
// TaskItems that name a command of the module (or one of its forms).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/formitem.h"

class FormDef;

// One entry of a task group.
class TaskItem {
public:
    enum EType : int32_t { TypeCommand = 1, TypeBoldText = 2, TypeText = 3, TypeValidate = 4 };

    explicit TaskItem(int32_t type = TypeCommand);
    // The entry of a form: its Id as task id, its Name, the help key
    // "FormDef." + Id + ".Help" and its Image.
    TaskItem(const FormDef& form, int32_t type = TypeCommand);

    // Reads the "TaskItem" element the iterator points at; an element of
    // another name is not read.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    // "BoldText" 2, "Text" 3, "Validate" 4, anything else 1.
    static int32_t TypeFromName(const std::string& name);
    std::string GetTaskId() const { return TaskId; }
    std::string GetImage() const { return Image; }

    std::string TaskId;
    MLString Name;
    MLString Help;
    int32_t Type = TypeCommand;
    int32_t Lines = 1;
    std::string Image;
    bool Enabled = true;  // run-time
    bool Checked = true;  // run-time
    bool Invisible = false;
    FormItem::EValideState ValidateState = FormItem::ValideGood;  // run-time, Validate entry
    bool Default = false;
    bool ContextMenu = false;
};

// One collapsible group of the task pane; owns its entries.
class TaskGroup {
public:
    explicit TaskGroup(bool collapsed = false);
    TaskGroup(const TaskGroup& other);
    TaskGroup& operator=(const TaskGroup& other);  // deep copy
    ~TaskGroup();

    void ReadXml(xmlistream& reader, xmlchild_iterator& element);
    void DeleteItems();

    TaskItem* FindItem(const std::string& taskId) const;
    // Inserts the entry at that position (the end when beyond it) and adds 1
    // to the position.
    void InsertItem(std::unique_ptr<TaskItem> item, int& position);
    void AppendItem(std::unique_ptr<TaskItem> item);
    // The first Validate entry takes the state and is enabled exactly when
    // the state is not good; returns its previous state (good without one).
    FormItem::EValideState SetValidateState(FormItem::EValideState state);

    const std::vector<std::unique_ptr<TaskItem>>& GetItems() const { return items; }

    std::string Id;
    MLString Name;
    bool DontHide = false;
    bool Collapsed = false;

private:
    std::vector<std::unique_ptr<TaskItem>> items;
};

// A module's task pane; owns its groups.
class TaskDef {
public:
    TaskDef();
    TaskDef(const TaskDef&) = delete;
    TaskDef& operator=(const TaskDef&) = delete;
    TaskDef(TaskDef&&) noexcept;
    TaskDef& operator=(TaskDef&&) noexcept;
    ~TaskDef();

    // Reads the "TaskDef" element the iterator points at; an element of
    // another name is not read.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    TaskGroup* FindGroup(const std::string& id) const;
    TaskItem* FindItem(const std::string& taskId) const;
    // Sets the entry's enabled flag; null (nothing changed) without one.
    TaskItem* EnableItem(const std::string& taskId, bool enable);
    // 0, or 1 when there is no such entry.
    int SetItemName(const std::string& taskId, const MLString& name);
    int SetValidateState(FormItem::EValideState state);
    // One entry per visible form whose TaskGroup names a group of this pane,
    // inserted before the group's own entries, in form order.
    void AddFormTasks(const std::vector<const FormDef*>& forms);

    void AppendGroup(std::unique_ptr<TaskGroup> group);
    const std::vector<std::unique_ptr<TaskGroup>>& GetGroups() const { return groups; }

private:
    std::vector<std::unique_ptr<TaskGroup>> groups;
};
