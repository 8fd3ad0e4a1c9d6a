// The resource library over a temporary program directory and the copies
// built into the program (resources/builtin).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/imagelib.h"
#include "platform/builtin.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The built-in picture that resources/builtin carries for this purpose: a
// single transparent pixel.
const char kBuiltinPicture[] = "Blank.png";

class ImageLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path();
        base_ = dir_.string() + "/";
    }
    void TearDown() override { ImageLib::Destroy(); }
    void Write(const std::string& rel, const std::string& bytes)
    {
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A 2x2 picture on disk, told apart from the 1x1 built-in copy by size.
    void WritePicture(const std::string& rel)
    {
        fs::create_directories((dir_ / rel).parent_path());
        Picture p(2, 2, QImage::Format_ARGB32);
        p.fill(Qt::red);
        ASSERT_TRUE(p.save(QString::fromStdString((dir_ / rel).string()), "PNG"));
    }
    static std::string BuiltinXmlName()
    {
        for (const std::string& n : platform::BuiltinNames()) {
            std::string ext = n.size() > 4 ? n.substr(n.size() - 4) : n;
            if (ext != ".png" && ext != ".PNG" && ext != ".ini" && ext != ".INI")
                return n;
        }
        return {};
    }

    TempDir temp_{"nalo-imagelib"};
    fs::path dir_;
    std::string base_;
};

TEST_F(ImageLibTest, PictureSourcesFollowTheMode)
{
    struct Case {
        int mode;
        bool file;  // a file of that name lies in the program directory
        int width;  // 2 file, 1 built-in, 0 nothing
    } cases[] = {
        {0, true, 1},  {0, false, 1}, {1, true, 1},  {1, false, 1}, {2, true, 2},
        {2, false, 1}, {3, true, 2},  {3, false, 0}, {4, true, 0},  {-1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.file ? " with file" : " without file"));
        fs::remove(dir_ / kBuiltinPicture);
        if (c.file)
            WritePicture(kBuiltinPicture);
        ASSERT_EQ(ImageLib::Create(base_, c.mode), 0);
        Picture p = ImageLib::GetImage(kBuiltinPicture);
        EXPECT_EQ(p.isNull() ? 0 : p.width(), c.width);
        ImageLib::Destroy();
    }
}

TEST_F(ImageLibTest, NamesMatchWithoutRegardToCaseAndSeparator)
{
    WritePicture("Pictures/Logo.png");
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    // Built-in copies by any case; files by any case and with "\".
    EXPECT_EQ(ImageLib::GetImage("BLANK.PNG").width(), 1);
    EXPECT_EQ(ImageLib::GetImage("blank.png").width(), 1);
    EXPECT_EQ(ImageLib::GetImage("pictures\\LOGO.PNG").width(), 2);
    EXPECT_EQ(ImageLib::GetImage("Pictures/logo.png").width(), 2);
    // Two spellings are two cache entries for the same source: both stay.
    WritePicture("Blank.png");
    EXPECT_EQ(ImageLib::GetImage("BLANK.PNG").width(), 1);
    EXPECT_EQ(ImageLib::GetImage("Blank.png").width(), 2);
}

TEST_F(ImageLibTest, MissingPicturesAreRetriedAndPicturesOutliveTheLibrary)
{
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    EXPECT_TRUE(ImageLib::GetImage("").isNull());
    EXPECT_TRUE(ImageLib::GetImage("Later.png").isNull());
    WritePicture("Later.png");
    Picture later = ImageLib::GetImage("Later.png");
    EXPECT_EQ(later.width(), 2);
    // A picture handed out shares its data; it stays usable after Destroy.
    ASSERT_EQ(ImageLib::Destroy(), 0);
    EXPECT_EQ(later.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(ImageLib::Destroy(), 1);
}

// A picture's copy at twice the size, for a screen of twice the pixels: the
// picture of the name with "@2x" before the extension, exactly twice the
// size, handed out with a device pixel ratio of 2.
TEST_F(ImageLibTest, ThePicturesCopyAtTwiceTheSizeComesByItsNameAndOnlyWhenItFits)
{
    const auto write = [this](const std::string& rel, int size) {
        Picture p(size, size, QImage::Format_ARGB32);
        p.fill(Qt::blue);
        ASSERT_TRUE(p.save(QString::fromStdString((dir_ / rel).string()), "PNG"));
    };
    write("Logo.png", 2);
    write("Logo@2x.png", 4);
    write("Odd.png", 2);
    write("Odd@2x.png", 3);
    write("Late.png", 2);
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    EXPECT_EQ(ImageLib::TwiceName("Wiring.png"), "Wiring@2x.png");
    EXPECT_EQ(ImageLib::TwiceName("Logo"), "Logo@2x");

    const Picture logo = ImageLib::GetImage("Logo.png");
    const Picture twice = ImageLib::GetTwice(logo);
    ASSERT_EQ(twice.size(), QSize(4, 4));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(2, 2));
    EXPECT_EQ(ImageLib::GetTwice(Picture(logo)).size(), QSize(4, 4));  // a copy of the picture is the picture
    // The built-in copies, by any spelling of the name.
    EXPECT_EQ(ImageLib::GetTwice(ImageLib::GetImage("fieldbad.png")).size(), QSize(32, 32));

    EXPECT_TRUE(ImageLib::GetTwice(ImageLib::GetImage("Odd.png")).isNull()) << "not twice the size";
    EXPECT_TRUE(ImageLib::GetTwice(Picture()).isNull());

    // A copy registered after the picture was asked for is found then.
    const Picture late = ImageLib::GetImage("Late.png");
    EXPECT_TRUE(ImageLib::GetTwice(late).isNull());
    Picture four(4, 4, QImage::Format_ARGB32);
    four.fill(Qt::green);
    ImageLib::AddImage(four, "Late@2x.png");
    EXPECT_EQ(ImageLib::GetTwice(late).size(), QSize(4, 4));

    // A picture made from one of the library's has no copy of its own until
    // it is given one of the right size.
    Picture made = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    made.setPixelColor(0, 0, Qt::red);
    EXPECT_TRUE(ImageLib::GetTwice(made).isNull());
    ImageLib::AddTwice(made, Picture(3, 3, QImage::Format_ARGB32));
    EXPECT_TRUE(ImageLib::GetTwice(made).isNull());
    ImageLib::AddTwice(made, four);
    EXPECT_EQ(ImageLib::GetTwice(made).pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(ImageLibTest, FourThreadsAskingForOnePictureGetOneDecode)
{
    WritePicture("Shared.png");
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    std::vector<Picture> got(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&got, i] { got[i] = ImageLib::GetImage("Shared.png"); });
    for (auto& t : threads)
        t.join();
    // A second decode would give a picture with its own data.
    std::set<qint64> keys;
    for (const Picture& p : got) {
        ASSERT_FALSE(p.isNull());
        keys.insert(p.cacheKey());
    }
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(ImageLibTest, AddImageKeepsTheFirstRegistration)
{
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    Picture first(3, 3, QImage::Format_ARGB32), second(4, 4, QImage::Format_ARGB32);
    first.fill(Qt::blue);
    second.fill(Qt::green);
    EXPECT_EQ(ImageLib::AddImage(first, "Mem"), "Mem");
    ImageLib::AddImage(second, "Mem");
    EXPECT_EQ(ImageLib::GetImage("Mem").width(), 3);

    std::string name = ImageLib::AddImage(second, "");
    char expected[32];
    snprintf(expected, sizeof expected, "MEM:%llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(second.constBits())));
    EXPECT_EQ(name, expected);
    EXPECT_EQ(ImageLib::GetImage(name).width(), 4);
}

TEST_F(ImageLibTest, CreateTwiceKeepsTheFirstInstance)
{
    EXPECT_EQ(ImageLib::Create(base_, ImageLib::BuiltinOnly), 0);
    EXPECT_EQ(ImageLib::Create("/nowhere/", ImageLib::FileOnly), 1);
    EXPECT_EQ(ImageLib::GetBaseDir(), base_);
    WritePicture(kBuiltinPicture);
    EXPECT_EQ(ImageLib::GetImage(kBuiltinPicture).width(), 1);  // still built-in only
}

TEST_F(ImageLibTest, TextSourcesAreRecordedOnce)
{
    const std::string builtin = BuiltinXmlName();
    if (builtin.empty())
        GTEST_SKIP() << "the program carries no built-in XML text";
    std::string bytes;
    ASSERT_TRUE(platform::ReadBuiltin("XML", builtin, bytes));
    bytes = bytes.substr(0, bytes.find('\0'));

    struct Case {
        int mode;
        bool file;
        const char* expect;  // "file", "builtin" or "" (nothing)
    } cases[] = {
        {0, true, "builtin"}, {1, true, "builtin"}, {2, true, "file"}, {2, false, "builtin"},
        {3, true, "file"},    {3, false, ""},       {9, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.file ? " with file" : " without file"));
        fs::remove(dir_ / builtin);
        if (c.file)
            Write(builtin, "<File/>\n");
        ASSERT_EQ(ImageLib::Create(base_, c.mode), 0);
        EXPECT_EQ(ImageLib::GetSource(builtin), "NOT FOUND");
        std::string text = ImageLib::GetXmlText(builtin);
        std::string expect = c.expect;
        if (expect == "file") {
            EXPECT_EQ(text, "<File/>\r\n\r\n");
            EXPECT_EQ(ImageLib::GetSource(builtin), base_ + builtin);
        } else if (expect == "builtin") {
            EXPECT_EQ(text, bytes);
            EXPECT_EQ(ImageLib::GetSource(builtin), "INTERN");
        } else {
            EXPECT_EQ(text, "");
            EXPECT_EQ(ImageLib::GetSource(builtin), "NOT FOUND");
        }
        ImageLib::Destroy();
    }
}

TEST_F(ImageLibTest, TextsAreReadAnewButTheFirstSourceStays)
{
    const std::string builtin = BuiltinXmlName();
    if (builtin.empty())
        GTEST_SKIP() << "the program carries no built-in XML text";
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    EXPECT_NE(ImageLib::GetXmlText(builtin), "");
    Write(builtin, "<New/>");
    EXPECT_EQ(ImageLib::GetXmlText(builtin), "<New/>\r\n");
    EXPECT_EQ(ImageLib::GetSource(builtin), "INTERN");
}

TEST_F(ImageLibTest, SettingsTextComesOnlyFromTheProgramDirectory)
{
    ASSERT_EQ(ImageLib::Create(base_, ImageLib::FileThenBuiltin), 0);
    EXPECT_EQ(ImageLib::GetIniText("nalo.ini"), "");
    EXPECT_EQ(ImageLib::GetSource("nalo.ini"), "NOT FOUND");
    Write("NALO.INI", "[Bundle]\r\nBundleNameShort=Nalo\r\n");
    EXPECT_EQ(ImageLib::GetIniText("nalo.ini"), "[Bundle]\r\nBundleNameShort=Nalo\r\n\r\n");
    EXPECT_EQ(ImageLib::GetSource("nalo.ini"), base_ + "NALO.INI");
}

TEST_F(ImageLibTest, TextFilesComeBackWithCrLfLineEnds)
{
    struct Case {
        std::string file, text;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\n", "a\r\n\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n\r\n"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n\r\n"},
        {"\n", "\r\n\r\n"},
        {"x\ry\n", "x\ry\r\n\r\n"},                                              // a lone CR stays
        {std::string(5000, 'L') + "\nz", std::string(5000, 'L') + "\r\nz\r\n"},  // long lines whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 20));
        Write("t.txt", c.file);
        std::string text = "old";
        ASSERT_TRUE(ImageLib::ReadTextFile(base_ + "t.txt", text));
        EXPECT_EQ(text, c.text);
    }
    std::string untouched = "old";
    EXPECT_FALSE(ImageLib::ReadTextFile(base_ + "missing.txt", untouched));
    EXPECT_EQ(untouched, "old");
}

}  // namespace
