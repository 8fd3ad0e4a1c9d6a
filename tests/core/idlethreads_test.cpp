// The check that the program's threads wait and use no processor
// (tests/support/idlethreads.h) against threads planted to waste it: each
// poller and spinner is caught, and a thread that truly waits passes.
#include "tests/support/idlethreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/threadchecker.h"
#include "tests/support/watchdog.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A thread that runs `pass` until told to stop; every pass ends in a wait on
// a condition that is never met (woken only by its time-out, or by the stop).
class Planted {
public:
    // Waits `wait` per pass, after spinning for `spin` of it.
    Planted(milliseconds wait, milliseconds spin)
        : m_thread([this, wait, spin] {
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_stop) {
                  lock.unlock();
                  const auto until = Clock::now() + spin;
                  while (Clock::now() < until && !m_stopping.load()) { }
                  lock.lock();
                  if (wait.count() == 0)
                      m_cond.wait(lock, [this] { return m_stop; });
                  else
                      m_cond.wait_for(lock, wait - spin, [this] { return m_stop; });
              }
          })
    {
    }
    ~Planted()
    {
        m_stopping = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

struct PlantedCase {
    const char* what;
    milliseconds period;  // 0: waits for good
    milliseconds spin;
    bool idle;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.what; }

class IdleThreadsCheck : public ::testing::TestWithParam<PlantedCase> { };

TEST_P(IdleThreadsCheck, CatchesEveryPollerAndSpinnerAndPassesAWaitingThread)
{
    TestWatchdog dog("idle threads check");
    if (kUnderThreadChecker)
        GTEST_SKIP() << "the thread checker's own thread wakes ten times a second";
    const PlantedCase& c = GetParam();
    Planted planted(c.period, c.spin);
    // The planted thread never settles: a short settling time will do.
    const IdleInterval idle = QuietestInterval(std::chrono::seconds(2), 3, milliseconds(500));
    RecordProperty("measured", idle.Describe());
    EXPECT_EQ(idle.Idle(), c.idle) << idle.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Planted, IdleThreadsCheck,
    ::testing::Values(PlantedCase{"WaitsForWork", milliseconds(0), milliseconds(0), true},
                      PlantedCase{"PollsEvery20ms", milliseconds(20), milliseconds(0), false},
                      PlantedCase{"PollsEvery150ms", milliseconds(150), milliseconds(0), false},
                      PlantedCase{"PollsEvery250ms", milliseconds(250), milliseconds(0), false},
                      PlantedCase{"Spins45Of100ms", milliseconds(100), milliseconds(45), false},
                      PlantedCase{"SpinsHalfOfASecond", milliseconds(1000), milliseconds(500), false}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.what); });

}  // namespace
