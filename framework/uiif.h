// What modules see of the windows, and what windows see of modules.
//
// Modules never see a window class: the main view, task panes, form windows
// and entity lists are reached only through these interfaces, whose window
// implementations turn each call into a message for the GUI thread.  The
// module-side interfaces (UIModuleIf, TaskUserIf, FormUserIf, ListUserIf)
// are implemented by UIModuleThread, whose stubs turn each call into a
// message for the module's own thread.  Every operation returns the hand-over
// result: 0, or 1 when the call could not be delivered.
//
// Records handed over with std::unique_ptr change owner with the call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/formitem.h"
#include "framework/msgboxflags.h"

class Book;
class Entity;
class Property;
class FormDef;
class ModuleDef;
class TaskDef;
class TaskGroup;
class ZuvoConsoleIf;
class LogIf;
class InfoIf;
class XmlViewIf;

class UIModuleIf;
class TaskUserIf;
class FormUserIf;
class ListUserIf;

using InvalidCountMap = std::map<std::string, int>;  // form id -> invalid items

// One task pane.
class TaskIf {
public:
    virtual ~TaskIf() = default;
    virtual int SetTasks(TaskUserIf* user, const TaskDef* tasks) = 0;
    virtual int UpdateLayout() = 0;
    // Row "Name", "Help", "Example" or "FormatHelp" of the Details group.
    virtual int SetDetail(const std::string& taskId, const MLString& text, bool enable) = 0;
    virtual int EnableTask(const std::string& taskId, bool enable) = 0;
    virtual int SetValidState(FormItem::EValideState state) = 0;
    virtual int SetInvalidCounts(InvalidCountMap counts) = 0;
    // Waits: the definition given to SetTasks (null before). Panes that
    // cannot tell answer 1.
    virtual int GetTaskDef(const TaskDef*& out)
    {
        out = nullptr;
        return 1;
    }
};

// One entity list.
class ListIf {
public:
    virtual ~ListIf() = default;
    virtual int SetForm(ListUserIf* user, const FormDef* form) = 0;
    // Replaces the row of that key (appends one when the key has none).
    virtual int UpdateRow(const std::string& key, std::unique_ptr<Entity> entity) = 0;
    virtual int AddRow(std::unique_ptr<Entity> entity, bool select) = 0;
    // Deletes the row, then reports an empty selection.
    virtual int RemoveRow(const std::string& key) = 0;
    // Waits until the list has rebuilt its rows from the book.
    virtual int SetBook(const Book& book) = 0;
    virtual int RunPendingAction(const std::string& key) = 0;
    virtual int SetContextMenu(TaskUserIf* user, const TaskGroup* group) = 0;
    virtual int EnableContextTask(const std::string& taskId, bool enable) = 0;
    virtual int UpdateColumnHeaders() = 0;

    // Lists that do not offer one of these answer 1.
    // Deletes every row, then reports an empty selection (nothing on an
    // empty list).
    virtual int RemoveAllRows() { return 1; }
    // Between the two, row changes neither redraw nor fit the columns.
    virtual int BeginUpdate() { return 1; }
    virtual int EndUpdate() { return 1; }
    // The context menu from the context entries of every group.
    virtual int SetTaskDef(TaskUserIf*, const TaskDef*) { return 1; }
    // What the column of an item shows for a stored value: the value itself
    // for each allowed one, a name per value, or the display name of the
    // entity of that key in the book (read during the call: the caller may
    // change the book as soon as it returns).
    virtual int SetColumnValueList(const std::string&, std::vector<std::string>) { return 1; }
    virtual int SetColumnValueNames(const std::string&, std::map<std::string, std::string>) { return 1; }
    virtual int SetColumnReferenceBook(const std::string&, const Book*) { return 1; }
};

// One form window, its operations in the order of their message ids.  The
// per-item operations name an item by Id; an Id the form lacks changes
// nothing.  Those with a default body are refused (1) by a form that does
// not offer them.
class FormIf {
public:
    using ChoiceMap = std::map<std::string, std::string>;  // value or menu path -> text

    virtual ~FormIf() = default;
    virtual int SetForm(FormUserIf* user, const FormDef* form) = 0;
    virtual int SetConsole(ZuvoConsoleIf*) { return 1; }
    virtual int SetEntity(std::unique_ptr<Entity> entity, bool notify) = 0;
    virtual int NotifyChange(const std::string&) { return 1; }
    // Waits: writes the shown values and presence into the entity.
    virtual int GetEntity(Entity& entity) = 0;
    virtual int SetTaskUser(TaskUserIf* user) = 0;
    virtual int UpdateLayout() = 0;
    virtual int FocusFirstItem() = 0;
    virtual int SetItemProperty(const std::string&, const Property&) { return 1; }
    virtual int SetItemNumber(const std::string&, double, int) { return 1; }
    virtual int SetItemInt(const std::string&, int) { return 1; }
    virtual int SetItemText(const std::string&, const std::string&) { return 1; }
    virtual int SetItemSelection(const std::string&, std::unique_ptr<ChoiceMap>, const std::string&) { return 1; }
    virtual int SetItemList(const std::string&, std::unique_ptr<std::vector<std::string>>, const std::string&)
    {
        return 1;
    }
    // Null: the item's own Format again.
    virtual int SetItemFormat(const std::string&, std::unique_ptr<std::string>) { return 1; }
    virtual int SetItemRange(const std::string&, const std::string&, const std::string&, const std::string&)
    {
        return 1;
    }
    virtual int SetItemChoices(const std::string&, std::unique_ptr<ChoiceMap>) { return 1; }
    virtual int EnableItem(const std::string&, bool) { return 1; }
    virtual int ShowItem(const std::string&, bool) { return 1; }
    virtual int SelectVariant(const std::string&, const std::string&) { return 1; }
    virtual int SetItemPresent(const std::string&, bool) { return 1; }
    virtual int LockRedraw(bool) { return 1; }
    virtual int SetGroupImageSuffix(const std::string&, const std::string&) { return 1; }
    // Waits: visible is set when the item is shown.
    virtual int IsItemVisible(const std::string&, bool&) { return 1; }
};

// The main view.
class UserInterfaceIf {
public:
    // Message ids of the view's calls (189 to 240 with the view's callbacks).
    enum MsgId {
        IdModuleReady = 189,
        IdApplyConnectDelays = 190,
        IdRedraw = 192,
        IdCreateFormWnd = 194,
        IdShowForm = 195,
        IdCreateTaskWnd = 197,
        IdShowTasks = 198,
        IdCreateListWnd = 200,
        IdShowList = 201,
        IdCreateXmlViewWnd = 203,
        IdShowXmlView = 204,
        IdCreateLogWindow = 206,
        IdShowLog = 207,
        IdFileOpenDialog = 209,
        IdFileSaveDialog = 210,
        IdEditValueDialog = 211,
        IdSetTitle = 213,
        IdSetDocument = 214,
        IdShellOpen = 215,
        IdUpdateRecentFiles = 217,
        IdEnableMenuTask = 218,
        IdCheckMenuTask = 219,
        IdShowAbout = 221,
        IdShowOptions = 223,
        IdMessageBox = 225,
        IdMessageBoxWithCaption = 226,
        IdPostMessageBox = 227,
        IdGetInfoBar = 229,
        IdActivateModule = 230,
        IdSelectModuleIcon = 231,
        IdSwitchToModule = 232,
        IdShowModule = 233,
        IdSetInvalidCount = 234,
        IdBeginWaitCursor = 236,
        IdEndWaitCursor = 237,
    };
    virtual ~UserInterfaceIf() = default;
    // Posted unless marked "sent"; a sent call returns its window or answer
    // through the reference.
    virtual int ModuleReady(UIModuleIf* module) = 0;
    virtual int ApplyConnectDelays(ZuvoConsoleIf* console) = 0;
    virtual int Redraw() = 0;
    virtual int CreateFormWnd(FormIf*& out, ZuvoConsoleIf* console) = 0;  // sent
    virtual int ShowForm(FormIf* form) = 0;
    virtual int CreateTaskWnd(TaskIf*& out) = 0;  // sent
    virtual int ShowTasks(int moduleId, TaskIf* tasks) = 0;
    virtual int CreateListWnd(ListIf*& out) = 0;  // sent
    virtual int ShowList(ListIf* list) = 0;
    virtual int CreateLogWindow(LogIf*& out) = 0;  // sent
    virtual int ShowLog(int unused, LogIf* log) = 0;
    virtual int CreateXmlViewWnd(XmlViewIf*& out) = 0;  // sent
    virtual int ShowXmlView(int unused, XmlViewIf* view) = 0;
    // Sent: ok tells whether the user chose a file; path is the initial
    // file name in and the chosen full path out.
    virtual int FileOpenDialog(const std::string& defaultExtension, const MLString& filter, bool& ok, std::string& path)
        = 0;
    virtual int FileSaveDialog(const std::string& defaultExtension, const MLString& filter, bool& ok, std::string& path)
        = 0;
    // Sent: value is the initial text in and the confirmed text out.
    virtual int EditValueDialog(bool& ok, long long minimum, long long maximum, std::string& value) = 0;
    virtual int UpdateRecentFiles() = 0;
    virtual int EnableMenuTask(const std::string& taskId, bool enable) = 0;
    virtual int CheckMenuTask(const std::string& taskId, bool check) = 0;
    virtual int ShowAbout() = 0;
    virtual int ShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser) = 0;
    // Sent: the button pressed comes back in result.
    virtual int MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags, int& result)
        = 0;
    virtual int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) = 0;
    // Sent: the same box with the first "%s" of its text replaced by insert
    // as it stands (a file's path, say). A view that cannot show it shows
    // the box without it.
    virtual int MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags,
                                     int defaultAnswer, int& result)
    {
        (void)insert;
        return MessageBox(key, flags, defaultAnswer, result);
    }
    virtual int PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer) = 0;
    virtual int SetTitle(const MLString& title, const MLString& subtitle) = 0;
    virtual int SetDocument(const std::string& path, const std::string& title, bool addToRecentFiles) = 0;
    virtual int GetInfoBar(InfoIf*& out) = 0;  // sent
    virtual int ActivateModule(UIModuleIf* module) = 0;
    virtual int ShowModule(UIModuleIf* module, bool show) = 0;
    virtual int SelectModuleIcon(int moduleId) = 0;
    virtual int SwitchToModule(int moduleId) = 0;
    virtual int SetInvalidCount(int moduleId, int count) = 0;
    virtual int BeginWaitCursor() = 0;
    virtual int EndWaitCursor() = 0;
    // A file or web address opened by the desktop.
    virtual int ShellOpen(const std::string& pathOrAddress) = 0;
};

// A module with a user interface, as the main view sees it.
class UIModuleIf {
public:
    enum MsgId {
        IdInit = 143,
        IdShowTitle = 144,
        IdActivate = 154,
        IdDeactivate = 155,
        IdStarted = 157,
        IdSetAllValid = 158,
    };
    virtual ~UIModuleIf() = default;
    virtual int Init(const ModuleDef* definition, UserInterfaceIf* view) = 0;
    virtual int Activate() = 0;
    virtual int Deactivate() = 0;
    virtual int ShowTitle() = 0;
    virtual int OnStarted() = 0;
    virtual int SetAllValid(bool allValid) = 0;
};

class TaskUserIf {
public:
    enum MsgId { IdTaskWindowDestroyed = 149 };
    virtual ~TaskUserIf() = default;
    virtual int OnTask(const std::string& taskId, const std::string& parameter) = 0;
    // Sent: the module forgets the window before it is gone.
    virtual int OnTaskWindowDestroyed(TaskIf* window) = 0;
};

class FormUserIf {
public:
    enum MsgId {
        IdItemFocused = 145,
        IdEntityChanged = 146,
        IdValidateState = 147,
        IdFormDestroyed = 148,
        IdInvalidCountChanged = 153,
    };
    virtual ~FormUserIf() = default;
    virtual int OnItemFocused(const FormItem* item) = 0;
    virtual int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) = 0;
    virtual int OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                                const FormItem* item)
        = 0;
    virtual int OnInvalidCountChanged(FormIf* form, int count) = 0;
    virtual int OnFormDestroyed(FormIf* form) = 0;
};

class ListUserIf {
public:
    enum MsgId {
        IdListDestroyed = 150,
        IdSelectionChanged = 151,
        IdListInvalidCountChanged = 152,
    };
    virtual ~ListUserIf() = default;
    virtual int OnSelectionChanged(const std::string& key) = 0;
    virtual int OnListDestroyed(ListIf* list) = 0;
    virtual int OnInvalidCountChanged(ListIf* list, int count) = 0;
};
