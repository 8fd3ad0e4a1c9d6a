// The check item: values in and out, unknown values, the reports of a click
// and the painted pictures.
#include <gtest/gtest.h>

#include <QTest>

#include "forms/formitemcheck.h"
#include "tests/forms/itemtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using itemtest::OneGroup;
using Lines = std::vector<std::string>;

FormItemCheck& Check(const HostedForm& f, const std::string& id)
{
    return *dynamic_cast<FormItemCheck*>(f.Row(id).Windows().at(0));
}

std::string CheckItem(const std::string& id, const std::string& attributes, const char* on = "1", const char* off = "0")
{
    return "<FormItem Id='" + id + "' Type='Check' " + attributes + "><FormSelection Name='Checked' Value='" + on
        + "'/><FormSelection Name='Unchecked' Value='" + off + "'/></FormItem>";
}

TEST(CheckItem, ValuesSetTheBoxAndUnknownOnesAreHeldAsTheyCame)
{
    TestWatchdog dog("check values");
    struct Case {
        const char* attributes;
        const char* on;
        const char* off;
        const char* value;  // each record in turn, after a checked one
        bool checked;
        const char* read;
        bool held;
    };
    const Case cases[] = {
        {"Default='0'", "1", "0", "1", true, "1", false},
        {"Default='0'", "1", "0", "0", false, "0", false},
        // A value the box does not know is kept as it came (a project's
        // value is not changed by looking at it); no other record's state
        // stays behind.
        {"Default='0'", "1", "0", "yes", false, "yes", true},
        {"Default='1'", "1", "0", "2", false, "2", true},
        {"", "1", "0", "x", false, "x", true},
        {"Default='Off'", "On", "Off", "\xe4n", false, "\xe4n", true},
        // An empty text shows the default.
        {"Default='0'", "1", "0", "", false, "0", false},
        {"Default='1'", "1", "0", "", true, "1", false},
        // Either value without regard to case; read back as defined.
        {"Default='Off'", "On", "Off", "on", true, "On", false},
        {"Default='On'", "On", "Off", "OFF", false, "Off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " value '" + c.value + "'");
        HostedForm f(OneGroup(CheckItem("C", c.attributes, c.on, c.off)));
        auto first = f.NewEntity();
        first->SetValue("C", c.on);
        f.Show(std::move(first));
        ASSERT_TRUE(Check(f, "C").isChecked());
        auto e = f.NewEntity();
        e->SetValue("C", c.value);
        f.Show(std::move(e));
        EXPECT_EQ(Check(f, "C").isChecked(), c.checked);
        EXPECT_EQ(Check(f, "C").IsHolding(), c.held);
        EXPECT_EQ(f.Collect()->GetProperty("C").GetValue(), c.read);
    }
}

TEST(CheckItem, AHeldValueIsFramedInRedAndTheUsersClickEndsIt)
{
    TestWatchdog dog("held check");
    itemtest::UseBuiltinPictures();
    HostedForm f(OneGroup(CheckItem("C", "Default='0'")));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemCheck& box = Check(f, "C");
    itemtest::Relayout(f);
    const uint32_t plain = RgbAt(Snapshot(box), 2, box.height() / 2);

    auto e = f.NewEntity();
    e->SetValue("C", "maybe");
    f.form->SetEntity(std::move(e), false);
    Flush();
    ASSERT_TRUE(box.IsHolding());
    EXPECT_EQ(box.toolTip().toStdString(), "maybe");
    const QImage held = Snapshot(box);
    const uint32_t frame = RgbAt(held, 2, held.height() / 2);
    EXPECT_NE(frame, plain);
    EXPECT_GT(qRed(frame), 2 * qGreen(frame));
    f.user.Take();

    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    Flush();
    EXPECT_FALSE(box.IsHolding());
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(f.Collect()->GetProperty("C").GetValue(), "1");
    EXPECT_EQ(f.user.Take("change"), Lines{"change C C=1"});
    EXPECT_TRUE(box.toolTip().isEmpty());
}

// Records shown one after another, as files opened in turn: an empty text
// the project holds is no value the box knows and stays as read, shown
// invalid, until the user's click; no value (a place the project lacks)
// shows the default, whatever the record before held.
TEST(CheckItem, AnEmptyTextTheProjectHoldsIsHeldAndNoValueShowsTheDefault)
{
    TestWatchdog dog("stored empty check");
    itemtest::UseBuiltinPictures();
    HostedForm f(OneGroup(CheckItem("C", "Default='1'")));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemCheck& box = Check(f, "C");
    itemtest::Relayout(f);
    const struct {
        const char* value;
        bool stored;  // the project holds the empty text
        bool checked;
        bool held;
        const char* read;
    } steps[] = {
        {"", true, false, true, ""},    {"", false, true, false, "1"},   {"", true, false, true, ""},
        {"", true, false, true, ""},    {"0", false, false, false, "0"}, {"", true, false, true, ""},
        {"1", false, true, false, "1"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE("record " + std::to_string(i));
        auto e = f.NewEntity();
        e->SetValue("C", step.value);
        if (step.stored)
            e->MarkStoredEmpty("C");
        f.Show(std::move(e));
        EXPECT_EQ(box.isChecked(), step.checked);
        EXPECT_EQ(box.HoldsStoredEmpty(), step.held);
        // Held, it is framed in red as any value the box does not know.
        const QImage shown = Snapshot(box);
        EXPECT_EQ(qRed(RgbAt(shown, 2, shown.height() / 2)) > 2 * qGreen(RgbAt(shown, 2, shown.height() / 2)),
                  step.held);
        const auto collected = f.Collect();
        EXPECT_EQ(collected->GetProperty("C").GetValue(), step.read);
        // Handed back to the module and shown again, it is still the one read.
        EXPECT_EQ(collected->GetProperty("C").IsStoredEmpty(), step.held);
    }
    auto e = f.NewEntity();
    e->SetValue("C", "");
    e->MarkStoredEmpty("C");
    f.Show(std::move(e));
    ASSERT_TRUE(box.HoldsStoredEmpty());
    f.user.Take();
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    Flush();
    EXPECT_FALSE(box.HoldsStoredEmpty());
    EXPECT_TRUE(box.isChecked());
    const auto clicked = f.Collect();
    EXPECT_EQ(clicked->GetProperty("C").GetValue(), "1");
    EXPECT_FALSE(clicked->GetProperty("C").IsStoredEmpty());
    EXPECT_EQ(f.user.Take("change"), Lines{"change C C=1"});
}

// A box whose unchecked value is the empty text shows an empty text the
// project holds as that value: unticked, without the red frame, valid
// (whatever its default), and hands it back as the empty text read, which
// a save writes back as it stood.
TEST(CheckItem, AnEmptyTextThatIsTheUncheckedValueShowsUntickedWithoutAFrame)
{
    TestWatchdog dog("stored empty unchecked", std::chrono::seconds(60));
    itemtest::UseBuiltinPictures();
    HostedForm f(OneGroup(CheckItem("C", "Default='1'", "1", "")));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemCheck& box = Check(f, "C");
    itemtest::Relayout(f);
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "after a ticked record" : "after an unticked one");
        auto before = f.NewEntity();
        before->SetValue("C", ticked ? "1" : "");
        f.Show(std::move(before));
        auto e = f.NewEntity();
        e->SetValue("C", "");
        e->MarkStoredEmpty("C");
        f.Show(std::move(e));
        EXPECT_FALSE(box.isChecked());
        EXPECT_FALSE(box.IsHolding());
        EXPECT_EQ(f.Row("C").GetState(), FormItem::ValideGood);
        const QImage shown = Snapshot(box);
        EXPECT_LE(qRed(RgbAt(shown, 2, shown.height() / 2)), 2 * qGreen(RgbAt(shown, 2, shown.height() / 2)))
            << "framed in red";
        const auto collected = f.Collect();
        EXPECT_EQ(collected->GetProperty("C").GetValue(), "");
        EXPECT_TRUE(collected->GetProperty("C").IsStoredEmpty());
    }
    // Ticked by the user, the value is the user's.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    Flush();
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(f.Collect()->GetProperty("C").GetValue(), "1");
    EXPECT_FALSE(f.Collect()->GetProperty("C").IsStoredEmpty());
}

TEST(CheckItem, ACheckWithoutOneOfTheValuesHandsOutAnEmptyOne)
{
    TestWatchdog dog("one value");
    HostedForm f(OneGroup("<FormItem Id='C' Type='Check'><FormSelection Name='Checked' Value='on'/></FormItem>"));
    EXPECT_EQ(f.Row("C").GetText(true), "");
    f.Row("C").SetText("ON");
    EXPECT_EQ(f.Row("C").GetText(true), "on");
    f.Row("C").SetText("");
    EXPECT_EQ(f.Row("C").GetText(true), "");
}

TEST(CheckItem, EveryClickIsReportedOnceAndValuesFromTheProgramAreNot)
{
    TestWatchdog dog("check reports");
    HostedForm f(OneGroup(CheckItem("C", "Default='0'") + CheckItem("Fixed", "ReadOnly='1'")));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemCheck& box = Check(f, "C");
    f.user.Take();
    struct Step {
        const char* what;
        std::function<void()> act;
        Lines changes;
    };
    const Step steps[] = {
        {"a click",
         [&] { QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); },
         {"change C C=1 Fixed=0"}},
        {"another click",
         [&] { QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); },
         {"change C C=0 Fixed=0"}},
        {"space", [&] { QTest::keyClick(&box, Qt::Key_Space); }, {"change C C=1 Fixed=0"}},
        {"enter does not toggle", [&] { QTest::keyClick(&box, Qt::Key_Return); }, {}},
        {"the module sets a value", [&] { f.form->SetItemText("C", "0"); }, {}},
        {"a record",
         [&] {
             auto e = f.NewEntity();
             e->SetValue("C", "1");
             f.form->SetEntity(std::move(e), false);
         },
         {"change - C=1 Fixed="}},  // the record itself, handed back once
        {"a read-only box takes no clicks",
         [&] { QTest::mouseClick(&Check(f, "Fixed"), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); },
         {}},
    };
    for (const Step& s : steps) {
        s.act();
        Flush();
        EXPECT_EQ(f.user.Take("change"), s.changes) << s.what;
    }
    EXPECT_EQ(f.Collect()->GetProperty("C").GetValue(), "1");
    EXPECT_EQ(f.Row("C").State(), nullptr);  // no state picture: always valid
}

TEST(CheckItem, PaintsThePictureOfItsStateAndStaysDisabledWhenReadOnly)
{
    TestWatchdog dog("check pictures");
    itemtest::UseBuiltinPictures();
    HostedForm f(OneGroup(CheckItem("C", "") + CheckItem("Fixed", "ReadOnly='1'")));
    FormItemCheck& box = Check(f, "C");
    FormItemCheck& fixed = Check(f, "Fixed");
    const Picture checked = ImageLib::GetImage("Checked.png");
    ASSERT_FALSE(checked.isNull());
    itemtest::Relayout(f);  // a shown box takes the picture's size plus 5
    EXPECT_EQ(box.size(), QSize(checked.width() + 5, checked.height() + 5));

    f.form->EnableItem("Fixed", true);
    Flush();
    EXPECT_FALSE(fixed.isEnabled());

    // The picture sits at (3, y + 1), vertically centred.
    auto centre = [](FormItemCheck& b) {
        const QImage image = Snapshot(b);
        return RgbAt(image, 3 + 8, image.height() / 2);
    };
    std::map<std::string, uint32_t> seen;
    for (const char* value : {"1", "0"}) {
        f.Row("C").SetText(value);
        f.Row("Fixed").SetText(value);
        seen[std::string("enabled ") + value] = centre(box);
        seen[std::string("disabled ") + value] = centre(fixed);
    }
    EXPECT_NE(seen["enabled 1"], seen["enabled 0"]);
    EXPECT_NE(seen["enabled 1"], seen["disabled 1"]);
    EXPECT_NE(seen["disabled 1"], seen["disabled 0"]);
    const int top = (box.height() - checked.height()) / 2 + 1;
    EXPECT_EQ(seen["enabled 1"], RgbAt(checked.convertToFormat(QImage::Format_ARGB32), 8, box.height() / 2 - top));

    // The focus frame shows around the picture while focused.
    ASSERT_TRUE(itemtest::Activate(f));
    f.Row("C").SetFocus();
    Flush();
    EXPECT_TRUE(box.IsFocused());
    EXPECT_NE(RgbAt(Snapshot(box), 2, 2), 0xFFFFFFu);
    box.clearFocus();
    Flush();
    EXPECT_FALSE(box.IsFocused());
    EXPECT_EQ(RgbAt(Snapshot(box), 2, 2), 0xFFFFFFu);
}

}  // namespace
