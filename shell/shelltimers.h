// One-shot timers of the main window (the splash's display time, the wait
// for modules that are slow to start). They go through this interface so
// that tests can move time by hand; the program uses QtShellTimers.
#pragma once

#include <QObject>

#include <functional>
#include <map>

class QTimer;

class ShellTimersIf {
public:
    virtual ~ShellTimersIf() = default;
    // Calls fire once, in the GUI thread, after ms milliseconds; a handle
    // above 0 (0 when the timer could not be started).
    virtual int StartOnce(int ms, std::function<void()> fire) = 0;
    // A timer not yet fired does not fire; an unknown handle is ignored.
    virtual void Cancel(int handle) = 0;
};

// Timers of the GUI thread's event loop.
class QtShellTimers : public ShellTimersIf {
public:
    QtShellTimers();
    ~QtShellTimers() override;
    int StartOnce(int ms, std::function<void()> fire) override;
    void Cancel(int handle) override;

private:
    QObject m_owner;
    std::map<int, QTimer*> m_timers;
    int m_next = 1;
};
