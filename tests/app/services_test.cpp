// The start-up wiring installs the process-wide hooks in order and takes
// them back in reverse.
#include "app/services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "framework/formitem.h"
#include "framework/moduleregistry.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"

namespace {

std::string Upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// A save whose file cannot keep its owner nor its group, as for a user who
// saves another's file in a folder of a group he is not in.
class NoOwnerOps : public platform::FileOps {
public:
    bool ChangeOwner(int, uid_t, gid_t) override
    {
        errno = EPERM;
        return false;
    }
};

// The number of log lines that a save of an existing file which keeps no
// owner adds.
size_t LinesOfASaveThatKeepsNoOwner(const TempDir& dir, const std::vector<std::string>& logged)
{
    std::string error;
    EXPECT_EQ(platform::ReplaceFileContents(dir / "shared.txt", "old", error), 0) << error;
    const size_t before = logged.size();
    NoOwnerOps ops;
    EXPECT_EQ(platform::ReplaceFileContents(dir / "shared.txt", "new", error, &ops), 0) << error;
    return logged.size() - before;
}

TEST(AppServicesTest, InstallsInOrderAndTakesBackInReverse)
{
    TempDir dir("nalo-services");
    std::vector<std::string> logged;
    ServiceHooks hooks;
    hooks.log = [&](const std::string& line) { logged.push_back(line); };
    hooks.messageBox = [](const ManagerMessageBox&) {};
    hooks.exit = [](int) {};
    hooks.defaultValue = &Upper;
    hooks.patternErrors = [](const PatternError&) {};
    {
        AppServices services;
        ASSERT_EQ(services.Start(hooks, dir.Path().string() + "/"), 0);
        EXPECT_EQ(services.Installed(),
                  (std::vector<std::string>{"message box", "log", "exit", "default value", "pattern errors",
                                            "module classes", "resources", "language table"}));
        EXPECT_EQ(GetDefaultValueHook(), &Upper);
        ModuleManagerThread::Log("one");
        EXPECT_EQ(logged, std::vector<std::string>{"one"});
        EXPECT_EQ(LinesOfASaveThatKeepsNoOwner(dir, logged), 1u) << "the file steps log there too";
        logged.resize(1);
        EXPECT_NE(ModuleClassFactory::Instance().Find("ProjectModule"), nullptr);
        EXPECT_EQ(ImageLib::Create(dir.Path().string() + "/", ImageLib::BuiltinOnly), 1) << "open already";

        services.Stop();
        EXPECT_TRUE(services.Installed().empty());
        EXPECT_EQ(GetDefaultValueHook(), nullptr);
        ModuleManagerThread::Log("two");  // to stderr: the hook is gone
        EXPECT_EQ(LinesOfASaveThatKeepsNoOwner(dir, logged), 0u);
        EXPECT_EQ(logged, std::vector<std::string>{"one"});
        EXPECT_EQ(ImageLib::Destroy(), 1) << "closed by Stop";

        ASSERT_EQ(services.Start(ServiceHooks{}, dir.Path().string() + "/"), 0);
        EXPECT_EQ(services.Installed(), (std::vector<std::string>{"module classes", "resources", "language table"}))
            << "empty hooks are left out";
    }
    EXPECT_EQ(ImageLib::Destroy(), 1) << "the destructor stops what is left";
}

}  // namespace
