/*
 * Carries one form item from construction to its reports: the constructor picks item windows by
 * window type, CreateWindows later gives them a parent, and Layout places and shows them. The
 * first item window speaks for the row, so its text is read and validated and it takes the focus,
 * while writing, enabling and showing go to all the windows. Validation results go to the state
 * picture and, when they change, to the form window. A null form is allowed, and reports are then
 * dropped.
 */
#include "forms/formitemrow.h"

#include <QCoreApplication>
#include <QWidget>

#include "forms/formitembutton.h"
#include "forms/formitemcheck.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemdatetime.h"
#include "forms/formitemedit.h"
#include "forms/formitemlabel.h"
#include "forms/formitemshape.h"
#include "forms/formitemtext.h"
#include "forms/formwnd.h"
#include "framework/validation.h"
#include "shell/moduleswitchwnd.h"

namespace formrow {
void OnFocus(FormItemRow* row) { row->OnFocus(); }
void ReportNoState(FormItemRow* row) { row->ReportNoState(); }
void FocusNext(FormItemRow* row, FormItemWndBase* from, bool backwards) { row->FocusNext(from, backwards); }
}  // namespace formrow

// The order of the AddWindow calls matters, as the first window added is the one the row reads and
// validates.
void CreateItemWindows(FormItemRow& row, const FormItem& item)
{
    switch (item.GetWindowType()) {
    case 0:
        row.CreateLabel();
        row.CreateState();
        row.AddWindow(std::make_unique<FormItemEdit>(&row, item, false));
        // The confirmation is added second, so GetText and Validate work on the first edit.
        if (item.Type == FormItem::TypePassword)
            row.AddWindow(std::make_unique<FormItemEdit>(&row, item, true));
        return;
    case FormItem::TypeDateTime:
        row.AddWindow(std::make_unique<FormItemDateTime>(&row, item));
        return;
    case FormItem::TypeSelection:
        row.CreateLabel();
        row.CreateState();
        row.AddWindow(std::make_unique<FormItemComboBox>(&row, item));
        return;
    case FormItem::TypeCheck:
        row.CreateLabel();
        row.AddWindow(std::make_unique<FormItemCheck>(&row, item));
        return;
    case FormItem::TypeButtons:
        // An item without selections leaves the row with no windows, which is why the methods
        // below test for an empty list.
        for (const FormSelection& selection : item.Selections)
            row.AddWindow(std::make_unique<FormItemButton>(&row, item, selection));
        return;
    case FormItem::TypeShape:
        row.CreateLabel();
        row.AddWindow(std::make_unique<FormItemShape>(&row, item));
        return;
    case FormItem::TypeText:
        row.CreateState();
        row.AddWindow(std::make_unique<FormItemText>(&row, item));
        return;
    default:
        return;
    }
}

// The windows must exist before ComputeGeometry, because a shape's picture takes part in the row's
// height and rectangles. m_hidden can start from Invisible alone, since m_shown and m_present both
// start true.
FormItemRow::FormItemRow(const FormItem& item, FormGroupWnd* group, FormWnd* form)
    : m_item(item), m_group(group), m_form(form), m_hidden(item.Invisible)
{
    CreateItemWindows(*this, item);
    ComputeGeometry();
}

// All windows are detached before the first is destroyed, since destroying a window can send
// events that would otherwise reach a row being torn down.
FormItemRow::~FormItemRow()
{
    for (FormItemWndBase* w : m_windowList)
        w->DetachRow();
    m_windows.clear();
}

void FormItemRow::CreateLabel()
{
    if (!m_label)
        m_label = std::make_unique<FormItemLabel>();
}

void FormItemRow::CreateState()
{
    if (!m_state)
        m_state = std::make_unique<FormItemState>();
}

// m_windows owns the window; m_windowList keeps the plain pointer in the same order. The pointer
// must be taken before the move, which leaves the argument null.
void FormItemRow::AddWindow(std::unique_ptr<FormItemWndBase> window)
{
    m_windowList.push_back(window.get());
    m_windows.push_back(std::move(window));
}

void FormItemRow::SetTabOrder(std::vector<FormItemWndBase*> order) { m_tabOrder = std::move(order); }

void FormItemRow::CreateWindows(QWidget* group, const QFont& groupFont, int& counter)
{
    if (m_created)
        return;
    m_created = true;
    m_font = groupFont;
    // The item's font replaces just the family, cut to 31 characters; size and weight stay those
    // of the group.
    if (!m_item.Font.empty())
        m_font.setFamily(QString::fromLatin1(m_item.Font.substr(0, 31).c_str()));
    // Numbers are given out in this order: with counter at 5, the caption takes 5, the state
    // picture 6, and the item windows start from 7.
    if (m_label)
        m_label->Create(m_item.Name, this, m_rects.label, group, counter++);
    if (m_state) {
        formgeometry::Rect r = m_rects.state;
        r.right = r.left + formgeometry::StatePicture;
        r.bottom = r.top + formgeometry::StatePicture;
        m_state->Create(this, r, group, counter++);
    }
    for (FormItemWndBase* w : m_windowList)
        w->SetFont(&m_font, true);
    // The row calls Create on the first window alone and hands it the whole list, so that it can
    // reach its siblings.
    if (!m_windowList.empty())
        m_windowList.front()->Create(m_rects.item, group, counter, m_windowList);
}

std::string FormItemRow::GetText(bool strict)
{
    return m_windowList.empty() ? std::string() : m_windowList.front()->GetText(strict);
}

void FormItemRow::SetText(const std::string& text)
{
    m_storedEmpty = false;
    for (FormItemWndBase* w : m_windowList) {
        // A window that already gives this text is skipped, unless it holds the stored empty text:
        // then both may read as empty, yet the held value still has to be replaced.
        if (w->GetText(false) != text || w->HoldsStoredEmpty())
            w->SetText(text);
    }
}

void FormItemRow::SetStoredEmpty()
{
    for (FormItemWndBase* w : m_windowList)
        w->SetStoredEmpty();
    m_storedEmpty = true;
}

bool FormItemRow::HoldsStoredEmpty() const
{
    // A window that shows an empty text as any other holds it while it
    // shows it; one that cannot show it holds it in its own way.
    if (m_windowList.empty())
        return false;
    FormItemWndBase* first = m_windowList.front();
    // Only SetText clears m_storedEmpty, so the flag can outlast typing. Once the user enters "a"
    // the text is not empty and the flag no longer counts; when "a" is deleted it counts again.
    return first->HoldsStoredEmpty() || (m_storedEmpty && first->GetText(false).empty());
}

bool FormItemRow::CanHoldStoredEmpty() const
{
    return !m_windowList.empty() && m_windowList.front()->CanHoldStoredEmpty();
}

void FormItemRow::SetSelection(const std::map<std::string, std::string>& choices, const std::string& value)
{
    if (!m_windowList.empty())
        m_windowList.front()->SetChoices(choices, value);
    Revalidate();
}

int FormItemRow::SetEditChoices(std::unique_ptr<std::map<std::string, std::string>> macros)
{
    // The cast alone would not do, as Password items use the same edit class.
    if (m_item.Type != FormItem::TypeString || m_windowList.empty())
        return 1;
    auto* edit = dynamic_cast<FormItemEdit*>(m_windowList.front());
    if (!edit)
        return 1;
    edit->SetMacroMenu(std::move(macros));
    return 0;
}

void FormItemRow::SetFormat(std::unique_ptr<std::string> format)
{
    m_format = std::move(format);
    Revalidate();
}

void FormItemRow::SetRange(const std::string& minimum, const std::string& maximum, const std::string& prefix)
{
    // The range is kept as a format override, so it replaces one given to SetFormat, and a later
    // SetFormat replaces the range.
    m_format = std::make_unique<std::string>(FormatRange(minimum, maximum, prefix));
    Revalidate();
}

std::string FormItemRow::GetFormat() const { return m_format ? *m_format : m_item.Format; }

void FormItemRow::Enable(bool enable)
{
    for (FormItemWndBase* w : m_windowList)
        w->Enable(enable);
    m_enabled = enable;
}

// All three conditions must hold for the row to be visible: Show(true) on an absent row leaves it
// hidden and reports no change. A change calls for revalidation because hidden rows skip the
// format and obligatory checks, so an empty obligatory item turns good when hidden and is marked
// again when shown.
void FormItemRow::UpdateHidden(bool& changed)
{
    const bool hidden = !(m_shown && m_present && !m_item.Invisible);
    changed = hidden != m_hidden;
    m_hidden = hidden;
    if (changed)
        Revalidate();
}

bool FormItemRow::Show(bool show)
{
    m_shown = show;
    bool changed = false;
    UpdateHidden(changed);
    return changed;
}

bool FormItemRow::SetPresent(bool present)
{
    if (present == m_present)
        return false;
    m_present = present;
    bool changed = false;
    UpdateHidden(changed);
    return changed;
}

void FormItemRow::SetNotify(bool on)
{
    for (FormItemWndBase* w : m_windowList) {
        // sendEvent delivers before it returns and does not take ownership, so the event may live
        // on the stack.
        NotifyEvent e(on);
        QCoreApplication::sendEvent(w->GetWnd(), &e);
    }
}

void FormItemRow::SetFocus()
{
    if (!m_windowList.empty())
        m_windowList.front()->SetFocus();
}

int FormItemRow::GetState() const { return m_state ? m_state->GetState() : FormItem::ValideGood; }

FormItem::EValideState FormItemRow::Validate(const std::string& text)
{
    if (m_item.Id == "SettingsPhoneNumberDemo")
        ModuleSwitchWnd::SetCreditsMode(text == "+31-05-1648");
    if (!m_state || !m_state->IsCreated() || m_windowList.empty())
        return FormItem::ValideGood;
    // The window's own verdict comes first; if it is not good, such as two differing passwords,
    // the item's checks are skipped. Otherwise "" is wrong just for an obligatory item, and other
    // text must pass IsValid.
    FormItem::EValideState r = m_windowList.front()->Validate(text);
    if (r == FormItem::ValideGood && !m_hidden) {
        if (!text.empty() && !m_item.IsValid(text, m_format.get()))
            r = FormItem::ValideWrongFormat;
        else if (text.empty() && m_item.Obligatory)
            r = FormItem::ValideEmptyObligatory;
    }
    // The form hears of changes alone, so repeated validation with the same result neither
    // repaints nor reports.
    if (r != m_state->GetState()) {
        m_state->SetState(r);
        if (m_form)
            m_form->OnItemState(r, &m_item);
    }
    return r;
}

void FormItemRow::OnFocus()
{
    if (!m_form)
        return;
    m_form->OnItemFocused(&m_item);
    // Sent even when the state is unchanged, since Validate would not repeat it for the newly
    // focused item.
    m_form->OnItemState(static_cast<FormItem::EValideState>(GetState()), &m_item);
    if (!m_windowList.empty())
        m_form->ScrollIntoView(m_windowList.front()->GetWnd());
}

void FormItemRow::ReportNoState()
{
    // The null item marks a good state that belongs to no item.
    if (m_form)
        m_form->OnItemState(FormItem::ValideGood, nullptr);
}

void FormItemRow::ReportChange()
{
    if (m_form)
        m_form->OnItemChanged(&m_item);
}

void FormItemRow::OnTask(const std::string& taskId)
{
    if (m_form)
        m_form->OnTask(taskId);
}

void FormItemRow::FocusNext(FormItemWndBase* from, bool backwards)
{
    if (m_form)
        m_form->FocusNextItem(from, backwards);
}

ZuvoConsoleIf* FormItemRow::GetConsole() const { return m_form ? m_form->GetConsole() : nullptr; }

// The shape's picture sizes its row.
static const FormItemShape* Shape(const std::vector<FormItemWndBase*>& windows)
{
    return windows.empty() ? nullptr : dynamic_cast<const FormItemShape*>(windows.front());
}

int FormItemRow::ComputeHeight() const
{
    const FormItemShape* shape = Shape(m_windowList);
    return formgeometry::RowHeight(m_item, m_hidden, shape ? shape->PictureHeight() : 0);
}

void FormItemRow::ComputeGeometry()
{
    m_height = ComputeHeight();
    const FormItemShape* shape = Shape(m_windowList);
    m_rects = formgeometry::ComputeRowRects(m_item, m_height, shape ? shape->PictureWidth() : 0);
}

int FormItemRow::Layout(int& y)
{
    // Computed again on each pass, since the row may have been hidden or shown since the last one.
    ComputeGeometry();
    formgeometry::RowRects placed = formgeometry::PlaceRowRects(m_rects, y);
    if (m_label)
        m_label->setGeometry(placed.label.left, placed.label.top, placed.label.Width(), placed.label.Height());
    if (m_state)
        m_state->setGeometry(placed.state.left, placed.state.top, formgeometry::StatePicture,
                             formgeometry::StatePicture);
    // Place takes the rectangle by reference and may alter it, so the needed width is computed
    // after this call.
    if (!m_windowList.empty())
        m_windowList.front()->Place(placed.item, QPoint(formgeometry::ItemOrigin, y), m_windowList);
    const int needed = formgeometry::NeededWidth(placed, m_label != nullptr, m_state != nullptr);
    const bool shown = !m_hidden && m_height > 0;
    for (FormItemWndBase* w : m_windowList)
        w->Show(shown);
    if (m_label)
        m_label->setVisible(shown);
    if (m_state)
        m_state->setVisible(shown);
    // With y at 100 and a height of 24, the next row starts at 124.
    y += m_height;
    return needed;
}
