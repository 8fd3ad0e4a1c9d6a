/*
 * Computes the sizes and places of form rows and group headers from item data alone. For a row the
 * steps build on each other: RowHeight feeds ComputeRowRects, PlaceRowRects moves the result to
 * its y, and NeededWidth reads the placed rectangles. HeaderHeight works independently of them.
 */
#include "forms/rowgeometry.h"

#include <algorithm>

#include "framework/formdef.h"
#include "framework/formitem.h"

namespace formgeometry {

int WidthClass(const FormItem& item)
{
    int n = 0;
    // Columns wins over MaxLength. The bounds below are exclusive: 9 gives class 0, 10 gives class
    // 1, and 25 gives class 2, which ItemWidth turns into 200 pixels.
    if (item.Columns != 0)
        n = item.Columns;
    else if (item.MaxLength != 8192)
        n = item.MaxLength;
    else
        return item.Type == FormItem::TypeString ? 3 : 2;
    if (n < 10)
        return 0;
    if (n < 20)
        return 1;
    if (n < 30)
        return 2;
    if (n < 50)
        return 3;
    if (n < 70)
        return 4;
    return 5;
}

int ItemWidth(const FormItem& item)
{
    static const int widths[] = {70, 100, 200, 300, 400, 500};
    return widths[WidthClass(item)];
}

int RowHeight(const FormItem& item, bool hidden, int shapeHeight)
{
    if (hidden || item.Invisible)
        return 0;
    switch (item.Type) {
    case FormItem::TypePassword:
        return 2 * LineHeight + 2 * VerticalGap;
    case FormItem::TypeDateTime:
        return DateTimeHeight;
    default:
        break;
    }
    // Height with the first line included. Three lines make 28 + 2 * 22 = 72 for an ordinary item,
    // and 106 + 44 = 150 for a shape 100 pixels high.
    const int base = item.Type == FormItem::TypeShape ? shapeHeight + VerticalGap : LineHeight + VerticalGap;
    // An item takes at least one line: "Lines" of 0 (or less) would leave a
    // row lower than one line of text.
    return base + (std::max(item.Lines, 1) - 1) * LineHeight;
}

RowRects ComputeRowRects(const FormItem& item, int rowHeight, int shapeWidth)
{
    RowRects r;
    const int width = ItemWidth(item);
    // A hidden row has height 0 and must keep it; taking off the gap would give -6.
    const int itemHeight = rowHeight == 0 ? 0 : rowHeight - VerticalGap;
    switch (item.GetWindowType()) {
    case FormItem::TypeSelection:
        // The height is fixed at 300 however low the row is; just a hidden row brings it to 0.
        r.item = {0, 0, width, itemHeight == 0 ? 0 : DropDownHeight};
        break;
    case FormItem::TypeDateTime:
        r.item = {0, 0, DateTimeWidth, itemHeight};
        break;
    case FormItem::TypeShape:
        r.item = {0, 0, shapeWidth, itemHeight};
        break;
    default:
        r.item = {0, 0, width, itemHeight};
        break;
    }
    r.label = {4, 0, CaptionWidth, item.Type == FormItem::TypeShape ? r.item.Height() : LineHeight};
    r.state = {0, 0, StateSize, StateSize};
    return r;
}

RowRects PlaceRowRects(const RowRects& rects, int y)
{
    RowRects r = rects;
    r.label.Offset(HorizontalGap, y);
    r.item.Offset(ItemLeft, y);
    // Leaves one gap after the item: with a width of 200 the item ends at 222 + 200 = 422 and the
    // state picture starts at 210 + 18 + 200 = 428.
    r.state.Offset(CaptionWidth + 3 * HorizontalGap + rects.item.Width(), y);
    return r;
}

int NeededWidth(const RowRects& placed, bool hasLabel, bool hasState)
{
    int needed = 0;
    if (hasLabel)
        needed = placed.label.right + 16;
    if (hasState)
        needed = std::max(needed, placed.state.right + 16);
    return std::max(needed, placed.item.right + 16);
}

int HeaderHeight(const FormGroup& group, const std::string& name, const std::string& help, HelpMeasureIf& measure,
                 int pictureHeight)
{
    if (!group.Header)
        return 10;
    int height = name.empty() ? 10 : 34;
    if (!help.empty()) {
        height += 10;
        const int h = static_cast<int>(measure.HelpTextHeight(help));
        // The 10 pixels already added cover a help text up to 11 high. Beyond that the total grows
        // by h - 1: a named group with h = 50 gets 34 + 10 + 39 = 83.
        if (h - 1 > 10)
            height += h - 11;
    }
    if (pictureHeight > 0 && pictureHeight + 20 > height)
        height = pictureHeight + 20;
    return height;
}

}  // namespace formgeometry
