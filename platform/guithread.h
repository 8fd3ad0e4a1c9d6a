// The GUI thread's channel for calls made from other threads.
//
// A call is a GuiCall object handed to PostGuiCall from any thread. It is
// carried by a posted Qt event to a dispatcher object living on the GUI
// thread, so it runs in every event loop of that thread (the main loop,
// QDialog::exec, QMessageBox::exec, QMenu::exec), in posting order.
#pragma once

#include <cstdint>

namespace platform {

// One marshalled call. Exactly one of Run (executed on the GUI thread) or
// Drop (never executed: the channel closed first) is called, once; after
// that the channel does not touch the object again, so both may delete it.
class GuiCall {
public:
    virtual ~GuiCall() = default;
    virtual void Run() = 0;
    virtual void Drop() = 0;
};

// Opens the channel on the calling thread, which becomes the GUI thread.
// A QCoreApplication must exist. false when the channel is open already.
bool InstallGuiThread();
// Closes the channel (on the GUI thread): calls still queued are dropped,
// later posts are refused.
void RemoveGuiThread();
// True on the thread that opened the channel while it is open.
bool IsGuiThread();
// Queues the call for the GUI thread. false when the channel is closed; the
// call is then neither run nor dropped and stays the caller's.
bool PostGuiCall(GuiCall* call);
// On the GUI thread: runs every call queued so far, in order. Used while the
// GUI thread waits for something that may itself wait for a GUI call.
void RunPendingGuiCalls();
// Counts every post and every NotifyGuiWaiters; WaitGuiActivity(seen)
// returns once the count differs from seen. Lets the GUI thread sleep until
// a call arrives or until another wait of its own has ended.
uint64_t GuiActivityCount();
void WaitGuiActivity(uint64_t seen);
void NotifyGuiWaiters();

}  // namespace platform
