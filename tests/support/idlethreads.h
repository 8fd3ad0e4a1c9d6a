// What the other threads of the test program do while the calling thread
// waits: their voluntary wake-ups (each the end of a wait) and whether one
// of them is ready to run. Neither depends on how busy the machine is: a
// thread that waits for work wakes no more often on a loaded machine, and
// one that polls on a short time-out or spins shows in every interval,
// however slowly the machine lets it run. Processor time, which a loaded
// machine changes, is left to the benchmarks.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

struct OtherThreads {
    long wakeUps = 0;  // voluntary context switches, summed over the threads
    int runnable = 0;  // threads running or ready to run

    static OtherThreads Now()
    {
        OtherThreads now;
        const std::string self = std::to_string(gettid());
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            if (task.path().filename() == self)
                continue;
            std::ifstream status(task.path() / "status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("State:", 0) == 0 && line.find('R') != std::string::npos)
                    ++now.runnable;
                else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    now.wakeUps += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
        return now;
    }
};

// One measured interval: the other threads' wake-ups in it, and in how many
// of its samples one of them was ready to run.
struct IdleInterval {
    long wakeUps = 0;
    int busySamples = 0;
    int samples = 0;
};

// Waits until the other threads have gone quiet (no wake-up and none ready
// to run for a tenth of a second; on a loaded machine they may still be
// finishing earlier work, at most `settle`), then measures intervals of
// `interval` until one has fewer than `quietWakeUps` wake-ups and a thread
// ready to run in under half its samples, at most `intervals` of them.
// Returns the quietest interval measured: a thread that polls or spins
// shows in every one of them, while a late end of earlier work spoils only
// the first.
inline IdleInterval QuietestInterval(std::chrono::milliseconds interval, long quietWakeUps, int intervals = 3,
                                     std::chrono::milliseconds settle = std::chrono::seconds(5))
{
    constexpr auto kStep = std::chrono::milliseconds(100);
    OtherThreads before = OtherThreads::Now();
    for (auto waited = std::chrono::milliseconds(0); waited < settle; waited += kStep) {
        std::this_thread::sleep_for(kStep);
        const OtherThreads now = OtherThreads::Now();
        const bool quiet = now.wakeUps == before.wakeUps && now.runnable == 0;
        before = now;
        if (quiet)
            break;
    }
    IdleInterval best;
    for (int n = 0; n < intervals; ++n) {
        IdleInterval measured;
        const OtherThreads start = OtherThreads::Now();
        OtherThreads last = start;
        for (auto waited = std::chrono::milliseconds(0); waited < interval; waited += kStep) {
            std::this_thread::sleep_for(kStep);
            last = OtherThreads::Now();
            ++measured.samples;
            if (last.runnable > 0)
                ++measured.busySamples;
        }
        measured.wakeUps = last.wakeUps - start.wakeUps;
        if (n == 0 || measured.wakeUps + measured.busySamples < best.wakeUps + best.busySamples)
            best = measured;
        if (best.wakeUps < quietWakeUps && 2 * best.busySamples < best.samples)
            break;
    }
    return best;
}
