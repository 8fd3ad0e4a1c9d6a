#pragma once

// The source folder of the checkout the tests were built from, as the disk
// names it (UTF-8; platform::FromNativePath gives the program's path text),
// no trailing slash: NALO_SOURCE_DIR, used as std::string(NALO_SOURCE_DIR)
// or fs::path(NALO_SOURCE_DIR). NALO_TEST_SOURCE_DIR in the environment
// names another way to it.
namespace nalotest {
const char* SourceDir();
}

#define NALO_SOURCE_DIR (::nalotest::SourceDir())
