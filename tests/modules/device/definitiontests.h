// Shared by the tests of the definition libraries: a program directory of
// fixture files in front of the built-in copies, the forms the libraries
// fill, and a record of the lines logged.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "framework/formdef.h"
#include "framework/modulemanager.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace deftest {

inline bool& Created()
{
    static bool created = false;
    return created;
}

// One program directory per test program: fixture files written there are
// found before the built-in copies; every other name falls back to them.
inline const std::string& ProgramDir()
{
    static std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nalo-defs-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        EXPECT_NE(made, nullptr);
        std::string path = std::string(buffer.data()) + "/";
        ImageLib::Create(path, ImageLib::FileThenBuiltin);
        Created() = true;
        return path;
    }();
    return dir;
}

// Writes a fixture file into the program directory; returns its name.
inline std::string WriteFixture(const std::string& name, const std::string& text)
{
    std::ofstream out(ProgramDir() + name, std::ios::binary | std::ios::trunc);
    out << text;
    return name;
}

// Names the built-in copies; the program directory must exist first.
inline std::string Shipped(const std::string& name)
{
    ProgramDir();
    return name;
}

// A form with these item ids, the first the key, the one named visualKey
// (if any) the visual key.
inline FormDef MakeForm(const std::string& id, std::initializer_list<const char*> items,
                        const std::string& visualKey = std::string())
{
    FormGroup group;
    bool first = true;
    for (const char* itemId : items) {
        FormItem item;
        item.Id = itemId;
        item.Key = first;
        item.VisualKey = visualKey == itemId;
        group.Items.push_back(item);
        first = false;
    }
    FormDef form;
    form.Id = id;
    form.AddGroup(group);
    return form;
}

// The variable module's "VariableType" form.
inline FormDef VariableTypeForm()
{
    return MakeForm("VariableType", {"VariableTypeId",         "VariableTypeDevice",     "VariableTypeDeviceType",
                                     "VariableTypeName",       "VariableTypeGroup",      "VariableTypeType",
                                     "VariableTypeSubType",    "VariableTypePath",       "VariableTypeClass",
                                     "VariableTypeAccess",     "VariableTypeFirstIndex", "VariableTypeLastIndex",
                                     "VariableTypeFirstValue", "VariableTypeLastValue",  "VariableTypeZeroIsClosed",
                                     "VariableTypeAutoCreate", "VariableTypeSimpleType", "VariableTypeSimpleTypeList",
                                     "VariableTypeIndexType",  "VariableTypeBit",        "VariableTypeExp",
                                     "VariableTypeFormats"});
}

// The device settings module's "Product" form.
inline FormDef ProductForm()
{
    return MakeForm("Product",
                    {"ProductId", "ProductName", "ProductNetType", "ProductInterfaceDesc", "ProductCOMPortCount",
                     "ProductIOPorts", "ProductPath", "ProductExtension"},
                    "ProductName");
}

// Records the lines logged while it lives.
class LogRecorder {
public:
    LogRecorder()
    {
        ModuleManagerThread::SetLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~LogRecorder() { ModuleManagerThread::SetLogHook({}); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Every test runs under a watchdog of its own: nothing here waits on
// another thread, so a test that takes minutes is a fault, while the whole
// program's dozens of tests may take that long on a loaded machine.
class WatchedTests : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        m_watchdog
            = std::make_unique<TestWatchdog>(std::string(test.test_suite_name()) + "." + test.name(), kTestWatchdog);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_watchdog.reset(); }

private:
    std::unique_ptr<TestWatchdog> m_watchdog;
};
inline const bool watchedTests = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchedTests);
    return true;
}();

// The program directory the tests made goes at the end of the run.
class CleanRun : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (Created()) {
            std::filesystem::remove_all(ProgramDir());
            ImageLib::Destroy();
        }
    }
};
inline ::testing::Environment* const cleanRun = ::testing::AddGlobalTestEnvironment(new CleanRun);

}  // namespace deftest
