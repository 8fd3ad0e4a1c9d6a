#include <gtest/gtest.h>

#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"

namespace {

// The windows take their pictures and texts from the copies built into the
// program.
class BuiltinResources : public ::testing::Environment {
public:
    void SetUp() override
    {
        ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::BuiltinOnly);
        MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
    }
    void TearDown() override { ImageLib::Destroy(); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new BuiltinResources);

}  // namespace
