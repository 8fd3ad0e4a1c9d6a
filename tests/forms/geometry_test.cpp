// Row and group-header geometry, with a fake text measure.
#include <gtest/gtest.h>

#include <string>

#include "forms/rowgeometry.h"
#include "framework/formdef.h"
#include "framework/formitem.h"

namespace {

using namespace formgeometry;

// Builds an item from the four fields the width and height rules are tested with. The defaults
// leave columns unset (0), MaxLength at 8192 and one line, so a case states just what it changes.
FormItem Item(int type, int columns = 0, int maxLength = 8192, int lines = 1)
{
    FormItem item;
    item.Type = type;
    item.Columns = columns;
    item.MaxLength = maxLength;
    item.Lines = lines;
    return item;
}

TEST(RowGeometry, WidthsByColumnsThenMaxLengthThenType)
{
    // The string cases sit on both sides of each step: 10 and 29 columns give 100 and 200, 30 and
    // 49 give 300, 50 and 69 give 400, 70 gives 500. With 0 columns MaxLength takes over, so 8
    // gives 70 and 64 gives 400, while 8192 leaves the choice to the type.
    struct Case {
        int type, columns, maxLength, width;
    };
    const Case cases[] = {
        {FormItem::TypeString, 0, 8192, 300},  {FormItem::TypeNumber, 0, 8192, 200},
        {FormItem::TypeString, 20, 8192, 200}, {FormItem::TypeString, 0, 8, 70},
        {FormItem::TypeString, 9, 100, 70},  // Columns before MaxLength
        {FormItem::TypeString, 10, 8192, 100}, {FormItem::TypeString, 29, 8192, 200},
        {FormItem::TypeString, 30, 8192, 300}, {FormItem::TypeString, 49, 8192, 300},
        {FormItem::TypeString, 50, 8192, 400}, {FormItem::TypeString, 69, 8192, 400},
        {FormItem::TypeString, 70, 8192, 500}, {FormItem::TypePassword, 0, 64, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemWidth(Item(c.type, c.columns, c.maxLength)), c.width)
            << "type " << c.type << " columns " << c.columns << " max " << c.maxLength;
}

TEST(RowGeometry, HeightsByTypeAndLines)
{
    // A text row is 22 per line plus 6: four lines give 4 * 22 + 6 = 94, and line counts of 0 or
    // -2 count as one. Password and date rows keep their height whatever Lines says. The 40 passed
    // to each call shows up in the shape row alone, as 40 + 6 = 46.
    struct Case {
        int type, lines;
        bool hidden;
        int height;
    };
    const Case cases[] = {
        {FormItem::TypeString, 1, false, 28},    {FormItem::TypeString, 4, false, 94},
        {FormItem::TypePassword, 1, false, 56},  {FormItem::TypePassword, 3, false, 56},
        {FormItem::TypeDateTime, 1, false, 350}, {FormItem::TypeDateTime, 2, false, 350},
        {FormItem::TypeShape, 1, false, 46},     {FormItem::TypeString, 1, true, 0},
        {FormItem::TypeCheck, 2, false, 50},     {FormItem::TypeText, 0, false, 28},
        {FormItem::TypeText, -2, false, 28},     {FormItem::TypeText, 3, false, 72},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowHeight(Item(c.type, 0, 8192, c.lines), c.hidden, 40), c.height) << "type " << c.type;
    // The item's own flag is enough to drop the row to 0, even with the hidden argument false.
    FormItem invisible = Item(FormItem::TypeString);
    invisible.Invisible = true;
    EXPECT_EQ(RowHeight(invisible, false, 0), 0);
}

TEST(RowGeometry, PlacedRowAndTheWidthItNeeds)
{
    FormItem item = Item(FormItem::TypeString);
    // Heights feed the rectangles, which are then moved down by 40. The row height of 28 includes
    // a gap of 6, so each part is 22 high, from 40 to 62.
    const RowRects placed = PlaceRowRects(ComputeRowRects(item, RowHeight(item, false, 0), 0), 40);
    EXPECT_EQ(placed.label, (Rect{10, 40, 216, 62}));
    EXPECT_EQ(placed.item, (Rect{222, 40, 522, 62}));
    EXPECT_EQ(placed.state, (Rect{528, 40, 550, 62}));
    EXPECT_EQ(NeededWidth(placed, true, true), 566);  // 228 + 300 + 22 + 16
    // Without the state field both its 22 and the gap of 6 before it go: 222 + 300 + 16 = 538.
    EXPECT_EQ(NeededWidth(placed, true, false), 538);

    // A selection reserves its open list; a hidden one nothing.
    FormItem selection = Item(FormItem::TypeSelection);
    EXPECT_EQ(ComputeRowRects(selection, 28, 0).item, (Rect{0, 0, 200, 300}));
    EXPECT_EQ(ComputeRowRects(selection, 0, 0).item, (Rect{0, 0, 200, 0}));
    EXPECT_EQ(ComputeRowRects(Item(FormItem::TypeDateTime), 350, 0).item, (Rect{0, 0, 640, 344}));
    EXPECT_EQ(ComputeRowRects(Item(FormItem::TypeShape), 46, 120).label, (Rect{4, 0, 210, 40}));
    EXPECT_EQ(ComputeRowRects(Item(FormItem::TypeString, 0, 8192, 4), 94, 0).item, (Rect{0, 0, 300, 88}));
}

class FakeMeasure : public HelpMeasureIf {
public:
    // Returns the height the test set, whatever the text, so the expected sums don't depend on
    // fonts. Fractions pass through as they are, which leaves the rounding to HeaderHeight.
    double HelpTextHeight(const std::string& text) override
    {
        measured = text;
        return height;
    }
    double height = 0;
    std::string measured;
};

TEST(RowGeometry, GroupHeaderHeights)
{
    // A picture asks for its height plus 20, the texts for their own sum, and the larger wins:
    // help of 14 gives 44 + 14 - 11 = 47, which beats 20 + 20 but loses to 60 + 20 = 80.
    struct Case {
        bool header;
        const char* name;
        const char* help;
        double helpHeight;
        int picture;
        int height;
    };
    const Case cases[] = {
        {false, "Title", "Help", 40, 48, 10},  // Header "none"
        {true, "", "", 0, 0, 10},
        {true, "Title", "", 0, 0, 34},
        {true, "", "", 0, 48, 68},
        {true, "Title", "One line", 11.9, 0, 44},      // h - 1 not above 10
        {true, "Title", "Two\r\nlines", 26.7, 0, 59},  // 44 + 26 - 11
        {true, "Title", "Help", 14, 60, 80},           // the picture is taller
        {true, "Title", "Help", 14, 20, 47},           // the texts are taller
    };
    for (const Case& c : cases) {
        FormGroup group;
        group.Header = c.header;
        FakeMeasure measure;
        measure.height = c.helpHeight;
        EXPECT_EQ(HeaderHeight(group, c.name, c.help, measure, c.picture), c.height) << c.name << "/" << c.help;
    }
}

}  // namespace
