// Closing a window's channel for calls from other threads before the window
// tells its module that it goes.
//
// A window that reports its destruction waits for its module; meanwhile the
// GUI thread keeps running marshalled calls, and the module may itself be
// waiting in one addressed to this window. Once the channel is closed,
// calls still queued and calls made later are refused with 1 instead of
// reaching the dying window. Windows derive from ClosableCalls<TheirBase>.
#pragma once

#include <atomic>

#include "core/messages.h"

template <class Base>
class ClosableCalls : public Base {
public:
    using Base::Base;

    int Invoke(MsgBase* msg) override
    {
        if (!m_callsOpen.load())
            return Refuse(msg);
        return Base::Invoke(msg);
    }
    int Post(MsgBase* msg) override
    {
        if (!m_callsOpen.load())
            return Refuse(msg);
        return Base::Post(msg);
    }
    void Deliver(MsgBase* msg) override
    {
        if (m_callsOpen.load()) {
            Base::Deliver(msg);
            return;
        }
        // Queued before the channel closed: the waiting caller wakes with
        // failure and frees the message itself.
        if (msg->GetMode() == MsgBase::ModeSync)
            msg->Complete(false);
        else
            msg->Release();
    }

    bool CallsOpen() const { return m_callsOpen.load(); }

protected:
    void CloseCalls() { m_callsOpen.store(false); }

private:
    static int Refuse(MsgBase* msg)
    {
        if (msg)
            msg->Release();
        return 1;
    }

    std::atomic<bool> m_callsOpen{true};
};
