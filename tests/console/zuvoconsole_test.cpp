// The console thread: stubs, sent and posted calls, dispatch.
#include "console/zuvoconsole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator statistics (GCC ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Fixes the port list whatever the machine has: the system scan succeeds with no names, and COM2
// is the one name reported as having a default configuration. The test below therefore expects
// exactly one entry.
class NoPorts : public PortSourceIf {
public:
    bool GetDefaultConfig(const std::string& name, uint32_t& subtype) override
    {
        subtype = PST_RS232;
        return name == "COM2";
    }
    bool ListSystemPorts(std::vector<std::string>& names) override
    {
        names.clear();
        return true;
    }
};

class CountingUser : public ZuvoConsoleUserAdaptor<1> {
public:
    void OnTransactionFailed(MLString, ErrorFrame) override { }
    void OnStateChanged(ZuvoConsoleState) override { ++states; }
    void OnConfigGot(std::string, ErrorFrame f) override { configGot = f.ErrNo; }
    std::atomic<int> states{0};
    // Starts at 1 to mean that no answer has come yet; the callback overwrites it with the error
    // number while the test thread polls it, hence the atomic.
    std::atomic<int> configGot{1};
};

// Runs a console for the length of a test. The port source is set before the thread starts, and
// the destructor body stops and releases the console before the member ports is destroyed, so the
// pointer stays valid throughout.
struct Started {
    Started()
    {
        EXPECT_EQ(CreateZuvoConsole(console, 0), 0);
        console->SetPortSource(&ports);
        EXPECT_EQ(console->StartAndWait(true, -1), 0);
    }
    ~Started()
    {
        console->Stop(true);
        console->Release();
    }
    NoPorts ports;
    ZuvoConsole* console = nullptr;
};

TEST(ZuvoConsoleThread, SentCallsReturnTheirResults)
{
    Started s;
    CountingUser user;
    s.console->AddUser(&user);
    // Preset to the opposite of the expected result, so a call that never writes it fails the
    // test.
    bool busy = true;
    EXPECT_EQ(s.console->BeginTransaction(&user, MLString("Transaction.A"), busy), 0);
    EXPECT_FALSE(busy);
    // The return value 0 says only that the call was carried out; the refusal, here even for the
    // user already holding a transaction, comes back in busy.
    EXPECT_EQ(s.console->TryBeginTransaction(&user, MLString("Transaction.B"), busy), 0);
    EXPECT_TRUE(busy);

    CCommPortInfoContainer list;
    EXPECT_EQ(s.console->ListComPorts(list), 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0)->m_port, COM2);

    bool known = true;
    _datetime_t t;
    std::string zone = "unchanged";
    EXPECT_EQ(s.console->GetDeviceTime(known, t, zone), 0);
    EXPECT_FALSE(known);
    EXPECT_EQ(zone, "unchanged");

    // A posted request without a link answers through its own callback.
    s.console->GetConfig("USER");
    // Waits at most 500 times 10 ms, about 5 seconds, and ends early once the callback has
    // replaced the 1.
    for (int i = 0; i < 500 && user.configGot.load() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(user.configGot.load(), -10008);

    // Ids the console does not use are ignored.
    MsgBase* unused = nullptr;
    ASSERT_EQ(MsgBase::Create(unused, 322), 0);
    EXPECT_EQ(s.console->Post(unused), 0);
    // Also shows that the console still answers after the unused id.
    EXPECT_EQ(s.console->EndTransaction(&user), 0);
    EXPECT_EQ(s.console->ClearMonitor(), 0);
}

TEST(ZuvoConsoleThread, StoppedConsoleRefusesCalls)
{
    ZuvoConsole* console = nullptr;
    ASSERT_EQ(CreateZuvoConsole(console, 0), 0);
    ASSERT_EQ(console->StartAndWait(true, -1), 0);
    console->Stop(true);
    // Stopped but not yet released, so the object can still be called and answers 1.
    EXPECT_EQ(console->GetConfig("USER"), 1);
    bool busy = false;
    EXPECT_EQ(console->BeginTransaction(nullptr, MLString("x"), busy), 1);
    console->Release();
}

// The bytes the process holds on the heap now.
size_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(ZuvoConsoleAdaptor, FreesAPortListItDoesNotWant)
{
    CountingUser user;  // does not override OnModemScanFinished
    ZuvoConsoleUserIf& asUser = user;
    const ErrorFrame ok(0, "OK");
    // Taken after user and ok exist, so the difference covers the list alone. The count is
    // process-wide: any other allocation kept between the two readings would break the exact
    // comparison.
    const size_t before = AllocatedBytes();
    auto* list = new CCommPortInfoContainer();
    for (EComPort port : {COM1, COM2, COM3})
        list->Append(new CCommPortInfo(port, PST_RS232));
    // Too long for the string's internal buffer, so a list freed without its entries' names would
    // show up too.
    list->At(1)->SetName("A modem with a name long enough to live on the heap");
    ASSERT_GT(AllocatedBytes(), before);
    asUser.OnModemScanFinished(true, list, ok);
    EXPECT_EQ(AllocatedBytes(), before);
}

}  // namespace
