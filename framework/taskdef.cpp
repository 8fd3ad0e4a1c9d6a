/*
 * Builds a task pane from its XML definition and changes its entries at run time. TaskDef::ReadXml
 * walks the group elements and each group's ReadXml walks its items, all on one shared reader, so
 * every level that enters its element with XmlChild must leave it with XmlFoot. Lookups go down
 * the same tree and return plain pointers into it; the tree keeps ownership, so a pointer ends
 * with its group or item. AddFormTasks needs the groups in place first, since it adds entries only
 * to groups it finds.
 */
#include "framework/taskdef.h"

#include <algorithm>
#include <climits>
#include <map>

#include "framework/defreader.h"
#include "framework/formdef.h"

namespace {

using defreader::IsElement;
using defreader::ReadOptional;

bool ReadFlag(xmlistream& reader, const char* attr)
{
    std::string text;
    return ReadOptional(reader, attr, text) && DefinitionFlag(text);
}

MLString ReadText(xmlistream& reader, const char* attr, const std::string& fallbackKey)
{
    std::string key;
    return MLString(ReadOptional(reader, attr, key) ? key : fallbackKey);
}

}  // namespace

// ---------------------------------------------------------------- TaskItem

TaskItem::TaskItem(int32_t type) : Type(type) { }

TaskItem::TaskItem(const FormDef& form, int32_t type)
    : TaskId(form.Id), Name(form.Name), Help("FormDef." + form.Id + ".Help"), Type(type), Image(form.Image)
{
}

int32_t TaskItem::TypeFromName(const std::string& name)
{
    if (name == "BoldText")
        return TypeBoldText;
    if (name == "Text")
        return TypeText;
    if (name == "Validate")
        return TypeValidate;
    return TypeCommand;
}

void TaskItem::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "TaskItem"))
        return;
    reader >> XmlChild(&it);
    // The id is read before Name and Help because their fallback keys are built from it: TaskId
    // "Save" without a Name attribute gives the key "TaskItem.Save.Name".
    TaskId.clear();
    ReadOptional(reader, "TaskId", TaskId);
    Name = ReadText(reader, "Name", "TaskItem." + TaskId + ".Name");
    Image.clear();
    ReadOptional(reader, "Image", Image);
    std::string text;
    Lines = 1;
    if (ReadOptional(reader, "Lines", text))
        Lines = std::max(0, DefinitionNumber(text));  // an unsigned number
    Help = ReadText(reader, "Help", "TaskItem." + TaskId + ".Help");
    Type = ReadOptional(reader, "Type", text) ? TypeFromName(text) : TypeCommand;
    Invisible = ReadFlag(reader, "Invisible");
    Default = ReadFlag(reader, "Default");
    ContextMenu = ReadFlag(reader, "ContextMenu");
    reader >> XmlFoot();
}

// ---------------------------------------------------------------- TaskGroup

TaskGroup::TaskGroup(bool collapsed) : Collapsed(collapsed) { }

// The items are held by unique_ptr, so each one is cloned, its run-time state included.
TaskGroup::TaskGroup(const TaskGroup& other)
    : Id(other.Id), Name(other.Name), DontHide(other.DontHide), Collapsed(other.Collapsed)
{
    items.reserve(other.items.size());
    for (const auto& item : other.items)
        items.push_back(std::make_unique<TaskItem>(*item));
}

TaskGroup& TaskGroup::operator=(const TaskGroup& other)
{
    if (this != &other) {
        // The copy is complete before any member changes, so an allocation that fails while
        // copying leaves this group as it was. Taking over the copy's items destroys the old ones
        // and ends pointers to them.
        TaskGroup copy(other);
        Id = std::move(copy.Id);
        Name = std::move(copy.Name);
        DontHide = copy.DontHide;
        Collapsed = copy.Collapsed;
        items = std::move(copy.items);
    }
    return *this;
}

TaskGroup::~TaskGroup() = default;

void TaskGroup::DeleteItems() { items.clear(); }

void TaskGroup::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "TaskGroup"))
        return;
    reader >> XmlChild(&it);
    Id.clear();
    ReadOptional(reader, "Id", Id);
    Name = ReadText(reader, "Name", "TaskGroup." + Id + ".Name");
    DontHide = ReadFlag(reader, "DontHide");
    Collapsed = ReadFlag(reader, "Collapsed");
    for (auto child = reader.ChildrenBegin(); child != reader.ChildrenEnd(); ++child) {
        if (!IsElement(child, "TaskItem"))
            continue;
        auto item = std::make_unique<TaskItem>(TaskItem::TypeCommand);
        item->ReadXml(reader, child);
        items.push_back(std::move(item));
    }
    reader >> XmlFoot();
}

TaskItem* TaskGroup::FindItem(const std::string& taskId) const
{
    for (const auto& item : items) {
        if (item->TaskId == taskId)
            return item.get();
    }
    return nullptr;
}

void TaskGroup::InsertItem(std::unique_ptr<TaskItem> item, int& position)
{
    if (!item)
        return;
    // A negative position is caught before the cast, which would turn it into a huge number and so
    // into the end of the list. With 2 items, position -1 inserts at 0 and position 5 at 2, while
    // the caller's value becomes 0 and 6.
    const size_t at = position < 0 ? 0 : std::min(size_t(position), items.size());
    items.insert(items.begin() + std::ptrdiff_t(at), std::move(item));
    ++position;
}

void TaskGroup::AppendItem(std::unique_ptr<TaskItem> item)
{
    if (item)
        items.push_back(std::move(item));
}

FormItem::EValideState TaskGroup::SetValidateState(FormItem::EValideState state)
{
    for (const auto& item : items) {
        if (item->Type == TaskItem::TypeValidate) {
            const FormItem::EValideState previous = item->ValidateState;
            item->ValidateState = state;
            item->Enabled = state != FormItem::ValideGood;
            return previous;
        }
    }
    return FormItem::ValideGood;
}

// ---------------------------------------------------------------- TaskDef

TaskDef::TaskDef() = default;
TaskDef::~TaskDef() = default;
// Only the owning pointers change hands, so groups and items stay at their addresses and pointers
// to them remain usable through the pane moved to.
TaskDef::TaskDef(TaskDef&&) noexcept = default;
TaskDef& TaskDef::operator=(TaskDef&&) noexcept = default;

void TaskDef::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "TaskDef"))
        return;
    // Cleared only after the name check, so an element of another name leaves the pane as it was.
    groups.clear();
    reader >> XmlChild(&it);
    for (auto child = reader.ChildrenBegin(); child != reader.ChildrenEnd(); ++child) {
        if (!IsElement(child, "TaskGroup"))
            continue;
        auto group = std::make_unique<TaskGroup>(false);
        group->ReadXml(reader, child);
        groups.push_back(std::move(group));
    }
    reader >> XmlFoot();
}

TaskGroup* TaskDef::FindGroup(const std::string& id) const
{
    for (const auto& group : groups) {
        if (group->Id == id)
            return group.get();
    }
    return nullptr;
}

// When two groups hold the same id, the earlier group's entry is found, and EnableItem and
// SetItemName reach that one alone.
TaskItem* TaskDef::FindItem(const std::string& taskId) const
{
    for (const auto& group : groups) {
        if (TaskItem* item = group->FindItem(taskId))
            return item;
    }
    return nullptr;
}

TaskItem* TaskDef::EnableItem(const std::string& taskId, bool enable)
{
    TaskItem* item = FindItem(taskId);
    if (item)
        item->Enabled = enable;
    return item;
}

int TaskDef::SetItemName(const std::string& taskId, const MLString& name)
{
    TaskItem* item = FindItem(taskId);
    if (!item)
        return 1;
    item->Name = name;
    return 0;
}

int TaskDef::SetValidateState(FormItem::EValideState state)
{
    // Each group sets its own first Validate entry. The previous states are dropped, and the
    // result is 0 even when no group has such an entry.
    for (const auto& group : groups)
        group->SetValidateState(state);
    return 0;
}

void TaskDef::AddFormTasks(const std::vector<const FormDef*>& forms)
{
    std::map<std::string, int> positions;  // per task group name
    for (const FormDef* form : forms) {
        if (!form || form->Invisible || form->TaskGroup.empty())
            continue;
        TaskGroup* group = FindGroup(form->TaskGroup);
        if (!group)
            continue;
        // A name new to the map starts at 0, and InsertItem moves its count on. For forms A and B
        // in a group holding X, A goes in at 0 and B at 1, giving A, B, X; a fixed 0 would give B,
        // A, X. The counts last for one call, so a second call puts its entries before those of
        // the first.
        group->InsertItem(std::make_unique<TaskItem>(*form, TaskItem::TypeCommand), positions[form->TaskGroup]);
    }
}

void TaskDef::AppendGroup(std::unique_ptr<TaskGroup> group)
{
    if (group)
        groups.push_back(std::move(group));
}
