#include "forms/formitemshape.h"

#include <QPaintEngine>
#include <QPainter>

#include <string>

#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "shell/textstyle.h"

namespace {

// A value is put into a file name: it must stay a plain name.
bool IsPlainName(const std::string& value)
{
    return value.find('/') == std::string::npos && value.find('\\') == std::string::npos
        && value.find("..") == std::string::npos;
}

}  // namespace

FormItemShape::FormItemShape(FormItemRow* row, const FormItem& item) : FormItemWnd<QWidget>(row), m_item(item)
{
    std::string plain = item.Image;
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

std::string FormItemShape::TwiceName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "@2x";
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

std::string FormItemShape::CurrentName() const
{
    if (m_pattern.empty())
        return m_name;
    const std::string value = windowTitle().toLatin1().toStdString();
    if (!IsPlainName(value))
        return std::string();
    std::string name = m_pattern;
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
    g.fillRect(rect().adjusted(-1, -1, 1, 1), Qt::white);
    const Picture picture = CurrentPicture();
    if (picture.isNull())
        return;
    // A sharp copy for a screen of twice the pixels (the device the painting
    // lands on: the window's backing store, or an image it is rendered
    // into), drawn in the same place and size; one of another size is not
    // the picture's copy.
    const QPaintDevice* target = g.paintEngine() ? g.paintEngine()->paintDevice() : g.device();
    if (target && target->devicePixelRatioF() > 1.0) {
        Picture twice = ImageLib::GetImage(TwiceName(CurrentName()));
        if (!twice.isNull() && twice.size() == picture.size() * 2) {
            twice.setDevicePixelRatio(2.0);
            g.drawImage(QPointF(0, 0), twice);
            return;
        }
    }
    g.drawImage(0, 0, picture);
}
