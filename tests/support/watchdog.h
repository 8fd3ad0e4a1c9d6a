// A watchdog for tests that wait on other threads: when the guarded scope
// has not ended within its time, the test program is aborted with a message
// naming the scope, so a hang fails the run instead of stalling it; the
// test's registered child processes are ended before. The time is far above
// the scope's work on a loaded two-core machine, where what takes a second
// under the sanitizers alone may take ten, and above every wait of the
// scope (hangguard.h).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/hangguard.h"

// The child processes a test runs beside itself (a simulated device, a
// server): a watchdog that aborts the test ends them first, so that an
// aborted test leaves none of them behind. A test registers a child as soon
// as it runs and removes it once it has signalled it to end, before it
// waits for it (the number is not taken again until then). Lock-free: the
// watchdog reads it while the test changes it.
class TestChildren {
public:
    // False when every place is taken (the child is then not ended).
    static bool Add(pid_t pid) noexcept
    {
        for (std::atomic<pid_t>& place : Places()) {
            pid_t empty = 0;
            if (place.compare_exchange_strong(empty, pid))
                return true;
        }
        return false;
    }
    static void Remove(pid_t pid) noexcept
    {
        for (std::atomic<pid_t>& place : Places()) {
            pid_t expected = pid;
            if (place.compare_exchange_strong(expected, 0))
                return;
        }
    }
    // Kills every registered child.
    static void EndAll() noexcept
    {
        for (std::atomic<pid_t>& place : Places())
            if (const pid_t pid = place.exchange(0); pid > 0)
                ::kill(pid, SIGKILL);
    }

private:
    static std::array<std::atomic<pid_t>, 32>& Places() noexcept
    {
        static std::array<std::atomic<pid_t>, 32> places{};
        return places;
    }
};

class TestWatchdog {
public:
    explicit TestWatchdog(std::string what, std::chrono::milliseconds limit = kTestWatchdog)
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cond_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: '%s' still waiting after %lld ms\n", what_.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  TestChildren::EndAll();
                  std::abort();
              }
          })
    {
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cond_.notify_all();
        thread_.join();
    }
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cond_;
    bool done_ = false;
    std::thread thread_;
};

// Polls cond every millisecond until it holds or limit runs out (by default
// a guard against a hang); true when it holds.
template <class Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds limit = kHangGuard)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
