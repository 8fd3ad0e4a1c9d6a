/*
 * Turns the program's single-byte path texts into the UTF-8 names on disk, reads files by them and
 * replaces files whole. A read goes through ResolvePath, which finds the name whatever its letter
 * case, and then takes in a regular file. A save goes through ReplaceFile, which looks for no
 * other letter case: it follows links, fills a temporary file through the FileOps steps and
 * renames it into place. A failed step leaves its cause in errno, which must be turned into text
 * before another call changes it. Saves in several threads share one counter for temporary names
 * and one log hook behind a mutex.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// stat follows links, so a link whose target is gone counts as absent, as does a path that may not
// be looked up.
bool Exists(const std::string& native)
{
    struct stat st;
    return ::stat(native.c_str(), &st) == 0;
}

// Upper case of one ISO-8859-1 byte, independent of the locale: 0xE4 becomes 0xC4.
unsigned char Fold(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    // 0xF7 is the division sign and its counterpart 0xD7 the multiplication sign, so they must not
    // match each other. 0xDF and 0xFF have no capital in this encoding and stay outside the range.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

// The entry of a directory (native path) whose name matches the component
// (program text) without regard to case; empty when none does.
std::string FindEntry(const std::string& nativeDir, const std::string& component)
{
    DIR* dir = ::opendir(nativeDir.empty() ? "." : nativeDir.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // The entry is brought to single bytes first: in UTF-8 an accented letter takes two bytes,
        // and Fold works on one at a time.
        if (SameIgnoringCase(FromNativePath(name), component)) {
            // The first match in directory order wins when several names differ only by case. The
            // name is kept as the disk has it, in native form.
            found = name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // One byte is one character here, so texts of different length can't match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A byte from 0x80 up becomes two: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4. The first of
// them is 0xC2 or 0xC3, the two lead bytes FromNativePath looks for.
std::string ToNativePath(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string FromNativePath(const std::string& native)
{
    // UTF-8 sequences for U+0080..U+00FF become single bytes; anything else
    // that is not plain ASCII is kept byte for byte.
    std::string out;
    out.reserve(native.size());
    for (size_t i = 0; i < native.size(); ++i) {
        unsigned char c = native[i];
        if ((c == 0xC2 || c == 0xC3) && i + 1 < native.size()
            && (static_cast<unsigned char>(native[i + 1]) & 0xC0) == 0x80) {
            // The reverse of ToNativePath: 0xC3 0xA4 gives (3 << 6) | 0x24 = 0xE4.
            out += static_cast<char>(((c & 0x03) << 6) | (native[i + 1] & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The whole path is checked before text is assigned. FromNativePath alone would pass foreign
// sequences through as bytes, and converting these back would name a different file. A character
// led by 0xC5, for instance, is refused.
bool NativePathToText(const std::string& native, std::string& text)
{
    for (size_t i = 0; i < native.size(); ++i) {
        const unsigned char c = native[i];
        if (c < 0x80)
            continue;
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= native.size()
            || (static_cast<unsigned char>(native[i + 1]) & 0xC0) != 0x80)
            return false;
        // Steps over the continuation byte, which would be refused if it were looked at as a lead
        // byte.
        ++i;
    }
    text = FromNativePath(native);
    return true;
}

std::string ResolvePath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // Besides preferring the exact name, this spares reading directories in the common case.
    if (Exists(ToNativePath(p)))
        return p;

    // Walk component by component, matching each without regard to case.
    std::string native;
    size_t pos = 0;
    if (p[0] == '/') {
        native = "/";
        pos = 1;
    }
    // The last component sets pos to p.size() + 1, which ends the loop. Doubled and trailing
    // slashes give empty components, which are skipped.
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos)
            end = p.size();
        std::string component = p.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".")
            continue;
        std::string dir = native.empty() ? std::string() : native;
        // The separator is left out after the root and at the start of a relative path: "/" and
        // "a" give "/a", "" and "a" give "a".
        std::string candidate
            = dir.empty() || dir.back() == '/' ? dir + ToNativePath(component) : dir + "/" + ToNativePath(component);
        // ".." is taken as it stands, since it is no name to search for. An exact component is
        // preferred at each level too, so a directory is read only where the case differs.
        if (component != ".." && !Exists(candidate)) {
            std::string entry = FindEntry(dir, component);
            if (entry.empty())
                return {};
            // The entry came from the disk and is native already; another ToNativePath would
            // encode its accented letters twice.
            candidate = dir.empty() || dir.back() == '/' ? dir + entry : dir + "/" + entry;
        }
        native = candidate;
    }
    return Exists(native) ? FromNativePath(native) : std::string();
}

FileRead ReadRegularFile(const std::string& path, std::string& bytes)
{
    const std::string resolved = ResolvePath(path);
    if (resolved.empty())
        return FileRead::Missing;
    const std::string native = ToNativePath(resolved);
    // Looked at before it is opened: opening a fifo waits for a writer, and
    // opening a device may do something of its own.
    struct stat named;
    // ENOTDIR means that a part of the path before the last is no folder, so the file is as absent
    // as with ENOENT.
    if (::stat(native.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    if (!S_ISREG(named.st_mode))
        return FileRead::NotAFile;
    // Not waiting either should the name have been given to a fifo since.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FileRead::Unreadable;
    // The name may have been given to something else since the first look, so the type and size
    // that count are those of the opened descriptor.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::NotAFile;
    }
    // Filled apart from bytes, which are swapped in only at the end, so that an early return
    // leaves the caller's content alone.
    std::string data;
    try {
        data.resize(static_cast<size_t>(st.st_size));
    } catch (const std::exception&) {  // length_error or bad_alloc
        ::close(fd);
        return FileRead::TooLarge;
    }
    size_t got = 0;
    while (got < data.size()) {
        // At most 1 MiB is asked for at a time. A short read is normal and the loop goes on from
        // got.
        const ssize_t n = ::read(fd, data.data() + got, std::min<size_t>(data.size() - got, size_t{1} << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FileRead::Unreadable;
        }
        if (n == 0)
            break;  // shortened meanwhile
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts off the zero bytes that resize put behind the last byte read when the file became
    // shorter.
    data.resize(got);
    bytes.swap(data);
    return FileRead::Read;
}

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    return ReadRegularFile(path, bytes) == FileRead::Read;
}

namespace {

// Shared by all saves of the process, so that two threads saving the same file get different
// temporary names.
std::atomic<unsigned> replaceCounter{0};

// Reads errno, so it must be called directly after the step that failed.
std::string StepFailed(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, and the message made from it would name some
            // earlier error.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // A write may take only part of the data; the next one starts at the rest. With size 0
        // nothing is written and the result is true.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string FollowLinks(const std::string& native)
{
    std::string path = native;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A name that does not exist ends the walk as well, so a link to a missing file yields
        // that file's path, and a save creates it there.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // One byte more than the link's stated length: a buffer filled to the end shows that the
        // target may be cut off, and the original path is returned. Some file systems state length
        // 0 for a link; 4096 bytes are used then.
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
            return native;
        std::string target(buffer.data(), static_cast<size_t>(n));
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/b" pointing to "../c" becomes "/a/../c".
        if (target.front() != '/') {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    return native;
}

// Works on its arguments alone, so each case can be decided without being that user. For the
// super-user 0444 is protected and 0644 is not.
bool WriteProtectedByMode(unsigned mode, bool superUser, bool writableForUser)
{
    if (!superUser)
        return !writableForUser;
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool WriteProtected(const std::string& native)
{
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Only EACCES counts as protection. After another refusal, such as that of a read-only file
    // system, the save goes on and a later step reports it.
    const bool writable = ::access(native.c_str(), W_OK) == 0 || errno != EACCES;
    return WriteProtectedByMode(st.st_mode, ::geteuid() == 0, writable);
}

std::string MachineName()
{
    // Zero-filled and offered without its last byte, because a host name that is cut off may come
    // without a terminating zero.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        buffer[0] = '\0';
    std::string name(buffer, ::strnlen(buffer, 64));
    // A "/" in the name would point the temporary file into another folder. The cast is needed
    // because isalnum is undefined for negative values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return name.empty() ? std::string("unnamed") : name;
}

// For example "plan.xml.~host-4711-0". RemoveLeftoverTemporaries takes this form apart, so the two
// must change together.
std::string TemporaryName(const std::string& native, unsigned n)
{
    return native + ".~" + MachineName() + "-" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

ProcessAnswer AskWhetherProcessRuns(long pid)
{
    // Signal 0 only tests. The pid must be positive, as 0 and negative numbers address groups of
    // processes; RemoveLeftoverTemporaries drops such numbers before it asks.
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return ProcessAnswer::Runs;
    // Every error but ESRCH counts as a process that may run, so that a doubtful file is kept.
    return errno == ESRCH ? ProcessAnswer::NoSuchProcess : ProcessAnswer::NotPermitted;
}

int RemoveLeftoverTemporaries(const std::string& native, const ProcessProbe& probe)
{
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? native : native.substr(slash + 1)) + ".~";
    const std::string machine = MachineName();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    // Names are gathered first and unlinked after the directory is closed, so the listing does not
    // change while it is read.
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // "HOST-PID-N": this machine's name, then two decimals, nothing else.
        const std::string rest = name.substr(prefix.size());
        // The shortest tail is four characters, as in "-1-0". The machine's name is compared by
        // its length, since it may contain "-" itself.
        if (rest.size() < machine.size() + 4 || rest.compare(0, machine.size(), machine) != 0
            || rest[machine.size()] != '-')
            continue;
        const std::string numbers = rest.substr(machine.size() + 1);
        const size_t dash = numbers.find('-');
        // At most nine digits of pid, so stol can't overflow even a 32-bit long. On machine "pc" a
        // file of "pc-2" leaves "2-47-0" here, and its second dash gets it passed over.
        if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == numbers.size()
            || numbers.find_first_not_of("0123456789", 0) != dash
            || numbers.find_first_not_of("0123456789", dash + 1) != std::string::npos)
            continue;
        const long pid = std::stol(numbers.substr(0, dash));
        if (pid <= 0 || pid == ::getpid())
            continue;
        // One that runs, also another user's, may still be saving.
        if ((probe ? probe(pid) : AskWhetherProcessRuns(pid)) == ProcessAnswer::NoSuchProcess)
            stale.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    // A file that is gone by now or may not be removed is not counted and stops nothing.
    for (const std::string& name : stale)
        if (::unlink((slash == std::string::npos ? name : folder + name).c_str()) == 0)
            ++removed;
    return removed;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---------------------------------------------------------------- replacing a file

FileOps::~FileOps() = default;

int FileOps::Create(const std::string& path)
{
    // The umask takes its bits off 0666; a file that replaces none keeps what is left.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool FileOps::Write(int fd, const char* data, size_t size) { return WriteAll(fd, data, size); }

bool FileOps::Sync(int fd) { return ::fsync(fd) == 0; }

bool FileOps::Close(int fd) { return ::close(fd) == 0; }

bool FileOps::Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool FileOps::ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group) == 0; }

namespace {

// Made at first use, as is the hook below, so a call during static initialization finds them
// ready.
std::mutex& FileLogMutex()
{
    static std::mutex mutex;
    return mutex;
}

FileLogHook& FileLogReceiver()
{
    static FileLogHook hook;
    return hook;
}

void FileLog(const std::string& line)
{
    // The hook is copied under the lock and called outside it: a receiver may then call
    // SetFileLogHook or cause another log line without a deadlock.
    FileLogHook hook;
    {
        std::lock_guard<std::mutex> lock(FileLogMutex());
        hook = FileLogReceiver();
    }
    if (hook)
        hook(line);
    else
        std::cerr << "nalo: " << line << std::endl;
}

// Gives the new file the old one's owner and group, or the group alone where
// the system refuses the owner (a user may give a file only to himself, and
// to a group he belongs to). Before the mode: a change of owner clears the
// set-user and set-group bits.
void KeepOwner(int fd, const struct stat& old, const std::string& path, FileOps& ops)
{
    if (ops.ChangeOwner(fd, old.st_uid, old.st_gid))
        return;
    // Kept as text now, because the second attempt may overwrite errno.
    const std::string owner = std::strerror(errno);
    if (ops.ChangeOwner(fd, static_cast<uid_t>(-1), old.st_gid)) {
        FileLog("The file " + path + " keeps its group " + std::to_string(old.st_gid)
                + " but could not be given back its owner " + std::to_string(old.st_uid) + " (" + owner + ").");
        return;
    }
    FileLog("The file " + path + " could not be given back its owner " + std::to_string(old.st_uid) + " nor its group "
            + std::to_string(old.st_gid) + " (" + std::strerror(errno) + ").");
}

}  // namespace

// A line under way may still reach the former hook after this returns, since FileLog calls its own
// copy. What that hook uses must live on long enough.
void SetFileLogHook(FileLogHook hook)
{
    std::lock_guard<std::mutex> lock(FileLogMutex());
    FileLogReceiver() = std::move(hook);
}

int ReplaceFile(const std::string& path, const FileContentWriter& write, std::string& error, FileOps* ops)
{
    FileOps plain;
    if (ops == nullptr)
        ops = &plain;
    std::string native = ToNativePath(path);
    if (native.empty() || native.back() == '/') {
        error = "No file name given.";
        return 1;
    }
    const std::string failure = "The file " + path + " cannot be written (";
    native = FollowLinks(native);
    // A file that cannot be opened for writing is not replaced either.
    if (WriteProtected(native)) {
        // No system call has failed at this point, so errno is set by hand to give the message of
        // a refused open.
        errno = EACCES;
        error = failure + StepFailed("open") + ").";
        return 1;
    }

    // A temporary file in the same folder, so the rename replaces the old
    // file in one step and a failure before it leaves that file alone.
    std::string temp;
    int fd = -1;
    // A name can be taken by a leftover of an earlier process with the same pid; the counter then
    // gives the next. Other errors would only repeat, so they end the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TemporaryName(native, replaceCounter++);
        fd = ops->Create(temp);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = failure + StepFailed("create") + ").";
        return 1;
    }
    // A file that is replaced keeps its owner, group and permissions, the
    // latter from the start, so its content is never open to more readers.
    struct stat old;
    // Asked before the rename, while the path still names the old file.
    const bool replacing = ::stat(native.c_str(), &old) == 0;
    if (replacing) {
        KeepOwner(fd, old, path, *ops);
        ::fchmod(fd, old.st_mode & 07777);
    }

    bool written = false;
    try {
        written = write(fd, *ops);
    } catch (...) {
        // The descriptor and the temporary file belong to this function, so both are released
        // before the exception goes on.
        ops->Close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // A write by a user whom the system does not let keep them takes the
    // set-user and set-group bits off: they go on again after it.
    if (written && replacing)
        ::fchmod(fd, old.st_mode & 07777);
    // Holds the first failure, and only an empty reason lets the rename happen. Content that did
    // not reach the disk therefore never takes the old file's place.
    std::string reason;
    if (!written)
        reason = StepFailed("write");
    else if (!ops->Sync(fd))
        reason = StepFailed("flush");
    // Close stands first in the condition, so it runs after a failed write or flush too.
    if (!ops->Close(fd) && reason.empty())
        reason = StepFailed("close");
    if (reason.empty() && !ops->Rename(temp, native))
        reason = StepFailed("rename");
    if (!reason.empty()) {
        ::unlink(temp.c_str());
        error = failure + reason + "); the previous file is unchanged.";
        return 1;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOfPath(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is in place by now, so a folder that can't be opened or flushed does not turn
    // the result into a failure.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // What replacements killed half-way left beside the file.
    RemoveLeftoverTemporaries(native);
    return 0;
}

int ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& error, FileOps* ops)
{
    return ReplaceFile(
        path, [&bytes](int fd, FileOps& steps) { return steps.Write(fd, bytes.data(), bytes.size()); }, error, ops);
}

}  // namespace platform
