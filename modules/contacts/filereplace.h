// Writing a file whole or not at all: the new text goes into a temporary
// file in the same folder, which is flushed to disk and then renamed over the
// file, so a failure at any step leaves the old file as it was.
#pragma once

#include <cstdint>
#include <string>

#include "framework/zuxmlproject.h"

// The clock of the wait for a folder's lock (tests replace it).
class FileReplaceClock {
public:
    virtual ~FileReplaceClock();
    // Milliseconds of a monotonic clock.
    virtual int64_t NowMs();
    virtual void SleepMs(int ms);
};

// How long a replacement waits for the folder's lock, and how often it asks.
constexpr int kFolderLockWaitMs = 5000;
constexpr int kFolderLockRetryMs = 50;

// Writes the text to tempPath (a stale file of that name is removed first),
// syncs and closes it and renames it to path; every step is checked. Paths
// are program texts (ISO-8859-1). 0 written; 1 with error set, the
// temporary file removed and the file at path untouched. The steps go
// through ops when given (tests make single steps fail).
//
// Writers of one folder take turns through a lock on the folder. When
// another holder keeps it for kFolderLockWaitMs (a program hung on its
// disk), the write goes on alone, through a temporary file of its own
// beside tempPath, and the log says so.
int ReplaceFileText(const std::string& path, const std::string& tempPath, const std::string& text, std::string& error,
                    ZuXMLProject::FileOps* ops = nullptr, FileReplaceClock* clock = nullptr);

// The folder part of a path ("." when it has none).
std::string FolderOfPath(const std::string& path);
