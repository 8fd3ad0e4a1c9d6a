/*
 * Carries the hand-shake of a sent message: SetMode arms it, then Complete on the receiver's side
 * and Abandon on the sender's compete for hand_, and whichever changes it from Waiting first
 * leaves the freeing to the other.
 */
#include "core/messages.h"

#include "core/threads.h"

MsgBase::MsgBase(int id) : id_(id) { }

MsgBase::~MsgBase() { delete event_; }

int MsgBase::Release()
{
    delete this;
    return 0;
}

int MsgBase::Create(MsgBase*& out, int id)
{
    out = new (std::nothrow) MsgBase(id);
    return out ? 0 : 1;
}

int MsgBase::SetMode(int mode)
{
    if (mode == ModeAsync) {
        mode_ = mode;
        return 0;
    }
    if (mode == ModeSync) {
        if (!event_) {
            event_ = new (std::nothrow) Event;
            if (!event_)
                return 1;
        } else {
            event_->Reset();
        }
        executed_ = false;
        hand_.store(Waiting);
        mode_ = mode;
        return 0;
    }
    return 1;
}

int MsgBase::Complete(bool executed)
{
    if (mode_ != ModeSync || !event_)
        return 1;
    // Must be written before the exchange and the event, because WaitCompleted reads it as soon as
    // it wakes, and after Set the message may be gone.
    executed_ = executed;
    int waiting = Waiting;
    if (!hand_.compare_exchange_strong(waiting, Completed)) {
        // Its sender gave up waiting: nobody else holds it.
        Release();
        return 0;
    }
    // The sender may free the message as soon as the event is set.
    event_->Set();
    return 0;
}

bool MsgBase::Abandon()
{
    int waiting = Waiting;
    return mode_ == ModeSync && hand_.compare_exchange_strong(waiting, Abandoned);
}

int MsgBase::WaitCompleted()
{
    if (mode_ != ModeSync || !event_)
        return 1;
    if (event_->Enter(-1) != 0)
        return 1;
    return executed_ ? 0 : 1;
}
