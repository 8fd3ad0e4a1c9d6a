// The shape item: a picture named by the item's Image.  A "*" in the name
// stands for the item's current value, so that the value chooses the
// picture. On a screen at a scale factor of 2 the picture's copy drawn at
// twice the size ("Name@2x.png"), when there is one, is shown in its place
// (SharpPicture).
#pragma once

#include <QWidget>

#include <string>

#include "core/imagelib.h"
#include "forms/formitemwnd.h"

class FormItemShape : public FormItemWnd<QWidget> {
public:
    // Loads the picture named without any "*", which sizes the row.
    FormItemShape(FormItemRow* row, const FormItem& item);

    // The window takes no control number; the row's caption takes the
    // item's Align and loses its colon.
    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    // The value is the window text; a new one shows at the next paint.
    void SetText(const std::string& text) override;

    // Size of the picture named without any "*" (0 by 0 without one).
    int PictureWidth() const { return m_picture.isNull() ? 0 : m_picture.width(); }
    int PictureHeight() const { return m_picture.isNull() ? 0 : m_picture.height(); }
    // The picture shown for the current value; null when there is none. A
    // value that could leave the picture folder ("/", "\\", "..") names no
    // picture.
    Picture CurrentPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The name of the picture shown for the current value; empty for none.
    std::string CurrentName() const;

    const FormItem& m_item;
    std::string m_name;  // the name without any "*"
    Picture m_picture;
    std::string m_pattern;
};
