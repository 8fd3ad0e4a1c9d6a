// The program's start-up and shut-down with the real module classes and the
// built-in configuration: through the module manager, and as the program
// itself in a program directory of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

class QuitWaiter : public ModuleManagerQuitUserIf {
public:
    void OnQuitGranted() override { granted.Set(); }
    Event granted;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path();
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
        fs::copy_file(NALO_PROGRAM, dir_ / "nalo", fs::copy_options::overwrite_existing);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string program = (dir_ / "nalo").string();
        const std::string errPath = (dir_ / "stderr.txt").string();
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(), "HOME=" + dir_.string()};
        for (const char* keep : {"PATH", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* v = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);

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
        // With a delay the signal comes like a user's, while the program
        // starts, not held back until it can answer.
        if (closeAfterMs < 0)
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &files, &attr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        if (spawned != 0)
            return -1;
        if (close)
            ::kill(pid, SIGTERM);
        int status = 0;
        if (closeAfterMs >= 0) {
            // The delay counts from the moment the program holds close
            // requests (its first step): before that, the system's default
            // for SIGTERM applies to any process. A loaded machine may take
            // long to get there.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!HoldsCloseRequests(pid) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(closeAfterMs));
            ::kill(pid, SIGTERM);
            // It must end by itself soon after; else it is stopped.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    errors = "still running 30 s after SIGTERM";
                    return -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        {
            TestWatchdog dog("the program run", std::chrono::seconds(120));
            if (closeAfterMs < 0)
                ::waitpid(pid, &status, 0);
        }
        std::ifstream in(errPath);
        std::stringstream s;
        s << in.rdbuf();
        errors = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    TestWatchdog dog("start-up loop", std::chrono::seconds(180));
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
        ASSERT_EQ(waiter.granted.Enter(30000), 0) << "round " << round;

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

TEST_F(StartupTest, ProgramWithAnUnreadableProjectFileEndsWithAFailure)
{
    std::string errors;
    EXPECT_EQ(RunProgram(errors, true, {(dir_ / "missing.ZuXML").string()}), 1);
    EXPECT_NE(errors.find("missing.ZuXML"), std::string::npos) << errors;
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

TEST_F(StartupTest, ProgramWithoutOptionsFileEndsWithItsMessageAndAFailure)
{
    fs::remove(dir_ / "options.xml");
    std::string errors;
    EXPECT_EQ(RunProgram(errors), 1);
    EXPECT_NE(errors.find("File: options.xml is missing!"), std::string::npos) << errors;
}

}  // namespace
