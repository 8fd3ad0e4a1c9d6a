/*
 * Decides how a sending thread waits for its message: a deadline held by that thread comes first,
 * then the process-wide hook, then the plain wait for completion. Live deadlines form a per-thread
 * chain through outer_, with the innermost as the current one.
 */
#include "core/sendwait.h"

#include <atomic>
#include <chrono>
#include <limits>

#include "core/messages.h"
#include "core/threads.h"

namespace {

std::atomic<SendWaitHook> sendWaitHook{nullptr};

thread_local const SendDeadline* currentDeadline = nullptr;

}  // namespace

void SetSendWaitHook(SendWaitHook hook) { sendWaitHook.store(hook); }

int WaitForSent(MsgBase* msg)
{
    if (const SendDeadline* deadline = currentDeadline) {
        Event* done = msg->GetEvent();
        if (done == nullptr)
            return 1;
        // Running out of time is not enough to give up: Abandon must also succeed, which settles
        // the race with a receiver just completing the message.
        if (deadline->clock_.WaitUntil(*done, deadline->deadlineMs_) != 0 && msg->Abandon())
            return 2;
        // Completed, also when that came just as the wait gave up.
        return msg->WaitCompleted();
    }
    if (SendWaitHook hook = sendWaitHook.load())
        return hook(msg);
    return msg->WaitCompleted();
}

WaitClock::~WaitClock() = default;

int64_t WaitClock::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int WaitClock::WaitUntil(Event& event, int64_t deadlineMs)
{
    // Clamped at both ends: a negative timeout would make Event::Enter wait without limit, so a
    // past deadline becomes 0, a mere check.
    const int64_t left = deadlineMs - NowMs();
    const int64_t most = std::numeric_limits<int>::max();
    return event.Enter(left <= 0 ? 0 : static_cast<int>(left < most ? left : most));
}

WaitClock& WaitClock::Steady()
{
    static WaitClock steady;
    return steady;
}

SendDeadline::SendDeadline(WaitClock& clock, int64_t deadlineMs)
    : clock_(clock), deadlineMs_(deadlineMs), outer_(currentDeadline)
{
    currentDeadline = this;
}

// Restoring the outer deadline relies on destruction in reverse order, on the thread that made the
// object.
SendDeadline::~SendDeadline() { currentDeadline = outer_; }
