/*
 * Derives the program directory from the /proc/self/exe link unless a replacement is set; one
 * mutex guards that replacement for reading and writing.
 */
#include "platform/programdir.h"

#include <unistd.h>

#include <mutex>

#include "platform/files.h"

namespace platform {
namespace {

std::mutex dirMutex;
std::string overrideDir;

std::string ExecutableDirectory()
{
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./";
    // readlink writes no terminator, so its count sets the length; "/opt/x/prog" then becomes
    // "/opt/x/" before FromNativePath gets it.
    buf.resize(static_cast<size_t>(n));
    size_t slash = buf.rfind('/');
    return FromNativePath(slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1));
}

}  // namespace

std::string ProgramDirectory()
{
    std::lock_guard<std::mutex> lock(dirMutex);
    if (!overrideDir.empty())
        return overrideDir;
    return ExecutableDirectory();
}

void SetProgramDirectory(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(dirMutex);
    overrideDir = dir;
    if (!overrideDir.empty() && overrideDir.back() != '/')
        overrideDir += '/';
}

}  // namespace platform
