#include "tests/support/sourcedir/sourcedir.h"

namespace nalotest {

const char* SourceDir() { return NALO_SOURCE_DIR_PATH; }

}  // namespace nalotest
