// A file replacement against a folder lock that another holder keeps: the
// write waits a bounded time on its clock, then goes on alone and says so,
// leaving the holder's temporary file alone.
#include "modules/contacts/filereplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/modulemanager.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// Gives an empty string for a file that is missing, which the comparisons with non-empty contents
// then report.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Time passes only when the writer sleeps; the holder may let the lock go
// after some of the writer's sleeps.
class SteppedClock : public FileReplaceClock {
public:
    // Reading the time does not advance it, so a writer that polled without sleeping would never
    // reach its limit.
    int64_t NowMs() override { return m_now; }
    void SleepMs(int ms) override
    {
        m_now += ms;
        // A releaseAfter of -1 never equals the count, which is at least 1 here. Closing the only
        // descriptor of that open drops its flock, and setting -1 keeps the test from closing it
        // twice.
        if (++sleeps == releaseAfter && holder >= 0) {
            ::close(holder);
            holder = -1;
        }
    }

    int sleeps = 0;
    int releaseAfter = -1;
    int holder = -1;

private:
    int64_t m_now = 1000;
};

struct LockCase {
    const char* what;
    int releaseAfter;  // -1: the holder never lets go
    bool alone;
};

TEST(FileReplaceLock, AHeldFolderLockDelaysTheWriteForABoundedTime)
{
    // The simulated clock does not bound real time, so the watchdog covers a writer that blocks on
    // the lock itself.
    TestWatchdog watchdog("file replacement against a held lock", 60s);
    std::vector<std::string> logged;
    ModuleManagerThread::SetLogHook([&](const std::string& line) { logged.push_back(line); });
    const LockCase cases[] = {
        {"the holder never lets go", -1, true},
        {"the holder lets go during the wait", 3, false},
    };
    for (const LockCase& c : cases) {
        logged.clear();
        TempDir dir;
        const std::string path = dir / "options.xml";
        {
            // Each temporary stream is flushed and closed at the end of its statement, so both
            // files are complete before the replacement starts.
            std::ofstream(path, std::ios::binary) << "old";
            std::ofstream(path + ".temp", std::ios::binary) << "the holder's half";
        }
        SteppedClock clock;
        clock.releaseAfter = c.releaseAfter;
        // A flock belongs to the open file description, so a separate open of the folder conflicts
        // with the writer's lock even inside one process.
        clock.holder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(clock.holder, 0);
        ASSERT_EQ(::flock(clock.holder, LOCK_EX), 0);

        std::string error;
        EXPECT_EQ(ReplaceFileText(path, path + ".temp", "new", error, nullptr, &clock), 0) << c.what << error;
        EXPECT_EQ(FileText(path), "new") << c.what;
        EXPECT_LE(clock.sleeps, kFolderLockWaitMs / kFolderLockRetryMs + 1) << c.what;
        if (c.alone) {
            // The wait is used up in full: one sleep for each retry interval that fits into the
            // limit.
            EXPECT_EQ(clock.sleeps, kFolderLockWaitMs / kFolderLockRetryMs) << c.what;
            EXPECT_EQ(FileText(path + ".temp"), "the holder's half") << c.what;
            ASSERT_EQ(logged.size(), 1u) << c.what;
            EXPECT_NE(logged[0].find("without waiting"), std::string::npos) << logged[0];
            EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
        } else {
            // The lock is released during the third sleep and must be taken on the next try,
            // without a further sleep.
            EXPECT_EQ(clock.sleeps, c.releaseAfter) << c.what;
            // The streamed message is evaluated only on failure, when logged has an entry, so
            // front() is not called on an empty vector.
            EXPECT_TRUE(logged.empty()) << c.what << ": " << logged.front();
        }
        // Nothing else may remain in the folder. Only the write that went on alone leaves a .temp
        // file, and that one is the holder's.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "options.xml" || (c.alone && name == "options.xml.temp")) << c.what << ": " << name;
        }
        if (clock.holder >= 0)
            ::close(clock.holder);
    }
    // The hook captures the local vector by reference and has to be gone before the vector is.
    ModuleManagerThread::SetLogHook({});
}

}  // namespace
