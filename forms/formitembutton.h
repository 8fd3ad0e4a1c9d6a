// The button row: one push button per selection of a Buttons item.  A
// button releases its action (the selection's value) as a task id to the
// module that owns the form: on the release of Space or Enter, or of the
// mouse button inside it.
#pragma once

#include <QPushButton>

#include <string>

#include "core/mlstring.h"
#include "forms/formitemwnd.h"

class FormItemButton : public FormItemWnd<QPushButton> {
public:
    // The caption is the language text of Translate + "." + the selection's
    // Name when the table knows that key, else the Name itself.
    FormItemButton(FormItemRow* row, const FormItem& item, const FormSelection& selection);

    // Called on the first button: creates every button of the row and puts
    // the first behind a later "{NEXT}" button in the tab order.
    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    // Spreads the row's buttons over the rectangle; a button is never
    // narrower than its caption, and the rectangle grows to hold them all.
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    // The caption shown; a value from the form changes nothing.
    std::string GetText(bool) override { return text().toLatin1().toStdString(); }
    void SetText(const std::string&) override { }

    const MLString& Caption() const { return m_caption; }
    const std::string& Action() const { return m_action; }
    // The width the caption needs to be read whole.
    int CaptionWidth() const;

    static constexpr const char* NextAction = "{NEXT}";

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString CaptionText() const;
    void SendAction();

    const FormItem& m_item;
    MLString m_caption;
    std::string m_action;
    int m_pressedKey = 0;  // Space or Enter went down on this button
};
