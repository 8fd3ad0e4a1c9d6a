// The program's message box: one modal box per message id, its texts taken
// from the language table in the user's language ("MsgBox." + id + ".Text"
// and ".Title"), with the buttons and icon its flags ask for and a check box
// by which the user asks not to see the message again. The answer to that
// check box is kept per message id in the user settings ("NaloMsgBox"): a
// silenced box is not shown again and its caller gets the default answer.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "framework/msgboxflags.h"

class QCheckBox;
class QLabel;
class QPixmap;
class QPushButton;
namespace platform {
class SettingsStoreIf;
}

class CMessageBoxExt : public QDialog {
public:
    // The section of the user settings that holds the answers: one integer
    // per message id, 1 = do not show the box again, 0 = show it.
    static constexpr const char* AnswerSection = "NaloMsgBox";

    // Control ids (the "controlId" property of the child widgets); the
    // buttons carry their result as id.
    static constexpr int IdIcon = 1022;
    static constexpr int IdText = 1020;
    static constexpr int IdCheck = 1014;

    // The standard buttons of the flags. store: the user settings that keep
    // the answers; null for the user's own store (not owned; it must
    // outlive the box).
    CMessageBoxExt(const std::string& messageId, unsigned flags, unsigned defaultResult, QWidget* owner,
                   platform::SettingsStoreIf* store = nullptr);
    // One button only (result 1) captioned by "MsgBox." + buttonKey +
    // ".Button"; the default result is 1.
    CMessageBoxExt(const std::string& messageId, const std::string& buttonKey, unsigned flags, QWidget* owner,
                   platform::SettingsStoreIf* store = nullptr);
    ~CMessageBoxExt() override;

    // Puts insert, as it stands, in place of the first "%s" of the text
    // (after a blank line at its end when it has none); call before the box is
    // shown. A long insert without blanks, such as a path, is shown broken
    // after its separators where it would not fit the box's width.
    void SetInsert(const std::string& insert);
    // Reads the stored answer (the constructors do it): no choice from the
    // flags; unless no choice, suppressed = the stored value of the id.
    void LoadAnswer();
    // Builds what the box shows: texts, buttons, icon, default button and
    // check box. Run once before the box is first shown (Run does it).
    void OnInitDialog();
    // A button command: ends the box with that id.
    void OnCommand(int id);
    // Writes the answer (unless no choice); run once when the box closes.
    void OnDestroy();

    // The default result when the box is silenced, else the pressed button
    // of the modal box.
    unsigned Run();

    bool IsSuppressed() const { return m_suppressed != 0; }
    bool IsNoChoice() const { return m_noChoice; }
    unsigned DefaultResult() const { return m_defaultResult; }
    unsigned Flags() const { return m_flags; }
    const std::string& MessageId() const { return m_messageId; }
    // "\r\n" between lines.
    const std::string& Text() const { return m_text; }
    // "\n" between lines.
    const std::string& Title() const { return m_title; }
    const std::string& ButtonText() const { return m_buttonText; }

    // The icon a box shows: the program's own icon of the message id, else
    // the one the flags ask for; 32 x 32 logical pixels, painted in the
    // device pixels of a screen at that ratio. Null for none.
    static QPixmap Icon(const std::string& messageId, unsigned flags, qreal ratio);

    // The child with that control id (see above), or null.
    QWidget* Control(int id) const;
    // The button of a result (1, 2, 6, 7), or null.
    QPushButton* Button(int id) const;
    QCheckBox* CheckBox() const { return m_check; }

    // Closing: Escape and the close button give 2.
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // A letter without Alt, Ctrl or Meta presses the shown button whose
    // caption marks that letter, as Alt with the letter does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    // Sizes the text to what it needs and the box around the text, the
    // icon, the shown buttons and the check box.
    void FitToContents();

    std::string m_messageId;
    std::string m_buttonText;
    std::string m_text;
    std::string m_title;
    std::string m_insert;
    size_t m_insertAt = std::string::npos;  // where the insert stands in m_text
    unsigned m_flags = 0;
    unsigned m_defaultResult = 1;
    QWidget* m_owner = nullptr;
    int m_suppressed = 0;
    bool m_noChoice = false;

    platform::SettingsStoreIf* m_store;
    bool m_initialised = false;
    bool m_destroyed = false;
    int m_pressed = 0;
    QLabel* m_icon = nullptr;
    QLabel* m_textLabel = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_buttons[4] = {};  // 1, 6, 7, 2 from the top
};

// Builds the box; the default result when it is silenced, else the pressed
// button of the modal box.
unsigned RunMessageBoxExt(QWidget* owner, const std::string& messageId, unsigned flags, unsigned defaultResult,
                          platform::SettingsStoreIf* store = nullptr);
// The one-button form: 1 when silenced, else the pressed button (1, or 2 for
// Escape).
unsigned RunMessageBoxExtWithButton(QWidget* owner, const std::string& messageId, const std::string& buttonKey,
                                    unsigned flags, platform::SettingsStoreIf* store = nullptr);

// One stored answer: the message id and its value (1 silenced, 0 shown).
struct StoredAnswer {
    std::string messageId;
    int value = 0;
};

// Every integer value with a non-empty name in "NaloMsgBox", in the store's
// order; empty when the store cannot list its values.
std::vector<StoredAnswer> ListStoredAnswers(platform::SettingsStoreIf& store);
