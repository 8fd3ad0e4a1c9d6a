// The alarm rules on entities of the shipped alarm form: which items an
// alarm shows, the confirmation id, the confirmation-code check in both
// languages, the threshold ranges, the cascade alarm's name, and what an
// alarm becomes in the event and variable modules (golden texts, in call
// order).
#include "modules/alarms/alarmrules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "tests/modules/alarms/alarmmodule_fixture.h"
#include "tests/modules/contacts/bookuser_fakes.h"
#include "tests/modules/contacts/messagetest.h"

namespace {

using alarmtest::CallLog;

class AlarmRulesTest : public ::testing::Test {
protected:
    // The language tables are global, so they are loaded once for the suite and cleared again
    // after its last test.
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }
    // The current language is global as well. Some tests switch to German, and this runs even
    // after a failed ASSERT, so the next test starts in English again.
    void TearDown() override { MLString::SetLanguage("en"); }

    // An alarm of the shipped form with these values (each made present).
    Entity Alarm(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values)
    {
        Entity a(key, &form);
        // Values are set in list order, so a later pair for the same id replaces an earlier one.
        for (const auto& [id, value] : values)
            a.SetValue(id, value);
        return a;
    }
    // Runs the whole path: ConvertAlarm works out the entries from the alarm and the variable
    // book, ApplyConversion carries them out on both modules, and the log gives back the calls
    // made. Take also empties the log, so each result holds the calls of one conversion only.
    std::vector<std::string> Converted(const Entity& a)
    {
        ApplyConversion(ConvertAlarm(a, variables.book, "MessageJobTemplates"), &events, &variableModule);
        return log.Take();
    }

    FormDef form = alarmtest::ShippedForm(3, "Alarm");
    // Holds no variables until a test adds them, so a test that converts alarms with a variable
    // has to fill it first.
    alarmtest::Variables variables;
    CallLog log;
    alarmtest::EventBookModule events{log};
    alarmtest::VariableBookModule variableModule{log};
};

// Makes the result searchable by item id. Looking up an id that the rule did not list yields false
// through operator[], so an expected false covers both an item reported as hidden and one not
// reported at all.
std::map<std::string, bool> AsMap(const ItemPresence& presence)
{
    return std::map<std::string, bool>(presence.begin(), presence.end());
}

// The three presence functions take plain values and return item ids with a flag, so no entity is
// needed here. Each table row gives the inputs and one expected flag per item.
TEST_F(AlarmRulesTest, TheItemsFollowTriggerVariableKindTransmissionCascadeConfirmationAndGsm)
{
    // The variable item follows the trigger alone.
    for (const auto& [trigger, present] : std::vector<std::pair<std::string, bool>>{
             {"Variable", true}, {"Error", true}, {"Cascade", false}, {"None", false}}) {
        EXPECT_EQ(AsMap(VariableItemPresence(trigger))["AlarmVariableName"], present) << trigger;
    }

    // min, max, integer state, binary state, error value, enabled
    const struct {
        const char* what;
        // The flags are, in order: a variable is chosen, it is binary, the trigger is a sensor
        // rupture. Without a variable the other two do not matter, which the first two rows show.
        VariableDetails details;
        std::vector<bool> present;
    } variableCases[] = {
        {"no variable", {false, true, false}, {false, false, false, false, false, false}},
        {"no variable, rupture", {false, false, true}, {false, false, false, false, false, false}},
        {"integer change", {true, false, false}, {true, true, true, false, false, true}},
        {"binary change", {true, true, false}, {false, false, false, true, false, true}},
        {"integer rupture", {true, false, true}, {false, false, true, false, true, true}},
        {"binary rupture", {true, true, true}, {false, false, false, true, true, true}},
    };
    // Same order as the flags in each row, since the loop pairs them by index. A new item needs an
    // entry here, a flag in every row and a higher loop bound.
    const char* variableItems[] = {"AlarmThresholdMin", "AlarmThresholdMax", "AlarmState|Integer",
                                   "AlarmState|Binary", "AlarmErrorValue",   "AlarmEnabled"};
    // The thresholds show only for a change of an integer variable, and a rupture shows the error
    // value instead. The kind of variable picks which of the two state items appears, and the
    // enabled item comes with any variable.
    for (const auto& c : variableCases) {
        std::map<std::string, bool> got = AsMap(VariableDetailPresence(c.details));
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(got[variableItems[i]], c.present[i]) << c.what << ": " << variableItems[i];
    }

    // confirm switch, time-out, new-alarm note, id, fixed-line note
    const struct {
        const char* cascade;
        const char* transmission;
        // The state of the confirmation switch, not whether it shows. With SMTP, TextFax and
        // CityRuf it stays without effect even when on, because those rows offer no confirmation.
        bool confirm;
        bool gsm;
        std::vector<bool> present;
    } cascadeCases[] = {
        {"None", "SMS", true, false, {false, false, false, false, false}},
        {"Alarm_1", "SMTP", true, false, {false, false, false, false, false}},
        {"Alarm_1", "TextFax", true, true, {false, false, false, false, false}},
        {"Alarm_1", "CityRuf", true, true, {false, false, false, false, false}},
        {"Alarm_1", "SMS", false, false, {true, false, false, false, false}},
        {"Alarm_1", "SMS", true, false, {true, true, false, true, true}},
        {"Alarm_1", "SMS", true, true, {true, true, false, true, false}},
        {"Alarm_1", "GSMSMS", true, true, {true, true, false, true, false}},
        {"Alarm_1", "Express-Email", true, false, {true, true, false, true, true}},
        {"New", "SMTP", false, false, {false, false, true, false, false}},
        {"New", "SMS", true, true, {true, true, true, true, false}},
        {"Alarm_0", "GSMSMS", false, true, {true, false, false, false, false}},  // retry
    };
    // Paired by index with the five flags of each row, like the variable items above.
    const char* cascadeItems[] = {"AlarmCascadeConfirm", "AlarmCascadeTimeout", "AlarmCascadeNewAlarm",
                                  "AlarmCascadeConfirmId", "AlarmCascadeConfirmText"};
    // The confirm switch needs a cascade alarm and one of SMS, GSMSMS or Express-Email. Time-out
    // and id also need the switch to be on, and the fixed-line note further needs gsm to be off.
    // The new-alarm note depends on the cascade "New" alone, so it shows with SMTP too.
    for (const auto& c : cascadeCases) {
        std::map<std::string, bool> got = AsMap(CascadePresence({c.cascade, c.transmission, c.confirm, c.gsm}));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(got[cascadeItems[i]], c.present[i])
                << c.cascade << " " << c.transmission << (c.confirm ? " confirm" : "") << (c.gsm ? " gsm" : "") << ": "
                << cascadeItems[i];
    }
}

// The search skips the alarm whose key is passed in, so an alarm can keep the id it already has.
TEST_F(AlarmRulesTest, TheConfirmationIdIsTheSmallestNoOtherAlarmUses)
{
    Book alarms("AlarmBook", "Alarm_", 0);
    alarms.SetFormDef(form);
    alarms.AddEntity(new Entity(Alarm("Alarm_0", {{"AlarmCascadeConfirmId", "0"}})));
    // Alone in the book: its own id does not count.
    EXPECT_EQ(NextConfirmationId(alarms, "Alarm_0"), 0);
    // Another alarm without an id reads as 0.
    alarms.AddEntity(new Entity(Alarm("Alarm_1", {})));
    // Alarm_1 counts as using 0, so the first free id for Alarm_0 is 1.
    EXPECT_EQ(NextConfirmationId(alarms, "Alarm_0"), 1);
    alarms.AddEntity(new Entity(Alarm("Alarm_2", {{"AlarmCascadeConfirmId", "1"}})));
    alarms.AddEntity(new Entity(Alarm("Alarm_3", {{"AlarmCascadeConfirmId", "3"}})));
    // The others now use 0, 1 and 3. The gap at 2 is filled; the result is not the highest id plus
    // one.
    EXPECT_EQ(NextConfirmationId(alarms, "Alarm_0"), 2);
    // Alarm_9 is not in the book, so nothing is skipped and Alarm_0's own 0 counts as well. The
    // ids in use are still 0, 1 and 3.
    EXPECT_EQ(NextConfirmationId(alarms, "Alarm_9"), 2);
}

// The code must stand in the subject in braces and in the word of the current language. The other
// language's word does not count, nor does the right word without braces, and with confirmation
// off nothing is asked for.
TEST_F(AlarmRulesTest, AConfirmedAlarmNeedsTheConfirmationCodeOfTheCurrentLanguage)
{
    const struct {
        const char* language;
        const char* subject;
        bool confirm;
        bool missing;
        const char* note;
    } cases[] = {
        {"en", "Tank {Confirmation Code}", true, false, ""},
        {"en", "Tank {Quittiercode}", true, true, "Confirmation Code missing!"},
        {"de", "Tank {Quittiercode}", true, false, ""},
        {"de", "Tank {Confirmation Code}", true, true, "Quittiercode fehlt!"},
        {"en", "Tank", false, false, ""},
        {"en", "Tank Confirmation Code", true, true, "Confirmation Code missing!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.subject);
        // Has to come before the check, because both the code looked for and the text of the note
        // depend on the current language.
        MLString::SetLanguage(c.language);
        Entity a
            = Alarm("Alarm_0", {{"AlarmSubjectPreview", c.subject}, {"AlarmCascadeConfirm", c.confirm ? "1" : "0"}});
        ChoiceForm shown;
        CheckFingerprint(a, &shown);
        // The note's item doubles as the result: it is present exactly when the code is not found.
        EXPECT_EQ(a.IsPresent("AlarmMessageNoFingerprint"), c.missing);
        EXPECT_EQ(a.GetProperty("AlarmMessageNoFingerprint").IsValid(), !c.missing)
            << "the note's item is valid only while empty";
        if (c.missing) {
            EXPECT_EQ(a.GetProperty("AlarmMessageNoFingerprint").GetValue(), c.note);
            EXPECT_EQ(shown.texts.back().value, c.note) << "the form shows the note";
        }
        // Checked again without a change: nothing changes.
        EXPECT_FALSE(CheckFingerprint(a, nullptr));
    }
    // A confirmation switch that is hidden no longer asks for the code.
    Entity hidden = Alarm("Alarm_0", {{"AlarmSubjectPreview", "Tank"}, {"AlarmCascadeConfirm", "1"}});
    // The return value tells whether the alarm changed. Here the note appears; the ASSERT makes
    // sure of that, because the next step is about taking it away again.
    ASSERT_TRUE(CheckFingerprint(hidden, nullptr));
    hidden.SetPresent("AlarmCascadeConfirm", false, false);
    // True again, this time because the note disappears. The subject still has no code, so only
    // the hidden switch can be the reason.
    EXPECT_TRUE(CheckFingerprint(hidden, nullptr));
    EXPECT_FALSE(hidden.IsPresent("AlarmMessageNoFingerprint"));
}

// RangesOf takes the variable's lower limit, its upper limit and the alarm's current minimum. The
// minimum may use the whole range, while the maximum starts at the larger of the lower limit and
// the current minimum: with 0, 1000 and 200 it runs from 200 to 1000.
TEST_F(AlarmRulesTest, TheMaximumIsNeverBelowTheMinimum)
{
    const ThresholdRanges r = RangesOf("0", "1000", "200");
    EXPECT_EQ(r.minLow, "0");
    EXPECT_EQ(r.minHigh, "1000");
    EXPECT_EQ(r.maxLow, "200");
    EXPECT_EQ(r.maxHigh, "1000");
    // The larger of -50 and -80 is -50, so the variable's own limit stays in force.
    EXPECT_EQ(RangesOf("-50", "50", "-80").maxLow, "-50") << "a minimum below the range changes nothing";
    EXPECT_EQ(RangesOf("", "", "7").maxLow, "7");
    // Neither the limit nor the minimum is a number here, so the low end falls back to the
    // smallest 32-bit signed integer.
    EXPECT_EQ(RangesOf("", "", "x").maxLow, "-2147483648");

    Entity a = Alarm("Alarm_0", {{"AlarmThresholdMin", "200"}, {"AlarmThresholdMax", "100"}});
    Property& max = a.GetProperty("AlarmThresholdMax");
    // Setting the range does not move the value: 100 stays and becomes invalid. It turns valid
    // once it reaches 200, so the bound itself belongs to the range.
    max.SetRange(r.maxLow, r.maxHigh);
    EXPECT_FALSE(max.IsValid());
    max.SetValue("200");
    EXPECT_TRUE(max.IsValid());
}

// The name is shortened, never the suffix. " (on error)" takes 11 of the 20 characters, which
// leaves 9 for the name: "Tank leve".
TEST_F(AlarmRulesTest, ACascadeAlarmsNameComesFromTheLanguageTableAndFits)
{
    EXPECT_EQ(CascadeAlarmName("Tank", 20), "Tank (on error)");
    const std::string cut = CascadeAlarmName("Tank level very high", 20);
    EXPECT_EQ(cut, "Tank leve (on error)");
    EXPECT_EQ(cut.size(), 20u);
    MLString::SetLanguage("de");
    EXPECT_EQ(CascadeAlarmName("Tank", 20), "Tank (bei Fehler)");
    // The German suffix has 13 characters, so only 7 of the name remain, yet the total is again
    // exactly 20.
    EXPECT_EQ(CascadeAlarmName("Tank level very high", 20).size(), 20u);
}

TEST_F(AlarmRulesTest, AnAlarmBecomesItsEntriesInOrder)
{
    alarmtest::AddShippedVariables(variables);
    // The negative first value, -40, is what the signed comparison further down depends on; the
    // two other variables come from the shipped set.
    variables.Add("Variable_2", "Temperature", "/Process/IO/AI2", "-40", "80", "0");
    // Every conversion of an alarm with a key first takes away the old entries under that key,
    // whether or not new ones follow. The derived variable goes first here, unlike on a delete,
    // where it goes last.
    const std::string removals[]
        = {"RemoveVariable Alarm_0_ProcVar", "DeleteHandler Alarm_0", "DeleteState Alarm_0", "DeleteTemplate Alarm_0"};
    // Puts the four removals in front of the expected additions, so each case below lists only
    // what is added.
    auto expect = [&](std::vector<std::string> added) {
        std::vector<std::string> all(std::begin(removals), std::end(removals));
        all.insert(all.end(), added.begin(), added.end());
        return all;
    };
    const std::vector<std::pair<std::string, std::string>> recipient = {{"AlarmName", "Tank high"},
                                                                        {"AlarmDestination", "Contact_0"},
                                                                        {"AlarmTransmission", "SMTP"},
                                                                        {"AlarmMessageName", "Message_0"},
                                                                        {"AlarmCascadeAlarm", "None"}};
    auto with = [&](std::vector<std::pair<std::string, std::string>> values) {
        // The common values go in front so that a case can override them. The retry cases rely on
        // this: their AlarmCascadeAlarm is set after the "None" given here.
        values.insert(values.begin(), recipient.begin(), recipient.end());
        return values;
    };
    // Without a cascade alarm the job has no child elements and closes itself; the cascade cases
    // below get the long form.
    const std::string job = "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>\r\n";
    const std::string handlerAndTemplate[]
        = {"Jobs Alarm_0|" + job, "HandlerName Alarm_0|Tank high", "Template Alarm_0|Contact_0|SMTP|Message_0"};

    // A lower limit of -5: signed comparisons.
    EXPECT_EQ(Converted(Alarm("Alarm_0",
                              with({{"AlarmTrigger", "Variable"},
                                    {"AlarmVariableName", "Variable_0"},
                                    {"AlarmThresholdMin", "-5"},
                                    {"AlarmThresholdMax", "10"},
                                    {"AlarmState|Integer", "high"},
                                    {"AlarmEnabled", "TRUE"}}))),
              expect({"AddProcessVariable Alarm_0_ProcVar|<GEI v1=\"/Process/IO/AI1\" v2=\"-5\"/>\r\n"
                      "<LEI v1=\"/Process/IO/AI1\" v2=\"10\"/>\r\n<ANB _=\"\"/>\r\n",
                      "State Alarm_0|Alarm_0_ProcVar|high|TRUE", handlerAndTemplate[0], handlerAndTemplate[1],
                      handlerAndTemplate[2]}));
    // 5 with a first value of 0: unsigned; a negative first value: signed.
    const std::vector<std::string> unsignedCase = Converted(Alarm("Alarm_0",
                                                                  with({{"AlarmVariableName", "Variable_0"},
                                                                        {"AlarmThresholdMin", "5"},
                                                                        {"AlarmThresholdMax", "900"},
                                                                        {"AlarmState|Integer", "low"},
                                                                        {"AlarmEnabled", "FALSE"}})));
    // Four removals, then the derived variable, the state, the jobs, the handler name and the
    // template. The additions therefore start at index 4, and the ASSERT guards the indexing that
    // follows.
    ASSERT_EQ(unsignedCase.size(), 9u);
    EXPECT_EQ(unsignedCase[4],
              "AddProcessVariable Alarm_0_ProcVar|<GE v1=\"/Process/IO/AI1\" v2=\"5\"/>\r\n"
              "<LE v1=\"/Process/IO/AI1\" v2=\"900\"/>\r\n<ANB _=\"\"/>\r\n");
    EXPECT_EQ(unsignedCase[5], "State Alarm_0|Alarm_0_ProcVar|low|FALSE");
    const std::vector<std::string> negativeFirst = Converted(Alarm("Alarm_0",
                                                                   with({{"AlarmVariableName", "Variable_2"},
                                                                         {"AlarmThresholdMin", "5"},
                                                                         {"AlarmThresholdMax", "60"},
                                                                         {"AlarmState|Integer", "high"}})));
    ASSERT_EQ(negativeFirst.size(), 9u);
    // The 40 characters reach just past "<GEI ", so only the choice of the signed operator is
    // compared. The threshold is 5 as in the unsigned case; the variable's negative first value
    // makes the difference.
    EXPECT_EQ(negativeFirst[4].substr(0, 40), "AddProcessVariable Alarm_0_ProcVar|<GEI ");

    // A sensor rupture of an integer variable: its error code.
    EXPECT_EQ(Converted(Alarm("Alarm_0",
                              with({{"AlarmTrigger", "Error"},
                                    {"AlarmVariableName", "Variable_0"},
                                    {"AlarmErrorValue", "3"},
                                    {"AlarmState|Integer", "high"},
                                    {"AlarmEnabled", "TRUE"}}))),
              expect({"AddProcessVariable Alarm_0_ProcVar|<LDS v1=\"/Process/IO/AI1\" AddInfo=\"ErrorCode\"/>\r\n"
                      "<LD v1=\"3\"/>\r\n<SUB/>\r\n",
                      "State Alarm_0|Alarm_0_ProcVar|high|TRUE", handlerAndTemplate[0], handlerAndTemplate[1],
                      handlerAndTemplate[2]}));
    // A binary variable is watched itself; a rupture on it makes no condition either.
    for (const char* trigger : {"Variable", "Error"}) {
        // No derived variable is added, so the state names Variable_1 directly. The removal of
        // Alarm_0_ProcVar still runs, since an earlier form of the alarm may have had one.
        EXPECT_EQ(Converted(Alarm("Alarm_0",
                                  with({{"AlarmTrigger", trigger},
                                        {"AlarmVariableName", "Variable_1"},
                                        {"AlarmState|Binary", "both"},
                                        {"AlarmEnabled", "TRUE"}}))),
                  expect({"State Alarm_0|Variable_1|both|TRUE", handlerAndTemplate[0], handlerAndTemplate[1],
                          handlerAndTemplate[2]}))
            << trigger;
    }
    // Manual start and a cascade: handler and template only.
    for (const char* trigger : {"None", "Cascade"}) {
        EXPECT_EQ(Converted(Alarm("Alarm_0", with({{"AlarmTrigger", trigger}}))),
                  expect({handlerAndTemplate[0], handlerAndTemplate[1], handlerAndTemplate[2]}))
            << trigger;
    }
    // Retry: the handler names itself on error; with confirmation also on
    // time-out, with the id and the time-out.
    std::vector<std::string> retry = Converted(Alarm("Alarm_0", with({{"AlarmCascadeAlarm", "Alarm_0"}})));
    // Four removals plus jobs, handler name and template; without a variable there is neither a
    // derived variable nor a state. The jobs are again at index 4.
    ASSERT_EQ(retry.size(), 7u);
    EXPECT_EQ(
        retry[4],
        "Jobs Alarm_0|<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_0\"/>\r\n</SendMail>\r\n");
    retry = Converted(Alarm("Alarm_0",
                            with({{"AlarmCascadeAlarm", "Alarm_3"},
                                  {"AlarmCascadeConfirm", "1"},
                                  {"AlarmCascadeConfirmId", "2"},
                                  {"AlarmCascadeTimeout", "10m"}})));
    ASSERT_EQ(retry.size(), 7u);
    // The error and the time-out both lead to the same cascade alarm. The order of the child
    // elements is part of the expected text.
    EXPECT_EQ(retry[4],
              "Jobs Alarm_0|<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_3\"/>\r\n"
              " <OnTimeout _=\"Alarm_3\"/>\r\n <ConfirmID _=\"2\"/>\r\n <Timeout _=\"10m\"/>\r\n"
              "</SendMail>\r\n");
    // Confirmation switched off: the id and time-out stay out.
    retry = Converted(
        Alarm("Alarm_0",
              with({{"AlarmCascadeAlarm", "Alarm_3"}, {"AlarmCascadeConfirm", "0"}, {"AlarmCascadeConfirmId", "2"}})));
    // The id 2 is still set on the alarm but does not reach the job, and the time-out branch is
    // gone as well. Only the error branch is independent of confirmation.
    EXPECT_EQ(retry[4],
              "Jobs Alarm_0|<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_3\"/>\r\n"
              "</SendMail>\r\n");
}

// An alarm that could watch nothing on the device (its variable is gone, or
// its minimum lies above its maximum, as a project may hold) gets no state
// and no derived variable; its handler and template stay.
TEST_F(AlarmRulesTest, AnAlarmThatWatchesNothingGetsNoStateAndNoDerivedVariable)
{
    alarmtest::AddShippedVariables(variables);
    const struct {
        const char* what;
        const char* variable;
        const char* min;
        const char* max;
        bool missing, inverted;
    } cases[] = {
        {"a missing variable", "Variable_7", "1", "2", true, false},
        {"the minimum above the maximum", "Variable_0", "20", "10", false, true},
        {"a range of one value", "Variable_0", "10", "10", false, false},
        {"signed bounds in order", "Variable_0", "-20", "-10", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Entity a = Alarm("Alarm_0",
                               {{"AlarmName", "Watch"},
                                {"AlarmVariableName", c.variable},
                                {"AlarmThresholdMin", c.min},
                                {"AlarmThresholdMax", c.max},
                                {"AlarmCascadeAlarm", "None"}});
        // ConvertAlarm only describes the result, so the reasons can be read here before Converted
        // below does the same work again and applies it.
        const AlarmConversion conversion = ConvertAlarm(a, variables.book, "MessageJobTemplates");
        EXPECT_EQ(conversion.variableMissing, c.missing);
        // Only a minimum strictly above the maximum counts, so 10 to 10 is kept. The bounds are
        // compared as numbers: as text, "-20" would sort after "-10" and the last row would be
        // taken for inverted.
        EXPECT_EQ(conversion.thresholdsInverted, c.inverted);
        EXPECT_EQ(conversion.processVariable, !c.missing && !c.inverted);
        EXPECT_EQ(conversion.eventState, !c.missing && !c.inverted);
        const std::vector<std::string> calls = Converted(a);
        if (c.missing || c.inverted) {
            for (const std::string& call : calls) {
                // rfind with position 0 returns 0 only when the call starts with the given text.
                // "DeleteState Alarm_0" therefore does not count as a state being added.
                EXPECT_NE(call.rfind("AddProcessVariable", 0), 0u) << call;
                EXPECT_NE(call.rfind("State ", 0), 0u) << call;
            }
            EXPECT_EQ(calls.size(), 7u) << "the old entries go, handler and template come";
        } else {
            EXPECT_EQ(calls.size(), 9u);
        }
    }
    // An empty key changes nothing.
    EXPECT_TRUE(Converted(Alarm("", {{"AlarmName", "No key"}})).empty());
}

// The derived variable's name is the alarm's key plus "_ProcVar". On a delete it goes last, after
// the state that refers to it.
TEST_F(AlarmRulesTest, ADeleteRemovesHandlerStateTemplateThenTheVariable)
{
    RemoveAlarmEntries("Alarm_4", RemovalOrder::Delete, &events, &variableModule);
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"DeleteHandler Alarm_4", "DeleteState Alarm_4", "DeleteTemplate Alarm_4",
                                        "RemoveVariable Alarm_4_ProcVar"}));
    // Without the partners nothing is called and nothing breaks.
    RemoveAlarmEntries("Alarm_4", RemovalOrder::Edit, nullptr, nullptr);
    // Take above has already emptied the log, so any call found here would come from the second
    // removal.
    EXPECT_TRUE(log.Take().empty());
}

}  // namespace
