/*
 * Shows a task definition as a column of collapsible groups. The TaskIf methods send messages that
 * Execute carries out; setting tasks makes one TaskBarControl per group, over its own copy of the
 * group. Row heights tie the parts together: ItemHeight measures an entry, ComputeHeight sums a
 * group, TaskWnd::Layout stacks the groups, and drawing and hit tests walk the same rows. Hovering
 * a command puts its texts into the "Details" group, whose former content waits in m_saved. Calls
 * that change entries only alter data, and UpdateLayout must follow for the sizes to change.
 */
#include "shell/taskwnd.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/imagelib.h"
#include "core/messages.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"

namespace {

using namespace taskpane;

using SetTasksCall = Call<TaskWnd::IdSetTasks, TaskUserIf*, const TaskDef*>;
using UpdateLayoutCall = Call<TaskWnd::IdUpdateLayout>;
using GetTaskDefCall = Call<TaskWnd::IdGetTaskDef, const TaskDef*&>;
using SetDetailCall = Call<TaskWnd::IdSetDetail, std::string, MLString, bool>;
using EnableTaskCall = Call<TaskWnd::IdEnableTask, std::string, bool>;
using SetValidStateCall = Call<TaskWnd::IdSetValidState, FormItem::EValideState>;
using SetInvalidCountsCall = Call<TaskWnd::IdSetInvalidCounts, InvalidCountMap>;

constexpr Argb kBlack = 0xFF000000u;
constexpr Argb kWhite = 0xFFFFFFFFu;
const char* const kDetails = "Details";

// The picture of a Validate line by its state; none for a good state.
const char* ValidatePicture(int state)
{
    switch (state) {
    case FormItem::ValideEmptyObligatory:
        return "FieldEmpty.PNG";
    case FormItem::ValideWrongFormat:
        return "FieldBad.PNG";
    case FormItem::ValideNoMatch:
        return "NoMatch.PNG";
    default:
        return nullptr;
    }
}

const char* ValidateTextKey(int state)
{
    // Covers the same states as ValidatePicture; a state added to one needs its case in the other,
    // or the line shows a picture without words or words without a picture.
    switch (state) {
    case FormItem::ValideEmptyObligatory:
        return "TaskItem.Validate.Empty";
    case FormItem::ValideWrongFormat:
        return "TaskItem.Validate.WrongExpression";
    case FormItem::ValideNoMatch:
        return "TaskItem.Validate.NoMatch";
    default:
        return nullptr;
    }
}

Picture ItemPicture(const TaskItem& item)
{
    // A Validate line takes its picture from its state and ignores its own Image; a state without
    // a picture gives a null one.
    if (item.Type == TaskItem::TypeValidate) {
        const char* name = ValidatePicture(item.ValidateState);
        return name ? ImageLib::GetImage(name) : Picture();
    }
    return ImageLib::GetImage(item.Image);
}

// Lines of an entry joined for drawing.
std::string JoinLines(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

void Rectangle(QPainter& g, Argb colour, double width, const QRectF& r)
{
    // Pen and brush are put back afterwards, so drawing that follows isn't affected by the frame.
    g.save();
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(QColor::fromRgba(colour), width));
    g.drawRect(r);
    g.restore();
}

}  // namespace

// ======================================================================
// TaskBarControl

TaskBarControl::TaskBarControl(const TaskGroup& group, Argb borderColour, Argb textColour)
    : FrameWnd(false, true),
      m_definition(&group),
      m_group(std::make_unique<TaskGroup>(group)),
      m_title(group.Name),
      m_collapsed(group.Collapsed),
      m_fixed(group.DontHide),
      m_borderColour(borderColour)
{
    m_titleStyle.SetFont(kUiFontFamily, 9, TextStyle::StyleBold);
    m_titleStyle.SetColour(textColour);
    // A title longer than the header ends after its last whole word (cut at
    // a character only when its first word is longer), the pointer shows it
    // whole.
    m_titleStyle.SetFormat(TextStyle::FlagNoWrap | TextStyle::FlagNoClip, TextStyle::AlignNear, TextStyle::AlignNear,
                           TextStyle::TrimEllipsisWord);
    const int noWrap = TextStyle::FlagNoWrap;
    // A task's line that does not fit ends after its last whole word, and
    // the pointer shows the whole text; the bold lines of the Details wrap
    // as their texts do.
    for (TextStyle* s : {&m_plainStyle, &m_hoverStyle}) {
        s->SetFormat(noWrap, TextStyle::AlignNear, TextStyle::AlignCentre, TextStyle::TrimEllipsisWord);
        s->SetColour(kBlack);
    }
    m_boldStyle.SetFormat(0, TextStyle::AlignNear, TextStyle::AlignCentre, TextStyle::TrimEllipsisWord);
    m_boldStyle.SetColour(kBlack);
    m_plainStyle.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    // Only the underline differs from the plain style, so a row keeps its text width when the
    // pointer enters it.
    m_hoverStyle.SetFont(kUiFontFamily, 8, TextStyle::StyleUnderline);
    m_boldStyle.SetFont(kUiFontFamily, 8, TextStyle::StyleBold);
    m_wrapStyle.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    // Wrapping lines are clipped by their row: the text style's ellipsis
    // would keep a long help text to one cut line.
    m_wrapStyle.SetFormat(0, TextStyle::AlignNear, TextStyle::AlignNear, TextStyle::TrimNone);
    m_wrapStyle.SetColour(kBlack);
    m_badgeStyle.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    m_badgeStyle.SetFormat(noWrap, TextStyle::AlignCentre, TextStyle::AlignCentre, TextStyle::TrimNone);
    m_badgeStyle.SetColour(kWhite);
}

TaskBarControl::~TaskBarControl() = default;

bool TaskBarControl::Create(const FrameWndParams& params, const QRect& rect, QWidget* parent)
{
    // Stays null when the parent is not a TaskWnd; the calls to the owner test for that.
    m_owner = dynamic_cast<TaskWnd*>(parent);
    m_up = ImageLib::GetImage("TaskControlUp.png");
    m_down = ImageLib::GetImage("TaskControlDown.png");
    m_badge = ImageLib::GetImage("RedButton.png");
    // Without tracking, Qt reports moves only while a button is held, and rows would not light up
    // under the pointer.
    setMouseTracking(true);
    return FrameWnd::Create(params, false, StyleChild | StyleVisible, rect, parent);
}

bool TaskBarControl::IsShown(const TaskItem& item) { return item.Enabled && !item.Invisible; }

int TaskBarControl::RowHeight(const TaskItem& item)
{
    // A Validate line with a state below 0 still belongs to the shown entries but takes no room;
    // callers treat a height of 0 as no row.
    if (item.Type == TaskItem::TypeValidate && item.ValidateState < 0)
        return 0;
    const Picture picture = ItemPicture(item);
    const int pictureHeight = IsDrawable(picture) ? picture.height() : 0;
    // The tallest of the three wins, so a picture higher than the text lines widens the row
    // instead of running into the next.
    return std::max({HeaderHeight, item.Lines * LineHeight, pictureHeight});
}

namespace {

// Entries whose row grows to the lines their text wraps to.
bool GrowsToText(const TaskItem& item)
{
    return item.Type == TaskItem::TypeText || item.Type == TaskItem::TypeValidate
        || item.Type == TaskItem::TypeBoldText;
}

}  // namespace

// The one measure of a row that ComputeHeight, Draw, ItemAt, RowTop and CutTextAt share. If one of
// them measured differently, clicks would land on another row than the one drawn.
int TaskBarControl::ItemHeight(const TaskItem& item) const
{
    const int row = RowHeight(item);
    // A row of height 0 must stay hidden, so its text is not allowed to grow it again.
    if (row <= 0 || !GrowsToText(item))
        return row;
    const TextStyle& style = StyleOf(item);
    // Only the width matters for wrapping, so any top will do.
    const QRectF rect = TextRect(item, 0);
    const std::string text = ShownText(item);
    if (!style.HasFont() || rect.width() <= 0 || text.empty())
        return row;
    // Rounded up so the last line is not clipped: a row of 20 whose text wraps to 32.4 becomes 33.
    return std::max(row, static_cast<int>(std::ceil(style.WrappedHeight(text, rect.width()))));
}

std::string TaskBarControl::ShownText(const TaskItem& item)
{
    if (item.Type == TaskItem::TypeText)
        return JoinLines(item.Name.ToString());
    if (item.Type == TaskItem::TypeValidate) {
        const char* key = ValidateTextKey(item.ValidateState);
        return key ? MLString(key).ToString() : std::string();
    }
    return item.Name.ToString();
}

QRectF TaskBarControl::TextRect(const TaskItem& item, int top) const
{
    // Draw works out the same rectangle on its own, so a change here has to be made there too, or
    // the text is measured for another width than it is drawn in. In a control 200 wide with a
    // picture 16 wide, the text gets 184 - 2 * Indent, less BadgeRoom when the task has a count
    // above 0.
    const Picture picture = ItemPicture(item);
    const int pw = IsDrawable(picture) ? picture.width() : 0;
    int badgeRoom = 0;
    if (m_counts && IsDrawable(m_badge)) {
        auto it = m_counts->find(item.TaskId);
        if (it != m_counts->end() && it->second > 0)
            badgeRoom = BadgeRoom;
    }
    // The height is left at 0 for the caller to fill in, as ItemHeight itself needs this rectangle
    // to find it.
    return QRectF(pw + Indent, top, width() - Indent - (pw + Indent) - badgeRoom, 0);
}

const TextStyle& TaskBarControl::StyleOf(const TaskItem& item) const
{
    switch (item.Type) {
    case TaskItem::TypeBoldText:
        return m_boldStyle;
    case TaskItem::TypeText:
    case TaskItem::TypeValidate:
        return m_wrapStyle;
    default:
        // Compared by address, so the entry passed in must be the group's own and not a copy.
        return &item == m_hovered ? m_hoverStyle : m_plainStyle;
    }
}

std::string TaskBarControl::CutTextAt(const QPoint& p) const
{
    if (!rect().contains(p))
        return std::string();
    // The header is tested before the collapsed state, because its title shows in a collapsed
    // group too.
    if (p.y() < HeaderHeight) {
        const std::string title = m_title.ToString();
        return m_titleStyle.ShowsWhole(title, TitleRoom()) ? std::string() : title;
    }
    if (m_collapsed)
        return std::string();
    int top = HeaderHeight + Indent;
    for (const TaskItem* item : ShownItems()) {
        const int h = ItemHeight(*item);
        // The lower end is left out, so a row of height 0 matches no point.
        if (p.y() >= top && p.y() < top + h) {
            const TextStyle& style = StyleOf(*item);
            const std::string text = ShownText(*item);
            if (!style.HasFont() || text.empty())
                return std::string();
            QRectF r = TextRect(*item, top);
            // TextRect has no height of its own; without the row's height the text would be judged
            // against an empty rectangle.
            r.setHeight(h);
            const bool cut = !style.ShowsWhole(text, r);
            return cut ? text : std::string();
        }
        top += h;
    }
    return std::string();
}

bool TaskBarControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        return ShowWholeText(help, CutTextAt(help->pos()));
    }
    return FrameWnd::event(event);
}

std::vector<TaskItem*> TaskBarControl::ShownItems() const
{
    // Gathered anew on each call, as hovering, EnableTask and SetDetail switch entries on and off.
    // The pointers lead into the group's own entries, so they can be compared with m_hovered and
    // m_focusedItem.
    std::vector<TaskItem*> out;
    for (const auto& item : m_group->GetItems())
        if (IsShown(*item))
            out.push_back(item.get());
    return out;
}

int TaskBarControl::ComputeHeight()
{
    const std::vector<TaskItem*> shown = ShownItems();
    // With nothing to show, a group shrinks to 0 and the layout skips it, gap included; a fixed
    // group keeps its place with FixedEmptyHeight.
    if (shown.empty())
        m_height = m_fixed ? FixedEmptyHeight : 0;
    else if (m_collapsed)
        m_height = HeaderHeight;
    else {
        int sum = 0;
        for (const TaskItem* item : shown)
            sum += ItemHeight(*item);
        // Rows of 20, 20 and 35 give HeaderHeight + 75 + 2 * Indent.
        m_height = HeaderHeight + Indent + sum + Indent;
    }
    return m_height;
}

// Both pictures are required, since the button changes from one to the other; lacking either, no
// button is drawn and the title gets its room.
bool TaskBarControl::HasArrows() const { return IsDrawable(m_up) && IsDrawable(m_down); }

CPrintRect TaskBarControl::ToggleRect() const
{
    CPrintRect button(0, 0, m_up.width(), m_up.height());
    // Right-aligned to ToggleInset before the edge and centred in the header, so the button
    // follows the control's width.
    button.Align(CPrintRect(0, 0, width() - ToggleInset, HeaderHeight), BitSet::Of({AlignRight, AlignVCentre}));
    return button;
}

QRectF TaskBarControl::TitleRoom() const
{
    // Up to the collapse button, with the gap of its hover frame; else up to
    // the button's inset from the edge.
    const double right = CanCollapse() && HasArrows() ? ToggleRect().m_left - 3 : width() - ToggleInset;
    // In a very narrow control the right end can lie left of TitleX; the width then stays 0
    // instead of turning negative.
    return QRectF(TitleX, TitleY, std::max(0.0, right - TitleX), HeaderHeight - TitleY);
}

QString TaskBarControl::ShownTitle() const { return m_titleStyle.ShownText(m_title.ToString(), TitleRoom()); }

bool TaskBarControl::OnToggleArea(const QPoint& p) const
{
    // m_toggleLeft is noted by Draw, so the area follows the button as last painted. It reaches
    // from there to the control's right edge, over the whole header height, and is thus larger
    // than the picture.
    return CanCollapse() && rect().contains(p) && p.x() >= m_toggleLeft && p.y() < HeaderHeight;
}

TaskItem* TaskBarControl::ItemAt(const QPoint& p) const
{
    if (!rect().contains(p))
        return nullptr;
    // Counted from the top of the first row, below the header and its indent.
    const int y = p.y() - (HeaderHeight + Indent);
    int sum = 0;
    for (TaskItem* item : ShownItems()) {
        const int h = ItemHeight(*item);
        // Texts and Validate lines can't be hit, but their heights still count towards the rows
        // below them.
        if (item->Type == TaskItem::TypeCommand && sum <= y && y <= sum + h)
            return item;
        sum += h;
    }
    return nullptr;
}

int TaskBarControl::RowTop(const TaskItem* item) const
{
    int top = HeaderHeight + Indent;
    for (const TaskItem* shown : ShownItems()) {
        const int h = ItemHeight(*shown);
        // An entry that is shown but has no height gives -1, the same answer as one that isn't
        // shown at all.
        if (shown == item)
            return h > 0 ? top : -1;
        top += h;
    }
    return -1;
}

void TaskBarControl::SetInvalidCounts(const InvalidCountMap* counts)
{
    // The map is borrowed from TaskWnd; null means that no counts have been set, and no badges are
    // drawn.
    m_counts = counts;
    update();
}

void TaskBarControl::ToggleCollapsed()
{
    // A fixed group can't be collapsed, whether by mouse or by key.
    if (m_fixed)
        return;
    m_collapsed = !m_collapsed;
    // The rows may vanish now, so the keyboard mark is dropped; the next Return then toggles the
    // group again instead of starting a hidden task.
    m_focusedItem = nullptr;
    update();
    // The groups below have to move; the owner's layout also recomputes this group's height.
    if (m_owner)
        m_owner->Layout();
}

void TaskBarControl::InvokeItem(TaskItem* item)
{
    // Entries of the Details group only describe a task, so even one of command type is not passed
    // on.
    if (!m_owner || !item || item->Type != TaskItem::TypeCommand || m_group->Id == kDetails)
        return;
    m_owner->OnTaskClicked(item->TaskId, item);
}

void TaskBarControl::OnFocusChanged(bool) { update(); }

// ---------------------------------------------------------------- drawing

void TaskBarControl::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    const int w = width();

    // Frame and header.
    Rectangle(g, m_borderColour, 1, QRectF(0.5, 0.5, w - 1, m_height - 1));
    const QRectF header(0, 0, w - 1, HeaderHeight);
    const QColor border = QColor::fromRgba(m_borderColour);
    // The header lights up for the keyboard focus as well as for the pointer, on a row or on the
    // toggle area.
    if (m_headerHovered || m_hovered || IsFocused()) {
        QLinearGradient gradient(header.topLeft(), header.topRight());
        gradient.setColorAt(0, border);
        gradient.setColorAt(1, QColor::fromRgba(BlendColour(m_borderColour, kWhite, 200)));
        g.fillRect(header, gradient);
    } else {
        g.fillRect(header, border);
    }
    m_titleStyle.DrawInRect(g, m_title.ToString(), TitleRoom());

    // Collapse button.
    if (CanCollapse() && HasArrows()) {
        const CPrintRect button = ToggleRect();
        const QRectF r = button.ToQRectF();
        if (m_headerHovered && !m_hovered) {
            const QRectF f = r.adjusted(-2, -2, 2, 2);
            g.save();
            g.setPen(QPen(border, 1.5));
            g.drawLine(f.topLeft(), f.topRight());
            g.drawLine(f.topLeft(), f.bottomLeft());
            g.setPen(QPen(QColor::fromRgba(BlendColour(m_borderColour, kWhite, -50)), 1.5));
            g.drawLine(f.bottomLeft(), f.bottomRight());
            g.drawLine(f.topRight(), f.bottomRight());
            g.restore();
        }
        // Whole coordinates keep the picture on the pixel grid. The picture shows what a click
        // will do: down when collapsed, up when open.
        g.drawImage(QPointF(static_cast<int>(r.left()), static_cast<int>(r.top())),
                    SharpPicture(g, m_collapsed ? m_down : m_up));
        // Noted for OnToggleArea, which would otherwise test against a button position from before
        // a resize.
        m_toggleLeft = static_cast<int>(button.m_left);
    }
    if (m_collapsed)
        return;

    // Rows: each advances by its row height, the height layout and hit
    // tests count, so that what is drawn lies where it is clicked.
    int y = HeaderHeight + Indent;
    for (TaskItem* item : ShownItems()) {
        const int rowHeight = ItemHeight(*item);
        if (rowHeight <= 0)
            continue;
        const Picture picture = ItemPicture(*item);
        int pw = 0;
        int ph = 0;
        if (IsDrawable(picture)) {
            g.drawImage(QPoint(Indent, y), SharpPicture(g, picture));
            // The size comes from the picture itself and not from its sharp copy, because layout
            // counts in logical pixels.
            pw = picture.width();
            ph = picture.height();
        }
        // A wrapping text has the whole row its text needs.
        const int h = std::max({ph, item->Lines * LineHeight, GrowsToText(*item) ? rowHeight : 0});

        int badgeRoom = 0;
        if (m_counts && IsDrawable(m_badge)) {
            auto it = m_counts->find(item->TaskId);
            if (it != m_counts->end() && it->second > 0) {
                const QRectF badge(w - m_badge.width(), y + (h - BadgeSize) / 2, BadgeSize, BadgeSize);
                g.drawImage(badge, SharpPicture(g, m_badge));
                char number[16];
                // Larger counts stop at 99, so 120 shows as "99" and the number keeps to two
                // digits.
                std::snprintf(number, sizeof number, "%d", std::min(it->second, 99));
                m_badgeStyle.DrawInRect(g, number, badge);
                badgeRoom = BadgeRoom;
            }
        }

        // Must agree with TextRect, which ItemHeight and CutTextAt measure with.
        const QRectF text(pw + Indent, y, w - Indent - (pw + Indent) - badgeRoom, h);
        switch (item->Type) {
        case TaskItem::TypeBoldText:
            m_boldStyle.DrawInRect(g, item->Name.ToString(), text);
            break;
        case TaskItem::TypeText:
            m_wrapStyle.DrawInRect(g, JoinLines(item->Name.ToString()), text);
            break;
        case TaskItem::TypeValidate:
            // A state without a text key draws nothing.
            if (const char* key = ValidateTextKey(item->ValidateState))
                m_wrapStyle.DrawInRect(g, MLString(key).ToString(), text);
            break;
        default:
            (item == m_hovered ? m_hoverStyle : m_plainStyle).DrawInRect(g, item->Name.ToString(), text);
            // m_focusedItem outlives a loss of focus, so the frame also asks whether the control
            // has the focus now. The half-pixel inset puts the one-pixel pen inside the text's
            // rectangle.
            if (item == m_focusedItem && IsFocused())
                Rectangle(g, m_borderColour, 1, text.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        y += rowHeight;
    }
}

// ---------------------------------------------------------------- mouse and keys

void TaskBarControl::UpdateHover(const QPoint& p, bool inside)
{
    TaskItem* item = inside ? ItemAt(p) : nullptr;
    const bool onHeader = inside && OnToggleArea(p);
    // The owner is told only when the entry changes, because OnItemHover lays out the whole
    // window; null tells it that no command is hovered any more.
    if (item != m_hovered) {
        // Set before the owner is told, so the layout it starts already sees the new hovered
        // entry.
        m_hovered = item;
        update();
        if (m_owner)
            m_owner->OnItemHover(item);
    }
    if (onHeader != m_headerHovered) {
        m_headerHovered = onHeader;
        update();
    }
    if (m_hovered || m_headerHovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TaskBarControl::mouseMoveEvent(QMouseEvent* event)
{
    FrameWnd::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    bool inside = true;
    // A group can reach beyond the visible part of its owner, and Qt keeps sending moves while a
    // button is held; a point outside the owner counts as no hover.
    if (m_owner)
        inside = m_owner->rect().contains(mapTo(m_owner.data(), p));
    UpdateHover(p, inside);
}

void TaskBarControl::leaveEvent(QEvent* event)
{
    FrameWnd::leaveEvent(event);
    // The point is not looked at when inside is false; this clears the hover, and with it the
    // task's texts in Details.
    UpdateHover(QPoint(), false);
}

void TaskBarControl::mouseReleaseEvent(QMouseEvent* event)
{
    FrameWnd::mouseReleaseEvent(event);
    // A fixed group takes no clicks, neither on its header nor on its commands.
    if (m_fixed || event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    if (OnToggleArea(p)) {
        ToggleCollapsed();
        return;
    }
    if (TaskItem* item = ItemAt(p)) {
        // The keys carry on from the clicked row.
        m_focusedItem = item;
        InvokeItem(item);
        update();
    }
}

void TaskBarControl::keyPressEvent(QKeyEvent* event)
{
    const std::vector<TaskItem*> shown = ShownItems();
    // The end when no entry is focused or the focused one is no longer shown; the arrow keys then
    // start from an end of the list.
    auto at = std::find(shown.begin(), shown.end(), m_focusedItem);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no entry focused, the keys act on the header.
        if (m_focusedItem)
            InvokeItem(m_focusedItem);
        else
            ToggleCollapsed();
        return;
    case Qt::Key_Up:
        // Wraps round: with A, B, C shown, no focus goes to C, C to B, and A back to C. Text lines
        // take part as well, though InvokeItem ignores them. The test for an empty list guards
        // back().
        if (!shown.empty())
            m_focusedItem = (at == shown.end() || at == shown.begin()) ? shown.back() : *(at - 1);
        update();
        return;
    case Qt::Key_Down:
        // The mirror image: no focus goes to A, A to B, and C back to A.
        if (!shown.empty())
            m_focusedItem = (at == shown.end() || at + 1 == shown.end()) ? shown.front() : *(at + 1);
        update();
        return;
    default:
        FrameWnd::keyPressEvent(event);
    }
}

// ======================================================================
// TaskWnd

TaskWnd::TaskWnd() = default;

TaskWnd::~TaskWnd()
{
    // Calls still queued, and calls made while the module is told, are
    // refused: the module may be waiting in one of them right now.
    CloseCalls();
    // The module is told while the groups still exist, and must drop its pointer to this window.
    if (m_user)
        m_user->OnTaskWindowDestroyed(this);
    // Deleted here while the counts they point to still exist; a deleted child leaves its Qt
    // parent, so the base class does not delete it again.
    for (TaskBarControl* group : m_groups)
        delete group;
    m_groups.clear();
}

bool TaskWnd::Create(const FrameWndParams& groupParameters, const Argb* textColour, const Argb* borderColour, int style,
                     const QRect& rect, QWidget* parent)
{
    // Kept for CreateGroups, which may run much later, so Create has to come before the first
    // tasks arrive. The window itself takes only the colour from these parameters.
    m_groupParams = groupParameters;
    // A null colour means black.
    m_textColour = textColour ? *textColour : kBlack;
    m_borderColour = borderColour ? *borderColour : kBlack;
    return FrameWnd::Create(FrameWndParams::WithColour(groupParameters.m_colour), true, style, rect, parent);
}

// ---------------------------------------------------------------- TaskIf stubs

int TaskWnd::SetTasks(TaskUserIf* user, const TaskDef* tasks) { return SetTasksCall::Post(this, user, tasks); }
int TaskWnd::UpdateLayout() { return UpdateLayoutCall::Post(this); }
int TaskWnd::SetDetail(const std::string& taskId, const MLString& text, bool shown)
{
    return SetDetailCall::Post(this, taskId, text, shown);
}
int TaskWnd::EnableTask(const std::string& taskId, bool enabled) { return EnableTaskCall::Post(this, taskId, enabled); }
int TaskWnd::SetValidState(FormItem::EValideState state) { return SetValidStateCall::Post(this, state); }
int TaskWnd::SetInvalidCounts(InvalidCountMap counts) { return SetInvalidCountsCall::Post(this, std::move(counts)); }
int TaskWnd::GetTaskDef(const TaskDef*& out)
{
    // Cleared first, so a call that is refused leaves null and not an old pointer.
    out = nullptr;
    // Waits for the answer, unlike the posted calls, because Execute writes straight into the
    // caller's variable.
    return GetTaskDefCall::Invoke(this, out);
}

void TaskWnd::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case SetTasksCall::Id:
        SetTasksCall::Unpack(msg, [&](TaskUserIf* user, const TaskDef* tasks) { DoSetTasks(user, tasks); });
        break;
    case UpdateLayoutCall::Id:
        Layout();
        break;
    case GetTaskDefCall::Id:
        // Hands out the definition as it was set; states changed later in the groups' copies are
        // not put into it here.
        GetTaskDefCall::Unpack(msg, [&](const TaskDef*& out) { out = m_tasks; });
        break;
    case SetDetailCall::Id:
        SetDetailCall::Unpack(msg, [&](std::string& id, MLString& text, bool shown) { DoSetDetail(id, text, shown); });
        break;
    case EnableTaskCall::Id:
        EnableTaskCall::Unpack(msg, [&](std::string& id, bool enabled) {
            // A task may stand in several groups, so the search doesn't stop at the first. Enabled
            // decides whether a row is shown at all, and the groups get their new heights with the
            // next layout.
            for (TaskBarControl* group : m_groups)
                if (TaskItem* item = group->Group().FindItem(id))
                    item->Enabled = enabled;
        });
        break;
    case SetValidStateCall::Id:
        SetValidStateCall::Unpack(msg, [&](FormItem::EValideState state) {
            for (TaskBarControl* group : m_groups)
                group->Group().SetValidateState(state);
        });
        break;
    case SetInvalidCountsCall::Id:
        SetInvalidCountsCall::Unpack(msg, [&](InvalidCountMap& counts) {
            // Assigning frees the old map while the groups still point to it, so each of them gets
            // the new pointer right away, before it can draw again.
            m_counts = std::make_unique<InvalidCountMap>(std::move(counts));
            for (TaskBarControl* group : m_groups)
                group->SetInvalidCounts(m_counts.get());
        });
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- groups and layout

void TaskWnd::DoSetTasks(TaskUserIf* user, const TaskDef* tasks)
{
    m_user = user;
    m_tasks = tasks;
    // m_saved belongs to the old Details group; with the flag off, the next hover first saves the
    // content of the new one.
    m_hoverActive = false;
    for (TaskBarControl* group : m_groups)
        delete group;
    m_groups.clear();
    if (tasks)
        for (const auto& group : tasks->GetGroups())
            m_groups.push_back(new TaskBarControl(*group, m_borderColour, m_textColour));
    // Runs for a null definition too, so the scrolled content shrinks to that of an empty window.
    CreateGroups();
}

int TaskWnd::ContentHeight() const
{
    // Each visible group brings its gap, the last one included: heights 100, 0 and 50 give 2 *
    // Margin + 150 + 2 * GroupGap.
    int height = 2 * Margin;
    for (const TaskBarControl* group : m_groups)
        if (group->Height() > 0)
            height += group->Height() + GroupGap;
    return height;
}

void TaskWnd::CreateGroups()
{
    // The heights come first, since ContentHeight and the rectangles below read them.
    for (TaskBarControl* group : m_groups)
        group->ComputeHeight();
    QRect r(Margin, Margin, width() - Margin - 2 * Margin, height() - 2 * Margin);
    m_aligner.Attach(this, QSize(r.width() - 2 * Margin, ContentHeight()), true);
    m_aligner.EnableScrollBars(true);
    for (TaskBarControl* group : m_groups) {
        r.setHeight(group->Height());
        // A group of height 0 is created as well, so a later Layout can bring it up once one of
        // its entries is enabled.
        group->Create(m_groupParams, r, this);
        // Counts that arrived before the tasks are handed on; the pointer is null when there were
        // none.
        group->SetInvalidCounts(m_counts.get());
        if (group->Height() > 0)
            r.translate(0, group->Height() + GroupGap);
        m_aligner.AddWindow(group, AnchorFixed);
    }
    m_aligner.UpdateScrollBars(width(), height());
}

void TaskWnd::Layout()
{
    int y = Margin;
    for (TaskBarControl* group : m_groups) {
        // Measured again each time, because texts, states and collapsing change the height without
        // telling this window.
        const int h = group->ComputeHeight();
        group->resize(group->width(), std::max(h, 0));
        m_aligner.SetChildRect(group, Margin, y, group->width(), h);
        if (h <= 0) {
            // Tab must not stop at a group that has no height and can't be seen.
            group->setFocusPolicy(Qt::NoFocus);
        } else {
            group->setFocusPolicy(Qt::TabFocus);
            y += h + GroupGap;
        }
        group->update();
    }
    // Set after the loop, because ContentHeight reads the heights just computed.
    m_aligner.SetContentSize(width() - ContentWidthLoss, ContentHeight());
    m_aligner.Layout();
}

void TaskWnd::resizeEvent(QResizeEvent* event)
{
    ControlWnd::resizeEvent(event);
    m_aligner.UpdateScrollBars(width(), height());
}

void TaskWnd::wheelEvent(QWheelEvent* event)
{
    // A delta of 120 gives three lines up, and -80 gives two lines down.
    const int steps = event->angleDelta().y() / 40;  // three lines per notch
    for (int i = 0; i < std::abs(steps); ++i)
        m_aligner.OnVScroll(steps > 0 ? ScrollLineUp : ScrollLineDown, 0);
    event->accept();
}

void TaskWnd::mouseReleaseEvent(QMouseEvent* event)
{
    ControlWnd::mouseReleaseEvent(event);
    // A click beside the groups gives the focus to the window itself.
    setFocus(Qt::MouseFocusReason);
}

void TaskWnd::Draw(QPainter& g) { ControlWnd::Draw(g); }

void TaskWnd::OnFocusChanged(bool) { update(); }

// ---------------------------------------------------------------- Details and tasks

TaskBarControl* TaskWnd::DetailsGroup() const
{
    for (TaskBarControl* group : m_groups)
        if (group->Group().Id == kDetails)
            return group;
    return nullptr;
}

void TaskWnd::OnItemHover(const TaskItem* hovered)
{
    TaskBarControl* details = DetailsGroup();
    // Without a Details group there is nowhere to show the texts, and the hover leaves the layout
    // alone.
    if (!details)
        return;
    TaskGroup& group = details->Group();
    TaskItem* name = group.FindItem("Name");
    TaskItem* help = group.FindItem("Help");
    TaskItem* formatHelp = group.FindItem("FormatHelp");
    TaskItem* example = group.FindItem("Example");
    if (hovered) {
        // Saves only on the first hover of a run. The pointer can pass from one command straight
        // to the next, and saving again would keep the first command's texts as if they were the
        // real content.
        if (!m_hoverActive) {
            if (name)
                m_saved.name = name->Name, m_saved.nameShown = name->Enabled;
            if (help)
                m_saved.help = help->Name, m_saved.helpShown = help->Enabled;
            // A missing entry is saved as not shown.
            m_saved.formatHelpShown = formatHelp && formatHelp->Enabled;
            m_saved.exampleShown = example && example->Enabled;
            // Format help and example belong to the saved content and not to the hovered task, so
            // they are hidden meanwhile; their texts are left alone, and only the flags need
            // saving.
            if (formatHelp)
                formatHelp->Enabled = false;
            if (example)
                example->Enabled = false;
            m_hoverActive = true;
        }
        if (name)
            name->Name = hovered->Name, name->Enabled = true;
        if (help)
            help->Name = hovered->Help, help->Enabled = true;
    } else {
        // The pointer has left the commands: texts and flags return as saved, including what
        // DoSetDetail or a click put into m_saved in the meantime.
        if (name)
            name->Name = m_saved.name, name->Enabled = m_saved.nameShown;
        if (help)
            help->Name = m_saved.help, help->Enabled = m_saved.helpShown;
        if (formatHelp)
            formatHelp->Enabled = m_saved.formatHelpShown;
        if (example)
            example->Enabled = m_saved.exampleShown;
        m_hoverActive = false;
    }
    // New texts wrap to other heights, and entries have come or gone.
    Layout();
}

bool TaskWnd::OffersTask(const std::string& taskId) const
{
    // A shown command counts even while its group is collapsed.
    for (const TaskBarControl* group : m_groups)
        if (const TaskItem* item = group->Group().FindItem(taskId);
            item && item->Type == TaskItem::TypeCommand && TaskBarControl::IsShown(*item))
            return true;
    return false;
}

void TaskWnd::OnTaskClicked(const std::string& taskId, const TaskItem* item)
{
    if (!m_user)
        return;
    // The clicked task's texts become the saved ones, so they stay in Details when the pointer
    // moves away.
    if (item) {
        m_saved.name = item->Name;
        m_saved.nameShown = true;
        m_saved.help = item->Help;
        m_saved.helpShown = true;
        m_saved.formatHelpShown = false;
        m_saved.exampleShown = false;
    }
    // Called last, so details the module sets in answer to the task replace the ones saved above.
    m_user->OnTask(taskId, std::string());
}

void TaskWnd::DoSetDetail(const std::string& taskId, const MLString& text, bool shown)
{
    for (TaskBarControl* group : m_groups) {
        // Written to m_saved too, because the end of a hover restores from there and would
        // otherwise undo this call. For FormatHelp and Example the flag is enough, as hovering
        // doesn't touch their texts.
        if (group->Group().Id == kDetails) {
            if (taskId == "Name")
                m_saved.name = text, m_saved.nameShown = shown;
            else if (taskId == "Help")
                m_saved.help = text, m_saved.helpShown = shown;
            else if (taskId == "FormatHelp")
                m_saved.formatHelpShown = shown;
            else if (taskId == "Example")
                m_saved.exampleShown = shown;
        }
        // Applies to the entry of that id in whichever groups have one, not just Details; the new
        // height follows with the next layout.
        if (TaskItem* item = group->Group().FindItem(taskId)) {
            item->Name = text;
            item->Enabled = shown;
        }
    }
}
