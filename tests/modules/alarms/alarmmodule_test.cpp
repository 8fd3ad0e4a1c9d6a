// The alarm module on the module harness: a new alarm accepted into its
// entries, the variable choices, delete and its followers, discards, the
// new cascade alarm, conditions that follow a variable's path, a variable
// that is gone, the confirmation items and the alarm test's question.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/msgboxflags.h"
#include "tests/modules/alarms/alarmmodule_fixture.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/watchdog.h"

namespace {

using alarmtest::AlarmModuleFixture;

// A task pane that keeps the texts of its Details rows.
class DetailTask : public FakeTask {
public:
    explicit DetailTask(Recorder& r) : FakeTask(r) { }
    int SetDetail(const std::string& id, const MLString& text, bool on) override
    {
        // The rows are written when the module fills the pane and read by the test, so both sides
        // take the mutex.
        std::lock_guard<std::mutex> g(m);
        // The text is kept whatever the value of on, so a row that is switched off still shows its
        // last text here.
        details[id] = text.ToString();
        return FakeTask::SetDetail(id, text, on);
    }
    std::string Detail(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        // An id that was not set gives "", because the map creates an empty entry for it. The text
        // is returned as a copy made under the lock.
        return details[id];
    }

private:
    std::mutex m;
    std::map<std::string, std::string> details;
};

// Hands the module a DetailTask in place of the usual pane, so a test can read what the alarm test
// displays.
class DetailView : public eventtest::EventView {
public:
    int CreateTaskWnd(TaskIf*& out) override
    {
        auto created = std::make_unique<DetailTask>(rec);
        // The typed pointer is kept before the move, because task takes over the ownership and the
        // rows are read through detailTask.
        detailTask = created.get();
        task = std::move(created);
        out = task.get();
        return 0;
    }
    // Null until the module asks for a task window, so tests assert it before use.
    DetailTask* detailTask = nullptr;
};

// The job of an alarm without a following alarm: a closed element with no children. With a cascade
// the same element is opened and holds OnError and further entries.
const std::string kJob = "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>\r\n";

// The four calls that clear an alarm's entries before they are written again. Since they come
// first in a conversion, the first new entry is at index 4 of the log. Deleting an alarm makes the
// same calls in another order, with the variable last.
std::vector<std::string> Removals(const std::string& key)
{
    return {"RemoveVariable " + key + "_ProcVar", "DeleteHandler " + key, "DeleteState " + key,
            "DeleteTemplate " + key};
}

// Takes a by value, so the first list is a private copy that can be extended and returned.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two alarms: the integer Alarm_0 on the tank that cascades to Alarm_1
// with confirmation, and Alarm_1, a cascade alarm.
const char* const kProject
    = "<ZUVO><NALO><Settings><Advanced><Books><AlarmBook>"
      "<Alarm_0 Name='Tank high' Trigger='Variable' ProcessVar='Variable_0' ThresholdMin='10' ThresholdMax='20'"
      " State='high' Enabled='TRUE' Recipient='Contact_0' _='SMS' Template='Message_0' CascadeAlarm='Alarm_1'"
      " CascadeConfirm='1' CascadeConfirmId='0'><CascadeTimeout _='10m'/></Alarm_0>"
      "<Alarm_1 Name='Tank high again' Trigger='Cascade' Recipient='Contact_0' _='SMTP' Template='Message_0'"
      " CascadeAlarm='None'/>"
      "</AlarmBook></Books></Advanced></Settings></NALO></ZUVO>";

// The condition for Alarm_0 of kProject: two comparisons of the tank's path with 10 and 20, joined
// by ANB. The line ends are part of the text, since the module compares it with the stored program
// to see whether anything changed.
const std::string kTankCondition
    = "<GE v1=\"/Process/IO/AI1\" v2=\"10\"/>\r\n<LE v1=\"/Process/IO/AI1\" v2=\"20\"/>\r\n"
      "<ANB _=\"\"/>\r\n";

// Starts the module with the two shipped variables prepared but not published, so a test decides
// whether the variables or the project arrive first.
class AlarmModuleTest : public ::testing::Test {
protected:
    // Loaded once for the whole suite; the tests compare English texts such as "Variable missing!"
    // and "(Retry)".
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }
    void SetUp() override
    {
        alarmtest::AddShippedVariables(variables);
        f.Start();
    }
    // The module is stopped here, before the members are destroyed, because variables is declared
    // after f and so goes first.
    void TearDown() override { f.Stop(); }

    // Opens the stored alarm for editing.
    void Edit(const std::string& key)
    {
        // The alarm list is opened and the key selected before the edit task, which works on the
        // selected alarm. The assertion stops a wrong start here, though the calling test itself
        // goes on.
        f.Task("Alarm");
        f.Select(key);
        f.Task("EditAlarm");
        ASSERT_TRUE(f.Editing());
    }

    TestWatchdog dog{"alarm module"};
    // Declared before f, which keeps a reference to it.
    DetailView view;
    AlarmModuleFixture f{view};
    alarmtest::Variables variables;
};

TEST_F(AlarmModuleTest, ANewAlarmStartsAtKeyZeroAndIsAcceptedIntoItsEntries)
{
    f.Publish(variables.book);
    f.Task("NewAlarm");
    // The new alarm is in the book as soon as it is created, before it is accepted.
    EXPECT_EQ(f.Keys(), (std::vector<std::string>{"Alarm_0"}));
    ASSERT_TRUE(f.Editing());
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmCascadeAlarm"), "None");
    const FormDef shipped = alarmtest::ShippedForm(3, "Alarm");
    const FormItem* confirm = shipped.FindItem("AlarmCascadeConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->Default, "0") << "the switch offers only 1 and 0";

    f.form->UserSets("AlarmName", "Tank high");
    f.form->UserSets("AlarmVariableName", "Variable_0");
    // Lets the module handle the chosen variable before the form is checked, since that choice
    // decides which items are present.
    f.Run();
    // The tank is an integer variable, so both thresholds and the integer variant of the state
    // appear and the binary variant does not.
    EXPECT_TRUE(f.form->Present("AlarmThresholdMin"));
    EXPECT_TRUE(f.form->Present("AlarmThresholdMax"));
    EXPECT_TRUE(f.form->Present("AlarmState|Integer"));
    EXPECT_FALSE(f.form->Present("AlarmState|Binary"));
    EXPECT_FALSE(f.form->Present("AlarmErrorValue"));
    // The negative minimum is there on purpose: with -5 the condition uses GEI and LEI for both
    // bounds, while 10 to 20 in kTankCondition gives GE and LE.
    for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{{"AlarmThresholdMin", "-5"},
                                                                                    {"AlarmThresholdMax", "10"},
                                                                                    {"AlarmState|Integer", "high"},
                                                                                    {"AlarmEnabled", "TRUE"},
                                                                                    {"AlarmDestination", "Contact_0"},
                                                                                    {"AlarmTransmission", "SMTP"},
                                                                                    {"AlarmMessageName", "Message_0"}})
        f.form->UserSets(id, value);
    f.Run();
    // Drops whatever was logged while the alarm was created and filled in, so the next Take holds
    // the calls of Accept.
    f.log.Take();
    f.Task("Accept");
    EXPECT_FALSE(f.Editing());
    // The full order of a conversion with a condition, nine calls: four removals, then the derived
    // variable, the state that refers to it, the jobs, the handler name and the message template.
    EXPECT_EQ(f.log.Take(),
              Joined(Removals("Alarm_0"),
                     {"AddProcessVariable Alarm_0_ProcVar|<GEI v1=\"/Process/IO/AI1\" v2=\"-5\"/>\r\n"
                      "<LEI v1=\"/Process/IO/AI1\" v2=\"10\"/>\r\n<ANB _=\"\"/>\r\n",
                      "State Alarm_0|Alarm_0_ProcVar|high|TRUE", "Jobs Alarm_0|" + kJob,
                      "HandlerName Alarm_0|Tank high", "Template Alarm_0|Contact_0|SMTP|Message_0"}));
}

TEST_F(AlarmModuleTest, WithoutAFreeProcessVariableOnlyBinaryVariablesAreOffered)
{
    // Binary like the door, so its system flag is what keeps it out of the choices.
    variables.Add("Variable_2", "Hidden", "/Process/Sys", "0", "1", "1").SetValue("VariableSystem", "1");
    Entity& writeOnly = variables.Add("Variable_3", "Write only", "/Process/IO/DO1", "0", "1", "1");
    // The readable variant is made absent and the other one set to "W", so the variable cannot be
    // read and an alarm could not watch it.
    writeOnly.SetPresent("VariableAccess|R", false, false);
    writeOnly.SetValue("VariableAccess|RW", "W");
    // A station's variable carries no system flag: it is the user's.
    variables.Add("Variable_4", "Station flag", "/Process/Bus1/Device_0/F3", "0", "1", "1")
        .SetValue("VariableSystem", "");
    // The alarm is opened before the book arrives, so this also covers refreshing the choices of a
    // form that is already in use.
    f.Task("NewAlarm");
    f.Publish(variables.book, 3);
    // With three free process variables the integer tank is offered too. The system variable and
    // the write-only one are missing.
    EXPECT_EQ(f.form->Choices("AlarmVariableName"),
              (FormIf::ChoiceMap{{"Variable_0", "Tank"}, {"Variable_1", "Door"}, {"Variable_4", "Station flag"}}));
    // An alarm on an integer needs a derived process variable for its thresholds. With none free
    // the tank drops out, while binary variables stay.
    f.Publish(variables.book, 0);
    EXPECT_EQ(f.form->Choices("AlarmVariableName"),
              (FormIf::ChoiceMap{{"Variable_1", "Door"}, {"Variable_4", "Station flag"}}));
}

TEST_F(AlarmModuleTest, ADeleteRemovesTheEntriesThenRebuildsTheAlarmsThatFollowedIt)
{
    f.Publish(variables.book);
    f.Read(kProject);
    f.Task("Alarm");
    f.Select("Alarm_1");
    f.log.Take();
    // First the user declines: nothing may reach the linked modules and both alarms must remain.
    view.Answer(MsgBoxNoResult);
    f.Task("DeleteAlarm");
    EXPECT_TRUE(f.log.Take().empty());
    EXPECT_EQ(f.Keys().size(), 2u);

    view.Answer(MsgBoxYesResult);
    f.Task("DeleteAlarm");
    EXPECT_EQ(f.Keys(), (std::vector<std::string>{"Alarm_0"}));
    const std::vector<eventtest::Box> boxes = view.Boxes();
    ASSERT_FALSE(boxes.empty());
    // The question is identified by its key, so the check does not depend on the language.
    EXPECT_EQ(boxes.back().key, "Alarm.DeleteItem");
    // Handler, state, template and variable of the deleted alarm; then the
    // alarm that named it on error is converted without it.
    EXPECT_EQ(f.log.Take(),
              Joined({"DeleteHandler Alarm_1", "DeleteState Alarm_1", "DeleteTemplate Alarm_1",
                      "RemoveVariable Alarm_1_ProcVar"},
                     Joined(Removals("Alarm_0"),
                            {"AddProcessVariable Alarm_0_ProcVar|" + kTankCondition,
                             "State Alarm_0|Alarm_0_ProcVar|high|TRUE", "Jobs Alarm_0|" + kJob,
                             "HandlerName Alarm_0|Tank high", "Template Alarm_0|Contact_0|SMS|Message_0"})));
    // The choice becomes empty instead of "None", so the user is made to decide again. The
    // confirmation switch and the timeout depend on a following alarm and are emptied as well.
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmCascadeAlarm"), "");
    EXPECT_FALSE(f.StoredValid("Alarm_0", "AlarmCascadeAlarm")) << "the following alarm must be chosen again";
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmCascadeConfirm"), "");
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmCascadeTimeout"), "");
}

TEST_F(AlarmModuleTest, TwoDiscardsRebuildTheSameEntries)
{
    f.Publish(variables.book);
    f.Read(kProject);
    f.log.Take();
    Edit("Alarm_0");
    // Discard also removes and writes the alarm's entries, from the stored values.
    f.Task("Discard");
    const std::vector<std::string> first = f.log.Take();
    // With confirmation switched on, Alarm_1 is started both on error and on timeout, and the id 0
    // and the timeout 10m from the project are carried in the job.
    EXPECT_EQ(first,
              Joined(Removals("Alarm_0"),
                     {"AddProcessVariable Alarm_0_ProcVar|" + kTankCondition, "State Alarm_0|Alarm_0_ProcVar|high|TRUE",
                      "Jobs Alarm_0|<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_1\"/>\r\n"
                      " <OnTimeout _=\"Alarm_1\"/>\r\n <ConfirmID _=\"0\"/>\r\n <Timeout _=\"10m\"/>\r\n"
                      "</SendMail>\r\n",
                      "HandlerName Alarm_0|Tank high", "Template Alarm_0|Contact_0|SMS|Message_0"}));
    Edit("Alarm_0");
    // The changed name must not reach the log: if the edit leaked into the stored alarm, the
    // HandlerName line would differ from the first discard.
    f.form->UserSets("AlarmName", "Changed and dropped");
    f.Task("Discard");
    EXPECT_EQ(f.log.Take(), first);
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmName"), "Tank high");
}

TEST_F(AlarmModuleTest, ANewCascadeAlarmIsNamedFromTheLanguageTableWithinTheMaximumLength)
{
    f.Publish(variables.book);
    // Trigger None keeps a condition and a state out of the log, which makes the positions of the
    // calls below easy to follow.
    f.Read("<ZUVO><NALO><Settings><Advanced><Books><AlarmBook>"
           "<Alarm_0 Name='Tank level very high' Trigger='None' Recipient='Contact_0' _='SMTP' Template='Message_0'"
           " CascadeAlarm='None'/>"
           "</AlarmBook></Books></Advanced></Settings></NALO></ZUVO>");
    Edit("Alarm_0");
    // "New" is not the key of an alarm but the choice that creates one on Accept.
    f.form->UserSets("AlarmCascadeAlarm", "New");
    f.Run();
    EXPECT_TRUE(f.form->Present("AlarmCascadeNewAlarm"));
    f.log.Take();
    f.Task("Accept");
    f.Run();
    EXPECT_EQ(f.Keys(), (std::vector<std::string>{"Alarm_0", "Alarm_1"}));
    // The suffix " (on error)" takes 11 characters, so the old name of 20 characters is cut to its
    // first 9, "Tank leve", and the result has 20 again.
    EXPECT_EQ(f.Stored("Alarm_1", "AlarmName"), "Tank leve (on error)");
    EXPECT_TRUE(f.StoredValid("Alarm_1", "AlarmName"));
    EXPECT_EQ(f.Stored("Alarm_1", "AlarmTrigger"), "Cascade");
    // Accept replaces the choice "New" by the key of the alarm it created.
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmCascadeAlarm"), "Alarm_1");
    const std::vector<std::string> calls = f.log.Take();
    // Four removals, then jobs, handler name and template. All belong to Alarm_0; the new alarm
    // has no entries yet because it is still being edited.
    ASSERT_EQ(calls.size(), 7u);
    // Without confirmation the job has just OnError: no timeout, id or second branch.
    EXPECT_EQ(
        calls[4],
        "Jobs Alarm_0|<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_1\"/>\r\n</SendMail>\r\n");
    // The new alarm is open for editing.
    EXPECT_EQ(f.SelectedKey(), "Alarm_1");
    EXPECT_TRUE(f.Editing());
}

// The cascade choice of an alarm offers the cascade alarms by name, but
// the alarm itself only as "(Retry)": never as the alarm it follows.
TEST_F(AlarmModuleTest, TheCascadeChoiceOffersTheAlarmItselfOnlyAsRetry)
{
    std::string project = kProject;
    // A third alarm is needed so that Alarm_1 has another cascade alarm to offer besides itself.
    project.insert(project.find("</AlarmBook>"),
                   "<Alarm_2 Name='Tank high last' Trigger='Cascade' Recipient='Contact_0' _='SMTP'"
                   " Template='Message_0' CascadeAlarm='None'/>");
    f.Publish(variables.book);
    f.Read(project);
    // Alarm_0 is missing from the choices of Alarm_1 because its trigger is a variable and not
    // Cascade. "None" and "New" are offered in both cases.
    const struct {
        const char* key;
        FormIf::ChoiceMap choices;
    } cases[] = {
        {"Alarm_0",
         {{"Alarm_0", "(Retry)"},
          {"Alarm_1", "Tank high again"},
          {"Alarm_2", "Tank high last"},
          {"None", "(No Cascade)"},
          {"New", "(Create New Alarm...)"}}},
        {"Alarm_1",
         {{"Alarm_1", "(Retry)"},
          {"Alarm_2", "Tank high last"},
          {"None", "(No Cascade)"},
          {"New", "(Create New Alarm...)"}}},
    };
    for (const auto& c : cases) {
        Edit(c.key);
        EXPECT_EQ(f.form->Choices("AlarmCascadeAlarm"), c.choices) << c.key;
        // Ends the edit, so the next pass can select and open another alarm.
        f.Task("Discard");
    }
}

TEST_F(AlarmModuleTest, AConditionFollowsItsVariablesPathOnce)
{
    // The variable module already publishes the program of Alarm_0, with the same text the module
    // would build, so the first Publish has nothing to write.
    variables.AddDerived("Alarm_0_ProcVar", kTankCondition);
    f.Read(kProject);
    f.log.Take();
    f.Publish(variables.book);
    EXPECT_TRUE(f.log.Take().empty()) << "the stored condition is up to date";

    // Only the path changes; the key stays Variable_0, so the alarm's reference still holds while
    // its condition is out of date.
    variables.book.GetEntity("Variable_0").SetValue("VariablePath", "/Process/PLC/S1/Level");
    f.Publish(variables.book);
    const std::vector<std::string> calls = f.log.Take();
    // The whole alarm is converted, not just its variable: four removals and five new entries,
    // with the condition at index 4.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[4],
              "AddProcessVariable Alarm_0_ProcVar|<GE v1=\"/Process/PLC/S1/Level\" v2=\"10\"/>\r\n"
              "<LE v1=\"/Process/PLC/S1/Level\" v2=\"20\"/>\r\n<ANB _=\"\"/>\r\n");
    // Should the variable module keep the old text, it is not asked again
    // and again.
    f.Publish(variables.book);
    EXPECT_TRUE(f.log.Take().empty());
}

// An alarm read with its minimum above its maximum is invalid; the entries
// the project holds for it stay as read, and once the module converts it
// (its variable moved, or the user accepts it) it gets no condition that
// could never be true: no event state, no derived variable.
TEST_F(AlarmModuleTest, AnAlarmWhoseMinimumLiesAboveItsMaximumGetsNoCondition)
{
    std::string project = kProject;
    const std::string bounds = "ThresholdMin='10' ThresholdMax='20'";
    // Swaps the bounds of Alarm_0 to 20 and 10, a range no value can lie in.
    project.replace(project.find(bounds), bounds.size(), "ThresholdMin='20' ThresholdMax='10'");
    // The stored program still has the bounds 10 and 20, so it differs from what the alarm now
    // says, and yet the first Publish must leave it alone.
    variables.AddDerived("Alarm_0_ProcVar", kTankCondition);
    f.Read(project);
    f.log.Take();
    f.Publish(variables.book);
    // The fault is reported on the maximum; the minimum is not checked here.
    EXPECT_FALSE(f.StoredValid("Alarm_0", "AlarmThresholdMax"));
    EXPECT_TRUE(f.log.Take().empty()) << "what the project holds stays until an edit";

    // Moving the variable is the first of the two ways to a conversion; the edit with Accept below
    // is the second. Their calls are collected in one log.
    variables.book.GetEntity("Variable_0").SetValue("VariablePath", "/Process/PLC/S1/Level");
    f.Publish(variables.book);
    f.Task("Alarm");
    f.Select("Alarm_0");
    f.Task("EditAlarm");
    f.Task("Accept");
    f.Run();
    // rfind with position 0 tests for a prefix: it gives 0 when the call starts with the text and
    // npos otherwise. "DeleteState" and "RemoveVariable" are therefore allowed, as the old entries
    // may be cleared.
    for (const std::string& call : f.log.Take()) {
        EXPECT_NE(call.rfind("AddProcessVariable", 0), 0u) << call;
        EXPECT_NE(call.rfind("State ", 0), 0u) << call;
    }
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmThresholdMin"), "20") << "the values stay as read";
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmThresholdMax"), "10");
}

// Loading an alarm or changing its trigger makes the variable item absent
// first and present again when the trigger watches a variable; the
// thresholds get a range only from a variable that is found.
TEST_F(AlarmModuleTest, TheTriggerShowsTheVariableAgainAndOnlyAKnownVariableGivesRanges)
{
    // Keeps just the presence changes of the variable item, written as id, space and 0 or 1.
    // Taking them empties the form's list, so a call covers what happened since the one before.
    auto variableCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : f.form->TakePresenceCalls())
            if (call.rfind("AlarmVariableName ", 0) == 0)
                calls.push_back(call);
        return calls;
    };
    // Absent, then present: the order seen when an alarm is loaded or its trigger changes to one
    // that watches a variable.
    const std::vector<std::string> again = {"AlarmVariableName 0", "AlarmVariableName 1"};
    variables.book.RemoveKey("Variable_0");
    f.Read(kProject);
    f.Publish(variables.book);
    // The result is dropped on purpose, to forget the changes made while the project was read.
    variableCalls();
    Edit("Alarm_0");
    EXPECT_EQ(variableCalls(), again);
    EXPECT_EQ(f.form->Range("AlarmThresholdMin"), "") << "an unknown variable gives no range";
    EXPECT_EQ(f.form->Range("AlarmThresholdMax"), "");
    // Changing the minimum normally moves the lower end of the maximum's range, but without a
    // variable there is no upper end to give.
    f.form->UserSets("AlarmThresholdMin", "12");
    f.Run();
    EXPECT_EQ(f.form->Range("AlarmThresholdMax"), "");
    // Drops the 12, so the minimum is 10 again when the alarm is opened the next time.
    f.Task("Discard");

    variables.Add("Variable_0", "Tank", "/Process/IO/AI1", "0", "1000", "0");
    f.Publish(variables.book);
    Edit("Alarm_0");
    EXPECT_EQ(variableCalls(), again);
    // The range comes from the tank's first and last value.
    EXPECT_EQ(f.form->Range("AlarmThresholdMin"), "0..1000");
    // The lower end is the larger of the first value 0 and the minimum 10.
    EXPECT_EQ(f.form->Range("AlarmThresholdMax"), "10..1000") << "never below the minimum";
    // A cascade alarm watches no variable, so the item is made absent and not shown again.
    f.form->UserSets("AlarmTrigger", "Cascade");
    f.Run();
    EXPECT_EQ(variableCalls(), std::vector<std::string>{"AlarmVariableName 0"});
    f.form->UserSets("AlarmTrigger", "Error");
    f.Run();
    EXPECT_EQ(variableCalls(), again);
    // The edit made the item absent in the form, not in the stored alarm.
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmVariableName"), "Variable_0") << "the stored alarm keeps its variable";
    f.Task("Discard");
}

TEST_F(AlarmModuleTest, AnAlarmOnAVariableThatIsGoneIsInvalidAndGetsNoStateUntilTheVariableIsBack)
{
    // The variable is taken out before the project is read, so the alarm refers to something the
    // module has not seen.
    variables.book.RemoveKey("Variable_0");
    f.Read(kProject);
    f.Publish(variables.book);
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmVariableMissing"), "Variable missing!");
    EXPECT_FALSE(f.StoredValid("Alarm_0", "AlarmVariableMissing"));
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmVariableName"), "Variable_0") << "the reference is kept";
    f.log.Take();
    Edit("Alarm_0");
    EXPECT_TRUE(f.form->Present("AlarmVariableMissing")) << "the form shows why";
    f.Task("Accept");
    const std::vector<std::string> calls = f.log.Take();
    // Nine calls less the derived variable and the state: without the variable's path no condition
    // can be built, but jobs, name and template are still written.
    EXPECT_EQ(calls.size(), 7u);
    for (const std::string& call : calls) {
        EXPECT_NE(call.rfind("AddProcessVariable", 0), 0u) << call;
        EXPECT_NE(call.rfind("State ", 0), 0u) << call;
    }
    variables.Add("Variable_0", "Tank", "/Process/IO/AI1", "0", "1000", "0");
    // No edit is needed: the return of the variable alone makes the module convert the alarm.
    f.Publish(variables.book);
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmVariableMissing"), "");
    EXPECT_TRUE(f.StoredValid("Alarm_0", "AlarmVariableMissing"));
    const std::vector<std::string> back = f.log.Take();
    ASSERT_EQ(back.size(), 9u);
    // Index 5 follows the four removals and the derived variable at index 4, which the state
    // refers to.
    EXPECT_EQ(back[5], "State Alarm_0|Alarm_0_ProcVar|high|TRUE");
}

TEST_F(AlarmModuleTest, TheConfirmationCheckFollowsTheSwitchAsItIsShownNow)
{
    // The project gives the new alarm a cascade alarm to follow and an alarm that already uses a
    // confirmation id.
    f.Read(kProject);
    f.Task("NewAlarm");
    f.form->UserSets("AlarmDestination", "Contact_0");
    f.form->UserSets("AlarmTransmission", "SMS");
    f.form->UserSets("AlarmCascadeAlarm", "Alarm_1");
    f.Run();
    // The switch appears once there is a following alarm and a transmission that allows an answer;
    // its id stays hidden until the switch is 1.
    EXPECT_TRUE(f.form->Present("AlarmCascadeConfirm"));
    EXPECT_FALSE(f.form->Present("AlarmCascadeConfirmId"));
    f.form->UserSets("AlarmCascadeConfirm", "1");
    f.Run();
    EXPECT_TRUE(f.form->Present("AlarmCascadeConfirmId"));
    EXPECT_TRUE(f.form->Present("AlarmCascadeTimeout"));
    EXPECT_TRUE(f.form->Present("AlarmCascadeConfirmText")) << "an analog device";
    // Alarm_0 uses id 0, Alarm_1 has none (0 too).
    EXPECT_EQ(f.form->Text("AlarmCascadeConfirmId"), "1");
    // The test chooses no message, so there is no text that could contain the confirmation code,
    // and the check reports it.
    EXPECT_TRUE(f.form->Present("AlarmMessageNoFingerprint"));
    EXPECT_EQ(f.form->Text("AlarmMessageNoFingerprint"), "Confirmation Code missing!");
    // By mail no confirmation can be asked for: the switch goes and the
    // check with it.
    f.form->UserSets("AlarmTransmission", "SMTP");
    f.Run();
    EXPECT_FALSE(f.form->Present("AlarmCascadeConfirm"));
    EXPECT_FALSE(f.form->Present("AlarmCascadeConfirmId"));
    EXPECT_FALSE(f.form->Present("AlarmMessageNoFingerprint"));
}

TEST_F(AlarmModuleTest, AReferenceToADeletedMessageIsKeptAndInvalid)
{
    f.Read(kProject);
    const FormDef messageForm = alarmtest::ShippedForm(6, "Message");
    Book messages("MessageBook", "Message_", 0);
    messages.SetFormDef(messageForm);
    // Given to the book as a raw pointer below, in the same way as the entities of Variables.
    auto* message = new Entity("Message_0", &messageForm);
    message->SetValue("MessageName", "Tank");
    message->SetValue("MessageType", "SMS");
    // Alarm_0 asks for confirmation, so its message needs this placeholder to pass the check.
    message->SetValue("MessageBodyPreview|SMS", "Tank {Confirmation Code}");
    messages.AddEntity(message);
    ASSERT_EQ(f.module->SetMessageBook(&messages), 0);
    f.Run();
    EXPECT_TRUE(f.StoredValid("Alarm_0", "AlarmMessageMissing"));
    // The preview of an SMS is its body, as it has no subject.
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmSubjectPreview"), "Tank {Confirmation Code}");
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmMessageNoFingerprint"), "");

    // The same book is handed over again without the message, which is how the module learns that
    // it was deleted.
    messages.RemoveKey("Message_0");
    ASSERT_EQ(f.module->SetMessageBook(&messages), 0);
    f.Run();
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmMessageName"), "Message_0") << "kept for a message that comes back";
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmMessageMissing"), "Message text missing!");
    EXPECT_FALSE(f.StoredValid("Alarm_0", "AlarmMessageMissing"));
    // With the message gone its text is gone too, so the placeholder can no longer be found and
    // the second check fails as well.
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmMessageNoFingerprint"), "Confirmation Code missing!");
}

TEST_F(AlarmModuleTest, TheAlarmTestAlwaysAsksNamesTheRecipientAndDefaultsToNo)
{
    const FormDef contactForm = alarmtest::ShippedForm(2, "Contact");
    Book contacts("AddressBook", "Contact_", 0);
    contacts.SetFormDef(contactForm);
    // The contact has a name, so the pane below can show "Ann" in place of the key Contact_0.
    auto* ann = new Entity("Contact_0", &contactForm);
    ann->SetValue("ContactName", "Ann");
    contacts.AddEntity(ann);
    ASSERT_EQ(f.module->SetAddressBook(&contacts), 0);
    f.Read(kProject);
    f.Task("Alarm");
    f.Select("Alarm_1");
    // Answering No keeps the alarm test from starting, so the question can be checked without
    // sending anything.
    view.Answer(MsgBoxNoResult);
    f.Task("TestAlarm");
    const std::vector<eventtest::Box> boxes = view.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().key, "RunAlarmTest");
    // The flags are masked to compare the buttons alone; the next line checks in the same way that
    // the user gets no choice to suppress the question.
    EXPECT_EQ(boxes.back().flags & MsgBoxButtonMask, unsigned(MsgBoxYesNo));
    EXPECT_EQ(boxes.back().flags & MsgBoxNoChoiceMask, unsigned(MsgBoxNoChoice));
    // The default answer is No, so confirming without reading does not send a message.
    EXPECT_EQ(boxes.back().defaultAnswer, int(MsgBoxNoResult));
    ASSERT_NE(view.detailTask, nullptr);
    EXPECT_EQ(view.detailTask->Detail("Name"), "Tank high again");
    // The row joins the contact's name with the readable form of the transmission SMTP.
    EXPECT_EQ(view.detailTask->Detail("Help"), "Ann (E-mail)");
    // Starts as true, so the check below also fails if the function passed to Run did not set it.
    bool running = true;
    f.Run([&] { running = f.module->IsTestRunning(); });
    EXPECT_FALSE(running);
}

}  // namespace

namespace {

TEST_F(AlarmModuleTest, AnAlarmWrittenAndReadBackIsAsValidAsItWas)
{
    f.Publish(variables.book);
    const FormDef messageForm = alarmtest::ShippedForm(6, "Message");
    Book messages("MessageBook", "Message_", 0);
    messages.SetFormDef(messageForm);
    // A mail message, to match the transmission SMTP chosen below; its preview is the subject.
    auto* mail = new Entity("Message_0", &messageForm);
    mail->SetValue("MessageName", "Door");
    mail->SetValue("MessageType", "Mail");
    mail->SetValue("MessageSubjectPreview", "Door open");
    messages.AddEntity(mail);
    ASSERT_EQ(f.module->SetMessageBook(&messages), 0);
    f.Task("NewAlarm");
    // The alarm names itself as the one to follow, which is the retry choice. Its key is Alarm_0
    // because the book was empty, and the reference must survive writing and reading.
    for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{{"AlarmName", "Door"},
                                                                                    {"AlarmTrigger", "None"},
                                                                                    {"AlarmDestination", "Contact_0"},
                                                                                    {"AlarmTransmission", "SMTP"},
                                                                                    {"AlarmMessageName", "Message_0"},
                                                                                    {"AlarmCascadeAlarm", "Alarm_0"}})
        f.form->UserSets(id, value);
    f.Run();
    f.Task("Accept");
    // Goes through the properties of every alarm and lists the invalid ones with key, id and raw
    // value, so a failure shows what is wrong. An empty text means that nothing is invalid.
    auto invalid = [&] {
        std::string found;
        f.Run([&] {
            for (const auto& [key, a] : f.module->GetAlarms())
                for (const Property& p : *a)
                    if (!p.IsValid())
                        found += key + " " + p.GetId() + "=[" + p.GetRawValue() + "] ";
        });
        return found;
    };
    // Checked before writing too, so a failure after reading can be put down to the round trip.
    EXPECT_EQ(invalid(), "");
    ZuXMLProject project;
    ASSERT_EQ(f.module->WriteProject(project), 0);
    f.Run();
    f.Read(project.GetFileText());
    // Reading replaces the alarms in the book: the same alarm read into the module that wrote it
    // does not appear twice.
    EXPECT_EQ(f.Keys(), (std::vector<std::string>{"Alarm_0"}));
    EXPECT_EQ(invalid(), "") << project.GetFileText();
}

}  // namespace

namespace {

// Three alarms on variables of both kinds and one whose variable, contact
// and transmission the project does not hold, as the program writes them.
const char* const kWatching
    = "<ZUVO><NALO><Settings><Advanced><Books><AlarmBook>"
      "<Alarm_0 Name='Door' Trigger='Variable' ProcessVar='Variable_1' State='both' Enabled='TRUE'"
      " Recipient='Contact_0' _='SMTP' Template='Message_0' CascadeAlarm='None'/>"
      "<Alarm_1 Name='Tank' Trigger='Variable' ProcessVar='Variable_0' ThresholdMin='10' ThresholdMax='20'"
      " State='high' Enabled='TRUE' Recipient='Contact_0' _='SMTP' Template='Message_0' CascadeAlarm='None'/>"
      "<Alarm_2 Name='Lost' Trigger='Variable' ProcessVar='Variable_9' ThresholdMin='1' ThresholdMax='5'"
      " State='low' Enabled='FALSE'"
      " Recipient='Contact_9' _='Pigeon' Template='Message_0' CascadeAlarm='None'/>"
      "</AlarmBook></Books></Advanced></Settings></NALO></ZUVO>";

// Whatever came and did not come yet, the module writes back what it read:
// the state of an alarm whose variable is not known (not published yet, or
// one the project lacks) and a contact no address book held stay as they
// were, the alarm shown invalid; only a contact the user deleted leaves its
// alarms without destination.
TEST_F(AlarmModuleTest, WhatTheModuleDoesNotKnowIsWrittenBackAsItWasRead)
{
    ZuXMLProject project;
    project.LoadText(Quoted(kWatching));
    // The reference is the text the project gives back after loading, not kWatching itself, so
    // differences in layout do not count.
    const std::string read = project.GetFileText();
    // Not done through f.Read, because the same project object is written to and compared in the
    // steps below.
    ASSERT_EQ(f.module->ReadProject(project), 0);
    f.Run();

    const FormDef contactForm = alarmtest::ShippedForm(2, "Contact");
    Book contacts("AddressBook", "Contact_", 0);
    contacts.SetFormDef(contactForm);
    auto* ann = new Entity("Contact_0", &contactForm);
    ann->SetValue("ContactName", "Ann");
    ann->SetValue("ContactEmail", "ann@example.org");
    contacts.AddEntity(ann);
    // Copied and then emptied, so the book keeps its form and names but holds no variables.
    Book noVariables = variables.book;
    noVariables.Clear();

    // The steps build on each other and their order matters: the state of the module after one is
    // the start of the next. The address book comes twice, since an earlier book to compare with
    // could make a contact look deleted.
    const struct {
        const char* after;
        std::function<void()> arrives;
    } steps[] = {
        {"the read, before any book", [] {}},
        {"a variable book without the variables", [&] { f.Publish(noVariables); }},
        {"an address book without the contact",
         [&] {
             ASSERT_EQ(f.module->SetAddressBook(&contacts), 0);
             f.Run();
         }},
        {"the variables", [&] { f.Publish(variables.book); }},
        {"the same address book again",
         [&] {
             ASSERT_EQ(f.module->SetAddressBook(&contacts), 0);
             f.Run();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.after);
        step.arrives();
        // Written after every step, so the trace names the arrival that changed something.
        ASSERT_EQ(f.module->WriteProject(project), 0);
        f.Run();
        EXPECT_EQ(project.GetFileText(), read);
    }
    EXPECT_EQ(f.Stored("Alarm_2", "AlarmVariableMissing"), "Variable missing!");
    EXPECT_FALSE(f.StoredValid("Alarm_2", "AlarmVariableMissing"));
    // Each state in the variant of its variable's kind.
    auto variants = [&](const std::string& key) {
        std::string shown;
        f.Run([&] {
            const Entity& a = *f.module->GetAlarms().FindEntity(key);
            for (const char* id : {"AlarmState|Binary", "AlarmState|Integer"})
                shown += (a.FindProperty(id)->IsPresent() ? a.FindProperty(id)->GetValue() : "-") + "/";
        });
        return shown;
    };
    // Alarm_0 watches the door and Alarm_1 the tank. Before the variables came, the module could
    // not know which variant applied.
    EXPECT_EQ(variants("Alarm_0"), "both/-/");
    EXPECT_EQ(variants("Alarm_1"), "-/high/");

    // Opened in the form, the alarm on the unknown variable keeps its
    // thresholds and state as they are: nothing makes them absent.
    f.form->TakePresenceCalls();
    Edit("Alarm_2");
    // Neither prefix may occur, not even with a 1 after it: the items are to be left alone, not
    // hidden and shown again.
    for (const std::string& call : f.form->TakePresenceCalls())
        EXPECT_EQ(call.rfind("AlarmThreshold", 0) == 0 || call.rfind("AlarmState", 0) == 0, false) << call;
    EXPECT_TRUE(f.form->Present("AlarmVariableMissing"));
    // Cancelled, it changes nothing: the entries it has stay as they are.
    f.log.Take();
    f.Task("Discard");
    // Unlike the discards of Alarm_0 above, where the variable is known, this one writes nothing,
    // because a rebuild without the variable would lose the state the project holds.
    EXPECT_EQ(f.log.Take(), std::vector<std::string>{});

    // The contact deleted: its alarms lose their destination.
    contacts.RemoveKey("Contact_0");
    ASSERT_EQ(f.module->SetAddressBook(&contacts), 0);
    f.Run();
    EXPECT_EQ(f.Stored("Alarm_0", "AlarmDestination"), "");
    EXPECT_EQ(f.Stored("Alarm_1", "AlarmDestination"), "");
    // Contact_9 was in none of the books, so the module cannot call it deleted and keeps the
    // reference.
    EXPECT_EQ(f.Stored("Alarm_2", "AlarmDestination"), "Contact_9");
}

}  // namespace
