// The device settings module's verdicts on real answers: the console against
// the simulated device in each of its named system trees, with a login the
// device asks for, and the two resets.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "core/xml.h"
#include "framework/book.h"
#include "modules/device/productlibrary.h"
#include "modules/device/systemanswer.h"
#include "modules/device/systeminfo.h"
#include "simulator/systemscenarios.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/support/consolesim.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// The console's results, one at a time, for the test thread.
class AnswerUser : public ZuvoConsoleUserAdaptor<0> {
public:
    // What text holds depends on kind: "ok" or "refused" for a connection, the answer for "got",
    // the title's key for "failed", and the awaited kind for "timeout".
    struct Result {
        std::string kind;  // "connected", "got", "reset", "failed", "timeout"
        std::string text;
        int errNo = 0;
    };
    // Waits for a result of the given kind and throws away the others it meets on the way. With
    // "connected" and "got" queued, asking for "got" drops the first and returns the second. A
    // "failed" result ends the wait whatever was asked for, so callers have to check the kind they
    // receive.
    Result Next(const std::string& kind, std::chrono::milliseconds limit = kHangGuard)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The deadline is fixed once, so unrelated results that wake the loop do not extend the
        // wait.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (!m_results.empty()) {
                Result r = m_results.front();
                m_results.pop_front();
                if (r.kind == kind || r.kind == "failed")
                    return r;
            }
            // Waiting releases the mutex so that Add can queue a result. If one arrives just as
            // the time runs out, the queue is not empty and the loop looks at it once more before
            // giving up.
            if (m_cv.wait_until(lock, until) == std::cv_status::timeout && m_results.empty())
                return Result{"timeout", kind, 0};
        }
    }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame f) override
    {
        Add({"connected", ok ? "ok" : "refused", f.ErrNo});
    }
    void OnGot(std::string answer, ErrorFrame f) override { Add({"got", answer, f.ErrNo}); }
    void OnReset(ErrorFrame f) override { Add({"reset", std::string(), f.ErrNo}); }
    void OnTransactionFailed(MLString title, ErrorFrame f) override { Add({"failed", title.GetKey(), f.ErrNo}); }

private:
    void Add(Result r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(std::move(r));
        m_cv.notify_all();
    }
    // Guards m_results, which the callbacks fill and Next empties.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Result> m_results;
};

class SystemAnswerE2e : public ConsoleSimTest<AnswerUser> {
protected:
    // A fatal failure here makes gtest skip the test body, so no verdict is judged against a
    // library that failed to load.
    void SetUp() override { ASSERT_EQ(m_library.Read(deftest::Shipped("NALOProducts.xml")), 0); }
    // Connects over TCP to a device with these scenarios and asks for its
    // system tree; the answer's text and error code.
    AnswerUser::Result SystemAnswer(std::initializer_list<const char*> scenarios, SimLogin login = SimLogin::None)
    {
        SimConfig config;
        // The scenarios are applied in turn to one identity, so a product scenario and a GSM
        // scenario can be combined in a single device.
        for (const char* s : scenarios)
            EXPECT_TRUE(ApplySimSystemScenario(s, config.device.identity)) << s;
        config.device.login = login;
        StartConsole(config);
        Begin();
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        // A failed connection is recorded without leaving the helper, which returns a value and so
        // cannot use ASSERT. Callers assert the kind of the final result instead.
        EXPECT_EQ(m_user.Next("connected").text, "ok");
        m_console->Get(std::string());
        AnswerUser::Result r = m_user.Next("got");
        End();
        return r;
    }
    ProductLibrary m_library;
};

TEST_F(SystemAnswerE2e, FirmwareAndProductScenariosGiveTheirVerdicts)
{
    TestWatchdog dog("system answers");
    using V = SystemAnswerVerdict;
    // The same scenario can give different verdicts: "product-known" is accepted when the main
    // product is DG-100 but asks for a merge when it is DA-100.
    const struct {
        const char* scenario;
        const char* mainProduct;
        V::Step step;
        bool newer;
    } cases[] = {
        {"firmware-equal", "", V::Accept, false},          {"firmware-lower", "", V::FirmwareRefused, false},
        {"firmware-greater", "", V::Accept, true},         {"firmware-missing", "", V::Accept, true},
        {"product-known", "DG-100", V::Accept, false},     {"product-known", "DA-100", V::AskMerge, false},
        {"product-unknown", "", V::ProductRefused, false}, {"product-empty", "", V::ProductRefused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " / '" + c.mainProduct + "'");
        const AnswerUser::Result r = SystemAnswer({c.scenario});
        ASSERT_EQ(r.kind, "got") << r.text;
        const V v = JudgeSystemAnswer(r.text, r.errNo, "2.0.0.0", m_library, c.mainProduct);
        EXPECT_EQ(v.step, c.step) << r.text;
        EXPECT_EQ(v.firmwareNewer, c.newer);
        // Each pass starts its own console and device, so the previous pair is taken down by hand.
        // The framework calls TearDown again after the test, so it has to bear being called twice.
        TearDown();
    }
}

TEST_F(SystemAnswerE2e, GsmScenariosGiveTheirBarsAndDetectionTheModem)
{
    TestWatchdog dog("gsm answers");
    // The bars do not simply follow the number: 0 gives one bar and 31 gives five, but 99 gives
    // "0", and 50 gives an empty string just as a missing value does.
    const struct {
        const char* scenario;
        const char* quality;  // as reported
        const char* bars;
    } cases[] = {
        {"gsm-99", "99", "0"}, {"gsm-0", "0", "1"},  {"gsm-15", "15", "3"},
        {"gsm-31", "31", "5"}, {"gsm-50", "50", ""}, {"gsm-absent", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The known product is needed alongside the GSM scenario because the main product's name
        // and the single book entry are checked too.
        const AnswerUser::Result r = SystemAnswer({"product-known", c.scenario});
        ASSERT_EQ(r.kind, "got") << r.text;
        // A new book for each case keeps the count at the end to the products of this one answer.
        Book book("ProductBook", "Product_", 0);
        book.SetFormDef(deftest::ProductForm());
        SystemInfo info;
        info.ReadSystemReply(xmlistream(r.text), &m_library, book);
        EXPECT_EQ(info.GSMQuality, c.quality);
        EXPECT_EQ(GsmQualityBars(info.GSMQuality), c.bars);
        EXPECT_EQ(info.GSMRegistration, "1");
        EXPECT_EQ(info.MainProductName, "DG-100");
        EXPECT_EQ(book.size(), 1u);
        TearDown();
    }
}

TEST_F(SystemAnswerE2e, ADeviceThatAsksForALoginIsRefused)
{
    TestWatchdog dog("login answer");
    const AnswerUser::Result r = SystemAnswer({"firmware-equal"}, SimLogin::Pap);
    ASSERT_EQ(r.kind, "got") << r.text;
    // The refusal arrives as an ordinary "got" result carrying an error code, not as a failed
    // transaction, so the verdict depends on errNo being passed on.
    EXPECT_EQ(r.errNo, kAuthenticationRequired);
    EXPECT_EQ(JudgeSystemAnswer(r.text, r.errNo, "2.0.0.0", m_library, "").step, SystemAnswerVerdict::LoginRefused);
}

TEST_F(SystemAnswerE2e, BothResetsAreObeyed)
{
    TestWatchdog dog("resets");
    // Every reset type gets a new device, so a log entry left by the first reset cannot satisfy
    // the check for the second.
    for (EResetType type : {RESET_KEEP, RESET_FACTORY}) {
        SCOPED_TRACE(type);
        StartConsole(SimConfig());
        Begin();
        m_console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(m_sim->TcpPort()));
        ASSERT_EQ(m_user.Next("connected").text, "ok");
        m_console->Reset(type, "123456789");
        const AnswerUser::Result r = m_user.Next("reset");
        EXPECT_EQ(r.kind, "reset");
        EXPECT_EQ(r.errNo, 0);
        End();
        bool logged = false;
        // One matching entry anywhere in the log is enough, since other events may be recorded
        // around the reset.
        for (const SimLogEntry& e : m_sim->Device().LogBook("Event"))
            logged = logged || e.text == (type == RESET_KEEP ? "Reset Keep" : "Reset Factory");
        EXPECT_TRUE(logged);
        TearDown();
    }
}

}  // namespace
