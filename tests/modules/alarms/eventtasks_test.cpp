/*
 * Checks which alarm tasks are enabled in a given situation, and how a handler's job text is
 * turned into readable lines. The first test feeds a table of contexts to EventTaskStates and
 * compares the names that come back enabled, then asks once with an empty context whether the full
 * set of names is there. The second fills message templates through the books fixture and passes
 * them, with contacts and messages, to DescribeJobs, expecting one line for each job. No device or
 * connection takes part: being linked is just a flag in the context.
 */
#include "modules/alarms/eventtasks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/modules/alarms/eventbooks_fixture.h"

namespace {

// Keyed by name, so a task listed twice would count once and the size check below counts distinct
// names.
std::map<std::string, bool> States(const EventTaskContext& context)
{
    std::map<std::string, bool> states;
    for (const auto& [task, enabled] : EventTaskStates(context))
        states[task] = enabled;
    return states;
}

// Keeps the order in which EventTaskStates lists the tasks, so comparing against a vector checks
// the order as well as the set.
std::vector<std::string> Enabled(const EventTaskContext& context)
{
    std::vector<std::string> enabled;
    for (const auto& [task, on] : EventTaskStates(context))
        if (on)
            enabled.push_back(task);
    return enabled;
}

TEST(EventTaskStatesTest, TasksFollowConnectionFormEditingAndSelection)
{
    using V = std::vector<std::string>;
    // The context is filled by position. Going by the labels: the form, then the flags for open,
    // shown only and module shown, then the selected key and the link. Swapping two flags would
    // still compile but test another situation.
    const struct {
        const char* what;
        EventTaskContext context;
        V enabled;
    } cases[] = {
        {"handler selected, no link",
         {"EventHandler", false, false, true, "EH_0", false},
         V{"NewEventHandler", "DuplicateEventHandler", "EditEventHandler", "DeleteEventHandler"}},
        {"handler selected, linked",
         {"EventHandler", false, false, true, "EH_0", true},
         V{"NewEventHandler", "DuplicateEventHandler", "EditEventHandler", "DeleteEventHandler", "TestEventHandler"}},
        {"handler open for editing, linked", {"EventHandler", true, false, true, "EH_0", true}, V{"Accept", "Discard"}},
        {"an entry shown only", {"EventHandler", true, true, true, "Alarm_0", true}, V{"Discard"}},
        {"nothing selected, linked", {"EventHandler", false, false, true, "", true}, V{"NewEventHandler"}},
        {"module not shown", {"EventHandler", false, false, false, "EH_0", true}, V{"NewEventHandler"}},
        {"state selected, linked",
         {"EventState", false, false, true, "ES_0", true},
         V{"NewEventState", "DuplicateEventState", "EditEventState", "DeleteEventState"}},
        {"template selected",
         {"MJT", false, false, true, "MJT_0", false},
         V{"NewMJT", "DuplicateMJT", "EditMJT", "DeleteMJT"}},
        {"trigger open", {"ICT", true, false, true, "No1", true}, V{"Accept", "Discard"}},
        {"trigger selected",
         {"ICT", false, false, true, "No1", true},
         V{"NewICT", "DuplicateICT", "EditICT", "DeleteICT"}},
        {"no form", {"", false, false, true, "", true}, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Enabled(c.context), c.enabled) << c.what;

    // Every task is named, whatever the state.
    const auto all = States({});
    // Accept and Discard make 2, New, Duplicate, Edit and Delete for each of the four forms make
    // 16, and TestEventHandler makes 1: 19 names.
    EXPECT_EQ(all.size(), 2u + 4u * 4u + 1u);
    EXPECT_TRUE(all.count("DuplicateICT"));
    EXPECT_TRUE(all.count("TestEventHandler"));
}

TEST(EventDescribeJobsTest, EveryJobIsNamedWithWhatItTouches)
{
    eventtest::EventBooksFixture f;
    const Book contacts = eventtest::Contacts({"Contact_0"});
    const Book messages = eventtest::Messages();
    f.books.SetMessageJobTemplate("Alarm_0", "Contact_0", "SMTP", "Message_0");
    f.books.SetMessageJobTemplate("Switch_0", "OA", "SMS", "Message_1");
    // Five lines must come out of this text: the XML comment gives none, and the OnError inside
    // the first SendMail adds none of its own.
    const std::string jobs = "<Set _=\"/Process/IO/DO1\" value=\"1\"/>\r\n"
                             "<!-- then the message -->\r\n"
                             "<SendMail _=\"MessageJobTemplates/Alarm_0\"><OnError _=\"Alarm_1\"/></SendMail>\r\n"
                             "<SendMail _=\"MessageJobTemplates/Switch_0\"/>\r\n"
                             "<SendMail _=\"MessageJobTemplates/Gone\"/>\r\n"
                             "<Beep _=\"3\"/>\r\n";
    const std::vector<std::string> lines = DescribeJobs(jobs, f.books.GetTemplates(), contacts, messages);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Set /Process/IO/DO1 = 1");
    // rfind with position 0 that returns 0 means "starts with", so the text after the bracket is
    // left open.
    EXPECT_EQ(lines[1].rfind("SendMail Alarm_0: Name of Message_0 -> Name of Contact_0 (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("SendMail Switch_0: Name of Message_1 -> ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("GSMSMS"), std::string::npos) << lines[2];
    // No template was set under this key, so the line keeps the whole path, where a known template
    // is shown by its key alone.
    EXPECT_EQ(lines[3].rfind("SendMail MessageJobTemplates/Gone: ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "Beep 3");

    EXPECT_TRUE(DescribeJobs("", f.books.GetTemplates(), contacts, messages).empty());
    // Text that cannot be parsed gives a single line holding the parser's message, unlike empty
    // text, which gives no lines.
    const auto broken = DescribeJobs("<Set _=\"x\">", f.books.GetTemplates(), contacts, messages);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("<Set> is not closed"), std::string::npos) << broken[0];
}

}  // namespace
