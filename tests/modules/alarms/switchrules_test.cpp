// The switching rules without a thread: the command preview, the checks
// before a rule is accepted, and the event-module calls a rule becomes.
#include "modules/alarms/switchrules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/forms.h"
#include "modules/alarms/switchingmodule.h"
#include "tests/modules/alarms/switching_fixture.h"

namespace {

using switchtest::R;
using Values = std::vector<std::pair<std::string, std::string>>;

// Runs the rule functions directly on a rule entity, a book of stored rules and a recording event
// module, so no module has to be started. Rules are built on the form from the shipped bundle,
// which makes item names and alternatives the real ones. Translate gives the calls a rule turns
// into, and Check gives the verdict before accepting. The form logic is not involved here, so a
// rule holds just the values a test gives it.
class SwitchRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        switchtest::ReadSwitchForms(forms);
        FormEntry* entry = forms.Find("Switch");
        // Also catches a failure inside ReadSwitchForms, whose own ASSERT ends that function but
        // not SetUp.
        ASSERT_NE(entry, nullptr);
        // Binding comes before GetFormDef, because it is what connects the book to the definition
        // of the form. Rules built before this point would have no definition.
        ASSERT_EQ(forms.BindBook("Switch", &rules), 0);
        form = rules.GetFormDef();
    }

    // A rule with the given values (a Dynamic item set is present).
    Entity Rule(const std::string& key, const Values& values) const
    {
        // The values are set in the order given. Later calls may still change the entity, as it is
        // returned by value.
        Entity rule(key, form);
        for (const auto& [id, value] : values)
            rule.SetValue(id, value);
        return rule;
    }
    // Puts a copy on the heap into the book, so the rule of the caller stays independent of the
    // stored one.
    void Store(const Entity& rule) { rules.AddEntity(new Entity(rule)); }
    // An empty old handler means a new rule: nothing is deleted by DeleteHandler. An edited rule
    // passes the handler its stored version had.
    std::vector<std::string> Translate(const Entity& rule, const std::string& oldHandler = std::string())
    {
        TranslateSwitch(events, rule, oldHandler, variables, "MessageJobTemplates");
        return events.Take();
    }
    // The defaults describe a device without handlers and with a password, so a test names just
    // what it is about. The context points to members of the fixture and is used for this one
    // call.
    SwitchCheck Check(const Entity& rule, const std::vector<std::string>& handlers = {},
                      const std::string& password = "Secret4Pump")
    {
        SwitchCheckContext context;
        context.rules = &rules;
        context.variables = &variables;
        context.handlerKeys = handlers;
        context.password = password;
        context.templatePath = "MessageJobTemplates";
        return CheckSwitchRule(rule, context);
    }

    Forms forms;
    Book rules{"SwitchBook", "Switch_", 0};
    // Null until SetUp has bound the book. It belongs to the rules book, so it is not deleted
    // here.
    const FormDef* form = nullptr;
    // Not const, because some tests replace it with variables of their own before they translate
    // or check.
    Book variables = switchtest::StandardVariables();
    switchtest::RecordingEvents events;
};

// A complete caller rule that passes the checks. Each item is spelled out, the empty confirmation
// included, as no form fills in defaults.
const Values kCallerPump
    = {{"SwitchType", "CallerId"}, {"SwitchCallerId", "+4930123"}, {"SwitchMode|CallerId", "Value"},
       {"SwitchVariable", "Pump"}, {"SwitchValue|Bit", "1"},       {"SwitchConfirmContact", "None"}};

// Changes a copy of the base values: an id that is already there gets the new value in its place,
// a new id is added at the end. With(kCallerPump, {{"SwitchCallerId", "777"}}) thus keeps six
// entries, while an extra item would make seven.
Values With(Values values, const Values& more)
{
    for (const auto& [id, value] : more) {
        bool replaced = false;
        for (auto& [oldId, oldValue] : values) {
            if (oldId == id) {
                oldValue = value;
                replaced = true;
            }
        }
        if (!replaced)
            values.emplace_back(id, value);
    }
    return values;
}

// The gap is deliberate: the third variable is "None" and the fourth is Pump. This shows where
// parameters stop counting when the rule is translated.
const Values kSmsParameters = {{"SwitchType", "SMS"},
                               {"SwitchCommand", "Pump_on"},
                               {"SwitchMode|Message", "Parameter"},
                               {"SwitchVariable1", "Level"},
                               {"SwitchVariable2", "Speed"},
                               {"SwitchVariable3", "None"},
                               {"SwitchVariable4", "Pump"},
                               {"SwitchConfirmContact", "Contact_0"},
                               {"SwitchConfirmTransmission", "SMS"},
                               {"SwitchConfirmMessageName", "Message_1"}};

TEST_F(SwitchRulesTest, TheCommandPreviewIsWhatTheUserSends)
{
    // The number after "P" is the position of the item, not a running count: with the second and
    // third unused the text is "pw Go P1 P4" and not "P1 P2". An empty password leaves no blank in
    // front of the command.
    const struct {
        const char* password;
        Values values;
        const char* preview;
    } cases[] = {
        {"",
         {{"SwitchCommand", "Pump_on"}, {"SwitchVariable1", "Level"}, {"SwitchVariable2", "Speed"}},
         "Pump_on P1 P2"},
        {"Secret4Pump", {{"SwitchCommand", "Pump_on"}}, "Secret4Pump Pump_on"},
        // "None" and empty name no variable; a later one still counts.
        {"pw",
         {{"SwitchCommand", "Go"},
          {"SwitchVariable1", "Level"},
          {"SwitchVariable2", "None"},
          {"SwitchVariable3", ""},
          {"SwitchVariable4", "Pump"}},
         "pw Go P1 P4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwitchingModule::BuildCommandPreview(Rule("Switch_0", c.values), c.password), c.preview) << c.preview;
}

TEST_F(SwitchRulesTest, ANewCallerRuleBecomesATriggerAndASetJob)
{
    // The caller rule has no command, so its key "Switch_0" names the handler. The trigger links
    // the number to that handler, and the job writes the bit value to the variable's path, not to
    // its key.
    EXPECT_EQ(Translate(Rule("Switch_0", kCallerPump)),
              (std::vector<std::string>{"DeleteTriggers|Switch_0", "AddTrigger|+4930123|Switch_0",
                                        "Append|Switch_0|<Set _=\"/Process/IO/DO/P1\" value=\"1\"/>\r\n",
                                        "DeleteTemplate|Switch_0"}));
}

// The third variable is "None", so translating ends there and Pump in the fourth place gets no
// job. The mail job is appended after the set jobs, so the confirmation goes out once the values
// are written. Handler and template have different names: the command "Pump_on" and the key
// "Switch_3". The template is deleted before it is set, so that no old one remains under the key.
TEST_F(SwitchRulesTest, ParametersStopAtTheFirstUnusedVariableAndTheConfirmationComesLast)
{
    // Golden texts: the references go to the device as the raw byte 0xAE.
    EXPECT_EQ(Translate(Rule("Switch_3", kSmsParameters)),
              (std::vector<std::string>{
                  "DeleteTriggers|Pump_on",
                  "Append|Pump_on|<Set _=\"/Process/P/Level\" value=\"" + R + "~/P1;\"/>\r\n",
                  "Append|Pump_on|<Set _=\"/Process/P/Speed\" value=\"" + R + "~/P2;\"/>\r\n",
                  "Append|Pump_on|<SendMail _=\"MessageJobTemplates/Switch_3\"/>\r\n",
                  "DeleteTemplate|Switch_3",
                  "SetTemplate|Switch_3|Contact_0|SMS|Message_1",
              }));
}

TEST_F(SwitchRulesTest, FourParametersGiveFourSetJobsInTheirOrder)
{
    // Three of the standard variables can be written, so a full set of four needs its own book.
    variables = switchtest::Variables({{"Level", "/Process/P/Level", "RW", false, "0", "100"},
                                       {"Speed", "/Process/P/Speed", "RW", false, "-50", "50"},
                                       {"Flow", "/Process/P/Flow", "RW", false, "0", "10"},
                                       {"Heat", "/Process/P/Heat", "RW", false, "0", "90"}});
    // Fills the gap of the base rule and drops the confirmation. There is then no mail job and no
    // template to set, but the template is still deleted in case an earlier version of the rule
    // had one.
    const Entity rule
        = Rule("Switch_4",
               With(kSmsParameters,
                    {{"SwitchVariable3", "Flow"}, {"SwitchVariable4", "Heat"}, {"SwitchConfirmContact", "None"}}));
    EXPECT_EQ(Translate(rule),
              (std::vector<std::string>{
                  "DeleteTriggers|Pump_on",
                  "Append|Pump_on|<Set _=\"/Process/P/Level\" value=\"" + R + "~/P1;\"/>\r\n",
                  "Append|Pump_on|<Set _=\"/Process/P/Speed\" value=\"" + R + "~/P2;\"/>\r\n",
                  "Append|Pump_on|<Set _=\"/Process/P/Flow\" value=\"" + R + "~/P3;\"/>\r\n",
                  "Append|Pump_on|<Set _=\"/Process/P/Heat\" value=\"" + R + "~/P4;\"/>\r\n",
                  "DeleteTemplate|Switch_4",
              }));
}

TEST_F(SwitchRulesTest, ARuleWithoutJobsLeavesNoTriggerBehind)
{
    // Mode "None" without a confirmation: no handler would be made, so a
    // trigger would point at nothing.
    const Entity rule = Rule("Switch_0",
                             {{"SwitchType", "CallerId"},
                              {"SwitchCallerId", "555"},
                              {"SwitchMode|CallerId", "None"},
                              {"SwitchConfirmContact", "None"}});
    // Both clean-up calls still come, so a rule that loses its last job also loses what it had
    // before. The number 555 gets no trigger.
    EXPECT_EQ(Translate(rule), (std::vector<std::string>{"DeleteTriggers|Switch_0", "DeleteTemplate|Switch_0"}));
    // The check refuses the same rule up front, so it should not get as far as being translated
    // from the form.
    EXPECT_EQ(Check(rule).refusal, "SwitchNothingToDo");
    // A status request that answers the sender is a rule of its own.
    const Entity status = Rule("Switch_1",
                               {{"SwitchType", "SMS"},
                                {"SwitchCommand", "Status"},
                                {"SwitchMode|Message", "None"},
                                {"SwitchConfirmContact", "OA"},
                                {"SwitchConfirmTransmission", "SMS"},
                                {"SwitchConfirmMessageName", "Message_1"}});
    EXPECT_EQ(Check(status).refusal, "");
    EXPECT_EQ(Translate(status),
              (std::vector<std::string>{"DeleteTriggers|Status",
                                        "Append|Status|<SendMail _=\"MessageJobTemplates/Switch_1\"/>\r\n",
                                        "DeleteTemplate|Switch_1", "SetTemplate|Switch_1|OA|SMS|Message_1"}));
}

TEST_F(SwitchRulesTest, AnEditedRuleRemovesWhatItsOldHandlerHad)
{
    // Command A to B: handler A goes, B is built; the template keeps the key.
    const Entity renamed = Rule("Switch_3", With(kSmsParameters, {{"SwitchCommand", "Pump_off"}}));
    std::vector<std::string> calls = Translate(renamed, "Pump_on");
    ASSERT_GE(calls.size(), 3u);
    // The old handler is removed before the new one is built. Triggers are then cleared for both
    // names, and the first job goes to "Pump_off".
    EXPECT_EQ(calls[0], "DeleteHandler|Pump_on");
    EXPECT_EQ(calls[1], "DeleteTriggers|Pump_off");
    EXPECT_EQ(calls[2], "DeleteTriggers|Pump_on");
    EXPECT_EQ(calls[3], "Append|Pump_off|<Set _=\"/Process/P/Level\" value=\"" + R + "~/P1;\"/>\r\n");
    // The template is stored under the rule's key and not under the command, so the rename does
    // not move it.
    EXPECT_EQ(calls.back(), "SetTemplate|Switch_3|Contact_0|SMS|Message_1");

    // A caller rule that became a message rule: the trigger of its old
    // handler (its key) goes too, not only those of the new one.
    const Entity message = Rule("Switch_0",
                                {{"SwitchType", "SMS"},
                                 {"SwitchCommand", "Open"},
                                 {"SwitchMode|Message", "Value"},
                                 {"SwitchVariable", "Pump"},
                                 {"SwitchValue|Bit", "0"},
                                 {"SwitchConfirmContact", "None"}});
    EXPECT_EQ(Translate(message, "Switch_0"),
              (std::vector<std::string>{"DeleteHandler|Switch_0", "DeleteTriggers|Open", "DeleteTriggers|Switch_0",
                                        "Append|Open|<Set _=\"/Process/IO/DO/P1\" value=\"0\"/>\r\n",
                                        "DeleteTemplate|Switch_0"}));
}

TEST_F(SwitchRulesTest, ADeletedRuleTakesItsHandlerTemplateAndTriggers)
{
    // For a caller rule the handler and the key are the same, so this case alone would not show
    // which of the two names a call uses.
    DeleteSwitchEntries(events, Rule("Switch_0", kCallerPump));
    EXPECT_EQ(
        events.Take(),
        (std::vector<std::string>{"DeleteHandler|Switch_0", "DeleteTemplate|Switch_0", "DeleteTriggers|Switch_0"}));
    // Here they differ: the handler goes by the command "Pump_on", template and triggers by the
    // key "Switch_3".
    DeleteSwitchEntries(events, Rule("Switch_3", kSmsParameters));
    EXPECT_EQ(
        events.Take(),
        (std::vector<std::string>{"DeleteHandler|Pump_on", "DeleteTemplate|Switch_3", "DeleteTriggers|Switch_3"}));
}

TEST_F(SwitchRulesTest, ARuleIsRefusedWhenItIsAmbiguousInvalidOrTakesAnotherHandler)
{
    Store(Rule("Switch_0", kCallerPump));
    // This rule is for e-mail while the candidates below are for SMS. A command must still be
    // unique across the two.
    Store(Rule("Switch_1", With(kSmsParameters, {{"SwitchType", "Express-Email"}, {"SwitchCommand", "Heat_on"}})));
    // A message rule read from a project whose command is the text of a
    // caller id: rules of two kinds never meet.
    Store(Rule("Switch_4", With(kSmsParameters, {{"SwitchCommand", "777"}})));
    // The event module's handlers: the rules' own, an alarm's and one made
    // in the event module by hand.
    const std::vector<std::string> handlers = {"Switch_0", "Heat_on", "Alarm_0", "Boiler"};
    // A command may not look like a generated key even if no such rule exists: "Switch_7" and
    // "Alarm_12" are refused for their form alone. "Alarm_" has no number after the prefix and is
    // allowed. The caller id "777" is accepted although a stored message rule has that text as its
    // command.
    const struct {
        const char* name;
        Values values;
        const char* refusal;
    } cases[] = {
        {"another rule's command, other case", With(kSmsParameters, {{"SwitchCommand", "HEAT_ON"}}),
         "SwitchAmbiguousCommand"},
        {"another rule's number", With(kCallerPump, {}), "SwitchAmbiguousCallerId"},
        {"a free command", kSmsParameters, ""},
        {"a caller rule never meets a command", With(kCallerPump, {{"SwitchCallerId", "777"}}), ""},
        {"empty command", With(kSmsParameters, {{"SwitchCommand", ""}}), "SwitchCommandInvalid"},
        {"command of no identifier", With(kSmsParameters, {{"SwitchCommand", "9 lives"}}), "SwitchCommandInvalid"},
        {"empty caller id", With(kCallerPump, {{"SwitchCallerId", ""}}), "SwitchCallerIdInvalid"},
        {"caller id with letters", With(kCallerPump, {{"SwitchCallerId", "0800-PUMP"}}), "SwitchCallerIdInvalid"},
        {"a caller rule's handler key", With(kSmsParameters, {{"SwitchCommand", "switch_0"}}), "SwitchKeyReserved"},
        {"the form of a rule's key", With(kSmsParameters, {{"SwitchCommand", "Switch_7"}}), "SwitchKeyReserved"},
        {"an alarm's handler", With(kSmsParameters, {{"SwitchCommand", "alarm_0"}}), "SwitchKeyReserved"},
        {"the form of an alarm's key", With(kSmsParameters, {{"SwitchCommand", "Alarm_12"}}), "SwitchKeyReserved"},
        {"a handler made by hand", With(kSmsParameters, {{"SwitchCommand", "BOILER"}}), "SwitchKeyReserved"},
        {"a prefix alone is a command", With(kSmsParameters, {{"SwitchCommand", "Alarm_"}}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(Rule("Switch_2", c.values), handlers).refusal, c.refusal) << c.name;
    // The rule keeps its own handler when it is edited.
    EXPECT_EQ(Check(rules.GetEntity("Switch_1"), handlers).refusal, "");
}

TEST_F(SwitchRulesTest, TheValueMustLieWithinTheVariablesRange)
{
    // The standard variables, a counter without a range and a floor without a top.
    variables = switchtest::Variables({{"Pump", "/Process/IO/DO/P1", "RW", true, "0", "1"},
                                       {"Level", "/Process/P/Level", "RW", false, "0", "100"},
                                       {"Speed", "/Process/P/Speed", "RWA", false, "-50", "50"},
                                       {"Count", "/Process/P/Count", "RW", false, "", ""},
                                       {"Floor", "/Process/P/Floor", "RW", false, "10", ""}});
    // A new number, so that the value is the one thing left to be refused. The rules book is empty
    // in this test.
    const Values caller = With(kCallerPump, {{"SwitchCallerId", "777"}});
    // Both ends of a range are allowed values: 100 passes for Level and 101 does not. "5e3" must
    // be refused as a whole, since reading just the leading 5 would let it pass. The value of
    // twenty digits does not fit into 64 bits and must not wrap into the range. Without a range 18
    // digits are accepted and 19 are not.
    const struct {
        const char* variable;
        const char* valueItem;
        const char* value;
        const char* refusal;
    } cases[] = {
        {"Pump", "SwitchValue|Bit", "1", ""},
        {"Pump", "SwitchValue|Bit", "2", "SwitchValueOutOfRange"},
        {"Level", "SwitchValue|Int", "0", ""},
        {"Level", "SwitchValue|Int", "100", ""},
        {"Level", "SwitchValue|Int", "101", "SwitchValueOutOfRange"},
        {"Speed", "SwitchValue|Int", "-50", ""},
        {"Speed", "SwitchValue|Int", "-51", "SwitchValueOutOfRange"},
        {"Level", "SwitchValue|Int", "", "SwitchValueOutOfRange"},
        {"Level", "SwitchValue|Int", "5e3", "SwitchValueOutOfRange"},
        {"Level", "SwitchValue|Int", "99999999999999999999", "SwitchValueOutOfRange"},
        {"Pump", "SwitchValue|Bit", "0", ""},
        {"Pump", "SwitchValue|Bit", "-1", "SwitchValueOutOfRange"},
        // Without a range only the number of digits limits the value.
        {"Count", "SwitchValue|Int", "-999999999999999999", ""},
        {"Count", "SwitchValue|Int", "1000000000000000000", "SwitchValueOutOfRange"},
        // With only a first value the value runs from there up.
        {"Floor", "SwitchValue|Int", "10", ""},
        {"Floor", "SwitchValue|Int", "999999", ""},
        {"Floor", "SwitchValue|Int", "9", "SwitchValueOutOfRange"},
        {"None", "SwitchValue|Int", "5", "SwitchVariableMissing"},
        {"Gone", "SwitchValue|Int", "5", "SwitchVariableMissing"},
    };
    for (const auto& c : cases) {
        Entity rule = Rule("Switch_5", With(caller, {{"SwitchVariable", c.variable}}));
        // The base rule sets the bit item to 1, which makes it present. It is taken out first, so
        // the rule holds just the value item of the case. The next line makes that item present
        // again where the case is about a bit.
        rule.SetPresent("SwitchValue|Bit", false, false);
        rule.SetValue(c.valueItem, c.value);
        EXPECT_EQ(Check(rule).refusal, c.refusal) << c.variable << " = " << c.value;
    }
}

TEST_F(SwitchRulesTest, ACommandNeedsAPasswordAndACallerForAllIsAskedFor)
{
    // The empty password is passed on purpose, as the default of Check would hide this refusal.
    EXPECT_EQ(Check(Rule("Switch_0", kSmsParameters), {}, "").refusal, "SwitchPasswordMissing");
    EXPECT_EQ(Check(Rule("Switch_0", kCallerPump), {}, "").refusal, "");  // a call carries no password
    for (const char* every : {"*", "***"}) {
        // A number for every caller is no refusal but a separate flag, and it is up to the user of
        // the check to ask. One star and several stars mean the same.
        const SwitchCheck check = Check(Rule("Switch_0", With(kCallerPump, {{"SwitchCallerId", every}})));
        EXPECT_EQ(check.refusal, "");
        EXPECT_TRUE(check.matchesEveryCaller) << every;
    }
    // A star after leading digits still limits the callers, so no question is needed.
    EXPECT_FALSE(Check(Rule("Switch_0", With(kCallerPump, {{"SwitchCallerId", "+49*"}}))).matchesEveryCaller);
}

}  // namespace
