/*
 * Shows a group of form rows below a header made of a picture, a bold title and help lines that
 * wrap at the group's width. The header's height drives the rest: Arrange starts the rows below
 * it, and TotalHeight adds the height of the rows that are not hidden. WrapHelpAt sets the width
 * the help wraps at and tells whether that height changed. The rows get their windows in Create;
 * before that, Arrange does nothing.
 */
#include "forms/formgroupwnd.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "forms/formwnd.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"

namespace {

// The help lines as the text style draws them.
std::string HelpText(const FormGroup& group) { return group.Help.Text("\n"); }

// The help's height as it wraps at the width.
class StyleMeasure : public formgeometry::HelpMeasureIf {
public:
    StyleMeasure(const TextStyle& style, double width) : m_style(style), m_width(width) { }
    double HelpTextHeight(const std::string& text) override { return m_style.WrappedHeight(text, m_width); }

private:
    // Held by reference, so the style must outlive the measure; HeaderHeight makes one for a
    // single calculation.
    const TextStyle& m_style;
    double m_width;
};

// Room right of the help lines.
constexpr int kHelpMargin = 10;

}  // namespace

FormGroupWnd::FormGroupWnd(const FormGroup& group, FormWnd* form) : FrameWnd(false, true), m_group(group), m_form(form)
{
    // A star in the image name marks where a suffix goes. For "icon*.png" the picture loaded here
    // is "icon.png", and the name with its star is kept as the pattern for HeaderPicture.
    const size_t star = group.Image.find('*');
    if (star == std::string::npos) {
        m_picture = ImageLib::GetImage(group.Image);
    } else {
        std::string plain = group.Image;
        plain.erase(star, 1);
        m_picture = ImageLib::GetImage(plain);
        m_pattern = group.Image;
    }
    m_title.SetFont(kUiFontFamily, 12, TextStyle::StyleBold);
    m_help.SetFont(kUiFontFamily, 9, TextStyle::StyleRegular);
    // A help longer than the group wraps at its words.
    m_help.SetFormat(0, TextStyle::AlignNear, TextStyle::AlignNear, TextStyle::TrimNone);
    m_rowFont = QFont(kUiFontFamily);
    m_rowFont.setPixelSize(13);  // a cell 16 pixels high
    for (const FormItem& item : group.Items)
        m_rows.push_back(std::make_unique<FormItemRow>(item, this, form));
    setFocusPolicy(Qt::ClickFocus);
}

FormGroupWnd::~FormGroupWnd()
{
    // The rows' windows are children of this one: they go first.
    m_rows.clear();
}

bool FormGroupWnd::Create(const FrameWndParams& params, bool visible, const QRect& rect, QWidget* parent)
{
    FrameWnd::Create(params, true, StyleChild | (visible ? StyleVisible : 0), rect, parent);
    // Set before the call to Arrange below, which would otherwise return at once and leave the
    // rows unplaced.
    m_created = true;
    int counter = 1;
    for (auto& row : m_rows)
        row->CreateWindows(this, m_rowFont, counter);
    Arrange();
    return true;
}

// Measuring, drawing and the tool tip all take the help's rectangle from here, so they wrap at the
// same margins. A group 400 wide with a picture of 48 gives left 58 and a width of 400 - 58 - 10 =
// 332. The width stays at least 1 and the height at least 0, however small the group is.
QRectF FormGroupWnd::HelpRoom(int groupWidth, const Picture& picture) const
{
    const double left = (picture.isNull() ? 0 : picture.width()) + 10;
    return QRectF(left, 30, std::max(1.0, groupWidth - left - kHelpMargin), std::max(0, height() - 30));
}

// The height is taken before and after the new width is stored, as HeaderHeight reads m_wrapWidth.
// The rows are not moved here: after true they stand at the old height until Arrange runs.
bool FormGroupWnd::WrapHelpAt(int width)
{
    if (width == m_wrapWidth)
        return false;
    const int before = HeaderHeight();
    m_wrapWidth = width;
    return HeaderHeight() != before;
}

// A width set by WrapHelpAt goes before the window's own, so the height can be worked out for a
// width the window does not have yet.
int FormGroupWnd::HeaderHeight()
{
    // Measured with the picture loaded when the group was made, so that a
    // suffix picture of another size moves neither the header nor the rows.
    // A group without a width yet does not wrap.
    const int groupWidth = m_wrapWidth > 0 ? m_wrapWidth : width();
    StyleMeasure measure(m_help, groupWidth > 0 ? HelpRoom(groupWidth, m_picture).width() : 1e6);
    return formgeometry::HeaderHeight(m_group, m_group.Name.ToString(), HelpText(m_group), measure,
                                      m_picture.isNull() ? 0 : m_picture.height());
}

int FormGroupWnd::TotalHeight()
{
    // Ten pixels are added to the header and the rows; hidden rows add nothing.
    int height = HeaderHeight() + 10;
    for (auto& row : m_rows) {
        if (!row->IsHidden())
            height += row->ComputeHeight();
    }
    return height;
}

int FormGroupWnd::Arrange()
{
    if (!m_created)
        return 0;
    // The rows are laid out in their order from the header's lower edge on, and the widest one
    // gives the result.
    int y = HeaderHeight();
    int width = 0;
    for (auto& row : m_rows)
        width = std::max(width, row->Layout(y));
    update();
    return width;
}

bool FormGroupWnd::AllHidden() const
{
    return std::all_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row->IsHidden(); });
}

const FormItem* FormGroupWnd::FocusFirstItem()
{
    for (auto& row : m_rows) {
        // A row is passed over when it is hidden or its item is marked invisible; when none is
        // left, the focus stays where it is and the result is null.
        if (!row->IsHidden() && !row->GetItem().Invisible) {
            row->SetFocus();
            return &row->GetItem();
        }
    }
    return nullptr;
}

void FormGroupWnd::SetImageSuffix(const std::string& suffix)
{
    m_suffix = suffix;
    update();
}

// With a pattern, the picture is looked up by name at each call, so a new suffix shows at the next
// paint: "icon*.png" with the suffix "_on" gives "icon_on.png". Without a pattern, the picture
// loaded by the constructor is used.
Picture FormGroupWnd::HeaderPicture() const
{
    if (!m_pattern.empty() || m_picture.isNull()) {
        if (m_pattern.empty())
            return Picture();
        std::string name = m_pattern;
        name.replace(name.find('*'), 1, m_suffix);
        return ImageLib::GetImage(name);
    }
    return m_picture;
}

void FormGroupWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    if (!m_group.Header)
        return;
    const Picture picture = HeaderPicture();
    int w = 0;
    if (!picture.isNull()) {
        g.drawImage(QPointF(10, 10), SharpPicture(g, picture));
        w = picture.width();
    }
    m_title.DrawAt(g, m_group.Name.ToString(), QPointF(w + 10, 8));
    m_help.DrawInRect(g, HelpText(m_group), HelpRoom(width(), picture));
}

void FormGroupWnd::OnFocusChanged(bool) { update(); }

// Gives the title or help under the point when it is not shown whole, else an empty string. The
// title is cut when its right end passes the group's edge: from left 58, a title 350 wide ends at
// 408, too far for a group of 400.
std::string FormGroupWnd::CutHeaderTextAt(const QPoint& p) const
{
    if (!m_group.Header || !rect().contains(p))
        return std::string();
    const Picture picture = HeaderPicture();
    const double left = (picture.isNull() ? 0 : picture.width()) + 10;
    const std::string title = m_group.Name.ToString();
    const std::string help = HelpText(m_group);
    const CPrintSize titleSize = m_title.Measure(title);
    // The title from y 8, the help lines from y 30, as drawn.
    if (p.y() >= 8 && p.y() < 8 + titleSize.m_cy && p.x() >= left)
        return left + titleSize.m_cx > width() ? title : std::string();
    // Uses the picture now shown, as Draw does, not the one HeaderHeight measures with, so the
    // test matches the lines on the screen.
    const QRectF room = HelpRoom(width(), picture);
    if (!help.empty() && room.contains(p))
        return m_help.ShowsWhole(help, room) ? std::string() : help;
    return std::string();
}

bool FormGroupWnd::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* tip = static_cast<QHelpEvent*>(event);
        return ShowWholeText(tip, CutHeaderTextAt(tip->pos()));
    }
    return FrameWnd::event(event);
}

void FormGroupWnd::mouseReleaseEvent(QMouseEvent* event)
{
    FrameWnd::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
}
