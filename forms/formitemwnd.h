// The item windows of a form row: the controls the user works with.  Every
// kind implements FormItemWndBase, through which its row creates, places,
// fills, reads, enables and validates it without knowing the kind;
// FormItemWnd<T> joins that interface to a Qt widget class T and the
// cross-thread adaptor.
//
// Item windows are templates or derive from one, so they carry no Q_OBJECT:
// they react through event overrides, event filters and functor
// connections.
#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QPoint>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "core/winmsgthread.h"
#include "forms/rowgeometry.h"
#include "framework/formitem.h"

class FormItemRow;
class FormItemWndBase;

// Calls of item windows into their row, usable before the row's class is
// complete (the template's members need them).
namespace formrow {
// Tab from an item window to the next or previous one of the whole form.
void FocusNext(FormItemRow* row, FormItemWndBase* from, bool backwards);
void OnFocus(FormItemRow* row);
void ReportNoState(FormItemRow* row);
}  // namespace formrow

// Window message 7445: switches an item window's change reports (on true).
class NotifyEvent : public QEvent {
public:
    static constexpr int Id = 7445;
    explicit NotifyEvent(bool on) : QEvent(static_cast<QEvent::Type>(Id)), m_on(on) { }
    bool IsOn() const { return m_on; }

private:
    bool m_on;
};

class FormItemWndBase {
public:
    virtual ~FormItemWndBase() = default;

    virtual void SetFocus() = 0;
    virtual void SetFont(const QFont* font, bool redraw) = 0;
    virtual void Show(bool show) = 0;
    // Called on the row's first item window only: creates the windows of all
    // the row's item windows in the group window, numbering them from next.
    virtual void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                        const std::vector<FormItemWndBase*>& windows)
        = 0;
    // Called on the first item window only: moves the row's item windows to
    // the rectangle (which a kind may widen); origin is (216, row top).
    virtual void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows)
        = 0;
    // The value shown; strict for collected values and validation.
    virtual std::string GetText(bool strict) = 0;
    virtual void SetText(const std::string& text) = 0;
    // The project holds an empty text for the item (not no value): a kind
    // that shows an empty text as its default holds this one as read, shown
    // as a value it cannot show, until the user's edit. The others show it
    // as any empty text.
    virtual void SetStoredEmpty() { SetText(std::string()); }
    // Whether the window holds such an empty text now, and whether it
    // would.
    virtual bool HoldsStoredEmpty() const { return false; }
    virtual bool CanHoldStoredEmpty() const { return false; }
    // A selection's values and display names; the default value replaces "".
    virtual void SetChoices(const std::map<std::string, std::string>& choices, const std::string& defaultValue) = 0;
    virtual QWidget* GetWnd() = 0;
    virtual void Enable(bool enable) = 0;
    // The window's own check of a text, before the item's format.
    virtual FormItem::EValideState Validate(const std::string& text) = 0;
    // Whether change reports are on (see NotifyEvent).
    virtual bool IsNotifying() const = 0;
    // The row is going away: no more reports.
    virtual void DetachRow() = 0;
};

template <class T>
class FormItemWnd : public WinMsgThreadAdaptor<T>, public FormItemWndBase {
public:
    explicit FormItemWnd(FormItemRow* row) : WinMsgThreadAdaptor<T>(), m_row(row) { T::hide(); }

    void SetFocus() override { T::setFocus(Qt::TabFocusReason); }
    void SetFont(const QFont* font, bool redraw) override
    {
        T::setFont(font ? *font : QFont());
        if (redraw)
            T::update();
    }
    void Show(bool show) override { T::setVisible(show); }
    std::string GetText(bool) override { return T::windowTitle().toLatin1().toStdString(); }
    void SetText(const std::string& text) override { T::setWindowTitle(QString::fromLatin1(text.c_str())); }
    void SetChoices(const std::map<std::string, std::string>&, const std::string&) override { }
    QWidget* GetWnd() override { return this; }
    void Enable(bool enable) override { T::setEnabled(enable); }
    FormItem::EValideState Validate(const std::string&) override { return FormItem::ValideGood; }
    bool IsNotifying() const override { return m_notify; }
    void DetachRow() override { m_row = nullptr; }

    // Focus arrived (gained) or left: the row reports it.
    virtual void OnFocusChanged(QWidget* other, bool gained);

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(NotifyEvent::Id)) {
            m_notify = static_cast<NotifyEvent*>(e)->IsOn();
            return true;
        }
        return T::event(e);
    }
    // Tab and Shift+Tab move through the whole form, across its groups.
    bool focusNextPrevChild(bool next) override
    {
        if (!m_row)
            return T::focusNextPrevChild(next);
        formrow::FocusNext(m_row, this, !next);
        return true;
    }
    void focusInEvent(QFocusEvent* e) override
    {
        T::focusInEvent(e);
        if (e->reason() != Qt::PopupFocusReason)
            OnFocusChanged(nullptr, true);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        T::focusOutEvent(e);
        if (e->reason() != Qt::PopupFocusReason)
            OnFocusChanged(nullptr, false);
    }

    FormItemRow* m_row;
    bool m_notify = true;
};

template <class T>
void FormItemWnd<T>::OnFocusChanged(QWidget*, bool gained)
{
    if (!m_row)
        return;
    if (gained)
        formrow::OnFocus(m_row);
    else
        formrow::ReportNoState(m_row);
}
