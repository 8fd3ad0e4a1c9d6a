// Every picture the shipped bundle names is found the way the program looks
// it up (the program directory first, then the built-in copies, names
// without regard to case) and has the size of the place that draws it: a
// missing picture leaves an empty place in a task pane, a form or the module
// switch bar, a picture of the wrong size pushes the rows apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "platform/builtin.h"
#include "platform/files.h"
#include "tests/support/hangguard.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

// One picture name in the bundle text.
struct NamedPicture {
    std::string element;    // "TaskItem", "FormGroup", ...
    std::string attribute;  // "Image", "Background", ...
    std::string type;       // the element's Type attribute, if any
    std::string name;       // as written, a "*" included
    int line = 0;
};

bool IsPictureAttribute(const std::string& attribute, const std::string& value)
{
    static const std::regex extension(R"(\.(png|bmp|ico|jpg|jpeg|gif)$)", std::regex::icase);
    return attribute == "Image" || attribute == "Background" || std::regex_search(value, extension);
}

// Every attribute of the text that names a picture; placeholders of the
// settings file ("%%...%%") are filled in at run time and left out.
std::vector<NamedPicture> PicturesNamedIn(const std::string& text)
{
    static const std::regex element(R"(<([A-Za-z]+)\b([^>]*)>)");
    static const std::regex attribute(R"delim(\b([A-Za-z]+)="([^"]*)")delim");
    std::vector<NamedPicture> out;
    for (auto e = std::sregex_iterator(text.begin(), text.end(), element); e != std::sregex_iterator(); ++e) {
        const std::string attributes = (*e)[2];
        std::map<std::string, std::string> values;
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a)
            values[(*a)[1]] = (*a)[2];
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + e->position(), '\n'));
        for (const auto& [key, value] : values) {
            if (!IsPictureAttribute(key, value) || value.empty() || value.find("%%") != std::string::npos)
                continue;
            out.push_back({(*e)[1], key, values.count("Type") ? values["Type"] : "", value, line});
        }
    }
    return out;
}

// The name looked up first: a "*" (replaced by a suffix at run time) left
// out, as the form windows preload it.
std::string PlainName(std::string name)
{
    std::erase(name, '*');
    return name;
}

std::string Place(const NamedPicture& p)
{
    return "bundle.xml:" + std::to_string(p.line) + " " + p.element + " " + p.attribute + "=\"" + p.name + "\"";
}

// The picture library as the program creates it, over the files that are
// copied next to the program.
class ShippedPicturesTest : public ::testing::Test {
protected:
    // Decoding every shipped picture takes seconds under the sanitizers,
    // and several times that on a loaded machine.
    static constexpr std::chrono::seconds kWatchdogLimit = kTestWatchdog;

    void SetUp() override
    {
        ASSERT_EQ(ImageLib::Create(platform::FromNativePath(NALO_SOURCE_DIR) + "/resources/programdir/",
                                   ImageLib::FileThenBuiltin),
                  0);
        bundle_ = ImageLib::GetXmlText("bundle.xml");
        ASSERT_FALSE(bundle_.empty());
    }
    void TearDown() override { ImageLib::Destroy(); }

    std::string bundle_;
};

TEST_F(ShippedPicturesTest, TheScanFindsEveryPictureAttributeAndTheLookupTellsAMissingOne)
{
    TestWatchdog dog("picture scan", kWatchdogLimit);
    const std::string text = "<BundleDef>\n"
                             " <TitleBar Logo=\"%%Title/TitleLogo%%\"/>\n"
                             " <ModuleSwitch Background=\"Welle.png\"/>\n"
                             " <ModuleDef ModuleId=\"1\" Class=\"X\" Image=\"PROJECT.PNG\">\n"
                             "  <TaskItem TaskId=\"A\" Type=\"Validate\" Image=\"NoSuchPicture.png\"/>\n"
                             "  <FormGroup Id=\"G\" Image=\"FormGroupConnection*.png\" Show=\"expanded\">\n"
                             "  <FormItem Id=\"S\" Type=\"Shape\" Image=\"Empty\"/>\n"
                             "</BundleDef>\n";
    const std::vector<NamedPicture> found = PicturesNamedIn(text);
    struct Expected {
        const char* element;
        const char* type;
        const char* name;
        int line;
        bool resolves;
    };
    const Expected expected[] = {
        {"ModuleSwitch", "", "Welle.png", 3, true},
        {"ModuleDef", "", "PROJECT.PNG", 4, true},  // the case of a name does not matter
        {"TaskItem", "Validate", "NoSuchPicture.png", 5, false},
        {"FormGroup", "", "FormGroupConnection*.png", 6, true},
        {"FormItem", "Shape", "Empty", 7, false},  // without ".png" no built-in picture is found
    };
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found[i].element, expected[i].element);
        EXPECT_EQ(found[i].type, expected[i].type);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].line, expected[i].line);
        EXPECT_EQ(!ImageLib::GetImage(PlainName(found[i].name)).isNull(), expected[i].resolves);
    }
}

TEST_F(ShippedPicturesTest, EveryPictureTheBundleNamesIsFoundAndHasTheSizeOfItsPlace)
{
    TestWatchdog dog("bundle pictures", kWatchdogLimit);
    // Sizes by the place that draws the picture in its own size: least and
    // largest width, least and largest height.
    struct Size {
        int minWidth, maxWidth, minHeight, maxHeight;
    };
    const std::map<std::string, Size> sizes = {
        {"TaskItem", {16, 24, 16, 16}},   // a task pane row: the icon and the gap to its text
        {"FormDef", {16, 24, 16, 16}},    // the form's task in the pane
        {"ModuleDef", {48, 48, 48, 48}},  // switch bar cell and title bar
        {"FormGroup", {1, 48, 1, 48}},    // beside the group's title and help
    };
    const std::vector<NamedPicture> named = PicturesNamedIn(bundle_);
    ASSERT_GT(named.size(), 50u);
    std::vector<std::string> missing;
    std::vector<std::string> misfit;
    for (const NamedPicture& p : named) {
        const Picture picture = ImageLib::GetImage(PlainName(p.name));
        if (picture.isNull()) {
            missing.push_back(Place(p));
            continue;
        }
        auto size = sizes.find(p.element);
        if (size == sizes.end())
            continue;
        const Size& s = size->second;
        const bool fits = picture.width() >= s.minWidth && picture.width() <= s.maxWidth
            && picture.height() >= s.minHeight && picture.height() <= s.maxHeight;
        if (!fits)
            misfit.push_back(Place(p) + " is " + std::to_string(picture.width()) + " x "
                             + std::to_string(picture.height()));
    }
    for (const std::string& m : missing)
        ADD_FAILURE() << m << ": no such picture in resources/programdir or resources/builtin";
    for (const std::string& m : misfit)
        ADD_FAILURE() << m << ", not the size of its place";
}

TEST_F(ShippedPicturesTest, EveryWiringPictureOfThePlcBusFormIsItsOwnAndFitsTheForm)
{
    TestWatchdog dog("wiring pictures", kWatchdogLimit);
    // The bus form's shape items of the PLC systems: each names the picture
    // of its own Id (never the empty placeholder), as wide as the form's
    // item column takes it, with its copy for a scale factor of 2.
    const std::regex item(R"delim(<FormItem Id="(PlcSchema[A-Za-z0-9]+)" Type="Shape" Image="([^"]+)")delim");
    int found = 0;
    for (auto m = std::sregex_iterator(bundle_.begin(), bundle_.end(), item); m != std::sregex_iterator(); ++m) {
        const std::string id = (*m)[1];
        const std::string name = (*m)[2];
        SCOPED_TRACE(id);
        ++found;
        EXPECT_EQ(name, id + ".png");
        const Picture picture = ImageLib::GetImage(name);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), 400);
        EXPECT_EQ(picture.height(), 160);
        const Picture twice = ImageLib::GetImage(id + "@2x.png");
        ASSERT_FALSE(twice.isNull());
        EXPECT_EQ(twice.size(), picture.size() * 2);
    }
    EXPECT_EQ(found, 5);
}

TEST_F(ShippedPicturesTest, EveryCopyOfAPictureForTwiceThePixelsIsTwiceItsSize)
{
    TestWatchdog dog("pictures at twice the size", kWatchdogLimit);
    // A screen at a scale factor of 2 shows "Name@2x.png" in the place of
    // Name.png only when it is exactly twice the picture's size: a copy of
    // another size, or without its picture, is a picture nobody sees.
    std::set<std::string> copies;
    for (const std::string& name : platform::BuiltinNames()) {
        const size_t at = name.find("@2x.");
        if (at == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        const std::string base = name.substr(0, at) + name.substr(at + 3);
        const Picture picture = ImageLib::GetImage(base);
        ASSERT_FALSE(picture.isNull()) << "a copy without its picture";
        EXPECT_EQ(ImageLib::GetImage(name).size(), picture.size() * 2);
        const Picture twice = ImageLib::GetTwice(picture);
        ASSERT_FALSE(twice.isNull()) << "the library does not hand the copy out";
        EXPECT_EQ(twice.deviceIndependentSize(), QSizeF(picture.size()));
        copies.insert(base);
    }
    // Every picture drawn by the picture scripts has its copy; only the icon
    // theme's full-colour icons (48 high: module, group header and
    // connection pictures), which the theme has in no larger size, and the
    // one-pixel placeholders have none.
    for (const std::string& name : platform::BuiltinNames()) {
        const Picture picture = ImageLib::GetImage(name);
        if (picture.isNull() || name.find("@2x.") != std::string::npos || copies.count(name))
            continue;
        const bool exempt = picture.height() == 48 || picture.size() == QSize(1, 1);
        EXPECT_TRUE(exempt) << name << " (" << picture.width() << " x " << picture.height()
                            << ") has no copy at twice the size";
    }
    EXPECT_TRUE(copies.count("StartLogo.png")) << "the start page's logo has no copy at twice the size";
}

TEST_F(ShippedPicturesTest, EveryConnectionKindHasTheGroupPictureItsSuffixNames)
{
    TestWatchdog dog("connection kind pictures", kWatchdogLimit);
    // The connections form gives its modem group the picture of the chosen
    // kind: the group's pattern with the kind's value in place of the "*".
    const std::regex kind(R"delim(<FormItem Id="ConnectionType"[^>]*>((?:.|\n)*?)</FormItem>)delim");
    const std::regex value(R"delim(<FormSelection Value="([^"]+)")delim");
    std::smatch item;
    ASSERT_TRUE(std::regex_search(bundle_, item, kind));
    const std::string choices = item[1];
    std::set<std::string> kinds;
    for (auto v = std::sregex_iterator(choices.begin(), choices.end(), value); v != std::sregex_iterator(); ++v)
        kinds.insert((*v)[1]);
    ASSERT_EQ(kinds.size(), 5u);
    ASSERT_NE(bundle_.find("Image=\"FormGroupConnection*.png\""), std::string::npos);
    for (const std::string& k : kinds) {
        const std::string name = "FormGroupConnection" + k + ".png";
        const Picture picture = ImageLib::GetImage(name);
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_LE(picture.height(), 48) << name;
    }
}

}  // namespace
