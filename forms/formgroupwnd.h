// One group of a form: a painted window with the group's header (picture,
// title, help text) over one row per item of the group.
#pragma once

#include <QFont>

#include <memory>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "forms/formitemrow.h"
#include "framework/formdef.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"

class FormWnd;

class FormGroupWnd : public FrameWnd {
public:
    // Loads the group picture and builds one row per item (no windows yet).
    FormGroupWnd(const FormGroup& group, FormWnd* form);
    ~FormGroupWnd() override;

    // Creates the window and the windows of every row, then arranges them.
    bool Create(const FrameWndParams& params, bool visible, const QRect& rect, QWidget* parent);
    bool IsCreated() const { return m_created; }

    // The header: title, help lines (wrapped at the group's width) and
    // picture.
    int HeaderHeight();
    // The help lines wrap at that width of the group from now on (0: at the
    // group window's width); true when that changed the header's height, so
    // that the rows must be arranged again.
    bool WrapHelpAt(int width);
    // Header, 10 pixels and the rows that are shown.
    int TotalHeight();
    // Places the rows below the header; the width the widest row needs (0
    // before the window exists).
    int Arrange();
    // Every row is hidden (also without rows).
    bool AllHidden() const;
    // Focuses the first shown row; its item, or null.
    const FormItem* FocusFirstItem();
    void SetImageSuffix(const std::string& suffix);

    const FormGroup& GetGroup() const { return m_group; }
    const std::vector<std::unique_ptr<FormItemRow>>& Rows() const { return m_rows; }
    // The picture drawn in the header now (null when none).
    Picture HeaderPicture() const;

    void Draw(QPainter& g) override;
    void OnFocusChanged(bool focused) override;
    // The whole title (or help text) of the header under the point when the
    // group is too narrow to show it whole, else empty: the tool tip where
    // the pointer rests.
    std::string CutHeaderTextAt(const QPoint& p) const;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the help lines are drawn in a group of that width.
    QRectF HelpRoom(int groupWidth, const Picture& picture) const;

    const FormGroup& m_group;
    FormWnd* m_form;
    std::vector<std::unique_ptr<FormItemRow>> m_rows;
    TextStyle m_title;
    TextStyle m_help;
    QFont m_rowFont;
    Picture m_picture;
    std::string m_pattern;
    std::string m_suffix;
    bool m_created = false;
    int m_wrapWidth = 0;
};
