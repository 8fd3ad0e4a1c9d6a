// Writing a file whole or not at all: the new text goes into a temporary
// file in the same folder, which is flushed to disk and then renamed over the
// file, so a failure at any step leaves the old file as it was.
#pragma once

#include <string>

#include "framework/zuxmlproject.h"

// Writes the text to tempPath (a stale file of that name is removed first),
// syncs and closes it and renames it to path; every step is checked. Paths
// are program texts (ISO-8859-1). 0 written; 1 with error set, the
// temporary file removed and the file at path untouched. The steps go
// through ops when given (tests make single steps fail).
int ReplaceFileText(const std::string& path, const std::string& tempPath, const std::string& text, std::string& error,
                    ZuXMLProject::FileOps* ops = nullptr);

// The folder part of a path ("." when it has none).
std::string FolderOfPath(const std::string& path);
