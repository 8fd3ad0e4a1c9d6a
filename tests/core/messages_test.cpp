/*
 * Checks how calls travel between threads as message objects: building and freeing them, posting
 * and sending them, and running them in a receiver. A stub packs its arguments into a message and
 * hands it to the receiver, whose Dispatch selects the handler by id on its own thread. Posted
 * calls return at once, while sent calls block until the receiver has completed them or a deadline
 * passes. The receivers here come in two styles, hand-written casts and Call declarations, and
 * some tests run a message directly without a thread. Tests that count Tracked objects set the
 * shared counter to zero first and expect it to return there.
 */
#include "core/messages.h"

#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/sendwait.h"
#include "core/threads.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace {

// Both constructors from another Tracked count up, including the move, because a moved-from object
// is still destroyed later. A leaked message therefore leaves the counter above zero, and a double
// destruction takes it below.
struct Tracked {
    static std::atomic<int> live;  // counted on the caller's and the receiver's thread
    int value;
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
    ~Tracked() { --live; }
};
std::atomic<int> Tracked::live{0};

// The throwing copy stands in for an argument that fails while a message is being built; the move
// cannot fail, so an exception can only come from copying.
struct ThrowsOnCopy {
    ThrowsOnCopy() = default;
    ThrowsOnCopy(const ThrowsOnCopy&) { throw std::runtime_error("copy failed"); }
    ThrowsOnCopy(ThrowsOnCopy&&) noexcept = default;
};

enum class Colour { Red, Green };

// A receiver with a small interface: each operation is a stub that builds
// one message and posts or sends it, as every cross-thread interface does.
class Receiver : public MsgThread {
public:
    enum : int { kSetName = 101, kGetName = 102, kUnknown = 999 };

    int Release() override
    {
        // The receiver must come from new, and its thread must have been stopped before this runs.
        // The pointer is dead afterwards.
        delete this;
        return 0;
    }

    // Posted: the text travels as a copy.
    int SetName(const std::string& name)
    {
        // The Tracked argument carries no meaning for the name; it makes the life of the message's
        // arguments countable.
        Msg2v<std::string, Tracked>* m;
        if (Msg2v<std::string, Tracked>::Create(m, kSetName, name, Tracked(1)))
            return 1;
        // The stub does not touch m after handing it over, since the receiver may already have run
        // and freed it.
        return Post(m);
    }
    // Sent: the result is written through the reference.
    int GetName(std::string& out)
    {
        // The message stores a reference to the caller's string, not a copy. That works only
        // because Send blocks, which keeps the string alive while the receiver writes to it.
        Msg1v<std::string&>* m;
        if (Msg1v<std::string&>::Create(m, kGetName, out))
            return 1;
        return Send(m);
    }
    // No case in Dispatch matches this id, so the call takes the default path into the base class.
    int Unknown()
    {
        MsgBase* m;
        if (MsgBase::Create(m, kUnknown))
            return 1;
        return Send(m);
    }

    int Dispatch(MsgBase* msg) override
    {
        switch (msg->GetId()) {
        case kSetName:
            // The cast is unchecked: the id alone vouches for the message type. The template
            // arguments here must match those in the stub with the same id, and changing one side
            // alone is undefined behaviour.
            name_ = static_cast<Msg2v<std::string, Tracked>*>(msg)->Arg<1>();
            return 0;
        case kGetName:
            static_cast<Msg1v<std::string&>*>(msg)->Arg<1>() = name_;
            return 0;
        default:
            return MsgThread::Dispatch(msg);
        }
    }

private:
    std::string name_;
};

}  // namespace

// Walks one message through its modes by hand, without a receiver. A new message has no event;
// choosing the synchronous mode supplies one, while the asynchronous mode does not.
TEST(MsgBaseTest, ModesAndCompletionEvent)
{
    MsgBase* m = nullptr;
    ASSERT_EQ(MsgBase::Create(m, 42), 0);
    EXPECT_EQ(m->GetId(), 42);
    EXPECT_EQ(m->GetMode(), MsgBase::ModeNew);
    EXPECT_EQ(m->GetEvent(), nullptr);
    // An unknown mode is refused with 1 and leaves the old mode in place.
    EXPECT_EQ(m->SetMode(7), 1);
    EXPECT_EQ(m->GetMode(), MsgBase::ModeNew);
    EXPECT_EQ(m->Complete(), 1) << "only a sent message is completed";
    EXPECT_EQ(m->WaitCompleted(), 1);
    ASSERT_EQ(m->SetMode(MsgBase::ModeAsync), 0);
    EXPECT_EQ(m->GetEvent(), nullptr);
    m->Release();

    ASSERT_EQ(MsgBase::Create(m, 43), 0);
    ASSERT_EQ(m->SetMode(MsgBase::ModeSync), 0);
    ASSERT_NE(m->GetEvent(), nullptr);
    // Enter(0) polls without waiting, and 2 is its answer for a time that ran out.
    EXPECT_EQ(m->GetEvent()->Enter(0), 2) << "created not signalled";
    // Completing with false wakes the waiter but reports that the call did not run, so
    // WaitCompleted returns at once with 1 instead of 0.
    ASSERT_EQ(m->Complete(false), 0);
    EXPECT_EQ(m->WaitCompleted(), 1) << "completed without execution";
    m->Release();
}

// Fills all ten argument places with different kinds of type, so that a mix-up of positions or a
// lossy conversion shows.
TEST(MsgNvTest, ValuesAreCopiedReferencesAndPointersKept)
{
    using Msg
        = Msg10v<int, unsigned, bool, Colour, int64_t, std::string, std::string&, const std::string&, int*, Tracked>;
    Tracked::live = 0;
    int target = 5;
    std::string text = "copied", inout = "in", constRef = "const";
    {
        Tracked tracked(9);
        Msg* m = nullptr;
        // The numbers are chosen to expose narrowing: 4000000000 is above the largest 32-bit
        // signed value, 2147483647, and -1 shifted by 40 needs more than 32 bits.
        ASSERT_EQ(Msg::Create(m, 300, -3, 4000000000u, true, Colour::Green, INT64_C(-1) << 40, text, inout, constRef,
                              &target, tracked),
                  0);
        // Changing the source after Create separates a copy from a reference: argument 6 must
        // still read "copied".
        text = "changed";
        EXPECT_EQ(m->GetId(), 300);
        EXPECT_EQ(m->Arg<1>(), -3);
        EXPECT_EQ(m->Arg<2>(), 4000000000u);
        EXPECT_TRUE(m->Arg<3>());
        EXPECT_EQ(m->Arg<4>(), Colour::Green);
        EXPECT_EQ(m->Arg<5>(), INT64_C(-1) << 40);
        EXPECT_EQ(m->Arg<6>(), "copied") << "the copy made when the call was built";
        EXPECT_EQ(&m->Arg<7>(), &inout) << "a reference is the caller's object";
        EXPECT_EQ(&m->Arg<8>(), &constRef);
        EXPECT_EQ(m->Arg<9>(), &target);
        EXPECT_EQ(m->Arg<10>().value, 9);
        EXPECT_EQ(Tracked::live, 2) << "the message owns one copy";
        // Writing through argument 7 changes the caller's inout, which is checked after the
        // message is gone.
        m->Arg<7>() = "written";
        // Freeing the message destroys its own copy, taking the counter from 2 to 1; the local
        // object accounts for the rest until the scope ends.
        m->Release();
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(inout, "written");
    EXPECT_EQ(target, 5) << "what a pointer points to is not freed or copied";
    EXPECT_EQ(Tracked::live, 0);

    // A value whose copy fails: the failure reaches the caller, nothing leaks.
    ThrowsOnCopy bad;
    Msg1v<ThrowsOnCopy>* m = nullptr;
    EXPECT_THROW(Msg1v<ThrowsOnCopy>::Create(m, 1, bad), std::runtime_error);

    // The overload for a MsgBase output.
    MsgBase* base = nullptr;
    // The extra parentheses keep the macro from splitting the template argument list at its comma.
    ASSERT_EQ((Msg2v<int, std::string>::Create(base, 301, 1, "x")), 0);
    EXPECT_EQ(base->GetId(), 301);
    base->Release();
}

// Runs the hand-written stubs against a live receiver thread, first while it accepts calls and
// then after it has stopped.
TEST(MsgNvTest, StubsAcrossThreads)
{
    TestWatchdog watchdog("StubsAcrossThreads");
    Tracked::live = 0;
    auto* r = new Receiver;
    ASSERT_EQ(r->StartAndWait(true, kHangGuardMs), 0);

    std::string name = "first";
    ASSERT_EQ(r->SetName(name), 0);
    name = "second";  // changed at once: the posted call keeps its copy
    // A sent call overtakes posted ones: ask until the posted call has run.
    std::string got;
    // GetName can succeed and still deliver an empty string when it runs before the posted
    // SetName, so success alone is not enough to leave the loop.
    ASSERT_TRUE(WaitUntil([&] { return r->GetName(got) == 0 && !got.empty(); }));
    EXPECT_EQ(got, "first");
    EXPECT_EQ(r->Unknown(), 0) << "an unhandled id still wakes its sender";

    ASSERT_EQ(r->Stop(true), 0);
    // A stopped receiver refuses both kinds of call with 1. The refused SetName must still free
    // its message, or the Tracked count below would not be zero.
    EXPECT_EQ(r->SetName("late"), 1);
    got = "untouched";
    EXPECT_EQ(r->GetName(got), 1);
    EXPECT_EQ(got, "untouched");
    EXPECT_EQ(Tracked::live, 0) << "every message freed exactly once";
    r->Release();
}

namespace {

// The same receiver written with call declarations: stub and dispatch name
// one declaration each.
using CallSetName = Call<201, std::string, Tracked>;
using CallGetName = Call<202, std::string&>;
using CallTake = Call<203, std::unique_ptr<Tracked>>;
using CallPing = Call<204>;

// Each stub and its case use the same Call type, so the id and the argument types cannot drift
// apart and no cast is written by hand.
class CallReceiver : public MsgThread {
public:
    int Release() override
    {
        delete this;
        return 0;
    }
    int SetName(const std::string& name) { return CallSetName::Post(this, name, Tracked(2)); }
    int GetName(std::string& out) { return CallGetName::Send(this, out); }
    // The pointer is moved into the message, because a unique_ptr cannot be copied; ownership
    // travels with the call.
    int Take(std::unique_ptr<Tracked> t) { return CallTake::Post(this, std::move(t)); }
    int Ping() { return CallPing::Send(this); }

    int Dispatch(MsgBase* msg) override
    {
        switch (msg->GetId()) {
        case CallSetName::Id:
            return CallSetName::Unpack(msg, [&](std::string& n, Tracked& t) {
                // The value 2 from the stub ends up in the name, so "unit" becomes "unit:2" and
                // shows that both arguments arrived.
                name_ = n + ":" + std::to_string(t.value);
                return 0;
            });
        case CallGetName::Id:
            return CallGetName::Unpack(msg, [&](std::string& out) {
                // This assignment runs on the receiver's thread and writes straight into the
                // string of the blocked sender.
                out = name_;
                return 0;
            });
        case CallTake::Id:
            return CallTake::Unpack(msg, [&](std::unique_ptr<Tracked>& t) {
                // Unpack hands out a reference into the message, so the handler has to move the
                // pointer out to keep the object after the message is freed.
                taken_ = std::move(t);
                return 0;
            });
        case CallPing::Id:
            ++pings_;
            return 0;
        default:
            return MsgThread::Dispatch(msg);
        }
    }

    // Public so that the test can look at them from its own thread, once a sent call has returned.
    std::unique_ptr<Tracked> taken_;
    int pings_ = 0;

private:
    std::string name_;
};

// Posting is refused at compile time for reference arguments, const ones included. A pointer
// passes the check, so keeping its target alive is left to the caller.
static_assert(CanPost<Call<1, int, std::string, const char*>>);
static_assert(!CanPost<Call<1, int, std::string&>>, "a posted reference would dangle");
static_assert(!CanPost<Call<1, const std::string&>>);
static_assert(CanPost<Call<1>>);

}  // namespace

TEST(CallTest, StubAndDispatchShareOneDeclaration)
{
    TestWatchdog watchdog("CallTest");
    Tracked::live = 0;
    auto* r = new CallReceiver;
    ASSERT_EQ(r->StartAndWait(true, kHangGuardMs), 0);
    EXPECT_EQ(r->Take(std::make_unique<Tracked>(7)), 0);
    // Take was posted before SetName and posted calls run in order, so seeing the name also proves
    // that the pointer has arrived.
    EXPECT_EQ(r->SetName("unit"), 0);
    // A sent call overtakes posted ones: ask until both posted calls have run.
    std::string got;
    ASSERT_TRUE(WaitUntil([&] { return r->GetName(got) == 0 && !got.empty(); }));
    EXPECT_EQ(got, "unit:2");
    EXPECT_EQ(r->Ping(), 0);
    EXPECT_EQ(r->pings_, 1);
    ASSERT_NE(r->taken_, nullptr);
    EXPECT_EQ(r->taken_->value, 7);
    // The receiver still owns the object with value 7; it must go before the count can reach zero.
    r->taken_.reset();
    EXPECT_EQ(Tracked::live, 0) << "every copy made for a message is freed";
    EXPECT_EQ(r->Stop(true), 0);
    // After the stop every call is refused and its message freed.
    EXPECT_EQ(r->SetName("late"), 1);
    // The argument was already moved out of the test's hands, so the refused call has to destroy
    // it.
    EXPECT_EQ(r->Take(std::make_unique<Tracked>(8)), 1);
    EXPECT_EQ(r->GetName(got), 1);
    EXPECT_EQ(Tracked::live, 0);
    r->Release();
}

// With no receiver to run the call, Post and Send answer 1 and the argument is destroyed all the
// same.
TEST(CallTest, NullReceiverRefusesAndFreesTheArguments)
{
    Tracked::live = 0;
    CallReceiver* none = nullptr;
    EXPECT_EQ(CallTake::Post(none, std::make_unique<Tracked>(1)), 1);
    EXPECT_EQ(CallPing::Send(none), 1);
    EXPECT_EQ(Tracked::live, 0);
    MsgBase* m = nullptr;
    // Make only builds the message. It is never handed over here, so the test itself has to
    // release it.
    ASSERT_EQ(CallSetName::Make(m, "x", Tracked(3)), 0);
    EXPECT_TRUE(CallSetName::Is(m));
    EXPECT_FALSE(CallGetName::Is(m));
    m->Release();
    EXPECT_EQ(Tracked::live, 0);
}

namespace {

using CallSum = Call<205, int, int>;

// A receiver with a hand-over of its own, as a manager that runs calls from
// its own thread at once instead of queueing them.
struct RunsHere {
    int m_handed = 0;
    int m_sum = 0;
    // Taking the message means owning it: this function must release it exactly once. The 7 is an
    // arbitrary mark that Through must pass back unchanged.
    int Take(MsgBase* msg)
    {
        ++m_handed;
        CallSum::Unpack(msg, [&](int a, int b) { m_sum = a + b; });
        msg->Release();
        return 7;
    }
};

}  // namespace

TEST(CallTest, ThroughHandsOverWithTheReceiversOwnFunction)
{
    RunsHere r;
    EXPECT_EQ(CallSum::Through(&r, &RunsHere::Take, 2, 3), 7) << "the hand-over's result";
    EXPECT_EQ(r.m_sum, 5);
    RunsHere* none = nullptr;
    // A null receiver gives 1 without calling the hand-over, so the count of handed messages stays
    // at 1.
    EXPECT_EQ(CallSum::Through(none, &RunsHere::Take, 1, 1), 1);
    EXPECT_EQ(r.m_handed, 1);
}

namespace {

using CallKeep = Call<206, std::unique_ptr<Tracked>, std::string>;
using CallFill = Call<207, std::string&>;
using CallRefuse = Call<208, int>;
using CallCount = Call<209>;

// Handlers as members, reached through Forward; lambdas without an answer.
struct ForwardReceiver {
    std::unique_ptr<Tracked> kept;
    std::string keptName;
    int counted = 0;
    // The parameters are taken by value, so Forward must move the arguments out of the message;
    // the unique_ptr would not compile as a copy.
    void HandleKeep(std::unique_ptr<Tracked> t, std::string name)
    {
        kept = std::move(t);
        keptName = std::move(name);
    }
    void HandleFill(std::string& out) { out = "filled"; }
    int HandleRefuse(int code) { return code; }
    void HandleCount() { ++counted; }

    int Dispatch(MsgBase* msg)
    {
        switch (msg->GetId()) {
        case CallKeep::Id:
            return CallKeep::Forward(msg, this, &ForwardReceiver::HandleKeep);
        case CallFill::Id:
            return CallFill::Forward(msg, this, &ForwardReceiver::HandleFill);
        case CallRefuse::Id:
            return CallRefuse::Forward(msg, this, &ForwardReceiver::HandleRefuse);
        case CallCount::Id:
            return CallCount::Forward(msg, this, &ForwardReceiver::HandleCount);
        default:
            // None of the expected answers is -1, so a message that misses its case fails the
            // test.
            return -1;
        }
    }
};

}  // namespace

// Calls Dispatch directly on the test's thread, which keeps the result of Forward visible without
// a queue.
TEST(CallTest, ForwardRunsTheHandlerMemberAndAHandlerWithoutAnswerGivesZero)
{
    Tracked::live = 0;
    ForwardReceiver r;
    std::string filled;
    const struct {
        const char* what;
        std::function<int(MsgBase*&)> make;
        int answer;
    } cases[] = {
        {"value arguments moved into the member",
         [](MsgBase*& m) { return CallKeep::Make(m, std::make_unique<Tracked>(4), "four"); }, 0},
        {"a reference argument reaches the caller's object", [&](MsgBase*& m) { return CallFill::Make(m, filled); }, 0},
        {"a member's own answer is passed on", [](MsgBase*& m) { return CallRefuse::Make(m, 3); }, 3},
        {"a call without arguments", [](MsgBase*& m) { return CallCount::Make(m); }, 0},
    };
    for (const auto& c : cases) {
        MsgBase* m = nullptr;
        ASSERT_EQ(c.make(m), 0) << c.what;
        EXPECT_EQ(r.Dispatch(m), c.answer) << c.what;
        // Dispatch does not free the message, so the test releases it after each case.
        m->Release();
    }
    ASSERT_NE(r.kept, nullptr);
    EXPECT_EQ(r.kept->value, 4);
    EXPECT_EQ(r.keptName, "four");
    EXPECT_EQ(filled, "filled");
    EXPECT_EQ(r.counted, 1);
    r.kept.reset();
    EXPECT_EQ(Tracked::live, 0) << "the moved argument is freed once, by its new owner";

    // A lambda that answers nothing answers 0; one that answers keeps it.
    MsgBase* m = nullptr;
    ASSERT_EQ(CallRefuse::Make(m, 9), 0);
    int seen = 0;
    EXPECT_EQ(CallRefuse::Unpack(m, [&](int code) { seen = code; }), 0);
    // The same message can be unpacked again because the first handler only read its int: 9 is
    // seen first, then 9 + 1 gives 10.
    EXPECT_EQ(CallRefuse::Unpack(m, [&](int code) { return code + 1; }), 10);
    EXPECT_EQ(seen, 9);
    m->Release();
}

namespace {

// A clock that stands still until the test moves it past the deadline.
class HeldClock : public WaitClock {
public:
    int64_t NowMs() override { return now.load(); }
    // The event is tried before the clock is read, so an answer that has already arrived wins over
    // an expired deadline. It returns 0 for a signalled event and 2 for a passed deadline.
    int WaitUntil(Event& event, int64_t deadlineMs) override
    {
        // Counted on entry, so another thread can tell that a sender has reached its wait.
        ++waits;
        for (int slice = 0; slice < 5000; ++slice) {  // 50 s of real time at most
            if (event.Enter(10) == 0)
                return 0;
            if (now.load() >= deadlineMs)
                return 2;
        }
        return 2;
    }
    std::atomic<int64_t> now{0};
    std::atomic<int> waits{0};
};

using CallHold = Call<205, Tracked>;

// Runs a held call only once the gate opens.
class HeldReceiver : public MsgThread {
public:
    int Release() override { return 0; }  // lives on the test's stack
    int Dispatch(MsgBase* msg) override
    {
        if (CallHold::Is(msg))
            return CallHold::Unpack(msg, [&](Tracked& t) {
                // Blocks the receiver's thread itself, so nothing else in its queue runs until the
                // gate is set.
                gate.Enter();
                ran = t.value;
            });
        return MsgThread::Dispatch(msg);
    }
    Event gate;
    std::atomic<int> ran{0};
};

}  // namespace

// Sends three calls: one answered in time, one given up while the receiver is held, and one
// without a deadline. The clock moves only when told to, so the outcome does not depend on real
// speed.
TEST(SendDeadlineTest, ASendGivesUpAtItsDeadlineAndTheReceiverRunsAndFreesTheMessage)
{
    TestWatchdog watchdog("SendDeadline");
    Tracked::live = 0;
    HeldReceiver r;
    ASSERT_EQ(r.StartAndWait(true, kHangGuardMs), 0);
    HeldClock clock;
    {
        // Answered in time: as a plain send.
        r.gate.Set();
        const SendDeadline within(clock, 100);
        EXPECT_EQ(CallHold::Send(&r, Tracked(1)), 0);
        EXPECT_EQ(r.ran, 1);
        // The gate stays open until it is reset; closing it here is what holds the second call.
        r.gate.Reset();
    }
    std::thread mover([&] {
        // The sender is waiting on the clock: time passes its deadline.
        while (clock.waits.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The first send accounted for one wait, so a count of 2 means the second is waiting.
        // Moving the clock from 0 to 100 reaches its deadline exactly, which already counts as
        // passed.
        clock.now = 100;
    });
    {
        const SendDeadline within(clock, 100);
        EXPECT_EQ(CallHold::Send(&r, Tracked(2)), 2);
    }
    mover.join();
    EXPECT_EQ(r.ran, 1) << "the receiver is still held";
    EXPECT_EQ(Tracked::live, 1) << "the message waits with the receiver";
    // Without a deadline the thread's sends wait as before.
    r.gate.Set();
    // Call 2 still occupies the receiver, so it finishes first and sets ran to 2; call 3 then sets
    // it to 3.
    EXPECT_EQ(CallHold::Send(&r, Tracked(3)), 0);
    EXPECT_EQ(r.ran, 3);
    EXPECT_EQ(Tracked::live, 0) << "the given-up message was run and freed by the receiver";
    // The receiver lives on the stack, so its thread must end before the object goes out of scope.
    ASSERT_EQ(r.Stop(true), 0);
}
