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
// and the temporary file removed.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& reason);
// The path in the file system's encoding (UTF-8) and back.
std::string ToNativePath(const std::string& path);
std::string FromNativePath(const std::string& native);
// The path in the file system's encoding as the program's single-byte text;
// false, text untouched, when it holds a character outside ISO-8859-1 (or
// bytes that are no UTF-8): such a path cannot be named inside.
bool NativePathToText(const std::string& native, std::string& text);

}  // namespace platform
