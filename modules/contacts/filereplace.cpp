#include "modules/contacts/filereplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace {

std::string Reason(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

// Writers of one folder take turns: the temporary file has a fixed name,
// and a second program (or thread) writing the same file at once would
// remove the first one's temporary file under it or rename a half-written
// one into place. The lock is on the folder, which a rename leaves as it
// is; where it cannot be had the write goes on alone, as before.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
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

private:
    int m_fd;
};

}  // namespace

std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int ReplaceFileText(const std::string& path, const std::string& tempPath, const std::string& text, std::string& error,
                    ZuXMLProject::FileOps* ops)
{
    ZuXMLProject::FileOps plain;
    if (ops == nullptr)
        ops = &plain;
    const std::string native = platform::ToNativePath(path);
    const std::string temp = platform::ToNativePath(tempPath);
    FolderLock turn(FolderOfPath(native));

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
