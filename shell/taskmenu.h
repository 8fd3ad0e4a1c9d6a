// Menus made of task definitions: the program's main menu (from the bundle's
// MenuDef, its entries bound to the tasks the modules' panes offer) and the
// row context menu of an entity list (from the context entries of a pane's
// groups). A menu entry carries no behaviour of its own: each one names a
// task, and the owner turns a chosen command id into TaskUserIf::OnTask.
//
// GUI thread only. The MenuDef, TaskDefs and their items are borrowed and
// must outlive the menu.
#pragma once

#include <QPoint>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MenuDef;
class MenuItem;
class MenuPopup;
class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QObject;
class TaskDef;
class TaskGroup;
class TaskIf;
class TaskItem;

// One command id of a menu.
struct MenuCommand {
    int moduleKey = -1;                  // -1 until bound to a module's task
    const TaskItem* taskItem = nullptr;  // null until bound; null for recent files
    const MenuItem* menuItem = nullptr;  // the main-menu entry it was made from
    bool enabled = true;                 // the task's own state
    bool moduleEnabled = true;           // the owning module's state
    bool checked = false;
    std::string parameter;  // a recent file's full path
    QAction* action = nullptr;
    QMenu* menu = nullptr;  // the popup that holds the action
    bool submenu = false;   // the entry that opens the recent-files popup
};

class CTaskMenu {
public:
    // Command ids the owners route.
    enum {
        MainFirstId = 101,
        MainLastId = 1101,
        ContextFirstId = 1001,
        ContextRoutedFirst = 1000,
        ContextRoutedLast = 1020,
    };

    explicit CTaskMenu(int firstCommandId);
    ~CTaskMenu();
    CTaskMenu(const CTaskMenu&) = delete;
    CTaskMenu& operator=(const CTaskMenu&) = delete;

    // The main menu: the frame's menu bar (not owned) receives one popup per
    // MenuPopup. 0, or 1 without a bar.
    void AttachMenuBar(QMenuBar* bar) { m_bar = bar; }
    int BuildMainMenu(const MenuDef& menu);
    int AppendPopup(const MenuPopup& popup);

    // Asks the pane for its definition (waits) and binds the tasks; the first
    // definition entered under a key stays. 0, or 1 when the pane has none.
    int RegisterTaskDef(int moduleKey, TaskIf* tasks);
    int RegisterTaskDef(int moduleKey, const TaskDef* tasks);
    void BindTasks();

    // Puts the commands' states into the menu entries.
    void ApplyStates();
    // These change the commands only; ApplyStates shows them.
    void SetModuleEnabled(int moduleKey, bool enabled);
    void EnableTask(const std::string& taskId, bool enabled);
    void CheckTask(const std::string& taskId, bool checked);
    // Enabled and module enabled of the first bound command with that task.
    bool IsTaskEnabled(const std::string& taskId) const;

    // Applies the states and opens the context menu at a screen point.
    void Track(const QPoint& screenPoint);

    const MenuCommand* GetCommand(int id) const;
    int GetCommandModule(int id) const;
    const TaskItem* GetCommandTaskItem(int id) const;

    // Refills the recent-files popup (made on the first call from the first
    // entry of that task) with at most maximum of the files. The entries
    // keep one block of command ids across refills. 1 without a list.
    int UpdateRecentFiles(const std::vector<std::string>* files, int moduleKey, int maximum, const std::string& taskId);
    // Every text of the main menu again in the current language.
    void Retranslate();

    // The context menu from the context entries of one group, or of every
    // group with a separator between groups. 0 (a menu entry cannot fail).
    int BuildContextMenu(const TaskGroup& group);
    int BuildContextMenuOfTaskDef(const TaskDef& tasks);
    const std::string& GetDefaultTask() const { return m_defaultTask; }

    // Receives the command id of every entry the user chooses.
    void SetCommandHandler(std::function<void(int)> handler) { m_handler = std::move(handler); }

    QMenu* GetContextMenu() const { return m_context.get(); }
    QMenu* GetRecentFilesMenu() const { return m_recent; }
    const std::vector<QMenu*>& GetPopups() const { return m_popups; }
    int GetNextCommandId() const { return m_nextId; }
    const std::map<int, MenuCommand>& GetCommands() const { return m_commands; }

    // The name a recent file is shown with: its path relative to the current
    // directory when it lies below it, else the full path; empty when the
    // path names no file.
    static std::string RecentFileDisplayName(const std::string& path);
    // The standard key of a main-menu task (Ctrl+N new project, Ctrl+O open,
    // Ctrl+S save, Ctrl+Shift+S save as, Ctrl+Q quit, F1 the manual); an
    // empty sequence for any other task.
    static QKeySequence StandardShortcut(const std::string& taskId);

private:
    QAction* AddAction(QMenu* menu, int id, const std::string& text);
    void AddContextItems(const TaskGroup& group);
    void ApplyState(MenuCommand& command);

    std::map<int, MenuCommand> m_commands;
    std::map<int, const TaskDef*> m_taskDefs;
    int m_nextId;
    const MenuDef* m_menuDef = nullptr;
    QMenuBar* m_bar = nullptr;
    std::vector<QMenu*> m_popups;  // owned by the bar
    std::unique_ptr<QMenu> m_context;
    QMenu* m_recent = nullptr;  // owned by the menu of its entry
    std::vector<int> m_recentIds;
    std::string m_defaultTask;
    bool m_separatorPending = false;
    std::function<void(int)> m_handler;
    std::unique_ptr<QObject> m_receiver;  // ends the actions' connections with the menu
};
