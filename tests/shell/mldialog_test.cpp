/*
 * Drives the number entry dialog and the options dialog with keys, clicks and direct calls, then
 * checks their controls, results and stored values. The entry tests mostly share one dialog held
 * by their fixture, which also records its beeps. The options tests start from seeded settings and
 * box answers and look at both stores after closing. Where the way of closing matters, InModalLoop
 * gets one callable that acts on the open dialog and another that runs exec. The expected captions
 * are German.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "core/consoledelaysif.h"
#include "core/registry.h"
#include "shell/mldialog.h"
#include "tests/shell/dialogfixture.h"

namespace {

using dialogtest::DialogTest;
using dialogtest::InModalLoop;
using dialogtest::ListingStore;

std::string Text(const QString& s) { return s.toLatin1().toStdString(); }

// ------------------------------------------------------------ edit value

class EditValueTest : public DialogTest {
protected:
    // Replaces any dialog from an earlier call, so one test can open several in turn. Recorded
    // beeps are not reset here and add up across calls.
    void Open(int64_t minimum = 0, int64_t maximum = 100, const std::string& initial = "7")
    {
        m_dialog = std::make_unique<EditValueDlg>(nullptr, minimum, maximum, initial);
        m_dialog->SetBeep([this](int hertz, int ms) { m_beeps.push_back({hertz, ms}); });
        m_dialog->OnInitDialog();
    }
    // Sends one key at a time, so the dialog judges every intermediate text and not just the final
    // one.
    void Type(const std::string& keys)
    {
        for (char c : keys)
            QTest::keyClick(m_dialog->Edit(), c);
    }
    std::unique_ptr<EditValueDlg> m_dialog;
    std::vector<std::pair<int, int>> m_beeps;
};

TEST_F(EditValueTest, StartsEmptyWithSetDisabledAndShowsTheRange)
{
    Open(-10, 100, "42");
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Wert eingeben"));
    EXPECT_TRUE(m_dialog->Edit()->text().isEmpty());
    EXPECT_EQ(m_dialog->Edit()->geometry(), QRect(50, 77, 125, 25));
    EXPECT_EQ(m_dialog->Edit()->property("controlId").toInt(), EditValueDlg::IdEdit);
    EXPECT_FALSE(m_dialog->SetButton()->isEnabled());
    EXPECT_EQ(m_dialog->SetButton()->text(), QStringLiteral("Setzen"));
    auto* range = static_cast<QLabel*>(m_dialog->Control(EditValueDlg::IdRange));
    EXPECT_EQ(range->text(), QStringLiteral("Bereich ( -10 .. 100 )"));
    // Until OK succeeds the result is the initial value, even though the edit itself is empty.
    EXPECT_EQ(m_dialog->GetResult(), "42");
}

// The state after the last key: beeps counts the refused keys, and setEnabled tells whether the
// Set button is on.
struct TypingCase {
    const char* typed;
    const char* shown;
    int beeps;
    bool setEnabled;
};

TEST_F(EditValueTest, TypingKeepsOnlyCanonicalIntegers)
{
    // A refused key beeps and brings back the last accepted text, and typing goes on from there.
    // For "12a3" the a is refused, leaving "12", and the 3 then gives "123" with one beep. For
    // "-0" the minus is accepted as a start, the 0 is refused, and the lone minus still leaves Set
    // enabled.
    const TypingCase cases[] = {
        {"-", "-", 0, true},
        {"-5", "-5", 0, true},
        {"0", "0", 0, true},
        {"05", "0", 1, true},
        {"+5", "5", 1, true},
        {"+", "", 1, false},
        {"5 ", "5", 1, true},
        {"--", "-", 1, true},
        {"-0", "-", 1, true},
        {"12a3", "123", 1, true},
        {"9223372036854775807", "9223372036854775807", 0, true},
        {"92233720368547758070", "9223372036854775807", 1, true},  // beyond 64 bits
        {"-9223372036854775808", "-9223372036854775808", 0, true},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Open(0, 100, "");
        // m_beeps belongs to the fixture and outlives each dialog, so without this the beeps of
        // earlier cases would be counted again.
        m_beeps.clear();
        Type(c.typed);
        EXPECT_EQ(Text(m_dialog->Edit()->text()), c.shown);
        EXPECT_EQ(static_cast<int>(m_beeps.size()), c.beeps);
        EXPECT_EQ(m_dialog->SetButton()->isEnabled(), c.setEnabled);
        // Each refusal sounds the same: 500 hertz for 100 milliseconds.
        for (const auto& beep : m_beeps)
            EXPECT_EQ(beep, std::make_pair(500, 100));
    }
    // The last accepted text starts as the initial value, though the edit
    // starts empty: a refused first key brings that value back.
    Open(0, 100, "7");
    Type("+");
    EXPECT_EQ(Text(m_dialog->Edit()->text()), "7");
    EXPECT_TRUE(m_dialog->SetButton()->isEnabled());
}

TEST_F(EditValueTest, ARefusedChangeRestoresTheTextAndTheCaret)
{
    Open();
    Type("123");
    m_dialog->Edit()->setCursorPosition(1);
    Type("x");  // "1x23", caret after the x
    EXPECT_EQ(Text(m_dialog->Edit()->text()), "123");
    // The caret stays where the refused key had moved it, at 2, and does not go back to 1.
    EXPECT_EQ(m_dialog->Edit()->cursorPosition(), 2);
    m_dialog->Edit()->setSelection(0, 3);
    Type("0");  // "0" replaces the selection: a single 0 is fine
    EXPECT_EQ(Text(m_dialog->Edit()->text()), "0");
}

TEST_F(EditValueTest, OkTakesAnyNumberButNoLoneMinus)
{
    Open(0, 100, "7");
    Type("150");  // outside the shown range: taken all the same
    // Called directly on a dialog that was never shown, so the outcome is read from result() and
    // not from visibility.
    m_dialog->OnOK();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog->GetResult(), "150");

    Open(0, 100, "7");
    // The steps below tell a refused OK from an accepted one by isVisible, which means something
    // only once the dialog is shown.
    m_dialog->show();
    m_dialog->OnOK();  // nothing typed (Enter reaches OK though the button is off)
    EXPECT_TRUE(m_dialog->isVisible());
    Type("-");
    EXPECT_TRUE(m_dialog->SetButton()->isEnabled());
    m_dialog->SetButton()->click();
    EXPECT_TRUE(m_dialog->isVisible());  // still open
    // A refused OK leaves the result untouched, so it is still the initial value.
    EXPECT_EQ(m_dialog->GetResult(), "7");
    // The minus from before is still in the edit, so this key completes it to "-3".
    Type("3");
    m_dialog->SetButton()->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->GetResult(), "-3");
}

TEST_F(EditValueTest, CancelKeepsTheInitialValue)
{
    EditValueDlg dialog(nullptr, 0, 9, "4");
    int code = InModalLoop(
        dialog,
        [&] {
            // The 8 is a valid entry and reaches the edit, but Escape must drop it: the result
            // changes through OK alone.
            QTest::keyClicks(dialog.Edit(), "8");
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [&] { return dialog.exec(); });
    EXPECT_EQ(code, QDialog::Rejected);
    EXPECT_EQ(dialog.GetResult(), "4");
}

TEST_F(EditValueTest, ADialogOpenedInsideAnotherKeepsItsOwnResult)
{
    EditValueDlg outer(nullptr, 0, 1000, "1");
    std::string innerResult;
    // Neither Accepted nor Rejected, so an inner dialog that never ran cannot pass for one that
    // did.
    int innerCode = -1;
    // Runs inside the outer dialog's loop and starts a second loop for the inner one. The outer
    // edit is filled only after the inner dialog has closed, so a result shared between the two
    // would show up as a wrong value in one of the last checks.
    auto outerAction = [&] {
        EditValueDlg inner(nullptr, -5, 5, "2");
        innerCode = InModalLoop(
            inner,
            [&] {
                QTest::keyClicks(inner.Edit(), "-4");
                QTest::keyClick(inner.Edit(), Qt::Key_Return);
            },
            [&] { return inner.exec(); });
        innerResult = inner.GetResult();
        QTest::keyClicks(outer.Edit(), "999");
        outer.SetButton()->click();
    };
    int outerCode = InModalLoop(outer, outerAction, [&] { return outer.exec(); });
    EXPECT_EQ(innerCode, QDialog::Accepted);
    EXPECT_EQ(outerCode, QDialog::Accepted);
    EXPECT_EQ(innerResult, "-4");
    EXPECT_EQ(outer.GetResult(), "999");
}

// --------------------------------------------------------------- options

class RecordingDelays : public ConsoleDelaysIf {
public:
    // Notes the call as a word, 0 or 1 for the switch, and the milliseconds, such as "remote 1
    // 2500".
    int SetOpenPortDelay(bool use, unsigned long ms) override
    {
        calls.push_back("open " + std::to_string(use) + " " + std::to_string(ms));
        return 0;
    }
    int SetRemoteConnectDelay(bool use, unsigned long ms) override
    {
        calls.push_back("remote " + std::to_string(use) + " " + std::to_string(ms));
        return 0;
    }
    // Kept in call order, so comparing the whole list also checks which delay is set first and
    // that there are no further calls.
    std::vector<std::string> calls;
};

// Holds separate stores for the settings and for the box answers, so a test can check each on its
// own.
class OptionsTest : public DialogTest {
protected:
    // The settings must be written before Load, which brings them into m_settings. In the answers,
    // 1 means the box is silenced and 0 means it is still shown.
    void SetUp() override
    {
        DialogTest::SetUp();
        m_settingsStore.WriteString("NaloSettings", "Language", "de");
        m_settingsStore.WriteInt("NaloSettings", "UseOpenPortDelay", 1);
        m_settingsStore.WriteInt("NaloSettings", "UseRemoteConnectDelay", 0);
        m_settingsStore.WriteInt("NaloSettings", "OpenPortDelay", 1200);
        m_settingsStore.WriteInt("NaloSettings", "RemoteConnectDelay", 2500);
        m_settings.Load();
        m_answers.WriteInt("NaloMsgBox", "Disconnect", 1);
        m_answers.WriteInt("NaloMsgBox", "SaveChanges", 0);
    }
    // The cast is unchecked, so the id must be that of a check box.
    QCheckBox* Check(OptionsDlg& d, int id) { return static_cast<QCheckBox*>(d.Control(id)); }
    QComboBox* Languages(OptionsDlg& d) { return static_cast<QComboBox*>(d.Control(OptionsDlg::IdLanguage)); }
    // Clicks 10 pixels inside the right edge of the row, at half its height, to stay clear of the
    // check box. The item rectangle is in viewport coordinates, so the click has to go to the
    // viewport and not to the list.
    void ClickText(CheckListBox& list, int row)
    {
        QRect r = list.visualItemRect(list.item(row));
        QPoint at(r.right() - 10, r.center().y());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Must stay declared before m_settings, which is built from it: members are constructed in
    // declaration order.
    MemoryStore m_settingsStore;
    Registry m_settings{m_settingsStore};
    // The rows of the options list follow the order in which this store lists its names, which
    // makes Disconnect row 0 and SaveChanges row 1.
    ListingStore m_answers;
    RecordingDelays m_console;
};

TEST_F(OptionsTest, ShowsTheSettingsAndStoresThemOnOk)
{
    OptionsDlg dialog(nullptr, false, &m_settings, &m_console, &m_answers);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Optionen"));
    EXPECT_FALSE(dialog.Control(OptionsDlg::IdCancel)->isHidden());
    EXPECT_EQ(Check(dialog, OptionsDlg::IdUseOpenPortDelay)->text(),
              QString::fromLatin1("Pause nach dem \xd6"
                                  "ffnen"));
    EXPECT_TRUE(Check(dialog, OptionsDlg::IdUseOpenPortDelay)->isChecked());
    EXPECT_FALSE(Check(dialog, OptionsDlg::IdUseRemoteDelay)->isChecked());
    ASSERT_EQ(Languages(dialog)->count(), 2);
    EXPECT_EQ(Languages(dialog)->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(Languages(dialog)->itemText(1), QStringLiteral("Englisch"));
    EXPECT_EQ(Languages(dialog)->currentIndex(), 0);

    CheckListBox* list = dialog.CheckList();
    ASSERT_NE(list, nullptr);
    QRect group = dialog.Control(OptionsDlg::IdGroup)->geometry();
    // The list fills the group box with margins of 6 pixels at the sides, 16 at the top and 4 at
    // the bottom.
    EXPECT_EQ(list->geometry(), group.adjusted(6, 16, -6, -4));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Verbindung"));  // the titles of the boxes
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Projekt"));
    // The check mark is the reverse of the stored answer: a checked row means the box will be
    // shown, which is stored as 0.
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);  // silenced
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);    // shown
    EXPECT_EQ(dialog.Entries().at(0), "Disconnect");

    dialog.show();
    ClickText(*list, 0);  // a click on the text toggles the entry
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    Check(dialog, OptionsDlg::IdUseOpenPortDelay)->setChecked(false);
    Check(dialog, OptionsDlg::IdUseRemoteDelay)->setChecked(true);
    Languages(dialog)->setCurrentIndex(1);
    dialog.OnOK();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both rows were flipped, so both answers swap: Disconnect goes from 1 to 0 and SaveChanges
    // from 0 to 1.
    EXPECT_EQ(m_answers.Int("NaloMsgBox", "Disconnect"), 0);
    EXPECT_EQ(m_answers.Int("NaloMsgBox", "SaveChanges"), 1);
    // A value GetDelay cannot be expected to give, so a call that leaves it unset is noticed.
    int use = -1;
    ASSERT_TRUE(m_settings.GetDelay("UseOpenPortDelay", use));
    EXPECT_EQ(use, 0);
    ASSERT_TRUE(m_settings.GetDelay("UseRemoteConnectDelay", use));
    EXPECT_EQ(use, 1);
    // A delay switched off is passed with 0 milliseconds although 1200 is stored; one switched on
    // is passed with its stored time, here 2500.
    EXPECT_EQ(m_console.calls, (std::vector<std::string>{"open 0 0", "remote 1 2500"}));
    EXPECT_TRUE(OptionsDlg::LanguageChanged());
    EXPECT_EQ(m_settings.GetString("Language"), "en");
    EXPECT_EQ(MLString::GetLanguage(), "en");

    // Building the dialog is enough to clear the flag, even without OnInitDialog. Code that needs
    // LanguageChanged() must therefore ask before it creates another OptionsDlg.
    OptionsDlg next(nullptr, false, &m_settings, &m_console, &m_answers);
    EXPECT_FALSE(OptionsDlg::LanguageChanged());  // cleared by every new dialog
}

TEST_F(OptionsTest, TheStoredLanguageAgainChangesNothing)
{
    OptionsDlg dialog(nullptr, false, &m_settings, nullptr, &m_answers);
    dialog.OnInitDialog();
    dialog.OnOK();  // no console: the choices are still stored
    // Pressing OK is not a change in itself: the flag stays off while the selected language equals
    // the stored one.
    EXPECT_FALSE(OptionsDlg::LanguageChanged());
    EXPECT_EQ(m_settings.GetString("Language"), "de");
    EXPECT_EQ(MLString::GetLanguage(), "de");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(OptionsTest, FirstStartHasNoCancelNoListAndEscapeStoresNothing)
{
    OptionsDlg dialog(nullptr, true, &m_settings, &m_console, &m_answers);
    int code = InModalLoop(
        dialog,
        [&] {
            // There is no OnInitDialog call in this test; exec prepares the dialog, so its
            // controls can be checked only from inside the loop.
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Erster Start"));
            EXPECT_TRUE(dialog.Control(OptionsDlg::IdCancel)->isHidden());
            EXPECT_TRUE(dialog.Control(OptionsDlg::IdGroup)->isHidden());
            // There is no list at all on a first start, so users of CheckList() have to expect
            // null.
            EXPECT_EQ(dialog.CheckList(), nullptr);
            Check(dialog, OptionsDlg::IdUseRemoteDelay)->setChecked(true);
            Languages(dialog)->setCurrentIndex(1);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [&] { return dialog.exec(); });
    EXPECT_EQ(code, QDialog::Rejected);
    // The controls were changed before Escape, yet neither the console nor the stores may see it;
    // the values below are the ones from SetUp.
    EXPECT_TRUE(m_console.calls.empty());
    int use = -1;
    m_settings.GetDelay("UseRemoteConnectDelay", use);
    EXPECT_EQ(use, 0);
    EXPECT_EQ(m_settings.GetString("Language"), "de");
    EXPECT_EQ(m_answers.Int("NaloMsgBox", "Disconnect"), 1);
}

TEST_F(OptionsTest, BoxesThatShareATitleAreToldApartByTheirText)
{
    // These two boxes have the same title, "Nalo", while those from SetUp each have their own.
    m_answers.WriteInt("NaloMsgBox", "QuitNow", 1);
    m_answers.WriteInt("NaloMsgBox", "KeepFile", 0);
    OptionsDlg dialog(nullptr, false, &m_settings, &m_console, &m_answers);
    dialog.OnInitDialog();
    CheckListBox* list = dialog.CheckList();
    ASSERT_NE(list, nullptr);
    // Entries gives the message id for each row position. Collecting the texts by id makes the
    // comparison independent of the row order, and a missing or extra id still fails it.
    std::map<std::string, std::string> shown;
    for (const auto& [position, messageId] : dialog.Entries())
        shown[messageId] = list->item(position)->text().toStdString();
    // A title of its own stays alone; a shared one takes the first line of
    // its box's text.
    const std::map<std::string, std::string> expected = {
        {"Disconnect", "Verbindung"},
        {"SaveChanges", "Projekt"},
        {"QuitNow", "Nalo: Jetzt beenden?"},
        {"KeepFile", "Nalo: Datei behalten?"},
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(OptionsTest, ClickingTheCheckBoxItselfTogglesOnce)
{
    OptionsDlg dialog(nullptr, false, &m_settings, &m_console, &m_answers);
    dialog.OnInitDialog();
    dialog.show();
    CheckListBox* list = dialog.CheckList();
    // CheckRect works from the row's rectangle, so the click lands in the middle of that row's
    // check box.
    QRect item = list->visualItemRect(list->item(1));
    QRect box = list->CheckRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    // The row starts checked because SaveChanges is stored as 0. If the check box and the row's
    // own click handling both reacted, the two toggles would cancel out and it would be checked
    // again.
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_GT(list->CheckWidth(), 0);
    // The check box must leave more than half of the row to the text, where a click also toggles
    // the entry.
    EXPECT_LT(list->CheckWidth(), item.width() / 2);
}

}  // namespace
