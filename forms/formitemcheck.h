// The check item: a two-state value shown as a painted check box.  The two
// values are those of the item's selections named "Checked" and
// "Unchecked".
#pragma once

#include <QAbstractButton>

#include <string>

#include "core/imagelib.h"
#include "forms/formitemwnd.h"

class FormItemCheck : public FormItemWnd<QAbstractButton> {
public:
    FormItemCheck(FormItemRow* row, const FormItem& item);

    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    // A shown box takes the size of its picture plus 5; else the rectangle.
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    // The checked or the unchecked value; a held value as it is.
    std::string GetText(bool strict) override;
    // Either value, without regard to case, sets the box; an empty text
    // shows the item's default; any other text is held (see IsHolding).
    void SetText(const std::string& text) override;
    void SetStoredEmpty() override;
    bool HoldsStoredEmpty() const override { return m_held && m_heldValue.empty(); }
    bool CanHoldStoredEmpty() const override { return !m_checked.empty() && !m_unchecked.empty(); }
    // A value that is neither of the two (read from a project) is kept as
    // it came: the box shows unchecked in a red frame, with the value as its
    // tool tip, until the user clicks it.
    bool IsHolding() const { return m_held; }
    // A ReadOnly item stays disabled.
    void Enable(bool enable) override;

    const std::string& CheckedValue() const { return m_checked; }
    const std::string& UncheckedValue() const { return m_unchecked; }
    bool IsFocused() const { return m_focused; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets the state for a text equal to one of the values; false for any
    // other text.
    bool TakeText(const std::string& text);
    void OnClicked();

    const FormItem& m_item;
    std::string m_checked;
    std::string m_unchecked;
    Picture m_checkedPicture;
    Picture m_uncheckedPicture;
    Picture m_checkedDisabled;
    Picture m_uncheckedDisabled;
    bool m_focused = false;
    bool m_held = false;
    std::string m_heldValue;
};
