// The project's install step into a prefix given at install time: every
// file lands below that prefix, the command on the path leads to the
// installed program, and the desktop entry starts that program and passes
// the desktop's validator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/buildpaths.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Below(const fs::path& path, const fs::path& root)
{
    const std::string p = fs::weakly_canonical(path).string();
    const std::string r = fs::weakly_canonical(root).string() + "/";
    return p.rfind(r, 0) == 0;
}

TEST(InstallTest, AnInstallIntoAPrefixGivenThenStaysInsideItAndNamesTheInstalledProgram)
{
    TempDir temp("nalo-install");
    const fs::path prefix = temp.Path() / "prefix";
    const fs::path log = temp.Path() / "install.log";
    const std::string command = std::string("env -u DESTDIR '") + NALO_CMAKE + "' --install '" + NALO_BUILD_DIR
        + "' --prefix '" + prefix.string() + "' >'" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << Read(log);

    // Every path the install step reports lies below the prefix.
    std::istringstream lines(Read(log));
    int reported = 0;
    for (std::string line; std::getline(lines, line);) {
        for (const char* tag : {"-- Installing: ", "-- Up-to-date: "}) {
            if (line.rfind(tag, 0) != 0)
                continue;
            ++reported;
            EXPECT_TRUE(Below(line.substr(std::string(tag).size()), prefix)) << line;
        }
    }
    EXPECT_GT(reported, 5) << Read(log);

    // The command leads to the installed program, inside the prefix.
    const fs::path command_link = prefix / "bin" / "nalo";
    ASSERT_TRUE(fs::is_symlink(command_link));
    const fs::path target = fs::read_symlink(command_link);
    EXPECT_TRUE(Below(target, prefix)) << target;
    EXPECT_TRUE(fs::is_regular_file(command_link)) << "the link leads nowhere: " << target;
    EXPECT_TRUE(fs::is_regular_file(fs::path(target).parent_path() / "nalo.ini"));
    // The documents lie beside it, where the Help menu's links lead.
    for (const char* document : {"NALO2-Manual-de.pdf", "ZuXML-Tutorial-en.pdf", "ZuXML-Reference-Manual-en.pdf"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(target).parent_path() / "Documentation" / document)) << document;

    // The menu entry starts that command.
    const std::string entry = Read(prefix / "share" / "applications" / "nalo.desktop");
    EXPECT_NE(entry.find("\nExec=" + command_link.string() + " %f\n"), std::string::npos) << entry;
    for (const char* other : {"@NALO", "/usr/local"})
        EXPECT_EQ(entry.find(other), std::string::npos) << entry;

    // The desktop's own validator (desktop-file-utils), where it is
    // installed, finds neither an error nor a hint in the entry.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        const fs::path report = temp.Path() / "validate.log";
        const std::string validate = "desktop-file-validate '" + (prefix / "share/applications/nalo.desktop").string()
            + "' >'" + report.string() + "' 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << Read(report);
        EXPECT_EQ(Read(report), "") << entry;
    }
}

}  // namespace
