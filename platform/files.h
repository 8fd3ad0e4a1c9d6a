// File access by the program's single-byte (ISO-8859-1) path texts.
#pragma once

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
// Reads the whole file that ResolvePath finds. false when there is none or
// it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Writes all of data to the descriptor, again after an interruption; false
// with errno set when a write fails or writes nothing (ENOSPC then).
bool WriteAll(int fd, const char* data, size_t size);
// Writes bytes to a temporary file in the folder of path, flushes it to
// disk and renames it over path, so that the file holds either its old
// content or all of the new.  false with reason set (the step and the
// system's message) when a step fails; the old file is then left as it was
// and the temporary file removed.  The steps of ReplacingFile below apply.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& reason);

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
// The name of the n-th temporary file beside the file: "NAME.~PID-N".
std::string TemporaryName(const std::string& native, unsigned n);
// Removes the temporary files beside the file ("NAME.~PID-N") that a process
// which no longer runs left behind (a save killed half-way); those of
// running processes stay.  The number removed.
int RemoveLeftoverTemporaries(const std::string& native);
// The path in the file system's encoding (UTF-8) and back.
std::string ToNativePath(const std::string& path);
std::string FromNativePath(const std::string& native);
// The path in the file system's encoding as the program's single-byte text;
// false, text untouched, when it holds a character outside ISO-8859-1 (or
// bytes that are no UTF-8): such a path cannot be named inside.
bool NativePathToText(const std::string& native, std::string& text);

}  // namespace platform
