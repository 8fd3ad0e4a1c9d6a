// The edit item: a single-line edit (QLineEdit), a multi-line edit
// (QPlainTextEdit, for Lines above 1) or, for a Password item, two masked
// edits whose texts must agree.  The widget of the item window holds the
// editor; the editor's events reach the item window through its event
// filter.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <map>
#include <memory>
#include <string>

#include "forms/formitemwnd.h"
#include "forms/macromenu.h"

class QMenu;

class FormItemEdit : public FormItemWnd<QWidget> {
public:
    // A Password item's second edit is its confirmation (no length limit).
    FormItemEdit(FormItemRow* row, const FormItem& item, bool confirmation);
    ~FormItemEdit() override;

    void SetFocus() override;
    void SetFont(const QFont* font, bool redraw) override;
    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    // Strict reading of a Password item whose edits differ gives the last
    // text on which both agreed.
    std::string GetText(bool strict) override;
    void SetText(const std::string& text) override;
    void Enable(bool enable) override;
    // Password: 4 (no match) while the two texts differ, else 1.
    FormItem::EValideState Validate(const std::string& text) override;

    // The macros of the context menu (menu path -> text); replaces the
    // previous ones.  Edits given the same macros in the same language share
    // one menu (a message form gives thousands to each of its texts).
    void SetMacroMenu(std::unique_ptr<std::map<std::string, std::string>> macros);

    // The context menu with its entries greyed for the current state; each
    // action carries its command id as data.
    std::unique_ptr<QMenu> BuildContextMenu();
    // One command of the context menu (MacroMenu ids).
    void RunCommand(int id);

    QWidget* Editor() const;
    QLineEdit* LineEditor() const { return m_line; }
    QPlainTextEdit* TextEditor() const { return m_text; }
    bool IsMasked() const { return m_line && m_line->echoMode() == QLineEdit::Password; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A read-only item on the ground of the palette's read-only fields.
    void ShowReadOnlyGround();
    QString WidgetText() const;
    void SetWidgetText(const QString& text);
    void Selection(int& start, int& end) const;
    void SetSelection(int start, int end);
    bool HasFullSelection() const;
    void OnEdited();
    // Typing, pasting and macros in the multi-line editor pass the same
    // checks as the single-line editor's validator.
    bool FilterTextKey(class QKeyEvent* key);
    void PasteChecked();
    void ShowContextMenu(class QContextMenuEvent* event);
    FormItemEdit* PasswordPartner() const;

    static constexpr int kNoLimit = 1 << 30;

    const FormItem& m_item;
    bool m_confirmation;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    int m_maxLength;
    int m_lastLength = 0;
    bool m_menuOpen = false;
    std::string m_agreed;  // Password: the last text both edits held
    std::shared_ptr<const MacroMenu> m_menu;
};
