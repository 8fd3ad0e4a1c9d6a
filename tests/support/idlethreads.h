// What the other threads of the test program do while the calling thread
// waits, thread by thread: their voluntary wake-ups (each the end of a
// wait), the processor ticks they were given (utime and stime, in the
// system's clock ticks), and whether one of them is ready to run. None of it
// depends on how busy the machine is: a thread that waits for work wakes no
// more often and gets no tick on a loaded machine, while one that polls on a
// time-out wakes in every interval, however slowly the machine lets it run,
// and one that spins part of the time gets ticks for it. The samples of
// "ready to run" come at an irregular step, so that a thread busy on a
// period of its own cannot hide between them.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

struct ThreadActivity {
    long wakeUps = 0;       // voluntary context switches
    long ticks = 0;         // processor time, user and system
    bool runnable = false;  // running or ready to run
    std::string name;
};

// The other threads of the process now, by thread id.
inline std::map<long, ThreadActivity> OtherThreadsNow()
{
    std::map<long, ThreadActivity> threads;
    const std::string self = std::to_string(gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = task.path().filename().string();
        if (id == self)
            continue;
        ThreadActivity now;
        // "pid (comm) state ... utime stime ...": the fields after the name's
        // closing parenthesis, state the first of them, utime the twelfth.
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;  // ended meanwhile
        now.name = stat.substr(open + 1, close - open - 1);
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        fields >> state;
        now.runnable = state == "R";
        std::string skip;
        for (int field = 0; field < 10; ++field)
            fields >> skip;
        long utime = 0;
        long stime = 0;
        fields >> utime >> stime;
        now.ticks = utime + stime;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                now.wakeUps = std::atol(line.c_str() + line.find(':') + 1);
        threads[std::atol(id.c_str())] = now;
    }
    return threads;
}

// One measured interval: the most wake-ups and ticks of one thread in it
// (with the thread's name), all of them together, and in how many of its
// samples a thread was ready to run.
struct IdleInterval {
    // A thread that waits may wake once or twice for a late answer or the
    // start or end of other work, and a tick may come from the rounding of
    // its processor time; a poller of a quarter second wakes eight times in
    // two seconds, and a spinner gets dozens of ticks.
    static constexpr long kStrayWakeUps = 3;
    static constexpr long kStrayTicks = 2;

    long wakeUps = 0;  // of the thread that woke most
    std::string wokeMost;
    long ticks = 0;  // of the thread that ran most
    std::string ranMost;
    long allWakeUps = 0;
    long allTicks = 0;
    int busySamples = 0;
    int samples = 0;

    bool Idle() const { return wakeUps <= kStrayWakeUps && ticks <= kStrayTicks && 2 * busySamples < samples; }
    long Cost() const { return wakeUps + ticks + busySamples; }
    std::string Describe() const
    {
        const std::string woke = wakeUps == 0 ? std::string("no thread woke")
                                              : "thread '" + wokeMost + "' woke " + std::to_string(wakeUps) + " times";
        const std::string ran = ticks == 0 ? std::string("none ran a tick")
                                           : "thread '" + ranMost + "' ran " + std::to_string(ticks) + " ticks";
        return woke + ", " + ran + " (all: " + std::to_string(allWakeUps) + " wake-ups, " + std::to_string(allTicks)
            + " ticks), a thread was ready to run in " + std::to_string(busySamples) + " of " + std::to_string(samples)
            + " samples";
    }
};

// The irregular steps between samples: from 40 to 160 ms, a tenth of a
// second on average, never periodic.
class SampleSteps {
public:
    std::chrono::milliseconds Next()
    {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(40, 160)(m_random));
    }

private:
    std::minstd_rand m_random{20261217u};
};

// The interval between two snapshots: a thread that began in it counts from
// its start, one that ended in it with what it did before.
inline void AddActivity(IdleInterval& measured, const std::map<long, ThreadActivity>& start,
                        const std::map<long, ThreadActivity>& end)
{
    for (const auto& [id, now] : end) {
        const auto before = start.find(id);
        const long wakeUps = now.wakeUps - (before == start.end() ? 0 : before->second.wakeUps);
        const long ticks = now.ticks - (before == start.end() ? 0 : before->second.ticks);
        measured.allWakeUps += wakeUps;
        measured.allTicks += ticks;
        if (wakeUps > measured.wakeUps) {
            measured.wakeUps = wakeUps;
            measured.wokeMost = now.name;
        }
        if (ticks > measured.ticks) {
            measured.ticks = ticks;
            measured.ranMost = now.name;
        }
    }
}

// Waits until the other threads have gone quiet (no wake-up, no tick and
// none ready to run over one step; on a loaded machine they may still be
// finishing earlier work, at most `settle`), then measures intervals of
// `interval` (two seconds or more, so that a poller of a quarter second
// shows) until one is Idle, at most `intervals` of them. Returns the
// quietest interval measured: a thread that polls or spins shows in every
// one of them, while a late end of earlier work spoils only the first.
inline IdleInterval QuietestInterval(std::chrono::milliseconds interval = std::chrono::seconds(2), int intervals = 3,
                                     std::chrono::milliseconds settle = std::chrono::seconds(5))
{
    SampleSteps steps;
    std::map<long, ThreadActivity> before = OtherThreadsNow();
    for (auto waited = std::chrono::milliseconds(0); waited < settle;) {
        const auto step = steps.Next();
        std::this_thread::sleep_for(step);
        waited += step;
        const std::map<long, ThreadActivity> now = OtherThreadsNow();
        IdleInterval last;
        AddActivity(last, before, now);
        bool runnable = false;
        for (const auto& [id, thread] : now)
            runnable = runnable || thread.runnable;
        before = now;
        if (last.allWakeUps == 0 && last.allTicks == 0 && !runnable)
            break;
    }
    IdleInterval best;
    for (int n = 0; n < intervals; ++n) {
        IdleInterval measured;
        const std::map<long, ThreadActivity> start = OtherThreadsNow();
        std::map<long, ThreadActivity> last = start;
        for (auto waited = std::chrono::milliseconds(0); waited < interval;) {
            const auto step = steps.Next();
            std::this_thread::sleep_for(step);
            waited += step;
            last = OtherThreadsNow();
            ++measured.samples;
            for (const auto& [id, thread] : last)
                if (thread.runnable) {
                    ++measured.busySamples;
                    break;
                }
        }
        AddActivity(measured, start, last);
        if (n == 0 || measured.Cost() < best.Cost())
            best = measured;
        if (best.Idle())
            break;
    }
    return best;
}
