// The task pane: the column left of the module view that lists a module's
// task groups. Each group (TaskBarControl) is a framed panel with a coloured
// header that can be collapsed, and below it the group's entries: plain
// tasks (clicked or chosen with Enter, reported as TaskUserIf::OnTask),
// bold and wrapping texts, and the Validate line with its state picture.
// The group "Details" is fixed and shows help about the focused form field,
// or the name and help of the task under the mouse. Entries of forms carry
// a red badge with the number of invalid fields of that form.
//
// Modules drive the pane through TaskIf from their own threads; all else
// runs on the GUI thread.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/taskdef.h"
#include "framework/uiif.h"
#include "shell/callchannel.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"
#include "shell/windowaligner.h"

class TaskWnd;

// Layout values of the pane, in pixels.
namespace taskpane {
constexpr int Margin = 10;        // around the groups
constexpr int GroupGap = 10;      // between two groups
constexpr int HeaderHeight = 20;  // also the least height of an entry's row
constexpr int Indent = 4;         // rows from the left edge; gap below header and last row
constexpr int LineHeight = 16;    // one text line of an entry
constexpr int BadgeSize = 16;     // the invalid-count badge
constexpr int BadgeRoom = 20;     // what the badge takes from the text
constexpr int ToggleInset = 8;    // the collapse button from the header's right edge
constexpr int TitleX = 5;         // origin of the header text
constexpr int TitleY = 3;
constexpr int FixedEmptyHeight = 40;  // a fixed group without shown entries
constexpr int ContentWidthLoss = 50;  // client width minus this is the content width
}  // namespace taskpane

class TaskBarControl : public FrameWnd {
public:
    // The group is copied; every display and change uses the copy.
    TaskBarControl(const TaskGroup& group, Argb borderColour, Argb textColour);
    ~TaskBarControl() override;

    // Finds its owner pane in parent, loads the pictures and creates the
    // window, visible. True when it is made.
    bool Create(const FrameWndParams& params, const QRect& rect, QWidget* parent);

    // Whether an entry takes a row, and the row's height: the largest of 20,
    // Lines x 16 and its picture's height; a Validate entry of negative state
    // takes 0. Layout, drawing and hit tests all use this one height.
    static bool IsShown(const TaskItem& item);
    static int RowHeight(const TaskItem& item);
    // The height an entry takes at the group's width: its row height, more
    // for a wrapping text that needs more lines than its row has, so that
    // the text is shown whole. Layout, drawing and hit tests use this one.
    int ItemHeight(const TaskItem& item) const;
    // The text of an entry as it is drawn, and the rectangle it is drawn in.
    static std::string ShownText(const TaskItem& item);
    QRectF TextRect(const TaskItem& item, int top) const;
    // Computes and keeps the group's height.
    int ComputeHeight();
    int Height() const { return m_height; }

    bool OnToggleArea(const QPoint& p) const;
    TaskItem* ItemAt(const QPoint& p) const;
    // The top of an entry's row in the group, -1 when it takes none.
    int RowTop(const TaskItem* item) const;
    void InvokeItem(TaskItem* item);
    void ToggleCollapsed();

    void SetInvalidCounts(const InvalidCountMap* counts);
    TaskGroup& Group() { return *m_group; }
    const TaskGroup& Group() const { return *m_group; }
    const TaskGroup* Definition() const { return m_definition; }
    bool IsCollapsed() const { return m_collapsed; }
    bool IsFixed() const { return m_fixed; }
    bool CanCollapse() const { return !m_fixed; }
    // The collapse button's place in the header, and the title's room left
    // of it.
    CPrintRect ToggleRect() const;
    QRectF TitleRoom() const;
    // The title as the header shows it (with an ellipsis where it is cut).
    QString ShownTitle() const;
    const TaskItem* HoveredItem() const { return m_hovered; }
    const TaskItem* FocusedItem() const { return m_focusedItem; }
    bool HeaderHovered() const { return m_headerHovered; }

    void Draw(QPainter& g) override;
    void OnFocusChanged(bool focused) override;

    // The whole text of the header or an entry under the point when it is
    // drawn cut, else empty: the tool tip where the pointer rests.
    std::string CutTextAt(const QPoint& p) const;

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateHover(const QPoint& p, bool inside);
    const TextStyle& StyleOf(const TaskItem& item) const;
    std::vector<TaskItem*> ShownItems() const;
    bool HasArrows() const;

    QPointer<TaskWnd> m_owner;
    const TaskGroup* m_definition;
    std::unique_ptr<TaskGroup> m_group;
    MLString m_title;
    bool m_collapsed;
    bool m_fixed;
    Argb m_borderColour;
    int m_height = taskpane::HeaderHeight;
    int m_toggleLeft = 0;
    Picture m_up;
    Picture m_down;
    Picture m_badge;
    TextStyle m_titleStyle;
    TextStyle m_plainStyle;
    TextStyle m_hoverStyle;
    TextStyle m_boldStyle;
    TextStyle m_wrapStyle;
    TextStyle m_badgeStyle;
    TaskItem* m_hovered = nullptr;
    bool m_headerHovered = false;
    TaskItem* m_focusedItem = nullptr;
    const InvalidCountMap* m_counts = nullptr;
};

class TaskWnd : public ClosableCalls<ControlWnd>, public TaskIf {
public:
    // Message ids of TaskIf.
    enum MsgId {
        IdSetTasks = 82,
        IdUpdateLayout = 83,
        IdGetTaskDef = 84,
        IdSetDetail = 85,
        IdEnableTask = 86,
        IdSetValidState = 87,
        IdSetInvalidCounts = 88,
    };

    TaskWnd();
    // Tells the user (waiting) after closing the channel for calls.
    ~TaskWnd() override;

    // Keeps the groups' background and colours (null: opaque black), then
    // creates the pane in the colour of the parameters without picture.
    bool Create(const FrameWndParams& groupParameters, const Argb* textColour, const Argb* borderColour, int style,
                const QRect& rect, QWidget* parent);

    // --- TaskIf (any thread)
    int SetTasks(TaskUserIf* user, const TaskDef* tasks) override;
    int UpdateLayout() override;
    int SetDetail(const std::string& taskId, const MLString& text, bool shown) override;
    int EnableTask(const std::string& taskId, bool enabled) override;
    int SetValidState(FormItem::EValideState state) override;
    int SetInvalidCounts(InvalidCountMap counts) override;
    int GetTaskDef(const TaskDef*& out) override;

    void Execute(MsgBase* msg) override;

    // --- GUI thread
    void Layout();
    int ContentHeight() const;
    void OnItemHover(const TaskItem* item);
    void OnTaskClicked(const std::string& taskId, const TaskItem* item);
    // The pane shows that task as one to choose (enabled, not invisible).
    bool OffersTask(const std::string& taskId) const;
    const std::vector<TaskBarControl*>& Groups() const { return m_groups; }
    CWindowAligner& Aligner() { return m_aligner; }
    bool HoverActive() const { return m_hoverActive; }
    Argb TextColour() const { return m_textColour; }
    Argb BorderColour() const { return m_borderColour; }

    void Draw(QPainter& g) override;
    void OnFocusChanged(bool focused) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct SavedDetails {
        MLString name;
        bool nameShown = false;
        MLString help;
        bool helpShown = false;
        bool formatHelpShown = false;
        bool exampleShown = false;
    };

    void DoSetTasks(TaskUserIf* user, const TaskDef* tasks);
    void CreateGroups();
    void DoSetDetail(const std::string& taskId, const MLString& text, bool shown);
    TaskBarControl* DetailsGroup() const;

    TaskUserIf* m_user = nullptr;
    const TaskDef* m_tasks = nullptr;
    std::vector<TaskBarControl*> m_groups;  // children of the pane
    CWindowAligner m_aligner;
    FrameWndParams m_groupParams;
    Argb m_textColour = 0xFF000000u;
    Argb m_borderColour = 0xFF000000u;
    std::unique_ptr<InvalidCountMap> m_counts;
    bool m_hoverActive = false;
    SavedDetails m_saved;
};
