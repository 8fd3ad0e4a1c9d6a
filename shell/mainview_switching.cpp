// Which module the main view shows: switching to a module (the one leaving
// is asked first), its windows, icon and title when it comes, the commands of
// the main menu (a task that needs another module waits for the switch), the
// recent files in the menu, the modules shown in the switch bar and their
// counts of invalid entries.
#include <QMenuBar>

#include "core/imagelib.h"
#include "framework/taskdef.h"
#include "shell/mainview.h"
#include "shell/recentfiles.h"

// ---------------------------------------------------------------- module switching

void NaloMainView::SwitchTo(UIModuleIf* module)
{
    if (module == nullptr)
        return;
    if (m_current == nullptr) {
        m_current = module;
        DoActivateModule(module);
        return;
    }
    if (module == m_current)
        return;
    UIModuleIf* leaving = m_current;
    m_current = module;
    leaving->Deactivate();
}

void NaloMainView::DoSwitchToModule(int moduleId)
{
    if (UIModuleIf* module = LookUp(moduleId))
        SwitchTo(module);
}

void NaloMainView::DoActivateModule(UIModuleIf* module)
{
    if (module)
        m_current = module;
    if (m_current == nullptr)
        return;
    if (m_current != m_shownModule) {
        // The module that comes shows its own windows; nothing of the one
        // that went stays on screen, also when the new one shows none.
        ShowModuleWindow(nullptr);
        if (m_currentTaskWindow)
            m_currentTaskWindow->hide();
        m_currentTaskWindow = nullptr;
        m_shownModule = m_current;
    }
    m_current->Activate();
    const ModuleDef* def = DefinitionOf(m_current);
    m_current->ShowTitle();
    if (def) {
        m_icon.SetPicture(def->GetImage().empty() ? Picture() : ImageLib::GetImage(def->GetImage()));
        m_icon.update();
        m_switch.SelectModule(def->GetModuleId());
    }
    RunPendingTask();
}

void NaloMainView::RunPendingTask()
{
    if (!m_pendingTask)
        return;
    std::unique_ptr<PendingTask> task = std::move(m_pendingTask);
    // Only when the switch went through: a cancelled one leaves the task.
    if (task->target == m_current && task->user)
        task->user->OnTask(task->taskId, task->parameter);
}

void NaloMainView::StepModule(int steps)
{
    const int id = m_switch.SelectRelative(steps);
    if (id != 0)
        DoSwitchToModule(id);
}

void NaloMainView::OnMenuCommand(int commandId)
{
    const MenuCommand* command = m_taskMenu.GetCommand(commandId);
    if (command == nullptr)
        return;
    const int owner = m_taskMenu.GetCommandModule(commandId);
    TaskUserIf* user = nullptr;
    LookUp(owner, &user);
    if (user == nullptr)
        return;
    std::string taskId = command->taskItem ? command->taskItem->GetTaskId()
        : command->menuItem                ? command->menuItem->GetTaskId()
                                           : std::string("RecentFiles");
    const std::string parameter = command->parameter;
    if (command->menuItem && command->menuItem->HasSwitch()) {
        const int value = command->menuItem->GetSwitchValue();
        UIModuleIf* target = LookUp(value == 0 ? owner : value);
        if (target && target != m_current) {
            // The task waits until the module it needs is current; a switch
            // the user cancels drops it.
            m_pendingTask = std::make_unique<PendingTask>(PendingTask{target, user, taskId, parameter});
            SwitchTo(target);
            return;
        }
    }
    user->OnTask(taskId, parameter);
}

void NaloMainView::DoShowModule(UIModuleIf* module, bool show)
{
    // The bar and the menu take the report at once: nothing here waits, so
    // no later report of the module can overtake this one.
    const ModuleDef* def = DefinitionOf(module);
    if (def == nullptr)
        return;
    m_switch.ShowModule(def->GetModuleId(), show && !def->IsInvisible());
    m_taskMenu.SetModuleEnabled(def->GetModuleId(), show);
    m_taskMenu.Retranslate();
}

void NaloMainView::DoSetInvalidCount(int moduleId, int count)
{
    m_switch.SetInvalidCount(moduleId, count);
    m_invalidCounts[moduleId] = count;
    bool allValid = true;
    for (const auto& entry : m_invalidCounts)
        if (entry.second > 0)
            allValid = false;
    if (allValid == m_allValid)
        return;
    m_allValid = allValid;
    for (UIModuleIf* module : m_uiModules)
        module->SetAllValid(allValid);
}

void NaloMainView::DoUpdateRecentFiles()
{
    if (!m_setup.recentFiles)
        return;
    m_taskMenu.UpdateRecentFiles(&m_setup.recentFiles->Files(), m_projectModuleId, RecentFilesShown, "RecentFiles");
    m_taskMenu.ApplyStates();
    if (m_menuBar)
        m_menuBar->update();
}
