// What the real-program fixture promises the tests built on it beyond the
// program: a click on a task lands on that task also while the pane has not
// yet laid out the entry a module just showed, and a test that its watchdog
// aborts leaves no simulated device running.
#include "tests/app/realprogram.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>

#include "shell/mainframe.h"
#include "shell/taskwnd.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using namespace realprogram;

// Set in the environment of the test process that plays the aborted test.
const char* const kAbortedTest = "NALO_TEST_ABORTED_TEST";

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the process of that number is a simulated device that runs (not
// gone, not a dead process waiting to be collected).
bool SimulatorRuns(pid_t pid)
{
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.find(" (nalo-devsim) ");
    if (name == std::string::npos)
        return false;
    const char state = stat[name + 15];
    return state != 'Z' && state != 'X';
}

class RealProgramWatchdogTest : public RealProgramTest {
protected:
    RealProgramWatchdogTest() : RealProgramTest("watchdog") { }
};

class RealProgramClickTest : public RealProgramTest {
protected:
    RealProgramClickTest() : RealProgramTest("click") { }
};

// The contacts' New entry is shown, but its group is laid out as it was
// before (as between a module's call that shows an entry and its call that
// has the pane lay out its groups, which a busy machine holds apart): the
// click waits until the entry is where it is clicked, and it is the New
// entry's click that opens the form.
TEST_F(RealProgramClickTest, AClickWaitsForTheEntryToBeLaidOut)
{
    TestWatchdog dog("click before the layout");
    StartProgram();
    ClickModule(kAddressBookModule);
    ASSERT_FALSE(HasFatalFailure());
    auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
    ASSERT_NE(pane, nullptr);
    TaskBarControl* group = nullptr;
    TaskItem* entry = nullptr;
    for (TaskBarControl* g : pane->Groups())
        if (TaskItem* item = g->Group().FindItem("NewAddress"))
            group = g, entry = item;
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(group->RowTop(entry), 0);
    ASSERT_FALSE(EditOpen());
    // The group ends above the entry's row until the pane lays it out.
    group->resize(group->width(), group->RowTop(entry));
    QTimer::singleShot(500, pane, [pane] { pane->Layout(); });
    ClickTask("NewAddress");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Pump([&] { return EditOpen(); })) << "the form of a new contact does not open";
    PressCancel();
}

// A second test process runs this test with kAbortedTest set: it starts its
// device, names it and its folder, and hangs until its watchdog aborts it.
// Its device ends with it.
TEST_F(RealProgramWatchdogTest, AnAbortedTestLeavesNoSimulatorRunning)
{
    if (std::getenv(kAbortedTest) != nullptr) {
        StartDevice();
        if (!sim_.Running())
            std::_Exit(1);
        std::printf("device %d %s\n", static_cast<int>(sim_.Pid()), temp_.Path().c_str());
        std::fflush(stdout);
        TestWatchdog dog("hanging test", 2s);
        std::this_thread::sleep_for(120s);
        std::_Exit(0);
    }

    TestWatchdog dog("aborted test");
    const fs::path output = dir_ / "aborted.txt";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=")
        + testing::UnitTest::GetInstance()->current_test_suite()->name() + "."
        + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> args = {self, filter};
    std::vector<std::string> env = {std::string(kAbortedTest) + "=1"};
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
    TestChildren::Add(child);
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kHangGuard);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    TestChildren::Remove(child);
    const std::string told = ReadAll(output);
    ASSERT_TRUE(ended) << told;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << told;
    EXPECT_NE(told.find("watchdog: 'hanging test'"), std::string::npos) << told;

    const std::size_t at = told.find("device ");
    ASSERT_NE(at, std::string::npos) << told;
    pid_t device = 0;
    std::string folder;
    std::istringstream(told.substr(at + 7)) >> device >> folder;
    // The aborted test's folder, which it could not remove itself.
    if (fs::path(folder).filename().string().rfind("nalo-real", 0) == 0) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    ASSERT_GT(device, 0) << told;
    const bool gone = WaitUntil([&] { return !SimulatorRuns(device); });
    EXPECT_TRUE(gone) << "the aborted test's device " << device << " still runs";
    if (!gone)
        ::kill(device, SIGKILL);
}

}  // namespace
