// Timer threads on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/systclock.h"
#include "core/timerthread.h"
#include "tests/support/hangguard.h"

namespace {

using namespace std::chrono_literals;

// Counts microseconds that only the test advances.
class ManualClock : public SystClock {
public:
    ManualClock() : SystClock(1000000) { }
    void AdvanceMs(int64_t ms) { us_ += ms * 1000; }
    void AdvanceUs(int64_t us) { us_ += us; }
    // How often the clock has been read.
    int64_t Reads() const { return reads_.load(); }

protected:
    int64_t ReadCounter() const override
    {
        ++reads_;
        return us_.load();
    }

private:
    std::atomic<int64_t> us_{1000};
    mutable std::atomic<int64_t> reads_{0};
};

struct Expiry {
    int listener;
    int id;
    int value;
    int sequence;
    bool operator==(const Expiry&) const = default;
};

// Records every expiry of its listeners, in the order of the calls.
class Recorder {
public:
    void Add(Expiry e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(e);
        cond_.notify_all();
    }
    std::vector<Expiry> Log()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }
    // Waits until some expiry satisfies pred; false after the watchdog time.
    template <class Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, kHangGuard, [&] {
            for (const Expiry& e : log_)
                if (pred(e))
                    return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Expiry> log_;
};

class Listener : public TimerListenerIf {
public:
    Listener(Recorder& rec, int number) : rec_(rec), number_(number) { }
    void OnTimer(TimerEvent e) override { rec_.Add({number_, e.Id(), e.Value(), e.Sequence()}); }

private:
    Recorder& rec_;
    int number_;
};

class TimerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TimerThread::Create(thread_, 0, &clock_), 0);
        ASSERT_EQ(thread_->StartAndWait(true, kHangGuardMs), 0);
    }
    void TearDown() override
    {
        if (thread_) {
            thread_->Stop(true);
            thread_->Release();
        }
    }
    // Returns once the timer thread has served every start posted so far and
    // every timer due by now has expired: a probe timer due at once is
    // started behind them, expires in the same timer step as the due timers,
    // and the stop that follows it is served only after that step.
    void Settle()
    {
        int tag = ++probes_;
        ASSERT_EQ(thread_->StartTimer(&probe_, TimerEvent(tag, 0), 0, 1), 0);
        ASSERT_TRUE(probeRec_.WaitFor([tag](const Expiry& e) { return e.id == tag; })) << "timer thread hangs";
        ASSERT_EQ(thread_->StopTimer(&probe_, tag), 0);
    }
    void AdvanceMs(int64_t ms)
    {
        Settle();
        clock_.AdvanceMs(ms);
        Settle();
    }
    int Count(int listener, int id = -1)
    {
        int n = 0;
        for (const Expiry& e : rec_.Log())
            n += e.listener == listener && (id < 0 || e.id == id);
        return n;
    }

    ManualClock clock_;
    TimerThread* thread_ = nullptr;
    Recorder rec_;
    Recorder probeRec_;
    Listener probe_{probeRec_, 0};
    int probes_ = 0;
};

TEST_F(TimerThreadTest, OnceNTimesAndUnlimited)
{
    Listener once(rec_, 1), three(rec_, 2), every(rec_, 3);
    ASSERT_EQ(thread_->StartTimer(&once, TimerEvent(1, 0), 500, 1), 0);
    ASSERT_EQ(thread_->StartTimer(&three, TimerEvent(1, 0), 500, 3), 0);
    ASSERT_EQ(thread_->StartTimer(&every, TimerEvent(1, 0), 500, 0), 0);
    AdvanceMs(499);
    EXPECT_EQ(rec_.Log().size(), 0u);
    for (int i = 0; i < 6; ++i)
        AdvanceMs(i == 0 ? 1 : 500);
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Count(2), 3);
    EXPECT_EQ(Count(3), 6);
    ASSERT_EQ(thread_->StopTimer(&every, 1), 0);
    AdvanceMs(5000);
    EXPECT_EQ(Count(3), 6);
}

// A timer due in less than a millisecond: the thread waits for it, it does
// not poll the clock until the time has come (on this clock it never comes).
TEST_F(TimerThreadTest, LessThanAMillisecondBeforeTheDueTimeTheThreadWaits)
{
    Listener l(rec_, 1);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(1, 0), 2, 1), 0);
    Settle();
    clock_.AdvanceUs(1500);
    Settle();
    const int64_t before = clock_.Reads();
    std::this_thread::sleep_for(100ms);
    // A few reads per millisecond of waiting; a thread that polls reads
    // the clock thousands of times.
    EXPECT_LT(clock_.Reads() - before, 500);
    EXPECT_EQ(Count(1), 0);
    AdvanceMs(1);
    EXPECT_EQ(Count(1), 1);
}

TEST_F(TimerThreadTest, RestartReplacesTheRunningTimer)
{
    Listener l(rec_, 1);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(7, 10), 100, 1), 0);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(7, 20), 300, 1), 0);
    AdvanceMs(100);
    EXPECT_EQ(rec_.Log().size(), 0u);
    AdvanceMs(200);
    std::vector<Expiry> expect = {{1, 7, 20, 0}};
    EXPECT_EQ(rec_.Log(), expect);
    // Another id of the same listener is another timer.
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(8, 1), 100, 1), 0);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(9, 2), 100, 1), 0);
    AdvanceMs(100);
    EXPECT_EQ(Count(1, 8), 1);
    EXPECT_EQ(Count(1, 9), 1);
}

TEST_F(TimerThreadTest, OfEqualDueTimesTheLaterStartExpiresFirst)
{
    Listener a(rec_, 1), b(rec_, 2);
    ASSERT_EQ(thread_->StartTimer(&a, TimerEvent(1, 0), 200, 1), 0);
    ASSERT_EQ(thread_->StartTimer(&b, TimerEvent(1, 0), 200, 1), 0);
    AdvanceMs(200);
    std::vector<Expiry> expect = {{2, 1, 0, 0}, {1, 1, 0, 0}};
    EXPECT_EQ(rec_.Log(), expect);
}

// Stops its own timer at its first expiry.
class SelfStopper : public TimerListenerIf {
public:
    SelfStopper(Recorder& rec, TimerUserIf& timers) : rec_(rec), timers_(timers) { }
    void OnTimer(TimerEvent e) override
    {
        rec_.Add({5, e.Id(), e.Value(), e.Sequence()});
        stopResult = timers_.StopTimer(this, e.Id());
    }
    int stopResult = -1;

private:
    Recorder& rec_;
    TimerUserIf& timers_;
};

TEST_F(TimerThreadTest, StopFromInsideOnTimerRemovesTheRearmedTimer)
{
    SelfStopper l(rec_, *thread_);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(3, 0), 100, 0), 0);
    for (int i = 0; i < 4; ++i)
        AdvanceMs(100);
    EXPECT_EQ(Count(5), 1);
    EXPECT_EQ(l.stopResult, 0);
}

TEST_F(TimerThreadTest, ExpiriesOfAnOlderSequenceAreRecognised)
{
    Listener l(rec_, 1);
    TimerEvent held(4, 1);
    ASSERT_EQ(thread_->StartTimer(&l, held, 100, 1), 0);
    AdvanceMs(100);
    ASSERT_EQ(rec_.Log().size(), 1u);
    Expiry first = rec_.Log()[0];
    TimerEvent posted(first.id, first.value);
    EXPECT_TRUE(held.Matches(posted));

    // The owner restarts: the expiry already on its way no longer matches,
    // the new timer's does.
    TimerEvent next = held.Next(2);
    EXPECT_EQ(next.Id(), 4);
    EXPECT_EQ(next.Value(), 2);
    EXPECT_EQ(next.Sequence(), 1);
    EXPECT_FALSE(held.Matches(posted));
    ASSERT_EQ(thread_->StartTimer(&l, next, 100, 1), 0);
    AdvanceMs(100);
    ASSERT_EQ(rec_.Log().size(), 2u);
    EXPECT_EQ(rec_.Log()[1], (Expiry{1, 4, 2, 1}));
    held.Invalidate();
    EXPECT_EQ(held.Sequence(), 2);
}

TEST_F(TimerThreadTest, StopRightAfterStartAlwaysWins)
{
    // The start is posted and the stop sent, so the stop overtakes a start
    // still queued; such a start must not come back to life.
    Listener l(rec_, 1);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(i % 3, i), 10, 1), 0);
        ASSERT_EQ(thread_->StopTimer(&l, i % 3), 0);
    }
    AdvanceMs(1000);
    EXPECT_EQ(Count(1), 0);
    // A start after the stop runs as usual.
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(1, 99), 10, 1), 0);
    AdvanceMs(10);
    EXPECT_EQ(Count(1), 1);
}

TEST_F(TimerThreadTest, UnlimitedTimersNeedAPositivePeriod)
{
    Listener l(rec_, 1);
    EXPECT_EQ(thread_->StartTimer(&l, TimerEvent(1, 0), 0, 0), 1);
    EXPECT_EQ(thread_->StartTimer(&l, TimerEvent(1, 0), -5, -1), 1);
    // A bounded count with period 0 expires that many times at once.
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(2, 0), 0, 2), 0);
    AdvanceMs(0);
    AdvanceMs(0);
    EXPECT_EQ(Count(1, 2), 2);
    EXPECT_EQ(Count(1, 1), 0);
}

TEST_F(TimerThreadTest, LongPeriodsDoNotOverflow)
{
    Listener l(rec_, 1);
    ASSERT_EQ(thread_->StartTimer(&l, TimerEvent(1, 0), 3000000, 1), 0);
    AdvanceMs(2999999);
    EXPECT_EQ(Count(1), 0);
    AdvanceMs(1);
    EXPECT_EQ(Count(1), 1);
}

TEST_F(TimerThreadTest, StoppedThreadRefusesTimers)
{
    Listener l(rec_, 1);
    ASSERT_EQ(thread_->StopTimer(&l, 1), 0);  // nothing to stop: still 0
    thread_->Stop(true);
    EXPECT_EQ(thread_->StartTimer(&l, TimerEvent(1, 0), 100, 1), 1);
    EXPECT_EQ(thread_->StopTimer(&l, 1), 1);
}

TEST(TimerThreadRealClockTest, WaitsForTheDueTimeAndWakesForMessages)
{
    Recorder rec;
    Listener l(rec, 1);
    TimerThread* thread = nullptr;
    ASSERT_EQ(TimerThread::Create(thread, 0), 0);
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    // With no timers the thread sleeps without time-out and still serves a
    // start at once.
    std::this_thread::sleep_for(20ms);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(thread->StartTimer(&l, TimerEvent(1, 0), 30, 3), 0);
    EXPECT_TRUE(rec.WaitFor([](const Expiry& e) { return e.sequence == 0; }));
    auto first = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(first, 30ms);
    // An unlimited one and a stop that wakes the thread early.
    ASSERT_EQ(thread->StartTimer(&l, TimerEvent(2, 0), 1000000, 0), 0);
    ASSERT_EQ(thread->StopTimer(&l, 2), 0);
    thread->Stop(true);
    thread->Release();
}

TEST(SystClockTest, CountsMicrosecondsFromTheStartPlusTheOffset)
{
    class Counter : public SystClock {
    public:
        Counter() : SystClock(3) { }  // three counts per second
        int64_t value = 0;

    protected:
        int64_t ReadCounter() const override { return value; }
    } clock;
    clock.value = 10;
    EXPECT_FALSE(clock.IsStarted());
    clock.Start(500);
    EXPECT_TRUE(clock.IsStarted());
    EXPECT_EQ(clock.Now(), 500);
    clock.value = 11;
    EXPECT_EQ(clock.Now(), 333333 + 500);        // truncated
    clock.value = 10 + 3LL * 86400 * 365 * 100;  // a century of counts
    EXPECT_EQ(clock.Now(), 86400LL * 365 * 100 * 1000000 + 500);

    SystClock real;
    real.Start(0);
    int64_t a = real.Now();
    std::this_thread::sleep_for(2ms);
    EXPECT_GE(real.Now() - a, 2000);
}

}  // namespace
