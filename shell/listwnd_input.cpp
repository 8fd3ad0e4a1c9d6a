// The entity list's selection and what the user does in it: the mouse and
// the keys (Home and End, Enter, Delete, Shift+F10), the tool tip of a cut
// cell, the context menu, and the tasks a double-click, Enter, Delete or the
// menu asks for, run once the module has brought its task states up to
// date.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QToolTip>

#include "framework/formdef.h"
#include "framework/taskdef.h"
#include "shell/listwnd.h"
#include "shell/listwnd_internal.h"

using listwnd::Latin1;

std::string ListWnd::SelectedKey() const
{
    if (!m_table || !m_table->selectionModel())
        return std::string();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::string();
    const int row = rows.first().row();
    return row >= 0 && row < RowCount() ? std::string(m_rows[static_cast<size_t>(row)].Key()) : std::string();
}

void ListWnd::showEvent(QShowEvent* event)
{
    ModuleWnd::showEvent(event);
    if (!m_table)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->isVisible() && focus->window() != window())
        return;  // a dialog or another window has the keys
    m_table->setFocus(Qt::OtherFocusReason);
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        m_table->scrollTo(current);
}

void ListWnd::SelectRow(int row)
{
    if (!m_table)
        return;
    if (row < 0 || row >= RowCount()) {
        m_table->clearSelection();
        return;
    }
    m_table->selectRow(row);
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::Current);
}

void ListWnd::ReportSelection()
{
    if (m_user)
        m_user->OnSelectionChanged(SelectedKey());
}

bool ListWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_table || (watched != m_table && watched != m_table->viewport()))
        return ModuleWnd::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (watched == m_table->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ReportSelection();
        break;
    case QEvent::KeyPress:
        if (watched == m_table && OnListKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        if (watched == m_table)
            ReportSelection();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == m_table->viewport() && !SelectedKey().empty()) {
            m_doubleClickPending = true;
            ReportSelection();
        }
        return true;
    case QEvent::ContextMenu: {
        // The Menu key (and Shift+F10) opens the menu at the selected row,
        // the mouse where it points.
        auto* menu = static_cast<QContextMenuEvent*>(event);
        m_contextAt.reset();
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            const int row = FindRow(SelectedKey());
            const QRect cell = row >= 0 ? m_table->visualRect(m_table->model()->index(row, 0)) : QRect();
            m_contextAt = m_table->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0));
        }
        m_contextPending = true;
        ReportSelection();
        return true;
    }
    case QEvent::ToolTip:
        if (watched == m_table->viewport()) {
            auto* tip = static_cast<QHelpEvent*>(event);
            const QString text = QString::fromLatin1(CutCellTextAt(tip->pos()));
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(tip->globalPos(), text, m_table->viewport());
            return true;
        }
        break;
    default:
        break;
    }
    return ModuleWnd::eventFilter(watched, event);
}

bool ListWnd::OnListKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first or the last row, not the first or last column of this one.
        if (modifiers != Qt::NoModifier || RowCount() == 0)
            return false;
        SelectRow(key->key() == Qt::Key_Home ? 0 : RowCount() - 1);
        m_table->scrollTo(m_table->currentIndex());
        return true;  // the release reports the selection
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier || key->isAutoRepeat())
            return false;
        // As a double-click: the default (edit) task once the module's
        // states are up to date.
        if (!SelectedKey().empty()) {
            m_doubleClickPending = true;
            ReportSelection();
        }
        return true;
    case Qt::Key_Delete:
        if (modifiers != Qt::NoModifier || key->isAutoRepeat())
            return false;
        if (!SelectedKey().empty()) {
            m_deletePending = true;
            ReportSelection();
        }
        return true;
    case Qt::Key_F10:
        if (modifiers != Qt::ShiftModifier)
            return false;
        {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), modifiers);
            QCoreApplication::sendEvent(m_table, &menu);
        }
        return true;
    default:
        return false;
    }
}

std::string ListWnd::DeleteTask() const
{
    const std::string own = m_form ? "Delete" + m_form->Id : std::string();
    std::string first;
    for (const auto& [id, command] : m_menu.GetCommands()) {
        if (!command.taskItem || command.taskItem->TaskId.rfind("Delete", 0) != 0)
            continue;
        if (command.taskItem->TaskId == own)
            return own;
        if (first.empty())
            first = command.taskItem->TaskId;
    }
    return first;
}

std::string ListWnd::CutCellTextAt(const QPoint& viewportPos) const
{
    if (!m_table)
        return std::string();
    const QModelIndex index = m_table->indexAt(viewportPos);
    if (!index.isValid())
        return std::string();
    const std::string text(Row(index.row()).Cell(static_cast<size_t>(index.column())));
    if (text.empty())
        return std::string();
    // The room the cell gives its text: less the icon of the first column
    // and the margins the style keeps.
    QRect room = m_table->visualRect(index);
    if (!qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull())
        room.setLeft(room.left() + m_table->iconSize().width() + 4);
    const int needed = QFontMetrics(m_table->font()).horizontalAdvance(Latin1(text)) + 8;
    return needed > room.width() ? text : std::string();
}

void ListWnd::DoRunPendingAction()
{
    if (m_doubleClickPending) {
        m_doubleClickPending = false;
        const std::string task = m_menu.GetDefaultTask();
        if (m_taskUser && !task.empty() && m_menu.IsTaskEnabled(task))
            m_taskUser->OnTask(task, std::string());
    }
    if (m_deletePending) {
        // The module's delete task asks its question itself.
        m_deletePending = false;
        const std::string task = DeleteTask();
        if (m_taskUser && !task.empty() && m_menu.IsTaskEnabled(task))
            m_taskUser->OnTask(task, std::string());
    }
    if (m_contextPending) {
        m_contextPending = false;
        const QPoint at = m_contextAt.value_or(QCursor::pos());
        m_contextAt.reset();
        if (m_menuBuilt)
            m_menu.Track(at);
    }
}

void ListWnd::OnMenuCommand(int id)
{
    if (id < CTaskMenu::ContextRoutedFirst || id > CTaskMenu::ContextRoutedLast)
        return;
    const TaskItem* item = m_menu.GetCommandTaskItem(id);
    if (item && m_taskUser)
        m_taskUser->OnTask(item->TaskId, std::string());
}
