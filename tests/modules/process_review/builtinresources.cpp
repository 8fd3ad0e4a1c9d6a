#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/settingsfile.h"

namespace {

// The windows take their pictures, texts and definition files from the
// copies built into the program; the texts' placeholders are filled from
// the shipped settings file, as the program fills them.
class BuiltinResources : public ::testing::Environment {
public:
    void SetUp() override
    {
        ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::BuiltinOnly);
        std::ifstream in(std::string(NALO_SOURCE_DIR) + "/resources/programdir/nalo.ini", std::ios::binary);
        const std::string ini{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const SettingsFile settings(ini);
        MLStringTable::LoadGlobal(settings.Substitute(ImageLib::GetXmlText("languages.xml")));
    }
    void TearDown() override { ImageLib::Destroy(); }
};
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new BuiltinResources);

}  // namespace
