// Timer threads: a message thread that keeps timers ordered by due time,
// sleeps until the earliest is due or a message arrives, and calls the due
// timers' listeners (in the timer thread).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "core/systclock.h"
#include "core/threads.h"

// Identifies a timer (id, chosen by the listener), carries a value for the
// listener and a sequence number with which the owner recognises expiries
// that were on their way when it restarted or cancelled the timer.
class TimerEvent {
public:
    TimerEvent() = default;
    TimerEvent(int id, int value) : id_(id), value_(value) { }

    // Increments the sequence; returns {id, value, new sequence}: start the
    // timer again with it.
    TimerEvent Next(int value);
    // Increments the sequence: expiries of the old sequence no longer match.
    void Invalidate() { ++sequence_; }

    int Id() const { return id_; }
    int Value() const { return value_; }
    int Sequence() const { return sequence_; }
    // Same id and sequence: the expiry belongs to the timer as it is now.
    bool Matches(const TimerEvent& expiry) const { return id_ == expiry.id_ && sequence_ == expiry.sequence_; }

private:
    int id_ = 0;
    int value_ = 0;
    int sequence_ = 0;
};

class TimerListenerIf {
public:
    virtual ~TimerListenerIf() = default;
    // Called in the timer thread at each expiry, with no lock held; turns the
    // call into a message for its owner and returns at once.
    virtual void OnTimer(TimerEvent) { }
};

class TimerUserIf {
public:
    virtual ~TimerUserIf() = default;
    // Posted. count 1: once; n > 1: n times; 0 or less: every period until
    // stopped. A timer with the same listener and id is replaced. 1 when the
    // thread has been stopped, or when an unlimited timer has a period of 0
    // or less (it would never let the thread rest).
    virtual int StartTimer(TimerListenerIf* listener, TimerEvent event, int periodMs, int count) = 0;
    // Sent: returns once every timer of that listener and id is gone, also
    // one whose start was still queued. 1 when the thread has been stopped.
    virtual int StopTimer(TimerListenerIf* listener, int timerId) = 0;
};

struct TimerEntry {
    TimerEvent event;
    int remaining = 0;  // expiries left including the next; 0 or less: no limit
    int period = 0;     // ms
    int64_t due = 0;    // µs on the thread's clock
    TimerListenerIf* listener = nullptr;
};

class TimerThread : public MsgThread, public TimerUserIf {
public:
    static constexpr int IdStartTimer = 107;
    static constexpr int IdStopTimer = 108;

    // A timer thread, not started, with the given thread id. The clock (not
    // owned; it must outlive the thread) replaces the thread's own one,
    // for tests. 0, or 1 with out null when memory runs out.
    static int Create(TimerThread*& out, int threadId, SystClock* clock = nullptr);
    int Release() override;

    int StartTimer(TimerListenerIf* listener, TimerEvent event, int periodMs, int count) override;
    int StopTimer(TimerListenerIf* listener, int timerId) override;

protected:
    explicit TimerThread(SystClock* clock);

    // The clock counts from the thread's start.
    int OnStart() override;
    // The timer step: waits until the first timer is due or a message
    // arrives, then runs the due timers.
    int WaitQueueEvent() override;
    int Dispatch(MsgBase* msg) override;

private:
    using Key = std::pair<TimerListenerIf*, int>;

    void AddTimer(TimerListenerIf* listener, TimerEvent event, int period, int count, uint64_t stopStamp);
    void RemoveTimers(TimerListenerIf* listener, int id);
    void InsertTimer(const TimerEntry& entry);

    SystClock ownClock_;
    SystClock* clock_;
    std::deque<TimerEntry> timers_;  // due order, earliest first; timer thread only

    // Stops made per listener and id; a start carries the count seen when it
    // was posted, and one overtaken by a later stop is discarded.
    std::mutex stopsLock_;
    std::map<Key, uint64_t> stops_;
};
