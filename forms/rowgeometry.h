// Geometry of form rows and group headers, in pixels, computed without
// windows: the form's rows and groups place their windows by it.
#pragma once

#include <string>

class FormItem;
class FormGroup;

namespace formgeometry {

constexpr int LineHeight = 22;
constexpr int VerticalGap = 6;
constexpr int HorizontalGap = 6;
constexpr int CaptionWidth = 210;
constexpr int StateSize = 22;
constexpr int StatePicture = 16;
constexpr int DateTimeHeight = 350;
constexpr int DateTimeWidth = 640;
constexpr int DropDownHeight = 300;
// Left edge of the item windows, and of what the row hands them as origin.
constexpr int ItemLeft = CaptionWidth + 2 * HorizontalGap;  // 222
constexpr int ItemOrigin = CaptionWidth + HorizontalGap;    // 216

// A rectangle with exclusive right and bottom edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool operator==(const Rect&) const = default;
};

// 0 to 5 from Columns, else a MaxLength that is not the default; else 3
// for String items and 2 for all others.
int WidthClass(const FormItem& item);
// 70, 100, 200, 300, 400 or 500 by the width class.
int ItemWidth(const FormItem& item);
// Height of a row: 0 when hidden; Password 56, DateTime 350, Shape the
// picture's height + 6, every other 28; all but Password and DateTime grow
// by 22 per line beyond the first.
int RowHeight(const FormItem& item, bool hidden, int shapeHeight);

// The rectangles of a row before placement (at the origin).
struct RowRects {
    Rect label;
    Rect item;
    Rect state;
};
RowRects ComputeRowRects(const FormItem& item, int rowHeight, int shapeWidth);
// The same moved to the row's place at y: caption, item windows and state
// picture from left to right.
RowRects PlaceRowRects(const RowRects& rects, int y);
// Width a placed row needs: the rightmost of caption, state picture and
// item rectangle, each plus 16.
int NeededWidth(const RowRects& placed, bool hasLabel, bool hasState);

// Measures the help text of a group header (lines joined by "\r\n"), in
// pixels; the height is truncated by the caller.
class HelpMeasureIf {
public:
    virtual ~HelpMeasureIf() = default;
    virtual double HelpTextHeight(const std::string& text) = 0;
};

// Header height of a group from its Name and Help texts (current language)
// and the height of its picture (0 without one).
int HeaderHeight(const FormGroup& group, const std::string& name, const std::string& help, HelpMeasureIf& measure,
                 int pictureHeight);

}  // namespace formgeometry
