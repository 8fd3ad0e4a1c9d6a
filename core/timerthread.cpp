#include "core/timerthread.h"

#include <algorithm>
#include <new>

#include "core/messages.h"

namespace {

using StartMsg = Msg5v<TimerListenerIf*, TimerEvent, int, int, uint64_t>;
using StopMsg = Msg2v<TimerListenerIf*, int>;

}  // namespace

TimerEvent TimerEvent::Next(int value)
{
    ++sequence_;
    TimerEvent next = *this;
    next.value_ = value;
    return next;
}

TimerThread::TimerThread(SystClock* clock) : clock_(clock ? clock : &ownClock_) { }

int TimerThread::Create(TimerThread*& out, int threadId, SystClock* clock)
{
    out = new (std::nothrow) TimerThread(clock);
    if (!out)
        return 1;
    out->SetId(static_cast<uint16_t>(threadId));
    return 0;
}

int TimerThread::Release()
{
    delete this;
    return 0;
}

int TimerThread::StartTimer(TimerListenerIf* listener, TimerEvent event, int periodMs, int count)
{
    if (count <= 0 && periodMs <= 0)
        return 1;
    uint64_t stamp;
    {
        std::lock_guard<std::mutex> lock(stopsLock_);
        auto it = stops_.find({listener, event.Id()});
        stamp = it == stops_.end() ? 0 : it->second;
    }
    StartMsg* m;
    if (StartMsg::Create(m, IdStartTimer, listener, event, periodMs, count, stamp))
        return 1;
    return Post(m);
}

int TimerThread::StopTimer(TimerListenerIf* listener, int timerId)
{
    {
        // Counted before the stop is queued, so that every start posted
        // before it carries an older count.
        std::lock_guard<std::mutex> lock(stopsLock_);
        ++stops_[{listener, timerId}];
    }
    StopMsg* m;
    if (StopMsg::Create(m, IdStopTimer, listener, timerId))
        return 1;
    return Send(m);
}

int TimerThread::OnStart()
{
    int r = MsgThread::OnStart();
    if (r != 0)
        return r;
    clock_->Start(0);
    return 0;
}

int TimerThread::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case IdStartTimer: {
        auto* m = static_cast<StartMsg*>(msg);
        AddTimer(m->Arg<1>(), m->Arg<2>(), m->Arg<3>(), m->Arg<4>(), m->Arg<5>());
        return 0;
    }
    case IdStopTimer: {
        auto* m = static_cast<StopMsg*>(msg);
        RemoveTimers(m->Arg<1>(), m->Arg<2>());
        return 0;
    }
    default:
        return MsgThread::Dispatch(msg);
    }
}

void TimerThread::AddTimer(TimerListenerIf* listener, TimerEvent event, int period, int count, uint64_t stopStamp)
{
    {
        std::lock_guard<std::mutex> lock(stopsLock_);
        auto it = stops_.find({listener, event.Id()});
        if ((it == stops_.end() ? 0 : it->second) != stopStamp)
            return;  // a stop was issued after this start: it has been cancelled
    }
    RemoveTimers(listener, event.Id());
    TimerEntry entry;
    entry.event = event;
    entry.remaining = count;
    entry.period = period;
    entry.listener = listener;
    entry.due = clock_->Now() + static_cast<int64_t>(period) * 1000;
    InsertTimer(entry);
}

void TimerThread::RemoveTimers(TimerListenerIf* listener, int id)
{
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const TimerEntry& e) { return e.listener == listener && e.event.Id() == id; }),
                  timers_.end());
}

void TimerThread::InsertTimer(const TimerEntry& entry)
{
    // Ahead of entries due at the same time: the one inserted last expires
    // first.
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const TimerEntry& e) { return e.due >= entry.due; });
    timers_.insert(it, entry);
}

int TimerThread::WaitQueueEvent()
{
    if (timers_.empty()) {
        QueueEvent().Enter(-1);
        return 0;
    }
    int64_t now = clock_->Now();
    if (timers_.front().due > now) {
        // Rounded up: a wait that ends before the due time finds nothing
        // due and, with less than a millisecond left, would wait for 0 ms
        // again and again until the time has come.
        int64_t waitMs = (timers_.front().due - now + 999) / 1000;
        // Event waits take an int; a longer wait simply ends early and the
        // next step computes it anew.
        QueueEvent().Enter(static_cast<int>(std::min<int64_t>(waitMs, 0x7FFFFFFF)));
        now = clock_->Now();
    }
    while (!timers_.empty() && timers_.front().due <= now) {
        TimerEntry copy = timers_.front();
        copy.due = clock_->Now() + static_cast<int64_t>(copy.period) * 1000;
        bool last = copy.remaining == 1;
        if (copy.remaining > 1)
            --copy.remaining;
        RemoveTimers(copy.listener, copy.event.Id());
        if (!last)
            InsertTimer(copy);
        copy.listener->OnTimer(copy.event);
    }
    return 0;
}
