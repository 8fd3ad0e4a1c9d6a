/*
 * Builds the main menu, the recent-files popup and the context menu, and turns a chosen entry into
 * a command id. m_commands is the shared record: an entry gets a MenuCommand under an id from
 * m_nextId, binding fills in its task and module, the setters change its flags, and ApplyStates
 * copies them into the actions. AttachMenuBar has to come before BuildMainMenu, while task
 * definitions may be registered before or after it, as both paths bind again. A chosen action
 * calls m_handler with its id, and the owner looks the rest up through GetCommand.
 */
#include "shell/taskmenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <filesystem>
#include <system_error>

#include "framework/moduledef.h"
#include "framework/taskdef.h"
#include "framework/uiif.h"

namespace {

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A "&" of a file name is shown as it is, not taken as the entry's letter.
std::string WithoutLetterMark(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // "A&B" becomes "A&&B", which Qt draws as "A&B".
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

}  // namespace

QKeySequence CTaskMenu::StandardShortcut(const std::string& taskId)
{
    // The keys every desktop program binds for these commands.
    static const struct {
        const char* taskId;
        const char* keys;
    } kShortcuts[] = {
        {"NewProject", "Ctrl+N"},          {"LoadProject", "Ctrl+O"}, {"SaveProject", "Ctrl+S"},
        {"SaveProjectAs", "Ctrl+Shift+S"}, {"QuitApp", "Ctrl+Q"},     {"OpenNALOManual", "F1"},
    };
    for (const auto& shortcut : kShortcuts)
        if (taskId == shortcut.taskId)
            return QKeySequence(QString::fromLatin1(shortcut.keys), QKeySequence::PortableText);
    return QKeySequence();
}

CTaskMenu::CTaskMenu(int firstCommandId) : m_nextId(firstCommandId), m_receiver(std::make_unique<QObject>()) { }

CTaskMenu::~CTaskMenu()
{
    // The bar's popups may outlive this object: their actions must not call
    // back into it any more.
    m_receiver.reset();
}

QAction* CTaskMenu::AddAction(QMenu* menu, int id, const std::string& text)
{
    QAction* action = menu->addAction(Latin1(text));
    action->setData(id);
    // The receiver is the connection's context object, so destroying it cuts the connection even
    // when the action lives on. The handler is looked up at the click, so it may be set after the
    // menu is built.
    QObject::connect(action, &QAction::triggered, m_receiver.get(), [this, id] {
        if (m_handler)
            m_handler(id);
    });
    return action;
}

// ---------------------------------------------------------------- main menu

int CTaskMenu::BuildMainMenu(const MenuDef& menu)
{
    if (!m_bar)
        return 1;
    int result = 0;
    // A popup that fails does not stop the others; the result only records that one did.
    for (const MenuPopup& popup : menu.GetPopups())
        if (AppendPopup(popup) != 0 && result == 0)
            result = 1;
    m_menuDef = &menu;
    // Binding comes before the states, since an entry without a task is shown disabled.
    BindTasks();
    ApplyStates();
    return result;
}

int CTaskMenu::AppendPopup(const MenuPopup& popup)
{
    if (!m_bar)
        return 1;
    auto* menu = new QMenu(Latin1(popup.GetName().ToString()), m_bar);
    for (const MenuItem& item : popup.GetItems()) {
        if (item.IsInvisible())
            continue;
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        // Only entries that can be chosen take an id here: from 101, a popup of two entries and a
        // separator uses 101 and 102, and the next popup begins at 103.
        const int id = m_nextId++;
        MenuCommand command;
        command.menuItem = &item;
        command.checked = item.GetType() == MenuItem::Check && item.GetValue();
        command.action = AddAction(menu, id, item.GetName().ToString());
        command.action->setShortcut(StandardShortcut(item.GetTaskId()));
        command.menu = menu;
        if (item.GetType() == MenuItem::Check) {
            command.action->setCheckable(true);
            command.action->setChecked(command.checked);
        }
        m_commands[id] = command;
    }
    // States are put in whenever a popup opens, so that it never shows stale
    // ones whatever the owner forgot to apply.
    QObject::connect(menu, &QMenu::aboutToShow, m_receiver.get(), [this] { ApplyStates(); });
    m_bar->addMenu(menu);
    m_popups.push_back(menu);
    return 0;
}

int CTaskMenu::RegisterTaskDef(int moduleKey, TaskIf* tasks)
{
    const TaskDef* def = nullptr;
    if (!tasks || tasks->GetTaskDef(def) != 0)
        return 1;
    return RegisterTaskDef(moduleKey, def);
}

int CTaskMenu::RegisterTaskDef(int moduleKey, const TaskDef* tasks)
{
    if (!tasks)
        return 1;
    m_taskDefs.emplace(moduleKey, tasks);  // the first definition of a key stays
    BindTasks();
    ApplyStates();
    return 0;
}

void CTaskMenu::BindTasks()
{
    // The map runs in ascending key order, so when modules 2 and 5 both offer a task, the entry
    // ends up with 5. Binding again is harmless: it sets the same fields and leaves the enabled
    // and checked flags alone.
    for (const auto& [key, def] : m_taskDefs) {
        for (auto& [id, command] : m_commands) {
            if (!command.menuItem)
                continue;
            if (const TaskItem* item = def->FindItem(command.menuItem->GetTaskId())) {
                command.taskItem = item;
                command.moduleKey = key;  // a later key wins
            }
        }
    }
}

// ---------------------------------------------------------------- states

void CTaskMenu::ApplyState(MenuCommand& command)
{
    QAction* action = command.action;
    if (!action)
        return;
    // The recent-files entry and the files in its popup are usable without a bound task, so both
    // are settled before the test for one.
    if (command.submenu) {
        action->setEnabled(true);
        return;
    }
    if (!command.parameter.empty()) {
        action->setEnabled(true);
        return;
    }
    // No module offers this task yet, so choosing the entry could reach nobody.
    if (!command.taskItem) {
        action->setEnabled(false);
        return;
    }
    action->setEnabled(command.enabled && command.moduleEnabled);
    if (command.menuItem && command.menuItem->GetType() == MenuItem::Check)
        action->setChecked(command.checked);
    if (command.taskItem->Default && command.menu) {
        command.menu->setDefaultAction(action);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
    }
}

void CTaskMenu::ApplyStates()
{
    for (auto& [id, command] : m_commands)
        ApplyState(command);
}

void CTaskMenu::SetModuleEnabled(int moduleKey, bool enabled)
{
    // Reaches only commands bound by now; one bound later starts with moduleEnabled true until
    // this is called again.
    for (auto& [id, command] : m_commands)
        if (command.taskItem && command.moduleKey == moduleKey)
            command.moduleEnabled = enabled;
}

void CTaskMenu::EnableTask(const std::string& taskId, bool enabled)
{
    for (auto& [id, command] : m_commands)
        if (command.taskItem && command.taskItem->TaskId == taskId)
            command.enabled = enabled;
}

void CTaskMenu::CheckTask(const std::string& taskId, bool checked)
{
    for (auto& [id, command] : m_commands)
        if (command.taskItem && command.taskItem->TaskId == taskId)
            command.checked = checked;
}

bool CTaskMenu::IsTaskEnabled(const std::string& taskId) const
{
    // The map is ordered by id, so the first match is the entry made earliest. An unbound or
    // unknown task counts as disabled.
    for (const auto& [id, command] : m_commands)
        if (command.taskItem && command.taskItem->TaskId == taskId)
            return command.enabled && command.moduleEnabled;
    return false;
}

void CTaskMenu::Track(const QPoint& screenPoint)
{
    ApplyStates();
    if (m_context)
        m_context->popup(screenPoint);
}

// ---------------------------------------------------------------- lookups

const MenuCommand* CTaskMenu::GetCommand(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : &it->second;
}

int CTaskMenu::GetCommandModule(int id) const
{
    const MenuCommand* command = GetCommand(id);
    return command ? command->moduleKey : -1;
}

const TaskItem* CTaskMenu::GetCommandTaskItem(int id) const
{
    const MenuCommand* command = GetCommand(id);
    return command ? command->taskItem : nullptr;
}

// ---------------------------------------------------------------- recent files

std::string CTaskMenu::RecentFileDisplayName(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path file(path);
    // A path ending in a separator has no file name, and the empty result makes UpdateRecentFiles
    // leave it out.
    if (!file.has_filename())
        return std::string();
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (!error && file.is_absolute()) {
        // With /home/a as current directory, /home/a/p/x becomes p/x, while /home/b/x becomes
        // ../b/x and is therefore shown in full.
        const fs::path relative = file.lexically_relative(current);
        if (!relative.empty() && *relative.begin() != "..")
            return relative.string();
    }
    return file.string();
}

int CTaskMenu::UpdateRecentFiles(const std::vector<std::string>* files, int moduleKey, int maximum,
                                 const std::string& taskId)
{
    if (!files)
        return 1;
    // The popup is made once and hung on the entry with the lowest id for the task. When the menu
    // has no such entry yet, the call returns 0 and a later call searches again.
    if (!m_recent) {
        for (auto& [id, command] : m_commands) {
            if (!command.menuItem || command.menuItem->GetTaskId() != taskId || !command.action)
                continue;
            m_recent = new QMenu(command.action->text(), command.menu);
            command.action->setMenu(m_recent);
            command.submenu = true;
            break;
        }
        if (!m_recent)
            return 0;
    }
    // The old entries go; their ids are taken again in order, so that the
    // popup never leaves the routed range however often it is refilled.
    for (int id : m_recentIds)
        m_commands.erase(id);
    // Clearing deletes the actions the popup owns. Their commands were erased just before, so
    // ApplyStates finds no pointer to a deleted action.
    m_recent->clear();
    int shown = 0;
    for (const std::string& path : *files) {
        if (shown >= maximum)
            break;
        const std::string name = RecentFileDisplayName(path);
        // A skipped path uses up neither an id nor a place in the maximum.
        if (name.empty())
            continue;
        // A new id is taken only when the block is too short: after three files, a refill with
        // five reuses three ids and adds two, and a later one with two uses the first two.
        if (static_cast<size_t>(shown) == m_recentIds.size())
            m_recentIds.push_back(m_nextId++);
        const int id = m_recentIds[static_cast<size_t>(shown)];
        MenuCommand command;
        command.moduleKey = moduleKey;
        // The full path is kept because the shown name may be relative; a parameter that isn't
        // empty also makes ApplyState enable the entry.
        command.parameter = path;
        command.action = AddAction(m_recent, id, WithoutLetterMark(name));
        command.menu = m_recent;
        m_commands[id] = command;
        ++shown;
    }
    return 0;
}

void CTaskMenu::Retranslate()
{
    if (m_menuDef) {
        const auto& popups = m_menuDef->GetPopups();
        // Titles are matched by position, which holds as long as the popups were appended in the
        // definition's order.
        for (size_t i = 0; i < popups.size() && i < m_popups.size(); ++i)
            m_popups[i]->setTitle(Latin1(popups[i].GetName().ToString()));
    }
    for (auto& [id, command] : m_commands) {
        // Recent files have no menuItem, so their names stay as they are.
        if (command.menuItem && command.action) {
            command.action->setText(Latin1(command.menuItem->GetName().ToString()));
            if (command.submenu && m_recent)
                m_recent->setTitle(command.action->text());
        }
    }
    ApplyStates();
}

// ---------------------------------------------------------------- context menu

void CTaskMenu::AddContextItems(const TaskGroup& group)
{
    for (const auto& item : group.GetItems()) {
        if (!item->ContextMenu)
            continue;
        // The separator waits until a further entry really follows, so the menu does not end with
        // one. With entries 1001 and 1002 in the first group, the separator takes 1003 and the
        // next entry 1004.
        if (m_separatorPending) {
            m_context->addSeparator();
            ++m_nextId;  // a separator takes an id of its own
        }
        const int id = m_nextId++;
        MenuCommand command;
        // Context commands are bound from the start and have no menuItem, so BindTasks passes over
        // them.
        command.taskItem = item.get();
        command.enabled = item->Enabled;
        command.action = AddAction(m_context.get(), id, item->Name.ToString());
        command.menu = m_context.get();
        m_commands[id] = command;
        m_separatorPending = false;
        // When several entries are marked as default, the last one added is remembered.
        if (item->Default)
            m_defaultTask = item->TaskId;
    }
}

int CTaskMenu::BuildContextMenu(const TaskGroup& group)
{
    if (!m_context)
        m_context = std::make_unique<QMenu>();
    AddContextItems(group);
    return 0;
}

int CTaskMenu::BuildContextMenuOfTaskDef(const TaskDef& tasks)
{
    if (!m_context)
        m_context = std::make_unique<QMenu>();
    for (const auto& group : tasks.GetGroups()) {
        AddContextItems(*group);
        m_separatorPending = true;
    }
    return 0;
}
