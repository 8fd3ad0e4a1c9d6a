// The form window through FormIf: filling from records, collecting values,
// the reports to the module and their order, presence and variants, layout
// and the window's end while its module waits in a call.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <atomic>
#include <thread>

#include "core/messages.h"
#include "core/mlstring.h"
#include "core/threads.h"
#include "forms/formitemlabel.h"
#include "shell/moduleswitchwnd.h"
#include "tests/forms/formtest_util.h"
#include "tests/forms/itemtest_util.h"
#include "tests/shell/shell_test_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using Lines = std::vector<std::string>;

// Drives a form window through the calls its module would make and compares the reports it sends
// back, written down as lines of text by the recording user. Calls into the form are queued, so a
// test runs Flush before it looks at the log or at collected values, whereas keys sent by QTest
// act at once. Take empties the log, which is how reports of the setup are kept out of the step
// being measured. Changes to visibility or presence reach the windows with UpdateLayout. The last
// test puts the module on a thread of its own to check the order of events when the form goes
// away.
const char* const kContact = "<FormDef Id='Contact'>"
                             "<FormGroup Id='Main' Name='Contact' Help='' Height='fixed'>"
                             " <FormItem Id='Name' Obligatory='1'/>"
                             " <FormItem Id='Phone' Type='Phone'/>"
                             "</FormGroup>"
                             "<FormGroup>"
                             " <FormItem Id='Note' Lines='3'/>"
                             "</FormGroup></FormDef>";

// The record is made by the form itself and so carries the id of the definition shown, without
// which the form refuses it. A change line lists the values in the definition's order: Name,
// Phone, Note.
std::unique_ptr<Entity> Record(const HostedForm& f, const std::string& name, const std::string& phone,
                               const std::string& note)
{
    auto e = f.NewEntity();
    e->SetValue("Name", name);
    e->SetValue("Phone", phone);
    e->SetValue("Note", note);
    return e;
}

// The cases run in order on one form, and each starts from the values the one before left behind.
// The null record with notify, for example, reports Phone=12 from the wrong-phone case, so moving
// or inserting a case changes the expected logs.
TEST(FormWindow, SetEntityReportsWhatChanged)
{
    TestWatchdog dog("SetEntity table");
    HostedForm f(kContact);
    // A shorter copy of the form: records of it have fewer properties.
    auto shortForm = formtest::ReadForm("<FormDef Id='Contact'><FormGroup><FormItem Id='Name'/></FormGroup></FormDef>");

    // make is a function because SetEntity takes the record over, so a fresh one is needed when
    // the case's turn comes. sameObject is also false where no record comes back at all.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Entity>()> make;
        bool notify;
        bool sameObject;  // the record handed back is the one given
        Lines log;
    };
    // In these logs state 1 is a good value, 2 an empty obligatory one and 3 a wrong format. A
    // state line appears when a row's state changes: the first case turns Name from 2 to 1, while
    // Phone was already good when empty and gets no line.
    const Case cases[] = {
        {"changed values: the count, then the record itself",
         [&] { return Record(f, "Ann", "+49-30-1234", "a\r\nb"); },
         false,
         true,
         {"state 1 Name", "count 0", "change - Name=Ann Phone=+49-30-1234 Note=a\r\nb"}},
        {"the same values: only the count, even though it did not change",
         [&] { return Record(f, "Ann", "+49-30-1234", "a\r\nb"); },
         false,
         false,
         {"count 0"}},
        {"the same values with notify: handed back",
         [&] { return Record(f, "Ann", "+49-30-1234", "a\r\nb"); },
         true,
         true,
         {"count 0", "change - Name=Ann Phone=+49-30-1234 Note=a\r\nb"}},
        {"a wrong phone counts",
         [&] { return Record(f, "Ann", "12", "a\r\nb"); },
         false,
         true,
         {"state 3 Phone", "count 1", "change - Name=Ann Phone=12 Note=a\r\nb"}},
        {"a null record without notify: nothing", [&] { return std::unique_ptr<Entity>(); }, false, false, {}},
        {"a null record with notify: the current values",
         [&] { return std::unique_ptr<Entity>(); },
         true,
         false,
         {"change - Name=Ann Phone=12 Note=a\r\nb"}},
        {"fewer properties than rows: the rest are emptied",
         [&] {
             // The short form has the same id, so its record is accepted. Phone falls from the
             // wrong "12" to empty, which is good again and brings the count to 0. The change line
             // names just Name, because the record handed back is this one and has no other
             // property.
             auto e = std::make_unique<Entity>(shortForm.get());
             e->SetValue("Name", "Bob");
             return e;
         },
         false,
         true,
         {"state 1 Phone", "count 0", "change - Name=Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Entity> e = c.make();
        // The address is kept before the record is moved away. It is compared later but not
        // dereferenced, since the form may have freed the record by then.
        const Entity* given = e.get();
        // Cleared so that a record reported in an earlier case cannot be taken for the answer to
        // this one.
        f.user.lastEntity.reset();
        f.form->SetEntity(std::move(e), c.notify);
        Flush();
        EXPECT_EQ(f.user.Take(), c.log);
        if (c.sameObject) {
            EXPECT_EQ(f.user.lastEntity.get(), given);
        } else if (f.user.lastEntity) {
            EXPECT_NE(f.user.lastEntity.get(), given);
        }
    }
    // The log of the last case shows only Name, so the rows themselves are asked whether Phone and
    // Note were really emptied.
    auto shown = f.Collect();
    EXPECT_EQ(shown->GetProperty("Name").GetValue(), "Bob");
    EXPECT_EQ(shown->GetProperty("Phone").GetValue(), "");
    EXPECT_EQ(shown->GetProperty("Note").GetValue(), "");
}

// The foreign record has three properties, as many as Contact has rows, so their number cannot
// give it away. A refused record must leave the shown values alone and produce no report.
TEST(FormWindow, RecordOfAnotherFormIsRefusedWithALogLine)
{
    TestWatchdog dog("other form");
    HostedForm f(kContact);
    f.Show(Record(f, "Ann", "", ""));
    f.user.Take();
    auto other = formtest::ReadForm("<FormDef Id='Alarm'><FormGroup><FormItem Id='Text'/>"
                                    "<FormItem Id='Level'/><FormItem Id='X'/></FormGroup></FormDef>");
    auto e = std::make_unique<Entity>(other.get());
    e->SetValue("Text", "wrong rows");
    // The capture spans just the refused call, so the text searched below comes from that call and
    // not from the setup.
    testing::internal::CaptureStderr();
    f.Show(std::move(e), true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"Contact\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"Alarm\""), std::string::npos) << log;
    // The record was passed with notify set, yet nothing is reported: the refusal comes before the
    // request to be notified.
    EXPECT_EQ(f.user.Take(), Lines{});
    EXPECT_EQ(f.Collect()->GetProperty("Name").GetValue(), "Ann");
}

TEST(FormWindow, TypingReportsStateThenChangeThenCount)
{
    TestWatchdog dog("typing");
    HostedForm f(kContact);
    f.Show(f.NewEntity());
    EXPECT_EQ(f.form->InvalidCount(), 1);  // the empty obligatory name
    f.user.Take();
    QTest::keyClicks(f.Edit("Name").Editor(), "A");
    // There is no Flush between the key and Take, because typing reports within the key event. The
    // first letter makes the obligatory Name good, so a state line comes before the change and the
    // count drops from 1 to 0 after it.
    EXPECT_EQ(f.user.Take(), (Lines{"state 1 Name", "change Name Name=A Phone= Note=", "count 0"}));
    QTest::keyClicks(f.Edit("Name").Editor(), "b");
    // The second letter alters neither the state nor the count, which leaves the change line
    // alone.
    EXPECT_EQ(f.user.Take(), (Lines{"change Name Name=Ab Phone= Note="}));
    EXPECT_EQ(f.user.formId, "Contact");

    // Written by the module, the value is reported back like a user change;
    // written by SetEntity it is not.
    f.form->SetItemText("Name", "");
    Flush();
    // Emptying the obligatory row takes the same path backwards: state 2, the change, then the
    // count from 0 to 1.
    EXPECT_EQ(f.user.Take(), (Lines{"state 2 Name", "change Name Name= Phone= Note=", "count 1"}));
}

// Enter and Escape that no item keeps are the edit's OK and Cancel ("Accept"
// and "Discard", what the task pane runs), where the module offers them; a
// multi-line text keeps Enter and a button its own action.
TEST(FormWindow, EnterAcceptsAndEscapeDiscardsWhereTheModuleOffersThem)
{
    TestWatchdog dog("form keys");
    HostedForm f("<FormDef Id='Contact'><FormGroup Id='Main'>"
                 " <FormItem Id='Name'/>"
                 " <FormItem Id='Note' Lines='3'/>"
                 " <FormItem Id='Sms' Type='Check'><FormSelection Value='0'/><FormSelection Value='1'/></FormItem>"
                 " <FormItem Id='Go' Type='Buttons'><FormSelection Name='Go' Value='DoGo'/></FormItem>"
                 "</FormGroup></FormDef>");
    itemtest::RecordingTasks tasks;
    f.form->SetTaskUser(&tasks);
    bool offered = true;
    // The query captures offered by reference, so setting the flag to false further down changes
    // the answer without installing a new query.
    f.form->SetTaskQuery([&](const std::string& taskId) {
        EXPECT_TRUE(taskId == "Accept" || taskId == "Discard") << taskId;
        return offered;
    });
    f.Show(f.NewEntity());
    // Focus goes to a widget only in an active window, and the cases below depend on the focus
    // they set.
    ASSERT_TRUE(itemtest::Activate(f));
    QWidget* name = f.Edit("Name").Editor();
    QWidget* note = f.Edit("Note").Editor();
    QWidget* check = f.Row("Sms").Windows().at(0)->GetWnd();
    QWidget* button = f.Row("Go").Windows().at(0)->GetWnd();
    // The expected tasks show who handles the key. A button runs the Value of its own
    // FormSelection, here "DoGo", while a line and a check box leave Enter to the form, which asks
    // for "Accept".
    const struct {
        const char* what;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Lines tasks;
    } cases[] = {
        {"Enter in a line", name, Qt::Key_Return, Qt::NoModifier, {"Accept"}},
        {"keypad Enter in a line", name, Qt::Key_Enter, Qt::KeypadModifier, {"Accept"}},
        {"Escape in a line", name, Qt::Key_Escape, Qt::NoModifier, {"Discard"}},
        {"Enter in a multi-line text", note, Qt::Key_Return, Qt::NoModifier, {}},
        {"Escape in a multi-line text", note, Qt::Key_Escape, Qt::NoModifier, {"Discard"}},
        {"Enter on a check box", check, Qt::Key_Return, Qt::NoModifier, {"Accept"}},
        {"Enter on a button", button, Qt::Key_Return, Qt::NoModifier, {"DoGo"}},
        {"Ctrl+Enter", name, Qt::Key_Return, Qt::ControlModifier, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The focus moves to the target first, as it would for a user. Take at the end of the
        // round empties the list, so a task cannot leak into the next case.
        c.target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.target, c.key, c.modifiers);
        Flush();
        EXPECT_EQ(tasks.Take(), c.tasks);
    }
    EXPECT_FALSE(f.Collect()->GetProperty("Note").GetValue().empty()) << "the text took its Enter as a line break";

    offered = false;  // no edit open: the pane shows neither OK nor Cancel
    // The same two keys in the same line gave "Accept" and "Discard" above, so an empty list now
    // is due to the query's answer alone.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(name, key);
        Flush();
    }
    EXPECT_EQ(tasks.Take(), Lines{});
    // tasks is declared after f and is therefore destroyed before it. The form is detached first
    // so that it does not keep a pointer to an object that is gone.
    f.form->SetTaskUser(nullptr);
    Flush();
}

// A form hidden while its window is not active keeps none of the focus
// there, so no key that comes later changes a field nobody sees.
TEST(FormWindow, AHiddenFormKeepsNoFocus)
{
    TestWatchdog dog("hidden focus");
    HostedForm f(kContact);
    ASSERT_TRUE(itemtest::Activate(f));
    f.Row("Name").SetFocus();
    Flush();
    // A top-level window remembers its focus widget even while it is inactive. Without this
    // starting point the check at the end would pass for a form that never had the focus.
    ASSERT_EQ(f.host.focusWidget(), f.Edit("Name").Editor());
    // A second window takes the activation, so that the form is hidden while its host is inactive.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.form->hide();
    Flush();
    // No focus widget, or one outside the form, is fine; just a widget inside the hidden form
    // fails.
    QWidget* kept = f.host.focusWidget();
    EXPECT_FALSE(kept && f.form->isAncestorOf(kept)) << "the hidden form holds the focus";
}

// The part of an id before the bar names a set of variants and the part after it one variant. Rows
// with Dynamic='1' are switched by SelectVariant, while Plain lacks it and stays present
// throughout. GSM has no Default, unlike Analog and ISDN.
const char* const kNetwork = "<FormDef Id='Location'><FormGroup Id='Dial'>"
                             " <FormItem Id='NetworkType'/>"
                             " <FormItem Id='SettingsAreaCode|Analog' Dynamic='1' Default='030'/>"
                             " <FormItem Id='SettingsAreaCode|ISDN' Dynamic='1' Default='089'/>"
                             " <FormItem Id='SettingsAreaCode|GSM' Dynamic='1'/>"
                             " <FormItem Id='SettingsAreaCode|Plain'/>"
                             "</FormGroup></FormDef>";

// Writes the presence of the variants as one string, such as "-Analog +ISDN -GSM +Plain ", with a
// space after the last entry too. The prefix "SettingsAreaCode|" is 17 characters long, hence
// substr(17), and NetworkType is skipped because it lacks the prefix.
std::string Presence(HostedForm& f)
{
    std::string out;
    const std::unique_ptr<Entity> e = f.Collect();
    for (const Property& p : *e) {
        if (p.GetId().rfind("SettingsAreaCode|", 0) == 0)
            out += (p.IsPresent() ? "+" : "-") + p.GetId().substr(17) + " ";
    }
    return out;
}

TEST(FormWindow, VariantsArePresentOnePerNetworkType)
{
    TestWatchdog dog("variants");
    HostedForm f(kNetwork);
    f.Show(f.NewEntity());
    EXPECT_EQ(Presence(f), "-Analog -ISDN -GSM +Plain ");  // Dynamic items start absent

    struct Case {
        const char* variant;
        const char* presence;
    };
    const Case cases[] = {
        {"ISDN", "-Analog +ISDN -GSM +Plain "},
        {"GSM", "-Analog -ISDN +GSM +Plain "},
        {"Satellite", "-Analog -ISDN -GSM +Plain "},  // no such variant: all absent
        {"Analog", "+Analog -ISDN -GSM +Plain "},
    };
    // The cases share one form, so each also shows that the variant chosen before is switched off.
    // "Satellite" follows GSM and has to clear it even though no row takes its place.
    for (const Case& c : cases) {
        f.form->SelectVariant("SettingsAreaCode", c.variant);
        Flush();
        EXPECT_EQ(Presence(f), c.presence) << c.variant;
        // Starts as false, the value expected for "Satellite", for which there is no row to ask
        // about.
        bool visible = false;
        f.form->IsItemVisible(std::string("SettingsAreaCode|") + c.variant, visible);
        EXPECT_EQ(visible, std::string(c.variant) != "Satellite") << c.variant;
    }
    // Choosing variants marks the layout as due but does not carry it out; no UpdateLayout has
    // been called in this test so far.
    EXPECT_TRUE(f.form->IsLayoutPending());

    // An absent item that was emptied shows its Default when it returns.
    auto e = f.Collect();
    EXPECT_EQ(e->GetProperty("SettingsAreaCode|Analog").GetValue(), "030");
    // The three calls run in this order within one Flush: ISDN becomes present, is emptied, and
    // becomes absent when GSM is chosen. Its row then reads "089", the Default, while still
    // absent, and choosing ISDN again puts that value into the record.
    f.form->SelectVariant("SettingsAreaCode", "ISDN");
    f.form->SetItemText("SettingsAreaCode|ISDN", "");
    f.form->SelectVariant("SettingsAreaCode", "GSM");
    Flush();
    EXPECT_EQ(f.Row("SettingsAreaCode|ISDN").GetText(false), "089");
    f.form->SelectVariant("SettingsAreaCode", "ISDN");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("SettingsAreaCode|ISDN").GetValue(), "089");
}

// Being shown and being present are separate conditions, and a row's window is visible only when
// both hold. Presence also decides whether the record has the item, whereas hiding a row leaves
// the record as it is.
TEST(FormWindow, ShowingAnAbsentRowLeavesItHiddenUntilItIsPresent)
{
    TestWatchdog dog("show and presence");
    HostedForm f(kNetwork);
    f.Show(f.NewEntity());
    const std::string id = "SettingsAreaCode|GSM";
    f.form->ShowItem(id, true);
    f.form->UpdateLayout();
    Flush();
    // Starts as true, the opposite of what is expected, so IsItemVisible has to write its answer
    // for the test to pass.
    bool visible = true;
    f.form->IsItemVisible(id, visible);
    EXPECT_FALSE(visible);
    EXPECT_FALSE(f.Edit(id).isVisible());
    EXPECT_FALSE(f.Collect()->IsPresent(id));

    // Presence is the missing condition: the row was already asked to show, so no second ShowItem
    // is needed.
    f.form->SetItemPresent(id, true);
    f.form->UpdateLayout();
    Flush();
    f.form->IsItemVisible(id, visible);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(f.Edit(id).isVisible());
    // Hidden by the module, it stays present and keeps its value.
    f.form->SetItemText(id, "0170");
    // The opposite case: the row is hidden but still present, so its "0170" has to be in the
    // collected record.
    f.form->ShowItem(id, false);
    f.form->UpdateLayout();
    Flush();
    auto e = f.Collect();
    EXPECT_TRUE(e->IsPresent(id));
    EXPECT_EQ(e->GetProperty(id).GetValue(), "0170");
    EXPECT_FALSE(f.Edit(id).isVisible());
}

TEST(FormWindow, NumberTextsRoundToTheDecimalsAsked)
{
    TestWatchdog dog("number texts");
    // The separators come from a global string table, which is loaded before the first number is
    // formatted and cleared at the end.
    ASSERT_EQ(MLStringTable::LoadGlobal("<MLStringTable>"
                                        "<MLString Name=\"ThousandsSeparator\"><String Lang=\"de\" Value=\".\"/>"
                                        "<String Lang=\"en\" Value=\",\"/></MLString>"
                                        "<MLString Name=\"FloatingPointSeparator\"><String Lang=\"de\" Value=\",\"/>"
                                        "<String Lang=\"en\" Value=\".\"/></MLString></MLStringTable>"),
              0);
    HostedForm f("<FormDef Id='Info'><FormGroup><FormItem Id='Size'/></FormGroup></FormDef>");
    struct Case {
        const char* language;
        double value;
        int decimals;
        const char* text;
    };
    // 5.1 and 1.001 are stored in binary slightly below those numbers, so cutting off digits would
    // give "5.0" and "1.000"; the expected texts require rounding. Missing decimals are filled
    // with zeros, as 0.25 with three decimals becomes "0,250" in German.
    const Case cases[] = {
        {"en", 2.5, 1, "2.5"},     {"en", 5.1, 1, "5.1"},
        {"en", 1.001, 3, "1.001"}, {"en", 1234567.5, 3, "1,234,567.500"},
        {"de", 0.25, 3, "0,250"},  {"de", 1234.5, 3, "1.234,500"},
    };
    for (const Case& c : cases) {
        // The language is global too. Flush runs before the next case switches it, so a queued
        // number cannot be formatted with the separators of another case.
        MLString::SetLanguage(c.language);
        f.form->SetItemNumber("Size", c.value, c.decimals);
        Flush();
        EXPECT_EQ(f.Row("Size").GetText(false), c.text) << c.value;
    }
    f.form->SetItemInt("Size", -42);
    Flush();
    EXPECT_EQ(f.Row("Size").GetText(false), "-42");
    MLString::SetLanguage("de");
    // The table outlives the form, and later tests in the same process would otherwise see these
    // separators.
    MLStringTable::ClearGlobal();
}

TEST(FormWindow, SelectionsTakeTheirDefaultAndChangesAreNotifiedOnRequest)
{
    TestWatchdog dog("selections");
    HostedForm f("<FormDef Id='F'><FormGroup><FormItem Id='Mode' Type='Selection' Default='Tone'>"
                 "<FormSelection Value='Tone'/><FormSelection Value='Pulse'/></FormItem>"
                 "<FormItem Id='Port'/></FormGroup></FormDef>");
    // The empty third argument selects nothing, so the row falls back to "Tone", its Default in
    // the definition.
    f.form->SetItemList("Mode", std::make_unique<std::vector<std::string>>(std::vector<std::string>{"Tone", "Pulse"}),
                        "");
    f.form->SetItemList("Nothing", std::make_unique<std::vector<std::string>>(), "x");  // freed, ignored
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "Tone");
    f.form->SetItemSelection("Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"Pulse", "Pulse"}}),
                             "Pulse");
    Flush();  // the new list selects "Pulse", which is reported as a change of its own
    f.user.Take();
    // NotifyChange asks for a report although no value has changed. A known id is named in the
    // line; an unknown and an empty id still give a report, but with "-" in place of the item.
    f.form->NotifyChange("Mode");
    f.form->NotifyChange("Unknown");
    f.form->NotifyChange("");
    Flush();
    EXPECT_EQ(f.user.Take(),
              (Lines{"change Mode Mode=Pulse Port=", "change - Mode=Pulse Port=", "change - Mode=Pulse Port="}));
}

// The credits mode is read through a static call and is not bound to this form. The second number
// differs in its last digit and switches the mode off again, which also leaves it off for later
// tests.
TEST(FormWindow, DemoPhoneNumberSwitchesTheCredits)
{
    TestWatchdog dog("credits");
    HostedForm f(
        "<FormDef Id='F'><FormGroup><FormItem Id='SettingsPhoneNumberDemo' Type='Phone'/></FormGroup></FormDef>");
    f.form->SetItemText("SettingsPhoneNumberDemo", "+31-05-1648");
    Flush();
    EXPECT_TRUE(ModuleSwitchWnd::CreditsMode());
    f.form->SetItemText("SettingsPhoneNumberDemo", "+31-05-1649");
    Flush();
    EXPECT_FALSE(ModuleSwitchWnd::CreditsMode());
}

TEST(FormWindow, LayoutWaitsWhileLockedAndPlacesRows)
{
    TestWatchdog dog("layout");
    HostedForm f(kContact);
    // A layout asked for under the lock is not carried out and not made up for on unlocking. The
    // caller has to ask again, so Phone stays visible until the second UpdateLayout.
    f.form->LockRedraw(true);
    f.form->ShowItem("Phone", false);
    f.form->UpdateLayout();
    Flush();
    EXPECT_TRUE(f.form->IsLayoutPending());
    EXPECT_TRUE(f.Edit("Phone").isVisible());
    f.form->LockRedraw(false);
    Flush();
    EXPECT_TRUE(f.form->IsLayoutPending());  // unlocking alone does not lay out
    f.form->UpdateLayout();
    Flush();
    EXPECT_FALSE(f.form->IsLayoutPending());
    EXPECT_FALSE(f.Edit("Phone").isVisible());

    // Group "Main": header 34 (a name), then Name at 34: 34 + 10 + 28 = 72
    // high, and fixed; the last group below it, without header texts.
    const auto& groups = f.form->Groups();
    // The rows of a group are placed in the group's own coordinates and the groups in the form's.
    // That is why Name is at 34 and Note at 10, although Note's group begins at 72.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->TotalHeight(), 72);
    EXPECT_EQ(groups[1]->y(), 72);
    EXPECT_EQ(f.Edit("Name").geometry(), QRect(222, 34, 300, 22));
    // Without header texts the first row starts at 10 instead of 34. The height follows the number
    // of lines: 22 for the single line of Name, and 3 * 22 = 66 for Note.
    EXPECT_EQ(f.Edit("Note").geometry(), QRect(222, 10, 300, 66));
    EXPECT_EQ(f.form->ContentSize().width(), 566);
    // The last group takes the room below the content, the fixed one none.
    EXPECT_EQ(groups[0]->height(), 72);
    // The bottom edge is compared with the form's height instead of a number, because the last
    // group's height depends on the window.
    EXPECT_EQ(groups[1]->y() + groups[1]->height(), f.form->height());

    // An Invisible item is never shown, and showing it marks nothing.
    HostedForm g("<FormDef Id='I'><FormGroup><FormItem Id='A' Invisible='1'/></FormGroup></FormDef>");
    g.form->ShowItem("A", true);
    Flush();
    EXPECT_FALSE(g.form->IsLayoutPending());
    EXPECT_TRUE(g.Row("A").IsHidden());
}

// A group title the window is too narrow for shows whole where the pointer
// rests on it; one that fits needs no tool tip.
TEST(FormWindow, ACutGroupTitleShowsWholeWhereThePointerRests)
{
    TestWatchdog dog("group title tip");
    HostedForm f("<FormDef Id='F'><FormGroup Id='G' Name='Kommunikationsprotokoll des Modems und seiner Verbindungen'"
                 " Help='Short help'><FormItem Id='A'/></FormGroup>"
                 "<FormGroup Id='H' Name='Log'><FormItem Id='B'/></FormGroup></FormDef>");
    const auto& groups = f.form->Groups();
    ASSERT_EQ(groups.size(), 2u);
    // The groups are narrowed directly and no layout follows, which would set their widths again.
    groups[0]->resize(220, groups[0]->height());
    groups[1]->resize(220, groups[1]->height());
    // The points pick the text by its line: y 14 lies on the title and y 34 on the help. The
    // answer is the whole text where it is cut and an empty string where it fits, as for the short
    // title "Log".
    EXPECT_EQ(groups[0]->CutHeaderTextAt(QPoint(40, 14)), "Kommunikationsprotokoll des Modems und seiner Verbindungen");
    EXPECT_EQ(groups[0]->CutHeaderTextAt(QPoint(40, 34)), "");  // the help fits
    EXPECT_EQ(groups[1]->CutHeaderTextAt(QPoint(20, 14)), "");
}

// A group help longer than the form is wide wraps at its words inside the
// form, and the rows stand below its last line; nothing of it is cut.
TEST(FormWindow, ALongGroupHelpWrapsInsideTheFormAboveItsRows)
{
    TestWatchdog dog("group help wraps");
    // The umlauts are written as character references, so the source stays plain ASCII. ToString
    // gives them back as single Latin-1 bytes, which is why the text is measured through
    // fromLatin1 below.
    const char* const help = "W&#xe4;hlen Sie links, was Sie einstellen m&#xf6;chten: die SMS-Provider f&#xfc;r den "
                             "Versand oder die Servicezentren f&#xfc;r den Empfang von SMS im Festnetz.";
    for (const int width : {520, 700}) {
        HostedForm f(std::string("<FormDef Id='F'><FormGroup Id='G' Name='Optionen' Help='") + help
                         + "'><FormItem Id='A' Name='Name'/></FormGroup></FormDef>",
                     QSize(width, 400));
        const auto& groups = f.form->Groups();
        ASSERT_EQ(groups.size(), 1u);
        FormGroupWnd& group = *groups[0];
        // The expected line positions are worked out from this font instead of fixed numbers, so
        // they follow the font metrics of the machine.
        const QFontMetricsF metrics(QFont(QStringLiteral("Tahoma"), 9));
        const std::string text = group.GetGroup().Help.ToString();
        // If the help fitted on one line, the checks below would say nothing about wrapping, so
        // the test stops here in that case.
        ASSERT_GT(metrics.horizontalAdvance(QString::fromLatin1(text)), group.width()) << "a help longer than the form";
        const QImage picture = Snapshot(group);
        const int line = static_cast<int>(metrics.lineSpacing());
        // Counts the dark pixels of a rectangle whose x1 and y1 are not included.
        auto inkIn = [&](int x0, int x1, int y0, int y1) {
            int ink = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
            return ink;
        };
        // The help starts at y 30. With a line of 14 pixels, for example, this looks at y 44 to
        // 57, the second line. The left half is enough, as a wrapped last line may be short.
        EXPECT_GT(inkIn(10, group.width() / 2, 30 + line, 30 + 2 * line), 0) << width << ": a second line";
        // Nine pixels at the right edge have to stay free of ink over three line heights; a help
        // running on past the window would leave some there.
        EXPECT_EQ(inkIn(group.width() - 9, group.width(), 30, 30 + 3 * line), 0) << width << ": the help at the edge";
        const FormItemLabel* caption = f.Row("A").Label();
        ASSERT_NE(caption, nullptr);
        // The caption has to lie below two full lines: the start at 30, the height of the first
        // line and one line step.
        EXPECT_GE(caption->y(), 30 + static_cast<int>(metrics.height()) + line) << width << ": the row below the help";
        // Samples the help every 4 pixels down its first two lines. Wrapped text is complete, so
        // there must be no cut text to offer at any of these points.
        for (int y = 32; y < 30 + 2 * line; y += 4)
            EXPECT_EQ(group.CutHeaderTextAt(QPoint(60, y)), "") << width << " at " << y;
    }
}

// A module thread that calls into the form and then has to take the form's
// report that it is going away.
class WaitingModule : public MsgThread {
public:
    static constexpr int IdCollect = 1;
    static constexpr int IdFormDestroyed = 2;

    int Release() override { return 0; }  // lives on the test's stack
    // Runs on the module's own thread. The flags record the order: calling is set just before the
    // wait in GetEntity and collected after it has returned. forgotten takes over collected when
    // the report arrives, so it becomes true only if the call had ended by then.
    int Dispatch(MsgBase* msg) override
    {
        if (msg->GetId() == IdCollect) {
            // The record lives on this thread's stack while the form fills it for the waiting
            // call, so it must not be touched once GetEntity has returned.
            Entity e(def);
            calling = true;
            result = form->GetEntity(e);
            collected = true;
        } else if (msg->GetId() == IdFormDestroyed) {
            forgotten = collected.load();
        }
        return 0;
    }
    // Plain pointers, set by the test before it posts the message that makes Dispatch read them.
    // The flags below are atomic because the GUI thread polls them while this thread runs.
    FormWnd* form = nullptr;
    const FormDef* def = nullptr;
    std::atomic<bool> calling{false};
    std::atomic<bool> collected{false};
    std::atomic<bool> forgotten{false};
    std::atomic<int> result{-1};
};

// Passes the form's last report on to the module's thread instead of logging it. module is used
// without a check, so it has to be set before the form is destroyed.
class ModuleUser : public formtest::RecordingUser {
public:
    int OnFormDestroyed(FormIf*) override
    {
        MsgBase* m = nullptr;
        MsgBase::Create(m, WaitingModule::IdFormDestroyed);
        return module->Send(m);
    }
    WaitingModule* module = nullptr;
};

// A group's header is as high as the picture it was made with; a suffix
// picture of another size is drawn, but moves neither the header nor the
// rows below it.
TEST(FormWindow, TheHeaderKeepsTheHeightOfItsFirstPicture)
{
    TestWatchdog dog("header picture");
    itemtest::UseBuiltinPictures();
    // The star in the group's Image stands for the suffix: empty at first, which gives the 48
    // pixel picture, then "OK", which gives the 64 pixel one.
    ImageLib::AddImage(shelltest::Solid(48, 48, 0xFF808080), "HeaderTest.png");
    ImageLib::AddImage(shelltest::Solid(64, 64, 0xFF10A010), "HeaderTestOK.png");
    HostedForm f("<FormDef Id='F'><FormGroup Id='G' Name='Pictured' Help='' Image='HeaderTest*.png'>"
                 " <FormItem Id='A'/>"
                 "</FormGroup></FormDef>");
    const auto& groups = f.form->Groups();
    ASSERT_EQ(groups.size(), 1u);
    // The header is 20 pixels higher than its picture: 48 + 20 = 68. A header that followed the
    // second picture would come to 84 and push the row down by 16.
    EXPECT_EQ(groups[0]->HeaderHeight(), 68);
    const QRect before = f.Edit("A").geometry();
    EXPECT_EQ(before.y(), 68);

    f.form->SetGroupImageSuffix("G", "OK");
    Flush();
    // Shows that the suffix picture is really in use; otherwise the unchanged height below would
    // prove nothing.
    EXPECT_EQ(groups[0]->HeaderPicture().height(), 64);  // drawn with the suffix
    // A new layout is where a changed header height would move the rows, so it is run before the
    // geometry is compared.
    f.form->UpdateLayout();
    Flush();
    EXPECT_EQ(groups[0]->HeaderHeight(), 68);
    EXPECT_EQ(f.Edit("A").geometry(), before);
}

TEST(FormWindow, DestroyedWhileItsModuleWaitsInACall)
{
    TestWatchdog dog("destroy while waiting");
    // Both objects are declared outside the inner block, because the form reports its end to user,
    // which sends to module. They have to outlive the form.
    WaitingModule module;
    ModuleUser user;
    user.module = &module;
    ASSERT_EQ(module.StartAndWait(true), 0);
    {
        HostedForm f(kContact, QSize(700, 500), &user);
        module.form = f.form;
        module.def = f.def.get();
        // Read before the message is posted. Taken later, the count could already include the
        // module's call, and the loop below would wait for an increase that has passed.
        const uint64_t before = platform::GuiActivityCount();
        MsgBase* m = nullptr;
        MsgBase::Create(m, WaitingModule::IdCollect);
        module.Post(m);
        // Until the module's call is queued for the GUI thread.
        while (!module.calling.load() || platform::GuiActivityCount() == before)
            std::this_thread::yield();
        // No events have been run since the message was posted, so the module's request is still
        // unanswered when the destructor starts. The destructor has to let that call end before it
        // reports, or the two threads would wait for each other.
        delete f.form;  // the module is still waiting in GetEntity
        // HostedForm deletes the form in its own destructor; with a null pointer that second
        // delete does nothing.
        f.form = nullptr;
    }
    EXPECT_TRUE(module.collected.load());
    // True only if the report reached the module after its GetEntity had returned, which is the
    // order this test is about.
    EXPECT_TRUE(module.forgotten.load());
    // The module lives on this stack, so its thread has to end before the function returns.
    module.Stop(true);
}

}  // namespace
