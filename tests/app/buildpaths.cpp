#include "tests/app/buildpaths.h"

namespace nalotest {

const char* ProgramPath() { return NALO_PROGRAM_PATH; }

const char* DevsimPath() { return NALO_DEVSIM_PATH; }

const char* MakePdfPath() { return NALO_MAKEPDF_PATH; }

const char* BuildDir() { return NALO_BUILD_DIR_PATH; }

const char* CMakePath() { return NALO_CMAKE_PATH; }

}  // namespace nalotest
