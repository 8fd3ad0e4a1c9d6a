/*
 * Keeps the early texts and tasks while a waiter thread watches the deadline. The first text
 * starts that thread, and releasing or destroying the hold wakes and joins it, so it never
 * outlives the object.
 */
#include "modules/project/startuphold.h"

#include "core/sendwait.h"
#include "core/threads.h"

StartupHold::StartupHold() = default;

StartupHold::~StartupHold() { StopWaiter(); }

void StartupHold::HoldText(std::string path, std::string text, WaitClock& clock, std::function<void()> expired)
{
    const bool first = m_texts.empty();
    m_texts.emplace_back(std::move(path), std::move(text));
    if (!first)
        return;
    StopWaiter();
    m_deadlineMs = clock.NowMs() + kHoldWaitMs;
    m_ended = std::make_shared<Event>();
    // The thread shares ownership of the event but only borrows the clock, so the clock must live
    // until StopWaiter has joined.
    m_waiter = std::thread([ended = m_ended, &clock, deadline = m_deadlineMs, expired = std::move(expired)] {
        if (clock.WaitUntil(*ended, deadline) == 2 && expired)
            expired();
    });
}

bool StartupHold::HoldTask(const std::string& taskId, const std::string& parameter)
{
    if (!Holding() || taskId == "QuitApp")
        return false;
    m_tasks.emplace_back(taskId, parameter);
    return true;
}

bool StartupHold::Expired(WaitClock& clock) const { return Holding() && clock.NowMs() >= m_deadlineMs; }

std::pair<StartupHold::Texts, StartupHold::Tasks> StartupHold::Release()
{
    StopWaiter();
    std::pair<Texts, Tasks> out(std::move(m_texts), std::move(m_tasks));
    m_texts.clear();
    m_tasks.clear();
    return out;
}

void StartupHold::StopWaiter()
{
    if (m_ended)
        m_ended->Set();
    // Joining also waits for an expired callback that is already running, so that callback must
    // not call Release itself.
    if (m_waiter.joinable())
        m_waiter.join();
    m_ended.reset();
}
