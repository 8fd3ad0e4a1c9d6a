// The project's install step into a prefix given at install time: every
// file lands below that prefix, the command on the path leads to the
// installed program, and the desktop entry starts that program, names the
// program's icon, installed in the desktop's sizes, and passes the
// desktop's validator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/buildpaths.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The width (at 16) or height (at 20) a PNG's header gives.
int PngSide(const std::string& bytes, size_t at)
{
    int side = 0;
    for (size_t i = at; i < at + 4; ++i)
        side = side * 256 + static_cast<unsigned char>(bytes[i]);
    return side;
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

    // The icon it names is installed in every size a desktop asks for, a
    // picture of that size each, and is the program's own (not a module's
    // picture).
    const size_t iconLine = entry.find("\nIcon=");
    ASSERT_NE(iconLine, std::string::npos) << entry;
    const std::string icon = entry.substr(iconLine + 6, entry.find('\n', iconLine + 1) - iconLine - 6);
    ASSERT_FALSE(icon.empty()) << entry;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file = prefix / "share/icons/hicolor" / folder / "apps" / (icon + ".png");
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::is_regular_file(file));
        const std::string bytes = Read(file);
        ASSERT_GT(bytes.size(), 24u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(PngSide(bytes, 16), size);
        EXPECT_EQ(PngSide(bytes, 20), size);
        EXPECT_NE(bytes, Read(fs::path(NALO_SOURCE_DIR) / "resources/builtin/shell/Project.png"));
    }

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
