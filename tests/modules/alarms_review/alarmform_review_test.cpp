// The alarm form and list as the form engine and the entity list paint
// them, from the shipped bundle and language table, in both languages: an
// integer alarm with thresholds and a confirmed cascade, a binary alarm, a
// sensor rupture, and the notes of a missing confirmation code, a missing
// message and a missing variable. With NALO_SCREENSHOTS=DIR the pictures are
// saved for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mlstring.h"
#include "forms/formgroupwnd.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formitemtext.h"
#include "forms/formwnd.h"
#include "framework/book.h"
#include "platform/guithread.h"
#include "shell/listwnd.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/support/formreview.h"
#include "tests/support/guipictures.h"
#include "tests/support/watchdog.h"

namespace {

// Runs while the file's statics are initialised, so the environment is registered before any test
// starts. Googletest takes ownership of the pointer and deletes it, so nothing here may do so; the
// constant exists only to make the call happen.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new formreview::BuiltinResources());
using formreview::Flush;
using formreview::Users;

using contactstest::BundleForm;

// Judges a text by its beginning alone: "FormItem.AlarmName" counts as a key left untranslated,
// "Tank level" does not. The closing dot is part of each prefix, so a bare "AlarmDestination" is
// no match. A new family of keys in the language table has to be added here, or the caption and
// cell checks below will not notice it.
bool IsRawKey(const std::string& text)
{
    return formreview::StartsWithAny(text,
                                     {"FormItem.", "FormGroup.", "FormDef.", "AlarmTrigger.", "AlarmCascadeAlarm.",
                                      "EventState.", "Timespan.", "Transmission.", "NaloText.", "VariableName.",
                                      "AlarmDestination.", "AlarmMessageName."});
}

using Values = std::vector<std::pair<std::string, std::string>>;

class Review : public formreview::LanguageReview {
protected:
    // The entity refers to the fixture's def by address, so it must not outlive the test that made
    // it.
    Entity Alarm(const std::string& key, const Values& values)
    {
        Entity a(key, &def);
        for (const auto& [id, value] : values)
            a.SetValue(id, value);
        return a;
    }

    // The form in a host of the module area's size, with the choices the
    // module gives it.
    void ShowForm(const Entity& entity)
    {
        // Destroys the window of an earlier call together with its child form; until the next line
        // assigns it anew, form must not be used.
        host.reset();
        form = formreview::OpenForm(host, users, &def, 1000, 860);
        // Takes the map by value and moves it into a heap object, because each SetItemSelection is
        // given a ChoiceMap of its own.
        auto choices
            = [](std::map<std::string, std::string> c) { return std::make_unique<FormIf::ChoiceMap>(std::move(c)); };
        // Only Variable_0 and Variable_1 are offered, so an alarm on Variable_7, as in the binary
        // case, names a variable outside the choices.
        form->SetItemSelection("AlarmVariableName", choices({{"Variable_0", "Tank level"}, {"Variable_1", "Door"}}),
                               "");
        form->SetItemSelection("AlarmDestination", choices({{"Contact_0", "Ann"}}), "");
        form->SetItemSelection("AlarmTransmission", choices({{"SMS", "SMS"}, {"SMTP", "SMTP"}}), "");
        form->SetItemSelection("AlarmMessageName", choices({{"Message_0", "Tank"}}), "");
        // The texts of None, Self and New are taken from the form definition, so they follow the
        // language under test.
        const FormItem* cascade = def.FindItem("AlarmCascadeAlarm");
        // The alarm's own key stands for Self: for Alarm_2 the map holds Alarm_2 with the Self
        // text. An entity with the key Alarm_1 would clash with the last entry, and the map would
        // keep just one of the two.
        form->SetItemSelection("AlarmCascadeAlarm",
                               choices({{"None", cascade->GetDisplayText("None")},
                                        {entity.GetKeyProperty().GetValue(), cascade->GetDisplayText("Self")},
                                        {"New", cascade->GetDisplayText("New")},
                                        {"Alarm_1", "Tank again"}}),
                               "");
        // The form gets its own copy, so the temporary the tests pass in may die when ShowForm
        // returns.
        form->SetEntity(std::make_unique<Entity>(entity, &def), false);
        Flush();
        form->UpdateLayout();
        Flush();
    }
    void ExpectNoRawCaption() { formreview::ExpectNoRawCaption(*form, IsRawKey); }
    void Save(const std::string& name) { SavePicture(*host, name); }

    // def and users are declared before host because members are destroyed in reverse order: the
    // form, a child of host, goes first, while the definition and users it was given still exist.
    FormDef def = BundleForm("3", "Alarm");
    Users users;
    std::unique_ptr<QWidget> host;
    FormWnd* form = nullptr;  // a child of host
};

const Values kRecipient = {{"AlarmDestination", "Contact_0"},
                           {"AlarmTransmission", "SMS"},
                           {"AlarmMessageName", "Message_0"},
                           {"AlarmSubjectPreview", "Tank level {Tank level} at {Time} {Confirmation Code}"}};

// Works on its own copy and appends the four shared pairs, so the twelve of the integer alarm
// become sixteen. The shared pairs come last and are set last; a test that lists one of their ids
// itself has it set again.
Values With(Values values)
{
    values.insert(values.end(), kRecipient.begin(), kRecipient.end());
    return values;
}

TEST_P(Review, AnIntegerAlarmWithAConfirmedCascade)
{
    TestWatchdog dog("alarm form");
    ShowForm(Alarm("Alarm_0",
                   With({{"AlarmName", "Tank high"},
                         {"AlarmTrigger", "Variable"},
                         {"AlarmVariableName", "Variable_0"},
                         {"AlarmThresholdMin", "800"},
                         {"AlarmThresholdMax", "1000"},
                         {"AlarmState|Integer", "high"},
                         {"AlarmEnabled", "TRUE"},
                         {"AlarmCascadeAlarm", "Alarm_1"},
                         {"AlarmCascadeConfirm", "1"},
                         {"AlarmCascadeConfirmText", ""},
                         {"AlarmCascadeConfirmId", "0"},
                         {"AlarmCascadeTimeout", "10m"}})));
    ExpectNoRawCaption();
    for (const char* id : {"AlarmThresholdMin", "AlarmState|Integer", "AlarmCascadeTimeout", "AlarmCascadeConfirmText"})
        EXPECT_FALSE(form->FindRow(id)->IsHidden()) << id;
    // The note under the confirmation wraps inside its window: no line ends
    // under the window's right edge.
    auto* note = dynamic_cast<FormItemText*>(form->FindRow("AlarmCascadeConfirmText")->Windows().at(0));
    // The cast gives null when the row's first window is not a text item; the test must stop here,
    // before note is used.
    ASSERT_NE(note, nullptr);
    // The widths mean something only while this is the font the note is painted with; passing note
    // as the device makes the metrics use its resolution.
    const QFontMetricsF metrics(QFont(QStringLiteral("Tahoma"), 10), note);
    // With no lines the loop below would check nothing and still pass.
    ASSERT_FALSE(note->ShownLines().empty());
    // Trimmed, because a space left at the end of a wrapped line takes no visible room.
    for (const QString& line : note->ShownLines())
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), note->width()) << line.toStdString();
    Save("alarm_integer_cascade");
}

TEST_P(Review, ABinaryAlarmThatCreatesItsFollowerAndItsNotes)
{
    TestWatchdog dog("alarm form notes");
    // Looked up inside the test, so the note comes in the language of this run.
    const std::string note = MLString("NaloText.FingerPrintMissing").ToString();
    ShowForm(Alarm("Alarm_2",
                   With({{"AlarmName", "Door open"},
                         {"AlarmTrigger", "Variable"},
                         {"AlarmVariableName", "Variable_7"},
                         {"AlarmVariableMissing", MLString("NaloText.VariableMissing").ToString()},
                         {"AlarmState|Binary", "both"},
                         {"AlarmEnabled", "TRUE"},
                         {"AlarmMessageMissing", MLString("NaloText.MessageMissing").ToString()},
                         {"AlarmMessageNoFingerprint", note},
                         {"AlarmCascadeAlarm", "New"},
                         {"AlarmCascadeNewAlarm", ""}})));
    ExpectNoRawCaption();
    // The row for the follower's name is expected because the cascade is set to New.
    EXPECT_FALSE(form->FindRow("AlarmCascadeNewAlarm")->IsHidden());
    Save("alarm_binary_notes");
}

TEST_P(Review, TheAlarmList)
{
    TestWatchdog dog("alarm list");
    Book alarms("AlarmBook", "Alarm_", 0);
    alarms.SetFormDef(def);
    // Each pass copies the alarm into a, which dies at the end of the pass, so the book is handed
    // a heap copy.
    for (Entity a :
         {Alarm("Alarm_0",
                With({{"AlarmName", "Tank high"},
                      {"AlarmVariableName", "Variable_0"},
                      {"AlarmThresholdMin", "800"},
                      {"AlarmThresholdMax", "1000"},
                      {"AlarmState|Integer", "high"},
                      {"AlarmCascadeAlarm", "Alarm_1"}})),
          Alarm("Alarm_1",
                With({{"AlarmName", "Tank again"}, {"AlarmTrigger", "Cascade"}, {"AlarmCascadeAlarm", "None"}})),
          Alarm("Alarm_2",
                With({{"AlarmName", "Sensor"},
                      {"AlarmTrigger", "Error"},
                      {"AlarmVariableName", "Variable_0"},
                      {"AlarmErrorValue", "3"},
                      {"AlarmCascadeAlarm", "Alarm_2"}}))})
        alarms.AddEntity(new Entity(a));
    auto list = std::make_unique<ListWnd>();
    ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                           QRect(0, 0, 1000, 360), nullptr),
              1);
    list->show();
    list->SetForm(&users, &def);
    Flush();
    // The book can name only its own alarms; None is a choice and no entity, so its text is added
    // by hand.
    Book::DisplayNames cascades = alarms.GetDisplayNames();
    cascades["None"] = def.FindItem("AlarmCascadeAlarm")->GetDisplayText("None");  // as the module gives them
    list->SetColumnValueNames("AlarmCascadeAlarm", cascades);
    list->SetColumnValueNames("AlarmVariableName", {{"Variable_0", "Tank level"}});
    list->SetColumnValueNames("AlarmMessageName", {{"Message_0", "Tank"}});
    list->SetBook(alarms);
    Flush();
    // Stops the test on a wrong count, so the checks below cannot pass on an empty list.
    ASSERT_EQ(list->RowCount(), 3);
    QTableView* table = list->Table();
    formreview::ExpectNoRawHeader(*table, IsRawKey);
    for (int r = 0; r < list->RowCount(); ++r)
        for (const std::string& cell : list->Row(r).Cells())
            EXPECT_FALSE(IsRawKey(cell)) << cell;
    table->selectRow(0);
    Flush();
    // The language ends the name, giving alarm_list_en and alarm_list_de, so one run does not
    // overwrite the other's picture.
    SaveReviewPicture(Snapshot(*list), std::string("alarm_list_") + GetParam());
}

// Each of the three tests runs once per language, six runs in all; another language is added here.
INSTANTIATE_TEST_SUITE_P(Languages, Review, ::testing::Values("en", "de"));

}  // namespace
