// Projects of growing size through the real program: the application as
// main starts it (offscreen, fresh user settings in a temporary folder), its
// modules and their windows, driven as the tests of the real program drive
// it (tests/support/realprogram/driver.h: a click on a task or a row, keys
// typed into an edit), and the simulated device over TCP. For 100,
// 1 000 and 4 000 entries per book (contacts, messages, alarms with their
// event handlers, states and message job templates, further handlers,
// switching rules with their handlers, PLC stations, the process variables
// up to their limit), saved once by the program itself before the rounds
// (a project as a user's is: what a save writes always is there, values at
// their device defaults are not), it measures:
//   open      the project given on the command line, until the program is idle
//   edit      "Change" on one alarm (or contact) among all, until idle
//   accept    "OK" on it (an alarm's conversion into its event entries)
//   delete    one alarm (with its event entries) or contact
//   save      "Save as", until the file is written and the program idle
//   upload, download   against the simulator over TCP
// and the resident memory after the open against the file size, with where
// it lies (the heap in use, its kept free blocks, the XML tree's slabs). The
// empty project's start is the base of the open; every figure is also given
// as its ratio to the 100-entry project.
//
// Every size runs in a process of its own (the program's start-up and its
// memory are then those of a user's start), three times; the table gives
// min/median/max. The machine may be shared: compare ratios within one run.
//
//   ./bench_project                 all sizes, three rounds
//   ./bench_project --sizes 100,1000 --rounds 1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/xml_pool.h"
#include "forms/formitemedit.h"
#include "framework/msgboxflags.h"
#include "framework/zuxmlproject.h"
#include "shell/mainview.h"
#include "simulator/devicesimulator.h"
#include "tests/support/generatedproject.h"
#include "tests/support/realprogram/driver.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using realprogram::Driver;
using realprogram::kAddressBookModule;
using realprogram::kAlarmModule;
using realprogram::kConnectionsModule;
using realprogram::kProjectModule;
using realprogram::UserDialogs;

// ---------------------------------------------------------------- the project

using generatedproject::MakeProject;

std::string Num(int i) { return std::to_string(i); }

// ---------------------------------------------------------------- measuring

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Runs the program's events for `span`, asleep while none comes. The loop of
// 1 ms sleeps this replaces woke the process up to a thousand times a
// second; on a virtual machine each wake-up is charged to the process, so
// the pump alone made windows of the idle program count as busy and the
// open of a large project often did not settle.
void RunEventsFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds from start until the program went quiet: the events are pumped
// until done() holds and the process has used almost no CPU for `quiet`
// (a window of 10 ms counts as busy when a quarter of it went to work).
// The answer is the time of the last busy window; -1 when it never settles.
double UntilIdle(Clock::time_point start, const std::function<bool()>& done, std::chrono::milliseconds quiet,
                 std::chrono::seconds limit = std::chrono::seconds(300))
{
    auto lastBusy = Clock::now();
    auto window = Clock::now();
    double cpu = CpuSeconds();
    bool reached = false;
    const auto end = start + limit;
    while (Clock::now() < end) {
        RunEventsFor(std::chrono::milliseconds(10));
        const auto now = Clock::now();
        const double c = CpuSeconds();
        const double wall = std::chrono::duration<double>(now - window).count();
        if (c - cpu > 0.25 * wall || !reached) {
            lastBusy = now;
            reached = reached || done();
        }
        cpu = c;
        window = now;
        if (reached && now - lastBusy >= quiet)
            return std::chrono::duration<double>(lastBusy - start).count();
    }
    return -1;
}

// ---------------------------------------------------------------- the program

// The program as the tests of the real program drive it, its folder the
// child's own; a large project's modules get all the time they need to
// report ready.
void MakeProgram(Driver& program, const fs::path& dir)
{
    program.MakeProgramFolder(dir);
    program.readyWaitMs_ = 600000;
}

// Launches the program with the file on its command line, its window at
// the size of the walks; false when it does not come up.
bool Start(Driver& program, const fs::path& file)
{
    if (!program.LaunchProgram({file.string()}))
        return false;
    program.FitWindow();
    return true;
}

// A step that went wrong is told, and the walk goes on: its figure then
// says what came of it.
void Tell(const realprogram::Step& step)
{
    if (!step)
        std::fprintf(stderr, "%s\n", step.failure.c_str());
}

// The mouse onto a task of the pane, and the program quiet again: the
// click measured then is the program's work alone, as the direct call of
// the task was.
void PointAt(Driver& program, const std::string& taskId, std::chrono::milliseconds quiet)
{
    Tell(program.PointAtTask(taskId));
    UntilIdle(
        Clock::now(), [] { return true; }, quiet);
}

// The first box shown since the dialogs forgot the earlier ones that tells
// of a failed transfer (a transaction's ".Failure" box, a refused login, a
// refused or failed upload or download); "" when there was none.
std::string FailureBox(UserDialogs& dialogs)
{
    static const char* const failures[]
        = {"DownloadFailed",    "UploadFailed",       "UploadImpossible", "IncompatibleModemProject",
           "LoginFailureLocal", "LoginFailureRemote", "ProgramStopped",   "ZuXMLMaxLineLengthExceeded",
           "UploadTooLarge",    "CloseFailed"};
    for (const std::string& key : dialogs.Boxes()) {
        const std::string suffix = ".Failure";
        if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return key;
        for (const char* failure : failures)
            if (key == failure)
                return key;
    }
    return std::string();
}

// " (box KEY)" for the failure box shown, "" when none was.
std::string FailureNote(UserDialogs& dialogs)
{
    const std::string box = FailureBox(dialogs);
    return box.empty() ? std::string() : " (box " + box + ")";
}

// The entries the modules count invalid, all together.
double InvalidEntries(Driver& program)
{
    int count = 0;
    for (const auto& [module, invalid] : program.View().InvalidCounts())
        count += invalid;
    return count;
}

// ---------------------------------------------------------------- one size

using Figures = std::map<std::string, double>;

void Print(const std::string& name, double value)
{
    std::printf("figure %s %.6f\n", name.c_str(), value);
    std::fflush(stdout);
    if (value < 0)
        std::fprintf(stderr, "%s: the program did not settle\n", name.c_str());
}

// Where the resident memory lies: the general heap's blocks in use and its
// free blocks kept from the system, and the XML tree's slabs.
void PrintHeap()
{
    const struct mallinfo2 heap = ::mallinfo2();
    const XmlPoolStats pool = XmlPoolGetStats();
    Print("heap_used_mb", double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0));
    Print("heap_free_mb", double(heap.fordblks) / (1024.0 * 1024.0));
    Print("xml_slabs_mb", double(pool.slabBytes) / (1024.0 * 1024.0));
}

// The empty project (the device alone): its start and its memory.
int RunEmpty(const fs::path& dir)
{
    Driver program;
    MakeProgram(program, dir);
    const auto start = Clock::now();
    const fs::path file = dir / "empty.ZuXML";
    std::ofstream(file, std::ios::binary) << MakeProject(0);
    if (!Start(program, file))
        return 1;
    const double open = UntilIdle(
        start, [&] { return program.Started(); }, std::chrono::milliseconds(1500));
    Print("open", open);
    Print("rss_mb", ResidentMB());
    PrintHeap();
    Print("invalid", InvalidEntries(program));
    return 0;
}

// The generated project of n entries saved by the program ("Save as") at
// `out`: the project then is one the program wrote itself, with what a save
// adds (the places it writes always) or leaves out (values at their device
// defaults), as a user's project is.
int RunPrepare(const fs::path& dir, int n, const fs::path& out)
{
    const fs::path file = dir / ("generated-" + Num(n) + ".ZuXML");
    {
        std::ofstream(file, std::ios::binary) << MakeProject(n);
    }
    Driver program;
    MakeProgram(program, dir);
    if (!Start(program, file))
        return 1;
    const std::string fileName = file.filename().string();
    const auto quiet = std::chrono::milliseconds(500);
    if (UntilIdle(
            Clock::now(), [&] { return program.Opened(fileName); }, quiet)
        < 0)
        return 1;
    Tell(program.SwitchTo(kProjectModule));
    program.services_.nextPath = out.string();
    Tell(program.ClickTask("SaveProjectAs"));
    const double saved = UntilIdle(
        Clock::now(), [&] { return program.SavedAs(out); }, quiet);
    return saved < 0 ? 1 : 0;
}

int RunSize(const fs::path& dir, int n, const fs::path& prepared)
{
    const fs::path file = dir / ("bench-" + Num(n) + ".ZuXML");
    if (prepared.empty())
        std::ofstream(file, std::ios::binary) << MakeProject(n);
    else
        fs::copy_file(prepared, file, fs::copy_options::overwrite_existing);
    Print("file_kb", double(fs::file_size(file)) / 1024.0);
    // Parsing and writing the document alone, best of three.
    double parse = 1e9, write = 1e9;
    for (int i = 0; i < 3; ++i) {
        ZuXMLProject project;
        std::string error;
        auto t0 = Clock::now();
        project.LoadFile(file.string(), error);
        auto t1 = Clock::now();
        std::ofstream out(dir / "written.ZuXML", std::ios::binary);
        project.SaveToStream(out);
        auto t2 = Clock::now();
        parse = std::min(parse, std::chrono::duration<double>(t1 - t0).count());
        write = std::min(write, std::chrono::duration<double>(t2 - t1).count());
    }
    Print("parse", parse);
    Print("write", write);

    Driver program;
    MakeProgram(program, dir);
    const auto quiet = std::chrono::milliseconds(1500);
    const auto short_quiet = std::chrono::milliseconds(500);
    auto start = Clock::now();
    if (!Start(program, file))
        return 1;
    const std::string fileName = file.filename().string();
    Print("open",
          UntilIdle(
              start, [&] { return program.Opened(fileName); }, quiet));
    Print("rss_mb", ResidentMB());
    PrintHeap();
    Print("invalid", InvalidEntries(program));
    // The window has the keyboard as a user's window in front has it.
    program.GiveTheWindowBack();

    // An alarm among all: Change, a new name, OK (its conversion), Delete.
    const std::string alarm = "Alarm_" + Num(n / 2);
    Tell(program.SwitchTo(kAlarmModule));
    Tell(program.ClickListRow(alarm));
    PointAt(program, "EditAlarm", short_quiet);
    start = Clock::now();
    Tell(program.ClickTask("EditAlarm"));
    Print("edit_alarm",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("AlarmName") != nullptr; }, short_quiet));
    Tell(program.TypeInto("AlarmName", "Changed alarm"));
    PointAt(program, "Accept", short_quiet);
    start = Clock::now();
    Tell(program.PressOk());
    Print("accept_alarm",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("AlarmName") == nullptr; }, short_quiet,
              std::chrono::seconds(60)));
    if (program.ItemWindow<FormItemEdit>("AlarmName") != nullptr)
        std::fprintf(stderr, "the alarm's edit stays open\n");
    PointAt(program, "DeleteAlarm", short_quiet);
    start = Clock::now();
    Tell(program.ClickTask("DeleteAlarm"));  // "Yes", its default
    Print("delete_alarm",
          UntilIdle(
              start, [&] { return !program.ListShows(alarm); }, short_quiet, std::chrono::seconds(60)));
    if (program.ListShows(alarm))
        std::fprintf(stderr, "%s stays in its list\n", alarm.c_str());

    // A contact among all, the same way; deleting it clears what names it.
    const std::string contact = "Contact_" + Num(n / 2 + 1);
    Tell(program.SwitchTo(kAddressBookModule));
    Tell(program.ClickListRow(contact));
    PointAt(program, "EditAddress", short_quiet);
    start = Clock::now();
    Tell(program.ClickTask("EditAddress"));
    Print("edit_contact",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("ContactName") != nullptr; }, short_quiet));
    Tell(program.TypeInto("ContactEmail", "changed@example.org"));
    PointAt(program, "Accept", short_quiet);
    start = Clock::now();
    Tell(program.PressOk());
    Print("accept_contact",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("ContactName") == nullptr; }, short_quiet,
              std::chrono::seconds(60)));
    if (program.ItemWindow<FormItemEdit>("ContactName") != nullptr)
        std::fprintf(stderr, "the contact's edit stays open\n");
    PointAt(program, "DeleteAddress", short_quiet);
    start = Clock::now();
    Tell(program.ClickTask("DeleteAddress"));
    Print("delete_contact",
          UntilIdle(
              start, [&] { return !program.ListShows(contact); }, short_quiet, std::chrono::seconds(60)));
    if (program.ListShows(contact))
        std::fprintf(stderr, "%s stays in its list\n", contact.c_str());

    // Save as.
    Tell(program.SwitchTo(kProjectModule));
    PointAt(program, "SaveProjectAs", short_quiet);
    const fs::path saved = dir / ("saved-" + Num(n) + ".ZuXML");
    program.services_.nextPath = saved.string();
    start = Clock::now();
    Tell(program.ClickTask("SaveProjectAs"));
    Print("save",
          UntilIdle(
              start, [&] { return program.SavedAs(saved); }, short_quiet));

    // Upload and download over TCP.
    SimConfig config;
    config.tcp = true;
    config.pty = false;
    config.device.identity.product = "DG-100";  // the generated project's modem
    config.maxFrameBytes = 64u << 20;
    DeviceSimulator sim(config);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    Tell(program.SwitchTo(kConnectionsModule));
    Tell(program.PickEntry("ConnectionType", "IP"));
    Tell(program.TypeInto("ConnectionIPAdress", "127.0.0.1"));
    Tell(program.TypeInto("ConnectionIPPort", Num(sim.TcpPort())));
    Tell(program.ClickTask("ConnectionConnect"));
    if (!realprogram::Pump([&] { return program.Connected(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    UntilIdle(
        Clock::now(), [] { return true; }, quiet);
    // The upload as a user makes it: a project that holds invalid entries
    // is written anyway ("OK"), and it is done when the device has taken it
    // and the program says so.
    Tell(program.SwitchTo(kProjectModule));
    for (const auto& [module, count] : program.View().InvalidCounts())
        if (count > 0)
            std::fprintf(stderr, "module %d holds %d invalid entries before the upload\n", module, count);
    program.services_.answers["ZuXMLNotValid"] = MsgBoxOkResult;
    PointAt(program, "Upload", short_quiet);
    program.services_.Forget();
    start = Clock::now();
    Tell(program.ClickTask("Upload"));
    const double upload = UntilIdle(
        start, [&] { return program.services_.Shown("UploadSuccess") || !FailureBox(program.services_).empty(); },
        quiet);
    const bool uploaded = program.services_.Shown("UploadSuccess") && FailureBox(program.services_).empty();
    if (!uploaded)
        std::fprintf(stderr, "the upload did not go through%s\n", FailureNote(program.services_).c_str());
    Print("upload", uploaded ? upload : -1);
    // The download back over it, without saving first ("No"): done when the
    // read project has replaced the one in the program.
    program.services_.answers["ProjectModifyDownload"] = MsgBoxNoResult;
    PointAt(program, "Download", short_quiet);
    program.services_.Forget();
    start = Clock::now();
    Tell(program.ClickTask("Download"));
    const double download = UntilIdle(
        start, [&] { return program.services_.Shown("DownloadSuccess") || !FailureBox(program.services_).empty(); },
        quiet);
    const bool downloaded = program.services_.Shown("DownloadSuccess") && FailureBox(program.services_).empty();
    if (!downloaded)
        std::fprintf(stderr, "the download did not go through%s\n", FailureNote(program.services_).c_str());
    Print("download", downloaded ? download : -1);
    sim.Stop();
    return 0;
}

// n entries (0: the empty project); with prepare set, saves the program's
// copy of the generated project there instead of measuring; with a
// prepared project, measures that one.
int RunChild(int n, const fs::path& prepare, const fs::path& prepared)
{
    char pattern[] = "/tmp/nalo-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path dir = pattern;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    int argc = 1;
    char name[] = "bench_project";
    char* argv[] = {name, nullptr};
    int result = 1;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        if (!prepare.empty())
            result = RunPrepare(dir, n, prepare);
        else
            result = n == 0 ? RunEmpty(dir) : RunSize(dir, n, prepared);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    std::fflush(stdout);
    return result;
}

// ---------------------------------------------------------------- the rounds

struct ChildResult {
    Figures figures;
    bool ok = false;
};

ChildResult Spawn(const std::vector<std::string>& args)
{
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0)
        return result;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "figure") {
            double value = 0;
            words >> value;
            result.figures[name] = value;
        }
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v[v.size() / 2];
    return s;
}

std::map<int, std::map<std::string, Spread>> g_results;

void Report(benchmark::State& state, int n, const std::string& figure)
{
    const Spread s = g_results[n][figure];
    for (auto _ : state)
        state.SetIterationTime(s.median);
    state.counters["min_ms"] = s.min * 1000;
    state.counters["max_ms"] = s.max * 1000;
    auto base = g_results.find(100);
    if (base != g_results.end() && base->second.count(figure) && base->second[figure].median > 0)
        state.counters["x100"] = s.median / base->second[figure].median;
}

std::vector<int> ParseSizes(const std::string& text)
{
    std::vector<int> sizes;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        sizes.push_back(std::atoi(item.c_str()));
    return sizes;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {100, 1000, 4000};
    int rounds = 3;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child" && i + 1 < argc) {
            // --child N [--prepare OUT | --project FILE]
            const int n = std::atoi(argv[i + 1]);
            const std::string how = i + 3 < argc ? argv[i + 2] : "";
            const fs::path path = i + 3 < argc ? argv[i + 3] : "";
            return RunChild(n, how == "--prepare" ? path : fs::path(), how == "--project" ? path : fs::path());
        }
        if (a == "--sizes" && i + 1 < argc)
            sizes = ParseSizes(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }

    // The first start after a build or a while of rest reads the program's
    // libraries and fonts from the disk: a start before the rounds, not
    // counted, keeps that out of the empty project's figures.
    Spawn({"--child", "0"});
    // Each size's project as the program saves it, made once for all rounds.
    char pattern[] = "/tmp/nalo-bench-projects-XXXXXX";
    const fs::path projects = ::mkdtemp(pattern) ? fs::path(pattern) : fs::path();
    std::map<int, fs::path> prepared;
    for (int n : sizes) {
        const fs::path out = projects / ("saved-" + Num(n) + ".ZuXML");
        if (!projects.empty() && Spawn({"--child", Num(n), "--prepare", out.string()}).ok && fs::exists(out))
            prepared[n] = out;
        else
            std::fprintf(stderr, "size %d: the program did not save the generated project; measuring that one\n", n);
    }
    std::map<int, std::map<std::string, std::vector<double>>> raw;
    for (int round = 0; round < rounds; ++round) {
        ChildResult empty = Spawn({"--child", "0"});
        if (!empty.ok) {
            std::fprintf(stderr, "the empty project did not start\n");
            return 1;
        }
        for (const auto& [name, value] : empty.figures)
            raw[0][name].push_back(value);
        for (int n : sizes) {
            ChildResult r = prepared.count(n) ? Spawn({"--child", Num(n), "--project", prepared[n].string()})
                                              : Spawn({"--child", Num(n)});
            if (!r.ok)
                std::fprintf(stderr, "size %d, round %d did not finish\n", n, round + 1);
            for (const auto& [name, value] : r.figures)
                raw[n][name].push_back(value);
        }
    }
    if (!projects.empty()) {
        std::error_code ignored;
        fs::remove_all(projects, ignored);
    }
    for (const auto& [n, figures] : raw)
        for (const auto& [name, values] : figures)
            g_results[n][name] = SpreadOf(values);

    const std::vector<std::string> timed
        = {"open",           "edit_alarm", "accept_alarm", "delete_alarm", "edit_contact", "accept_contact",
           "delete_contact", "save",       "upload",       "download",     "parse",        "write"};
    for (const auto& [n, figures] : g_results)
        for (const std::string& figure : timed)
            if (figures.count(figure))
                benchmark::RegisterBenchmark((figure + "/" + Num(n)).c_str(),
                                             [n = n, figure](benchmark::State& s) { Report(s, n, figure); })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
    int benchArgc = int(rest.size());
    benchmark::Initialize(&benchArgc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The table: medians (min..max) in seconds, the ratio to 100 entries.
    const double emptyOpen = g_results[0]["open"].median;
    const double emptyRss = g_results[0]["rss_mb"].median;
    std::printf("\nempty project: ready after %.2f s, %.0f MB resident, %.0f entries invalid\n", emptyOpen, emptyRss,
                g_results[0]["invalid"].median);
    std::printf("%-15s", "figure");
    for (int n : sizes)
        std::printf(" %28s", ("N=" + Num(n)).c_str());
    std::printf("\n");
    auto row = [&](const std::string& figure, double scale, const char* unit) {
        std::printf("%-15s", figure.c_str());
        for (int n : sizes) {
            const Spread s = g_results[n][figure];
            const double base = g_results.count(100) ? g_results[100][figure].median : 0;
            char cell[64];
            std::snprintf(cell, sizeof(cell), "%.3f%s (%.3f..%.3f) x%.2f", s.median * scale, unit, s.min * scale,
                          s.max * scale, base > 0 ? s.median / base : 0.0);
            std::printf(" %28s", cell);
        }
        std::printf("\n");
    };
    for (const std::string& figure : timed)
        row(figure, 1, "s");
    row("file_kb", 1, "K");
    row("rss_mb", 1, "M");
    row("invalid", 1, "");
    std::printf("\n%-8s %10s %12s %12s %14s %16s\n", "N", "file KB", "open-empty s", "RSS MB", "RSS-empty MB",
                "(RSS-empty)/file");
    for (int n : sizes) {
        auto& f = g_results[n];
        const double fileMB = f["file_kb"].median / 1024.0;
        std::printf("%-8d %10.0f %12.3f %12.0f %14.0f %16.1f\n", n, f["file_kb"].median, f["open"].median - emptyOpen,
                    f["rss_mb"].median, f["rss_mb"].median - emptyRss,
                    fileMB > 0 ? (f["rss_mb"].median - emptyRss) / fileMB : 0.0);
    }
    if (g_results.count(1000) && g_results.count(4000)) {
        auto& a = g_results[1000];
        auto& b = g_results[4000];
        std::printf("\nopen 4000/1000 (above the empty start): x%.2f\n",
                    (b["open"].median - emptyOpen) / std::max(1e-9, a["open"].median - emptyOpen));
        std::printf("save 1000 against 2 x parse + write: %.3f s / %.3f s\n", a["save"].median,
                    2 * a["parse"].median + a["write"].median);
    }
    return 0;
}
