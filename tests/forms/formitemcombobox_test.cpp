// The selection item: order of the list, the remembered value and its
// fallback, the enabled state, select-on-focus, the wheel and the bold
// default entry.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <clocale>

#include "forms/formitemcombobox.h"
#include "tests/forms/itemtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/textink.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;
using itemtest::OneGroup;
using Lines = std::vector<std::string>;

FormItemComboBox& Combo(const HostedForm& f, const std::string& id)
{
    return *dynamic_cast<FormItemComboBox*>(f.Row(id).Windows().at(0));
}

Lines Shown(const FormItemComboBox& box)
{
    Lines out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i).toLatin1().toStdString());
    return out;
}

std::string Selections(std::initializer_list<const char*> names)
{
    std::string out;
    for (const char* n : names)
        out += std::string("<FormSelection Value='v") + n + "' Name='" + n + "'/>";
    return out;
}

TEST(SelectionItem, ListOrderFollowsSortNumbersAndTheLanguage)
{
    TestWatchdog dog("sort table");
    itemtest::LoadTexts();
    MLString::SetLanguage("de");
    // The process locale is the C locale, where bytes would put the umlaut
    // after "Z"; the collation of the language must not need it, nor touch it.
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    struct Case {
        const char* what;
        std::string item;
        Lines shown;
    };
    const Case cases[] = {
        {"numbers sort by value", "Sort='1'>" + Selections({"2", "10", "1"}), {"1", "2", "10"}},
        {"without Sort: the definition's order", ">" + Selections({"2", "10", "1"}), {"2", "10", "1"}},
        {"Sort='0' keeps the order", "Sort='0'>" + Selections({"b", "a"}), {"b", "a"}},
        {"text by the language's collation",
         "Sort='1'>" + Selections({"Zebra", "\xc4pfel", "apfel", "Apfel"}),
         {"apfel", "Apfel", "\xc4pfel", "Zebra"}},
        // Once a name is no number, the layout's re-sort compares all names
        // as text.
        {"a name that is no number", "Sort='1'>" + Selections({"2", "10", "x", "1"}), {"1", "10", "2", "x"}},
        {"translated names sort by their texts",
         "Sort='1' Translate='Colour'>" + Selections({"r", "g", "b"}),
         {"Blau", "Gr\xfcn", "Rot"}},
    };
    for (const Case& c : cases) {
        HostedForm f(OneGroup("<FormItem Id='S' Type='Selection' " + c.item + "</FormItem>"));
        EXPECT_EQ(Shown(Combo(f, "S")), c.shown) << c.what;
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);

    // A new language sorts the list by its texts at the next layout; the
    // selected value stays.
    HostedForm f(OneGroup("<FormItem Id='S' Type='Selection' Sort='1' Translate='Colour'>" + Selections({"r", "g", "b"})
                          + "</FormItem>"));
    f.Row("S").SetText("vg");
    MLString::SetLanguage("en");
    itemtest::Relayout(f);
    EXPECT_EQ(Shown(Combo(f, "S")), (Lines{"Blue", "Green", "Red"}));
    EXPECT_EQ(f.Row("S").GetText(true), "vg");
    MLString::SetLanguage("de");
}

TEST(SelectionItem, ListsFromTheModuleKeepTheMapOrderOrSortIt)
{
    TestWatchdog dog("module lists");
    const FormIf::ChoiceMap choices{{"a", "Zeta"}, {"b", "Alpha"}, {"c", "Beta"}};
    struct Case {
        const char* item;
        Lines shown;
    };
    const Case cases[] = {
        // An item with selections of its own keeps the order it is given.
        {"<FormItem Id='S' Type='Selection'><FormSelection Value='x'/></FormItem>", {"Zeta", "Alpha", "Beta"}},
        // Without selections it sorts.
        {"<FormItem Id='S' Type='Selection'/>", {"Alpha", "Beta", "Zeta"}},
    };
    for (const Case& c : cases) {
        HostedForm f(OneGroup(c.item));
        f.form->SetItemSelection("S", std::make_unique<FormIf::ChoiceMap>(choices), "");
        Flush();
        EXPECT_EQ(Shown(Combo(f, "S")), c.shown) << c.item;
    }
}

Lines Values(const FormItemComboBox& box)
{
    Lines out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemData(i, FormItemComboBox::ValueRole).toString().toStdString());
    return out;
}

// A sorted list from the module puts each entry, in the map's order, before
// the first one it does not follow: equal names and numbers show the later
// value first; once a name is no number, the numbers before it stay where
// they are when they are in collation order too, else each later entry is
// placed by a walk from the top. A list given again is the list given to a
// box of its own, whatever the list before it held.
TEST(SelectionItem, ModuleListsSortAsEntryByEntryAlsoWhenGivenAgain)
{
    TestWatchdog dog("module list order");
    using Map = FormIf::ChoiceMap;
    struct Case {
        const char* what;
        Map choices;
        Lines values;
    };
    const Case cases[] = {
        {"equal names", {{"a", "Beta"}, {"b", "Alpha"}, {"c", "Beta"}, {"d", "Alpha"}}, {"d", "b", "c", "a"}},
        {"equal numbers", {{"a", "2"}, {"b", "10"}, {"c", "2"}, {"d", "1"}}, {"d", "c", "a", "b"}},
        {"numbers in collation order, then text",
         {{"a", "1"}, {"b", "2"}, {"c", "x"}, {"d", "1"}},
         {"d", "a", "b", "c"}},
        {"numbers out of collation order, then text",
         {{"a", "2"}, {"b", "10"}, {"c", "x"}, {"d", "15"}},
         {"d", "a", "b", "c"}},
    };
    const Map before{{"a", "Omega"}, {"b", "Alpha"}, {"c", "7"}, {"z", "Zulu"}};
    for (const Case& c : cases) {
        HostedForm fresh(OneGroup("<FormItem Id='S' Type='Selection'/>"));
        fresh.form->SetItemSelection("S", std::make_unique<Map>(c.choices), "");
        HostedForm again(OneGroup("<FormItem Id='S' Type='Selection'/>"));
        again.form->SetItemSelection("S", std::make_unique<Map>(before), "");
        again.form->SetItemSelection("S", std::make_unique<Map>(c.choices), "");
        Flush();
        EXPECT_EQ(Values(Combo(fresh, "S")), c.values) << c.what;
        EXPECT_EQ(Values(Combo(again, "S")), c.values) << c.what << ", given again";
    }

    // An entry renamed, one gone, one new and another default: shown as the
    // new list says.
    HostedForm f(OneGroup("<FormItem Id='S' Type='Selection'/>"));
    f.form->SetItemSelection(
        "S", std::make_unique<Map>(Map{{"a", "Beta"}, {"b", "Alpha"}, {"c", "Gamma"}, {"d", "Delta"}}), "a");
    f.form->SetItemSelection(
        "S", std::make_unique<Map>(Map{{"a", "Beta"}, {"b", "Zeta"}, {"d", "Delta"}, {"e", "Alpha"}}), "d");
    Flush();
    FormItemComboBox& box = Combo(f, "S");
    EXPECT_EQ(Values(box), (Lines{"e", "a", "d", "b"}));
    EXPECT_EQ(Shown(box), (Lines{"Alpha", "Beta", "Delta", "Zeta"}));
    for (int i = 0; i < box.count(); ++i)
        EXPECT_EQ(box.itemData(i, Qt::FontRole).isValid(), i == 2) << i;

    // The same list in another language sorts by that language's texts.
    itemtest::LoadTexts();
    MLString::SetLanguage("de");
    HostedForm t(OneGroup("<FormItem Id='S' Type='Selection' Translate='Colour'/>"));
    const Map colours{{"r", "r"}, {"g", "g"}, {"b", "b"}, {"y", "y"}};
    t.form->SetItemSelection("S", std::make_unique<Map>(colours), "");
    Flush();
    EXPECT_EQ(Shown(Combo(t, "S")), (Lines{"Blau", "Gelb", "Gr\xfcn", "Rot"}));
    MLString::SetLanguage("en");
    t.form->SetItemSelection("S", std::make_unique<Map>(colours), "");
    Flush();
    EXPECT_EQ(Shown(Combo(t, "S")), (Lines{"Blue", "Green", "Red", "Yellow"}));
    MLString::SetLanguage("de");
}

const char* const kModes = "<FormItem Id='Mode' Type='Selection' Default='tone' Obligatory='1'>"
                           "<FormSelection Value='tone' Name='Tone'/><FormSelection Value='pulse' Name='Pulse'/>"
                           "</FormItem><FormItem Id='Other'/>";

// A value that none of the choices has (an unknown choice read from a
// project) is held as it is: shown as it stands and invalid, read back
// unchanged, also through lists without it, until a list holds it or the
// user chooses.
TEST(SelectionItem, AMissingValueIsHeldAndShownInvalidUntilAListHoldsIt)
{
    TestWatchdog dog("remembered value");
    HostedForm f(OneGroup(kModes));
    auto e = f.NewEntity();
    e->SetValue("Mode", "isdn");  // not among the choices
    f.Show(std::move(e));
    FormItemComboBox& box = Combo(f, "Mode");
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "isdn");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.placeholderText().toStdString(), "isdn");
    EXPECT_EQ(f.Row("Mode").GetState(), FormItem::ValideWrongFormat);
    f.form->SetItemSelection(
        "Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"tone", "Tone"}, {"gsm", "GSM"}}), "gsm");
    itemtest::Relayout(f);
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "isdn");
    EXPECT_EQ(f.Row("Mode").GetState(), FormItem::ValideWrongFormat);

    // A later list that holds it selects it, whatever its own default.
    f.form->SetItemSelection(
        "Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"tone", "Tone"}, {"isdn", "ISDN"}}), "");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "isdn");
    EXPECT_FALSE(box.IsHolding());

    // A list without the value and without a value of its own: the item's
    // default when it is there ...
    f.form->SetItemSelection(
        "Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"tone", "Tone"}, {"gsm", "GSM"}}), "");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "tone");
    // A passed value is the fallback and becomes the bold default.
    f.form->SetItemSelection(
        "Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"gsm", "GSM"}, {"lte", "LTE"}}), "lte");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "lte");
    EXPECT_EQ(box.DefaultValue(), "lte");
    EXPECT_EQ(box.itemData(box.findText("LTE"), Qt::FontRole).value<QFont>().bold(), true);
    EXPECT_FALSE(box.itemData(box.findText("GSM"), Qt::FontRole).isValid());
    // The value shown, then a list with neither it nor the item's default:
    // held again and invalid, not emptied (a module fills such lists anew
    // for what the record shows, as an alarm's transmissions for its
    // contact).
    f.form->SetItemSelection(
        "Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"isdn", "ISDN"}, {"gsm", "GSM"}}), "");
    f.form->SetItemSelection("Mode", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"gsm", "GSM"}}), "");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "isdn");
    EXPECT_TRUE(box.IsHolding());
    EXPECT_EQ(box.placeholderText().toStdString(), "isdn");
    EXPECT_EQ(f.Row("Mode").GetState(), FormItem::ValideWrongFormat);
}

// An empty text the project holds is no choice of a list without an empty
// entry: it is held as read, shown invalid, read back as the empty text the
// project holds (not as the item's default), through lists without it, and
// the user's choice ends it; a list with an empty entry shows it as that
// entry, valid.
TEST(SelectionItem, AnEmptyTextTheProjectHoldsIsHeldAsRead)
{
    TestWatchdog dog("stored empty selection", std::chrono::seconds(60));
    HostedForm f(OneGroup("<FormItem Id='P' Type='Selection' Default='syncPPP' ZuXMLDefault='X.75-NL' Dynamic='1'"
                          " Sort='0'><FormSelection Value='syncPPP'/><FormSelection Value='X.75-NL'/></FormItem>"
                          "<FormItem Id='E' Type='Selection' Default='a' Sort='0'><FormSelection Value='a'/>"
                          "<FormSelection Value='' Name='none'/></FormItem>"));
    FormItemComboBox& box = Combo(f, "P");
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown ? "shown again" : "shown");
        auto e = f.NewEntity();
        e->SetValue("P", "");
        e->MarkStoredEmpty("P");
        e->SetValue("E", "");
        e->MarkStoredEmpty("E");
        f.Show(std::move(e));
        itemtest::Relayout(f);
        const auto collected = f.Collect();
        EXPECT_EQ(collected->GetProperty("P").GetValue(), "");
        EXPECT_TRUE(collected->GetProperty("P").IsStoredEmpty());
        EXPECT_EQ(box.currentIndex(), -1);
        EXPECT_EQ(f.Row("P").GetState(), FormItem::ValideWrongFormat);
        EXPECT_EQ(collected->GetProperty("E").GetValue(), "");
        EXPECT_TRUE(collected->GetProperty("E").IsStoredEmpty());
        EXPECT_EQ(Combo(f, "E").currentText().toStdString(), "none");
        EXPECT_EQ(f.Row("E").GetState(), FormItem::ValideGood);
    }
    f.form->SetItemSelection(
        "P", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"syncPPP", "syncPPP"}, {"X.75-NL", "X.75-NL"}}),
        "");
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("P").GetValue(), "");
    EXPECT_TRUE(f.Collect()->GetProperty("P").IsStoredEmpty());

    // No value (a place the project lacks) is the item's default.
    auto e = f.NewEntity();
    e->SetValue("P", "");
    f.Show(std::move(e));
    EXPECT_EQ(f.Collect()->GetProperty("P").GetValue(), "syncPPP");
    EXPECT_FALSE(f.Collect()->GetProperty("P").IsStoredEmpty());

    // The user's choice ends a held empty text.
    auto held = f.NewEntity();
    held->SetValue("P", "");
    held->MarkStoredEmpty("P");
    f.Show(std::move(held));
    box.setCurrentIndex(box.findText("X.75-NL"));
    emit box.activated(box.currentIndex());
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("P").GetValue(), "X.75-NL");
    EXPECT_FALSE(f.Collect()->GetProperty("P").IsStoredEmpty());
    EXPECT_EQ(f.Row("P").GetState(), FormItem::ValideGood);
}

TEST(SelectionItem, TheUsersChoiceEndsAHeldValueAndALayoutReportsNothing)
{
    TestWatchdog dog("re-sort");
    HostedForm f(OneGroup("<FormItem Id='Mode' Type='Selection' Default='tone' Sort='1' Obligatory='1'>"
                          "<FormSelection Value='tone' Name='Tone'/><FormSelection Value='pulse' Name='Pulse'/>"
                          "</FormItem>"));
    auto e = f.NewEntity();
    e->SetValue("Mode", "isdn");
    f.Show(std::move(e));
    f.user.Take();
    itemtest::Relayout(f);
    itemtest::Relayout(f);
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "isdn");
    EXPECT_EQ(f.user.Take(), Lines{});
    // The user chooses: the choice is the value from now on.
    FormItemComboBox& box = Combo(f, "Mode");
    box.setCurrentIndex(box.findText("Pulse"));
    emit box.activated(box.currentIndex());
    Flush();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "pulse");
    EXPECT_EQ(f.Row("Mode").GetState(), FormItem::ValideGood);
    EXPECT_FALSE(box.IsHolding());
}

TEST(SelectionItem, ReadOnlyAndEmptyListsStayDisabled)
{
    TestWatchdog dog("enabled state");
    HostedForm f(OneGroup("<FormItem Id='Fixed' Type='Selection' ReadOnly='1'><FormSelection Value='a'/></FormItem>"
                          "<FormItem Id='Empty' Type='Selection'/>"
                          "<FormItem Id='Free' Type='Selection'><FormSelection Value='a'/></FormItem>"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool fixed, empty, free;
    };
    const Step steps[] = {
        {"at creation", [] {}, false, false, true},
        {"rows enabled",
         [&] {
             for (const char* id : {"Fixed", "Empty", "Free"})
                 f.form->EnableItem(id, true);
         },
         false, false, true},
        {"a value set", [&] { f.form->SetItemText("Fixed", "a"); }, false, false, true},
        {"rows disabled",
         [&] {
             for (const char* id : {"Fixed", "Empty", "Free"})
                 f.form->EnableItem(id, false);
         },
         false, false, false},
        {"a list while the row is disabled",
         [&] {
             f.form->SetItemSelection("Empty", std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"x", "X"}}), "");
         },
         false, false, false},
        {"enabled again",
         [&] {
             for (const char* id : {"Fixed", "Empty", "Free"})
                 f.form->EnableItem(id, true);
         },
         false, true, true},
        {"an empty list", [&] { f.form->SetItemSelection("Free", std::make_unique<FormIf::ChoiceMap>(), ""); }, false,
         true, false},
    };
    for (const Step& s : steps) {
        s.act();
        Flush();
        EXPECT_EQ(Combo(f, "Fixed").isEnabled(), s.fixed) << s.what;
        EXPECT_EQ(Combo(f, "Empty").isEnabled(), s.empty) << s.what;
        EXPECT_EQ(Combo(f, "Free").isEnabled(), s.free) << s.what;
    }
}

TEST(SelectionItem, TheDropDownShowsTheLongestEntryWholeInEitherLanguage)
{
    TestWatchdog dog("drop-down width");
    HostedForm f(OneGroup("<FormItem Id='Kind' Type='Selection'><FormSelection Value='a' Name='Local'/>"
                          "<FormSelection Value='b' Name='Local (serial port of this computer, the first one)'/>"
                          "</FormItem><FormItem Id='Short' Type='Selection'><FormSelection Value='a' Name='A'/>"
                          "<FormSelection Value='b' Name='B'/></FormItem>"));
    Flush();
    FormItemComboBox& kind = Combo(f, "Kind");
    FormItemComboBox& small = Combo(f, "Short");
    // A style whose drop-down is as wide as the box unless told otherwise.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    kind.setStyle(windows.get());
    const QFontMetrics metrics(kind.view()->font());
    const int longest = metrics.horizontalAdvance(kind.itemText(1));
    ASSERT_LT(kind.width(), longest) << "the box must be narrower than its longest entry";
    kind.showPopup();
    Flush();
    EXPECT_GT(kind.view()->width(), longest);
    kind.hidePopup();
    kind.setStyle(nullptr);
    // A list whose entries fit keeps the box's width.
    EXPECT_EQ(small.PopupWidth(), small.width());
}

// A choice longer than the closed box ends after its last whole word with
// an ellipsis, and the pointer shows it whole; a choice that fits is not
// cut.
TEST(SelectionItem, ACutChoiceEndsAtAWordAndShowsWholeAtThePointer)
{
    TestWatchdog dog("cut choice");
    const char* const kLong = "Lokal (serielle Schnittstelle dieses Rechners)";
    HostedForm f(OneGroup(std::string("<FormItem Id='Kind' Type='Selection' Columns='15'>"
                                      "<FormSelection Value='a' Name='Lokal'/><FormSelection Value='b' Name='")
                          + kLong + "'/></FormItem>"));
    Flush();
    FormItemComboBox& kind = Combo(f, "Kind");
    ASSERT_LT(kind.width(), kind.fontMetrics().horizontalAdvance(QString::fromLatin1(kLong)));
    auto tip = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(10, kind.height() / 2),
                        kind.mapToGlobal(QPoint(10, kind.height() / 2)));
        QApplication::sendEvent(&kind, &help);
        return QToolTip::text().toLatin1().toStdString();
    };
    f.Row("Kind").SetText("b");
    Flush();
    EXPECT_EQ(kind.CutLabel(), kLong);
    EXPECT_EQ(tip(), kLong);
    // What the closed box draws: nothing of the text reaches the edge of its
    // field, where a word cut mid-way would stand.
    QStyleOptionComboBox option;
    option.initFrom(&kind);
    const QRect field = kind.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &kind);
    const QImage image = Snapshot(kind);
    int right = -1;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = field.left(); x <= field.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                right = std::max(right, x);
    EXPECT_GT(right, field.left());
    EXPECT_LT(right, field.right() - 1) << "the text runs to the field's edge";
    f.Row("Kind").SetText("a");
    Flush();
    EXPECT_EQ(kind.CutLabel(), "");
    QToolTip::hideText();
}

// A cut choice is drawn ending after its last whole word, without the
// comma after it, with an ellipsis: its ink is as long as that text, not as
// a cut inside a word or one keeping the comma would be.
TEST(SelectionItem, ACutChoiceIsDrawnEndingAfterItsLastWholeWord)
{
    TestWatchdog dog("cut choice drawn");
    const std::string list = "Alpha, Beta, Gamma, Delta, Epsilon, Zeta, Eta, Theta, Iota, Kappa";
    HostedForm f(OneGroup("<FormItem Id='Kind' Type='Selection' Columns='15'><FormSelection Value='a' Name='Alpha'/>"
                          "<FormSelection Value='b' Name='"
                          + list + "'/></FormItem>"));
    Flush();
    FormItemComboBox& kind = Combo(f, "Kind");
    f.Row("Kind").SetText("b");
    Flush();
    ASSERT_EQ(kind.CutLabel(), list);
    QStyleOptionComboBox option;
    option.initFrom(&kind);
    const QRect field = kind.style()
                            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &kind)
                            .adjusted(1, 0, -1, 0);
    const QString whole = QString::fromLatin1(list);
    const QFontMetricsF metrics(kind.font());
    const QString shown = ListCutAtWord(whole, metrics, field.width());
    ASSERT_FALSE(shown.isEmpty());
    const int expected = TextInkWidth(shown, kind.font());
    // The case tells the mistakes apart: each would draw a text at least two
    // pixels longer.
    ASSERT_GE(TextInkWidth(ListCutAtWord(whole, metrics, field.width(), true), kind.font()) - expected, 2);
    ASSERT_GE(TextInkWidth(metrics.elidedText(whole, Qt::ElideRight, field.width()), kind.font()) - expected, 2);
    const QImage image = Snapshot(kind);
    const auto [first, last] = InkColumns(image, QRect(field.left(), 3, field.width(), image.height() - 6));
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first + 1, expected, 1) << "the box draws not \"" << shown.toStdString() << "\"";
    SaveReviewPicture(image, "selection-cut-list");
}

TEST(SelectionItem, TabbingIntoABoxWithoutSelectionSelectsTheFirstEntryWhenAsked)
{
    TestWatchdog dog("select on focus");
    // The flag is the program's: back on for the later tests, however this
    // one ends.
    struct Restore {
        ~Restore() { FormItemComboBox::SetSelectOnFocus(true); }
    } restore;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "SelectOnFocus 1" : "SelectOnFocus 0");
        FormItemComboBox::ReadSelectOnFocus(on ? "1" : "0");
        HostedForm f(OneGroup("<FormItem Id='Name'/>"
                              "<FormItem Id='Mode' Type='Selection'><FormSelection Value='b' Name='Beta'/>"
                              "<FormSelection Value='a' Name='Alpha'/></FormItem>"));
        ASSERT_TRUE(itemtest::Activate(f));
        f.Row("Mode").SetText("");  // no such entry and no default: nothing selected
        ASSERT_EQ(Combo(f, "Mode").currentIndex(), -1);
        f.Row("Name").SetFocus();
        Flush();
        f.user.Take();
        QTest::keyClick(f.Edit("Name").LineEditor(), Qt::Key_Tab);
        Flush();
        ASSERT_EQ(QApplication::focusWidget(), &Combo(f, "Mode"));
        const Lines changes = f.user.Take("change");
        if (on) {
            EXPECT_EQ(changes, (Lines{"change Mode Name= Mode=b"}));
        } else {
            EXPECT_EQ(changes, Lines{});
            EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "");
        }
    }
    FormItemComboBox::ReadSelectOnFocus("");  // an absent attribute: off
    EXPECT_FALSE(FormItemComboBox::IsSelectOnFocus());
}

TEST(SelectionItem, UserChoicesAreReportedAndTheWheelNeedsTheFocus)
{
    TestWatchdog dog("user choice");
    HostedForm f(OneGroup("<FormItem Id='Mode' Type='Selection' Default='a'><FormSelection Value='a' Name='Alpha'/>"
                          "<FormSelection Value='b' Name='Beta'/></FormItem><FormItem Id='Name'/>"));
    ASSERT_TRUE(itemtest::Activate(f));
    FormItemComboBox& box = Combo(f, "Mode");
    f.Row("Name").SetFocus();
    Flush();
    f.user.Take();
    auto wheel = [&] {
        const QPoint at(box.width() / 2, box.height() / 2);
        QWheelEvent event(at, box.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &event);
        Flush();
    };
    wheel();
    EXPECT_EQ(box.currentIndex(), 0);  // not focused: the wheel leaves it
    EXPECT_NE(QApplication::focusWidget(), &box);
    EXPECT_EQ(f.user.Take("change"), Lines{});

    f.Row("Mode").SetFocus();
    Flush();
    wheel();
    EXPECT_EQ(f.Collect()->GetProperty("Mode").GetValue(), "b");
    EXPECT_EQ(f.user.Take("change"), (Lines{"change Mode Mode=b Name="}));
    QTest::keyClick(&box, Qt::Key_Up);
    Flush();
    EXPECT_EQ(f.user.Take("change"), (Lines{"change Mode Mode=a Name="}));
    EXPECT_EQ(box.RememberedValue(), "a");
}

// How wide the text drawn in the box is, left of the arrow.
int TextWidth(FormItemComboBox& box)
{
    const QImage image = Snapshot(box);
    int first = image.width();
    int last = -1;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 24; ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last - first + 1;
}

TEST(SelectionItem, TheDefaultEntryIsBoldInTheClosedBox)
{
    TestWatchdog dog("bold default");
    HostedForm f(OneGroup("<FormItem Id='Mode' Type='Selection' Default='a'><FormSelection Value='a' Name='Same'/>"
                          "<FormSelection Value='b' Name='Same'/></FormItem>"));
    FormItemComboBox& box = Combo(f, "Mode");
    // The bold face is wider than the regular one.
    QFont boldFont = box.font();
    boldFont.setBold(true);
    ASSERT_GT(QFontMetrics(boldFont).horizontalAdvance("Same"), box.fontMetrics().horizontalAdvance("Same"));
    f.Row("Mode").SetText("a");
    const int bold = TextWidth(box);
    f.Row("Mode").SetText("b");
    const int regular = TextWidth(box);
    EXPECT_GT(regular, 10);
    EXPECT_GT(bold, regular);
    EXPECT_TRUE(box.itemData(0, Qt::FontRole).value<QFont>().bold());  // and in the open list
    EXPECT_FALSE(box.itemData(1, Qt::FontRole).isValid());
}

}  // namespace
