// How a thread waits in MsgThread::Send until its message has been executed.
//
// By default the sender simply waits for the message's completion. A
// process-wide hook may replace that wait; the GUI thread's calls use it so
// that the GUI thread keeps running marshalled window calls while it waits
// for a message thread (which may itself be waiting for such a call).
#pragma once

class MsgBase;

// The replacement wait: returns what MsgBase::WaitCompleted returns.
using SendWaitHook = int (*)(MsgBase* msg);

// Installs (or, with null, removes) the hook. Set once at start-up, before
// other threads exist.
void SetSendWaitHook(SendWaitHook hook);
// The wait of a sender on another thread than the receiver: the hook when
// one is set, else msg->WaitCompleted().
int WaitForSent(MsgBase* msg);
