// The form window: one form definition bound to one record at a time, as a
// stack of group windows.  Modules drive it only through FormIf (each call
// a message for the GUI thread) and hear from it through FormUserIf.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/formgroupwnd.h"
#include "framework/entity.h"
#include "framework/uiif.h"
#include "shell/framewnd.h"
#include "shell/windowaligner.h"

class FormWnd : public ModuleWnd, public FormIf {
public:
    FormWnd();
    ~FormWnd() override;

    // Keeps the parameters for the group windows; the form itself takes
    // only their colour.
    bool Create(const FrameWndParams& params, bool visible, const QRect& rect, QWidget* parent);

    // --- FormIf (from any thread)
    int SetForm(FormUserIf* user, const FormDef* form) override;
    int SetConsole(ZuvoConsoleIf* console) override;
    int SetEntity(std::unique_ptr<Entity> entity, bool notify) override;
    int NotifyChange(const std::string& itemId) override;
    int GetEntity(Entity& entity) override;
    int SetTaskUser(TaskUserIf* user) override;
    int UpdateLayout() override;
    int FocusFirstItem() override;
    int SetItemProperty(const std::string& itemId, const Property& property) override;
    int SetItemNumber(const std::string& itemId, double value, int decimals) override;
    int SetItemInt(const std::string& itemId, int value) override;
    int SetItemText(const std::string& itemId, const std::string& text) override;
    int SetItemSelection(const std::string& itemId, std::unique_ptr<ChoiceMap> choices,
                         const std::string& value) override;
    int SetItemList(const std::string& itemId, std::unique_ptr<std::vector<std::string>> list,
                    const std::string& value) override;
    int SetItemFormat(const std::string& itemId, std::unique_ptr<std::string> format) override;
    int SetItemRange(const std::string& itemId, const std::string& minimum, const std::string& maximum,
                     const std::string& prefix) override;
    int SetItemChoices(const std::string& itemId, std::unique_ptr<ChoiceMap> macros) override;
    int EnableItem(const std::string& itemId, bool enable) override;
    int ShowItem(const std::string& itemId, bool show) override;
    int SelectVariant(const std::string& baseId, const std::string& variant) override;
    int SetItemPresent(const std::string& itemId, bool present) override;
    int LockRedraw(bool lock) override;
    int SetGroupImageSuffix(const std::string& groupId, const std::string& suffix) override;
    int IsItemVisible(const std::string& itemId, bool& visible) override;

    void Execute(MsgBase* msg) override;

    // --- reports of rows and item windows (GUI thread)
    void OnItemChanged(const FormItem* item);
    void OnItemFocused(const FormItem* item);
    void OnItemState(FormItem::EValideState state, const FormItem* item);
    void ScrollIntoView(QWidget* window);
    void OnTask(const std::string& taskId);
    // Tab and Shift+Tab: the next or previous tab stop of the whole form,
    // across the groups, wrapping at the ends.
    void FocusNextItem(FormItemWndBase* from, bool backwards);
    // A new record of the current values; the caller owns it.
    std::unique_ptr<Entity> CurrentEntity();
    ZuvoConsoleIf* GetConsole() const { return m_console; }
    // Whether the module offers a task now (its task pane shows it enabled):
    // Enter runs "Accept" and Escape "Discard" only then. Without a query
    // both always go to the task user.
    void SetTaskQuery(std::function<bool(const std::string&)> offered) { m_taskOffered = std::move(offered); }

    // --- state, for the main view and tests
    FormItemRow* FindRow(const std::string& itemId) const;
    const std::vector<std::unique_ptr<FormGroupWnd>>& Groups() const { return m_groups; }
    int InvalidCount() const { return m_invalidCount; }
    bool IsLayoutPending() const { return m_layoutPending; }
    // How far the content is scrolled down (0 or more).
    int ScrollOffset() const { return -m_aligner.VerticalOffset(); }
    QSize ContentSize() const { return m_aligner.DesignSize(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Enter (which a multi-line text keeps) and Escape that no item took.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The operations themselves, in the GUI thread.
    void DoSetForm(FormUserIf* user, const FormDef* form);
    void DoSetEntity(std::unique_ptr<Entity> entity, bool notify);
    void DoNotifyChange(const std::string& itemId);
    void DoGetEntity(Entity& entity);
    void DoUpdateLayout();
    void DoFocusFirstItem();
    void DoSetItemText(const std::string& itemId, const std::string& text);
    void DoSetItemSelection(const std::string& itemId, const ChoiceMap& choices, std::string value);
    void DoSetItemFormat(const std::string& itemId, std::unique_ptr<std::string> format);
    void DoSetItemRange(const std::string& itemId, const std::string& minimum, const std::string& maximum,
                        const std::string& prefix);
    void DoSetItemChoices(const std::string& itemId, std::unique_ptr<ChoiceMap> macros);
    void DoEnableItem(const std::string& itemId, bool enable);
    void DoShowItem(const std::string& itemId, bool show);
    void DoSelectVariant(const std::string& baseId, const std::string& variant);
    bool DoSetItemPresent(const std::string& itemId, bool present);
    void DoSetGroupImageSuffix(const std::string& groupId, const std::string& suffix);
    void DoIsItemVisible(const std::string& itemId, bool& visible);

    bool SetRowPresent(const std::string& itemId, bool present);
    void CountInvalid();
    void Layout(int width);
    std::vector<FormItemRow*> AllRows() const;

    FormUserIf* m_user = nullptr;
    const FormDef* m_form = nullptr;
    std::vector<std::unique_ptr<FormGroupWnd>> m_groups;
    TaskUserIf* m_taskUser = nullptr;
    std::function<bool(const std::string&)> m_taskOffered;
    CWindowAligner m_aligner;
    FrameWndParams m_params;
    ZuvoConsoleIf* m_console = nullptr;
    int m_lock = 0;
    bool m_layoutPending = true;
    int m_invalidCount = -1;
    bool m_destroying = false;
};
