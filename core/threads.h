// Locks, events, worker threads and message threads.
//
// Every active component of the program is a MsgThread: a thread with an
// asynchronous and a synchronous message queue served by one loop. Other
// threads reach it only through MsgThread::Post (queue and go on) and
// MsgThread::Send (queue and wait until executed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class MsgBase;

// Converts a text to upper case in place, character by character, in
// ISO-8859-1 (a-z and the accented small letters 0xE0-0xFE except 0xF7);
// independent of the process locale.
void StringToUpper(std::string& text);

// Lock interface. 0 means success in all three operations.
class SyncIf {
public:
    virtual ~SyncIf() = default;
    // timeout in milliseconds, -1 = no time-out.
    virtual int Enter(int timeout = -1) = 0;
    virtual int TryEnter() = 0;
    virtual int Leave() = 0;
};

// Recursive critical section: the owning thread may enter it again.
class CritSec : public SyncIf {
public:
    CritSec() = default;
    ~CritSec() override = default;
    CritSec(const CritSec&) = delete;
    CritSec& operator=(const CritSec&) = delete;

    // Only -1 (no time-out) is accepted; any other value returns 1 without
    // entering.
    int Enter(int timeout = -1) override;
    // 1 at once when another thread holds the section.
    int TryEnter() override;
    int Leave() override;
    // Enter count is not 0 (entered by any thread).
    virtual bool IsLocked() const;

private:
    std::recursive_mutex section_;
    std::atomic<int> enterCount_{0};
};

// Manual-reset event, created not signalled.
class Event : public SyncIf {
public:
    Event() = default;
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Waits until the event is signalled: 0 signalled, 2 time-out ran out,
    // 1 any other failure. A negative time-out waits without limit.
    int Enter(int timeout = -1) override;
    // Enter(0): polls.
    int TryEnter() override;
    // Does nothing; 0.
    int Leave() override;

    int Set();
    int Reset();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
    std::atomic<int> setters_{0};
};

// Scoped guard over a SyncIf: enters the target on construction and leaves
// it, in the destructor, as often as it entered it and has not left.
class Lock : public SyncIf {
public:
    explicit Lock(SyncIf& target);
    explicit Lock(SyncIf* target);
    ~Lock() override;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    int Enter(int timeout = -1) override;
    int TryEnter() override;
    // Leaving early goes through the guard so the destructor does not leave
    // again.
    int Leave() override;

private:
    SyncIf* target_;
    int count_ = 0;
};

// A worker thread whose body is Run.
class Thread {
public:
    // Values for SetPriority: steps relative to normal priority.
    static constexpr int PriorityNormal = 0;
    static constexpr int PriorityAboveNormal = 1;

    Thread() = default;
    // Neither stops nor joins the thread: owners stop it first.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Deletes the object; 0.
    virtual int Release() = 0;
    // 0 started; 1 already running or the thread could not be created.
    virtual int Start();
    // Waits for the thread to end. 1 when not running (or called from the
    // thread itself), else 0.
    virtual int Join();
    // A stop request (Stop(false)) followed by Join: there is no safe forced
    // termination of a thread, so the thread must honour the request.
    virtual int Kill();
    virtual int Stop(bool join) = 0;
    // The thread body; its result becomes the exit code (1 when non-zero).
    virtual int Run() = 0;

    // 0 when running and the system accepted the priority, else 1. Raising a
    // thread above normal may need privileges; callers carry on when refused.
    int SetPriority(int priority);
    // System thread id; 0 while not started.
    uint32_t GetThreadId();
    // True from a successful Start until Join or Kill succeeds; it does not
    // turn false when Run returns by itself.
    bool IsRunning();
    // Exit code of the last run that ended: 0, or 1 when Run returned non-zero.
    int GetExitCode();

    static void Sleep(int ms);
    // Id of the calling thread, as GetThreadId reports it; never 0.
    static uint32_t CurrentThreadId();

private:
    static void ThreadProc(Thread* self, std::atomic<uint32_t>* tid);

    std::thread handle_;
    uint32_t id_ = 0;
    CritSec stateLock_;
    bool running_ = false;
    bool joining_ = false;
    std::atomic<int> exitCode_{0};
};

// A thread serving two message queues. Synchronous (sent) messages overtake
// asynchronous (posted) ones; each queue is first-in first-out.
class MsgThread : public Thread {
public:
    MsgThread() = default;
    // Frees what is left in the queues; neither stops nor joins the thread.
    ~MsgThread() override;

    // Thread::Start. Messages queued before the first start wait for it; a
    // thread whose loop has ended refuses messages until it is started anew.
    int Start() override;
    // Thread::Join; afterwards the thread may be started anew.
    int Join() override;
    // Queues the quit message behind every posted message. 0 when it was
    // queued; 1 when the thread was never started, a quit message was queued
    // already, or the loop has ended. With join, waits for the thread to end
    // in every case where it was started.
    int Stop(bool join) override;

    // Resets the started state and Starts. 0 started (with wait: and its start
    // step done); Start's 1; with wait: 2 when the time-out (ms, -1 none) ran
    // out first, 1 when the start step failed.
    virtual int StartAndWait(bool wait, int timeout = -1);
    // Start step, run in the new thread before any message; non-zero ends the
    // thread without serving its queues.
    virtual int OnStart();
    // End step, run after the quit message; its result is the thread's.
    virtual int OnExit();
    // Sets (true) or resets (false) the queue event; 0.
    virtual int SetQueueEvent(bool set);
    // Waits for the queue event without time-out; 0.
    virtual int WaitQueueEvent();
    // While set, the loop takes only synchronous messages; 0.
    virtual int SetSyncOnly(bool syncOnly);
    // Executes one message; the default ignores it. The result is not used.
    virtual int Dispatch(MsgBase* msg);

    // 0 queued; 1 refused (the message has been freed).
    int Post(MsgBase* msg);
    // Queues the message and waits until it has been executed. 0 executed;
    // 1 refused, or not executed (the thread ended first, or its Dispatch
    // threw). The message has been freed in every case.
    int Send(MsgBase* msg);

    int SetId(uint16_t id);
    uint16_t GetId() const;

    // Runs fn once on the thread that finishes the last message queued to
    // any message thread (also one queued while fn waits), or at once when
    // none is unfinished: the end of a piece of work that went through
    // several threads.
    static void WhenQuiet(std::function<void()> fn);

protected:
    // No subclass replaces the loop; subclasses override the steps above.
    int Run() final;
    // For subclasses whose wait step waits on more than the queue event.
    Event& QueueEvent() { return queueEvent_; }

    // Takes the next message (synchronous first; asynchronous ones only when
    // neither syncOnly nor the thread's sync-only flag is set). 0 taken; 1
    // nothing to take (msg is null, the queue event is reset).
    int Pop(MsgBase*& msg, bool syncOnly);
    // Runs the synchronous messages queued ahead of own; 0 when own was
    // reached, else 1.
    int DrainSync(MsgBase* own);
    // Frees every queued posted message and wakes every queued sender with
    // failure.
    void ClearQueues();

private:
    // Dispatch with every exception caught and logged (stderr); true when it
    // returned normally.
    bool GuardedDispatch(MsgBase* msg);
    // Executes one taken message, completing or freeing it, also when its
    // Dispatch threw.
    void Execute(MsgBase* msg);
    // Ends the serving of the queues: refuses further messages and clears them.
    void CloseQueues();

    Event queueEvent_;
    std::deque<MsgBase*> asyncQueue_;
    std::deque<MsgBase*> syncQueue_;
    CritSec queueLock_;
    Event startedEvent_;
    bool quitPosted_ = false;
    // The loop has ended (or its start step failed) and the thread has not
    // been started again: messages are refused.
    bool closed_ = false;
    std::atomic<bool> startFailed_{false};
    uint16_t id_ = 0;
    std::atomic<bool> syncOnly_{false};
};
