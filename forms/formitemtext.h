// The text item: a paragraph of explanatory text, the item's own name text,
// drawn over several lines.
#pragma once

#include <QLabel>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

#include "forms/formitemwnd.h"
#include "shell/textstyle.h"

class FormItemText : public FormItemWnd<QLabel> {
public:
    FormItemText(FormItemRow* row, const FormItem& item);

    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    // Moves the window and takes the name text again (the language may have
    // changed).
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;

    // The name text in the current language, lines joined by the separator.
    std::string NameText(const std::string& separator) const;
    // The lines drawn: the name text wrapped at words, an empty line as one
    // line, cut to the lines that fit with an ellipsis on the last.
    std::vector<QString> ShownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the lines are laid out and drawn.
    QRectF LayoutRect() const;

    const FormItem& m_item;
    TextStyle m_style;
};
