// Calls into windows from other threads, on the offscreen Qt platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/sendwait.h"
#include "core/threads.h"
#include "core/winmsgthread.h"
#include "platform/guithread.h"
#include "tests/support/guienvironment.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// One application for the whole program, with the GUI channel open.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

// Counts the live arguments of the test's messages, to show that every
// message is freed.
struct Tracked {
    static inline std::atomic<int> live{0};
    int value;
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
    ~Tracked() { --live; }
};
using CallMsg = Msg1v<Tracked>;

MsgBase* Call(int value)
{
    CallMsg* m = nullptr;
    EXPECT_EQ(CallMsg::Create(m, 1, Tracked(value)), 0);
    return m;
}

class TestWindow : public WinMsgThreadAdaptor<QWidget> {
public:
    void Execute(MsgBase* msg) override
    {
        int v = static_cast<CallMsg*>(msg)->Arg<1>().value;
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(v);
        if (onCall)
            onCall(v);
    }
    std::vector<int> Ran()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ran;
    }
    std::mutex mutex;
    std::vector<int> ran;
    std::function<void(int)> onCall;  // runs in the GUI thread
};

// Runs the event loop until pred holds (or the time is up).
bool ProcessUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHangGuard)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class GuiCallsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QCoreApplication::processEvents();
        EXPECT_EQ(Tracked::live.load(), 0) << "a message was not freed";
    }
};

TEST_F(GuiCallsTest, InvokeInTheGuiThreadRunsAtOncePostWaitsForTheLoop)
{
    TestWindow w;
    EXPECT_EQ(w.Invoke(Call(1)), 0);
    EXPECT_EQ(w.Ran(), std::vector<int>{1});
    EXPECT_EQ(w.Post(Call(2)), 0);
    EXPECT_EQ(w.Ran(), std::vector<int>{1});
    ASSERT_TRUE(ProcessUntil([&] { return w.Ran().size() == 2; }));
    EXPECT_EQ(w.Ran(), (std::vector<int>{1, 2}));
}

TEST_F(GuiCallsTest, WorkerInvokeRunsInsideModalLoops)
{
    struct Modal {
        const char* what;
        std::function<void(QWidget* parent, std::function<void()>& close)> run;
    } modals[] = {
        {"message box",
         [](QWidget*, std::function<void()>& close) {
             QMessageBox box(QMessageBox::Information, "Nalo", "Waiting");
             close = [&box] { box.done(0); };
             box.exec();
         }},
        {"dialog",
         [](QWidget*, std::function<void()>& close) {
             QDialog dialog;
             close = [&dialog] { dialog.reject(); };
             dialog.exec();
         }},
        {"menu",
         [](QWidget*, std::function<void()>& close) {
             QMenu menu;
             menu.addAction("Entry");
             close = [&menu] { menu.close(); };
             menu.exec(QPoint(10, 10));
         }},
    };
    for (const Modal& modal : modals) {
        SCOPED_TRACE(modal.what);
        TestWatchdog watchdog(std::string("invoke inside ") + modal.what);
        TestWindow w;
        std::function<void()> close;
        std::atomic<bool> inModal{false};
        std::atomic<int> result{-1};
        bool ranInModal = false;
        w.onCall = [&](int) {
            ranInModal = inModal.load();
            QTimer::singleShot(0, [&] { close(); });
        };
        std::thread worker;
        // Start the worker once the modal loop runs; a late timer closes the
        // loop should the call never come.
        QTimer::singleShot(0, [&] {
            inModal = true;
            worker = std::thread([&] { result = w.Invoke(Call(7)); });
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { close(); });
        guard.start(5000);
        modal.run(&w, close);
        inModal = false;
        if (worker.joinable())
            worker.join();
        EXPECT_EQ(result.load(), 0);
        EXPECT_TRUE(ranInModal);
        EXPECT_EQ(w.Ran(), std::vector<int>{7});
    }
}

TEST_F(GuiCallsTest, CallsFromSeveralThreadsRunInPostingOrder)
{
    // Posts of all threads form one sequence (under a lock), addressed to
    // two windows in turn; they run in that sequence.
    TestWindow a, b;
    std::vector<int> log;
    a.onCall = [&](int v) { log.push_back(v); };
    b.onCall = [&](int v) { log.push_back(v); };
    std::mutex order;
    int next = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard<std::mutex> lock(order);
                ASSERT_EQ(((i + t) % 2 ? a : b).Post(Call(next++)), 0);
            }
        });
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(ProcessUntil([&] { return log.size() == 800u; }));
    for (size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i], static_cast<int>(i));
}

TEST_F(GuiCallsTest, WindowDestroyedBeforeTheCallRunsRefusesIt)
{
    TestWatchdog watchdog("invoke of a destroyed window");
    auto w = std::make_unique<TestWindow>();
    TestWindow* target = w.get();
    EXPECT_EQ(target->Post(Call(1)), 0);
    std::atomic<int> result{-1};
    uint64_t before = platform::GuiActivityCount();
    std::thread worker([&] { result = target->Invoke(Call(2)); });
    // The worker's call is queued once the channel has counted it.
    while (platform::GuiActivityCount() == before)
        std::this_thread::sleep_for(1ms);
    w.reset();  // neither call has run
    ASSERT_TRUE(ProcessUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(Tracked::live.load(), 0);
}

TEST_F(GuiCallsTest, ClosingTheChannelReleasesWaitingCallers)
{
    TestWatchdog watchdog("invoke at shutdown");
    TestWindow w;
    std::atomic<int> result{-1};
    uint64_t before = platform::GuiActivityCount();
    std::thread worker([&] { result = w.Invoke(Call(3)); });
    while (platform::GuiActivityCount() == before)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(w.Post(Call(4)), 0);
    RemoveGuiCallHook();
    worker.join();
    EXPECT_EQ(result.load(), 1);
    // Closed: calls are refused at once.
    EXPECT_EQ(w.Post(Call(5)), 1);
    std::thread late([&] { result = w.Invoke(Call(6)); });
    late.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(w.Ran().empty());
    ASSERT_TRUE(InstallGuiCallHook());
}

// A window call made under a sender's deadline that the window runs only
// after the deadline: the sender goes on with 2, and the call runs once and
// is freed once, by the window.
TEST_F(GuiCallsTest, ACallGivenUpAtItsDeadlineRunsOnceAndIsFreedOnce)
{
    TestWatchdog watchdog("invoke under a deadline");
    TestWindow w;
    // A clock whose deadline has passed as soon as the call is queued.
    class PastClock : public WaitClock {
    public:
        int64_t NowMs() override { return 1000; }
        int WaitUntil(Event& event, int64_t) override { return event.Enter(0) == 0 ? 0 : 2; }
    } clock;
    std::atomic<int> result{-1};
    std::thread worker([&] {
        const SendDeadline within(clock, 1000);
        result = w.Invoke(Call(7));
    });
    worker.join();
    EXPECT_EQ(result.load(), 2);
    EXPECT_TRUE(w.Ran().empty());
    EXPECT_EQ(Tracked::live.load(), 1) << "the given-up call belongs to the window until it runs";
    ASSERT_TRUE(ProcessUntil([&] { return !w.Ran().empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Ran(), std::vector<int>{7});
    EXPECT_EQ(Tracked::live.load(), 0);
}

// A message thread whose message 1 calls into a window and waits for it.
class InvokingThread : public MsgThread {
public:
    explicit InvokingThread(TestWindow& w) : window_(w) { }
    int Release() override
    {
        delete this;
        return 0;
    }
    int Dispatch(MsgBase* msg) override
    {
        if (msg->GetId() == 1)
            invokeResult = window_.Invoke(Call(42));
        return 0;
    }
    std::atomic<int> invokeResult{-1};

private:
    TestWindow& window_;
};

TEST_F(GuiCallsTest, GuiThreadSendingWhileTheReceiverInvokesAWindow)
{
    TestWatchdog watchdog("GUI thread send against a window call");
    TestWindow w;
    auto* thread = new InvokingThread(w);
    ASSERT_EQ(thread->StartAndWait(true, kHangGuardMs), 0);
    MsgBase* m = nullptr;
    ASSERT_EQ(MsgBase::Create(m, 1), 0);
    // The GUI thread waits in the send while the receiver waits for the
    // window: the GUI thread runs the window call meanwhile.
    EXPECT_EQ(thread->Send(m), 0);
    EXPECT_EQ(thread->invokeResult.load(), 0);
    EXPECT_EQ(w.Ran(), std::vector<int>{42});
    thread->Stop(true);
    thread->Release();
}

}  // namespace

namespace {

// A window whose calls are declared once; stub and Execute name them (::Call:
// the tests above have a helper of that name).
using ShowTextCall = ::Call<11, std::string>;
using ReadTextCall = ::Call<12, std::string&>;

class TextWindow : public WinMsgThreadAdaptor<QWidget> {
public:
    void Execute(MsgBase* msg) override
    {
        switch (msg->GetId()) {
        case ShowTextCall::Id:
            ShowTextCall::Unpack(msg, [&](std::string& text) { m_text = text; });
            break;
        case ReadTextCall::Id:
            ReadTextCall::Unpack(msg, [&](std::string& out) { out = m_text; });
            break;
        }
    }
    std::string m_text;  // GUI thread only
};

}  // namespace

TEST_F(GuiCallsTest, DeclaredCallsInvokeAndPostIntoWindows)
{
    TestWatchdog watchdog("DeclaredCallsInvokeAndPostIntoWindows");
    TextWindow w;
    std::atomic<int> posted{-1}, invoked{-1};
    std::string read;
    std::thread worker([&] {
        posted = ShowTextCall::Post(&w, "first");
        invoked = ReadTextCall::Invoke(&w, read);  // queued after the post
    });
    ASSERT_TRUE(ProcessUntil([&] { return invoked.load() != -1; }));
    worker.join();
    EXPECT_EQ(posted.load(), 0);
    EXPECT_EQ(invoked.load(), 0);
    EXPECT_EQ(read, "first") << "window calls run in posting order";
    EXPECT_EQ(ShowTextCall::Invoke(&w, "second"), 0) << "from the GUI thread at once";
    EXPECT_EQ(w.m_text, "second");
    TextWindow* none = nullptr;
    EXPECT_EQ(ShowTextCall::Post(none, "lost"), 1);
}
