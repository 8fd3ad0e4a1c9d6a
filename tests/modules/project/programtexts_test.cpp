// The device program texts, each against the exact text the device reads.
#include <gtest/gtest.h>

#include "framework/book.h"
#include "framework/entity.h"
#include "modules/project/programtexts.h"

namespace {

// Checks the text that conditions and jobs put into a device program, and the conversion of marked
// references, by comparing whole strings. The fixture fills a book with three variables before
// each of its tests. The condition and set builders look a variable up there by key and write its
// path, while its first value helps choose between signed and unsigned comparison. A key that the
// book lacks yields an empty text. The reference test works on plain maps and so runs without the
// fixture.
class ProgramTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormGroup group;
        for (const char* id : {"VariableKey", "VariablePath", "VariableFirstValue"}) {
            FormItem item;
            item.Id = id;
            // Wrapped in std::string so that the characters are compared, not two pointers.
            item.Key = std::string(id) == "VariableKey";
            group.Items.push_back(item);
        }
        FormDef form;
        form.Id = "Variable";
        form.AddGroup(group);
        // Has to come before the Add calls, which build each entity on the form they get back from
        // the book.
        variables.SetFormDef(form);
        Add("Unsigned", "/Process/Vars/Level", "0");
        Add("Signed", "/Process/Vars/Temp", "-40");
        // The ampersand must come out as &amp;amp; while the byte E4 passes through as that single
        // byte.
        Add("Escaped", "/Process/Vars/A&B\xe4", "");
    }
    void Add(const std::string& key, const std::string& path, const std::string& firstValue)
    {
        auto* entity = new Entity(key, variables.GetFormDef());
        entity->SetValue("VariablePath", path);
        entity->SetValue("VariableFirstValue", firstValue);
        variables.AddEntity(entity);
    }
    Book variables{"VariableBook", "Variable_", 0};
};

}  // namespace

TEST_F(ProgramTexts, VariableConditionsCompareSignedWhenTheRangeOrTheFirstBoundIsNegative)
{
    // Level starts at 0, so bounds 5 and -5 still give GE and LE: a negative second bound alone
    // doesn't count. A first bound of -5 gives GEI and LEI, and so does Temp with its first value
    // of -40, even for bounds 1 and 2. Bounds are written as given, blanks included.
    struct Case {
        const char* key;
        const char* first;
        const char* second;
        std::string text;
    } cases[] = {
        {"Unsigned", "5", "-5",
         "<GE v1=\"/Process/Vars/Level\" v2=\"5\"/>\r\n<LE v1=\"/Process/Vars/Level\" v2=\"-5\"/>\r\n<ANB "
         "_=\"\"/>\r\n"},
        {"Unsigned", "-5", "10",
         "<GEI v1=\"/Process/Vars/Level\" v2=\"-5\"/>\r\n<LEI v1=\"/Process/Vars/Level\" v2=\"10\"/>\r\n"
         "<ANB _=\"\"/>\r\n"},
        {"Signed", " 1 ", "2",
         "<GEI v1=\"/Process/Vars/Temp\" v2=\" 1 \"/>\r\n<LEI v1=\"/Process/Vars/Temp\" v2=\"2\"/>\r\n<ANB "
         "_=\"\"/>\r\n"},
        {"Escaped", "", "",
         "<GE v1=\"/Process/Vars/A&amp;B\xe4\" v2=\"\"/>\r\n<LE v1=\"/Process/Vars/A&amp;B\xe4\" v2=\"\"/>\r\n"
         "<ANB _=\"\"/>\r\n"},
        {"Missing", "1", "2", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildVariableCondition(variables, c.key, c.first, c.second), c.text) << c.key << " " << c.first;
}

TEST_F(ProgramTexts, ErrorConditionsAndSetJobs)
{
    EXPECT_EQ(BuildErrorCondition(variables, "Signed", "3"),
              "<LDS v1=\"/Process/Vars/Temp\" AddInfo=\"ErrorCode\"/>\r\n<LD v1=\"3\"/>\r\n<SUB/>\r\n");
    EXPECT_EQ(BuildErrorCondition(variables, "Missing", "3"), "");
    // Values are escaped too, not just paths.
    EXPECT_EQ(BuildSetVariableJob(variables, "Unsigned", "<1>"),
              "<Set _=\"/Process/Vars/Level\" value=\"&lt;1&gt;\"/>\r\n");
    EXPECT_EQ(BuildSetVariableJob(variables, "Missing", "1"), "");
}

TEST_F(ProgramTexts, SendMailJobsCarryHandlersOnlyWhenThereIsOne)
{
    // "None" counts as no handler, just like an empty one, so confirmation 3 leaves no trace. With
    // a handler, -1 means no confirmation, while 0 is already a valid ID and brings the timeout
    // lines with it.
    struct Case {
        const char* handler;
        int confirmation;
        std::string text;
    } cases[] = {
        {"", 3, "<SendMail _=\"/Jobs/Mail\"/>\r\n"},
        {"None", 3, "<SendMail _=\"/Jobs/Mail\"/>\r\n"},
        {"EH_1", -1, "<SendMail _=\"/Jobs/Mail\">\r\n <OnError _=\"EH_1\"/>\r\n</SendMail>\r\n"},
        {"EH_1", 0,
         "<SendMail _=\"/Jobs/Mail\">\r\n <OnError _=\"EH_1\"/>\r\n <OnTimeout _=\"EH_1\"/>\r\n"
         " <ConfirmID _=\"0\"/>\r\n <Timeout _=\"60\"/>\r\n</SendMail>\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildSendMailJob("/Jobs", "Mail", c.handler, c.confirmation, "60"), c.text) << c.handler;
}

TEST(ProgramTextReferences, ConvertBetweenDeviceAndDisplayNotation)
{
    const std::map<std::string, std::string> toDisplay = {{"V1", "Level"}, {"V2", "{V1}"}};
    const std::map<std::string, std::string> toDevice = {{"Level", "V1"}};
    struct Case {
        // In these literals the \xae escape ends only because V and X aren't hex digits; a name
        // starting with 0-9 or A-F would need a split literal.
        std::string device;
        std::string display;
    } cases[] = {
        {"Level \xaeV1; reached", "Level {Level} reached"},
        {"\xaeV1;\xaeV1;", "{Level}{Level}"},
        // An unknown name stays and the search goes on behind it.
        {"\xaeX; \xaeV1;", "\xaeX; {Level}"},
        // A mapped name holding the markers is not converted again.
        {"\xaeV2; end", "{{V1}} end"},
        // No close marker after the open one: the rest stays as it is.
        {"\xaeV1; and \xaeV1", "{Level} and \xaeV1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceMarkedReferences(c.device, toDisplay, "\xae", ";", "{", "}"), c.display) << c.device;
    // The way back is the same function with the inverse map and the marker pairs swapped.
    EXPECT_EQ(ReplaceMarkedReferences("Level {Level} reached", toDevice, "{", "}", "\xae", ";"),
              "Level \xaeV1; reached");
}
