/*
 * Paints the two small windows beside a row's item: a caption that ends in an ellipsis when it
 * does not fit, and a picture chosen by a validation state number. Both become child windows in
 * Create, which the row calls from CreateWindows. The caption text is put together anew for each
 * paint and tool tip, while the state is kept and repainted when it changes.
 */
#include "forms/formitemlabel.h"

#include <QHelpEvent>
#include <QPainter>

#include "shell/fonts.h"
#include "shell/sharppicture.h"

FormItemLabel::FormItemLabel() : FrameWnd(false, true)
{
    m_style.SetFont(kUiFontFamily, 10, TextStyle::StyleRegular);
    m_style.SetFormat(0, TextStyle::AlignFar, TextStyle::AlignNear, TextStyle::TrimEllipsisCharacter);
}

void FormItemLabel::Create(const MLString& name, FormItemRow* row, const formgeometry::Rect& rect, QWidget* parent,
                           int id)
{
    m_row = row;
    m_name = name;
    FrameWnd::Create(FrameWndParams::WithColour(0xFFFFFFFF), false, StyleChild | StyleVisible,
                     QRect(rect.left, rect.top, rect.Width(), rect.Height()), parent);
    setProperty("controlId", id);
}

void FormItemLabel::SetAlignment(int horizontal, int vertical)
{
    m_style.SetFormat(0, horizontal, vertical, TextStyle::TrimEllipsisCharacter);
    update();
}

// An empty name stays empty instead of becoming a lone ":"; "Name" gives "Name:" unless SetNoColon
// was set.
std::string FormItemLabel::Caption() const
{
    std::string text = m_name.Text("\n");
    if (!m_noColon && !text.empty())
        text += ":";
    return text;
}

void FormItemLabel::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    // Our text drawing adds no trailing padding inside the rectangle, so the
    // caption ends at the window's edge (a wider rectangle cut off its ":").
    m_style.DrawInRect(g, Caption(), TextRoom());
}

// Measures with the same style and rectangle as Draw, so the tool tip agrees with what was
// painted.
std::string FormItemLabel::CutCaption() const
{
    const std::string caption = Caption();
    return m_style.ShowsWhole(caption, TextRoom()) ? std::string() : caption;
}

bool FormItemLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return ShowWholeText(static_cast<QHelpEvent*>(event), CutCaption());
    return FrameWnd::event(event);
}

FormItemState::FormItemState() : FrameWnd(false, true) { }

void FormItemState::Create(FormItemRow* row, const formgeometry::Rect& rect, QWidget* parent, int id)
{
    m_row = row;
    FrameWnd::Create(FrameWndParams::WithColour(0xFFFFFFFF), false, StyleChild | StyleVisible,
                     QRect(rect.left, rect.top, rect.Width(), rect.Height()), parent);
    setProperty("controlId", id);
    AddPicture(3, ImageLib::GetImage("FieldBad.PNG"));
    AddPicture(2, ImageLib::GetImage("FieldEmpty.PNG"));
    AddPicture(4, ImageLib::GetImage("NoMatch.PNG"));
    // From here on FormItemRow::Validate reports real results; before this it answers good.
    m_created = true;
}

void FormItemState::AddPicture(int state, const Picture& picture) { m_pictures.emplace_back(state, picture); }

void FormItemState::SetState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

// A state without an entry, such as the initial 1, adds nothing to the frame's own painting.
void FormItemState::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    for (const auto& [state, picture] : m_pictures) {
        if (state == m_state) {
            if (!picture.isNull())
                g.drawImage(QPointF(0, 0), SharpPicture(g, picture));
            return;
        }
    }
}
