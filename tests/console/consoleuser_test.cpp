// The console-user base: the callbacks of its table reach the module's
// handlers on the module's thread, those left out nothing; the console comes
// from the first public object of its name; the transaction helper ends only
// what the module holds.
#include "console/consoleuser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/modulethread.h"
#include "tests/support/hangguard.h"
#include "tests/support/nullconsole.h"
#include "tests/support/watchdog.h"

namespace {

// The base below the console user: notes the public objects it is handed.
class NotingThread : public ModuleThread {
public:
    void HandlePublicObject(const std::string& name, PublicObject*) override { m_objects.push_back(name); }
    // Filled on the module's thread, so a test reads it only after Sync() has returned.
    std::vector<std::string> m_objects;
};

// Gives each callback a number of its own, so that two callbacks cannot be mixed up by a shared
// id. Designated initialisers must follow the declaration order of the members in ConsoleUserIds,
// so reordering them there means reordering them here.
ConsoleUserIds AllIds()
{
    return {.transactionFailed = 501,
            .stateChanged = 502,
            .modemScanFinished = 503,
            .portReopened = 504,
            .serialOpened = 505,
            .tcpConnected = 506,
            .localConnected = 507,
            .portClosed = 508,
            .switched = 509,
            .reset = 510,
            .loggedIn = 511,
            .loggedOut = 512,
            .timeSet = 513,
            .timeGot = 514,
            .remoteConnected = 515,
            .remoteDisconnected = 516,
            .transModeStarted = 517,
            .configSet = 518,
            .configGot = 519,
            .got = 520,
            .set = 521,
            .doneOn = 522,
            .logRead = 523,
            .otherAnswer = 524};
}

// The error number is enough to recognise a frame in a note: the frame made with -7 reads as "-7".
std::string Code(const ErrorFrame& f) { return std::to_string(f.ErrNo); }

// Notes every handler it runs, with its arguments, and on which thread.
class RecordingUser : public ConsoleUserModule<NotingThread> {
public:
    explicit RecordingUser(const ConsoleUserIds& ids) : ConsoleUserModule(ids) { }
    // Returns after everything posted before has run, and what that posted.
    int Sync()
    {
        // One round is not enough. Suppose a queued job A posts job B while it runs: the first
        // marker may already stand in the queue ahead of B. The second marker is posted only after
        // the first has run, and so after A, which puts it behind B.
        for (int round = 0; round < 2; ++round) {
            // The lambda shares ownership of the promise. If the wait below times out and Sync
            // returns, a marker that runs late still finds a live promise to set.
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> ran = done->get_future();
            // A refused post and a wait longer than kHangGuard both give 1, so the caller's
            // ASSERT_EQ ends the test instead of blocking it.
            if (RunOnThread([done] { done->set_value(); }) != 0
                || ran.wait_for(kHangGuard) != std::future_status::ready)
                return 1;
        }
        return 0;
    }

    // Each handler writes its name without the "Handle" prefix, followed by the arguments it
    // notes. The text must match Callback::handled character for character, so a changed format
    // here needs the same change in EveryCallback().
    void HandleTransactionFailed(const MLString& t, const ErrorFrame& f) override
    {
        Note("TransactionFailed " + t.GetKey() + " " + Code(f));
    }
    void HandleStateChanged(const ZuvoConsoleState&) override { Note("StateChanged"); }
    // The list arrives as a unique_ptr and is freed when the handler returns. A null list is noted
    // as 99, which cannot be confused with the single entry that EveryCallback() supplies.
    void HandleModemScanFinished(bool ok, std::unique_ptr<CCommPortInfoContainer> ports, const ErrorFrame& f) override
    {
        Note("ModemScanFinished " + std::to_string(ok) + " " + std::to_string(ports ? ports->Count() : 99) + " "
             + Code(f));
    }
    // The note leaves out baud rate and device mode. The flag prints as 1 or 0 and the port as its
    // number, so true with COM3 and code -7 gives "PortReopened 1 3 -7".
    void HandlePortReopened(bool ok, EComPort port, EBaudRate, EDeviceMode, const ErrorFrame& f) override
    {
        Note("PortReopened " + std::to_string(ok) + " " + std::to_string(port) + " " + Code(f));
    }
    void HandleSerialOpened(bool ok, EComPort port, EBaudRate, EDeviceMode, const ErrorFrame& f) override
    {
        Note("SerialOpened " + std::to_string(ok) + " " + std::to_string(port) + " " + Code(f));
    }
    // Host and port are joined with a colon, so "host" and 2000 appear as "host:2000" and a swap
    // or loss of either would change the note.
    void HandleTcpConnected(bool ok, const std::string& host, uint16_t port, EDeviceMode, const ErrorFrame& f) override
    {
        Note("TcpConnected " + std::to_string(ok) + " " + host + ":" + std::to_string(port) + " " + Code(f));
    }
    void HandleLocalConnected(bool ok, EComPort port, EBaudRate, EDeviceMode, const ErrorFrame& f) override
    {
        Note("LocalConnected " + std::to_string(ok) + " " + std::to_string(port) + " " + Code(f));
    }
    void HandlePortClosed(bool ok, const ErrorFrame& f) override
    {
        Note("PortClosed " + std::to_string(ok) + " " + Code(f));
    }
    void HandleSwitched(const ErrorFrame& f) override { Note("Switched " + Code(f)); }
    void HandleReset(const ErrorFrame& f) override { Note("Reset " + Code(f)); }
    void HandleLoggedIn(const ErrorFrame& f) override { Note("LoggedIn " + Code(f)); }
    void HandleLoggedOut(const ErrorFrame& f) override { Note("LoggedOut " + Code(f)); }
    void HandleTimeSet(const ErrorFrame& f) override { Note("TimeSet " + Code(f)); }
    // The time itself is not noted, only the code of the frame.
    void HandleTimeGot(const _datetime_t&, const ErrorFrame& f) override { Note("TimeGot " + Code(f)); }
    void HandleRemoteConnected(const ErrorFrame& f) override { Note("RemoteConnected " + Code(f)); }
    void HandleRemoteDisconnected(const ErrorFrame& f) override { Note("RemoteDisconnected " + Code(f)); }
    // This callback carries no error frame, so its note ends with the port number and has no code.
    void HandleTransModeStarted(bool ok, EComPort port, EBaudRate) override
    {
        Note("TransModeStarted " + std::to_string(ok) + " " + std::to_string(port));
    }
    void HandleConfigSet(const ErrorFrame& f) override { Note("ConfigSet " + Code(f)); }
    // The text goes in front of the code, so the note shows that both arguments of the callback
    // arrived.
    void HandleConfigGot(const std::string& text, const ErrorFrame& f) override
    {
        Note("ConfigGot " + text + " " + Code(f));
    }
    void HandleGot(const std::string& text, const ErrorFrame& f) override { Note("Got " + text + " " + Code(f)); }
    void HandleSet(const ErrorFrame& f) override { Note("Set " + Code(f)); }
    void HandleDoneOn(const ErrorFrame& f) override { Note("DoneOn " + Code(f)); }
    void HandleLogRead(const std::string& text, const ErrorFrame& f) override
    {
        Note("LogRead " + text + " " + Code(f));
    }
    void HandleOtherAnswer(const std::string& text, const ErrorFrame& f) override
    {
        Note("OtherAnswer " + text + " " + Code(f));
    }
    // Noted without the pointer. How often the note appears tells how many consoles the module has
    // taken.
    void HandleConsole(ZuvoConsoleIf*) override { Note("Console"); }

    // Written on the module's thread without a lock. Reading it from the test is in order only
    // after Sync(), whose promise and future make the earlier writes visible to the reader.
    std::vector<std::string> m_notes;
    bool m_offThread = false;  // a handler ran on another thread than the module's

private:
    void Note(const std::string& text)
    {
        // The flag is set and not reset, so a single handler on the wrong thread still shows after
        // many correct ones.
        if (Thread::CurrentThreadId() != GetThreadId())
            m_offThread = true;
        m_notes.push_back(text);
    }
};

// Every callback of the console's user interface, as the console makes it.
struct Callback {
    // A pointer to member, so that a test can switch on just this callback in an otherwise default
    // table by writing through ids.*only.id.
    int ConsoleUserIds::*id;
    // Takes the interface and not the module, so the call goes the way a console's call would.
    std::function<void(ZuvoConsoleUserIf&)> call;
    const char* handled;  // what the handler notes
};

// The order of this list is also the expected order of the notes. A new callback needs a row here,
// an id in AllIds() and a noting handler in RecordingUser, or it stays untested.
std::vector<Callback> EveryCallback()
{
    // Builds a new list on each call because the receiver takes ownership of it. The row's
    // function is called for several modules, and one shared list would be freed more than once.
    auto ports = [] {
        auto* list = new CCommPortInfoContainer();
        list->Append(new CCommPortInfo(COM1, 0));
        return list;
    };
    // The [=] lambdas copy this frame and the helper above, so they stay valid after the function
    // has returned. Finding -7 in a note shows that the frame passed in reached the handler.
    const ErrorFrame f(-7);
    return {
        {&ConsoleUserIds::transactionFailed, [=](ZuvoConsoleUserIf& u) { u.OnTransactionFailed(MLString("T.Key"), f); },
         "TransactionFailed T.Key -7"},
        {&ConsoleUserIds::stateChanged, [](ZuvoConsoleUserIf& u) { u.OnStateChanged(ZuvoConsoleState()); },
         "StateChanged"},
        {&ConsoleUserIds::modemScanFinished, [=](ZuvoConsoleUserIf& u) { u.OnModemScanFinished(true, ports(), f); },
         "ModemScanFinished 1 1 -7"},
        {&ConsoleUserIds::portReopened,
         [=](ZuvoConsoleUserIf& u) { u.OnPortReopened(true, COM3, BAUD_9600, DEVICEMODE_ZUXML, f); },
         "PortReopened 1 3 -7"},
        {&ConsoleUserIds::serialOpened,
         [=](ZuvoConsoleUserIf& u) { u.OnSerialOpened(false, COM2, BAUD_9600, DEVICEMODE_ZUXML, f); },
         "SerialOpened 0 2 -7"},
        {&ConsoleUserIds::tcpConnected,
         [=](ZuvoConsoleUserIf& u) { u.OnTcpConnected(true, "host", 2000, DEVICEMODE_ZUXML, f); },
         "TcpConnected 1 host:2000 -7"},
        {&ConsoleUserIds::localConnected,
         [=](ZuvoConsoleUserIf& u) { u.OnLocalConnected(true, COM1, BAUD_9600, DEVICEMODE_MODEM, f); },
         "LocalConnected 1 1 -7"},
        {&ConsoleUserIds::portClosed, [=](ZuvoConsoleUserIf& u) { u.OnPortClosed(false, f); }, "PortClosed 0 -7"},
        {&ConsoleUserIds::switched, [=](ZuvoConsoleUserIf& u) { u.OnSwitched(f); }, "Switched -7"},
        {&ConsoleUserIds::reset, [=](ZuvoConsoleUserIf& u) { u.OnReset(f); }, "Reset -7"},
        {&ConsoleUserIds::loggedIn, [=](ZuvoConsoleUserIf& u) { u.OnLoggedIn(f); }, "LoggedIn -7"},
        {&ConsoleUserIds::loggedOut, [=](ZuvoConsoleUserIf& u) { u.OnLoggedOut(f); }, "LoggedOut -7"},
        {&ConsoleUserIds::timeSet, [=](ZuvoConsoleUserIf& u) { u.OnTimeSet(f); }, "TimeSet -7"},
        {&ConsoleUserIds::timeGot, [=](ZuvoConsoleUserIf& u) { u.OnTimeGot(_datetime_t(), f); }, "TimeGot -7"},
        {&ConsoleUserIds::remoteConnected, [=](ZuvoConsoleUserIf& u) { u.OnRemoteConnected(f); }, "RemoteConnected -7"},
        {&ConsoleUserIds::remoteDisconnected, [=](ZuvoConsoleUserIf& u) { u.OnRemoteDisconnected(f); },
         "RemoteDisconnected -7"},
        {&ConsoleUserIds::transModeStarted, [](ZuvoConsoleUserIf& u) { u.OnTransModeStarted(true, COM4, BAUD_9600); },
         "TransModeStarted 1 4"},
        {&ConsoleUserIds::configSet, [=](ZuvoConsoleUserIf& u) { u.OnConfigSet(f); }, "ConfigSet -7"},
        {&ConsoleUserIds::configGot, [=](ZuvoConsoleUserIf& u) { u.OnConfigGot("<C/>", f); }, "ConfigGot <C/> -7"},
        {&ConsoleUserIds::got, [=](ZuvoConsoleUserIf& u) { u.OnGot("<G/>", f); }, "Got <G/> -7"},
        {&ConsoleUserIds::set, [=](ZuvoConsoleUserIf& u) { u.OnSet(f); }, "Set -7"},
        {&ConsoleUserIds::doneOn, [=](ZuvoConsoleUserIf& u) { u.OnDoneOn(f); }, "DoneOn -7"},
        {&ConsoleUserIds::logRead, [=](ZuvoConsoleUserIf& u) { u.OnLogRead("<L/>", f); }, "LogRead <L/> -7"},
        {&ConsoleUserIds::otherAnswer, [=](ZuvoConsoleUserIf& u) { u.OnOtherAnswer("<O/>", f); },
         "OtherAnswer <O/> -7"},
    };
}

// A module thread started for the test and stopped however it ends.
struct Started {
    // EXPECT_EQ and not ASSERT_EQ, because the fatal form returns from the function and cannot be
    // used in a constructor.
    explicit Started(RecordingUser* m) : module(m) { EXPECT_EQ(module->StartAndWait(true, kHangGuardMs), 0); }
    // The thread is stopped before the reference is given up. In the other order the module could
    // disappear while its own thread was still using it.
    ~Started()
    {
        module->Stop(true);
        module->Release();
    }
    RecordingUser* module;
};

}  // namespace

TEST(ConsoleUser, EveryCallbackOfTheTableReachesItsHandlerOnTheModulesThreadInOrder)
{
    // Declared ahead of the module, so it is destroyed after it and is still in place while
    // ~Started stops the thread.
    TestWatchdog dog("console user callbacks");
    Started s(new RecordingUser(AllIds()));
    std::vector<std::string> expected;
    // The calls are made on the test's thread while the handlers run on the module's, which gives
    // the thread check below its meaning.
    for (const Callback& c : EveryCallback()) {
        c.call(*s.module);
        expected.push_back(c.handled);
    }
    ASSERT_EQ(s.module->Sync(), 0);
    // Comparing the whole vectors catches a missing, doubled, altered or misplaced note at once.
    EXPECT_EQ(s.module->m_notes, expected);
    EXPECT_FALSE(s.module->m_offThread);
}

TEST(ConsoleUser, ACallbackLeftOutOfTheTableDoesNothing)
{
    TestWatchdog dog("console user table");
    // Each callback alone in the table: only its own handler runs.
    const std::vector<Callback> all = EveryCallback();
    for (const Callback& only : all) {
        SCOPED_TRACE(only.handled);
        // A default table names no callback, so after the next line exactly one is switched on.
        ConsoleUserIds ids;
        ids.*only.id = 600;
        Started s(new RecordingUser(ids));
        Started none(new RecordingUser(ConsoleUserIds()));  // every body empty, the port list freed
        // Both modules receive all the callbacks. The first must pick out its single one, and the
        // second must drop them all, including the one that brings a port list.
        for (const Callback& c : EveryCallback()) {
            c.call(*s.module);
            c.call(*none.module);
        }
        ASSERT_EQ(s.module->Sync(), 0);
        ASSERT_EQ(none.module->Sync(), 0);
        EXPECT_EQ(s.module->m_notes, std::vector<std::string>{only.handled});
        EXPECT_TRUE(none.module->m_notes.empty());
    }
}

namespace {

// A console that notes its users and transactions; busy and refusing as set.
class NotingConsole : public NullConsole {
public:
    int AddUser(ZuvoConsoleUserIf*) override
    {
        calls.push_back("AddUser");
        return 0;
    }
    // There are two different ways to say no. With refuse set the call itself fails with 1 and
    // isBusy stays untouched. With busy set the call succeeds with 0 and the refusal is told only
    // through isBusy. The attempt is noted in both cases, before either is decided.
    int BeginTransaction(ZuvoConsoleUserIf*, MLString title, bool& isBusy) override
    {
        calls.push_back("Begin " + title.GetKey());
        if (refuse)
            return 1;
        isBusy = busy;
        return 0;
    }
    int EndTransaction(ZuvoConsoleUserIf*) override
    {
        calls.push_back("End");
        return 0;
    }
    bool busy = false;
    bool refuse = false;
    // When a console is announced to a running module, AddUser is noted on that module's thread,
    // so the test calls Sync() before it reads this.
    std::vector<std::string> calls;
};

}  // namespace

TEST(ConsoleUser, TheFirstConsoleAnnouncedIsTakenOtherObjectsGoToTheBase)
{
    TestWatchdog dog("console user console");
    Started s(new RecordingUser(AllIds()));
    NotingConsole first;
    NotingConsole second;
    NotingConsole other;
    // Announced first, to show that an object of another name does not take the console's place
    // and is still passed on.
    s.module->AnnouncePublicObject("SomethingElse", &other);
    s.module->AnnouncePublicObject("ZuvoConsoleIf", &first);
    s.module->AnnouncePublicObject("ZuvoConsoleIf", &second);
    ASSERT_EQ(s.module->Sync(), 0);
    EXPECT_EQ(s.module->GetConsole(), &first);
    EXPECT_EQ(first.calls, std::vector<std::string>{"AddUser"});
    EXPECT_TRUE(second.calls.empty()) << "a second console is not taken";
    EXPECT_EQ(s.module->m_notes, std::vector<std::string>{"Console"});
    // The second console is missing here as well: it is neither taken nor handed to the base as an
    // ordinary object.
    EXPECT_EQ(s.module->m_objects, std::vector<std::string>{"SomethingElse"});
}

TEST(ConsoleUser, EndEndsOnlyATransactionTheModuleHolds)
{
    NotingConsole console;
    RecordingUser module(AllIds());  // the helper runs on the caller's thread
    // Without a console Begin answers false, the same answer as for a busy or refusing one.
    EXPECT_FALSE(module.Begin("T.NoConsole")) << "without a console";
    EXPECT_TRUE(module.UseConsole(&console));
    // Even the same console is not accepted twice, so a true answer marks the one moment at which
    // it was taken.
    EXPECT_FALSE(module.UseConsole(&console)) << "taken once";
    console.calls.clear();

    struct Step {
        const char* what;
        bool busy;
        bool refuse;
        bool begin;  // else End
        // Expected result of Begin. It has no meaning in rows that call End, which returns nothing
        // that is checked.
        bool answer;
        // Expected after the step, and not the same as the answer: a second Begin can fail while
        // the first transaction is still held.
        bool held;
        // The calls made during this step alone. An empty list means that the console was not
        // asked at all.
        std::vector<std::string> calls;
    };
    // The rows run in order on one module, so each builds on what the previous one left. The fifth
    // row begins a transaction, the sixth fails to begin another but keeps the first, and the
    // seventh passes a single End to the console. The eighth finds nothing held and stays silent.
    // Moving or removing a row changes what the later ones test.
    const Step steps[] = {
        {"an end without transaction asks nothing", false, false, false, false, false, {}},
        {"a busy console", true, false, true, false, false, {"Begin T.A"}},
        {"an end after a refused begin asks nothing", false, false, false, false, false, {}},
        {"a refusing console", false, true, true, false, false, {"Begin T.A"}},
        {"a begun transaction is held", false, false, true, true, true, {"Begin T.A"}},
        {"a second begin finds the console busy, the first stays held", true, false, true, false, true, {"Begin T.A"}},
        {"the end ends the held one", false, false, false, false, false, {"End"}},
        {"a second end asks nothing", false, false, false, false, false, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Set anew for each step, because the console reads both switches at the moment Begin
        // reaches it.
        console.busy = step.busy;
        console.refuse = step.refuse;
        console.calls.clear();
        if (step.begin) {
            EXPECT_EQ(module.Begin("T.A"), step.answer);
        } else {
            module.End();
        }
        EXPECT_EQ(module.Held(), step.held);
        // The title follows the held state: it stays "T.A" through the failed second Begin and is
        // empty again after End.
        EXPECT_EQ(module.HeldTitle(), step.held ? "T.A" : "");
        EXPECT_EQ(console.calls, step.calls);
    }
}
