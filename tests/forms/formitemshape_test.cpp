// The shape and text items: the picture chosen by the value, values that
// are no plain file name, the row's size and caption, and the text's lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "forms/formitemlabel.h"
#include "forms/formitemshape.h"
#include "forms/formitemtext.h"
#include "tests/forms/itemtest_util.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using itemtest::OneGroup;

constexpr QRgb kRed = 0xFFD01010;
constexpr QRgb kGreen = 0xFF10A010;
constexpr QRgb kGrey = 0xFF808080;

// "ShapeTestLamp.png" sizes the row; the value picks "ShapeTestLampOn.png"
// or "ShapeTestLampOff.png".
void AddLampPictures()
{
    itemtest::UseBuiltinPictures();
    ImageLib::AddImage(shelltest::Solid(30, 20, kGrey), "ShapeTestLamp.png");
    ImageLib::AddImage(shelltest::Solid(30, 20, kRed), "ShapeTestLampOn.png");
    ImageLib::AddImage(shelltest::Solid(30, 20, kGreen), "ShapeTestLampOff.png");
    ImageLib::AddImage(shelltest::Solid(30, 20, kRed), "ShapeTest.png");
}

FormItemShape& Shape(const HostedForm& f, const std::string& id)
{
    return *dynamic_cast<FormItemShape*>(f.Row(id).Windows().at(0));
}

TEST(ShapeItem, TheValueChoosesThePictureAndTheRowFitsThePlainOne)
{
    TestWatchdog dog("shape pattern");
    AddLampPictures();
    HostedForm f(OneGroup("<FormItem Id='Lamp' Name='State' Type='Shape' Image='ShapeTestLamp*.png' Align='Right'/>"
                          "<FormItem Id='Logo' Type='Shape' Image='ShapeTest.png'/>"));
    FormItemShape& lamp = Shape(f, "Lamp");
    EXPECT_EQ(f.Row("Lamp").Height(), 20 + formgeometry::VerticalGap);
    EXPECT_EQ(lamp.size(), QSize(30, 20));
    EXPECT_EQ(lamp.property("controlId").toInt(), -1);
    // The caption keeps no colon.
    EXPECT_EQ(f.Row("Lamp").Label()->Caption(), "State");
    EXPECT_EQ(f.Row("Lamp").State(), nullptr);

    struct Case {
        const char* value;
        QRgb shown;  // 0: white only
    };
    const Case cases[] = {
        {"On", kRed},
        {"Off", kGreen},
        {"", kGrey},           // the name without the "*"
        {"Dim", 0xFFFFFFFFu},  // no such picture
        // Values that would reach outside the picture folder name none.
        {"/../ShapeTestLampOn", 0xFFFFFFFFu},
        {"..", 0xFFFFFFFFu},
        {"x/On", 0xFFFFFFFFu},
        {"x\\On", 0xFFFFFFFFu},
        {"On", kRed},  // and a good value again
    };
    for (const Case& c : cases) {
        f.Row("Lamp").SetText(c.value);
        Flush();
        EXPECT_EQ(f.Row("Lamp").GetText(true), c.value);  // the value itself is kept
        EXPECT_EQ(PixelAt(Snapshot(lamp), 15, 10), c.shown) << c.value;
    }
    EXPECT_EQ(PixelAt(Snapshot(Shape(f, "Logo")), 15, 10), kRed);
}

// What the item shows on a screen at a scale factor of 2: its copy at twice
// the size, pixel for pixel, in the same place; without a copy, or with one
// of another size, the picture itself, scaled up.
TEST(ShapeItem, AScreenOfTwiceThePixelsShowsTheCopyDrawnAtTwiceTheSize)
{
    TestWatchdog dog("shape at twice the size");
    itemtest::UseBuiltinPictures();
    // The copy: columns of two colours, one device pixel wide each, which no
    // scaling of the grey picture gives.
    QImage stripes(60, 40, QImage::Format_ARGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? kRed : kGreen);
    ImageLib::AddImage(shelltest::Solid(30, 20, kGrey), "ShapeTestSharp.png");
    ImageLib::AddImage(stripes, "ShapeTestSharp@2x.png");
    ImageLib::AddImage(shelltest::Solid(30, 20, kGrey), "ShapeTestMisfit.png");
    ImageLib::AddImage(stripes.copy(0, 0, 50, 40), "ShapeTestMisfit@2x.png");
    ImageLib::AddImage(shelltest::Solid(30, 20, kGrey), "ShapeTestOnce.png");
    HostedForm f(OneGroup("<FormItem Id='Sharp' Type='Shape' Image='ShapeTestSharp.png'/>"
                          "<FormItem Id='Misfit' Type='Shape' Image='ShapeTestMisfit.png'/>"
                          "<FormItem Id='Once' Type='Shape' Image='ShapeTestOnce.png'/>"));
    EXPECT_EQ(ImageLib::TwiceName("Wiring.png"), "Wiring@2x.png");
    EXPECT_EQ(ImageLib::TwiceName("Logo"), "Logo@2x");
    struct Case {
        const char* id;
        qreal ratio;
        QRgb left, right;  // two neighbouring device pixels
    };
    const Case cases[] = {
        {"Sharp", 2.0, kGreen, kRed},  // the copy, pixel for pixel
        {"Sharp", 1.0, kGrey, kGrey},  // a plain screen: the picture
        {"Misfit", 2.0, kGrey, kGrey},
        {"Once", 2.0, kGrey, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.ratio));
        FormItemShape& shape = Shape(f, c.id);
        EXPECT_EQ(shape.size(), QSize(30, 20));  // the row keeps the picture's size
        const QImage shown = SnapshotAt(shape, c.ratio);
        EXPECT_EQ(shown.pixel(10, 10), c.left);
        EXPECT_EQ(shown.pixel(11, 10), c.right);
    }
}

TEST(ShapeItem, TheCaptionTakesTheItemsAlignment)
{
    TestWatchdog dog("shape caption");
    AddLampPictures();
    // Where the caption's ink begins, for each Align.
    auto firstInk = [](const char* align) {
        HostedForm f(OneGroup(std::string("<FormItem Id='S' Name='Lamp' Type='Shape' Image='ShapeTest.png' Align='")
                              + align + "'/>"));
        const QImage image = Snapshot(*static_cast<QWidget*>(f.Row("S").Label()));
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
            }
        }
        return -1;
    };
    const int left = firstInk("Left");
    const int centre = firstInk("Center");
    const int right = firstInk("Right");
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 5);
    EXPECT_GT(centre, left + 40);
    EXPECT_GT(right, centre + 40);
}

// Every "*" leaves the name of the picture that sizes the row; the value
// takes the place of the first one only.
TEST(ShapeItem, ThePlainPictureLosesEveryStar)
{
    TestWatchdog dog("shape stars");
    AddLampPictures();
    ImageLib::AddImage(shelltest::Solid(30, 20, kGreen), "ShapeTestOnLamp*.png");
    HostedForm f(OneGroup("<FormItem Id='S' Type='Shape' Image='ShapeTest*Lamp*.png'/>"));
    FormItemShape& shape = Shape(f, "S");
    EXPECT_EQ(shape.PictureWidth(), 30);
    EXPECT_EQ(f.Row("S").Height(), 20 + formgeometry::VerticalGap);
    f.Row("S").SetText("On");
    Flush();
    EXPECT_EQ(PixelAt(Snapshot(shape), 15, 10), kGreen);
}

TEST(ShapeItem, AShapeWithoutPictureHasNoWidth)
{
    TestWatchdog dog("shape without picture");
    itemtest::UseBuiltinPictures();
    HostedForm f(OneGroup("<FormItem Id='S' Type='Shape' Image='NoSuchPicture*.png'/>"));
    EXPECT_EQ(f.Row("S").Height(), formgeometry::VerticalGap);
    EXPECT_EQ(Shape(f, "S").width(), 0);
}

// Rows of the picture that hold dark pixels, as bands [first, last]; the
// texts below have no ascenders or descenders, so each line is one band.
std::vector<std::pair<int, int>> InkBands(const QImage& image, int& firstColumn)
{
    std::vector<std::pair<int, int>> bands;
    firstColumn = image.width();
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ink = true;
                firstColumn = std::min(firstColumn, x);
            }
        }
        if (!ink)
            continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

// The width of the ink within a band of rows.
int InkWidth(const QImage& image, const std::pair<int, int>& band)
{
    int last = -1;
    for (int y = band.first; y <= band.second; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                last = std::max(last, x);
        }
    }
    return last + 1;
}

TEST(TextItem, ShowsEveryLineCentredAndCutsWhatDoesNotFit)
{
    TestWatchdog dog("text item");
    struct Case {
        const char* what;
        const char* name;
        int lines;
        size_t bands;  // 0: fewer than the text has, the last one cut
        size_t shown;  // the lines laid out; 0: not checked
    };
    const Case cases[] = {
        {"two short lines", "mmm nnn\\nnnn mmm", 3, 2, 2},
        // A long line wraps at words within the item's width.
        {"one long line wraps", "mmmm nnnn mmmm nnnn mmmm nnnn mmmm nnnn mmmm nnnn mmmm nnnn mmmm nnnn", 3, 2, 2},
        // Six lines in the room of fewer: the last one shown ends in "...".
        {"more lines than room", "mm\\nmm\\nmm\\nmm\\nmm\\nmm", 2, 0, 0},
        // An empty line takes one line, no more.
        {"a blank line", "mm\\n\\nmm", 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostedForm f(OneGroup(std::string("<FormItem Id='T' Type='Text' Columns='70' Lines='") + std::to_string(c.lines)
                              + "' Name='" + c.name + "'/>"));
        auto* text = dynamic_cast<FormItemText*>(f.Row("T").Windows().at(0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(f.Row("T").Label(), nullptr);
        EXPECT_NE(f.Row("T").State(), nullptr);
        EXPECT_EQ(f.Row("T").GetText(false), text->NameText("\n"));  // the value is the name text
        if (c.shown != 0) {
            EXPECT_EQ(text->ShownLines().size(), c.shown);
        }
        int firstColumn = 0;
        const QImage image = Snapshot(*text);
        const auto bands = InkBands(image, firstColumn);
        if (c.bands == 0) {
            ASSERT_GT(bands.size(), 1u);
            ASSERT_LT(bands.size(), 6u);
            EXPECT_GT(InkWidth(image, bands.back()), InkWidth(image, bands.front()) + 5);
        } else {
            ASSERT_EQ(bands.size(), c.bands);
        }
        EXPECT_LT(firstColumn, 4);  // left-aligned
        // Vertically centred: as much room above the first line's body as
        // below the last's, within the font's own ascent and descent.
        EXPECT_NEAR(bands.front().first, image.height() - 1 - bands.back().second, 5);
    }
}

}  // namespace
