// The main view's end of UserInterfaceIf and of the switch bar's and the
// quit request's calls: the stubs any thread calls, each posting or invoking
// one call, and their dispatch on the GUI thread.
#include <QApplication>

#include "shell/mainview.h"

// ---------------------------------------------------------------- stubs

int NaloMainView::ModuleReady(UIModuleIf* module) { return ModuleReadyCall::Post(this, module); }
// Posted calls carry their arguments by value, as the Call aliases in the header declare. For a
// pointer only the address is copied, so the object behind it has to live until the GUI thread has
// run the call.
int NaloMainView::ApplyConnectDelays(ZuvoConsoleIf* console) { return ApplyConnectDelaysCall::Post(this, console); }
int NaloMainView::Redraw() { return RedrawCall::Post(this); }
int NaloMainView::CreateFormWnd(FormIf*& out, ZuvoConsoleIf* console)
{
    // Cleared before the call goes out, so a call that is refused or makes no window leaves the
    // caller with null and not with a stale pointer.
    out = nullptr;
    // Invoked and not posted because the call type holds a reference to the caller's out: that
    // variable must still exist when the GUI thread writes the new interface into it.
    return CreateFormWndCall::Invoke(this, out, console);
}
int NaloMainView::ShowForm(FormIf* form) { return ShowFormCall::Post(this, form); }
int NaloMainView::CreateTaskWnd(TaskIf*& out)
{
    out = nullptr;
    return CreateTaskWndCall::Invoke(this, out);
}
int NaloMainView::ShowTasks(int moduleId, TaskIf* tasks) { return ShowTasksCall::Post(this, moduleId, tasks); }
int NaloMainView::CreateListWnd(ListIf*& out)
{
    out = nullptr;
    return CreateListWndCall::Invoke(this, out);
}
int NaloMainView::ShowList(ListIf* list) { return ShowListCall::Post(this, list); }
int NaloMainView::CreateLogWindow(LogIf*& out)
{
    out = nullptr;
    return CreateLogWindowCall::Invoke(this, out);
}
int NaloMainView::ShowLog(int unused, LogIf* log) { return ShowLogCall::Post(this, unused, log); }
int NaloMainView::CreateXmlViewWnd(XmlViewIf*& out)
{
    out = nullptr;
    return CreateXmlViewWndCall::Invoke(this, out);
}
int NaloMainView::ShowXmlView(int unused, XmlViewIf* view) { return ShowXmlViewCall::Post(this, unused, view); }
int NaloMainView::FileOpenDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                                 std::string& path)
{
    // A call that never reaches the dialog thus reads as a cancelled one. path is not reset, so
    // callers must test ok and not whether path is empty.
    ok = false;
    return FileOpenDialogCall::Invoke(this, defaultExtension, filter, ok, path);
}
int NaloMainView::FileSaveDialog(const std::string& defaultExtension, const MLString& filter, bool& ok,
                                 std::string& path)
{
    ok = false;
    return FileSaveDialogCall::Invoke(this, defaultExtension, filter, ok, path);
}
int NaloMainView::EditValueDialog(bool& ok, long long minimum, long long maximum, std::string& value)
{
    // Only ok tells whether a value was entered; value goes in with the caller's text and is left
    // as it was if the call does not run.
    ok = false;
    return EditValueDialogCall::Invoke(this, ok, minimum, maximum, value);
}
int NaloMainView::UpdateRecentFiles() { return UpdateRecentFilesCall::Post(this); }
int NaloMainView::EnableMenuTask(const std::string& taskId, bool enable)
{
    // The caller passes a reference, but the call type declares std::string, so the message keeps
    // its own copy and the caller's string may go as soon as this returns.
    return EnableMenuTaskCall::Post(this, taskId, enable);
}
int NaloMainView::CheckMenuTask(const std::string& taskId, bool check)
{
    return CheckMenuTaskCall::Post(this, taskId, check);
}
int NaloMainView::ShowAbout() { return ShowAboutCall::Post(this); }
int NaloMainView::ShowOptions(ZuvoConsoleIf* console, int onlyAtFirstStart, TaskUserIf* taskUser)
{
    return ShowOptionsCall::Post(this, console, onlyAtFirstStart, taskUser);
}
int NaloMainView::MessageBoxWithCaption(const std::string& key, const std::string& okKey, unsigned flags, int& result)
{
    // This form has no default answer to fall back on, so 0 stands for a box that gave no answer.
    result = 0;
    return MessageBoxWithCaptionCall::Invoke(this, key, okKey, flags, result);
}
int NaloMainView::MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result)
{
    // Set first so that a box which is never run still answers with the caller's default instead
    // of an undefined value.
    result = defaultAnswer;
    // Shares one call with MessageBoxWithInsert; the empty insert means there is no text to
    // replace. The temporary string is bound by reference and lives until Invoke returns, which is
    // why this call must not be posted.
    return MessageBoxCall::Invoke(this, key, std::string(), flags, defaultAnswer, result);
}
int NaloMainView::MessageBoxWithInsert(const std::string& key, const std::string& insert, unsigned flags,
                                       int defaultAnswer, int& result)
{
    result = defaultAnswer;
    return MessageBoxCall::Invoke(this, key, insert, flags, defaultAnswer, result);
}
int NaloMainView::PostMessageBox(const std::string& key, unsigned flags, int defaultAnswer)
{
    // There is no result parameter, so the button pressed is not reported back; a caller that
    // needs the answer has to use MessageBox.
    return PostMessageBoxCall::Post(this, key, flags, defaultAnswer);
}
int NaloMainView::SetTitle(const MLString& title, const MLString& subtitle)
{
    return SetTitleCall::Post(this, title, subtitle);
}
int NaloMainView::SetDocument(const std::string& path, const std::string& title, bool addToRecentFiles)
{
    // Path and title are both copied into the message, so they describe the document as it was at
    // the time of the call, even if the module changes its own strings afterwards.
    return SetDocumentCall::Post(this, path, title, addToRecentFiles);
}
int NaloMainView::GetInfoBar(InfoIf*& out)
{
    out = nullptr;
    return GetInfoBarCall::Invoke(this, out);
}
int NaloMainView::ActivateModule(UIModuleIf* module) { return ActivateModuleCall::Post(this, module); }
int NaloMainView::ShowModule(UIModuleIf* module, bool show) { return ShowModuleCall::Post(this, module, show); }
int NaloMainView::SelectModuleIcon(int moduleId) { return SelectModuleIconCall::Post(this, moduleId); }
int NaloMainView::SwitchToModule(int moduleId) { return SwitchToModuleCall::Post(this, moduleId); }
int NaloMainView::SetInvalidCount(int moduleId, int count) { return SetInvalidCountCall::Post(this, moduleId, count); }
// Each begin needs exactly one matching EndWaitCursor, on failure paths too, because the GUI
// thread counts the pairs and keeps the cursor until the count is back at 0.
int NaloMainView::BeginWaitCursor() { return BeginWaitCursorCall::Post(this); }
int NaloMainView::EndWaitCursor() { return EndWaitCursorCall::Post(this); }
int NaloMainView::ShellOpen(const std::string& pathOrAddress) { return ShellOpenCall::Post(this, pathOrAddress); }
// Has its own message id, but ends in the same DoSwitchToModule as SwitchToModule, so a click and
// a module's request behave alike.
int NaloMainView::OnModuleClicked(int moduleId) { return OnModuleClickedCall::Post(this, moduleId); }
void NaloMainView::OnQuitGranted() { OnQuitGrantedCall::Post(this); }

// ---------------------------------------------------------------- dispatch

void NaloMainView::Execute(MsgBase* msg)
{
    // Each case must unpack with the call type whose Id it tests, and the lambda's parameters must
    // fit that type's argument list: reference arguments lead back to the invoking caller's
    // variables, value arguments to the message's own copies.
    switch (msg->GetId()) {
    case ModuleReadyCall::Id:
        ModuleReadyCall::Unpack(msg, [&](UIModuleIf* m) { DoModuleReady(m); });
        break;
    case ApplyConnectDelaysCall::Id:
        ApplyConnectDelaysCall::Unpack(msg, [&](ZuvoConsoleIf* c) { DoApplyConnectDelays(c); });
        break;
    case RedrawCall::Id:
        return DoRedraw();
    case CreateFormWndCall::Id:
        // out is the variable of the CreateFormWnd caller itself, so what DoCreateFormWnd assigns
        // is the result; nothing else is sent back.
        CreateFormWndCall::Unpack(msg, [&](FormIf*& out, ZuvoConsoleIf*) { DoCreateFormWnd(out); });
        break;
    case ShowFormCall::Id:
        // The window is looked up by the interface's address, taken as const void*. The key given
        // when the window was added must come from the same interface type, since another base of
        // the same object can have a different address.
        ShowFormCall::Unpack(msg, [&](FormIf* f) { ShowModuleWindow(f); });
        break;
    case CreateTaskWndCall::Id:
        CreateTaskWndCall::Unpack(msg, [&](TaskIf*& out) { DoCreateTaskWnd(out); });
        break;
    case ShowTasksCall::Id:
        // Task panes do not take the ShowModuleWindow path of forms, lists, logs and XML views:
        // the module id goes along, so DoShowTasks knows whose tasks they are.
        ShowTasksCall::Unpack(msg, [&](int id, TaskIf* t) { DoShowTasks(id, t); });
        break;
    case CreateListWndCall::Id:
        CreateListWndCall::Unpack(msg, [&](ListIf*& out) { DoCreateListWnd(out); });
        break;
    case ShowListCall::Id:
        ShowListCall::Unpack(msg, [&](ListIf* l) { ShowModuleWindow(l); });
        break;
    case CreateLogWindowCall::Id:
        CreateLogWindowCall::Unpack(msg, [&](LogIf*& out) { DoCreateLogWindow(out); });
        break;
    case ShowLogCall::Id:
        ShowLogCall::Unpack(msg, [&](int, LogIf* l) { ShowModuleWindow(l); });
        break;
    case CreateXmlViewWndCall::Id:
        CreateXmlViewWndCall::Unpack(msg, [&](XmlViewIf*& out) { DoCreateXmlViewWnd(out); });
        break;
    case ShowXmlViewCall::Id:
        ShowXmlViewCall::Unpack(msg, [&](int, XmlViewIf* v) { ShowModuleWindow(v); });
        break;
    case FileOpenDialogCall::Id:
        FileOpenDialogCall::Unpack(msg,
                                   [&](const std::string& ext, const MLString& filter, bool& ok, std::string& path) {
                                       // Open and save share DoFileDialog; the first argument is
                                       // false for open and true for save.
                                       DoFileDialog(false, ext, filter, ok, path);
                                   });
        break;
    case FileSaveDialogCall::Id:
        FileSaveDialogCall::Unpack(msg,
                                   [&](const std::string& ext, const MLString& filter, bool& ok, std::string& path) {
                                       DoFileDialog(true, ext, filter, ok, path);
                                   });
        break;
    case EditValueDialogCall::Id:
        EditValueDialogCall::Unpack(
            msg, [&](bool& ok, long long lo, long long hi, std::string& value) { DoEditValue(ok, lo, hi, value); });
        break;
    case SetTitleCall::Id:
        SetTitleCall::Unpack(msg, [&](MLString& t, MLString& s) { DoSetTitle(t, s); });
        break;
    case SetDocumentCall::Id:
        SetDocumentCall::Unpack(
            msg, [&](std::string& path, std::string& title, bool add) { DoSetDocument(path, title, add); });
        break;
    case ShellOpenCall::Id:
        ShellOpenCall::Unpack(msg, [&](std::string& path) { DoShellOpen(path); });
        break;
    case UpdateRecentFilesCall::Id:
        return DoUpdateRecentFiles();
    case EnableMenuTaskCall::Id:
        EnableMenuTaskCall::Unpack(msg, [&](std::string& id, bool on) {
            // The state is changed first and ApplyStates called after it, so that what is applied
            // already includes this change. CheckMenuTask keeps the same order.
            m_taskMenu.EnableTask(id, on);
            m_taskMenu.ApplyStates();
        });
        break;
    case CheckMenuTaskCall::Id:
        CheckMenuTaskCall::Unpack(msg, [&](std::string& id, bool on) {
            m_taskMenu.CheckTask(id, on);
            m_taskMenu.ApplyStates();
        });
        break;
    case ShowAboutCall::Id:
        // The callback is optional in MainViewSetup, and calling an empty std::function would
        // throw.
        if (m_setup.showAbout)
            m_setup.showAbout();
        return;
    case ShowOptionsCall::Id:
        ShowOptionsCall::Unpack(msg,
                                [&](ZuvoConsoleIf* c, int first, TaskUserIf* user) { DoShowOptions(c, first, user); });
        break;
    case MessageBoxWithCaptionCall::Id:
        MessageBoxWithCaptionCall::Unpack(msg,
                                          [&](const std::string& key, const std::string& button, unsigned flags,
                                              int& result) { result = DoMessageBoxWithCaption(key, button, flags); });
        break;
    case MessageBoxCall::Id:
        // The insert travels second in the message but is the last parameter of DoMessageBox, so
        // the order changes here. The answer is written straight into the caller's result.
        MessageBoxCall::Unpack(msg,
                               [&](const std::string& key, const std::string& insert, unsigned flags, int def,
                                   int& result) { result = DoMessageBox(key, flags, def, insert); });
        break;
    case PostMessageBoxCall::Id:
        PostMessageBoxCall::Unpack(msg, [&](std::string& key, unsigned flags, int def) {
            // Tested when the call runs, not when it is posted, so a box still queued when closing
            // begins is dropped. That is possible only because nobody waits for its answer; the
            // invoked boxes go on to their handlers, which have to produce one.
            if (!m_closing)
                DoMessageBox(key, flags, def);
        });
        break;
    case GetInfoBarCall::Id:
        // Hands out the address of a member of the view: the caller does not own it and must not
        // use it once the view is gone.
        GetInfoBarCall::Unpack(msg, [&](InfoIf*& out) { out = &m_info; });
        break;
    case ActivateModuleCall::Id:
        ActivateModuleCall::Unpack(msg, [&](UIModuleIf* m) { DoActivateModule(m); });
        break;
    case SelectModuleIconCall::Id:
        // Only the switch bar is told; the current module stays as it is, unlike with
        // SwitchToModule, which goes through DoSwitchToModule.
        SelectModuleIconCall::Unpack(msg, [&](int id) { m_switch.SelectModule(id); });
        break;
    case SwitchToModuleCall::Id:
        SwitchToModuleCall::Unpack(msg, [&](int id) { DoSwitchToModule(id); });
        break;
    case OnModuleClickedCall::Id:
        OnModuleClickedCall::Unpack(msg, [&](int id) { DoSwitchToModule(id); });
        break;
    case ShowModuleCall::Id:
        ShowModuleCall::Unpack(msg, [&](UIModuleIf* m, bool show) { DoShowModule(m, show); });
        break;
    case SetInvalidCountCall::Id:
        SetInvalidCountCall::Unpack(msg, [&](int id, int count) { DoSetInvalidCount(id, count); });
        break;
    // Qt stacks override cursors, so only the outermost pair sets and restores one. Begin, begin,
    // end, end takes the count 0, 1, 2, 1, 0: the cursor is set on the first step and restored on
    // the last.
    case BeginWaitCursorCall::Id:
        // The project module waits for its modules between the pair (their
        // shares, a new project): every such wait shows the wait cursor,
        // one within another too.
        if (m_waitCursors++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    case EndWaitCursorCall::Id:
        // The test for > 0 comes first and stops the decrement, so an end without a begin changes
        // nothing. Without it the count would fall to -1, and the next begin would find -1 instead
        // of 0 and show no wait cursor.
        if (m_waitCursors > 0 && --m_waitCursors == 0)
            QApplication::restoreOverrideCursor();
        return;
    case OnQuitGrantedCall::Id:
        return DoQuitGranted();
    // An invoked call that ended up here would leave its caller with the values the stub set
    // beforehand, such as a null window or ok = false.
    default:
        return;  // unknown ids: nothing
    }
}
