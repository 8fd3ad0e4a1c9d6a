// The caption left of a form row's item windows and the validation picture
// right of them: small painted child windows of the group window.
#pragma once

#include <utility>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/rowgeometry.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"

class FormItemRow;

class FormItemLabel : public FrameWnd {
public:
    FormItemLabel();

    void Create(const MLString& name, FormItemRow* row, const formgeometry::Rect& rect, QWidget* parent, int id);
    // Horizontal and vertical alignment of the caption (TextStyle numbers).
    void SetAlignment(int horizontal, int vertical);
    void SetNoColon(bool on) { m_noColon = on; }
    // The text drawn: the name in the current language, ":" after a text.
    std::string Caption() const;

    void Draw(QPainter& g) override;
    // The whole caption when the label shows it cut, else empty: the tool
    // tip where the pointer rests.
    std::string CutCaption() const;

protected:
    bool event(QEvent* event) override;

private:
    // Where the caption is drawn.
    QRectF TextRoom() const { return QRectF(0, 1, width(), height()); }

    FormItemRow* m_row = nullptr;
    MLString m_name;
    TextStyle m_style;
    bool m_noColon = false;
};

class FormItemState : public FrameWnd {
public:
    FormItemState();

    // Registers the pictures of the states 3, 2 and 4.
    void Create(FormItemRow* row, const formgeometry::Rect& rect, QWidget* parent, int id);
    bool IsCreated() const { return m_created; }
    void AddPicture(int state, const Picture& picture);

    int GetState() const { return m_state; }
    // Takes the state and repaints.
    void SetState(int state);

    void Draw(QPainter& g) override;

private:
    FormItemRow* m_row = nullptr;
    int m_state = 1;
    bool m_created = false;
    std::vector<std::pair<int, Picture>> m_pictures;
};
