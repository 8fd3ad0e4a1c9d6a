// The closed box of a drop-down list as the forms draw it: the shown choice
// ends after its last whole word when it is longer than the box (cut at a
// character only when its first word is), and the pointer shows it whole.
#pragma once

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QRect>
#include <QString>
#include <QStyleOptionComboBox>

#include <string>

namespace closedbox {

// The shown choice as the box draws it: its style, font and field, and its
// text whole and as it fits the field.
struct Label {
    QStyleOptionComboBox option;
    QRect field;
    QFont font;
    QString whole;
    QString shown;
};

// Completes the label of a box whose option and font are filled in: the
// whole text (the placeholder when nothing is chosen), the field and the
// text as it fits there.
void Fit(const QComboBox& box, Label& label);
// Draws the box as its style does, with the label's font and shown text.
void Paint(QComboBox& box, Label label);
// The whole text when the box shows it cut, else empty.
std::string CutText(const Label& label);
// The tool tip where the pointer rests: the whole text when it is cut.
void ShowToolTip(QComboBox& box, const QHelpEvent& help, const Label& label);

}  // namespace closedbox

// A drop-down list (Box is QComboBox or a class made from one) whose closed
// box shows its choice by the rules above.
template <class Box>
class WordCutBox : public Box {
public:
    using Box::Box;

    // The whole text of the shown choice when the box shows it cut, else
    // empty: the tool tip where the pointer rests.
    std::string CutLabel() const { return closedbox::CutText(ShownLabel()); }

protected:
    // The font of the shown choice.
    virtual QFont ChoiceFont() const { return Box::font(); }

    closedbox::Label ShownLabel() const
    {
        closedbox::Label label;
        Box::initStyleOption(&label.option);
        label.font = ChoiceFont();
        closedbox::Fit(*this, label);
        return label;
    }
    void paintEvent(QPaintEvent*) override { closedbox::Paint(*this, ShownLabel()); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            closedbox::ShowToolTip(*this, *static_cast<const QHelpEvent*>(event), ShownLabel());
            return true;
        }
        return Box::event(event);
    }
};
