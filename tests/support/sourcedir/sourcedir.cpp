#include "tests/support/sourcedir/sourcedir.h"

#include <cstdlib>
#include <string>

namespace nalotest {

// The source folder may be reached by another path, as a link to it whose
// name holds a space and a letter beyond ASCII (NALO_TEST_SOURCE_DIR).
const char* SourceDir()
{
    static const std::string path = [] {
        const char* other = std::getenv("NALO_TEST_SOURCE_DIR");
        return other != nullptr && *other != '\0' ? std::string(other) : std::string(NALO_SOURCE_DIR_PATH);
    }();
    return path.c_str();
}

}  // namespace nalotest
