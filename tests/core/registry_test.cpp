// User settings over a temporary settings store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/consoledelaysif.h"
#include "core/mlstring.h"
#include "core/registry.h"
#include "platform/portlist.h"
#include "platform/settingsstore.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Records the calls in order instead of acting on them, so a test can compare the whole sequence
// at once.
class RecordingConsole : public ConsoleDelaysIf {
public:
    int SetOpenPortDelay(bool use, unsigned long ms) override
    {
        calls.push_back({"open", use, ms});
        return 0;
    }
    int SetRemoteConnectDelay(bool use, unsigned long ms) override
    {
        calls.push_back({"remote", use, ms});
        return 0;
    }
    struct Call {
        std::string which;
        bool use;
        unsigned long ms;
        // The defaulted comparison covers all three members and is what lets two vectors of calls
        // be compared.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path();
        store_ = std::make_unique<platform::IniSettingsStore>((dir_ / "user.ini").string());
        // Loading a Registry can change the process-wide language, so the old one is put back in
        // TearDown.
        savedLanguage_ = MLString::GetLanguage();
    }
    void TearDown() override
    {
        // The store is closed while its directory still exists; temp_ removes that only when the
        // fixture itself is destroyed.
        store_.reset();
        MLString::SetLanguage(savedLanguage_);
    }
    // A fresh store over the same file, as the next start of the program sees it.
    std::unique_ptr<platform::IniSettingsStore> Reopen()
    {
        // Without the flush the second store could read a file that lacks the latest writes.
        store_->Flush();
        return std::make_unique<platform::IniSettingsStore>((dir_ / "user.ini").string());
    }
    int Delay(Registry& r, const char* name)
    {
        // The start value lies outside the valid range of a delay, so a lookup that leaves it
        // untouched cannot pass for a real result.
        int v = -12345;
        EXPECT_TRUE(r.GetDelay(name, v));
        return v;
    }

    TempDir temp_{"nalo-registry"};
    fs::path dir_;
    std::unique_ptr<platform::IniSettingsStore> store_;
    std::string savedLanguage_;
};

// Looks at the values twice: as the constructor sets them, and after loading from a store that
// holds nothing.
TEST_F(RegistryTest, ConstructorValuesAndDefaultsOfAnEmptyStore)
{
    Registry r(*store_);
    EXPECT_EQ(r.GetString("Language"), "de");
    EXPECT_EQ(Delay(r, "OpenPortDelay"), 5000);
    EXPECT_EQ(Delay(r, "RemoteConnectDelay"), 3500);

    // Set to "de" on purpose, so that the switch to "en" by Load is visible.
    ASSERT_TRUE(MLString::SetLanguage("de"));
    ASSERT_TRUE(r.Load());
    EXPECT_EQ(r.GetInt("FirstStartup"), 1);
    EXPECT_EQ(r.GetInt("DontShowConnectDlg"), 1);
    EXPECT_EQ(r.GetString("Language"), "en");  // the constructor's "de" is replaced
    EXPECT_EQ(MLString::GetLanguage(), "en");
    EXPECT_EQ(Delay(r, "UseOpenPortDelay"), 1);
    EXPECT_EQ(Delay(r, "OpenPortDelay"), 5000);
    EXPECT_EQ(Delay(r, "UseRemoteConnectDelay"), 1);
    EXPECT_EQ(Delay(r, "RemoteConnectDelay"), 3500);
}

// A name is found only in its exact spelling and through the accessor of its own kind. A failed
// GetDelay leaves the output alone, the other getters give 0 or an empty string, and a mismatched
// setter changes nothing.
TEST_F(RegistryTest, NamesAreExactAndKindsDoNotMix)
{
    Registry r(*store_);
    int v = 77;
    EXPECT_FALSE(r.GetDelay("FirstStartup", v));
    EXPECT_FALSE(r.GetDelay("openportdelay", v));
    EXPECT_EQ(v, 77);
    EXPECT_EQ(r.GetInt("Language"), 0);
    EXPECT_EQ(r.GetInt("OpenPortDelay"), 0);
    EXPECT_EQ(r.GetString("FirstStartup"), "");
    r.SetInt("OpenPortDelay", 9);
    r.SetDelay("FirstStartup", 9);
    r.SetString("language", "xx");
    EXPECT_EQ(Delay(r, "OpenPortDelay"), 5000);
    EXPECT_EQ(r.GetInt("FirstStartup"), 1);
    EXPECT_EQ(r.GetString("Language"), "de");
}

TEST_F(RegistryTest, StoredValuesReadBack)
{
    // The rows probe both ends of the range: 0 and 60000 are accepted, while -1 and 60001 fall
    // back to the default of that name, 5000 or 3500.
    struct Case {
        const char* name;  // stored in "NaloSettings"
        const char* stored;
        int expect;  // as read by Load
    } cases[] = {
        {"OpenPortDelay", "1200", 1200},    {"OpenPortDelay", "0", 0},
        {"OpenPortDelay", "60000", 60000},  {"OpenPortDelay", "-1", 5000},  // out of range: the default
        {"OpenPortDelay", "60001", 5000},   {"OpenPortDelay", "2147483647", 5000},
        {"OpenPortDelay", "abc", 5000},  // unreadable: the default
        {"RemoteConnectDelay", "-1", 3500}, {"RemoteConnectDelay", "100", 100},
        {"UseOpenPortDelay", "0", 0},       {"UseRemoteConnectDelay", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        // Each row overwrites the previous value of its name in the same file, and only that name
        // is checked afterwards.
        store_->WriteString("NaloSettings", c.name, c.stored);
        auto store = Reopen();
        Registry r(*store);
        r.Load();
        EXPECT_EQ(Delay(r, c.name), c.expect);
    }
}

TEST_F(RegistryTest, SaveWritesEverythingAndFirstStartupAsZero)
{
    {
        Registry r(*store_);
        r.Load();
        r.SetInt("DontShowConnectDlg", 0);
        r.SetString("Language", "de");
        r.SetDelay("UseOpenPortDelay", 0);
        r.SetDelay("OpenPortDelay", 250);
        r.SetDelay("RemoteConnectDelay", 0);
        // A value out of range is dropped, not clamped: the delay stays at 0 here, and the next
        // line leaves 250 in place.
        r.SetDelay("RemoteConnectDelay", -1);  // out of range: ignored
        r.SetDelay("OpenPortDelay", 60001);    // likewise
        // The flag is still 1 in memory; the zero shows up only when the saved file is loaded
        // again.
        EXPECT_EQ(r.GetInt("FirstStartup"), 1);
        ASSERT_TRUE(r.Save());
    }
    auto store = Reopen();
    Registry r(*store);
    r.Load();
    EXPECT_EQ(r.GetInt("FirstStartup"), 0);
    EXPECT_EQ(r.GetInt("DontShowConnectDlg"), 0);
    EXPECT_EQ(r.GetString("Language"), "de");
    EXPECT_EQ(MLString::GetLanguage(), "de");
    EXPECT_EQ(Delay(r, "UseOpenPortDelay"), 0);
    EXPECT_EQ(Delay(r, "OpenPortDelay"), 250);
    EXPECT_EQ(Delay(r, "RemoteConnectDelay"), 0);
}

// A language the program cannot switch to must survive a load and a save, so the user's entry is
// not lost.
TEST_F(RegistryTest, UnknownLanguageIsKeptButNotMadeCurrent)
{
    store_->WriteString("NaloSettings", "Language", "fr");
    // Gives the current language a known value, which the failed switch must leave in place.
    ASSERT_TRUE(MLString::SetLanguage("de"));
    {
        auto store = Reopen();
        Registry r(*store);
        r.Load();
        EXPECT_EQ(r.GetString("Language"), "fr");
        EXPECT_EQ(MLString::GetLanguage(), "de");
        r.Save();
    }
    auto store = Reopen();
    std::string stored;
    ASSERT_TRUE(store->ReadString("NaloSettings", "Language", stored));
    EXPECT_EQ(stored, "fr");
}

TEST_F(RegistryTest, ApplyDelaysHandsBothPairsToTheConsole)
{
    Registry r(*store_);
    r.Load();
    r.SetDelay("OpenPortDelay", 0);
    r.SetDelay("UseRemoteConnectDelay", 0);
    RecordingConsole console;
    r.ApplyDelays(console);
    // Both pairs are passed on, the open port first. The remote delay of 3500 is handed over even
    // though its use is switched off.
    std::vector<RecordingConsole::Call> expect = {{"open", true, 0}, {"remote", false, 3500}};
    EXPECT_EQ(console.calls, expect);
}

}  // namespace

TEST_F(RegistryTest, LoadTakesTheUsersSerialPortAssignments)
{
    SerialPortMap& ports = SerialPortMap::Instance();
    // The port map is one object for the whole process, so it is cleared before the test and again
    // at the end.
    ports.ClearAssignments();
    store_->WriteString("SerialPorts", "COM7", "/dev/null");
    store_->WriteString("SerialPorts", "COM8", "/no/such/device");
    auto store = Reopen();
    Registry r(*store);
    r.Load();
    EXPECT_EQ(ports.DevicePath(7), "/dev/null");
    // The stored path for port 8 names no existing device and must not be taken over, whereas
    // /dev/null exists and is accepted for port 7.
    EXPECT_NE(ports.DevicePath(8), "/no/such/device");
    ports.ClearAssignments();
}
