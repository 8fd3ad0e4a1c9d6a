// Switching rules on the simulated device: the jobs the switching module
// builds are stored as an upload leaves them, then an incoming call or
// command message starts the handler and fills its Set jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/forms.h"
#include "modules/alarms/switchrules.h"
#include "simulator/element.h"
#include "simulator/incomingswitch.h"
#include "simulator/station.h"
#include "tests/modules/alarms/switching_fixture.h"
#include "tests/support/xmltext.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Joins the two halves of switching: SwitchJobs turns rule values into job text, and the simulated
// station runs that text when a call or message arrives. The tests read the outcome back through
// Process and Log. Each test gets a fresh station, so logs and values start out empty.
class SwitchOnTheDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        switchtest::ReadSwitchForms(forms);
        // The book needs its form before Jobs is called, because Jobs creates its entity from
        // rules.GetFormDef().
        ASSERT_EQ(forms.BindBook("Switch", &rules), 0);
        // A message rule with a parameter, a caller rule for a bit output.
        const std::string level = Jobs({{"SwitchType", "SMS"},
                                        {"SwitchCommand", "Pump_on"},
                                        {"SwitchMode|Message", "Parameter"},
                                        {"SwitchVariable1", "Level"},
                                        {"SwitchVariable2", "Pump"},
                                        {"SwitchVariable3", "None"}});
        // Here the value is fixed in the rule, so a call, which carries no parameters, can still
        // set the output to 1.
        const std::string pump = Jobs({{"SwitchType", "CallerId"},
                                       {"SwitchCallerId", "+49*"},
                                       {"SwitchMode|CallerId", "Value"},
                                       {"SwitchVariable", "Pump"},
                                       {"SwitchValue|Bit", "1"}});
        // The element names are the handler keys: Pump_on is found by the command word of a
        // message, Switch_0 by the event of trigger No2. No1 points to a handler that is not
        // stored, for the case of a dangling trigger.
        const std::string events = "<D><EventHandler><Pump_on>" + level + "</Pump_on><Switch_0>" + pump
            + "</Switch_0></EventHandler>"
              "<IncomingCallTrigger><No1 _=\"555\" event=\"Nowhere\"/><No2 _=\"+49*\" event=\"Switch_0\"/>"
              "</IncomingCallTrigger></D>";
        ASSERT_EQ(station.StoreDatabase("EVENTS", ParseSimElement(events)), 0);
        // The password is added to the station's existing USER data and the whole is stored again,
        // so what was there before stays.
        SimElement user = station.Database("USER");
        user.Add(ParseSimElement(Quoted("<AccRights><User><Def_Message Plain='Secret4Pump'/></User></AccRights>")));
        ASSERT_EQ(station.StoreDatabase("USER", user), 0);
    }

    // The jobs of the rule as the switching module builds them.
    std::string Jobs(const Values& values)
    {
        // The key is the same for every rule built here; the handler's name comes from the element
        // that SetUp wraps around the returned text.
        Entity rule("Switch_0", rules.GetFormDef());
        for (const auto& [id, value] : values)
            rule.SetValue(id, value);
        std::string text;
        for (const std::string& job : SwitchJobs(rule, variables, "MessageJobTemplates"))
            text += job;
        return text;
    }
    std::string Process(const std::string& group, const std::string& name)
    {
        const SimElement tree = station.ProcessTree();
        const SimElement* g = tree.Child(group);
        const SimElement* v = g ? g->Child(name) : nullptr;
        return v ? v->Attr("_") : "<none>";
    }
    std::vector<std::string> Log(const std::string& book)
    {
        std::vector<std::string> lines;
        for (const SimLogEntry& entry : station.LogBook(book))
            lines.push_back(entry.text);
        return lines;
    }

    Forms forms;
    Book rules{"SwitchBook", "Switch_", 0};
    // The limits decide which messages fit: Level takes 0 to 100, Pump is a bit and takes 0 or 1.
    Book variables = switchtest::Variables(
        {{"Level", "/Process/P/Level", "RW", false, "0", "100"}, {"Pump", "/Process/IO/DO1", "RW", true, "0", "1"}});
    SimStation station{SimStationConfig{}};
};

TEST_F(SwitchOnTheDevice, ACommandMessageSetsItsParameters)
{
    // The words are password, command and parameters in the order of the rule's variables: 5 goes
    // to Level, 1 to Pump. The command matches despite its small p; the run reports the stored
    // spelling, while the log keeps the one received.
    const SimSwitchRun run = SimIncomingCommand(station, "+4930123", "Secret4Pump pump_on 5 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.handler, "Pump_on");
    EXPECT_EQ(Log("JobReport"), (std::vector<std::string>{"Set /Process/P/Level = 5", "Set /Process/IO/DO1 = 1"}));
    EXPECT_EQ(Process("P", "Level"), "5");
    // The log book keeps the message, never the password.
    EXPECT_EQ(Log("IncomingMessage"), (std::vector<std::string>{"from +4930123: ******** pump_on 5 1"}));
}

TEST_F(SwitchOnTheDevice, AMessageThatDoesNotFitIsRefusedBeforeAnyJobRuns)
{
    // The rule has two variables, so one parameter is too few and five are too many. A word that
    // is no number gets the same code as a number outside the limits. The password must match in
    // case, and without one the command word is taken in its place.
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"Secret4Pump Pump_on 5 2", kValueOutOfRange},  // a bit takes 0 or 1
        {"Secret4Pump Pump_on 5000000000 1", kValueOutOfRange},
        {"Secret4Pump Pump_on five 1", kValueOutOfRange},
        {"Secret4Pump Pump_on 5", kParameterMissing},
        {"Secret4Pump Pump_on 1 2 3 4 5", kTooManyParameters},
        {"secret4pump Pump_on 5 1", kWrongPassword},
        {"Pump_on 5 1", kWrongPassword},
        {"Secret4Pump Pump_off 5 1", kEventNotInList},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimIncomingCommand(station, "+4930123", c.text).code, c.code) << c.text;
        EXPECT_EQ(Log("JobReport"), std::vector<std::string>()) << c.text;
    }
    // In the first case 5 is valid for Level and only the 2 for Pump is not. Level still has no
    // value, so all parameters are checked before the first job runs.
    EXPECT_EQ(Process("P", "Level"), "<none>");
    for (const std::string& line : Log("IncomingMessage"))
        EXPECT_EQ(line.find("Secret4Pump"), std::string::npos) << line;
}

TEST_F(SwitchOnTheDevice, ACallStartsTheHandlerOfTheFirstMatchingTrigger)
{
    // No1 wants exactly 555 and does not match, so the search goes on to No2, whose +49* covers
    // this number.
    const SimSwitchRun run = SimIncomingCall(station, "+4930123");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.handler, "Switch_0");
    EXPECT_EQ(Log("JobReport"), (std::vector<std::string>{"Set /Process/IO/DO1 = 1"}));
    // A trigger whose handler is gone starts nothing; no trigger: a failed call.
    EXPECT_EQ(SimIncomingCall(station, "555").code, kEventNotInList);
    // Only a number without any trigger lands in FailedIncomingCall; the call from 555 found one
    // and is missing from that log.
    EXPECT_EQ(SimIncomingCall(station, "0301234").code, kNoMatchingTrigger);
    EXPECT_EQ(Log("FailedIncomingCall"), (std::vector<std::string>{"0301234"}));

    // A star stands for any run of characters, even none, so +49* takes +49 but not +4. A question
    // mark stands for exactly one, so 55? takes 555 but not 5555. An empty pattern matches
    // nothing, not even an empty number.
    const struct {
        const char* pattern;
        const char* number;
        bool matches;
    } patterns[] = {{"+49*", "+49", true},  {"+49*", "+4", false}, {"55?", "555", true},
                    {"55?", "5555", false}, {"*", "123", true},    {"", "", false}};
    for (const auto& p : patterns)
        EXPECT_EQ(SimCallerMatches(p.pattern, p.number), p.matches) << p.pattern << " " << p.number;
}

}  // namespace
