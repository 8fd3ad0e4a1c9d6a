#include "forms/formitemcheck.h"

#include <QFocusEvent>
#include <QPainter>

#include "forms/formitemrow.h"
#include "platform/files.h"
#include "shell/paintkit.h"
#include "shell/sharppicture.h"

FormItemCheck::FormItemCheck(FormItemRow* row, const FormItem& item) : FormItemWnd<QAbstractButton>(row), m_item(item)
{
    // The values are known before the window exists: a value set early is
    // told from one the box does not know.
    for (const FormSelection& s : m_item.Selections) {
        if (s.Name == "Checked")
            m_checked = s.Value;
        if (s.Name == "Unchecked")
            m_unchecked = s.Value;
    }
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

void FormItemCheck::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                           const std::vector<FormItemWndBase*>&)
{
    m_checkedPicture = ImageLib::GetImage("Checked.png");
    m_uncheckedPicture = ImageLib::GetImage("Unchecked.png");
    m_checkedDisabled = ImageLib::GetImage("CheckedDisabled.png");
    m_uncheckedDisabled = ImageLib::GetImage("UncheckedDisabled.png");
    setParent(parent);
    setProperty("controlId", next++);
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    show();
    if (m_item.ReadOnly)
        setEnabled(false);
}

void FormItemCheck::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>&)
{
    if (isVisible() && rect.Height() > 0 && !m_checkedPicture.isNull()) {
        setGeometry(rect.left, rect.top, m_checkedPicture.width() + 5, m_checkedPicture.height() + 5);
        return;
    }
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

std::string FormItemCheck::GetText(bool)
{
    if (m_held)
        return m_heldValue;
    return isChecked() ? m_checked : m_unchecked;
}

bool FormItemCheck::TakeText(const std::string& text)
{
    if (platform::SameIgnoringCase(text, m_checked)) {
        setChecked(true);
        return true;
    }
    if (platform::SameIgnoringCase(text, m_unchecked)) {
        setChecked(false);
        return true;
    }
    return false;
}

void FormItemCheck::SetText(const std::string& text)
{
    const bool wasHeld = m_held;
    m_held = false;
    if (!TakeText(text)) {
        // A value the box does not know (read from a project) is held as it
        // is: the box shows unchecked in a warning frame, the value reads
        // back unchanged until the user's click. An empty text shows the
        // default, or an unchecked box without one; no other record's state
        // stays behind.
        const std::string defaultValue = m_item.GetDefault();
        if (!text.empty() && !platform::SameIgnoringCase(text, defaultValue)) {
            m_held = true;
            m_heldValue = text;
            setChecked(false);
        } else if (!TakeText(defaultValue)) {
            setChecked(false);
        }
    }
    setToolTip(m_held ? QString::fromLatin1(m_heldValue.c_str()) : QString());
    if (wasHeld || m_held)
        update();
}

void FormItemCheck::SetStoredEmpty()
{
    // An empty text the project holds is no value the box knows, unless a
    // selection has it: held as read, as a value it does not know.
    if (!CanHoldStoredEmpty()) {
        SetText(std::string());
        return;
    }
    const bool wasHeld = m_held;
    m_held = true;
    m_heldValue.clear();
    setChecked(false);
    setToolTip(QString());
    if (!wasHeld)
        update();
}

void FormItemCheck::Enable(bool enable) { setEnabled(enable && !m_item.ReadOnly); }

void FormItemCheck::OnClicked()
{
    if (m_held) {
        // The user's click ends a held value.
        m_held = false;
        setToolTip(QString());
        update();
    }
    if (!m_row)
        return;
    m_row->Revalidate();
    if (isEnabled() && m_notify)
        m_row->ReportChange();
}

void FormItemCheck::focusInEvent(QFocusEvent* event)
{
    FormItemWnd<QAbstractButton>::focusInEvent(event);
    m_focused = true;
    update();
}

void FormItemCheck::focusOutEvent(QFocusEvent* event)
{
    FormItemWnd<QAbstractButton>::focusOutEvent(event);
    m_focused = false;
    update();
}

void FormItemCheck::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    if (m_checkedPicture.isNull() || m_uncheckedPicture.isNull())
        return;
    const bool enabled = isEnabled();
    const bool checked = isChecked();
    const Picture& picture = enabled ? (checked ? m_checkedPicture : m_uncheckedPicture)
                                     : (checked ? m_checkedDisabled : m_uncheckedDisabled);
    if (picture.isNull())
        return;
    CPrintRect place(0, 0, picture.width(), picture.height());
    place.Align(CPrintRect(2, 0, width(), height()), BitSet(AlignVCentre));
    const int x = static_cast<int>(place.m_left);
    const int y = static_cast<int>(place.m_top);
    g.drawImage(QPointF(x + 1, y + 1), SharpPicture(g, picture));
    if (m_focused) {
        QPen pen(QColor::fromRgba(0x80664400u));
        pen.setWidth(2);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRect(x, y, picture.width() + 2, picture.height() + 2));
    }
    if (m_held) {
        // A value the box cannot show: a red frame around the picture.
        QPen pen(QColor(0xCC, 0x00, 0x00));
        pen.setWidth(1);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRect(x, y, picture.width() + 2, picture.height() + 2));
    }
}
