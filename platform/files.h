// File access by the program's single-byte (ISO-8859-1) path texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The path of an existing file or directory that the given path names,
// accepting "\" as a separator and letter case that differs from the names
// on disk (ISO-8859-1 letters); an exact match is preferred. Empty when
// nothing matches. The result is in the program's text encoding.
std::string ResolvePath(const std::string& path);

// Whether two texts are the same but for the case of their ISO-8859-1
// letters (a-z, and the accented letters of 0xC0-0xDE and 0xE0-0xFE).
bool SameIgnoringCase(const std::string& a, const std::string& b);
// What a read of a file found.
enum class FileRead {
    Read,        // the bytes are the file's
    Missing,     // no file of that name
    NotAFile,    // a folder, a fifo, a device or a socket: nothing was read
    Unreadable,  // it may not be read, or reading failed
    TooLarge,    // there is no memory for it
};
// Reads the regular file that ResolvePath finds, at most as many bytes as it
// held when it was opened (a file that grows meanwhile is read to that size).
// Anything but a regular file is refused before it is opened, so that no
// read waits for a writer (a fifo) or goes on without end (a device). bytes
// is changed only when the file was read.
FileRead ReadRegularFile(const std::string& path, std::string& bytes);
// The same, true when the file was read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Writes all of data to the descriptor, again after an interruption; false
// with errno set when a write fails or writes nothing (ENOSPC then).
bool WriteAll(int fd, const char* data, size_t size);
// The file steps of a replacement; tests make single steps fail.
class FileOps {
public:
    virtual ~FileOps();
    // A new file (O_EXCL), -1 with errno set when it cannot be made.
    virtual int Create(const std::string& path);
    // All bytes written; false with errno set otherwise.
    virtual bool Write(int fd, const char* data, size_t size);
    virtual bool Sync(int fd);
    virtual bool Close(int fd);
    virtual bool Rename(const std::string& from, const std::string& to);
    // The owner and group of the new file (fchown; -1 leaves one as it is);
    // false with errno set when the system refuses.
    virtual bool ChangeOwner(int fd, uid_t owner, gid_t group);
};

// Receives what a replacement could not keep of the old file (its owner,
// its group): a line for the program's log. Process-wide; an empty function
// restores the default, the standard error stream.
using FileLogHook = std::function<void(const std::string&)>;
void SetFileLogHook(FileLogHook hook);

// Puts the new content into the temporary file's descriptor through the
// steps: true when all of it is written, false with errno set.
using FileContentWriter = std::function<bool(int fd, FileOps& ops)>;

// Replaces the file at path (program text) whole or not at all: the content
// goes into a temporary file beside it, which is flushed to disk and renamed
// over it; then the folder is flushed. The steps, in order:
// - target: a symbolic link is followed (FollowLinks), so the file it names
//   is replaced and the link stays;
// - refuse: a write-protected file (WriteProtected) is refused, nothing is
//   renamed over it;
// - temporary: TemporaryName beside the target, made exclusively (a name
//   that exists already: the next one), with the old file's owner and group
//   and then its permissions; where the system refuses the owner, the group
//   alone, and where it refuses that too the file is the saving user's; what
//   is not kept goes to the log (SetFileLogHook), the save goes on;
// - write, the permissions again (a user's write clears the set-user and
//   set-group bits), flush, close, rename;
// - tidy: RemoveLeftoverTemporaries.
// 0 replaced; 1 with error "The file PATH cannot be written (STEP: MESSAGE)."
// (after the temporary file was made: "...; the previous file is
// unchanged."), the temporary file removed and the old file as it was. An
// exception of write passes on once the temporary file is removed. The steps
// go through ops when given.
int ReplaceFile(const std::string& path, const FileContentWriter& write, std::string& error, FileOps* ops = nullptr);
// The same with the bytes as content.
int ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& error, FileOps* ops = nullptr);

// The steps around a file replaced through a renamed temporary file; the
// paths are native.
//
// The file that is written: a symbolic link is followed (again while the
// target is a link), so that the file it points to is replaced and the
// link stays.  A chain of more than 40 links, or a link that cannot be
// read, leaves the path as it is.
std::string FollowLinks(const std::string& native);
// Whether an existing file at the path is write-protected: for a user whom
// the modes bind, when the system refuses to open it for writing; for the
// super-user, whom they do not bind, when none of its write bits is set (a
// file made read-only stays so).  No file there: false.
bool WriteProtected(const std::string& native);
bool WriteProtectedByMode(unsigned mode, bool superUser, bool writableForUser);
// This machine's name as temporary files carry it: the host name, at most 64
// characters, each but a letter, digit, ".", "_" or "-" made "_" ("unnamed"
// when the system gives none).
std::string MachineName();
// The name of the n-th temporary file of this process beside the file:
// "NAME.~HOST-PID-N", HOST the MachineName, so that a folder that several
// machines share tells whose a temporary file is.
std::string TemporaryName(const std::string& native, unsigned n);
// What the system answers when asked whether a process of this machine runs
// (kill with no signal): it runs, there is no such process, or it runs but
// belongs to a user whom this process may not signal.
enum class ProcessAnswer { Runs, NoSuchProcess, NotPermitted };
using ProcessProbe = std::function<ProcessAnswer(long pid)>;
ProcessAnswer AskWhetherProcessRuns(long pid);
// Removes the temporary files beside the file ("NAME.~HOST-PID-N") that a
// process of this machine which no longer runs left behind (a save killed
// half-way): only those whose process the probe (AskWhetherProcessRuns when
// empty) answers NoSuchProcess. Those of this very process stay (another of
// its saves may be under way), and so do those of other machines (whose
// processes this machine cannot see) and any without a machine's name.  The
// number removed.
int RemoveLeftoverTemporaries(const std::string& native, const ProcessProbe& probe = {});
// The folder part of a path ("." when it has none, "/" for the root's).
std::string FolderOfPath(const std::string& path);
// The path in the file system's encoding (UTF-8) and back.
std::string ToNativePath(const std::string& path);
std::string FromNativePath(const std::string& native);
// The path in the file system's encoding as the program's single-byte text;
// false, text untouched, when it holds a character outside ISO-8859-1 (or
// bytes that are no UTF-8): such a path cannot be named inside.
bool NativePathToText(const std::string& native, std::string& text);

}  // namespace platform
