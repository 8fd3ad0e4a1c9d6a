#pragma once

// Where the build put the programs the tests of the application start, as
// text. Known to one compile unit only (buildpaths.cpp), so that no other
// compile line carries the build folder's absolute path.
namespace nalotest {
const char* ProgramPath();
const char* DevsimPath();
const char* MakePdfPath();
const char* BuildDir();
const char* CMakePath();
}  // namespace nalotest

#define NALO_PROGRAM (::nalotest::ProgramPath())
#define NALO_DEVSIM (::nalotest::DevsimPath())
#define NALO_MAKEPDF (::nalotest::MakePdfPath())
#define NALO_BUILD_DIR (::nalotest::BuildDir())
#define NALO_CMAKE (::nalotest::CMakePath())
