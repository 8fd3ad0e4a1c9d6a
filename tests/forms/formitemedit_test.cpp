// The edit items: masking and the password agreement, the length limit and
// character set, line ends, the context and macro menu, Tab navigation,
// focus reports and scrolling, and faulty patterns.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>

#include "forms/patternerrorbox.h"
#include "framework/validation.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using Lines = std::vector<std::string>;

// Puts the attributes unchanged into the one item of a one-group form, so their values need single
// quotes. OneItem("Lines='3'") gives <FormItem Id='A' Lines='3'/>. The item's id is fixed at 'A',
// which the tests below use to reach its row and value.
std::string OneItem(const std::string& attributes)
{
    return "<FormDef Id='F'><FormGroup Help=''><FormItem Id='A' " + attributes + "/></FormGroup></FormDef>";
}

// Builds a form for each attribute set and checks every edit of its row. A password row has two
// edits, the value and its confirmation, and both must be masked. Where Lines asks for several
// lines as well, masking wins and no multi-line editor may appear.
TEST(EditItem, PasswordsAreAlwaysMasked)
{
    TestWatchdog dog("masking");
    struct Case {
        const char* attributes;
        bool masked;
        bool multiLine;
        size_t windows;
    };
    const Case cases[] = {
        {"Type='Password'", true, false, 2},  // masked without "Hidden"
        {"Type='Password' Hidden='1'", true, false, 2},
        {"Type='Password' Lines='3'", true, false, 2},
        {"Hidden='1'", true, false, 1},
        {"Hidden='1' Lines='3'", true, false, 1},  // masked text needs the single-line editor
        {"", false, false, 1},
        {"Lines='3'", false, true, 1},
        {"Type='Number'", false, false, 1},
    };
    for (const Case& c : cases) {
        HostedForm f(OneItem(c.attributes));
        // Stops the test on a wrong number of edits, because the loop below asks for each edit by
        // its index.
        ASSERT_EQ(f.Row("A").Windows().size(), c.windows) << c.attributes;
        for (size_t i = 0; i < c.windows; ++i) {
            EXPECT_EQ(f.Edit("A", i).IsMasked(), c.masked) << c.attributes << " edit " << i;
            EXPECT_EQ(f.Edit("A", i).TextEditor() != nullptr, c.multiLine) << c.attributes;
        }
    }
}

// Types into the two password edits in turn and follows three things after each step: the reports
// to the user object, the form's count of invalid items and the value that Collect returns. Only a
// value on which both edits agree may get out.
TEST(EditItem, DifferingPasswordsAreInvalidAndKeepTheAgreedValue)
{
    TestWatchdog dog("password agreement");
    HostedForm f(OneItem("Type='Password' Format='^([0-9]{4})$' Obligatory='1'"));
    auto e = f.NewEntity();
    e->SetValue("A", "1234");
    f.Show(std::move(e));
    // Drops the reports that came from filling the form, so that the first step sees only those of
    // its own typing.
    f.user.Take();
    QLineEdit* first = f.Edit("A", 0).LineEditor();
    QLineEdit* second = f.Edit("A", 1).LineEditor();
    EXPECT_EQ(second->text(), "1234");

    struct Step {
        QLineEdit* edit;
        const char* typed;
        const char* reported;  // in every change report of the step
        const char* lastState;
        int count;
    };
    // The steps run in this order on one form, and each starts from the texts the last one left.
    // In the third, "12" breaks the four-digit format and also differs from "5678", yet state 4 is
    // expected, not 3. In the fourth both edits hold "12": the value is reported although its
    // format is wrong, and the item stays counted as invalid.
    const Step steps[] = {
        // While they differ: no match, and the module keeps "1234".
        {first, "5678", "A=1234", "state 4 A", 1},
        // Confirmed: the new value.
        {second, "5678", "A=5678", "state 1 A", 0},
        // A wrong format shows once both agree; a mismatch shows first.
        {first, "12", "A=5678", "state 4 A", 1},
        {second, "12", "A=12", "state 3 A", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.edit == first ? "first " : "confirmation ") + s.typed);
        // With all of the old text selected, the first key replaces it. Without this, "5678" would
        // be added to "1234".
        s.edit->selectAll();
        QTest::keyClicks(s.edit, s.typed);
        Lines changes;
        std::string lastState;
        // Sorts the mixed reports by their prefix; rfind with position 0 matches only at the start
        // of a line. Of the states only the last one is kept, since the keys before it may report
        // states on the way.
        for (const std::string& line : f.user.Take()) {
            if (line.rfind("change", 0) == 0)
                changes.push_back(line);
            else if (line.rfind("state", 0) == 0)
                lastState = line;
        }
        ASSERT_FALSE(changes.empty());
        // In the first edit every key leaves the two texts different: "5", "56", "567" and "5678"
        // against "1234". So each change report must still carry the agreed value. In the
        // confirmation only the last key brings agreement, and only the last report is compared.
        if (s.edit == first) {
            for (const std::string& c : changes)
                EXPECT_EQ(c, std::string("change A ") + s.reported);
        } else {
            EXPECT_EQ(changes.back(), std::string("change A ") + s.reported);
        }
        EXPECT_EQ(lastState, s.lastState);
        EXPECT_EQ(f.form->InvalidCount(), s.count);
        EXPECT_EQ("A=" + f.Collect()->GetProperty("A").GetValue(), s.reported);
    }
}

// One typed character, also one outside ASCII.
void TypeChar(QWidget* editor, QChar ch)
{
    // QTest::keyClicks turns each character into a single-byte char to find its key, which cannot
    // carry the euro sign, for example. Such characters are sent as key events by hand.
    if (ch.unicode() < 0x80)
        return QTest::keyClicks(editor, QString(ch));
    // The editors insert the text that the event carries, so the key code may stay unknown.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(editor, &release);
}

// Types each text key by key behind what the form has set and compares the whole value. The limit
// holds back only what the user adds: a longer text set by the program is neither cut nor
// extended.
TEST(EditItem, TypingStopsAtTheLimitButProgramTextsStayWhole)
{
    TestWatchdog dog("length limit");
    struct Case {
        const char* attributes;
        size_t edit;
        const char* shown;  // set by the form first
        QString typed;
        const char* result;
    };
    // In the third case "ab" and two line breaks make four characters, so the third Return is
    // refused, although the value "ab\r\n\r\n" is six bytes long. In the euro cases only the euro
    // sign is dropped; the letter after it still goes in, as the single byte E4.
    const Case cases[] = {
        {"MaxLength='4'", 0, "", "abcdef", "abcd"},
        {"MaxLength='4' Lines='3'", 0, "", "abcdef", "abcd"},
        {"MaxLength='4' Lines='3'", 0, "ab", "\r\r\r", "ab\r\n\r\n"},  // a line break is one character
        {"MaxLength='4'", 0, "abcdefgh", "x", "abcdefgh"},             // longer from the program: kept
        {"MaxLength='4' Lines='3'", 0, "abcdefgh", "x", "abcdefgh"},
        {"MaxLength='4' Type='Password'", 1, "", "abcdef", "abcdef"},  // the confirmation has no limit
        {"MaxLength='0'", 0, "", "abcdef", "abcdef"},                  // 0 is no limit
        {"MaxLength='0' Lines='3'", 0, "", "abcdef", "abcdef"},
        {"MaxLength='-1'", 0, "", "abcdef", "abcdef"},
        {"", 0, "", QString::fromUtf8("a\xe2\x82\xac\xc3\xa4"), "a\xe4"},  // no euro sign
        {"Lines='2'", 0, "", QString::fromUtf8("a\xe2\x82\xac\xc3\xa4"), "a\xe4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        HostedForm f(OneItem(c.attributes));
        f.Row("A").SetText(c.shown);
        FormItemEdit& edit = f.Edit("A", c.edit);
        QWidget* editor = edit.Editor();
        // The caret has to stand behind the text set above, so that the typing adds to it. The two
        // kinds of editor need different calls for this.
        if (edit.LineEditor())
            edit.LineEditor()->end(false);
        else
            edit.TextEditor()->moveCursor(QTextCursor::End);
        // A '\r' in the typed text stands for the Return key; the other characters go through
        // TypeChar.
        for (QChar ch : c.typed) {
            if (ch == QChar('\r'))
                QTest::keyClick(editor, Qt::Key_Return);
            else
                TypeChar(editor, ch);
        }
        EXPECT_EQ(edit.GetText(false), c.result);
    }
}

// Pastes with Ctrl+V over a given caret or selection. Unlike typing, which drops a single
// character, a paste with one character outside the character set is refused as a whole, while one
// that is merely too long is cut to the room left.
TEST(EditItem, APasteTakesWhatFitsTheLimit)
{
    TestWatchdog dog("paste limit");
    struct Case {
        const char* attributes;
        const char* shown;  // set by the form first
        int selStart, selEnd;
        QString clip;
        const char* result;
    };
    const QString euro = QString::fromUtf8("ab\xe2\x82\xac");
    // The room is the limit less the text that stays. For "wxyz" with 1 to 3 selected, "w" and "z"
    // stay, so 5 - 2 = 3 characters "abc" go in. For "a" with a limit of 4 there is room for
    // three: "b", one line break and "c".
    const Case cases[] = {
        {"MaxLength='5'", "", 0, 0, "abcdefgh", "abcde"},
        {"MaxLength='5' Lines='3'", "", 0, 0, "abcdefgh", "abcde"},
        {"MaxLength='4' Lines='3'", "", 0, 0, "abc", "abc"},
        {"MaxLength='5'", "xy", 1, 1, "abcdefgh", "xabcy"},    // into the middle
        {"MaxLength='5'", "wxyz", 1, 3, "abcdefgh", "wabcz"},  // over a selection
        {"MaxLength='5' Lines='3'", "wxyz", 1, 3, "abcdefgh", "wabcz"},
        {"MaxLength='4' Lines='3'", "a", 1, 1, "b\r\nc\r\nd", "ab\r\nc"},  // a line break is one character
        {"MaxLength='4'", "abcdefgh", 8, 8, "x", "abcdefgh"},              // no room left
        {"MaxLength='0'", "", 0, 0, "abcdefgh", "abcdefgh"},               // no limit
        {"MaxLength='5'", "", 0, 0, euro, ""},                             // outside ISO-8859-1: refused whole
        {"MaxLength='5' Lines='3'", "", 0, 0, euro, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " " + c.shown + " " + c.clip.toStdString());
        HostedForm f(OneItem(c.attributes));
        f.Row("A").SetText(c.shown);
        FormItemEdit& edit = f.Edit("A");
        if (edit.LineEditor()) {
            // With equal ends the length is 0, which selects nothing and only places the caret.
            edit.LineEditor()->setSelection(c.selStart, c.selEnd - c.selStart);
        } else {
            // textCursor() returns a copy. The first setPosition moves caret and anchor together,
            // the second moves the caret alone and so spans the selection; the editor changes only
            // once the copy is set back.
            QTextCursor cursor = edit.TextEditor()->textCursor();
            cursor.setPosition(c.selStart);
            cursor.setPosition(c.selEnd, QTextCursor::KeepAnchor);
            edit.TextEditor()->setTextCursor(cursor);
        }
        QApplication::clipboard()->setText(c.clip);
        QTest::keyClick(edit.Editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit.GetText(false), c.result);
    }
}

// Follows one text through the form and back: CR LF in the entity, LF in the widget, CR LF again
// in the collected value, also for a break made with the Return key.
TEST(EditItem, LineEndsAreCrLfInValuesAndLfInTheWidget)
{
    TestWatchdog dog("line ends");
    HostedForm f(OneItem("Lines='3'"));
    auto e = f.NewEntity();
    e->SetValue("A", "a\r\nb");
    f.Show(std::move(e));
    EXPECT_EQ(f.Edit("A").TextEditor()->toPlainText(), QString("a\nb"));
    EXPECT_EQ(f.Collect()->GetProperty("A").GetValue(), "a\r\nb");
    f.Edit("A").TextEditor()->moveCursor(QTextCursor::End);
    QTest::keyClick(f.Edit("A").Editor(), Qt::Key_Return);
    QTest::keyClicks(f.Edit("A").Editor(), "c");
    EXPECT_EQ(f.Collect()->GetProperty("A").GetValue(), "a\r\nb\r\nc");
    // Filling the same value again writes nothing and reports nothing.
    f.user.Take();
    auto same = f.NewEntity();
    same->SetValue("A", "a\r\nb\r\nc");
    f.Show(std::move(same));
    EXPECT_EQ(f.user.Take("change"), Lines{});
}

// Titles and enabled states of a menu, "-" for separators, sub-menus in [].
std::string Describe(QMenu* menu)
{
    std::string out;
    // Goes down into sub-menus by recursion. A menu with "Date" greyed, a separator and a sub-menu
    // "Input" with "Level" gives "Date(off) - [Input Level]". Only plain entries show "(off)"; the
    // state of a sub-menu itself is not written.
    for (QAction* a : menu->actions()) {
        if (!out.empty())
            out += " ";
        if (a->isSeparator())
            out += "-";
        else if (a->menu())
            out += "[" + a->text().toStdString() + " " + Describe(a->menu()) + "]";
        else
            out += a->text().toStdString() + (a->isEnabled() ? "" : "(off)");
    }
    return out;
}

// Searches depth first in menu order and returns the first entry with that text, or null. The
// title of a sub-menu never matches, only the entries in it. The action belongs to the menu, so
// the menu must outlive its use.
QAction* FindAction(QMenu* menu, const std::string& text)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = FindAction(a->menu(), text))
                return found;
        } else if (a->text().toStdString() == text) {
            return a;
        }
    }
    return nullptr;
}

std::unique_ptr<FormIf::ChoiceMap> Macros()
{
    // "|" in a key separates the menu levels, and "-" as the last part makes a separator; the
    // value is the text to insert. The menu comes out sorted by key, not as listed here: "-" sorts
    // before letters, so the separator leads the "Variables" menu. Each call makes a new map,
    // because the form takes it over.
    return std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{
        {"Variables|Input|Level", "%LEVEL%"},
        {"Variables|Input|Pump", "%PUMP%"},
        {"Variables|-", ""},
        {"Variables|Time", "%TIME%"},
        {"Date", "%DATE%"},
    });
}

TEST(EditItem, MacroMenuInsertsOverTheSelection)
{
    TestWatchdog dog("macro menu");
    HostedForm f(OneItem("MaxLength='20'"));
    f.form->SetItemChoices("A", Macros());
    f.form->SetItemText("A", "Level: x!");
    Flush();
    FormItemEdit& edit = f.Edit("A");
    // Selects the "x" at position 7. The macro's 7 characters replace it, which gives 9 - 1 + 7 =
    // 15 characters and the caret at 7 + 7 = 14. A second insertion would make 22, more than the
    // limit of 20, and is refused whole.
    edit.LineEditor()->setSelection(7, 1);
    // The clipboard is shared by the whole process and may hold text from an earlier test; Paste
    // is expected greyed, so it is emptied first.
    QApplication::clipboard()->clear();
    auto menu = edit.BuildContextMenu();
    EXPECT_EQ(Describe(menu.get()),
              "ContextMenu.Undo(off) - ContextMenu.Cut ContextMenu.Copy ContextMenu.Paste(off) ContextMenu.Clear - "
              "ContextMenu.MarkAll - Date [Variables - [Input Level Pump] Time]");
    f.user.Take();
    // Each entry carries its command number in its data. RunCommand takes that number directly, so
    // the menu need not be opened.
    edit.RunCommand(FindAction(menu.get(), "Level")->data().toInt());
    EXPECT_EQ(f.Row("A").GetText(false), "Level: %LEVEL%!");
    EXPECT_EQ(edit.LineEditor()->cursorPosition(), 14);
    EXPECT_EQ(f.user.Take("change"), Lines{"change A A=Level: %LEVEL%!"});
    // Past the limit: refused.
    edit.RunCommand(FindAction(menu.get(), "Level")->data().toInt());
    EXPECT_EQ(f.Row("A").GetText(false), "Level: %LEVEL%!");
    edit.RunCommand(999);  // no such macro
    EXPECT_EQ(f.Row("A").GetText(false), "Level: %LEVEL%!");

    // No macros on a read-only item, and none for items that are not text.
    HostedForm r(OneItem("ReadOnly='1'"));
    r.form->SetItemChoices("A", Macros());
    r.form->SetItemText("A", "fixed");
    Flush();
    auto readOnlyMenu = r.Edit("A").BuildContextMenu();
    // On a read-only item the macros are still listed, but greyed.
    QAction* date = FindAction(readOnlyMenu.get(), "Date");
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(date->isEnabled());
    // Runs the command past the greyed entry: the edit itself must refuse it as well.
    r.Edit("A").RunCommand(date->data().toInt());
    EXPECT_EQ(r.Row("A").GetText(false), "fixed");
    HostedForm n(OneItem("Type='Number'"));
    n.form->SetItemChoices("A", Macros());
    Flush();
    EXPECT_EQ(FindAction(n.Edit("A").BuildContextMenu().get(), "Date"), nullptr);
}

// Edits given the same macros share their menu: each still inserts its
// macros into its own text, and new macros for one leave the others' menus
// as they were.
TEST(EditItem, EditsOfTheSameMacrosEachKeepTheirMenu)
{
    TestWatchdog dog("shared macro menus");
    HostedForm f("<FormDef Id='F'><FormGroup Help=''><FormItem Id='A'/><FormItem Id='B'/><FormItem Id='C'/>"
                 "</FormGroup></FormDef>");
    // Each edit gets a map of its own with equal contents. "C" first gets the same macros as the
    // others and then different ones, so a change made in a shared menu would show up in "A" and
    // "B".
    for (const char* id : {"A", "B", "C"})
        f.form->SetItemChoices(id, Macros());
    f.form->SetItemChoices("C", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"Other", "%OTHER%"}}));
    Flush();
    const std::string shared = Describe(f.Edit("A").BuildContextMenu().get());
    EXPECT_EQ(Describe(f.Edit("B").BuildContextMenu().get()), shared);
    // The entries after the standard ones.
    auto macrosOf = [](const std::string& menu) { return menu.substr(menu.find(" - ", menu.find("MarkAll")) + 3); };
    // macrosOf cuts at the first separator after "MarkAll", so an "(off)" behind that entry does
    // not matter.
    EXPECT_EQ(macrosOf(shared), "Date [Variables - [Input Level Pump] Time]");
    auto other = f.Edit("C").BuildContextMenu();
    EXPECT_EQ(macrosOf(Describe(other.get())), "Other");
    for (const char* id : {"A", "B"}) {
        auto menu = f.Edit(id).BuildContextMenu();
        f.Edit(id).RunCommand(FindAction(menu.get(), "Pump")->data().toInt());
    }
    // This menu was built before the commands of "A" and "B" ran; its number must still lead to
    // the macro of "C".
    f.Edit("C").RunCommand(FindAction(other.get(), "Other")->data().toInt());
    EXPECT_EQ(f.Row("A").GetText(false), "%PUMP%");
    EXPECT_EQ(f.Row("B").GetText(false), "%PUMP%");
    EXPECT_EQ(f.Row("C").GetText(false), "%OTHER%");
}

// Sets a selection, builds the menu and compares the state of two entries. Cut needs a selection
// in a text that is neither masked nor read-only. MarkAll is on as long as some of the text is
// unselected, so it is off both for a full selection and for an empty text.
TEST(EditItem, MenuEntriesAreGreyedByTheSelection)
{
    TestWatchdog dog("menu states");
    struct Case {
        const char* attributes;
        const char* text;
        int start, end;
        bool cut, selectAll;
    };
    const Case cases[] = {
        {"", "abcdef", 0, 0, false, true},  // caret at 0, nothing selected
        {"", "abcdef", 0, 6, true, false},  // everything selected
        {"", "abcdef", 0, 3, true, true},   // from the start: not all
        {"", "abcdef", 3, 6, true, true},   // to the end: not all
        {"", "abcdef", 6, 6, false, true},
        {"", "", 0, 0, false, false},
        {"Type='Password'", "abcdef", 1, 3, false, true},  // masked text is neither cut nor copied
        {"ReadOnly='1'", "abcdef", 1, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " " + c.text + " " + std::to_string(c.start) + "-"
                     + std::to_string(c.end));
        HostedForm f(OneItem(c.attributes));
        f.Row("A").SetText(c.text);
        FormItemEdit& edit = f.Edit("A");
        if (c.start == c.end)
            edit.LineEditor()->setCursorPosition(c.start);
        else
            edit.LineEditor()->setSelection(c.start, c.end - c.start);
        auto menu = edit.BuildContextMenu();
        EXPECT_EQ(FindAction(menu.get(), "ContextMenu.Cut")->isEnabled(), c.cut);
        EXPECT_EQ(FindAction(menu.get(), "ContextMenu.MarkAll")->isEnabled(), c.selectAll);
        if (c.selectAll) {
            edit.RunCommand(FindAction(menu.get(), "ContextMenu.MarkAll")->data().toInt());
            EXPECT_EQ(edit.LineEditor()->selectedText().size(), qsizetype(std::string(c.text).size()));
        }
    }
}

// Chooses an entry of the menu that is open now, once it is.
void ChooseFromOpenMenu(const std::string& text)
{
    // Has to be called before the menu opens, since a menu that runs its own event loop returns
    // only when it closes; the timer fires inside that loop. If no popup is open yet, the function
    // sets itself up again. The text is captured by value because the caller's string may be gone
    // by then.
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return ChooseFromOpenMenu(text);
        QAction* a = FindAction(menu, text);
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// Keyboard focus goes only to widgets of the active window, so tests that check the focus call
// this first. The ASSERT leaves this helper, not the test that called it.
void ActivateHost(HostedForm& f)
{
    f.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
}

TEST(EditItem, ContextMenuFromTheKeyboardRunsItsCommand)
{
    TestWatchdog dog("context menu");
    HostedForm f(OneItem("Obligatory='1'"));
    ActivateHost(f);
    f.Row("A").SetText("abc");
    f.Row("A").SetFocus();
    Flush();
    f.user.Take();
    // Leaves nothing selected, so that the selection checked at the end can come only from the
    // menu's command.
    f.Edit("A").LineEditor()->setCursorPosition(1);
    ChooseFromOpenMenu("ContextMenu.MarkAll");
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(f.Edit("A").LineEditor(), &event);
    Flush();
    EXPECT_EQ(f.Edit("A").LineEditor()->selectedText(), "abc");
    // The menu's popup took the focus and gave it back: no focus reports.
    EXPECT_EQ(f.user.Take(), Lines{});
}

TEST(EditItem, TabWrapsAcrossTheGroupsOfTheForm)
{
    TestWatchdog dog("tab");
    HostedForm f("<FormDef Id='F'>"
                 "<FormGroup><FormItem Id='A'/><FormItem Id='Off' Invisible='1'/><FormItem Id='B' Lines='2'/>"
                 "</FormGroup><FormGroup><FormItem Id='C' Type='Password'/></FormGroup></FormDef>");
    ActivateHost(f);
    f.Row("A").SetFocus();
    Flush();
    // "A" stands at both ends, so four steps in each direction also cover the wrap between the
    // last edit and the first. The invisible item "Off" is left out, as Tab must pass over it, and
    // both password edits are stops of their own.
    QWidget* order[] = {f.Edit("A").Editor(), f.Edit("B").Editor(), f.Edit("C", 0).Editor(), f.Edit("C", 1).Editor(),
                        f.Edit("A").Editor()};
    for (int i = 0; i + 1 < 5; ++i) {
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << i;
        QTest::keyClick(order[i], Qt::Key_Tab);
        Flush();
    }
    EXPECT_EQ(QApplication::focusWidget(), order[4]);
    for (int i = 4; i > 0; --i) {
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << i;
        // Qt delivers Shift+Tab as the key Backtab with the Shift modifier, so both are sent.
        QTest::keyClick(order[i], Qt::Key_Backtab, Qt::ShiftModifier);
        Flush();
    }
    EXPECT_EQ(QApplication::focusWidget(), order[0]);
    // Tab never reached the multi-line text as a character.
    EXPECT_EQ(f.Row("B").GetText(false), "");
}

TEST(EditItem, FocusIsReportedAndScrolledIntoView)
{
    TestWatchdog dog("focus");
    std::string rows;
    for (int i = 0; i < 12; ++i)
        rows += "<FormItem Id='R" + std::to_string(i) + "'" + (i == 6 ? " Obligatory='1'" : "") + "/>";
    // Twelve rows of 28 pixels need far more than the 150 pixels of the window, so the form has to
    // scroll. Only R6 is obligatory, and as it is empty it reports state 2 where the others report
    // 1.
    HostedForm f("<FormDef Id='F'><FormGroup Help=''>" + rows + "</FormGroup></FormDef>", QSize(600, 150));
    ActivateHost(f);
    f.Row("R1").SetFocus();
    Flush();
    f.user.Take();

    // Rows start at 10 and are 28 high: R6 at 178 lies below the window and
    // is scrolled to 5 pixels below the top.
    f.Row("R6").SetFocus();
    Flush();
    EXPECT_EQ(f.user.Take(), (Lines{"state 1 -", "focus R6", "state 2 R6"}));
    // R6 starts at 10 + 6 * 28 = 178, and 178 - 5 = 173. In the same way the first row at 10 gives
    // the offset 5 further down.
    EXPECT_EQ(f.form->ScrollOffset(), 173);
    // Checks that the edit itself has moved, not only the offset that the form reports.
    EXPECT_EQ(f.Edit("R6").mapTo(f.form, QPoint(0, 0)).y(), 5);

    // The first item lies above it now; focusing it scrolls back.
    f.form->FocusFirstItem();
    Flush();
    EXPECT_EQ(f.user.Take(), (Lines{"state 1 -", "focus R0", "state 1 R0", "focus R0"}));
    EXPECT_EQ(f.form->ScrollOffset(), 5);
    // One that is in view does not scroll.
    f.Row("R2").SetFocus();
    Flush();
    // R2 starts at 10 + 2 * 28 = 66, which is 61 below the top at this offset and so inside the
    // window.
    EXPECT_EQ(f.form->ScrollOffset(), 5);
}

TEST(EditItem, FaultyPatternShowsOneBox)
{
    TestWatchdog dog("faulty pattern");
    InstallPatternErrorBox();
    HostedForm f(OneItem("Format='^([0-9]+$'"));
    // Declared before the timer, whose handler holds a reference to it, so that it is destroyed
    // after the timer.
    std::vector<std::string> boxes;
    // Every box that opens is noted and closed.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->accept();
        }
    });
    watcher.start(5);
    // Five keys and the layout update after them give the unclosed parenthesis several chances to
    // be reported, yet only one box may open.
    QTest::keyClicks(f.Edit("A").Editor(), "12345");
    f.form->UpdateLayout();
    // Keeps events running for at least 100 ms, so that a late second box would still open and be
    // counted.
    for (int i = 0; i < 20; ++i) {
        Flush();
        QTest::qWait(5);
    }
    ASSERT_EQ(boxes.size(), 1u);
    // The phrase comes twice because the box has it as its title and again at the start of its
    // text. Only the beginning is compared; whatever follows the pattern is left open.
    EXPECT_EQ(boxes[0].rfind("Error in regular expression: Error in regular expression:\n\n^([0-9]+$", 0), 0u)
        << boxes[0];
    // With a pattern that cannot be used, the typed digits count as wrongly formatted, not as
    // valid.
    EXPECT_EQ(f.Row("A").GetState(), FormItem::ValideWrongFormat);
    // The sink applies to the whole process, so it is taken out again for the tests that follow.
    SetPatternErrorSink(nullptr);
}

TEST(EditItem, RightClickOutsideTheSelectionMovesTheCaret)
{
    TestWatchdog dog("right click");
    HostedForm f(OneItem(""));
    ActivateHost(f);
    f.Row("A").SetText("abcdefghij");
    QLineEdit* line = f.Edit("A").LineEditor();
    struct Case {
        int selStart, selLength, clickAt;
        const char* selected;
        int caret;
    };
    // Both cases end with the caret at 8, for different reasons. In the first, 2 to 5 is selected
    // and the click at 8 moves the caret. In the second, 2 to 8 is selected, the click at 4 falls
    // inside, and the caret stays at the selection's end.
    const Case cases[] = {
        {2, 3, 8, "", 8},        // outside: the caret moves there
        {2, 6, 4, "cdefgh", 8},  // inside: the selection stays
    };
    for (const Case& c : cases) {
        // Walks right pixel by pixel until the line edit maps the point to the wanted position, so
        // the test does not depend on the font's widths.
        QPoint click(0, line->height() / 2);
        while (click.x() < line->width() && line->cursorPositionAt(click) != c.clickAt)
            click.rx()++;
        line->setSelection(c.selStart, c.selLength);
        // Queued before the event is sent, because the menu may hold sendEvent until it closes.
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, click, line->mapToGlobal(click));
        QApplication::sendEvent(line, &event);
        Flush();
        EXPECT_EQ(line->selectedText().toStdString(), c.selected) << c.clickAt;
        EXPECT_EQ(line->cursorPosition(), c.caret) << c.clickAt;
    }
}

}  // namespace

namespace {

// Whether a text cursor (a thin upright line of the text colour) shows in
// the editor's area of the picture left of its text.
bool ShowsTextCursor(const QImage& shown, const QRect& area, QRgb text)
{
    // Counts the dark pixels of each column and takes a column at least half dark for the cursor.
    // In an area 14 high that means 7 pixels, more than the thin strokes of "=-" put into one
    // column. The tolerance of 60 grey levels allows for smoothed edges.
    for (int x = area.left(); x <= area.right(); ++x) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            dark += qGray(shown.pixel(x, y)) <= qGray(text) + 60 ? 1 : 0;
        if (dark >= area.height() / 2)
            return true;
    }
    return false;
}

}  // namespace

// A read-only item looks as the desktop's read-only fields do: the ground
// of the palette's read-only (disabled) fields, its text in the text
// colour, no text cursor when it has the focus; it takes no typing.
TEST(EditItem, ReadOnlyItemsLookReadOnly)
{
    TestWatchdog dog("read-only items");
    HostedForm f("<FormDef Id='F'><FormGroup Help=''><FormItem Id='E'/><FormItem Id='R' ReadOnly='1'/>"
                 "<FormItem Id='M' ReadOnly='1' Lines='3'/></FormGroup></FormDef>");
    // A text without upright strokes, beside which a text cursor stands out.
    for (const char* id : {"E", "R", "M"})
        f.Row(id).SetText("=-");
    Flush();
    const QPalette palette = QApplication::palette();
    const QRgb editable = palette.color(QPalette::Active, QPalette::Base).rgb();
    const QRgb readOnly = palette.color(QPalette::Disabled, QPalette::Base).rgb();
    // If the palette had one colour for both, the checks of the ground below could not tell the
    // two kinds of field apart.
    ASSERT_NE(editable, readOnly) << "the palette tells read-only fields apart";
    const QRgb text = palette.color(QPalette::Active, QPalette::Text).rgb();
    struct Case {
        const char* id;
        bool readOnly;
    };
    for (const Case& c : {Case{"E", false}, Case{"R", true}, Case{"M", true}}) {
        SCOPED_TRACE(c.id);
        FormItemEdit& edit = f.Edit(c.id);
        // In a multi-line editor the viewport inside the frame draws the text and takes the mouse,
        // so clicks and pixel positions refer to it.
        QWidget* editor = edit.LineEditor() ? static_cast<QWidget*>(edit.LineEditor())
                                            : static_cast<QWidget*>(edit.TextEditor()->viewport());
        // The user clicks into the field, at its end, and types.
        const QPoint end(editor->width() - 8, editor->height() / 2);
        QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, end);
        Flush();
        // The focus may be held by the viewport or by the editor around it; either will do.
        EXPECT_TRUE(editor->hasFocus() || edit.Editor()->hasFocus());
        const QImage shown = Snapshot(f.host);
        SaveReviewPicture(shown, std::string("edit_readonly_") + c.id);
        // The picture shows the whole host window, so positions in the editor are shifted by this
        // origin before pixels are read.
        const QPoint origin = editor->mapTo(&f.host, QPoint(0, 0));
        // The ground right of the text, away from the frame.
        const QRgb ground = shown.pixel(origin + QPoint(editor->width() - 4, editor->height() / 2)) | 0xFF000000u;
        // The alpha bits were set above because the palette's rgb() is opaque; without them equal
        // colours could compare as different.
        EXPECT_EQ(ground, c.readOnly ? readOnly : editable) << std::hex << ground;
        // The text in the text colour, not greyed.
        const QRect textArea(origin + QPoint(2, 2), QSize(24, std::min(editor->height() - 4, 18)));
        // Looks for the darkest pixel in the small area where "=-" is drawn. Text drawn in a
        // paler, disabled colour would not come within 60 grey levels of the text colour.
        int darkest = 255;
        for (int x = textArea.left(); x <= textArea.right(); ++x)
            for (int y = textArea.top(); y <= textArea.bottom(); ++y)
                darkest = std::min(darkest, qGray(shown.pixel(x, y)));
        EXPECT_LE(darkest, qGray(text) + 60) << "the text is drawn as text";
        // The text cursor at the click, right of the text.
        const QRect cursorArea(origin + QPoint(2, 3), QSize(editor->width() - 8, std::min(editor->height() - 6, 14)));
        EXPECT_EQ(ShowsTextCursor(shown, cursorArea, text), !c.readOnly);
        // The click has put the caret behind "=-", so in the editable field the digits are added
        // at the end, while the read-only ones keep their text.
        QTest::keyClicks(edit.Editor(), "34");
        Flush();
        EXPECT_EQ(f.Row(c.id).GetText(false), c.readOnly ? "=-" : "=-34");
    }
}
