// Upload and download of a large configuration through the device console
// against the simulated device: over a pseudo-terminal paced at 115200 bit/s,
// and over TCP. Reports the elapsed time against the time the line itself
// needs (ten bits per byte) plus 500 ms per answer (the end-of-burst wait of
// a serial read).
//
//   ./bench_console            (release build; not run by CI)
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "console/zuvoconsole.h"
#include "platform/portlist.h"
#include "simulator/devicesimulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// The console's callbacks are turned into short text records in a queue, and the benchmark thread
// takes them out again through Wait, so an asynchronous exchange reads as a sequence of steps. A
// Rig builds the simulated device, connects a console to it and holds the body to send; its
// destructor takes the link down again. Run times Transfer on one Rig and reports the seconds, for
// the serial case also against the line time. Connecting has to succeed before any transfer is
// tried.
class BenchUser : public ZuvoConsoleUserAdaptor<0> {
public:
    // Takes records out in order until one begins with what; the ones before it are dropped for
    // good, a TransactionFailed among them. The 120 s cover the whole wait and do not restart with
    // each record. On a timeout the answer is false and last keeps its former value.
    bool Wait(const std::string& what)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(120), [&] {
            while (!calls.empty()) {
                const std::string c = calls.front();
                calls.pop_front();
                // Matches at position 0 only: "ConfigSet" accepts both "ConfigSet 0" and
                // "ConfigSet 7", so callers compare last to tell success from an error number.
                if (c.rfind(what, 0) == 0) {
                    last = c;
                    return true;
                }
            }
            return false;
        });
    }
    std::string last;
    std::size_t answerBytes = 0;

    void OnTransactionFailed(MLString, ErrorFrame f) override { Add("TransactionFailed " + std::to_string(f.ErrNo)); }
    void OnLocalConnected(bool ok, EComPort, EBaudRate, EDeviceMode, ErrorFrame) override
    {
        Add(ok ? "Connected 1" : "Connected 0");
    }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode, ErrorFrame) override
    {
        Add(ok ? "Connected 1" : "Connected 0");
    }
    void OnConfigSet(ErrorFrame f) override { Add("ConfigSet " + std::to_string(f.ErrNo)); }
    void OnConfigGot(std::string text, ErrorFrame f) override
    {
        // Stored before Add takes the mutex, so a thread that has seen the ConfigGot record also
        // sees this size.
        answerBytes = text.size();
        Add("ConfigGot " + std::to_string(f.ErrNo));
    }

private:
    void Add(const std::string& c)
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(c);
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> calls;
};

// A TEMPLATE database body of about `bytes` bytes.
std::string Body(std::size_t bytes)
{
    std::string body = "<D>\r\n<UserTemplates>\r\n";
    // The size is tested before each entry is added, so the body passes bytes by less than one
    // entry, plus the closing lines.
    for (int i = 0; body.size() < bytes; ++i)
        body += " <T" + std::to_string(i) + " _=\"template text number " + std::to_string(i)
            + " with some words in it\"/>\r\n";
    body += "</UserTemplates>\r\n</D>\r\n";
    return body;
}

struct Rig {
    explicit Rig(bool tcp, std::size_t bodyBytes)
    {
        SimConfig config;
        config.tcp = tcp;
        config.pty = !tcp;
        // 8 MiB, well above the largest body used here (1 MiB).
        config.maxFrameBytes = 8u << 20;
        if (!tcp)
            config.timing.paceBaud = 115200;
        sim = std::make_unique<DeviceSimulator>(config);
        std::string error;
        ok = sim->Start(error);
        if (!ok)
            return;
        // The port must point at the pseudo-terminal before COM8 is opened below.
        if (!tcp)
            SerialPortMap::Instance().Assign(8, sim->PtyPath());
        CreateZuvoConsole(console, 0);
        console->StartAndWait(true, -1);
        console->AddUser(&user);
        bool busy = false;
        console->BeginTransaction(&user, MLString("Transaction.Bench"), busy);
        if (tcp)
            console->ConnectTcp("127.0.0.1", static_cast<uint16_t>(sim->TcpPort()));
        else
            console->ConnectLocalXmlMode(COM8, BAUD_115200, DATABITS_8, PARITY_NONE, STOPBITS_1, HANDSHAKE_NONE);
        // From here ok stands for the link, no longer for the simulator's start. A refused
        // connection also ends the wait, hence the second test.
        ok = user.Wait("Connected") && user.last == "Connected 1";
        body = Body(bodyBytes);
    }
    // Runs before the members are destroyed, so user and sim still exist while the console stops.
    // The console is null when the simulator did not start.
    ~Rig()
    {
        if (console) {
            console->EndTransaction(&user);
            console->Stop(true);
            console->Release();
        }
        SerialPortMap::Instance().Assign(8, "");
        sim->Stop();
    }
    // Elapsed seconds of one upload and one download, and the bytes both ways.
    bool Transfer(double& upload, double& download, std::size_t& downBytes)
    {
        auto t0 = Clock::now();
        console->SetConfig("TEMPLATE", body);
        if (!user.Wait("ConfigSet") || user.last != "ConfigSet 0")
            return false;
        // Ends the upload and starts the download, so no time falls between the two figures.
        auto t1 = Clock::now();
        console->GetConfig("TEMPLATE");
        if (!user.Wait("ConfigGot") || user.last != "ConfigGot 0")
            return false;
        auto t2 = Clock::now();
        upload = std::chrono::duration<double>(t1 - t0).count();
        download = std::chrono::duration<double>(t2 - t1).count();
        downBytes = user.answerBytes;
        return true;
    }

    bool ok = false;
    std::unique_ptr<DeviceSimulator> sim;
    ZuvoConsole* console = nullptr;
    BenchUser user;
    std::string body;
};

void Run(benchmark::State& state, bool tcp, std::size_t bytes)
{
    Rig rig(tcp, bytes);
    if (!rig.ok) {
        state.SkipWithError("no link to the simulated device");
        return;
    }
    double up = 0, down = 0;
    std::size_t downBytes = 0;
    for (auto _ : state) {
        if (!rig.Transfer(up, down, downBytes)) {
            state.SkipWithError("transfer failed");
            return;
        }
        state.SetIterationTime(up + down);
    }
    // Line time: ten bits per byte at 115200 bit/s plus 500 ms per answer.
    const double upLine = (rig.body.size() + 40) * 10.0 / 115200 + 0.5;
    // Uses the size of the text received, not of the body sent. For 204800 bytes: 204840 * 10 /
    // 115200 + 0.5 = about 18.3 s.
    const double downLine = (downBytes + 40) * 10.0 / 115200 + 0.5;
    // The counters hold the last iteration's figures, while the benchmark's own time covers all
    // iterations.
    state.counters["upload_s"] = up;
    state.counters["download_s"] = down;
    state.counters["bytes"] = static_cast<double>(rig.body.size());
    // TCP is not paced, so a ratio to the serial line time would mean nothing there.
    if (!tcp) {
        state.counters["upload_ratio"] = up / upLine;
        state.counters["download_ratio"] = down / downLine;
    }
}

void PseudoTerminal200k(benchmark::State& state) { Run(state, false, 200 * 1024); }
void Tcp200k(benchmark::State& state) { Run(state, true, 200 * 1024); }
void Tcp1M(benchmark::State& state) { Run(state, true, 1024 * 1024); }

}  // namespace

// One iteration, since at line speed an upload and a download together take over 36 s. Manual time
// keeps the Rig's set-up out of the figure.
BENCHMARK(PseudoTerminal200k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Tcp200k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Tcp1M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
