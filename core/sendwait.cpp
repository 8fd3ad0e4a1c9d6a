#include "core/sendwait.h"

#include <atomic>

#include "core/messages.h"

namespace {

std::atomic<SendWaitHook> sendWaitHook{nullptr};

}  // namespace

void SetSendWaitHook(SendWaitHook hook) { sendWaitHook.store(hook); }

int WaitForSent(MsgBase* msg)
{
    if (SendWaitHook hook = sendWaitHook.load())
        return hook(msg);
    return msg->WaitCompleted();
}
