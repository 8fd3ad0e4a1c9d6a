// Recording fakes of the window interfaces (framework/uiif.h): module tests
// run without a display and read back, in call order, what the module asked
// of its windows. FakeView creates the other fakes, answers message boxes
// from a queue (2 when it is empty) and signals ModuleReady.
#pragma once

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/uiif.h"

// Records every window call in one log, in call order.
class Recorder {
public:
    // Appends one line under the lock, so a module's thread may log while the test's thread takes
    // the lines.
    void Log(const std::string& line)
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.push_back(line);
    }
    // Hands over the lines gathered so far and leaves the log empty, so two calls split the log
    // between them: a line is returned once, and a second call with nothing logged meanwhile gives
    // an empty vector.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    // Searches the lines passed in, not the recorder's own, so a test takes the log once and can
    // then ask about several lines. The whole line must match: "Task.SetDetail X on" is not found
    // by "Task.SetDetail X".
    bool Has(const std::vector<std::string>& log, const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Stands in for the task pane. It keeps the state a test asks for later (detail texts, valid
// state) beside the log; calls that just return 0 leave no trace.
class FakeTask : public TaskIf {
public:
    explicit FakeTask(Recorder& r) : rec(r) { }
    // The comma operator logs first and then yields 0, the result of the call; the other one-line
    // fakes do the same.
    int SetTasks(TaskUserIf*, const TaskDef*) override { return rec.Log("Task.SetTasks"), 0; }
    int UpdateLayout() override { return 0; }
    int SetDetail(const std::string& id, const MLString& text, bool on) override
    {
        {
            // The inner block releases this lock before Log takes the recorder's, so the two are
            // not held together.
            std::lock_guard<std::mutex> g(detailMutex);
            // The text is turned into a string at this call, and that string is what Detail
            // returns.
            details[id] = text.ToString();
        }
        return rec.Log("Task.SetDetail " + id + (on ? " on" : " off")), 0;
    }
    // The text the Details line was last given, in the language now.
    std::string Detail(const std::string& id)
    {
        std::lock_guard<std::mutex> g(detailMutex);
        // An id without a text gives "". The lookup inserts an empty entry for it, so even this
        // read changes the map and needs the lock.
        return details[id];
    }
    int EnableTask(const std::string&, bool) override { return 0; }
    int SetValidState(FormItem::EValideState state) override
    {
        validState = state;
        return 0;
    }
    int SetInvalidCounts(InvalidCountMap) override { return 0; }
    // Refers to the recorder of the view that made this fake, so the fake must not outlive that
    // view.
    Recorder& rec;
    std::atomic<int> validState{-1};  // the Validate line's last state, -1 before any
    std::mutex detailMutex;
    std::map<std::string, std::string> details;
};

class FakeForm : public FormIf {
public:
    explicit FakeForm(Recorder& r) : rec(r) { }
    int SetForm(FormUserIf*, const FormDef*) override { return rec.Log("Form.SetForm"), 0; }
    int SetTaskUser(TaskUserIf*) override { return 0; }
    int SetEntity(std::unique_ptr<Entity> e, bool) override
    {
        // The key is read before the move below, which leaves e null. The entity passed in must
        // not be null.
        rec.Log("Form.SetEntity " + e->GetKeyProperty().GetValue());
        shown = std::move(e);
        return 0;
    }
    int GetEntity(Entity& e) override
    {
        // Gives the caller a copy of the shown entity built with the caller's own form definition,
        // which is read before the assignment replaces e. Before the first SetEntity, e stays as
        // it was and the call still returns 0.
        if (shown)
            e = Entity(*shown, e.GetFormDef());
        return 0;
    }
    int UpdateLayout() override { return 0; }
    int FocusFirstItem() override { return 0; }
    Recorder& rec;
    std::unique_ptr<Entity> shown;  // what the user sees and edits
};

// Keeps the list as a map from row key to the entry's Name value; other properties are dropped.
// The map is sorted by key, so it tells nothing about the order in which rows were added.
class FakeList : public ListIf {
public:
    explicit FakeList(Recorder& r) : rec(r) { }
    int SetForm(ListUserIf*, const FormDef*) override { return rec.Log("List.SetForm"), 0; }
    int UpdateRow(const std::string& key, std::unique_ptr<Entity> e) override
    {
        rec.Log("List.UpdateRow " + key);
        // A key the list does not hold yet is added, not refused.
        rows[key] = e->GetProperty("Name").GetValue();
        return 0;
    }
    // Leaves no line in the log; a test sees the new row in rows. A key already there has its name
    // replaced.
    int AddRow(std::unique_ptr<Entity> e, bool) override
    {
        rows[e->GetKeyProperty().GetValue()] = e->GetProperty("Name").GetValue();
        return 0;
    }
    int RemoveRow(const std::string& key) override
    {
        rows.erase(key);
        return 0;
    }
    int SetBook(const Book& book) override
    {
        rec.Log("List.SetBook");
        // The book replaces the former content, so rows missing from it must go first.
        rows.clear();
        for (const auto& [key, e] : book)
            rows[key] = e->GetProperty("Name").GetValue();
        return 0;
    }
    int RunPendingAction(const std::string&) override { return 0; }
    int SetContextMenu(TaskUserIf*, const TaskGroup*) override { return 0; }
    int EnableContextTask(const std::string&, bool) override { return 0; }
    int UpdateColumnHeaders() override { return 0; }
    Recorder& rec;
    std::map<std::string, std::string> rows;
};

class FakeView : public UserInterfaceIf {
public:
    int ModuleReady(UIModuleIf*) override
    {
        rec.Log("View.ModuleReady");
        // Set after the log line, so a test waiting on the future finds that line already there. A
        // promise takes one value: a second ModuleReady on the same view would throw
        // std::future_error.
        ready.set_value();
        return 0;
    }
    int CreateTaskWnd(TaskIf*& out) override
    {
        rec.Log("View.CreateTaskWnd");
        // The view owns the fake and the caller gets a plain pointer. Creating another one
        // destroys the former, and pointers to it become invalid; the form and list below work the
        // same way.
        task = std::make_unique<FakeTask>(rec);
        out = task.get();
        return 0;
    }
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        rec.Log("View.CreateFormWnd");
        form = std::make_unique<FakeForm>(rec);
        out = form.get();
        return 0;
    }
    int CreateListWnd(ListIf*& out) override
    {
        rec.Log("View.CreateListWnd");
        list = std::make_unique<FakeList>(rec);
        out = list.get();
        return 0;
    }
    int ShowForm(FormIf*) override { return rec.Log("View.ShowForm"), 0; }
    int ShowTasks(int, TaskIf*) override { return 0; }
    int ShowList(ListIf*) override { return rec.Log("View.ShowList"), 0; }
    int EnableMenuTask(const std::string&, bool) override { return 0; }
    int MessageBoxWithCaption(const std::string&, const std::string&, unsigned, int& result) override
    {
        // Answers 1 (OK) at once, without a log line and without using up a queued answer.
        result = 1;
        return 0;
    }
    int MessageBox(const std::string& key, unsigned, int, int& result) override
    {
        rec.Log("View.MessageBox " + key);
        std::lock_guard<std::mutex> g(mutex);
        // The caller's default answer is ignored. After Answer(6), the first box gives 6 and the
        // next one 2, the value for an empty queue.
        result = answers.empty() ? 2 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return 0;
    }
    int PostMessageBox(const std::string& key, unsigned, int) override
    {
        // Has no result to give back, so it leaves the queued answers for MessageBox.
        return rec.Log("View.PostMessageBox " + key), 0;
    }
    int SetTitle(const MLString&, const MLString&) override { return 0; }
    int ActivateModule(UIModuleIf* module) override
    {
        // Tells only null from not null: "self" is logged whichever module is passed.
        return rec.Log(module ? "View.ActivateModule self" : "View.ActivateModule none"), 0;
    }
    int SelectModuleIcon(int) override { return 0; }
    int SwitchToModule(int) override { return 0; }
    int SetInvalidCount(int, int) override { return 0; }
    int ApplyConnectDelays(ZuvoConsoleIf*) override { return 0; }
    int Redraw() override { return 0; }
    int CreateLogWindow(LogIf*& out) override
    {
        rec.Log("View.CreateLogWindow");
        // Reports success but hands out no window, so the module must cope with a null pointer
        // here.
        out = nullptr;
        return 0;
    }
    int ShowLog(int, LogIf*) override { return rec.Log("View.ShowLog"), 0; }
    int CreateXmlViewWnd(XmlViewIf*& out) override
    {
        rec.Log("View.CreateXmlViewWnd");
        out = nullptr;
        return 0;
    }
    int ShowXmlView(int, XmlViewIf*) override { return rec.Log("View.ShowXmlView"), 0; }
    int FileOpenDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        rec.Log("View.FileOpenDialog");
        // Plays a user who cancels: ok is false and the path is left untouched.
        ok = false;
        return 0;
    }
    int FileSaveDialog(const std::string&, const MLString&, bool& ok, std::string&) override
    {
        rec.Log("View.FileSaveDialog");
        ok = false;
        return 0;
    }
    int EditValueDialog(bool& ok, long long, long long, std::string&) override
    {
        rec.Log("View.EditValueDialog");
        ok = false;
        return 0;
    }
    int UpdateRecentFiles() override { return 0; }
    int CheckMenuTask(const std::string&, bool) override { return 0; }
    int ShowAbout() override { return rec.Log("View.ShowAbout"), 0; }
    int ShowOptions(ZuvoConsoleIf*, int, TaskUserIf*) override { return rec.Log("View.ShowOptions"), 0; }
    int SetDocument(const std::string& path, const std::string& title, bool) override
    {
        return rec.Log("View.SetDocument " + path + " " + title), 0;
    }
    int GetInfoBar(InfoIf*& out) override
    {
        out = nullptr;
        return 0;
    }
    int ShowModule(UIModuleIf*, bool) override { return 0; }
    int BeginWaitCursor() override { return 0; }
    int EndWaitCursor() override { return 0; }
    int ShellOpen(const std::string& path) override { return rec.Log("View.ShellOpen " + path), 0; }

    // Queues an answer for a coming MessageBox, first in, first out; queue it before the step that
    // shows the box.
    void Answer(int a)
    {
        std::lock_guard<std::mutex> g(mutex);
        answers.push_back(a);
    }

    // Declared before the fakes that refer to it: members are destroyed in reverse order, so the
    // recorder outlives them.
    Recorder rec;
    std::promise<void> ready;
    // Null until the module has asked for the window, as are form and list.
    std::unique_ptr<FakeTask> task;
    std::unique_ptr<FakeForm> form;
    std::unique_ptr<FakeList> list;
    // Guards answers only; the recorder has its own lock.
    std::mutex mutex;
    std::deque<int> answers;
};
