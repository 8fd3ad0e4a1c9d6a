// The button row: placement, the tab order of a "{NEXT}" button, what runs
// an action and what does not, and rows with more buttons than fit.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "forms/formitembutton.h"
#include "tests/forms/itemtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using itemtest::OneGroup;
using Lines = std::vector<std::string>;

// The n-th button of a row, counted from 0 in the order of the definition. A "{NEXT}" button keeps
// its place in this count; only the Tab order treats it differently.
FormItemButton& Button(const HostedForm& f, const std::string& id, size_t n)
{
    return *dynamic_cast<FormItemButton*>(f.Row(id).Windows().at(n));
}

// Builds a button row for OneGroup. The name is the caption or its text key, the value is the
// action the button hands to the task user. Attributes are written in single quotes and nothing is
// escaped, so no argument may hold a quote of its own that would end an attribute early.
std::string Buttons(const std::string& id, const std::string& attributes,
                    std::initializer_list<std::pair<const char*, const char*>> buttons)
{
    std::string out = "<FormItem Id='" + id + "' Type='Buttons' " + attributes + ">";
    for (const auto& [name, value] : buttons)
        out += std::string("<FormSelection Name='") + name + "' Value='" + value + "'/>";
    return out + "</FormItem>";
}

TEST(ButtonItem, ButtonsShareTheRowAndShowTheirCaptions)
{
    TestWatchdog dog("button placement");
    itemtest::LoadTexts();
    MLString::SetLanguage("de");
    HostedForm f(OneGroup(
        Buttons("B", "Translate='Dial' Columns='30'", {{"Test", "DoTest"}, {"Send", "DoSend"}, {"Reset", "DoReset"}})));
    ASSERT_EQ(f.Row("B").Windows().size(), 3u);
    EXPECT_EQ(f.Row("B").Label(), nullptr);
    EXPECT_EQ(f.Row("B").State(), nullptr);
    const int left = Button(f, "B", 0).x();
    EXPECT_EQ(left, formgeometry::ItemLeft);
    // The three buttons split the row into equal shares of 100 pixels, and each leaves 16 of its
    // share free as the gap: 100 - 16 = 84 wide, at offsets 0, 100 and 200.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Button(f, "B", i).x() - left, 100 * static_cast<int>(i)) << i;
        EXPECT_EQ(Button(f, "B", i).width(), 84) << i;
        EXPECT_EQ(Button(f, "B", i).height(), formgeometry::LineHeight) << i;
    }
    // A known key translates; other names stand for themselves. The text
    // follows the language when painted.
    EXPECT_EQ(Button(f, "B", 0).text().toLatin1().toStdString(),
              "Pr\xfc"
              "fen");
    // The row's own text is that of its first button. The literal is split after \xfc because the
    // f and e that follow are hex digits and would be read as part of the escape.
    EXPECT_EQ(f.Row("B").GetText(false),
              "Pr\xfc"
              "fen");
    EXPECT_EQ(Button(f, "B", 1).text().toStdString(), "Send");
    MLString::SetLanguage("en");
    // Taken only to make the button paint, which is when it picks up the new language; the picture
    // itself is not used.
    Snapshot(Button(f, "B", 0));
    EXPECT_EQ(Button(f, "B", 0).text().toStdString(), "Test");
    MLString::SetLanguage("de");
    f.Row("B").SetText("other");  // ignored
    EXPECT_EQ(Button(f, "B", 1).text().toStdString(), "Send");
}

TEST(ButtonItem, ANextButtonComesBeforeTheFirstInTheTabOrder)
{
    TestWatchdog dog("next order");
    // The order holds button numbers as Button() counts them. With Back as 0 and Next as 1, {1, 0}
    // means that Tab reaches Next first.
    struct Case {
        const char* what;
        std::string row;
        std::vector<size_t> order;  // the buttons as Tab visits them
    };
    const Case cases[] = {
        {"{NEXT} second", Buttons("B", "", {{"Back", "Back"}, {"Next", "{NEXT}"}}), {1, 0}},
        {"{NEXT} in the middle", Buttons("B", "", {{"Back", "Back"}, {"Next", "{NEXT}"}, {"Help", "Help"}}), {1, 0, 2}},
        {"no {NEXT}", Buttons("B", "", {{"One", "1"}, {"Two", "2"}}), {0, 1}},
        {"only a {NEXT} button", Buttons("B", "", {{"Next", "{NEXT}"}}), {0}},
        {"{NEXT} first changes nothing", Buttons("B", "", {{"Next", "{NEXT}"}, {"Back", "Back"}}), {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A text item on either side of the buttons gives the Tab chain a fixed way in and out, so
        // the first and last button are tested against their neighbours too.
        HostedForm f(OneGroup("<FormItem Id='A'/>" + c.row + "<FormItem Id='C'/>"));
        ASSERT_TRUE(itemtest::Activate(f));
        std::vector<QWidget*> expected{f.Edit("A").Editor()};
        for (size_t n : c.order)
            expected.push_back(&Button(f, "B", n));
        expected.push_back(f.Edit("C").Editor());
        f.Row("A").SetFocus();
        Flush();
        // Each step checks the focus before it sends the key, so a wrong turn stops the test at
        // the button where it happened. For {1, 0} the chain is A, Next, Back, C: three Tabs
        // forward, then three Backtabs over the same list in reverse.
        for (size_t i = 0; i + 1 < expected.size(); ++i) {
            ASSERT_EQ(QApplication::focusWidget(), expected[i]) << i;
            QTest::keyClick(expected[i], Qt::Key_Tab);
            Flush();
        }
        EXPECT_EQ(QApplication::focusWidget(), expected.back());
        for (size_t i = expected.size() - 1; i > 0; --i) {
            ASSERT_EQ(QApplication::focusWidget(), expected[i]) << i;
            QTest::keyClick(expected[i], Qt::Key_Backtab, Qt::ShiftModifier);
            Flush();
        }
        EXPECT_EQ(QApplication::focusWidget(), expected.front());
        // The first button stays the row's main window.
        f.Row("B").SetFocus();
        // Focus set on the row by the program goes to button 0 even where "{NEXT}" makes Tab reach
        // another one first.
        EXPECT_EQ(QApplication::focusWidget(), &Button(f, "B", 0));
    }
}

// Sends a single press or release with the auto-repeat flag as given. QTest::keyClick sends a
// press and its release together and cannot mark them as repeats, which the held-key steps need.
// sendEvent delivers before it returns, so the event may live on the stack.
void Key(QWidget* w, QEvent::Type type, int key, bool repeat = false)
{
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
    QApplication::sendEvent(w, &e);
}

TEST(ButtonItem, ReleasingAKeyOrTheMouseOnTheButtonRunsItsAction)
{
    TestWatchdog dog("button actions");
    HostedForm f(OneGroup(Buttons("B", "", {{"Test", "DoTest"}, {"Send", "DoSend"}})));
    itemtest::RecordingTasks tasks;
    f.form->SetTaskUser(&tasks);
    Flush();
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemButton& test = Button(f, "B", 0);
    FormItemButton& send = Button(f, "B", 1);
    const QPoint inside(10, 10);
    // Beyond the button's right edge, in the coordinates of the widget that gets the event.
    const QPoint outside(test.width() + 30, 10);
    struct Step {
        const char* what;
        std::function<void()> act;
        Lines tasks;
    };
    // The steps run in order on the same two buttons, so a press left pending by one step would
    // show up in the next. An empty list means that no action may run.
    const Step steps[] = {
        {"space", [&] { QTest::keyClick(&test, Qt::Key_Space); }, {"DoTest"}},
        {"enter", [&] { QTest::keyClick(&test, Qt::Key_Return); }, {"DoTest"}},
        {"keypad enter", [&] { QTest::keyClick(&send, Qt::Key_Enter); }, {"DoSend"}},
        {"a held key repeats, the action runs once",
         [&] {
             // One real press, three repeated release and press pairs, then the one real release.
             // If repeated releases counted, DoTest would be recorded four times instead of once.
             Key(&test, QEvent::KeyPress, Qt::Key_Return);
             for (int i = 0; i < 3; ++i) {
                 Key(&test, QEvent::KeyRelease, Qt::Key_Return, true);
                 Key(&test, QEvent::KeyPress, Qt::Key_Return, true);
             }
             Key(&test, QEvent::KeyRelease, Qt::Key_Return);
         },
         {"DoTest"}},
        {"a release without its press here", [&] { Key(&test, QEvent::KeyRelease, Qt::Key_Return); }, {}},
        {"another key", [&] { QTest::keyClick(&test, Qt::Key_A); }, {}},
        {"a click", [&] { QTest::mouseClick(&send, Qt::LeftButton, Qt::NoModifier, inside); }, {"DoSend"}},
        {"released outside",
         [&] {
             // Dragging off the button before letting go is how a user takes a click back, so the
             // press alone must not run DoSend.
             QTest::mousePress(&send, Qt::LeftButton, Qt::NoModifier, inside);
             QTest::mouseRelease(&send, Qt::LeftButton, Qt::NoModifier, outside);
         },
         {}},
        {"the right button", [&] { QTest::mouseClick(&send, Qt::RightButton, Qt::NoModifier, inside); }, {}},
    };
    for (const Step& s : steps) {
        s.act();
        Flush();
        EXPECT_EQ(tasks.Take(), s.tasks) << s.what;
    }
    // The recorder is declared after the form and so is destroyed before it; the form must let go
    // of the pointer first.
    f.form->SetTaskUser(nullptr);
    Flush();
}

// The button Tab reaches is drawn apart from its neighbours, and only that
// one: the buttons of the row look alike but for the focus.
TEST(ButtonItem, TheFocusedButtonShowsTheFocus)
{
    TestWatchdog dog("button focus");
    // Both buttons carry the same caption, so their pictures can be compared whole and a
    // difference can only come from the focus.
    HostedForm f(OneGroup("<FormItem Id='A'/>" + Buttons("B", "", {{"Go", "1"}, {"Go", "2"}})));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemButton& first = Button(f, "B", 0);
    FormItemButton& second = Button(f, "B", 1);
    f.Row("A").SetFocus();
    Flush();
    EXPECT_EQ(Snapshot(first), Snapshot(second)) << "neither has the focus";
    QTest::keyClick(f.Edit("A").Editor(), Qt::Key_Tab);
    Flush();
    ASSERT_EQ(QApplication::focusWidget(), &first);
    EXPECT_NE(Snapshot(first), Snapshot(second));
    // Kept for the comparison after the next Tab, when the second button must look exactly like
    // this and the first must not.
    const QImage focused = Snapshot(first);
    SaveReviewPicture(Snapshot(*f.form), "formbutton-focus");
    QTest::keyClick(&first, Qt::Key_Tab);
    Flush();
    ASSERT_EQ(QApplication::focusWidget(), &second);
    EXPECT_EQ(Snapshot(second), focused) << "the focus moved along";
    EXPECT_NE(Snapshot(first), focused);
}

TEST(ButtonItem, AnInvisibleItemsButtonsAreDisabled)
{
    TestWatchdog dog("invisible buttons");
    HostedForm f(OneGroup(Buttons("B", "Invisible='1'", {{"Test", "DoTest"}})));
    // The button still exists as a window of the hidden row, but it is disabled and so takes no
    // keys or clicks.
    EXPECT_FALSE(Button(f, "B", 0).isEnabled());
}

TEST(ButtonItem, MoreButtonsThanFitKeepTheirCaptionsAndWidenTheRow)
{
    TestWatchdog dog("crowded row");
    // Six long captions against a row of 5 columns in a form 400 pixels wide, so even shares would
    // be far too narrow for the texts.
    HostedForm f(OneGroup(Buttons("B", "Columns='5'",
                                  {{"Connect", "1"},
                                   {"Disconnect", "2"},
                                   {"Read configuration", "3"},
                                   {"Write configuration", "4"},
                                   {"Reset", "5"},
                                   {"Synchronise time", "6"}})),
                 QSize(400, 300));
    const size_t n = f.Row("B").Windows().size();
    ASSERT_EQ(n, 6u);
    // The right edge of the button before, from which the next one must start exactly 16 pixels
    // on.
    int right = 0;
    for (size_t i = 0; i < n; ++i) {
        FormItemButton& b = Button(f, "B", i);
        SCOPED_TRACE(b.text().toStdString());
        // Measured with the button's own font, so the check holds whatever font the machine
        // running the test has.
        EXPECT_GE(b.width(), b.fontMetrics().horizontalAdvance(b.text()));
        if (i > 0) {
            EXPECT_EQ(b.x(), right + 16);  // none covers another
        }
        right = b.x() + b.width();
    }
    // The form needs the whole row: it scrolls to the last button.
    EXPECT_GE(f.form->ContentSize().width(), right + 16);

    // Buttons that fit keep the even share.
    HostedForm wide(OneGroup(Buttons("B", "Columns='60'", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}})));
    // Short captions leave the even split alone: 400 / 4 - 16 = 84 pixels each, the same width as
    // in the row of three above.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Button(wide, "B", i).width(), 400 / 4 - 16) << i;
}

}  // namespace
