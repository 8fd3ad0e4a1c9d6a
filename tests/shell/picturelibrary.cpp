// The shell's window tests take their pictures from the copies built into
// the program.
#include <gtest/gtest.h>

#include <string>

#include "core/imagelib.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace {

class PictureLibrary : public ::testing::Environment {
public:
    void SetUp() override
    {
        ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::BuiltinOnly);
    }
    void TearDown() override { ImageLib::Destroy(); }
};
const auto* const kPictures = ::testing::AddGlobalTestEnvironment(new PictureLibrary);

}  // namespace
