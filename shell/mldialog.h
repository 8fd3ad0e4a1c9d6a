// The program's own modal dialogs. MLDialog translates a dialog's texts into
// the user's language: its caption and the texts of its buttons, check
// boxes, group boxes and static texts are language keys. EditValueDlg asks
// for one integer; OptionsDlg holds the program options (use of the two
// connection delays, language, and the message boxes the user silenced).
#pragma once

#include <QDialog>
#include <QFont>
#include <QListWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/winmsgthread.h"

class ConsoleDelaysIf;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Registry;
namespace platform {
class SettingsStoreIf;
}

// The dates, month and day names Qt's windows show (the calendars, the file
// dialog's list) in the program's interface language: the language's locale
// becomes Qt's default, for the windows that exist too (English for a
// language Qt does not know). Only what the windows show follows it: the
// program's own texts and numbers never read a locale.
void UseLocaleOfLanguage(const std::string& language);
// Qt's own texts (the file dialog's, the standard buttons') in the
// program's interface language: Qt's translations for that language are
// loaded from Qt's translation folder, those of the last one removed ("en"
// needs none), and its locale is used (UseLocaleOfLanguage). Nothing changes
// when the language is the one in use. true when Qt has texts in that
// language (or needs none).
bool UseQtTranslations(const std::string& language);
// The same for the language the language table uses now.
bool UseQtTranslationsOfTable();

class MLDialog : public WinMsgThreadAdaptor<QDialog> {
public:
    // The id names the dialog (100 about box, 147 options, 298 edit value).
    MLDialog(int dialogId, QWidget* owner);
    ~MLDialog() override;

    // Translates the caption and every button and static text (a text that
    // is no language key stays). Run once before the dialog is first shown;
    // subclasses run it first in their own initialisation.
    virtual bool OnInitDialog();

    int DialogId() const { return m_dialogId; }
    QWidget* Owner() const { return m_owner; }
    // The child with that control id (its "controlId" property), or null.
    QWidget* Control(int id) const;

    // Runs OnInitDialog (once), then the modal loop.
    int exec() override;

protected:
    // Gives a child its control id.
    static void SetControlId(QWidget* child, int id);
    void showEvent(QShowEvent* event) override;

private:
    int m_dialogId;
    QWidget* m_owner;
    bool m_initialised = false;
};

// Asks for one integer in canonical decimal form; the range is shown, not
// enforced.
class EditValueDlg : public MLDialog {
public:
    static constexpr int DialogIdValue = 298;
    static constexpr int IdEdit = 1000;
    static constexpr int IdRange = 1074;
    static constexpr int IdSet = 1;
    static constexpr int IdCancel = 2;

    EditValueDlg(QWidget* owner, int64_t minimum, int64_t maximum, const std::string& initialValue);
    ~EditValueDlg() override;

    bool OnInitDialog() override;
    // After every change of the edit text: a refused text is replaced by the
    // last accepted one, with a beep.
    void OnEditChange();
    bool IsTextInvalid() const;
    // Closes with OK when the text is a number; else stays open.
    void OnOK();

    // The initial value, or the text the user confirmed.
    std::string GetResult() const { return m_result; }

    QLineEdit* Edit() const { return m_edit; }
    QPushButton* SetButton() const { return m_set; }
    // Replaces the beep (500 Hz, 100 ms) of a refused text.
    void SetBeep(std::function<void(int hertz, int ms)> beep);

    void accept() override;

private:
    bool IsInvalid(const std::string& text) const;

    QLineEdit* m_edit = nullptr;
    std::string m_lastAccepted;
    int64_t m_minimum;
    int64_t m_maximum;
    std::string m_result;

    QPushButton* m_set = nullptr;
    QLabel* m_range = nullptr;
    std::function<void(int, int)> m_beep;
    bool m_restoring = false;
};

// The check list of the options dialog: a click on an entry's text toggles
// its check as a click on the box does.
class CheckListBox : public QListWidget {
public:
    explicit CheckListBox(QWidget* parent = nullptr);
    // The rectangle of an entry's check box; records its width.
    QRect CheckRect(const QRect& itemRect);
    int CheckWidth() const { return m_checkWidth; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_checkWidth = 0;
};

class OptionsDlg : public MLDialog {
public:
    static constexpr int DialogIdValue = 147;
    static constexpr int IdLanguage = 1046;
    static constexpr int IdGroup = 1065;
    static constexpr int IdUseOpenPortDelay = 1072;
    static constexpr int IdUseRemoteDelay = 1075;
    static constexpr int IdOk = 1;
    static constexpr int IdCancel = 2;

    // console: where the delays go (a ZuvoConsoleIf does; null: nowhere).
    // store: the user settings that keep the message-box answers; null for
    // the user's own store. Neither is owned.
    OptionsDlg(QWidget* owner, bool firstStart, Registry* settings, ConsoleDelaysIf* console,
               platform::SettingsStoreIf* store = nullptr);
    ~OptionsDlg() override;

    bool OnInitDialog() override;
    // Stores the answers, the delay choices and the language, then closes.
    void OnOK();

    // true when an options dialog stored a new language since the last one
    // was constructed.
    static bool LanguageChanged();

    CheckListBox* CheckList() const { return m_checkList; }
    // Message id of each check-list entry by position.
    const std::map<int, std::string>& Entries() const { return m_entries; }

    void accept() override;

private:
    std::map<int, std::string> m_entries;
    ConsoleDelaysIf* m_console;
    bool m_firstStart;
    Registry* m_settings;
    CheckListBox* m_checkList = nullptr;
    QFont m_font;

    platform::SettingsStoreIf* m_store;
};
