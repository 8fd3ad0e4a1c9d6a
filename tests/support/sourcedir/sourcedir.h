#pragma once

// The source folder of the checkout the tests were built from, as text
// (no trailing slash): NALO_SOURCE_DIR, used as std::string(NALO_SOURCE_DIR)
// or fs::path(NALO_SOURCE_DIR).
namespace nalotest {
const char* SourceDir();
}

#define NALO_SOURCE_DIR (::nalotest::SourceDir())
