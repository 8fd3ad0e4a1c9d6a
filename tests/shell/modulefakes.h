// What a module looks like to its windows, for window tests: recording
// TaskUserIf and ListUserIf, a thread to play the module's part, and the
// helpers that let the GUI thread run the calls it receives.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/imagelib.h"
#include "framework/uiif.h"
#include "tests/support/hangguard.h"

namespace windowtest {

// The program's pictures for the windows (built-in copies only).
inline void UsePictures() { ImageLib::Create("/nonexistent-nalo-dir/", ImageLib::BuiltinOnly); }

// Runs the GUI thread's events until cond holds; bounded.
template <class Cond>
bool PumpUntil(Cond cond, std::chrono::milliseconds limit = kHangGuard)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the events queued so far.
inline void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Plays a module: runs body on a thread of its own while the GUI thread
// keeps serving window calls, and returns when it has finished.
inline bool RunAsModule(const std::function<void()>& body)
{
    std::atomic<bool> done{false};
    std::thread module([&] {
        body();
        done.store(true);
    });
    const bool finished = PumpUntil([&] { return done.load(); });
    module.join();
    return finished;
}

inline void Mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::NoButton : buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

inline void Click(QWidget& w, QPoint p)
{
    Mouse(w, QEvent::MouseButtonPress, p);
    Mouse(w, QEvent::MouseButtonRelease, p);
}

// Records the calls in one log, from whatever thread they come.
class CallLog {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class RecordingTaskUser : public TaskUserIf {
public:
    int OnTask(const std::string& taskId, const std::string& parameter) override
    {
        log.Add("OnTask " + taskId + "(" + parameter + ")");
        return 0;
    }
    int OnTaskWindowDestroyed(TaskIf*) override
    {
        log.Add("OnTaskWindowDestroyed");
        if (onDestroyed)
            onDestroyed();
        return 0;
    }
    CallLog log;
    std::function<void()> onDestroyed;
};

class RecordingListUser : public ListUserIf {
public:
    int OnSelectionChanged(const std::string& key) override
    {
        log.Add("Selected " + key);
        return 0;
    }
    int OnListDestroyed(ListIf*) override
    {
        log.Add("OnListDestroyed");
        if (onDestroyed)
            onDestroyed();
        return 0;
    }
    int OnInvalidCountChanged(ListIf*, int count) override
    {
        log.Add("InvalidCount " + std::to_string(count));
        return 0;
    }
    CallLog log;
    std::function<void()> onDestroyed;
};

// A task pane that only hands out its definition (for the menu binding).
class FakePaneWithDef : public TaskIf {
public:
    explicit FakePaneWithDef(const TaskDef* def) : m_def(def) { }
    int SetTasks(TaskUserIf*, const TaskDef*) override { return 0; }
    int UpdateLayout() override { return 0; }
    int SetDetail(const std::string&, const MLString&, bool) override { return 0; }
    int EnableTask(const std::string&, bool) override { return 0; }
    int SetValidState(FormItem::EValideState) override { return 0; }
    int SetInvalidCounts(InvalidCountMap) override { return 0; }
    int GetTaskDef(const TaskDef*& out) override
    {
        out = m_def;
        return m_def ? 0 : 1;
    }

private:
    const TaskDef* m_def;
};

}  // namespace windowtest
