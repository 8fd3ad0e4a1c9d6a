#include "tests/app/buildpaths.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace nalotest {
namespace {

// The build folder may be reached by another path, as a link to it whose
// name holds a space and a letter beyond ASCII (NALO_TEST_BUILD_DIR): the
// programs' paths then go through it too.
std::string Reached(const char* built)
{
    const char* other = std::getenv("NALO_TEST_BUILD_DIR");
    const size_t own = std::strlen(NALO_BUILD_DIR_PATH);
    if (other == nullptr || *other == '\0' || std::strncmp(built, NALO_BUILD_DIR_PATH, own) != 0)
        return built;
    return other + std::string(built + own);
}

}  // namespace

const char* ProgramPath()
{
    static const std::string path = Reached(NALO_PROGRAM_PATH);
    return path.c_str();
}

const char* DevsimPath()
{
    static const std::string path = Reached(NALO_DEVSIM_PATH);
    return path.c_str();
}

const char* MakePdfPath()
{
    static const std::string path = Reached(NALO_MAKEPDF_PATH);
    return path.c_str();
}

const char* BuildDir()
{
    static const std::string path = Reached(NALO_BUILD_DIR_PATH);
    return path.c_str();
}

const char* CMakePath() { return NALO_CMAKE_PATH; }

}  // namespace nalotest
