#include <string>

#include "core/imagelib.h"
#include "tests/shell/gui_test_main.h"

namespace {

// The windows take their pictures from the copies built into the program.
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

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
