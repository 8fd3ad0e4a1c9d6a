// How a thread waits in MsgThread::Send until its message has been executed.
//
// By default the sender simply waits for the message's completion. A
// process-wide hook may replace that wait; the GUI thread's calls use it so
// that the GUI thread keeps running marshalled window calls while it waits
// for a message thread (which may itself be waiting for such a call).
//
// A sender that must not wait for ever holds a SendDeadline while it sends:
// its sends then give up at the deadline, and the receiver runs and frees
// the message when it gets to it.
#pragma once

#include <cstdint>

class Event;
class MsgBase;

// The replacement wait: returns what MsgBase::WaitCompleted returns.
using SendWaitHook = int (*)(MsgBase* msg);

// Installs (or, with null, removes) the hook. Set once at start-up, before
// other threads exist.
void SetSendWaitHook(SendWaitHook hook);
// The wait of a sender on another thread than the receiver: the hook when
// one is set, else msg->WaitCompleted(). Under a SendDeadline of the
// calling thread: the wait on its clock up to the deadline, and 2 when the
// message was not completed by then; it then belongs to the receiver, and
// the caller neither touches nor frees it.
int WaitForSent(MsgBase* msg);

// The clock of a wait with a deadline (tests replace it).
class WaitClock {
public:
    virtual ~WaitClock();
    // Milliseconds of a monotonic clock.
    virtual int64_t NowMs();
    // Waits until the event is set or the clock has reached deadlineMs: 0
    // set, 2 not by then, 1 the wait failed.
    virtual int WaitUntil(Event& event, int64_t deadlineMs);
    // The steady clock of the process.
    static WaitClock& Steady();
};

// While it lives, every send of the thread that made it (MsgThread::Send,
// a window's Invoke) waits no longer than the deadline: a receiver that has
// not run the message by then leaves the send with 2. Not for the window
// thread: its wait then runs no window calls. Deadlines nest; the inner one
// counts while it lives. What a given-up message refers to (its reference
// arguments) must outlive the receiver's run of it: send only calls whose
// references are no locals under a deadline.
class SendDeadline {
public:
    SendDeadline(WaitClock& clock, int64_t deadlineMs);
    ~SendDeadline();
    SendDeadline(const SendDeadline&) = delete;
    SendDeadline& operator=(const SendDeadline&) = delete;

private:
    friend int WaitForSent(MsgBase* msg);
    WaitClock& clock_;
    int64_t deadlineMs_;
    const SendDeadline* outer_;
};
