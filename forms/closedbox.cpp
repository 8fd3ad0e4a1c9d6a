/*
 * Draws a combo box's closed field with its text cut to whole words, and offers the full text as a
 * tool tip where it was cut. Fit completes the label first; Paint and ShowToolTip then work from a
 * label made this way, so the text drawn and the test for a cut rest on the same measurement.
 */
#include "forms/closedbox.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QStyle>
#include <QStylePainter>
#include <QToolTip>

#include "shell/textstyle.h"

namespace closedbox {

void Fit(const QComboBox& box, Label& label)
{
    label.whole = box.currentIndex() < 0 ? box.placeholderText() : label.option.currentText;
    label.field = box.style()
                      ->subControlRect(QStyle::CC_ComboBox, &label.option, QStyle::SC_ComboBoxEditField, &box)
                      .adjusted(1, 0, -1, 0);
    label.shown = ElideAtWord(label.whole, QFontMetricsF(label.font), label.field.width());
}

void Paint(QComboBox& box, Label label)
{
    QStylePainter painter(&box);
    painter.setPen(box.palette().color(QPalette::Text));
    painter.drawComplexControl(QStyle::CC_ComboBox, label.option);
    // The label was passed by value, so clearing its text here leaves the caller's label whole;
    // shown is still there to be drawn below.
    label.option.currentText.clear();
    painter.drawControl(QStyle::CE_ComboBoxLabel, label.option);  // the icon, without the text
    painter.setFont(label.font);
    box.style()->drawItemText(&painter, label.field,
                              QStyle::visualAlignment(box.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter),
                              label.option.palette, box.isEnabled(), label.shown, QPalette::ButtonText);
}

std::string CutText(const Label& label)
{
    // An empty choice also gives an empty string, which ShowToolTip takes as nothing to show.
    return label.shown == label.whole ? std::string() : label.whole.toLatin1().toStdString();
}

void ShowToolTip(QComboBox& box, const QHelpEvent& help, const Label& label)
{
    const std::string whole = CutText(label);
    if (whole.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), QString::fromLatin1(whole), &box);
}

}  // namespace closedbox
