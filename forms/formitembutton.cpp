#include "forms/formitembutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

#include "forms/formitemrow.h"

namespace {

MLString ButtonCaption(const FormItem& item, const FormSelection& selection)
{
    if (!item.Translate.empty()) {
        const std::string key = item.Translate + "." + selection.Name;
        if (MLString::IsKnownKey(key))
            return MLString(key);
    }
    return MLString(selection.Name, selection.Name);
}

bool IsActionKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

FormItemButton::FormItemButton(FormItemRow* row, const FormItem& item, const FormSelection& selection)
    : FormItemWnd<QPushButton>(row), m_item(item), m_caption(ButtonCaption(item, selection)), m_action(selection.Value)
{
    // Not a default button: the style draws the focused one apart from the
    // others, as it does with edits and check boxes.
    setFocusPolicy(Qt::StrongFocus);
}

void FormItemButton::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                            const std::vector<FormItemWndBase*>& windows)
{
    formgeometry::Rect r{rect.left, rect.top, rect.left + 10, rect.bottom};
    for (FormItemWndBase* w : windows) {
        QWidget* widget = w->GetWnd();
        widget->setParent(parent);
        widget->setProperty("controlId", next++);
        widget->setGeometry(r.left, r.top, r.Width(), r.Height());
        if (m_item.Invisible)
            widget->setEnabled(false);
        widget->show();
        r.Offset(10, 0);
    }
    // A later "{NEXT}" button takes the first one behind it in the row's
    // tab order, which Tab follows; the first stays the row's main window.
    std::vector<FormItemWndBase*> order = windows;
    bool moved = false;
    for (size_t i = 1; i < windows.size(); ++i) {
        auto* button = dynamic_cast<FormItemButton*>(windows[i]);
        if (!button || button->Action() != NextAction)
            continue;
        order.erase(std::find(order.begin(), order.end(), windows.front()));
        order.insert(std::find(order.begin(), order.end(), windows[i]) + 1, windows.front());
        moved = true;
    }
    if (moved && m_row)
        m_row->SetTabOrder(order);
}

int FormItemButton::CaptionWidth() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return fontMetrics().horizontalAdvance(CaptionText()) + margin + 2 * frame;
}

void FormItemButton::Place(formgeometry::Rect& rect, const QPoint&, const std::vector<FormItemWndBase*>& windows)
{
    const int n = static_cast<int>(windows.size());
    const int share = n == 0 ? 0 : rect.Width() / n - 16;
    int x = rect.left;
    int right = rect.right;
    for (FormItemWndBase* w : windows) {
        auto* button = dynamic_cast<FormItemButton*>(w);
        if (!button)
            continue;
        // More buttons than fit would get no or a negative width.
        const int width = std::max(share, button->CaptionWidth());
        button->setText(button->CaptionText());
        button->setGeometry(x, rect.top, width, rect.Height());
        right = std::max(right, x + width);
        x += width + 16;
    }
    rect.right = right;
}

QString FormItemButton::CaptionText() const { return QString::fromLatin1(m_caption.ToString().c_str()); }

void FormItemButton::SendAction()
{
    if (m_row)
        m_row->OnTask(m_action);
}

void FormItemButton::focusOutEvent(QFocusEvent* event)
{
    FormItemWnd<QPushButton>::focusOutEvent(event);
    m_pressedKey = 0;
}

void FormItemButton::keyPressEvent(QKeyEvent* event)
{
    // Only a key that went down here runs the action when it comes up: the
    // release of a key that closed a message box elsewhere does not.
    if (!event->isAutoRepeat() && IsActionKey(event->key()))
        m_pressedKey = event->key();
    FormItemWnd<QPushButton>::keyPressEvent(event);
    // Enter belongs to the button: it does not also reach the form, where it
    // would accept the record.
    if (IsActionKey(event->key()))
        event->accept();
}

void FormItemButton::keyReleaseEvent(QKeyEvent* event)
{
    FormItemWnd<QPushButton>::keyReleaseEvent(event);
    if (event->isAutoRepeat() || !IsActionKey(event->key()) || event->key() != m_pressedKey)
        return;
    m_pressedKey = 0;
    SendAction();
}

void FormItemButton::mouseReleaseEvent(QMouseEvent* event)
{
    FormItemWnd<QPushButton>::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        SendAction();
}

void FormItemButton::paintEvent(QPaintEvent* event)
{
    // The caption follows the language.
    const QString caption = CaptionText();
    if (text() != caption)
        setText(caption);
    FormItemWnd<QPushButton>::paintEvent(event);
}
