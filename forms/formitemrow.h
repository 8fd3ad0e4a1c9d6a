// One row of a form group: the caption, the item windows and the state
// picture of one form item.  The row places its windows, validates the
// item's text and passes focus, validation, change and task reports to its
// form window.
#pragma once

#include <QFont>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/formitemwnd.h"
#include "forms/rowgeometry.h"
#include "framework/formitem.h"

class FormGroupWnd;
class FormItemLabel;
class FormItemState;
class FormWnd;
class QWidget;
class ZuvoConsoleIf;

class FormItemRow {
public:
    // Builds the item windows of the item's window type (not yet created).
    FormItemRow(const FormItem& item, FormGroupWnd* group, FormWnd* form);
    ~FormItemRow();
    FormItemRow(const FormItemRow&) = delete;
    FormItemRow& operator=(const FormItemRow&) = delete;

    // --- used by the item window factories
    void CreateLabel();
    void CreateState();
    void AddWindow(std::unique_ptr<FormItemWndBase> window);
    // The item windows in the order Tab visits them, when it is not their
    // creation order (a button row with a "{NEXT}" button).
    void SetTabOrder(std::vector<FormItemWndBase*> order);
    const std::vector<FormItemWndBase*>& TabOrder() const { return m_tabOrder.empty() ? m_windowList : m_tabOrder; }

    // Creates the caption, the state picture and the item windows in the
    // group window, numbered from counter, all with the row's font.
    void CreateWindows(QWidget* group, const QFont& groupFont, int& counter);
    bool IsCreated() const { return m_created; }

    // Text of the first item window; strict for collected values.
    std::string GetText(bool strict);
    // Writes the text into every item window that shows another.
    void SetText(const std::string& text);
    // The project's empty text for the item (see FormItemWndBase): held as
    // read while the window shows an empty text, until another text is set
    // (a window that cannot show it holds it until the user's edit);
    // HoldsStoredEmpty tells whether the row holds one now,
    // CanHoldStoredEmpty whether its window holds it as a value it cannot
    // show (invalid).
    void SetStoredEmpty();
    bool HoldsStoredEmpty() const;
    bool CanHoldStoredEmpty() const;
    void SetSelection(const std::map<std::string, std::string>& choices, const std::string& value);
    // String items take the macros (0); others do not (1, the map is freed).
    int SetEditChoices(std::unique_ptr<std::map<std::string, std::string>> macros);
    // The format override (null: the item's own Format); revalidates.
    void SetFormat(std::unique_ptr<std::string> format);
    void SetRange(const std::string& minimum, const std::string& maximum, const std::string& prefix);
    std::string GetFormat() const;
    const std::string* GetFormatOverride() const { return m_format.get(); }

    void Enable(bool enable);
    bool IsEnabled() const { return m_enabled; }
    // Shown by the module (true) or not; true when the row's visibility
    // changed.  An absent row stays hidden however it is shown.
    bool Show(bool show);
    // Presence of a Dynamic item; true when the row's visibility changed.
    bool SetPresent(bool present);
    bool IsAbsent() const { return m_item.Dynamic && !m_present; }
    bool IsHidden() const { return m_hidden; }
    bool IsPresent() const { return m_present; }

    // Window message 7445 to every item window.
    void SetNotify(bool on);
    void SetFocus();

    FormItem::EValideState Validate(const std::string& text);
    FormItem::EValideState Revalidate() { return Validate(GetText(true)); }
    int GetState() const;

    // --- reports of the item windows
    void OnFocus();
    void ReportNoState();
    void ReportChange();
    void OnTask(const std::string& taskId);
    // Tab and Shift+Tab: the next or previous item window of the whole form.
    void FocusNext(FormItemWndBase* from, bool backwards);
    ZuvoConsoleIf* GetConsole() const;

    // --- geometry
    int ComputeHeight() const;
    void ComputeGeometry();
    // Places the row at y (which grows by the row height); the width the
    // row needs.
    int Layout(int& y);
    int Height() const { return m_height; }

    const FormItem& GetItem() const { return m_item; }
    FormWnd* GetForm() const { return m_form; }
    const std::vector<FormItemWndBase*>& Windows() const { return m_windowList; }
    FormItemLabel* Label() const { return m_label.get(); }
    FormItemState* State() const { return m_state.get(); }
    const QFont& Font() const { return m_font; }

private:
    void UpdateHidden(bool& changed);

    const FormItem& m_item;
    FormGroupWnd* m_group;
    FormWnd* m_form;
    std::unique_ptr<FormItemLabel> m_label;
    std::unique_ptr<FormItemState> m_state;
    std::vector<std::unique_ptr<FormItemWndBase>> m_windows;
    std::vector<FormItemWndBase*> m_windowList;
    std::vector<FormItemWndBase*> m_tabOrder;
    std::unique_ptr<std::string> m_format;
    formgeometry::RowRects m_rects;
    QFont m_font;
    int m_height = 0;
    bool m_shown = true;    // the module's ShowItem
    bool m_present = true;  // presence of a Dynamic item
    bool m_hidden;
    bool m_enabled = true;
    bool m_created = false;
    bool m_storedEmpty = false;  // the empty text read is held (SetStoredEmpty)
};

// Item windows by window type: creates them for the row, with the caption
// and state picture their kind needs.
void CreateItemWindows(FormItemRow& row, const FormItem& item);
