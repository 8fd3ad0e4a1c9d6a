// Projects of growing size through the real program: the application as
// main starts it (offscreen, fresh user settings in a temporary folder), its
// modules and their windows, and the simulated device over TCP. For 100,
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
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/naloapp.h"
#include "app/zuxmldoc.h"
#include "core/xml.h"
#include "core/xml_pool.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemedit.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/modulemanager.h"
#include "framework/modulethread.h"
#include "framework/msgboxflags.h"
#include "framework/uimodulethread.h"
#include "framework/zuxmlproject.h"
#include "platform/settingsstore.h"
#include "shell/listwnd.h"
#include "shell/mainframe.h"
#include "shell/mainview.h"
#include "shell/taskwnd.h"
#include "simulator/devicesimulator.h"
#include "tests/support/generatedproject.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;
constexpr int kProjectModule = 1;
constexpr int kAddressBookModule = 2;
constexpr int kAlarmModule = 3;
constexpr int kConnectionsModule = 12;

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

template <class Cond>
bool Pump(Cond cond, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() >= end)
            return false;
        RunEventsFor(std::chrono::milliseconds(2));
    }
    return true;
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

// The dialogs: every box its default answer unless told, the file dialogs
// the path set for the next one.
class BenchServices : public ViewServicesIf {
public:
    int MessageBox(QWidget*, const std::string& key, unsigned, int defaultAnswer) override
    {
        asked.push_back(key);
        auto it = answers.find(key);
        return it != answers.end() ? it->second : defaultAnswer;
    }
    int MessageBoxWithCaption(QWidget*, const std::string& key, const std::string&, unsigned) override
    {
        asked.push_back(key);
        auto it = answers.find(key);
        return it != answers.end() ? it->second : 1;
    }
    bool FileDialog(QWidget*, bool, const std::string&, const std::string&, std::string& path) override
    {
        if (nextPath.empty())
            return false;
        path = nextPath;
        nextPath.clear();
        return true;
    }
    bool EditValue(QWidget*, long long, long long, std::string&) override { return false; }
    bool Options(QWidget*, bool, Registry&, ZuvoConsoleIf*) override { return false; }
    bool ShellOpen(const std::string&) override { return true; }

    // Whether a box of that key was shown since the asked list was cleared.
    bool Asked(const std::string& key) const { return std::find(asked.begin(), asked.end(), key) != asked.end(); }
    // The first box shown since then that tells of a failed transfer (a
    // transaction's ".Failure" box, a refused login, a refused or failed
    // upload or download); "" when there was none.
    std::string FailureBox() const
    {
        static const char* const failures[]
            = {"DownloadFailed",    "UploadFailed",       "UploadImpossible", "IncompatibleModemProject",
               "LoginFailureLocal", "LoginFailureRemote", "ProgramStopped",   "ZuXMLMaxLineLengthExceeded",
               "CloseFailed"};
        for (const std::string& key : asked) {
            const std::string suffix = ".Failure";
            if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                return key;
            for (const char* failure : failures)
                if (key == failure)
                    return key;
        }
        return std::string();
    }

    std::map<std::string, int> answers;
    std::vector<std::string> asked;
    std::string nextPath;
};

// " (box KEY)" for the failure box shown, "" when none was.
std::string FailureNote(const BenchServices& services)
{
    const std::string box = services.FailureBox();
    return box.empty() ? std::string() : " (box " + box + ")";
}

class Program {
public:
    explicit Program(const fs::path& dir) : m_dir(dir)
    {
        for (const char* name : {"nalo.ini", "options.xml"})
            fs::copy_file(kSource / "resources/programdir" / name, dir / name, fs::copy_options::overwrite_existing);
        fs::copy(kSource / "resources/programdir/Templates", dir / "Templates",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_store = std::make_unique<platform::IniSettingsStore>((dir / "settings.ini").string());
    }
    ~Program()
    {
        if (m_app)
            m_app->ExitInstance();
    }

    // Starts the program with the file on its command line (none: the
    // empty project); false when it does not come up.
    bool Start(const fs::path& file)
    {
        AppSetup setup;
        setup.programDir = m_dir.string() + "/";
        setup.store = m_store.get();
        setup.services = &services;
        setup.splash = false;
        setup.readyWaitMs = 600000;
        setup.onEnded = [] {};
        m_app = std::make_unique<CNaloApp>(setup);
        std::vector<std::string> args;
        if (!file.empty())
            args.push_back(file.string());
        if (!m_app->InitInstance(args))
            return false;
        m_app->Frame()->resize(1200, 860);
        return true;
    }
    bool Started() { return View().IsStarted() && View().CurrentTaskWindow() && View().CurrentModuleWindow(); }
    // Started, with the file of that name open.
    bool Opened(const std::string& fileName)
    {
        return Started() && View().Title().Subtitle().ToString().find(fileName) != std::string::npos;
    }
    // The file is written and the window's title names it.
    bool SavedAs(const fs::path& path)
    {
        return fs::exists(path) && fs::file_size(path) > 0
            && App().Frame()->windowTitle().contains(QString::fromStdString(path.filename().string()));
    }

    NaloMainView& View() { return *m_app->View(); }
    CNaloApp& App() { return *m_app; }

    template <class T>
    T* Module(int id)
    {
        ModuleThread* module = nullptr;
        m_app->Document()->Manager()->GetModule(id, module);
        return dynamic_cast<T*>(module);
    }

    template <class M, class F>
    auto OnModule(int id, F fn) -> decltype(fn(std::declval<M&>()))
    {
        using R = decltype(fn(std::declval<M&>()));
        auto* module = Module<M>(id);
        auto done = std::make_shared<std::promise<R>>();
        std::future<R> result = done->get_future();
        module->RunOnThread([module, fn, done] { done->set_value(fn(*module)); });
        Pump([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }

    bool SwitchTo(int moduleId)
    {
        View().SwitchToModule(moduleId);
        return Pump([&] { return View().CurrentModule() == Module<UIModuleIf>(moduleId); });
    }

    // Runs a task of the shown task pane as a click on it does.
    bool RunTask(const std::string& taskId)
    {
        TaskBarControl* group = nullptr;
        TaskItem* item = nullptr;
        Pump(
            [&] {
                auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
                if (pane == nullptr)
                    return false;
                for (TaskBarControl* g : pane->Groups())
                    if (TaskItem* i = g->Group().FindItem(taskId)) {
                        group = g;
                        item = i;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(30));
        if (item == nullptr) {
            std::fprintf(stderr, "no task %s\n", taskId.c_str());
            return false;
        }
        group->InvokeItem(item);
        return true;
    }

    template <class W>
    W* ItemWindow(const std::string& itemId)
    {
        auto* form = dynamic_cast<FormWnd*>(View().CurrentModuleWindow());
        FormItemRow* row = form ? form->FindRow(itemId) : nullptr;
        if (row == nullptr)
            return nullptr;
        for (FormItemWndBase* window : row->Windows())
            if (auto* w = dynamic_cast<W*>(window))
                return w;
        return nullptr;
    }
    // Selects the entry of that key in the shown list as a click on its row
    // does: the list reports it to its module, and keeps it across the
    // module's refreshes of the list.
    bool ClickListRow(const std::string& key)
    {
        ListWnd* list = nullptr;
        int row = -1;
        if (!Pump([&] {
                list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
                row = list ? list->FindRow(key) : -1;
                return row >= 0 && list->Table() != nullptr && row < list->Table()->model()->rowCount();
            }))
            return false;
        QTableView* table = list->Table();
        const QModelIndex cell = table->model()->index(row, 0);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(cell).center());
        return true;
    }
    // Whether the shown list has a row of that key.
    bool ListShows(const std::string& key)
    {
        auto* list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
        return list != nullptr && list->FindRow(key) >= 0;
    }
    bool Type(const std::string& itemId, const std::string& text)
    {
        if (!Pump([&] { return ItemWindow<FormItemEdit>(itemId) != nullptr; }))
            return false;
        QLineEdit* line = ItemWindow<FormItemEdit>(itemId)->LineEditor();
        if (line == nullptr)
            return false;
        line->setText(QString::fromLatin1(text.c_str()));
        return true;
    }
    bool Choose(const std::string& itemId, const std::string& value)
    {
        auto find = [&]() -> int {
            auto* box = ItemWindow<FormItemComboBox>(itemId);
            for (int i = 0; box && i < box->count(); ++i)
                if (box->itemData(i, FormItemComboBox::ValueRole).toString().toStdString() == value)
                    return i;
            return -1;
        };
        if (!Pump([&] { return find() >= 0; }))
            return false;
        auto* box = ItemWindow<FormItemComboBox>(itemId);
        const int i = find();
        box->setCurrentIndex(i);
        emit box->activated(i);
        return true;
    }

    // The entries the modules count invalid, all together.
    double InvalidEntries()
    {
        int count = 0;
        for (const auto& [module, invalid] : View().InvalidCounts())
            count += invalid;
        return count;
    }
    bool Connected()
    {
        const std::string status = View().Info().Status().GetKey();
        return status == "MonitorModule.Connected" || status == "MonitorModule.RemoteConnected";
    }

    BenchServices services;

private:
    fs::path m_dir;
    std::unique_ptr<platform::IniSettingsStore> m_store;
    std::unique_ptr<CNaloApp> m_app;
};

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
    Program program(dir);
    const auto start = Clock::now();
    const fs::path file = dir / "empty.ZuXML";
    std::ofstream(file, std::ios::binary) << MakeProject(0);
    if (!program.Start(file))
        return 1;
    const double open = UntilIdle(
        start, [&] { return program.Started(); }, std::chrono::milliseconds(1500));
    Print("open", open);
    Print("rss_mb", ResidentMB());
    PrintHeap();
    Print("invalid", program.InvalidEntries());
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
    Program program(dir);
    if (!program.Start(file))
        return 1;
    const std::string fileName = file.filename().string();
    const auto quiet = std::chrono::milliseconds(500);
    if (UntilIdle(
            Clock::now(), [&] { return program.Opened(fileName); }, quiet)
        < 0)
        return 1;
    program.SwitchTo(kProjectModule);
    program.services.nextPath = out.string();
    program.RunTask("SaveProjectAs");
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

    Program program(dir);
    const auto quiet = std::chrono::milliseconds(1500);
    const auto short_quiet = std::chrono::milliseconds(500);
    auto start = Clock::now();
    if (!program.Start(file))
        return 1;
    const std::string fileName = file.filename().string();
    Print("open",
          UntilIdle(
              start, [&] { return program.Opened(fileName); }, quiet));
    Print("rss_mb", ResidentMB());
    PrintHeap();
    Print("invalid", program.InvalidEntries());

    // An alarm among all: Change, a new name, OK (its conversion), Delete.
    const std::string alarm = "Alarm_" + Num(n / 2);
    program.SwitchTo(kAlarmModule);
    if (!program.ClickListRow(alarm))
        std::fprintf(stderr, "no row %s in the list\n", alarm.c_str());
    UntilIdle(
        Clock::now(), [] { return true; }, short_quiet);
    start = Clock::now();
    program.RunTask("EditAlarm");
    Print("edit_alarm",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("AlarmName") != nullptr; }, short_quiet));
    program.Type("AlarmName", "Changed alarm");
    UntilIdle(
        Clock::now(), [] { return true; }, short_quiet);
    start = Clock::now();
    program.RunTask("Accept");
    Print("accept_alarm",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("AlarmName") == nullptr; }, short_quiet,
              std::chrono::seconds(60)));
    if (program.ItemWindow<FormItemEdit>("AlarmName") != nullptr)
        std::fprintf(stderr, "the alarm's edit stays open\n");
    start = Clock::now();
    program.RunTask("DeleteAlarm");  // "Yes", its default
    Print("delete_alarm",
          UntilIdle(
              start, [&] { return !program.ListShows(alarm); }, short_quiet, std::chrono::seconds(60)));
    if (program.ListShows(alarm))
        std::fprintf(stderr, "%s stays in its list\n", alarm.c_str());

    // A contact among all, the same way; deleting it clears what names it.
    const std::string contact = "Contact_" + Num(n / 2 + 1);
    program.SwitchTo(kAddressBookModule);
    if (!program.ClickListRow(contact))
        std::fprintf(stderr, "no row %s in the list\n", contact.c_str());
    UntilIdle(
        Clock::now(), [] { return true; }, short_quiet);
    start = Clock::now();
    program.RunTask("EditAddress");
    Print("edit_contact",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("ContactName") != nullptr; }, short_quiet));
    program.Type("ContactEmail", "changed@example.org");
    UntilIdle(
        Clock::now(), [] { return true; }, short_quiet);
    start = Clock::now();
    program.RunTask("Accept");
    Print("accept_contact",
          UntilIdle(
              start, [&] { return program.ItemWindow<FormItemEdit>("ContactName") == nullptr; }, short_quiet,
              std::chrono::seconds(60)));
    if (program.ItemWindow<FormItemEdit>("ContactName") != nullptr)
        std::fprintf(stderr, "the contact's edit stays open\n");
    start = Clock::now();
    program.RunTask("DeleteAddress");
    Print("delete_contact",
          UntilIdle(
              start, [&] { return !program.ListShows(contact); }, short_quiet, std::chrono::seconds(60)));
    if (program.ListShows(contact))
        std::fprintf(stderr, "%s stays in its list\n", contact.c_str());

    // Save as.
    program.SwitchTo(kProjectModule);
    UntilIdle(
        Clock::now(), [] { return true; }, short_quiet);
    const fs::path saved = dir / ("saved-" + Num(n) + ".ZuXML");
    program.services.nextPath = saved.string();
    start = Clock::now();
    program.RunTask("SaveProjectAs");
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
    program.SwitchTo(kConnectionsModule);
    program.Choose("ConnectionType", "IP");
    program.Type("ConnectionIPAdress", "127.0.0.1");
    program.Type("ConnectionIPPort", Num(sim.TcpPort()));
    program.RunTask("ConnectionConnect");
    if (!Pump([&] { return program.Connected(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    UntilIdle(
        Clock::now(), [] { return true; }, quiet);
    // The upload as a user makes it: a project that holds invalid entries
    // is written anyway ("OK"), and it is done when the device has taken it
    // and the program says so.
    program.SwitchTo(kProjectModule);
    for (const auto& [module, count] : program.View().InvalidCounts())
        if (count > 0)
            std::fprintf(stderr, "module %d holds %d invalid entries before the upload\n", module, count);
    program.services.answers["ZuXMLNotValid"] = MsgBoxOkResult;
    program.services.asked.clear();
    start = Clock::now();
    program.RunTask("Upload");
    const double upload = UntilIdle(
        start, [&] { return program.services.Asked("UploadSuccess") || !program.services.FailureBox().empty(); },
        quiet);
    const bool uploaded = program.services.Asked("UploadSuccess") && program.services.FailureBox().empty();
    if (!uploaded)
        std::fprintf(stderr, "the upload did not go through%s\n", FailureNote(program.services).c_str());
    Print("upload", uploaded ? upload : -1);
    // The download back over it, without saving first ("No"): done when the
    // read project has replaced the one in the program.
    program.services.answers["ProjectModifyDownload"] = MsgBoxNoResult;
    program.services.asked.clear();
    start = Clock::now();
    program.RunTask("Download");
    const double download = UntilIdle(
        start, [&] { return program.services.Asked("DownloadSuccess") || !program.services.FailureBox().empty(); },
        quiet);
    const bool downloaded = program.services.Asked("DownloadSuccess") && program.services.FailureBox().empty();
    if (!downloaded)
        std::fprintf(stderr, "the download did not go through%s\n", FailureNote(program.services).c_str());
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
