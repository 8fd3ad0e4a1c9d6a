#include "platform/guithread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/handoff.h"

namespace platform {
namespace {

const QEvent::Type kGuiCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries one call; an event that Qt discards undelivered (the dispatcher is
// destroyed with events still queued) drops its call.
class GuiCallEvent : public QEvent {
public:
    explicit GuiCallEvent(GuiCall* call) : QEvent(kGuiCallEvent), call_(call) { }
    // Qt's queue hands the event over behind the thread checker's back: the
    // poster releases the event once it is built, and the GUI thread
    // acquires it before it looks inside (run or dropped).
    ~GuiCallEvent() override
    {
        HandOffAcquire(this);
        if (call_)
            call_->Drop();
    }
    GuiCall* Take()
    {
        HandOffAcquire(this);
        GuiCall* c = call_;
        call_ = nullptr;
        return c;
    }

private:
    GuiCall* call_;
};

class GuiDispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        HandOffAcquire(e);  // before looking at an event another thread made
        if (e->type() != kGuiCallEvent)
            return QObject::event(e);
        if (GuiCall* call = static_cast<GuiCallEvent*>(e)->Take())
            call->Run();
        return true;
    }
};

std::mutex channelMutex;  // guards dispatcher against posts while it closes
GuiDispatcher* dispatcher = nullptr;
// The GUI thread while the channel is open; std::thread ids, so that asking
// from a thread Qt does not know costs nothing.
std::atomic<std::thread::id> guiThread{std::thread::id()};

std::mutex activityMutex;
std::condition_variable activityCond;
uint64_t activity = 0;

void BumpActivity()
{
    {
        std::lock_guard<std::mutex> lock(activityMutex);
        ++activity;
    }
    activityCond.notify_all();
}

}  // namespace

bool InstallGuiThread()
{
    std::lock_guard<std::mutex> lock(channelMutex);
    if (dispatcher)
        return false;
    dispatcher = new GuiDispatcher;
    guiThread = std::this_thread::get_id();
    return true;
}

void RemoveGuiThread()
{
    GuiDispatcher* old;
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        old = dispatcher;
        dispatcher = nullptr;
        guiThread = std::thread::id();
    }
    // Qt deletes the events still queued for it, which drops their calls.
    delete old;
    BumpActivity();
}

bool IsGuiThread()
{
    // Asked at every send of every thread: no lock.
    return guiThread.load() == std::this_thread::get_id();
}

bool PostGuiCall(GuiCall* call)
{
    if (!call)
        return false;
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        if (!dispatcher)
            return false;
        auto* event = new GuiCallEvent(call);
        HandOffRelease(event);
        QCoreApplication::postEvent(dispatcher, event);
    }
    BumpActivity();
    return true;
}

void RunPendingGuiCalls()
{
    GuiDispatcher* d;
    {
        std::lock_guard<std::mutex> lock(channelMutex);
        if (!dispatcher || guiThread.load() != std::this_thread::get_id())
            return;
        d = dispatcher;
    }
    // Only the GUI thread closes the channel, so d stays valid here.
    QCoreApplication::sendPostedEvents(d, kGuiCallEvent);
}

uint64_t GuiActivityCount()
{
    std::lock_guard<std::mutex> lock(activityMutex);
    return activity;
}

void WaitGuiActivity(uint64_t seen)
{
    std::unique_lock<std::mutex> lock(activityMutex);
    activityCond.wait(lock, [seen] { return activity != seen; });
}

void NotifyGuiWaiters() { BumpActivity(); }

}  // namespace platform
