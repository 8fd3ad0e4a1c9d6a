// Helpers of the line tests: a receiver that records what the I/O thread
// reports, and a thread that is stopped and released at the end of a test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/asynccommthread.h"
#include "tests/support/hangguard.h"

class RecordingReceiver : public AsyncCommReceiveIf {
public:
    struct Probe {
        EComPort port;
        bool hasAnswer;
        std::string answer;
        bool found;
    };

    ~RecordingReceiver() override
    {
        for (CModemStateData* s : lines)
            delete s;
    }

    void OnClosed() override
    {
        std::lock_guard<std::mutex> g(mutex);
        ++closed;
        cond.notify_all();
    }
    void OnRemoteClosed() override
    {
        std::lock_guard<std::mutex> g(mutex);
        ++remoteClosed;
        cond.notify_all();
    }
    void OnData(CIoData* data) override
    {
        std::lock_guard<std::mutex> g(mutex);
        blocks.push_back(data ? data->ToString() : std::string());
        bytes += data ? data->ToString() : std::string();
        delete data;
        cond.notify_all();
    }
    void OnModemLines(CModemStateData* state) override
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.push_back(state);
        cond.notify_all();
    }
    void OnProbeResult(EComPort port, CIoData* answer, bool found) override
    {
        std::lock_guard<std::mutex> g(mutex);
        probes.push_back({port, answer != nullptr, answer ? answer->ToString() : "", found});
        delete answer;
        cond.notify_all();
    }

    // Waits until the predicate holds (under the lock), at most `ms`.
    bool WaitFor(const std::function<bool()>& pred, int ms = kHangGuardMs)
    {
        std::unique_lock<std::mutex> l(mutex);
        return cond.wait_for(l, std::chrono::milliseconds(ms), pred);
    }

    std::mutex mutex;
    std::condition_variable cond;
    int closed = 0;
    int remoteClosed = 0;
    std::vector<std::string> blocks;
    std::string bytes;
    std::vector<CModemStateData*> lines;
    std::vector<Probe> probes;
};

// An I/O thread that counts the passes of its loop, each the end of a wait:
// a thread that waits for its line passes a few times, one that polls or
// spins passes thousands of times, however busy the machine is.
class CountingCommThread : public AsyncCommThread {
public:
    long Passes() const { return passes_.load(); }

protected:
    int WaitQueueEvent() override
    {
        ++passes_;
        return AsyncCommThread::WaitQueueEvent();
    }

private:
    std::atomic<long> passes_{0};
};

// Owns a started I/O thread; stops and releases it at the end of the scope.
class IoThreadHolder {
public:
    explicit IoThreadHolder(RecordingReceiver& receiver, const std::function<void(AsyncCommThread&)>& setup = nullptr)
    {
        counting = new CountingCommThread;
        thread = counting;
        thread->SetId(0);
        thread->SetReceiver(&receiver);
        if (setup)
            setup(*thread);
        started = thread->StartAndWait(true, kHangGuardMs) == 0;
    }
    ~IoThreadHolder()
    {
        thread->Stop(true);
        thread->Release();
    }
    AsyncCommThread* operator->() { return thread; }
    AsyncCommThread& operator*() { return *thread; }

    AsyncCommThread* thread = nullptr;
    CountingCommThread* counting = nullptr;
    bool started = false;
};

inline SendIoData* Block(const std::string& bytes, const std::string& name = "cmd")
{
    return new SendIoData(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
