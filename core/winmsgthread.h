// Calls into windows from other threads.
//
// Every window class derives from WinMsgThreadAdaptor<T>, T being its Qt base
// (QWidget, QDialog, QComboBox, ...). A call travels as a typed message
// (core/messages.h): Invoke runs it in the GUI thread and waits; Post queues
// it and goes on. From the GUI thread itself Invoke runs the call at once,
// while Post always goes through the queue. Calls run in every event loop of
// the GUI thread (modal dialogs and message boxes included), in posting order
// whichever window they address; each window runs them in its Execute.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "core/messages.h"
#include "core/threadaffinity.h"

class WinMsgThreadAdaptorIf {
public:
    // In the GUI thread: runs the call, then wakes its waiting caller or
    // frees the message.
    virtual void Deliver(MsgBase* msg) = 0;

protected:
    virtual ~WinMsgThreadAdaptorIf() = default;
};

// Shared by a window and the calls on their way to it; closed when the window
// is destroyed, so that a call arriving later is refused instead of reaching
// a window that is gone.
class WindowLife {
public:
    bool IsOpen() const { return open_.load(); }
    void Close() { open_.store(false); }

private:
    std::atomic<bool> open_{true};
};

namespace winmsg_detail {
// Queues msg for target in the GUI thread; with wait, waits for it. 0 queued
// (posted) or executed (waited); 1 refused. The message is freed (or, when
// posted, will be) in every case.
int Marshal(WinMsgThreadAdaptorIf* target, const std::shared_ptr<WindowLife>& life, MsgBase* msg, bool wait);
// Runs one call at once in the calling (GUI) thread.
void RunHere(WinMsgThreadAdaptorIf* target, MsgBase* msg);
}  // namespace winmsg_detail

template <class T>
class WinMsgThreadAdaptor : public T, public WinMsgThreadAdaptorIf {
public:
    // Window objects are constructed on the GUI thread.
    template <class... Args>
    explicit WinMsgThreadAdaptor(Args&&... args)
        : T(std::forward<Args>(args)...), guiThread_(std::this_thread::get_id())
    {
    }
    ~WinMsgThreadAdaptor() override { life_->Close(); }

    // Runs one call in the GUI thread; window classes switch on the id. The
    // default ignores it.
    virtual void Execute(MsgBase*) { }

    // Executes the call in the GUI thread and returns when it has run.
    // 0 done; 1 refused (the window was destroyed before the call ran, the
    // GUI channel is closed, or memory ran out). The message has been freed.
    virtual int Invoke(MsgBase* msg)
    {
        if (!msg)
            return 1;
        if (std::this_thread::get_id() == guiThread_) {
            winmsg_detail::RunHere(this, msg);
            return 0;
        }
        return winmsg_detail::Marshal(this, life_, msg, true);
    }
    // Queues the call and returns at once, also in the GUI thread. 0 queued;
    // 1 refused (freed).
    virtual int Post(MsgBase* msg) { return winmsg_detail::Marshal(this, life_, msg, false); }

    void Deliver(MsgBase* msg) override
    {
        NALO_CHECK_THREAD(m_guiAffinity);
        try {
            Execute(msg);
        } catch (...) {
            // A failing call must still wake its caller.
        }
        if (msg->GetMode() == MsgBase::ModeSync)
            msg->Complete(true);
        else
            msg->Release();
    }

private:
    std::thread::id guiThread_;
    ThreadAffinity m_guiAffinity;  // calls run in the GUI thread only
    std::shared_ptr<WindowLife> life_ = std::make_shared<WindowLife>();
};

// The GUI thread's channel for window calls, opened by the application at the
// very start of its initialisation on its (GUI) thread, and closed when it
// exits; calls still queued then are refused, waiting callers released.
// While open, the GUI thread keeps running window calls whenever it waits in
// MsgThread::Send. false when the channel is open already.
bool InstallGuiCallHook();
void RemoveGuiCallHook();
