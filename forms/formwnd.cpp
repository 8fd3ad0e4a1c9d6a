/*
 * Puts one form definition on screen as a stack of group windows and moves a record's values into
 * and out of its rows. Each FormIf call is packed as a numbered message, which Execute unpacks and
 * hands to a Do method, so the rows, the aligner and the counters are touched there and not in the
 * calling thread. Changes to what is shown or present only set m_layoutPending; the windows move
 * when UpdateLayout is called with no redraw lock held. Rows report edits, focus and validation
 * back through the On methods, which pass them to the FormUserIf given to SetForm.
 */
#include "forms/formwnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "core/messages.h"
#include "forms/numbertext.h"

namespace {

// The form window's calls, one declaration per operation.
using ChoiceMap = FormIf::ChoiceMap;
using SetFormCall = Call<104, FormUserIf*, const FormDef*>;
using SetConsoleCall = Call<105, ZuvoConsoleIf*>;
using SetEntityCall = Call<106, std::unique_ptr<Entity>, bool>;
using GetEntityCall = Call<107, Entity&>;
using SetTaskUserCall = Call<108, TaskUserIf*>;
using UpdateLayoutCall = Call<109>;
using FocusFirstItemCall = Call<110>;
using SetItemListCall = Call<111, std::string, std::unique_ptr<std::vector<std::string>>, std::string>;
using SetItemSelectionCall = Call<112, std::string, std::unique_ptr<ChoiceMap>, std::string>;
using SetItemFormatCall = Call<113, std::string, std::unique_ptr<std::string>>;
using SetItemRangeCall = Call<114, std::string, std::string, std::string, std::string>;
using SetItemChoicesCall = Call<115, std::string, std::unique_ptr<ChoiceMap>>;
using SetItemTextCall = Call<116, std::string, std::string>;
using SetItemIntCall = Call<117, std::string, int>;
using SetItemNumberCall = Call<118, std::string, double, int>;
using SetItemPropertyCall = Call<119, std::string, Property>;
using EnableItemCall = Call<120, std::string, bool>;
using ShowItemCall = Call<121, std::string, bool>;
using SetItemPresentCall = Call<122, std::string, bool>;
using SelectVariantCall = Call<123, std::string, std::string>;
using IsItemVisibleCall = Call<124, std::string, bool&>;
using NotifyChangeCall = Call<125, std::string>;
using SetGroupImageSuffixCall = Call<126, std::string, std::string>;
using LockRedrawCall = Call<128, bool>;

}  // namespace

FormWnd::FormWnd() : ModuleWnd(false, true) { }

FormWnd::~FormWnd()
{
    // Calls still on their way are refused from here on; the module forgets
    // the window before it is gone (a module waiting in a call into it is
    // released first, as the GUI thread runs window calls while it waits).
    m_destroying = true;
    // The user is told while the groups still exist; after this m_user is not called again.
    if (m_user)
        m_user->OnFormDestroyed(this);
    // Cleared in the body, while the form's other members are still whole. A row that reports a
    // change, a focus or a state while it goes meets m_destroying and is dropped.
    m_groups.clear();
}

bool FormWnd::Create(const FrameWndParams& params, bool visible, const QRect& rect, QWidget* parent)
{
    // Kept before anything else because Layout creates the group windows from these parameters.
    // DoSetForm lays out at once, so Create has to come before a form is set.
    m_params = params;
    return FrameWnd::Create(FrameWndParams::WithColour(params.m_colour), true,
                            StyleChild | (visible ? StyleVisible : 0), rect, parent);
}

// ------------------------------------------------------------------ stubs

int FormWnd::SetForm(FormUserIf* user, const FormDef* form) { return SetFormCall::Post(this, user, form); }
int FormWnd::SetConsole(ZuvoConsoleIf* console) { return SetConsoleCall::Post(this, console); }
int FormWnd::SetEntity(std::unique_ptr<Entity> entity, bool notify)
{
    // The record moves into the message; the caller's pointer is empty from here on.
    return SetEntityCall::Post(this, std::move(entity), notify);
}
int FormWnd::NotifyChange(const std::string& itemId) { return NotifyChangeCall::Post(this, itemId); }
// Invoke instead of Post: the answer is written through the caller's reference, which must still
// exist when Execute fills it.
int FormWnd::GetEntity(Entity& entity) { return GetEntityCall::Invoke(this, entity); }
int FormWnd::SetTaskUser(TaskUserIf* user) { return SetTaskUserCall::Post(this, user); }
int FormWnd::UpdateLayout() { return UpdateLayoutCall::Post(this); }
int FormWnd::FocusFirstItem() { return FocusFirstItemCall::Post(this); }
int FormWnd::SetItemProperty(const std::string& itemId, const Property& property)
{
    return SetItemPropertyCall::Post(this, itemId, property);
}
int FormWnd::SetItemNumber(const std::string& itemId, double value, int decimals)
{
    return SetItemNumberCall::Post(this, itemId, value, decimals);
}
int FormWnd::SetItemInt(const std::string& itemId, int value) { return SetItemIntCall::Post(this, itemId, value); }
int FormWnd::SetItemText(const std::string& itemId, const std::string& text)
{
    return SetItemTextCall::Post(this, itemId, text);
}
int FormWnd::SetItemSelection(const std::string& itemId, std::unique_ptr<ChoiceMap> choices, const std::string& value)
{
    return SetItemSelectionCall::Post(this, itemId, std::move(choices), value);
}
int FormWnd::SetItemList(const std::string& itemId, std::unique_ptr<std::vector<std::string>> list,
                         const std::string& value)
{
    return SetItemListCall::Post(this, itemId, std::move(list), value);
}
int FormWnd::SetItemFormat(const std::string& itemId, std::unique_ptr<std::string> format)
{
    return SetItemFormatCall::Post(this, itemId, std::move(format));
}
int FormWnd::SetItemRange(const std::string& itemId, const std::string& minimum, const std::string& maximum,
                          const std::string& prefix)
{
    return SetItemRangeCall::Post(this, itemId, minimum, maximum, prefix);
}
int FormWnd::SetItemChoices(const std::string& itemId, std::unique_ptr<ChoiceMap> macros)
{
    return SetItemChoicesCall::Post(this, itemId, std::move(macros));
}
int FormWnd::EnableItem(const std::string& itemId, bool enable) { return EnableItemCall::Post(this, itemId, enable); }
int FormWnd::ShowItem(const std::string& itemId, bool show) { return ShowItemCall::Post(this, itemId, show); }
int FormWnd::SelectVariant(const std::string& baseId, const std::string& variant)
{
    return SelectVariantCall::Post(this, baseId, variant);
}
int FormWnd::SetItemPresent(const std::string& itemId, bool present)
{
    return SetItemPresentCall::Post(this, itemId, present);
}
// Locks nest, so each call with true needs its own call with false.
int FormWnd::LockRedraw(bool lock) { return LockRedrawCall::Post(this, lock); }
int FormWnd::SetGroupImageSuffix(const std::string& groupId, const std::string& suffix)
{
    return SetGroupImageSuffixCall::Post(this, groupId, suffix);
}
int FormWnd::IsItemVisible(const std::string& itemId, bool& visible)
{
    // Invoke, as in GetEntity, because the result goes into the caller's variable.
    return IsItemVisibleCall::Invoke(this, itemId, visible);
}

// Runs one queued call. Unpack turns the message back into typed arguments for the lambda, so a
// lambda's parameters must match the Call declaration with the same Id. Messages with an unknown
// Id are ignored.
void FormWnd::Execute(MsgBase* msg)
{
    // A refused query leaves the caller's reference as it was.
    if (m_destroying)
        return;
    switch (msg->GetId()) {
    case SetFormCall::Id:
        SetFormCall::Unpack(msg, [&](FormUserIf* u, const FormDef* f) { DoSetForm(u, f); });
        break;
    case SetConsoleCall::Id:
        SetConsoleCall::Unpack(msg, [&](ZuvoConsoleIf* c) { m_console = c; });
        break;
    case SetEntityCall::Id:
        SetEntityCall::Unpack(msg, [&](std::unique_ptr<Entity>& e, bool n) { DoSetEntity(std::move(e), n); });
        break;
    case GetEntityCall::Id:
        GetEntityCall::Unpack(msg, [&](Entity& e) { DoGetEntity(e); });
        break;
    case SetTaskUserCall::Id:
        SetTaskUserCall::Unpack(msg, [&](TaskUserIf* u) { m_taskUser = u; });
        break;
    case UpdateLayoutCall::Id:
        return DoUpdateLayout();
    case FocusFirstItemCall::Id:
        return DoFocusFirstItem();
    case SetItemListCall::Id:
        SetItemListCall::Unpack(
            msg, [&](std::string& id, std::unique_ptr<std::vector<std::string>>& list, std::string& value) {
                // A plain list becomes a map in which each text is both value and display name.
                // The map sorts and drops duplicates: "b", "a", "b" is offered as "a", "b".
                // Without a list the choices are empty.
                ChoiceMap choices;
                if (list) {
                    for (const std::string& s : *list)
                        choices[s] = s;
                }
                DoSetItemSelection(id, choices, value);
            });
        break;
    case SetItemSelectionCall::Id:
        SetItemSelectionCall::Unpack(msg,
                                     [&](std::string& id, std::unique_ptr<ChoiceMap>& choices, std::string& value) {
                                         DoSetItemSelection(id, choices ? *choices : ChoiceMap(), value);
                                     });
        break;
    case SetItemFormatCall::Id:
        SetItemFormatCall::Unpack(msg, [&](std::string& id, std::unique_ptr<std::string>& format) {
            DoSetItemFormat(id, std::move(format));
        });
        break;
    case SetItemRangeCall::Id:
        SetItemRangeCall::Unpack(msg, [&](std::string& id, std::string& lo, std::string& hi, std::string& prefix) {
            DoSetItemRange(id, lo, hi, prefix);
        });
        break;
    case SetItemChoicesCall::Id:
        SetItemChoicesCall::Unpack(
            msg, [&](std::string& id, std::unique_ptr<ChoiceMap>& macros) { DoSetItemChoices(id, std::move(macros)); });
        break;
    case SetItemTextCall::Id:
        SetItemTextCall::Unpack(msg, [&](std::string& id, std::string& text) { DoSetItemText(id, text); });
        break;
    case SetItemIntCall::Id:
        // Numbers take the same way as text, so the row shows and checks them like any other
        // value.
        SetItemIntCall::Unpack(msg, [&](std::string& id, int v) { DoSetItemText(id, std::to_string(v)); });
        break;
    case SetItemNumberCall::Id:
        SetItemNumberCall::Unpack(
            msg, [&](std::string& id, double v, int decimals) { DoSetItemText(id, FormatNumberText(v, decimals)); });
        break;
    case SetItemPropertyCall::Id:
        SetItemPropertyCall::Unpack(msg, [&](std::string& id, Property& p) {
            // The text must be set before the presence. SetRowPresent gives a row made absent its
            // default when its text is empty; in the other order an empty text would wipe that
            // default again. DoSetItemText has already counted, but an absent row is left out of
            // the count, so a change of presence needs a second one.
            DoSetItemText(id, p.GetValue());
            if (SetRowPresent(id, p.IsPresent()))
                CountInvalid();
        });
        break;
    case EnableItemCall::Id:
        EnableItemCall::Unpack(msg, [&](std::string& id, bool on) { DoEnableItem(id, on); });
        break;
    case ShowItemCall::Id:
        ShowItemCall::Unpack(msg, [&](std::string& id, bool on) { DoShowItem(id, on); });
        break;
    case SetItemPresentCall::Id:
        SetItemPresentCall::Unpack(msg, [&](std::string& id, bool on) { DoSetItemPresent(id, on); });
        break;
    case SelectVariantCall::Id:
        SelectVariantCall::Unpack(msg, [&](std::string& base, std::string& v) { DoSelectVariant(base, v); });
        break;
    case IsItemVisibleCall::Id:
        IsItemVisibleCall::Unpack(msg, [&](std::string& id, bool& visible) { DoIsItemVisible(id, visible); });
        break;
    case NotifyChangeCall::Id:
        NotifyChangeCall::Unpack(msg, [&](std::string& id) { DoNotifyChange(id); });
        break;
    case SetGroupImageSuffixCall::Id:
        SetGroupImageSuffixCall::Unpack(
            msg, [&](std::string& id, std::string& suffix) { DoSetGroupImageSuffix(id, suffix); });
        break;
    case LockRedrawCall::Id:
        // Lock, lock, unlock leaves 1, and DoUpdateLayout still does nothing. Reaching 0 does not
        // lay out by itself: m_layoutPending stays set until the next UpdateLayout.
        LockRedrawCall::Unpack(msg, [&](bool lock) { m_lock += lock ? 1 : -1; });
        break;
    default:
        return;
    }
}

// ------------------------------------------------------------ operations

std::vector<FormItemRow*> FormWnd::AllRows() const
{
    // Rows come in form order, group by group, which DoSetEntity and FocusNextItem rely on. The
    // pointers are borrowed from m_groups and die when DoSetForm clears it.
    std::vector<FormItemRow*> rows;
    for (const auto& group : m_groups) {
        for (const auto& row : group->Rows())
            rows.push_back(row.get());
    }
    return rows;
}

// The first row with the id wins; null if there is none, which the callers treat as nothing to do.
FormItemRow* FormWnd::FindRow(const std::string& itemId) const
{
    for (const auto& group : m_groups) {
        for (const auto& row : group->Rows()) {
            if (row->GetItem().Id == itemId)
                return row.get();
        }
    }
    return nullptr;
}

void FormWnd::DoSetForm(FormUserIf* user, const FormDef* form)
{
    // Both pointers are only borrowed: the user and the definition must outlive their use here,
    // until the next SetForm or the end of the window.
    m_user = user;
    m_form = form;
    // The aligner refers to the group windows, so it is emptied before they are destroyed.
    m_aligner.Clear();
    m_groups.clear();
    if (form) {
        for (const FormGroup& group : form->GetGroups())
            m_groups.push_back(std::make_unique<FormGroupWnd>(group, this));
    }
    // The layout at width 100 is provisional and serves to create the group windows. The flag
    // stays set, so the next UpdateLayout arranges the groups and lays them out at the width they
    // really need.
    m_layoutPending = true;
    Layout(100);
}

// Fills the rows from a record by position: the first row takes the first property, and so on, so
// the record must list its properties in the order of the form's rows. Only rows that differ are
// written, and the user hears of the whole record at most once.
void FormWnd::DoSetEntity(std::unique_ptr<Entity> entity, bool notify)
{
    // No record means no change to the rows; with notify the user is sent the values shown now.
    if (!entity) {
        if (notify && m_user)
            m_user->OnEntityChanged(CurrentEntity(), nullptr);
        return;
    }
    if (m_form && !entity->IsOfForm(m_form)) {
        const FormDef* other = entity->GetFormDef();
        std::fprintf(stderr, "FormWnd: form \"%s\" refuses a record of form \"%s\"\n", m_form->Id.c_str(),
                     other ? other->Id.c_str() : "");
        return;
    }
    // A count is never negative, so -1 makes the CountInvalid below report even when the new
    // record has as many invalid items as the old one.
    m_invalidCount = -1;
    bool changed = false;
    auto property = entity->begin();
    for (FormItemRow* row : AllRows()) {
        // The row's own reports are off while it is filled; otherwise each written row could come
        // back as an edit through OnItemChanged.
        row->SetNotify(false);
        if (property != entity->end()) {
            const std::string& value = property->GetValue();
            if (property->IsStoredEmpty()) {
                if (!row->HoldsStoredEmpty()) {
                    // Worked out before SetStoredEmpty changes what the row shows. For an empty
                    // value, a row showing "5" counts as changed, and so does one that can hold a
                    // stored empty but does not yet; a row that is already empty and cannot hold
                    // one does not.
                    const bool shown = row->GetText(false) != value || row->CanHoldStoredEmpty();
                    row->SetStoredEmpty();
                    changed = changed || shown;
                }
            } else if (row->GetText(false) != value || row->HoldsStoredEmpty()) {
                // Also reached with equal texts when the row holds a stored empty, since that hold
                // has to end.
                row->SetText(value);
                changed = true;
            }
            // Presence is taken over for dynamic items only. SetRowPresent also marks the layout
            // as pending, but nothing moves until UpdateLayout.
            const FormItem* item = property->GetFormItem();
            if (item && item->Dynamic && SetRowPresent(property->GetId(), property->IsPresent()))
                changed = true;
            ++property;
        } else if (!row->GetText(false).empty()) {
            // The record has run out of properties: the remaining rows are emptied so that nothing
            // of the previous record stays visible.
            row->SetText(std::string());
            changed = true;
        }
        row->SetNotify(true);
    }
    CountInvalid();
    // The user gets the record that came in, not a copy, and a null item because no single item
    // changed. If nothing changed and notify is off, the record is simply dropped.
    if ((changed || notify) && m_user)
        m_user->OnEntityChanged(std::move(entity), nullptr);
}

void FormWnd::DoNotifyChange(const std::string& itemId)
{
    if (!m_user)
        return;
    // An empty id stands for the whole form and is reported as a null item.
    const FormItem* item = itemId.empty() || !m_form ? nullptr : m_form->FindItem(itemId);
    m_user->OnEntityChanged(CurrentEntity(), item);
}

void FormWnd::DoGetEntity(Entity& entity)
{
    for (FormItemRow* row : AllRows()) {
        // Reads with the strict text, the one meant for collected values. An absent row is only
        // marked as not present; its text is not written.
        const std::string& id = row->GetItem().Id;
        if (row->IsAbsent())
            entity.SetPresent(id, false, false);
        else
            entity.SetValue(id, row->GetText(true), row->GetFormat());
        // The text alone cannot tell an empty text held by the project from no value, so the
        // record gets a separate mark.
        if (row->HoldsStoredEmpty())
            entity.MarkStoredEmpty(id);
    }
}

std::unique_ptr<Entity> FormWnd::CurrentEntity()
{
    auto entity = std::make_unique<Entity>(m_form);
    DoGetEntity(*entity);
    return entity;
}

void FormWnd::DoUpdateLayout()
{
    // A locked call leaves the flag set, so the layout is put off and not lost.
    if (!m_layoutPending || m_lock != 0)
        return;
    // First each group arranges its rows and tells the width it needs, then all are laid out at
    // the widest: 300, 420 and 380 give 420. Should all return 0, Layout takes the window's own
    // width.
    int width = 0;
    for (auto& group : m_groups)
        width = std::max(width, group->Arrange());
    Layout(width);
    m_layoutPending = false;
    // DoShowItem does not count, and hidden rows are left out of the count, so rows shown or
    // hidden since the last layout are taken in here.
    CountInvalid();
}

void FormWnd::DoFocusFirstItem()
{
    for (auto& group : m_groups) {
        for (const auto& row : group->Rows()) {
            // Picks the first group with a row that can be seen and leaves the choice of the item
            // to that group. The search ends there, even if the group returns no item.
            if (!row->IsHidden() && !row->GetItem().Invisible) {
                const FormItem* item = group->FocusFirstItem();
                if (item && m_user)
                    m_user->OnItemFocused(item);
                return;
            }
        }
    }
}

void FormWnd::DoSetItemText(const std::string& itemId, const std::string& text)
{
    if (FormItemRow* row = FindRow(itemId))
        row->SetText(text);
    CountInvalid();
}

void FormWnd::DoSetItemSelection(const std::string& itemId, const ChoiceMap& choices, std::string value)
{
    if (FormItemRow* row = FindRow(itemId)) {
        // An empty value selects the item's default.
        if (value.empty())
            value = row->GetItem().GetDefault();
        row->SetSelection(choices, value);
    }
    CountInvalid();
}

void FormWnd::DoSetItemFormat(const std::string& itemId, std::unique_ptr<std::string> format)
{
    if (FormItemRow* row = FindRow(itemId))
        row->SetFormat(std::move(format));
}

void FormWnd::DoSetItemRange(const std::string& itemId, const std::string& minimum, const std::string& maximum,
                             const std::string& prefix)
{
    if (FormItemRow* row = FindRow(itemId))
        row->SetRange(minimum, maximum, prefix);
}

void FormWnd::DoSetItemChoices(const std::string& itemId, std::unique_ptr<ChoiceMap> macros)
{
    if (FormItemRow* row = FindRow(itemId))
        row->SetEditChoices(std::move(macros));
}

void FormWnd::DoEnableItem(const std::string& itemId, bool enable)
{
    if (FormItemRow* row = FindRow(itemId))
        row->Enable(enable);
}

void FormWnd::DoShowItem(const std::string& itemId, bool show)
{
    FormItemRow* row = FindRow(itemId);
    // Show tells whether anything changed. Only the flag is set, so many items can be switched
    // before a single UpdateLayout moves the windows.
    if (row && row->Show(show))
        m_layoutPending = true;
}

void FormWnd::DoSelectVariant(const std::string& baseId, const std::string& variant)
{
    for (FormItemRow* row : AllRows()) {
        bool selected = false;
        // Rows that are no variant of the base are untouched; of the others the selected ones
        // become present and the rest absent. Each switched row recounts, so the user may hear a
        // count from the middle of the change.
        if (row->GetItem().IsVariantOf(baseId, variant, selected))
            DoSetItemPresent(row->GetItem().Id, selected);
    }
}

bool FormWnd::DoSetItemPresent(const std::string& itemId, bool present)
{
    // False means the presence did not change: no such row, not dynamic, or already in that state.
    if (!SetRowPresent(itemId, present))
        return false;
    CountInvalid();
    return true;
}

void FormWnd::DoSetGroupImageSuffix(const std::string& groupId, const std::string& suffix)
{
    for (auto& group : m_groups) {
        if (group->GetGroup().Id == groupId)
            group->SetImageSuffix(suffix);
    }
}

void FormWnd::DoIsItemVisible(const std::string& itemId, bool& visible)
{
    // For an unknown id the caller's variable keeps its value, so it should be set beforehand.
    // Only the row's hidden state is asked, not the item's Invisible.
    if (FormItemRow* row = FindRow(itemId))
        visible = !row->IsHidden();
}

bool FormWnd::SetRowPresent(const std::string& itemId, bool present)
{
    FormItemRow* row = FindRow(itemId);
    if (!row || !row->GetItem().Dynamic)
        return false;
    // An empty row made absent takes its default, so it has a value to show when it becomes
    // present again.
    if (!present && row->GetText(false).empty())
        row->SetText(row->GetItem().GetDefault());
    if (!row->SetPresent(present))
        return false;
    // The rows below have to move, which waits for the next UpdateLayout.
    m_layoutPending = true;
    return true;
}

// Validates the rows the user can see and reports the number of bad ones when it differs from the
// last report. Calling it too often is harmless for the user, but every call validates all visible
// rows again.
void FormWnd::CountInvalid()
{
    int count = 0;
    for (FormItemRow* row : AllRows()) {
        // The user could not correct an item that is absent, hidden or invisible, so none of these
        // counts.
        if (row->IsAbsent() || row->IsHidden() || row->GetItem().Invisible)
            continue;
        if (row->Revalidate() != FormItem::ValideGood)
            ++count;
    }
    if (count == m_invalidCount)
        return;
    // Stored before the report, so a handler that asks InvalidCount gets the new number.
    m_invalidCount = count;
    if (m_user)
        m_user->OnInvalidCountChanged(this, count);
}

// ---------------------------------------------------------- rows' reports

void FormWnd::OnItemChanged(const FormItem* item)
{
    if (m_destroying)
        return;
    // The user hears of the new values first and of a changed invalid count after that.
    if (m_user)
        m_user->OnEntityChanged(CurrentEntity(), item);
    CountInvalid();
}

void FormWnd::OnItemFocused(const FormItem* item)
{
    if (!m_destroying && m_user)
        m_user->OnItemFocused(item);
}

void FormWnd::OnItemState(FormItem::EValideState state, const FormItem* item)
{
    // The count passed along is that of the last CountInvalid; it is not taken anew here.
    if (!m_destroying && m_user)
        m_user->OnValidateState(state, m_form ? m_form->Id : std::string(), m_invalidCount, item);
}

void FormWnd::OnTask(const std::string& taskId)
{
    if (m_taskUser)
        m_taskUser->OnTask(taskId, std::string());
}

void FormWnd::FocusNextItem(FormItemWndBase* from, bool backwards)
{
    // The tab stops are collected afresh for each step, because rows may have been hidden or
    // disabled since the last one.
    std::vector<FormItemWndBase*> stops;
    for (FormItemRow* row : AllRows()) {
        if (!row->IsCreated() || row->IsHidden() || row->GetItem().Invisible)
            continue;
        for (FormItemWndBase* w : row->TabOrder()) {
            QWidget* widget = w->GetWnd();
            if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
                stops.push_back(w);
        }
    }
    if (stops.empty())
        return;
    const auto at = std::find(stops.begin(), stops.end(), from);
    const int n = static_cast<int>(stops.size());
    // A window that is not among the stops starts outside the ring. With 4 stops, forwards gives
    // (-1 + 1) % 4 = 0, the first; backwards gives (0 + 3) % 4 = 3, the last.
    int index = at == stops.end() ? (backwards ? 0 : -1) : static_cast<int>(at - stops.begin());
    // Backwards adds n - 1 instead of subtracting 1, because % of a negative number is negative in
    // C++. From stop 0 of 4 that leads to 3, and forwards from 3 to 0.
    index = (index + (backwards ? n - 1 : 1)) % n;
    stops[index]->SetFocus();
}

void FormWnd::ScrollIntoView(QWidget* window)
{
    // mapTo below needs the form to be a parent of the window.
    if (!window || !isAncestorOf(window))
        return;
    const QRect r(window->mapTo(this, QPoint(0, 0)), window->size());
    // Already wholly visible in height. QRect's bottom is top + height - 1, hence the strict
    // comparison.
    if (r.top() >= 0 && r.bottom() < height())
        return;
    // r.top() is relative to the visible part, so the scroll offset is added to get a position in
    // the content. Scrolled by 100 with the window at 450, the target is 100 + 450 - 5 = 545,
    // which leaves 5 pixels above the window.
    m_aligner.OnVScroll(ScrollThumbPosition, ScrollOffset() + r.top() - 5);
}

// ----------------------------------------------------------------- layout

void FormWnd::Layout(int width)
{
    if (width == 0)
        width = this->width();
    // The aligner is filled from nothing each time, so a group hidden since the last layout drops
    // out of it.
    m_aligner.Clear();
    m_aligner.Attach(this);
    m_aligner.EnableScrollBars(true);
    // Index of the last group with anything to show, -1 if there is none.
    int last = -1;
    for (int i = 0; i < static_cast<int>(m_groups.size()); ++i) {
        if (!m_groups[i]->AllHidden())
            last = i;
    }
    int top = 0;
    for (int i = 0; i < static_cast<int>(m_groups.size()); ++i) {
        FormGroupWnd* group = m_groups[i].get();
        // The help lines wrap at the form's width; a taller header moves
        // the rows down.
        if (group->WrapHelpAt(width))
            group->Arrange();
        // Read after the wrapping above, which can change the group's height.
        const int height = group->TotalHeight();
        const QRect place(0, top, width, height);
        // A group without visible rows is still created, but hidden. It takes no height and is not
        // given to the aligner.
        if (group->AllHidden()) {
            if (group->IsCreated())
                group->hide();
            else
                group->Create(m_params, false, place, this);
            continue;
        }
        if (group->IsCreated()) {
            group->setGeometry(place);
            group->show();
        } else {
            group->Create(m_params, true, place, this);
        }
        // Fixed groups above the last keep their height and move down by
        // the extra height the groups above them take; the others share it.
        const bool fixed = group->GetGroup().FixedHeight && i != last;
        // The last visible group shares the extra height even if it is marked as fixed, so there
        // is always one to take it. With fixed, free, fixed all visible, only the first keeps its
        // height; with the third hidden, last is 1 and the result for the first is the same.
        m_aligner.AddWindow(group, fixed ? AnchorStretchX | AnchorGroupY : AnchorStretchX | AnchorShareY, 0);
        top += height;
    }
    // After the loop top is the sum of the visible groups' heights; the aligner needs this size
    // before it lays out.
    m_aligner.SetContentSize(width, top);
    m_aligner.Layout();
}

void FormWnd::resizeEvent(QResizeEvent* event)
{
    ModuleWnd::resizeEvent(event);
    m_aligner.UpdateScrollBars(this->width(), this->height());
}

void FormWnd::showEvent(QShowEvent* event)
{
    ModuleWnd::showEvent(event);
    m_aligner.Layout();
}

void FormWnd::hideEvent(QHideEvent* event)
{
    ModuleWnd::hideEvent(event);
    if (event->spontaneous())
        return;  // the whole window minimised: the focus comes back with it
    // A hidden form keeps no focus, not even in a window that is not active
    // (where Qt leaves it): a later key must not change a field nobody sees.
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (focus && isAncestorOf(focus))
        focus->clearFocus();
}

void FormWnd::keyPressEvent(QKeyEvent* event)
{
    // The Enter key of the number pad carries KeypadModifier, which is therefore ignored; with
    // Shift, Ctrl or Alt the key is not taken.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    const char* task = nullptr;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter))
        task = "Accept";
    else if (plain && key == Qt::Key_Escape)
        task = "Discard";
    // The task pane's OK and Cancel, when the module offers them.
    if (!task || !isVisible() || !m_taskUser || (m_taskOffered && !m_taskOffered(task))) {
        // Without a task user, or when the module does not offer the task now, the key goes on as
        // if the form knew nothing of it.
        ModuleWnd::keyPressEvent(event);
        return;
    }
    event->accept();
    // A key held down runs the task once; its repeats are accepted but do nothing.
    if (!event->isAutoRepeat())
        OnTask(task);
}

void FormWnd::wheelEvent(QWheelEvent* event)
{
    // Qt gives 120 for a usual wheel notch, so 120 / 40 = 3 lines up and -120 gives 3 lines down.
    // The division drops the rest: a delta of 30 scrolls nothing.
    const int steps = event->angleDelta().y() / 40;  // three lines a notch
    for (int i = 0; i < std::abs(steps); ++i)
        m_aligner.OnVScroll(steps > 0 ? ScrollLineUp : ScrollLineDown, 0);
    // Accepted in any case, so that a window around the form does not scroll as well.
    event->accept();
}
