// Projects the program did not write, opened by the real program: each file
// holds what a module's form cannot show (a PLC system the program does not
// know, control characters, unknown choices, names that repeat), is opened
// from the command line, every module is visited, and the project is saved
// under a new name. The saved file must hold every element of the original,
// with the attributes and the text it had, and no module may hold the user
// with a question nobody caused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/mainframe.h"
#include "tests/app/projectcorpus.h"
#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

class HostileProjectTest : public RealProgramTest, public ::testing::WithParamInterface<HostileFile> {
protected:
    HostileProjectTest() : RealProgramTest("hostile") { }

    void SaveAs(const fs::path& file)
    {
        ClickModule(kProjectModule);
        ASSERT_FALSE(HasFatalFailure()) << "the project module cannot be reached again";
        services_.nextPath = file.string();
        ClickTask("SaveProjectAs");
        ASSERT_TRUE(Pump([&] { return fs::exists(file) && fs::file_size(file) > 0; })) << file << Dump();
        ASSERT_TRUE(Pump([&] {
            return app_->Frame()->windowTitle().contains(QString::fromStdString(file.filename().string()));
        })) << Dump();
    }
};

// One program run per file, each within its own time.
TEST_P(HostileProjectTest, EveryElementOfAProjectSurvivesOpeningLookingAndSaving)
{
    TestWatchdog dog("hostile project");
    const HostileFile& hostile = GetParam();
    const fs::path original = dir_ / (std::string(hostile.name) + ".ZuXML");
    const fs::path saved = dir_ / (std::string(hostile.name) + "-saved.ZuXML");
    const std::string text = ProjectText(hostile.settings, hostile.advanced);
    std::ofstream(original, std::ios::binary) << text;
    services_.Forget();
    StartProgram({original.string()});
    ASSERT_TRUE(Pump([&] {
        return View().Title().Subtitle().ToString().find(original.filename().string()) != std::string::npos;
    })) << View().Title().Subtitle().ToString();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    VisitEveryModuleAndForm(hostile.name);
    if (HasFatalFailure())
        return;
    SaveAs(saved);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(services_.Boxes(), hostile.boxes) << Dump();
    for (const std::string& missing : MissingElements(text, ReadFile(saved)))
        ADD_FAILURE() << hostile.name << ": the saved project lost " << missing;
    EndProgram();
}

INSTANTIATE_TEST_SUITE_P(Files, HostileProjectTest, ::testing::ValuesIn(HostileFiles()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
