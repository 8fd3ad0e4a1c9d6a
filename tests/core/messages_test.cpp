#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/threads.h"
#include "tests/core/threads_watchdog.h"

namespace {

struct Tracked {
  static int live;
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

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

  int Release() override {
    delete this;
    return 0;
  }

  // Posted: the text travels as a copy.
  int SetName(const std::string& name) {
    Msg2v<std::string, Tracked>* m;
    if (Msg2v<std::string, Tracked>::Create(m, kSetName, name, Tracked(1))) return 1;
    return Post(m);
  }
  // Sent: the result is written through the reference.
  int GetName(std::string& out) {
    Msg1v<std::string&>* m;
    if (Msg1v<std::string&>::Create(m, kGetName, out)) return 1;
    return Send(m);
  }
  int Unknown() {
    MsgBase* m;
    if (MsgBase::Create(m, kUnknown)) return 1;
    return Send(m);
  }

  int Dispatch(MsgBase* msg) override {
    switch (msg->GetId()) {
      case kSetName:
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

TEST(MsgBaseTest, ModesAndCompletionEvent) {
  MsgBase* m = nullptr;
  ASSERT_EQ(MsgBase::Create(m, 42), 0);
  EXPECT_EQ(m->GetId(), 42);
  EXPECT_EQ(m->GetMode(), MsgBase::ModeNew);
  EXPECT_EQ(m->GetEvent(), nullptr);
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
  EXPECT_EQ(m->GetEvent()->Enter(0), 2) << "created not signalled";
  ASSERT_EQ(m->Complete(false), 0);
  EXPECT_EQ(m->WaitCompleted(), 1) << "completed without execution";
  m->Release();
}

TEST(MsgNvTest, ValuesAreCopiedReferencesAndPointersKept) {
  using Msg = Msg10v<int, unsigned, bool, Colour, int64_t, std::string, std::string&,
                     const std::string&, int*, Tracked>;
  Tracked::live = 0;
  int target = 5;
  std::string text = "copied", inout = "in", constRef = "const";
  {
    Tracked tracked(9);
    Msg* m = nullptr;
    ASSERT_EQ(Msg::Create(m, 300, -3, 4000000000u, true, Colour::Green, INT64_C(-1) << 40, text,
                          inout, constRef, &target, tracked),
              0);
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
    m->Arg<7>() = "written";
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
  ASSERT_EQ((Msg2v<int, std::string>::Create(base, 301, 1, "x")), 0);
  EXPECT_EQ(base->GetId(), 301);
  base->Release();
}

TEST(MsgNvTest, StubsAcrossThreads) {
  TestWatchdog watchdog("StubsAcrossThreads");
  Tracked::live = 0;
  auto* r = new Receiver;
  ASSERT_EQ(r->StartAndWait(true, 5000), 0);

  std::string name = "first";
  ASSERT_EQ(r->SetName(name), 0);
  name = "second";  // changed at once: the posted call keeps its copy
  // A sent call overtakes posted ones: ask until the posted call has run.
  std::string got;
  ASSERT_TRUE(WaitUntil([&] { return r->GetName(got) == 0 && !got.empty(); }));
  EXPECT_EQ(got, "first");
  EXPECT_EQ(r->Unknown(), 0) << "an unhandled id still wakes its sender";

  ASSERT_EQ(r->Stop(true), 0);
  EXPECT_EQ(r->SetName("late"), 1);
  got = "untouched";
  EXPECT_EQ(r->GetName(got), 1);
  EXPECT_EQ(got, "untouched");
  EXPECT_EQ(Tracked::live, 0) << "every message freed exactly once";
  r->Release();
}
