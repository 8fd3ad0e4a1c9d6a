// The program's start-up and shut-down with the real module classes and the
// built-in configuration: through the module manager, and as the program
// itself in a program directory of its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "core/threads.h"
#include "framework/modulemanager.h"
#include "framework/moduleregistry.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "modules/alarms/alarmsmodules.h"
#include "modules/contacts/contactsmodules.h"
#include "modules/device/devicemodules.h"
#include "modules/process/processmodules.h"
#include "modules/project/projectmodule.h"
#include "modules/project/projectmodules.h"
#include "tests/app/buildpaths.h"
#include "tests/support/hangguard.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

// How long a program asked to close may take to end by itself: far above
// what it takes on a loaded machine (it may have to come up first), and a
// program that waits for ever is stopped.
constexpr std::chrono::seconds kEndLimit = kHangGuard;

// The texts as the null-ended list of pointers posix_spawn takes; they live
// as long as the texts do.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class QuitWaiter : public ModuleManagerQuitUserIf {
public:
    void OnQuitGranted() override { granted.Set(); }
    Event granted;
};

// The output of a command (its standard error left out); "" when it
// cannot be run.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool CommandFound(const std::string& name) { return std::system(("command -v " + name + " >/dev/null").c_str()) == 0; }

// A virtual X server of the test's own, reached through a local socket
// only: the program shows its boxes there as on a user's desktop, and the
// test sees which windows are up (xwininfo, xprop).
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (!CommandFound("Xvfb") || !CommandFound("xwininfo") || !CommandFound("xprop"))
            return;
        // A server that named its display but does not answer there (servers
        // of tests running beside this one come and go) is made again.
        for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt)
            if (!Start(100 + (static_cast<int>(::getpid()) * 7 + attempt * 131) % 800)
                || CommandOutput("xwininfo -display " + name_ + " -root").find("Window id") == std::string::npos)
                Stop();
    }
    ~VirtualDisplay() { Stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"; empty when there is no server.
    const std::string& Name() const { return name_; }

    // Whether a box (a dialog window) of that title is on the screen.
    bool ShowsBox(const std::string& title) const
    {
        std::istringstream tree(CommandOutput("xwininfo -display " + name_ + " -root -tree"));
        const std::string named = " \"" + title + "\":";
        for (std::string line; std::getline(tree, line);) {
            if (line.find(named) == std::string::npos)
                continue;
            std::istringstream fields(line);
            std::string id;
            fields >> id;
            const std::string prefix = "xprop -display " + name_ + " -id " + id;
            if (CommandOutput(prefix + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos
                && CommandOutput("xwininfo -display " + name_ + " -id " + id).find("IsViewable") != std::string::npos)
                return true;
        }
        return false;
    }

private:
    // Starts a server on that display (each test process asks for numbers
    // of its own: servers that take the first free one beside each other
    // can end up sharing it); true once it has named its display.
    bool Start(int display)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        // Without -noreset the server starts over each time its last client
        // goes (the check below is one): a program that connects meanwhile
        // finds no server, the more often the busier the machine.
        std::vector<std::string> argv = {"Xvfb",       ":" + std::to_string(display),
                                         "-displayfd", fd,
                                         "-noreset",   "-nolisten",
                                         "tcp",        "-screen",
                                         "0",          "1024x768x24"};
        std::vector<char*> argp = Pointers(argv);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addclose(&files, fds[0]);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &files, nullptr, argp.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = 0;
            ::close(fds[0]);
            return false;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        for (int round = 0; round < 600 && number.find('\n') == std::string::npos; ++round) {
            pollfd ready{fds[0], POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof(c));
            if (n <= 0)
                break;
            number.append(c, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
        return !name_.empty();
    }
    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
        name_.clear();
    }
    pid_t pid_ = 0;
    std::string name_;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        UseProgramDir(temp_.Path());
    }

    // The program's folder from now on, with the program folder's nalo.ini
    // and options.xml.
    void UseProgramDir(const fs::path& dir)
    {
        dir_ = dir;
        fs::create_directories(dir_);
        for (const char* name : {"nalo.ini", "options.xml"})
            fs::copy_file(kSource / "resources/programdir" / name, dir_ / name);
    }

    // Runs the program copied into the test's program directory, offscreen,
    // with its user settings in the test's folder; its exit code, -1 when it
    // did not exit normally. With close, the program is asked to close as
    // soon as it can answer (SIGTERM, held back until then); the run is
    // bounded by a watchdog.
    int RunProgram(std::string& errors, bool close = false, const std::vector<std::string>& args = {},
                   int closeAfterMs = -1)
    {
        const pid_t pid = Spawn(args, closeAfterMs < 0);
        if (pid <= 0)
            return -1;
        if (close)
            ::kill(pid, SIGTERM);
        int status = 0;
        if (closeAfterMs >= 0) {
            // The delay counts from the moment the program holds close
            // requests (its first step): before that, the system's default
            // for SIGTERM applies to any process. A loaded machine may take
            // long to get there.
            const auto limit = std::chrono::steady_clock::now() + kHangGuard;
            while (!HoldsCloseRequests(pid) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(closeAfterMs));
            ::kill(pid, SIGTERM);
            if (!EndsByItself(pid, status)) {
                errors = "still running " + std::to_string(kEndLimit.count()) + " s after SIGTERM";
                return -1;
            }
        }
        {
            TestWatchdog dog("the program run");
            if (closeAfterMs < 0)
                ::waitpid(pid, &status, 0);
        }
        errors = Errors();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts the program copied into the test's program directory with its
    // user settings in the test's folder, offscreen or on the X display
    // given; its process id, 0 when it could not be started. With hold, a
    // SIGTERM is held back until the program can answer it.
    pid_t Spawn(const std::vector<std::string>& args, bool hold, const std::string& display = {})
    {
        fs::copy_file(NALO_PROGRAM, dir_ / "nalo", fs::copy_options::overwrite_existing);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string program = (dir_ / "nalo").string();
        const std::string errPath = (dir_ / "stderr.txt").string();
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(), "HOME=" + dir_.string()};
        if (display.empty()) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            env.push_back("QT_QPA_PLATFORM=xcb");
            env.push_back("DISPLAY=" + display);
        }
        std::string leaks;
        if (!display.empty()) {
            // The desktop's message bus library, which Qt reaches on a real
            // display, keeps a buffer to the end: not the program's leak.
            std::ofstream(dir_ / "leaks.supp") << "leak:libdbus-1.so\n";
            leaks = "suppressions=" + (dir_ / "leaks.supp").string();
        }
        for (const char* keep : {"PATH", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            std::string value = std::getenv(keep) ? std::getenv(keep) : "";
            if (std::string(keep) == "LSAN_OPTIONS" && !leaks.empty())
                value += (value.empty() ? "" : ":") + leaks;
            if (!value.empty())
                env.push_back(std::string(keep) + "=" + value);
        }
        std::vector<char*> envp = Pointers(env);
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp = Pointers(argv);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        posix_spawnattr_setsigmask(&attr, &held);
        // Without hold the signal comes like a user's, while the program
        // starts, not held back until it can answer.
        if (hold)
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &files, &attr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        return spawned == 0 ? pid : 0;
    }

    // What the program wrote to its standard error.
    std::string Errors() const
    {
        std::ifstream in(dir_ / "stderr.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Whether the program ends by itself within kEndLimit (its wait status
    // in status); else it is stopped.
    static bool EndsByItself(pid_t pid, int& status)
    {
        const auto end = std::chrono::steady_clock::now() + kEndLimit;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Whether the process blocks SIGTERM or has its handler for it (the
    // kernel's view of its signal masks).
    static bool HoldsCloseRequests(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) != 0 && line.rfind("SigCgt:", 0) != 0)
                continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if ((mask >> (SIGTERM - 1)) & 1u)
                return true;
        }
        return false;
    }

    TempDir temp_{"nalo-startup"};
    fs::path dir_;
};

TEST_F(StartupTest, AllModulesOfTheBuiltInBundleStartAgreeToQuitAndStopRepeatedly)
{
    ModuleClassFactory classes;
    RegisterProjectModules(classes);
    RegisterDeviceModules(classes);
    RegisterProcessModules(classes);
    RegisterContactsModules(classes);
    RegisterAlarmsModules(classes);
    std::set<std::string> names;
    for (const auto& entry : classes.Entries())
        names.insert(entry.first);
    EXPECT_EQ(names,
              std::set<std::string>(NaloModuleManager::ModuleClassNames().begin(),
                                    NaloModuleManager::ModuleClassNames().end()));

    // Five rounds, fewer (at least two) when their time is up: a start of
    // every module takes many times longer on a loaded machine.
    TestWatchdog dog("start-up loop");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 5 && (round < 2 || std::chrono::steady_clock::now() < end); ++round) {
        ASSERT_EQ(ImageLib::Create(dir_.string() + "/", ImageLib::FileThenBuiltin), 0);
        NaloModuleManager* manager = nullptr;
        ASSERT_EQ(NaloModuleManager::Create(manager, "nalo.ini", 0, &classes), 0);
        ASSERT_EQ(manager->StartAndWait(true, -1), 0);
        EXPECT_EQ(manager->ShowPendingMessages(), 0);

        ModuleMap modules;
        manager->GetModules(modules);
        ASSERT_EQ(modules.size(), 12u);
        auto* projectIf = dynamic_cast<ProjectModuleIf*>(modules.at(1));
        ASSERT_NE(projectIf, nullptr);
        for (const auto& [id, module] : modules) {
            const ModuleDef* def = nullptr;
            manager->GetModuleDef(id, def);
            ASSERT_NE(def, nullptr);
            // The object is of the class the definition names.
            EXPECT_NE(std::string(typeid(*module).name()).find(def->GetClass()), std::string::npos) << def->GetClass();
            EXPECT_EQ(module->GetId(), id);
            // Every module but the project module is a project user whose
            // link leads to the project module.
            EXPECT_EQ(dynamic_cast<ProjectUserIf*>(module) != nullptr, id != 1) << def->GetClass();
            if (id != 1) {
                EXPECT_EQ(module->GetLinkedModuleId("ProjectModuleIf", 0), 1) << def->GetClass();
                EXPECT_EQ(module->ResolveLink<ProjectModuleIf>("ProjectModuleIf"), projectIf) << def->GetClass();
            }
        }
        auto* project = dynamic_cast<ProjectModule*>(modules.at(1));
        ASSERT_NE(project, nullptr);
        std::vector<ProjectUserIf*> users;
        ASSERT_EQ(project->GetProjectUsers(users), 0);
        std::vector<ProjectUserIf*> expected;
        for (const auto& [id, module] : modules) {
            if (id != 1)
                expected.push_back(dynamic_cast<ProjectUserIf*>(module));
        }
        EXPECT_EQ(users, expected);
        ASSERT_EQ(manager->StartModules(true, ModuleManagerThread::NoTimeLimit), 0);
        QuitWaiter waiter;
        manager->Quit(&waiter);
        ASSERT_EQ(waiter.granted.Enter(kHangGuardMs), 0) << "round " << round;

        manager->Stop(true);
        manager->Release();
        MLStringTable::ClearGlobal();
        ImageLib::Destroy();
    }
}

TEST_F(StartupTest, ProgramComesUpAndShutsDownCleanly)
{
    std::string errors;
    EXPECT_EQ(RunProgram(errors, true), 0) << errors;
    EXPECT_EQ(errors, "");
}

TEST_F(StartupTest, ProgramAskedToCloseWhileItStartsClosesWhenItIsUp)
{
    // SIGTERM as a user or the desktop sends it, at moments of the start-up.
    for (const int ms : {0, 300, 1500}) {
        std::string errors;
        EXPECT_EQ(RunProgram(errors, false, {}, ms), 0) << ms << " ms: " << errors;
        fs::remove_all(dir_ / "config");
    }
}

// A project file that cannot be read starts the program without it (a box
// names it in the window), and the program ends when asked, even where the
// file would make a read wait for ever (a fifo without a writer).
TEST_F(StartupTest, ProgramWithAnUnreadableProjectFileStartsWithoutItAndEndsWhenAsked)
{
    fs::create_directories(dir_ / "folder.ZuXML");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ZuXML").c_str(), 0600), 0);
    for (const char* name : {"missing.ZuXML", "folder.ZuXML", "fifo.ZuXML"}) {
        SCOPED_TRACE(name);
        std::string errors;
        EXPECT_EQ(RunProgram(errors, true, {(dir_ / name).string()}), 0) << errors;
        EXPECT_NE(errors.find(std::string("cannot be read: ")), std::string::npos) << errors;
        EXPECT_NE(errors.find(name), std::string::npos) << errors;
    }
}

TEST_F(StartupTest, ProgramWithoutADisplaySaysHowToRunItAndFails)
{
    fs::copy_file(NALO_PROGRAM, dir_ / "nalo");
    const std::string command = "env -i PATH=/usr/bin:/bin DISPLAY= '" + (dir_ / "nalo").string() + "' 2>'"
        + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "stderr.txt");
    std::stringstream s;
    s << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(s.str().find("no display"), std::string::npos) << s.str();
    EXPECT_NE(s.str().find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << s.str();
}

// A display that takes the connection and closes it at once: what a start
// meets where the socket answers but no window system does (a server that
// goes, a socket that is not a server's). Local by a socket of the X
// servers' names, or remote by a loopback port; empty name when it cannot
// be made.
class NoXServer {
public:
    explicit NoXServer(bool local)
    {
        for (int attempt = 0; attempt < 50 && name_.empty(); ++attempt) {
            const int number = 2000 + (static_cast<int>(::getpid()) * 13 + attempt * 97) % 4000;
            if (local ? Listen(number) : ListenTcp(number))
                name_ = (local ? ":" : "127.0.0.1:") + std::to_string(number);
        }
        if (!name_.empty())
            thread_ = std::thread([this] { Serve(); });
    }
    ~NoXServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    NoXServer(const NoXServer&) = delete;
    NoXServer& operator=(const NoXServer&) = delete;

    const std::string& Name() const { return name_; }

private:
    // The abstract socket of the X servers' name for that display (the
    // file socket's twin, which clients try first): nothing on the disk.
    bool Listen(int number)
    {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        // A name in use (a server's) is left alone.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        return Keep(fd);
    }
    bool ListenTcp(int number)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        return Keep(fd);
    }
    bool Keep(int fd)
    {
        if (::listen(fd, 8) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }
    // Takes every connection and closes it, until stopped (bounded far
    // above a test's run).
    void Serve()
    {
        for (int round = 0; round < 6000 && !stop_; ++round) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0)
                ::close(client);
        }
    }

    std::string name_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Where the display's socket answers but no window system does, the start
// fails as it does without a display: its message and status 2, not the
// window system's abort (a signal, a core). Also with a close request held
// back from its start.
TEST_F(StartupTest, ProgramWhoseDisplayIsNoWindowSystemSaysHowToRunItAndFails)
{
    for (const bool local : {true, false}) {
        for (const bool closing : {false, true}) {
            SCOPED_TRACE(std::string(local ? "a local socket" : "a loopback port")
                         + (closing ? ", asked to close at once" : ""));
            const NoXServer display(local);
            if (display.Name().empty()) {
                ADD_FAILURE() << "no listening socket could be made";
                continue;
            }
            const pid_t pid = Spawn({}, true, display.Name());
            ASSERT_GT(pid, 0);
            if (closing)
                ::kill(pid, SIGTERM);
            int status = 0;
            ASSERT_TRUE(EndsByItself(pid, status)) << "still running after " << kEndLimit.count() << " s\n" << Errors();
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Errors();
            EXPECT_EQ(WEXITSTATUS(status), 2) << Errors();
            const std::string errors = Errors();
            EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
            EXPECT_NE(errors.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("Reinstalling"), std::string::npos) << "the window system's own words\n" << errors;
        }
    }
}

TEST_F(StartupTest, ProgramWithoutOptionsFileEndsWithItsMessageAndAFailure)
{
    fs::remove(dir_ / "options.xml");
    std::string errors;
    EXPECT_EQ(RunProgram(errors), 1);
    EXPECT_NE(errors.find("File: options.xml is missing!"), std::string::npos) << errors;
}

// The boxes the start can show, each with what brings it up (in the
// program folder), its title and the program's exit once the box has gone:
// a start that cannot go on ends with its failure, one that can comes up
// and closes as asked.
struct StartBox {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::vector<std::string> args;  // relative to the program folder
    std::string title;
    int exit;
};

const std::string kOutsideLatin1 = "\xE2\x82\xAC-Projekt.ZuXML";  // "\u20ac-Projekt"

const std::vector<StartBox>& StartBoxes()
{
    static const std::vector<StartBox> boxes = {
        {"NoOptionsFile",
         [](const fs::path& dir) { fs::remove(dir / "options.xml"); },
         {},
         "File: options.xml is missing!",
         1},
        {"ABundleThatCannotBeRead",
         [](const fs::path& dir) { std::ofstream(dir / "bundle.xml") << "<BundleDef><ModuleDef ModuleId=\"1\""; },
         {},
         "Error in configuration file",
         0},
        {"AProjectPathOutsideLatin1",
         [](const fs::path& dir) { std::ofstream(dir / kOutsideLatin1) << "<ZUVO>\r\n</ZUVO>\r\n"; },
         {kOutsideLatin1},
         "Nalo",  // the bundle's short name
         0},
    };
    return boxes;
}

// A box of the start, and whether the program is asked to close at once
// (held back until it can answer, so the request comes before the box) or
// once the box is up.
class StartBoxTest : public StartupTest, public ::testing::WithParamInterface<std::tuple<size_t, bool>> { };

// Asked to close (SIGTERM) while a box of its start is up, the program ends
// by itself as it does at a box of the running program: the box answers as
// its Cancel and the start goes on from there. Asked before the box comes,
// it does not wait at the box.
TEST_P(StartBoxTest, TheProgramAskedToCloseAtABoxOfItsStartEndsByItself)
{
    const StartBox& c = StartBoxes()[std::get<0>(GetParam())];
    const bool atOnce = std::get<1>(GetParam());
    const VirtualDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "no virtual X server to show the boxes on (Xvfb, xwininfo, xprop: scripts/deps.sh)";
    c.prepare(dir_);
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back((dir_ / arg).string());
    const pid_t pid = Spawn(args, true, display.Name());
    ASSERT_GT(pid, 0);
    int status = 0;
    if (!atOnce) {
        // A loaded machine may take long to come to the box.
        bool ended = false;
        bool shown = false;
        for (int poll = 0; poll < 1200 && !shown && !ended; ++poll) {
            shown = display.ShowsBox(c.title);
            ended = !shown && ::waitpid(pid, &status, WNOHANG) == pid;
            if (!shown && !ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!shown && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(shown) << "the box \"" << c.title << "\" never came up\n" << Errors();
    }
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(EndsByItself(pid, status)) << "still running " << kEndLimit.count() << " s after SIGTERM\n" << Errors();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Errors();
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << Errors();
}

INSTANTIATE_TEST_SUITE_P(Boxes, StartBoxTest,
                         ::testing::Combine(::testing::Range(size_t{0}, StartBoxes().size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<StartBoxTest::ParamType>& info) {
                             return std::string(StartBoxes()[std::get<0>(info.param)].name)
                                 + (std::get<1>(info.param) ? "_AtOnce" : "_AtTheBox");
                         });

}  // namespace
