#include "core/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

using namespace std::chrono_literals;

namespace {

// A value that counts its live instances, so that tests see every message
// (and every copy it holds) freed.
struct Counted {
    static std::atomic<int> live;
    int value = 0;
    explicit Counted(int v = 0) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted(Counted&& o) noexcept : value(o.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
std::atomic<int> Counted::live{0};

using ValueMsg = Msg1v<Counted>;

// Message ids of the test thread.
enum : int { kRecord = 10, kBlock = 11, kThrow = 12, kSelfSend = 13, kThrowPointer = 14, kThrowInt = 15, kHandOn = 16 };
constexpr int kExitMark = -100;

// Holds the loop inside one message until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cond_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        cond_.wait_for(lock, kHangGuard, [this] { return open_; });
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool open_ = false;
    int waiting_ = 0;
};

class TestThread : public MsgThread {
public:
    int Release() override
    {
        delete this;
        return 0;
    }
    int OnStart() override
    {
        started.store(true);
        return onStart ? onStart() : 0;
    }
    int OnExit() override
    {
        Record(kExitMark);
        return 0;
    }
    int SetQueueEvent(bool set) override
    {
        if (set)
            ++wakeups;
        return MsgThread::SetQueueEvent(set);
    }
    int WaitQueueEvent() override
    {
        const int r = MsgThread::WaitQueueEvent();
        ++woken;
        return r;
    }
    int Dispatch(MsgBase* msg) override
    {
        switch (msg->GetId()) {
        case kRecord:
            Record(static_cast<ValueMsg*>(msg)->Arg<1>().value);
            return 0;
        case kBlock:
            gate.Wait();
            return 0;
        case kThrow:
            throw std::runtime_error("dispatch failure");
        case kThrowPointer:  // the way the XML layer reports errors
            throw static_cast<std::exception*>(new std::runtime_error("pointer failure"));
        case kThrowInt:
            throw 42;
        case kHandOn: {  // records the value and hands it on to the next thread
            const int v = static_cast<ValueMsg*>(msg)->Arg<1>().value;
            Record(v);
            ValueMsg* next = nullptr;
            ValueMsg::Create(next, kRecord, Counted(v));
            handOnTo->Post(next);
            return 0;
        }
        case kSelfSend: {
            gate.Wait();
            ValueMsg* own = nullptr;
            ValueMsg::Create(own, kRecord, Counted(99));
            selfSendResult.store(Send(own));
            return 0;
        }
        default:
            return MsgThread::Dispatch(msg);
        }
    }

    void Record(int v)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(v);
    }
    std::vector<int> Log()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }

    std::function<int()> onStart;
    MsgThread* handOnTo = nullptr;
    Gate gate;
    std::atomic<int> wakeups{0};  // messages queued
    std::atomic<int> woken{0};    // waits of the loop ended
    std::atomic<bool> started{false};
    std::atomic<int> selfSendResult{-1};

private:
    std::mutex logMutex_;
    std::vector<int> log_;
};

int PostValue(MsgThread* t, int v, int id = kRecord)
{
    ValueMsg* m = nullptr;
    if (ValueMsg::Create(m, id, Counted(v)) != 0)
        return -1;
    return t->Post(m);
}

int SendValue(MsgThread* t, int v, int id = kRecord)
{
    ValueMsg* m = nullptr;
    if (ValueMsg::Create(m, id, Counted(v)) != 0)
        return -1;
    return t->Send(m);
}

std::future<int> SendFromOtherThread(MsgThread* t, int v, int id = kRecord)
{
    return std::async(std::launch::async, [=] { return SendValue(t, v, id); });
}

// A test fixture owning one message thread; it is stopped and released at
// the end, and no message may be left alive.
class MsgThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::live = 0; }
    void TearDown() override
    {
        if (thread) {
            thread->gate.Open();
            thread->Stop(true);
            thread->Release();
        }
        EXPECT_EQ(Counted::live.load(), 0) << "messages left alive";
    }
    // Waits until n more messages have been queued since the last call.
    void WaitQueued(int n)
    {
        expectedWakeups_ += n;
        ASSERT_TRUE(WaitUntil([&] { return thread->wakeups.load() >= expectedWakeups_; }));
    }
    // Blocks the loop in a message so that the test can queue behind it.
    void BlockLoop()
    {
        ASSERT_EQ(PostValue(thread, 0, kBlock), 0);
        ASSERT_TRUE(WaitUntil([&] { return thread->gate.Waiting() == 1; }));
        expectedWakeups_ = thread->wakeups.load();
    }

    TestThread* thread = new TestThread;
    TestWatchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name()};

private:
    int expectedWakeups_ = 0;
};

}  // namespace

// ------------------------------------------------------------------ locks

TEST(CritSecTest, RecursiveEnterAndTimeouts)
{
    CritSec cs;
    EXPECT_EQ(cs.Enter(0), 1);
    EXPECT_EQ(cs.Enter(100), 1);
    EXPECT_FALSE(cs.IsLocked());

    ASSERT_EQ(cs.Enter(-1), 0);
    ASSERT_EQ(cs.Enter(-1), 0);
    EXPECT_EQ(cs.TryEnter(), 0) << "the owner may enter again";
    EXPECT_TRUE(cs.IsLocked());
    auto otherTry = [&] {
        return std::async(std::launch::async,
                          [&] {
                              int r = cs.TryEnter();
                              if (r == 0)
                                  cs.Leave();
                              return r;
                          })
            .get();
    };
    EXPECT_EQ(otherTry(), 1) << "held by this thread";
    cs.Leave();
    cs.Leave();
    EXPECT_EQ(otherTry(), 1) << "still entered once";
    cs.Leave();
    EXPECT_FALSE(cs.IsLocked());
    EXPECT_EQ(otherTry(), 0);
}

TEST(LockTest, ScopeLeftByExceptionLeavesAsOftenAsEntered)
{
    CritSec cs;
    try {
        Lock lock(cs);
        ASSERT_EQ(lock.Enter(-1), 0);
        ASSERT_EQ(lock.TryEnter(), 0);
        throw std::runtime_error("leave the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(cs.IsLocked());
    EXPECT_EQ(std::async(std::launch::async,
                         [&] {
                             int r = cs.TryEnter();
                             if (r == 0)
                                 cs.Leave();
                             return r;
                         })
                  .get(),
              0);

    {
        Lock lock(cs);
        ASSERT_EQ(lock.Leave(), 0);  // left early
        EXPECT_FALSE(cs.IsLocked());
        EXPECT_EQ(lock.Leave(), 1) << "nothing left to leave";
    }
    EXPECT_FALSE(cs.IsLocked()) << "the destructor must not leave again";
}

TEST(EventTest, ManualResetWaitResults)
{
    TestWatchdog watchdog("EventTest");
    Event ev;
    EXPECT_EQ(ev.Enter(0), 2);
    EXPECT_EQ(ev.TryEnter(), 2);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ev.Enter(30), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    auto waiter = std::async(std::launch::async, [&] { return ev.Enter(-1); });
    std::this_thread::sleep_for(10ms);
    ev.Set();
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(ev.Enter(0), 0) << "manual reset: stays signalled";
    EXPECT_EQ(ev.Enter(-1), 0);
    EXPECT_EQ(ev.Leave(), 0);
    ev.Reset();
    EXPECT_EQ(ev.Enter(0), 2);
}

// A sender frees its message, and with it the completion event, as soon as
// it wakes: Set must be done with the event by then.
TEST(EventTest, WaiterMayDestroyTheEventAsSoonAsItWakes)
{
    // Some 50 ms alone; on a crowded machine every round may wait for the
    // other thread's next time slice, so the rounds stop when their time is
    // up (after the first hundred) and the watchdog allows a minute.
    TestWatchdog watchdog("EventDestroyedByWaiter");
    constexpr int kRounds = 3000;
    constexpr int kLeastRounds = 100;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::atomic<Event*> current{nullptr};
    std::atomic<bool> over{false};
    std::thread setter([&] {
        for (;;) {
            Event* ev;
            while ((ev = current.exchange(nullptr)) == nullptr) {
                if (over.load())
                    return;
                std::this_thread::yield();
            }
            ev->Set();
        }
    });
    for (int i = 0; i < kRounds && (i < kLeastRounds || std::chrono::steady_clock::now() < end); ++i) {
        auto* ev = new Event;
        current.store(ev);
        ASSERT_EQ(ev->Enter(-1), 0);
        delete ev;
    }
    over.store(true);
    setter.join();
}

TEST(StringToUpperTest, Latin1LettersOnly)
{
    std::string text = "abc xyz 09 \xE4\xF6\xFC \xE0\xFE \xF7\xDF\xFF ABC";
    StringToUpper(text);
    EXPECT_EQ(text, "ABC XYZ 09 \xC4\xD6\xDC \xC0\xDE \xF7\xDF\xFF ABC");
}

// ----------------------------------------------------------------- Thread

namespace {

class StoppableThread : public Thread {
public:
    int Release() override
    {
        delete this;
        return 0;
    }
    int Stop(bool join) override
    {
        stop.store(true);
        if (join)
            Join();
        return 0;
    }
    int Run() override
    {
        ran.store(true);
        while (!stop.load() && !endAtOnce)
            std::this_thread::sleep_for(1ms);
        return result;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> ran{false};
    bool endAtOnce = false;
    int result = 0;
};

}  // namespace

TEST(ThreadTest, LifecycleAndFailures)
{
    TestWatchdog watchdog("ThreadTest");
    auto* t = new StoppableThread;
    EXPECT_EQ(t->GetThreadId(), 0u);
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(t->Join(), 1);
    EXPECT_EQ(t->Kill(), 1);
    EXPECT_EQ(t->SetPriority(Thread::PriorityAboveNormal), 1);

    ASSERT_EQ(t->Start(), 0);
    EXPECT_NE(t->GetThreadId(), 0u);
    EXPECT_NE(t->GetThreadId(), Thread::CurrentThreadId());
    EXPECT_TRUE(t->IsRunning());
    EXPECT_EQ(t->Start(), 1) << "already running";
    // Best effort: raising needs privileges, normal is always accepted.
    t->SetPriority(Thread::PriorityAboveNormal);
    EXPECT_EQ(t->SetPriority(Thread::PriorityNormal), 0);

    // Kill asks the thread to stop and waits for it.
    EXPECT_EQ(t->Kill(), 0);
    EXPECT_TRUE(t->ran.load());
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(t->GetThreadId(), 0u);

    // A body that returns by itself leaves the thread "running" until joined;
    // a non-zero result becomes exit code 1.
    t->stop = false;
    t->endAtOnce = true;
    t->result = 7;
    ASSERT_EQ(t->Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return t->GetExitCode() == 1; }));
    EXPECT_TRUE(t->IsRunning());
    EXPECT_EQ(t->Join(), 0);
    EXPECT_FALSE(t->IsRunning());
    t->Release();
}

// -------------------------------------------------------------- MsgThread

TEST_F(MsgThreadTest, MessagesQueuedBeforeStartRunAfterTheStartStep)
{
    thread->onStart = [this] {
        thread->Record(-1);
        return 0;
    };
    ASSERT_EQ(PostValue(thread, 1), 0);
    ASSERT_EQ(PostValue(thread, 2), 0);
    auto sent = SendFromOtherThread(thread, 3);
    WaitQueued(3);
    EXPECT_EQ(sent.wait_for(20ms), std::future_status::timeout) << "the sender waits for the start";
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    EXPECT_EQ(sent.get(), 0);
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_EQ(thread->Log(), (std::vector<int>{-1, 3, 1, 2, kExitMark}));
}

TEST_F(MsgThreadTest, SentMessageOvertakesPostedOnes)
{
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    BlockLoop();
    ASSERT_EQ(PostValue(thread, 1), 0);
    ASSERT_EQ(PostValue(thread, 2), 0);
    auto sent = SendFromOtherThread(thread, 3);
    WaitQueued(3);
    thread->gate.Open();
    EXPECT_EQ(sent.get(), 0);
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_EQ(thread->Log(), (std::vector<int>{3, 1, 2, kExitMark}));
}

TEST_F(MsgThreadTest, SelfSendRunsOtherSendersFirstAndDoesNotWaitOnItself)
{
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    ASSERT_EQ(PostValue(thread, 0, kSelfSend), 0);
    ASSERT_TRUE(WaitUntil([&] { return thread->gate.Waiting() == 1; }));
    WaitQueued(1);
    ASSERT_EQ(PostValue(thread, 5), 0);  // posted: must wait behind the sent ones
    WaitQueued(1);
    auto x = SendFromOtherThread(thread, 1);
    WaitQueued(1);
    auto y = SendFromOtherThread(thread, 2);
    WaitQueued(1);
    thread->gate.Open();
    EXPECT_EQ(x.get(), 0);
    EXPECT_EQ(y.get(), 0);
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_EQ(thread->selfSendResult.load(), 0);
    EXPECT_EQ(thread->Log(), (std::vector<int>{1, 2, 99, 5, kExitMark}));
}

TEST_F(MsgThreadTest, StopQueuesQuitBehindPostedMessagesAndRefusesLaterOnes)
{
    EXPECT_EQ(thread->Stop(false), 1) << "never started";
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    BlockLoop();
    ASSERT_EQ(PostValue(thread, 1), 0);
    ASSERT_EQ(PostValue(thread, 2), 0);
    EXPECT_EQ(thread->Stop(false), 0);
    EXPECT_EQ(thread->Stop(false), 1) << "quit queued already";

    EXPECT_EQ(PostValue(thread, 3), 1);
    auto refused = SendFromOtherThread(thread, 4);
    ASSERT_EQ(refused.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(refused.get(), 1);
    // Alive: the blocking message and the two posted before Stop.
    EXPECT_EQ(Counted::live.load(), 3) << "refused messages are freed at once";

    thread->gate.Open();
    EXPECT_EQ(thread->Join(), 0);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->Log(), (std::vector<int>{1, 2, kExitMark}));
    EXPECT_EQ(Counted::live.load(), 0);
    EXPECT_EQ(PostValue(thread, 5), 1) << "joined: refused until started again";
    EXPECT_EQ(SendValue(thread, 5), 1);

    // Joined: the thread starts anew with empty queues.
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    EXPECT_EQ(SendValue(thread, 6), 0);
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->Log(), (std::vector<int>{1, 2, kExitMark, 6, kExitMark}));
}

TEST_F(MsgThreadTest, FailedStartStepIsReportedAndLaterSendsReturnAtOnce)
{
    thread->onStart = [] { return 5; };
    ASSERT_EQ(PostValue(thread, 1), 0);
    auto early = SendFromOtherThread(thread, 2);
    WaitQueued(2);

    // Reported at once, whether the caller waits with a time-out or without.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(thread->StartAndWait(true, kHangGuardMs), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard / 2);

    // A sender queued before the start is woken with failure, not left waiting.
    ASSERT_EQ(early.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(early.get(), 1);
    auto late = SendFromOtherThread(thread, 3);
    ASSERT_EQ(late.wait_for(kHangGuard), std::future_status::ready) << "Send to a thread that serves no queue";
    EXPECT_EQ(late.get(), 1);
    EXPECT_EQ(PostValue(thread, 4), 1);
    ASSERT_TRUE(WaitUntil([] { return Counted::live.load() == 0; }));

    EXPECT_EQ(thread->Stop(true), 1) << "no quit to queue";
    EXPECT_FALSE(thread->IsRunning()) << "Stop(true) still joined";
    EXPECT_EQ(thread->GetExitCode(), 1);
    EXPECT_TRUE(thread->Log().empty());

    thread->started = false;
    EXPECT_EQ(thread->StartAndWait(true, -1), 1);
    EXPECT_TRUE(thread->started.load());
}

TEST_F(MsgThreadTest, SlowStartStepTimesOutButTheThreadRunsOn)
{
    Gate startGate;
    thread->onStart = [&] {
        startGate.Wait();
        return 0;
    };
    EXPECT_EQ(thread->StartAndWait(true, 100), 2);
    startGate.Open();
    EXPECT_EQ(SendValue(thread, 1), 0);
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_EQ(thread->Log(), (std::vector<int>{1, kExitMark}));
}

TEST_F(MsgThreadTest, ExceptionInDispatchIsLoggedAndTheMessageStillCompleted)
{
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(PostValue(thread, 1, kThrow), 0);
    auto sent = SendFromOtherThread(thread, 2, kThrow);
    ASSERT_EQ(sent.wait_for(kHangGuard), std::future_status::ready) << "sender of a failed dispatch left waiting";
    EXPECT_EQ(sent.get(), 1) << "a dispatch that threw is not reported as executed";
    EXPECT_EQ(SendValue(thread, 3, kThrowPointer), 1);
    ASSERT_EQ(PostValue(thread, 4, kThrowInt), 0);
    EXPECT_EQ(SendValue(thread, 5), 0) << "the loop goes on";
    // Sent calls overtake posted ones: let every posted one run first.
    ASSERT_EQ(thread->Stop(true), 0);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dispatch failure"), std::string::npos) << log;
    EXPECT_NE(log.find("pointer failure"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown exception"), std::string::npos) << log;
    EXPECT_EQ(Counted::live.load(), 0);
    EXPECT_EQ(thread->Log(), (std::vector<int>{5, kExitMark}));
}

TEST_F(MsgThreadTest, SenderWokenWhenTheThreadObjectGoesAway)
{
    auto sent = SendFromOtherThread(thread, 1);
    WaitQueued(1);
    thread->Release();  // never started: the queued message is not executed
    thread = nullptr;
    ASSERT_EQ(sent.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(sent.get(), 1);
}

TEST_F(MsgThreadTest, SyncOnlyModeHoldsPostedMessagesBack)
{
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    thread->SetSyncOnly(true);
    ASSERT_EQ(PostValue(thread, 1), 0);
    EXPECT_EQ(SendValue(thread, 2), 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(thread->Log(), (std::vector<int>{2}));

    thread->SetSyncOnly(false);  // does not wake the loop by itself
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(thread->Log(), (std::vector<int>{2}));
    ASSERT_EQ(PostValue(thread, 3), 0);
    thread->SetSyncOnly(true);
    ASSERT_EQ(thread->Stop(true), 0) << "Stop clears the sync-only flag";
    EXPECT_EQ(thread->Log(), (std::vector<int>{2, 1, 3, kExitMark}));
}

// A clear of the sync-only flag and a message queued right after it (a
// post, or the quit that Stop queues), while the loop wakes for a message
// posted with the flag set: the loop must see both, not reset the queue
// event over their wake-up with the flag it read before. The window is
// narrow (it showed as a hang of the test above under the thread checker,
// about once in 300 runs): each round waits until the loop has woken and
// then clears the flag a little later than the round before, so that the
// rounds sweep the moment the loop reads it, however slowly a loaded
// machine lets it run; several threads try it at once, each round bounded.
// Most rounds reuse their thread, as a start costs many times a round, and
// the rounds stop early when their time is up: on a loaded machine the test
// still ends well within its watchdog.
TEST_F(MsgThreadTest, StopRightAfterSyncOnlyIsSetEndsTheLoop)
{
    constexpr int kDrivers = 4;
    constexpr int kThreadsPerDriver = 100;
    constexpr int kRoundsPerThread = 100;
    constexpr int kSweep = 32;
    constexpr auto kBudget = std::chrono::seconds(3);
    const auto end = std::chrono::steady_clock::now() + kBudget;
    std::atomic<bool> lost{false};
    std::atomic<int> rounds{0};
    // Posts one message with the flag set, waits (bounded) until the loop
    // has woken for it, and lets `delay` pass.
    auto wakeWithTheFlagSet = [](TestThread* t, int value, int delay) {
        const int before = t->woken.load();
        t->SetSyncOnly(true);
        PostValue(t, value);
        for (int i = 0; i < 100000 && t->woken.load() == before; ++i)
            std::this_thread::yield();
        volatile int spun = 0;
        while (spun < delay * 50)
            spun = spun + 1;
    };
    // Bounded: a lost wake-up is given back, so that the loop can be joined.
    auto ran = [&lost](TestThread* t, const std::vector<int>& expected) {
        auto done = [&] { return t->Log() == expected; };
        for (int i = 0; i < 200 && !done(); ++i)
            std::this_thread::yield();
        if (done() || WaitUntil(done, 3s))
            return;
        lost.store(true);
        t->SetQueueEvent(true);
    };
    std::vector<std::thread> drivers;
    for (int d = 0; d < kDrivers; ++d) {
        drivers.emplace_back([&, d] {
            int delay = d * kSweep / kDrivers;
            auto timeLeft = [&] { return !lost.load() && std::chrono::steady_clock::now() < end; };
            for (int n = 0; n < kThreadsPerDriver && timeLeft(); ++n) {
                auto* t = new TestThread;
                if (t->StartAndWait(true, kHangGuardMs) != 0) {
                    t->Release();
                    lost.store(true);
                    return;
                }
                std::vector<int> expected;
                for (int round = 0; round < kRoundsPerThread && timeLeft(); ++round, ++rounds) {
                    wakeWithTheFlagSet(t, round, delay++ % kSweep);
                    t->SetSyncOnly(false);
                    PostValue(t, -round - 1);
                    expected.push_back(round);
                    expected.push_back(-round - 1);
                    ran(t, expected);
                }
                wakeWithTheFlagSet(t, 0, delay++ % kSweep);
                t->Stop(false);
                expected.push_back(0);
                expected.push_back(kExitMark);
                if (lost.load())
                    t->SetQueueEvent(true);  // found already: no second wait
                else
                    ran(t, expected);
                ++rounds;
                t->Join();
                t->Release();
            }
        });
    }
    for (auto& d : drivers)
        d.join();
    EXPECT_FALSE(lost.load()) << "a loop slept over its messages (in " << rounds.load() << " rounds)";
    RecordProperty("rounds", rounds.load());
}

TEST_F(MsgThreadTest, AbortMessageEndsTheLoopWithoutEndStep)
{
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    BlockLoop();
    MsgBase* abort = nullptr;
    ASSERT_EQ(MsgBase::Create(abort, MsgBase::IdAbort), 0);
    ASSERT_EQ(thread->Post(abort), 0);
    ASSERT_EQ(PostValue(thread, 1), 0);
    thread->gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return thread->GetExitCode() == 1; }));
    EXPECT_EQ(PostValue(thread, 2), 1);
    EXPECT_EQ(thread->Stop(true), 1);
    EXPECT_TRUE(thread->Log().empty());
    EXPECT_EQ(Counted::live.load(), 0);
}

TEST_F(MsgThreadTest, ManyProducersPostingAndSending)
{
    constexpr int kProducers = 6;
    constexpr int kPosts = 3000;
    constexpr int kSends = 300;
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);

    // Every producer's values are increasing, so the receiver can check the
    // first-in first-out order of each producer's posted messages.
    std::vector<std::thread> producers;
    std::atomic<int> sendFailures{0};
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPosts; ++i) {
                if (PostValue(thread, p * 1000000 + i) != 0)
                    ++sendFailures;
                if (i % (kPosts / kSends) == 0 && SendValue(thread, -(p * 1000000 + i) - 1) != 0)
                    ++sendFailures;
            }
        });
    }
    for (auto& t : producers)
        t.join();
    ASSERT_EQ(thread->Stop(true), 0);
    EXPECT_EQ(sendFailures.load(), 0);
    EXPECT_EQ(Counted::live.load(), 0);

    std::vector<int> last(kProducers, -1);
    int posted = 0, sent = 0;
    for (int v : thread->Log()) {
        if (v == kExitMark)
            continue;
        if (v < 0) {
            ++sent;
            continue;
        }
        int p = v / 1000000, i = v % 1000000;
        EXPECT_GT(i, last[p]) << "producer " << p << " out of order";
        last[p] = i;
        ++posted;
    }
    EXPECT_EQ(posted, kProducers * kPosts);
    EXPECT_EQ(sent, kProducers * kSends);
}

// What waits for the end of a piece of work runs once, after its last
// message, whichever thread the work was handed on to; with nothing
// unfinished it runs at once.
TEST_F(MsgThreadTest, WhenQuietWaitsForWorkHandedOnToAnotherThread)
{
    auto* next = new TestThread;
    ASSERT_EQ(next->StartAndWait(true, kHangGuardMs), 0);
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    int atOnce = 0;
    MsgThread::WhenQuiet([&] { ++atOnce; });
    EXPECT_EQ(atOnce, 1);

    ASSERT_EQ(PostValue(next, 0, kBlock), 0);
    ASSERT_TRUE(WaitUntil([&] { return next->gate.Waiting() == 1; }));
    BlockLoop();
    std::atomic<int> runs{0};
    std::vector<int> seen;  // the next thread's log when it ran
    MsgThread::WhenQuiet([&] {
        seen = next->Log();
        ++runs;
    });
    thread->handOnTo = next;
    ASSERT_EQ(PostValue(thread, 7, kHandOn), 0);
    thread->gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return thread->Log() == std::vector<int>{7}; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs.load(), 0) << "the handed-on message is still to come";

    next->gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
    EXPECT_EQ(seen, std::vector<int>{7});
    ASSERT_EQ(next->Stop(true), 0);
    next->Release();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(atOnce, 1);
}
