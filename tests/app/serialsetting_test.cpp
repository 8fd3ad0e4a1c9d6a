// The script that gives a serial port name a device in the user's settings
// (what `NALO_DEVSIM=1 ./run.sh` does for the simulator's pseudo-terminal):
// the program reads the entry at start-up, and the rest of the settings
// stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/portlist.h"
#include "platform/settingsstore.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

int SetPort(const fs::path& file, const std::string& name, const std::string& path)
{
    const std::string command = "'" + (kSource / "scripts/serialport_setting.sh").string() + "' '" + file.string()
        + "' '" + name + "' '" + path + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPortSettingTest, TheEntryReachesThePortMapAndTheOtherSettingsStay)
{
    TempDir temp("nalo-serial");
    struct Case {
        const char* name;
        const char* before;  // the settings file, null: none yet
    } cases[] = {
        {"no settings yet", nullptr},
        {"other sections", "[NaloSettings]\nLanguage=de\n\n[WindowLayout]\nMainFrame_W=900\n"},
        {"an old entry", "[SerialPorts]\nCOM3=/dev/zero\nCOM20=/dev/gone\n\n[NaloSettings]\nLanguage=de\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp.Path() / "config" / c.name / "Nalo.ini";
        if (c.before) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << c.before;
        }
        ASSERT_EQ(SetPort(file, "COM20", "/dev/null"), 0);
        platform::IniSettingsStore store(file.string());
        SerialPortMap ports;
        EXPECT_GE(ports.LoadSettings(store), 1);
        EXPECT_EQ(ports.DevicePath(20), "/dev/null");
        std::string language;
        if (c.before && std::string(c.before).find("Language=de") != std::string::npos) {
            EXPECT_TRUE(store.ReadString("NaloSettings", "Language", language));
            EXPECT_EQ(language, "de");
        }
        if (std::string(c.name) == "an old entry") {
            EXPECT_EQ(ports.DevicePath(3), "/dev/zero");
        }
    }
    // A name outside COM1 .. COM24 is refused and writes nothing.
    const fs::path file = temp.Path() / "refused.ini";
    for (const char* bad : {"COM0", "COM25", "LPT1", "com3"}) {
        EXPECT_EQ(SetPort(file, bad, "/dev/null"), 2) << bad;
    }
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
