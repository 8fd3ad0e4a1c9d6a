// The entity list's window: made and taken down, the calls of ListIf
// posted from the module's thread and run here on the GUI thread, and the
// update bracket that holds the drawing and the column widths back while a
// module changes many rows.
#include "shell/listwnd.h"

#include <QTableView>

#include "core/messages.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/taskdef.h"
#include "shell/listwnd_internal.h"

using listwnd::Latin1;

namespace {

using SetFormCall = Call<ListWnd::IdSetForm, ListUserIf*, const FormDef*>;
using UpdateRowCall = Call<ListWnd::IdUpdateRow, std::string, std::unique_ptr<Entity>>;
using AddRowCall = Call<ListWnd::IdAddRow, std::unique_ptr<Entity>, bool>;
using SetBookCall = Call<ListWnd::IdSetBook, const Book&>;
using RemoveRowCall = Call<ListWnd::IdRemoveRow, std::string>;
using RemoveAllRowsCall = Call<ListWnd::IdRemoveAllRows>;
using SetTaskDefCall = Call<ListWnd::IdSetTaskDef, TaskUserIf*, const TaskDef*>;
using SetContextMenuCall = Call<ListWnd::IdSetContextMenu, TaskUserIf*, const TaskGroup*>;
using EnableContextTaskCall = Call<ListWnd::IdEnableContextTask, std::string, bool>;
using RunPendingActionCall = Call<ListWnd::IdRunPendingAction, std::string>;
using SetColumnReferenceBookCall = Call<ListWnd::IdSetColumnReferenceBook, std::string, ListWnd::ValueMap>;
using SetColumnValueNamesCall = Call<ListWnd::IdSetColumnValueNames, std::string, ListWnd::ValueMap>;
using SetColumnValueListCall = Call<ListWnd::IdSetColumnValueList, std::string, std::vector<std::string>>;
using UpdateColumnHeadersCall = Call<ListWnd::IdUpdateColumnHeaders>;
using BeginUpdateCall = Call<ListWnd::IdBeginUpdate>;
using EndUpdateCall = Call<ListWnd::IdEndUpdate>;

}  // namespace

ListWnd::ListWnd() : ClosableCalls<ModuleWnd>(true, true)
{
    // The handler holds a bare pointer to the window. That holds because m_menu is a member and
    // cannot outlive it.
    m_menu.SetCommandHandler([this](int id) { OnMenuCommand(id); });
}

ListWnd::~ListWnd()
{
    // Calls still queued, and calls made while the module is told, are
    // refused: the module may be waiting in one of them right now.
    CloseCalls();
    // The rows go before the recount, so the count is taken over an empty list, and both come
    // before the module learns that the list is gone.
    ClearRows();
    CountInvalid();
    if (m_user)
        m_user->OnListDestroyed(this);
    // The table is a child widget, so Qt would delete it anyway, but only in the base destructor,
    // when the rows and headers of this class no longer exist. Deleting it here ends it while they
    // still do. m_table is a QPointer and reads null if the table has already gone, which skips
    // the block.
    if (QTableView* table = m_table.data()) {
        // The table's own end sends events; they are no longer ours.
        table->removeEventFilter(this);
        table->viewport()->removeEventFilter(this);
        // Both members are emptied before the delete, so code that runs while the table goes down
        // finds no table. The model is the table's child and goes with it, hence no delete of its
        // own.
        m_table.clear();
        m_model = nullptr;
        delete table;
    }
}

bool ListWnd::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent)
{
    return FrameWnd::Create(FrameWndParams::WithColour(params.m_colour), false, style, rect, parent);
}

// ---------------------------------------------------------------- ListIf stubs

int ListWnd::SetForm(ListUserIf* user, const FormDef* form) { return SetFormCall::Post(this, user, form); }
// Ownership of the entity moves into the message and from there, in Execute, into DoUpdateRow. The
// caller keeps nothing to use or free afterwards; AddRow works the same way.
int ListWnd::UpdateRow(const std::string& key, std::unique_ptr<Entity> entity)
{
    return UpdateRowCall::Post(this, key, std::move(entity));
}
int ListWnd::AddRow(std::unique_ptr<Entity> entity, bool report)
{
    return AddRowCall::Post(this, std::move(entity), report);
}
int ListWnd::RemoveRow(const std::string& key) { return RemoveRowCall::Post(this, key); }
// The message carries a reference to the book, not a copy, so the book must stay alive and
// unchanged until DoSetBook has finished with it. This is the one stub that goes through Invoke
// instead of Post.
int ListWnd::SetBook(const Book& book) { return SetBookCall::Invoke(this, book); }
int ListWnd::RunPendingAction(const std::string& key) { return RunPendingActionCall::Post(this, key); }
int ListWnd::SetContextMenu(TaskUserIf* user, const TaskGroup* group)
{
    return SetContextMenuCall::Post(this, user, group);
}
int ListWnd::EnableContextTask(const std::string& taskId, bool enable)
{
    return EnableContextTaskCall::Post(this, taskId, enable);
}
int ListWnd::UpdateColumnHeaders() { return UpdateColumnHeadersCall::Post(this); }
int ListWnd::RemoveAllRows() { return RemoveAllRowsCall::Post(this); }
int ListWnd::BeginUpdate() { return BeginUpdateCall::Post(this); }
int ListWnd::EndUpdate() { return EndUpdateCall::Post(this); }
int ListWnd::SetTaskDef(TaskUserIf* user, const TaskDef* tasks) { return SetTaskDefCall::Post(this, user, tasks); }
int ListWnd::SetColumnValueList(const std::string& itemId, std::vector<std::string> values)
{
    return SetColumnValueListCall::Post(this, itemId, std::move(values));
}
int ListWnd::SetColumnValueNames(const std::string& itemId, std::map<std::string, std::string> names)
{
    return SetColumnValueNamesCall::Post(this, itemId, std::move(names));
}
// Builds a map from entity key to display name: an entity with key 12 named Berlin makes a cell
// holding 12 show Berlin. The key comes from the entity's own key property, not from the book's
// index, and null entries are passed over. A null book gives an empty map, so every non-empty
// value that the form item itself cannot name then counts as a missing reference.
int ListWnd::SetColumnReferenceBook(const std::string& itemId, const Book* book)
{
    ValueMap names;
    if (book) {
        for (const auto& [key, entity] : *book)
            if (entity)
                names[entity->GetKeyProperty().GetValue()] = entity->GetDisplayName();
    }
    return SetColumnReferenceBookCall::Post(this, itemId, std::move(names));
}

// Runs each posted call on the GUI thread. Unpack hands the lambdas references to the arguments
// stored in the message, which is why entities and maps can be moved out of it. An unknown id is
// ignored.
void ListWnd::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case SetFormCall::Id:
        SetFormCall::Unpack(msg, [&](ListUserIf* user, const FormDef* form) { DoSetForm(user, form); });
        break;
    case UpdateRowCall::Id:
        UpdateRowCall::Unpack(msg,
                              [&](std::string& key, std::unique_ptr<Entity>& e) { DoUpdateRow(key, std::move(e)); });
        break;
    case AddRowCall::Id:
        AddRowCall::Unpack(msg, [&](std::unique_ptr<Entity>& e, bool report) { DoAddRow(std::move(e), report); });
        break;
    case SetBookCall::Id:
        SetBookCall::Unpack(msg, [&](const Book& book) { DoSetBook(book); });
        break;
    case RemoveRowCall::Id:
        RemoveRowCall::Unpack(msg, [&](std::string& key) { DoRemoveRow(key); });
        break;
    case RemoveAllRowsCall::Id:
        DoRemoveAllRows();
        break;
    case SetTaskDefCall::Id:
        SetTaskDefCall::Unpack(msg, [&](TaskUserIf* user, const TaskDef* tasks) {
            m_taskUser = user;
            // SetTaskDef and SetContextMenu share m_menuBuilt, so whichever first brings a
            // definition builds the menu; while the flag is set, further calls only replace the
            // task user. A null definition sets the user and leaves the menu open to be built
            // later.
            if (tasks && !m_menuBuilt) {
                m_menu.BuildContextMenuOfTaskDef(*tasks);
                m_menuBuilt = true;
            }
        });
        break;
    case SetContextMenuCall::Id:
        SetContextMenuCall::Unpack(msg, [&](TaskUserIf* user, const TaskGroup* group) {
            m_taskUser = user;
            if (group && !m_menuBuilt) {
                m_menu.BuildContextMenu(*group);
                m_menuBuilt = true;
            }
        });
        break;
    case EnableContextTaskCall::Id:
        EnableContextTaskCall::Unpack(msg, [&](std::string& id, bool enable) { m_menu.EnableTask(id, enable); });
        break;
    case RunPendingActionCall::Id:
        DoRunPendingAction();
        break;
    case SetColumnReferenceBookCall::Id:
        // ApplyValueMap drops the names if the item has no column or there is no table, so this
        // call takes effect only once both exist.
        SetColumnReferenceBookCall::Unpack(msg, [&](std::string& id, ValueMap& names) { ApplyValueMap(id, names); });
        break;
    case SetColumnValueNamesCall::Id:
        SetColumnValueNamesCall::Unpack(msg,
                                        [&](std::string& id, ValueMap& names) { SetValueNames(id, std::move(names)); });
        break;
    case SetColumnValueListCall::Id:
        // Each value is mapped to itself, which makes the list a set of accepted values. With A
        // and B in the list, a cell holding A shows A as the item translates it, while C shows the
        // not-found text and makes its row invalid. An empty value stays blank and is not counted
        // as missing.
        SetColumnValueListCall::Unpack(msg, [&](std::string& id, std::vector<std::string>& values) {
            ValueMap map;
            for (const std::string& v : values)
                map[v] = v;
            ApplyValueMap(id, map);
        });
        break;
    case UpdateColumnHeadersCall::Id:
        if (m_form && m_table) {
            for (const FormItem& item : *m_form) {
                const int column = ColumnOf(item.Id);
                // ColumnOf is negative for an item without a column, and the cast would turn that
                // into a huge index. Variants of a field share a column, so the last of them in
                // the form names the header.
                if (column >= 0)
                    m_headers[static_cast<size_t>(column)] = Latin1(item.Name.ToString());
            }
            // With no columns the range would run from 0 to -1, which is not a valid section
            // range.
            if (ColumnCount() > 0)
                emit m_model->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
            // Needs m_form, which the check above guarantees. It also sorts the rows and fits the
            // columns again, since new texts can change both.
            RetranslateCells();
        }
        break;
    case BeginUpdateCall::Id:
        DoBeginUpdate();
        break;
    case EndUpdateCall::Id:
        DoEndUpdate();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- update bracket and size

void ListWnd::DoBeginUpdate()
{
    // Brackets do not nest: after two begins the first end closes the bracket, and the second end
    // does nothing.
    if (m_updating)
        return;
    if (isVisible()) {
        setUpdatesEnabled(false);
        // Remembers that drawing was switched off here, so the end undoes just that, even if the
        // window was shown or hidden in between.
        m_redrawOff = true;
    }
    m_updating = true;
}

void ListWnd::DoEndUpdate()
{
    if (!m_updating)
        return;
    // The widths are settled while drawing is still off, so the repaint below shows rows and
    // widths together in one step.
    FitColumns();
    if (m_redrawOff) {
        setUpdatesEnabled(true);
        repaint();
        m_redrawOff = false;
    }
    m_updating = false;
}

void ListWnd::resizeEvent(QResizeEvent* event)
{
    ModuleWnd::resizeEvent(event);
    m_aligner.Layout();
}
