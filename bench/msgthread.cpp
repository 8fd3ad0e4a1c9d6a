// Message thread costs: posted throughput (one and four producers) and the
// sent round trip, against a bare mutex + condition-variable ping-pong
// between two threads. Prints the ratio of the sent round trip to the bare
// one at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/messages.h"
#include "core/threads.h"

namespace {

constexpr int kWork = 10;

class SinkThread : public MsgThread {
public:
    int Release() override
    {
        delete this;
        return 0;
    }
    int Dispatch(MsgBase* msg) override
    {
        if (msg->GetId() == kWork)
            processed.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    std::atomic<long> processed{0};
};

SinkThread* StartedSink()
{
    auto* t = new SinkThread;
    t->StartAndWait(true, -1);
    return t;
}

void StopSink(SinkThread* t)
{
    t->Stop(true);
    t->Release();
}

SinkThread* g_sink = nullptr;
std::atomic<long> g_posted{0};

// Posts one int message per iteration. The producers stay at most a fixed
// backlog ahead of the receiver, so the figure is the end-to-end rate and
// the queue cannot grow without bound.
void BM_Post(benchmark::State& state)
{
    constexpr long kBacklog = 16384;
    if (state.thread_index() == 0) {
        g_sink = StartedSink();
        g_posted = 0;
    }
    for (auto _ : state) {
        Msg1v<int>* m;
        Msg1v<int>::Create(m, kWork, 1);
        g_sink->Post(m);
        long posted = g_posted.fetch_add(1, std::memory_order_relaxed) + 1;
        if ((posted & 1023) == 0) {
            while (posted - g_sink->processed.load(std::memory_order_relaxed) > kBacklog)
                std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        // Wait for the receiver to drain (outside the timed loop), then stop.
        StopSink(g_sink);
        g_sink = nullptr;
    }
}
BENCHMARK(BM_Post)->Threads(1)->Threads(4)->UseRealTime();

// One sent call per iteration: message, completion event, two wake-ups.
void BM_SendRoundTrip(benchmark::State& state)
{
    SinkThread* sink = StartedSink();
    for (auto _ : state) {
        Msg1v<int>* m;
        Msg1v<int>::Create(m, kWork, 1);
        sink->Send(m);
    }
    state.SetItemsProcessed(state.iterations());
    StopSink(sink);
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The same hand-over with nothing but one mutex and two condition
// variables: request, wake the peer, wait for its answer.
void BM_BareRoundTrip(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable toPeer, toCaller;
    bool request = false, answer = false, quit = false;
    std::thread peer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            toPeer.wait(lock, [&] { return request || quit; });
            if (quit)
                return;
            request = false;
            answer = true;
            lock.unlock();
            toCaller.notify_one();
            lock.lock();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        request = true;
        lock.unlock();
        toPeer.notify_one();
        lock.lock();
        toCaller.wait(lock, [&] { return answer; });
        answer = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    toPeer.notify_one();
    peer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Console output plus a record of the median time per iteration of each
// repeated benchmark (wake-up latencies vary a lot on a busy machine).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                nsPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nsPerIteration;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto find = [&](const std::string& prefix) -> double {
        for (const auto& [name, ns] : reporter.nsPerIteration)
            if (name.rfind(prefix, 0) == 0)
                return ns;
        return 0;
    };
    double send = find("BM_SendRoundTrip"), bare = find("BM_BareRoundTrip");
    if (send > 0 && bare > 0)
        std::printf("Send round trip / bare round trip (medians) = %.2f (%.0f ns / %.0f ns; aim <= 1.30)\n",
                    send / bare, send, bare);
    return 0;
}
