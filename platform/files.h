// File access by the program's single-byte (ISO-8859-1) path texts.
#pragma once

#include <string>

namespace platform {

// The path of an existing file or directory that the given path names,
// accepting "\" as a separator and letter case that differs from the names
// on disk (ISO-8859-1 letters); an exact match is preferred. Empty when
// nothing matches. The result is in the program's text encoding.
std::string ResolvePath(const std::string& path);
// Reads the whole file that ResolvePath finds. false when there is none or
// it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// The path in the file system's encoding (UTF-8) and back.
std::string ToNativePath(const std::string& path);
std::string FromNativePath(const std::string& native);

}  // namespace platform
