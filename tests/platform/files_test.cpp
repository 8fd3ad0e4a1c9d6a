// File lookup by the program's single-byte names, and the program directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/programdir.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path().string();
    }
    // native: the name on disk (UTF-8)
    void Touch(const std::string& native, const std::string& content)
    {
        fs::path p = fs::path(dir_) / native;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string Read(const std::string& rel)
    {
        std::string bytes;
        return platform::ReadFileBytes(dir_ + "/" + rel, bytes) ? bytes : "<none>";
    }
    TempDir temp_{"nalo-files"};
    std::string dir_;
};

TEST_F(FilesTest, NamesAreFoundWhateverTheCaseAndSeparator)
{
    Touch("Templates/Basic.ZuXLT", "basic");
    Touch("pair.txt", "lower");
    Touch("PAIR.TXT", "upper");
    Touch("\xC3\x84nderung.xml", "umlaut");  // "Ä" on disk in UTF-8
    struct Case {
        std::string name;  // program text (ISO-8859-1)
        std::string content;
    } cases[] = {
        {"Templates/Basic.ZuXLT", "basic"},
        {"templates\\basic.zuxlt", "basic"},
        {"TEMPLATES/BASIC.ZUXLT", "basic"},
        {"pair.txt", "lower"},  // an exact match is preferred
        {"PAIR.TXT", "upper"},
        {"\xC4nderung.xml", "umlaut"},  // "Ä" in ISO-8859-1
        {"\xE4nderung.XML", "umlaut"},  // "ä"
        {"Templates/Missing.ZuXLT", "<none>"},
        {"Nowhere/Basic.ZuXLT", "<none>"},
        {"Templates", "<none>"},  // a directory is no file
        {"", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name), c.content);
    }
    EXPECT_EQ(platform::ResolvePath(dir_ + "/templates\\BASIC.zuxlt"), dir_ + "/Templates/Basic.ZuXLT");
    EXPECT_EQ(platform::ResolvePath(dir_ + "/\xE4nderung.xml"), dir_ + "/\xC4nderung.xml");
}

TEST_F(FilesTest, WholeFilesAreRead)
{
    std::string big(300000, 'x');
    big += "\r\nend";
    Touch("big.txt", big);
    EXPECT_EQ(Read("big.txt"), big);
    Touch("empty.txt", "");
    EXPECT_EQ(Read("empty.txt"), "");
}

TEST_F(FilesTest, AReplacedFileIsTheOneALinkNamesAndAWriteProtectedOneStays)
{
    Touch("log.txt", "old");
    ASSERT_EQ(::symlink("log.txt", (dir_ + "/link.txt").c_str()), 0);
    std::string reason;
    ASSERT_EQ(platform::ReplaceFileContents(dir_ + "/link.txt", "new", reason), 0) << reason;
    EXPECT_EQ(Read("log.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ + "/link.txt"));
    // A link to itself is no file to follow: the path stays as it is.
    ASSERT_EQ(::symlink("loop.txt", (dir_ + "/loop.txt").c_str()), 0);
    EXPECT_EQ(platform::FollowLinks(dir_ + "/loop.txt"), dir_ + "/loop.txt");

    fs::permissions(dir_ + "/log.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(platform::ReplaceFileContents(dir_ + "/link.txt", "newer", reason), 1);
    EXPECT_NE(reason.find("open"), std::string::npos) << reason;
    EXPECT_EQ(Read("log.txt"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);
}

// Whom a file's mode binds: a user, as the system answers for that user;
// the super-user, whom the system lets write anything, by the write bits.
TEST(WriteProtectedTest, TheSuperUserIsHeldToTheWriteBits)
{
    struct Case {
        unsigned mode;
        bool superUser;
        bool writableForUser;
        bool isProtected;
    } cases[] = {
        {0444, true, true, true},   {0644, true, true, false},  {0464, true, true, false},  {0446, true, true, false},
        {0444, false, false, true}, {0644, false, false, true}, {0444, false, true, false}, {0644, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.superUser ? " super-user" : " user"));
        EXPECT_EQ(platform::WriteProtectedByMode(c.mode, c.superUser, c.writableForUser), c.isProtected);
    }
    EXPECT_FALSE(platform::WriteProtected("/nonexistent-folder/none.txt"));
}

// A path on disk (UTF-8) becomes single-byte text only when every
// character is one of ISO-8859-1; any other is refused, the text untouched.
TEST(NativePathTest, OnlyPathsWithinLatin1BecomeText)
{
    struct Case {
        std::string native;
        bool ok;
        std::string text;
    } cases[] = {
        {"/home/a/Plain.ZuXML", true, "/home/a/Plain.ZuXML"},
        {"/home/a/M\xC3\xBCller.ZuXML", true, "/home/a/M\xFCller.ZuXML"},  // "\u00fc"
        {"/home/\xC2\xA0/\xC3\xBF.ZuXML", true, "/home/\xA0/\xFF.ZuXML"},  // the ends of the set
        {"/home/a/\xE2\x82\xAC.ZuXML", false, ""},                         // "\u20ac"
        {"/home/\xE6\x97\xA5\xE6\x9C\xAC/p.ZuXML", false, ""},             // CJK
        {"/home/a/\xC4\x80.ZuXML", false, ""},                             // "\u0100"
        {"/home/a/\xF0\x9F\x98\x80.ZuXML", false, ""},                     // beyond the BMP
        {"/home/a/\xFC.ZuXML", false, ""},                                 // no UTF-8
        {"/home/a/\xC3", false, ""},                                       // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        std::string text = "untouched";
        EXPECT_EQ(platform::NativePathToText(c.native, text), c.ok);
        EXPECT_EQ(text, c.ok ? c.text : std::string("untouched"));
    }
}

TEST(ProgramDirectoryTest, IsTheExecutablesDirectoryUnlessSet)
{
    std::string own = platform::ProgramDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    EXPECT_TRUE(fs::exists(own + "platform_tests"));
    platform::SetProgramDirectory("/tmp/elsewhere");
    EXPECT_EQ(platform::ProgramDirectory(), "/tmp/elsewhere/");
    platform::SetProgramDirectory("");
    EXPECT_EQ(platform::ProgramDirectory(), own);
}

}  // namespace

TEST(SameIgnoringCase, TheCaseOfIso88591LettersDoesNotCount)
{
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"ZuXML", "zuxml", true},
        {"", "", true},
        {"\xC4rger", "\xE4RGER", true},  // Ä / ä
        {"stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         true},                   // ß has no capital of its own
        {"\xF7", "\xD7", false},  // the division and multiplication signs are no letters
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"[a]", "{A}", false},  // brackets and braces are no letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}
