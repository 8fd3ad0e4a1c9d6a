#include "core/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <vector>

#include "core/messages.h"
#include "core/sendwait.h"

void StringToUpper(std::string& text)
{
    for (char& ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
    }
}

// ---------------------------------------------------------------- CritSec

int CritSec::Enter(int timeout)
{
    if (timeout != -1)
        return 1;
    section_.lock();
    ++enterCount_;
    return 0;
}

int CritSec::TryEnter()
{
    if (!section_.try_lock())
        return 1;
    ++enterCount_;
    return 0;
}

int CritSec::Leave()
{
    --enterCount_;
    section_.unlock();
    return 0;
}

bool CritSec::IsLocked() const { return enterCount_.load() != 0; }

// ------------------------------------------------------------------ Event

int Event::Enter(int timeout)
{
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        if (timeout < 0) {
            cond_.wait(lock, [this] { return signalled_; });
            return 0;
        }
        if (cond_.wait_for(lock, std::chrono::milliseconds(timeout), [this] { return signalled_; }))
            return 0;
        return 2;
    } catch (const std::system_error&) {
        return 1;
    }
}

int Event::TryEnter() { return Enter(0); }

int Event::Leave() { return 0; }

Event::~Event()
{
    // A Set that made the event signalled may still be notifying: wait for it
    // before the condition variable goes away.
    while (setters_.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

int Event::Set()
{
    setters_.fetch_add(1, std::memory_order_relaxed);
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake = !signalled_;
        signalled_ = true;
    }
    // Notified after the lock is left, so that the woken thread does not run
    // straight into the held mutex.
    if (wake)
        cond_.notify_all();
    setters_.fetch_sub(1, std::memory_order_release);
    return 0;
}

int Event::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
    return 0;
}

// ------------------------------------------------------------------- Lock

Lock::Lock(SyncIf& target) : Lock(&target) { }

Lock::Lock(SyncIf* target) : target_(target)
{
    if (target_ && target_->Enter(-1) == 0)
        ++count_;
}

Lock::~Lock()
{
    while (count_ > 0) {
        --count_;
        target_->Leave();
    }
}

int Lock::Enter(int timeout)
{
    if (!target_)
        return 1;
    int r = target_->Enter(timeout);
    if (r == 0)
        ++count_;
    return r;
}

int Lock::TryEnter()
{
    if (!target_)
        return 1;
    int r = target_->TryEnter();
    if (r == 0)
        ++count_;
    return r;
}

int Lock::Leave()
{
    if (!target_ || count_ == 0)
        return 1;
    --count_;
    return target_->Leave();
}

// ----------------------------------------------------------------- Thread

namespace {
thread_local uint32_t tlsThreadId = 0;
}

uint32_t Thread::CurrentThreadId()
{
    if (tlsThreadId == 0)
        tlsThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    return tlsThreadId;
}

void Thread::Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        std::this_thread::yield();
}

Thread::~Thread()
{
    // Like closing a thread handle: the thread itself is left alone. Owners
    // stop and join before they release the object.
    if (handle_.joinable())
        handle_.detach();
}

void Thread::ThreadProc(Thread* self, std::atomic<uint32_t>* tid)
{
    tid->store(CurrentThreadId());
    tid->notify_one();
    // From here on tid may be gone (Start returned).
    int r = self->Run();
    self->exitCode_.store(r != 0 ? 1 : 0);
}

int Thread::Start()
{
    Lock lock(stateLock_);
    if (running_)
        return 1;
    std::atomic<uint32_t> tid{0};
    exitCode_.store(0);
    try {
        handle_ = std::thread(&Thread::ThreadProc, this, &tid);
    } catch (const std::system_error&) {
        id_ = 0;
        running_ = false;
        return 1;
    }
    // The id is known before Start returns, so that Send can tell the thread
    // from its callers from the first message on.
    tid.wait(0);
    id_ = tid.load();
    running_ = true;
    return 0;
}

int Thread::Join()
{
    {
        Lock lock(stateLock_);
        if (!running_ || joining_)
            return 1;
        if (handle_.get_id() == std::this_thread::get_id())
            return 1;
        joining_ = true;
    }
    bool ok = true;
    try {
        handle_.join();
    } catch (const std::system_error&) {
        ok = false;
    }
    Lock lock(stateLock_);
    joining_ = false;
    if (!ok)
        return 1;
    id_ = 0;
    running_ = false;
    return 0;
}

int Thread::Kill()
{
    // POSIX has no safe way to end another thread by force (its locks and
    // heap would be left in an undefined state), so Kill asks the thread to
    // stop and waits for it.
    if (!IsRunning())
        return 1;
    Stop(false);
    return Join();
}

int Thread::SetPriority(int priority)
{
    uint32_t tid;
    {
        Lock lock(stateLock_);
        if (!running_)
            return 1;
        tid = id_;
    }
    // One nice step per priority step; on Linux the nice value of a thread id
    // applies to that thread alone. Raising it needs privileges.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -priority) != 0)
        return 1;
    return 0;
}

uint32_t Thread::GetThreadId()
{
    Lock lock(stateLock_);
    return id_;
}

bool Thread::IsRunning()
{
    Lock lock(stateLock_);
    return running_;
}

int Thread::GetExitCode() { return exitCode_.load(); }

// -------------------------------------------------------------- MsgThread

namespace {

void LogDispatchFailure(const MsgBase* msg, const char* what)
{
    std::fprintf(stderr, "MsgThread: message %d: Dispatch threw: %s\n", msg->GetId(), what);
}

// Wakes a sender or frees a posted message that will not be executed.
void Discard(MsgBase* msg)
{
    if (msg->GetMode() == MsgBase::ModeSync)
        msg->Complete(false);
    else
        msg->Release();
}

}  // namespace

MsgThread::~MsgThread() { ClearQueues(); }

// ---------------------------------------------------------------- quiet

namespace {

// Messages queued to any message thread and not yet done with (executed,
// or discarded), and what waits for their number to reach none.
std::atomic<long> unfinishedMessages{0};
std::mutex whenQuietMutex;
std::vector<std::function<void()>>* whenQuiet = new std::vector<std::function<void()>>;  // outlives every thread

void RunWhenQuiet()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(whenQuietMutex);
        due.swap(*whenQuiet);
    }
    for (const std::function<void()>& fn : due)
        fn();
}

void Queued() { unfinishedMessages.fetch_add(1, std::memory_order_relaxed); }

void Finished(long count)
{
    if (count > 0 && unfinishedMessages.fetch_sub(count, std::memory_order_acq_rel) == count)
        RunWhenQuiet();
}

}  // namespace

void MsgThread::WhenQuiet(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        std::lock_guard<std::mutex> lock(whenQuietMutex);
        whenQuiet->push_back(std::move(fn));
    }
    if (unfinishedMessages.load(std::memory_order_acquire) == 0)
        RunWhenQuiet();
}

int MsgThread::OnStart() { return 0; }

int MsgThread::OnExit() { return 0; }

int MsgThread::SetQueueEvent(bool set)
{
    if (set)
        queueEvent_.Set();
    else
        queueEvent_.Reset();
    return 0;
}

int MsgThread::WaitQueueEvent()
{
    queueEvent_.Enter(-1);
    return 0;
}

int MsgThread::SetSyncOnly(bool syncOnly)
{
    // Under the queue lock, as Pop reads it: a flag cleared and a message
    // queued then (Stop) are seen together, or the loop's reset of the queue
    // event comes before both and the queuing's Set wakes it again.
    Lock lock(queueLock_);
    syncOnly_.store(syncOnly);
    return 0;
}

int MsgThread::Dispatch(MsgBase*) { return 0; }

int MsgThread::SetId(uint16_t id)
{
    id_ = id;
    return 0;
}

uint16_t MsgThread::GetId() const { return id_; }

int MsgThread::Pop(MsgBase*& msg, bool syncOnly)
{
    Lock lock(queueLock_);
    if (!syncQueue_.empty()) {
        msg = syncQueue_.front();
        syncQueue_.pop_front();
        return 0;
    }
    if (asyncQueue_.empty() || syncOnly || syncOnly_.load()) {
        msg = nullptr;
        SetQueueEvent(false);
        return 1;
    }
    msg = asyncQueue_.front();
    asyncQueue_.pop_front();
    return 0;
}

bool MsgThread::GuardedDispatch(MsgBase* msg)
{
    try {
        Dispatch(msg);
        return true;
    } catch (const std::exception& e) {
        LogDispatchFailure(msg, e.what());
    } catch (std::exception* e) {
        // Errors thrown as a pointer to a new exception: the catcher deletes it.
        LogDispatchFailure(msg, e ? e->what() : "null exception");
        delete e;
    } catch (...) {
        LogDispatchFailure(msg, "unknown exception");
    }
    return false;
}

void MsgThread::Execute(MsgBase* msg)
{
    bool executed = GuardedDispatch(msg);
    if (msg->GetMode() == MsgBase::ModeSync)
        msg->Complete(executed);
    else
        msg->Release();
}

int MsgThread::DrainSync(MsgBase* own)
{
    for (;;) {
        MsgBase* m = nullptr;
        if (Pop(m, true) != 0)
            return 1;
        if (m == own)
            return 0;
        if (m->GetId() == MsgBase::IdQuit || m->GetId() == MsgBase::IdAbort) {
            // These ids are only ever posted; a sent one is refused, and the
            // caller's own message is still to come.
            Discard(m);
            Finished(1);
            continue;
        }
        Execute(m);
        Finished(1);
    }
}

void MsgThread::ClearQueues()
{
    std::deque<MsgBase*> async, sync;
    {
        Lock lock(queueLock_);
        async.swap(asyncQueue_);
        sync.swap(syncQueue_);
    }
    // A sent message belongs to its sender, who is waiting for it: wake it
    // with failure and let it free the message.
    for (MsgBase* m : async)
        Discard(m);
    for (MsgBase* m : sync)
        Discard(m);
    Finished(static_cast<long>(async.size() + sync.size()));
}

void MsgThread::CloseQueues()
{
    {
        Lock lock(queueLock_);
        closed_ = true;
    }
    ClearQueues();
}

int MsgThread::Run()
{
    int r = OnStart();
    if (r != 0) {
        startFailed_.store(true);
        CloseQueues();
        // Wakes a caller of StartAndWait, which then reports the failure.
        startedEvent_.Set();
        return r;
    }
    startedEvent_.Set();
    for (;;) {
        WaitQueueEvent();
        MsgBase* msg = nullptr;
        while (Pop(msg, false) == 0) {
            if (msg->GetId() == MsgBase::IdQuit) {
                Discard(msg);
                CloseQueues();
                Finished(1);
                return OnExit();
            }
            if (msg->GetId() == MsgBase::IdAbort) {
                Discard(msg);
                CloseQueues();
                Finished(1);
                return 1;
            }
            Execute(msg);
            Finished(1);
        }
    }
}

int MsgThread::Post(MsgBase* msg)
{
    if (!msg)
        return 1;
    msg->SetMode(MsgBase::ModeAsync);
    {
        Lock lock(queueLock_);
        if (quitPosted_ || closed_) {
            lock.Leave();
            msg->Release();
            return 1;
        }
        Queued();
        asyncQueue_.push_back(msg);
    }
    SetQueueEvent(true);
    return 0;
}

int MsgThread::Send(MsgBase* msg)
{
    if (!msg)
        return 1;
    bool sameThread = GetThreadId() == CurrentThreadId();
    {
        Lock lock(queueLock_);
        if (quitPosted_ || closed_ || msg->SetMode(MsgBase::ModeSync) != 0) {
            lock.Leave();
            msg->Release();
            return 1;
        }
        Queued();
        syncQueue_.push_back(msg);
    }
    int r = 0;
    if (!sameThread) {
        SetQueueEvent(true);
        r = WaitForSent(msg);
        if (r == 2)
            return r;  // not run by the sender's deadline: the receiver frees it
    } else if (DrainSync(msg) != 0) {
        // Our own message was no longer queued: the queues were cleared while
        // the other senders' messages ran, which completed it with failure.
        r = msg->WaitCompleted();
    } else {
        r = GuardedDispatch(msg) ? 0 : 1;
        Finished(1);
    }
    msg->Release();
    return r;
}

int MsgThread::Stop(bool join)
{
    if (GetThreadId() == 0)
        return 1;
    SetSyncOnly(false);
    int r = 1;
    {
        Lock lock(queueLock_);
        if (!quitPosted_ && !closed_) {
            MsgBase* quit = nullptr;
            if (MsgBase::Create(quit, MsgBase::IdQuit) == 0) {
                quit->SetMode(MsgBase::ModeAsync);
                Queued();
                asyncQueue_.push_back(quit);
                quitPosted_ = true;
                r = 0;
            }
        }
    }
    if (r == 0)
        SetQueueEvent(true);
    // A thread whose loop has ended, or whose quit is on its way, is still
    // waited for: after Stop(true) the thread has ended in every case.
    if (join)
        Join();
    return r;
}

int MsgThread::Start()
{
    if (IsRunning())
        return 1;
    bool wasClosed;
    {
        Lock lock(queueLock_);
        wasClosed = closed_;
        closed_ = false;
    }
    int r = Thread::Start();
    if (r != 0) {
        Lock lock(queueLock_);
        closed_ = wasClosed;
    }
    return r;
}

int MsgThread::Join()
{
    int r = Thread::Join();
    if (r == 0) {
        Lock lock(queueLock_);
        quitPosted_ = false;
    }
    return r;
}

int MsgThread::StartAndWait(bool wait, int timeout)
{
    startedEvent_.Reset();
    startFailed_.store(false);
    int r = Start();
    if (r != 0)
        return r;
    if (!wait)
        return 0;
    r = startedEvent_.Enter(timeout);
    if (r != 0)
        return r;
    return startFailed_.load() ? 1 : 0;
}
