#include "modules/contacts/filereplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/modulemanager.h"
#include "platform/files.h"

namespace {

std::string Reason(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

// Writers of one folder take turns: the temporary file has a fixed name,
// and a second program (or thread) writing the same file at once would
// remove the first one's temporary file under it or rename a half-written
// one into place. The lock is on the folder, which a rename leaves as it
// is. It is asked for until the wait runs out: a holder that never lets it
// go must not stop the saves of this program for ever.
class FolderLock {
public:
    FolderLock(const std::string& folder, FileReplaceClock& clock)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        const int64_t start = clock.NowMs();
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || clock.NowMs() - start >= kFolderLockWaitMs)
                return;
            clock.SleepMs(kFolderLockRetryMs);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // lets the lock go
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int Fd() const { return m_fd; }
    // The folder could be opened but its lock not had in time.
    bool TimedOut() const { return m_fd >= 0 && !m_held; }

private:
    int m_fd;
    bool m_held = false;
};

}  // namespace

FileReplaceClock::~FileReplaceClock() = default;

int64_t FileReplaceClock::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FileReplaceClock::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int ReplaceFileText(const std::string& path, const std::string& tempPath, const std::string& text, std::string& error,
                    ZuXMLProject::FileOps* ops, FileReplaceClock* clock)
{
    ZuXMLProject::FileOps plain;
    if (ops == nullptr)
        ops = &plain;
    FileReplaceClock steady;
    if (clock == nullptr)
        clock = &steady;
    const std::string native = platform::ToNativePath(path);
    std::string temp = platform::ToNativePath(tempPath);
    const std::string folder = FolderOfPath(native);
    FolderLock turn(folder, *clock);
    if (turn.TimedOut()) {
        // The holder's temporary file is left to it: this write uses one of
        // its own.
        temp += "." + std::to_string(::getpid());
        ModuleManagerThread::Log("File write: the folder " + folder + " stayed locked by another program for "
                                 + std::to_string(kFolderLockWaitMs / 1000) + " s; " + path
                                 + " is written without waiting for it.");
    }

    // A temporary file left by an earlier failure must not stop this one.
    ::unlink(temp.c_str());
    int fd = ops->Create(temp);
    if (fd < 0) {
        error = "The file " + path + " cannot be written (" + Reason("create", errno) + ").";
        return 1;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (::stat(native.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    const char* failed = nullptr;
    int code = 0;
    if (!ops->Write(fd, text.data(), text.size()))
        failed = "write";
    else if (!ops->Sync(fd))
        failed = "flush";
    if (failed)
        code = errno;
    if (!ops->Close(fd) && !failed) {
        failed = "close";
        code = errno;
    }
    if (!failed && !ops->Rename(temp, native)) {
        failed = "rename";
        code = errno;
    }
    if (failed) {
        ::unlink(temp.c_str());
        error
            = "The file " + path + " cannot be written (" + Reason(failed, code) + "); the previous file is unchanged.";
        return 1;
    }
    // The rename itself reaches the disk with the folder.
    if (turn.Fd() >= 0)
        ::fsync(turn.Fd());
    return 0;
}
