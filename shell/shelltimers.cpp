/*
 * Keeps running single-shot timers in a map under their handles; firing and cancelling both take
 * the entry out, so a handle works once.
 */
#include "shell/shelltimers.h"

#include <QTimer>

QtShellTimers::QtShellTimers() = default;

QtShellTimers::~QtShellTimers()
{
    for (auto& entry : m_timers)
        delete entry.second;
}

int QtShellTimers::StartOnce(int ms, std::function<void()> fire)
{
    const int handle = m_next++;
    auto* timer = new QTimer(&m_owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &m_owner, [this, handle, fire = std::move(fire)] {
        auto it = m_timers.find(handle);
        if (it == m_timers.end())
            return;
        // The entry goes before fire runs, so fire may start or cancel timers; deleteLater,
        // because this timer is still emitting.
        it->second->deleteLater();
        m_timers.erase(it);
        fire();
    });
    m_timers[handle] = timer;
    timer->start(ms < 0 ? 0 : ms);
    return handle;
}

void QtShellTimers::Cancel(int handle)
{
    auto it = m_timers.find(handle);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}
