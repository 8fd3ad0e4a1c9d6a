/*
 * Shows a picture whose file name is fixed or completed by the item's value. The constructor loads
 * the picture that gives the row its size; SetText only stores the value and asks for a repaint,
 * and paintEvent then looks up the picture to draw. A new value therefore never changes the size
 * reported to the row.
 */
#include "forms/formitemshape.h"

#include <QPainter>

#include <string>

#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "shell/sharppicture.h"
#include "shell/textstyle.h"

namespace {

// A value is put into a file name: it must stay a plain name.
bool IsPlainName(const std::string& value)
{
    // Single dots pass: "v1.2" is accepted, "../x" is not.
    return value.find('/') == std::string::npos && value.find('\\') == std::string::npos
        && value.find("..") == std::string::npos;
}

}  // namespace

FormItemShape::FormItemShape(FormItemRow* row, const FormItem& item) : FormItemWnd<QWidget>(row), m_item(item)
{
    std::string plain = item.Image;
    // For "Lamp*.png" the pattern keeps the star, while "Lamp.png" is the name loaded here. An
    // empty m_pattern means a fixed picture.
    if (plain.find('*') != std::string::npos) {
        m_pattern = item.Image;
        std::erase(plain, '*');
    }
    m_name = plain;
    m_picture = ImageLib::GetImage(plain);
    setFocusPolicy(Qt::NoFocus);
}

void FormItemShape::Create(const formgeometry::Rect& rect, QWidget* parent, int&, const std::vector<FormItemWndBase*>&)
{
    setParent(parent);
    setProperty("controlId", -1);
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    show();
    if (m_row && m_row->Label()) {
        int horizontal = TextStyle::AlignNear;
        if (m_item.Align == FormItem::AlignCenter)
            horizontal = TextStyle::AlignCentre;
        else if (m_item.Align == FormItem::AlignRight)
            horizontal = TextStyle::AlignFar;
        m_row->Label()->SetAlignment(horizontal, TextStyle::AlignNear);
        m_row->Label()->SetNoColon(true);
    }
}

void FormItemShape::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>&)
{
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void FormItemShape::SetText(const std::string& text)
{
    FormItemWnd<QWidget>::SetText(text);
    update();
}

std::string FormItemShape::CurrentName() const
{
    if (m_pattern.empty())
        return m_name;
    const std::string value = windowTitle().toLatin1().toStdString();
    if (!IsPlainName(value))
        return std::string();
    std::string name = m_pattern;
    // The star is surely found, as m_pattern is set only when the name has one. "Lamp*.png" with
    // the value "On" gives "LampOn.png".
    name.replace(name.find('*'), 1, value);
    return name;
}

Picture FormItemShape::CurrentPicture() const
{
    if (m_pattern.empty())
        return m_picture;
    const std::string name = CurrentName();
    return name.empty() ? Picture() : ImageLib::GetImage(name);
}

void FormItemShape::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // White goes down first, so a value without a picture leaves a blank window.
    g.fillRect(rect().adjusted(-1, -1, 1, 1), Qt::white);
    const Picture picture = CurrentPicture();
    if (!picture.isNull())
        g.drawImage(QPointF(0, 0), SharpPicture(g, picture));
}
