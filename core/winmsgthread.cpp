#include "core/winmsgthread.h"

#include <new>
#include <system_error>

#include "core/sendwait.h"
#include "platform/guithread.h"

namespace {

// One marshalled call on its way through the GUI thread's queue.
class CallPacket : public platform::GuiCall {
public:
    CallPacket(WinMsgThreadAdaptorIf* target, std::shared_ptr<WindowLife> life, MsgBase* msg)
        : target_(target), life_(std::move(life)), msg_(msg)
    {
    }

    void Run() override
    {
        if (life_->IsOpen())
            target_->Deliver(msg_);
        else
            Refuse();
        delete this;
    }
    void Drop() override
    {
        Refuse();
        delete this;
    }

private:
    // The call never runs: a waiting caller wakes with failure and frees the
    // message itself; a posted message is freed here.
    void Refuse()
    {
        if (msg_->GetMode() == MsgBase::ModeSync)
            msg_->Complete(false);
        else
            msg_->Release();
    }

    WinMsgThreadAdaptorIf* target_;
    std::shared_ptr<WindowLife> life_;
    MsgBase* msg_;
};

// The GUI thread, waiting in a send, runs the window calls that arrive
// meanwhile: the receiver may itself be waiting for one of them. A helper
// thread waits for the completion and wakes the GUI thread.
int GuiAwareWait(MsgBase* msg)
{
    if (!platform::IsGuiThread())
        return msg->WaitCompleted();
    std::atomic<bool> done{false};
    int result = 1;
    std::thread watcher;
    try {
        watcher = std::thread([&] {
            result = msg->WaitCompleted();
            done.store(true);
            platform::NotifyGuiWaiters();
        });
    } catch (const std::system_error&) {
        return msg->WaitCompleted();
    }
    for (;;) {
        uint64_t seen = platform::GuiActivityCount();
        platform::RunPendingGuiCalls();
        if (done.load())
            break;
        platform::WaitGuiActivity(seen);
    }
    watcher.join();
    return result;
}

}  // namespace

namespace winmsg_detail {

int Marshal(WinMsgThreadAdaptorIf* target, const std::shared_ptr<WindowLife>& life, MsgBase* msg, bool wait)
{
    if (!msg)
        return 1;
    if (msg->SetMode(wait ? MsgBase::ModeSync : MsgBase::ModeAsync) != 0 || !life->IsOpen()) {
        msg->Release();
        return 1;
    }
    auto* packet = new (std::nothrow) CallPacket(target, life, msg);
    if (!packet) {
        msg->Release();
        return 1;
    }
    if (!platform::PostGuiCall(packet)) {
        delete packet;
        msg->Release();
        return 1;
    }
    if (!wait)
        return 0;
    int r = WaitForSent(msg);
    if (r != 2)  // else not run by the sender's deadline: the window frees it
        msg->Release();
    return r;
}

void RunHere(WinMsgThreadAdaptorIf* target, MsgBase* msg)
{
    msg->SetMode(MsgBase::ModeAsync);
    target->Deliver(msg);  // executes and frees the message
}

}  // namespace winmsg_detail

bool InstallGuiCallHook()
{
    if (!platform::InstallGuiThread())
        return false;
    SetSendWaitHook(&GuiAwareWait);
    return true;
}

void RemoveGuiCallHook() { platform::RemoveGuiThread(); }
