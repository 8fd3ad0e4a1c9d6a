// The real program with a project whose alarm and switching rule send
// messages under subjects with text of their own around the message's
// reference: the alarm's and the rule's forms left with Cancel and with OK
// change nothing the program saves; another message picked in the form
// makes the subject that message's reference.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/realprogram.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

// An alarm on a process variable and a command rule that confirms by SMS,
// with every entry their conversions make.
const char* const kProject
    = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n"
      "   <AddressBook>\r\n"
      "    <Contact_0 Name=\"Ann\"><Email _=\"ann@example.org\"/><SMS_No _=\"171000\"/></Contact_0>\r\n"
      "   </AddressBook>\r\n"
      "   <UserTemplates>\r\n"
      "    <Message_0 Name=\"Hot\" Type=\"Mail\" UseSignature=\"1\"><Subject _=\"Boiler hot\"/>"
      "<Body>The boiler is hot.</Body></Message_0>\r\n"
      "    <Message_1 Name=\"Cold\" Type=\"Mail\" UseSignature=\"1\"><Subject _=\"Boiler cold\"/>"
      "<Body>The boiler is cold.</Body></Message_1>\r\n"
      "    <Message_2 Name=\"On\" Type=\"SMS\" UseSignature=\"1\"><Subject _=\"Pump on\"/></Message_2>\r\n"
      "    <Message_3 Name=\"Started\" Type=\"SMS\" UseSignature=\"1\"><Subject _=\"Pump started\"/></Message_3>\r\n"
      "   </UserTemplates>\r\n"
      "   <EventHandler>\r\n"
      "    <Alarm_0 Name=\"Boiler\"><SendMail _=\"MessageJobTemplates/Alarm_0\"/></Alarm_0>\r\n"
      "    <Cmd0><SendMail _=\"MessageJobTemplates/Switch_0\"/></Cmd0>\r\n"
      "   </EventHandler>\r\n"
      "   <EventStates>\r\n"
      "    <Alarm_0 Var=\"Variable_0\"><Event _=\"Alarm_0\"/><Enabled _=\"TRUE\"/>"
      "<ProcessVar _=\"/Process/PV/Variable_0\" flank=\"both\"/></Alarm_0>\r\n"
      "   </EventStates>\r\n"
      "   <MessageJobTemplates>\r\n"
      "    <Alarm_0 _=\"SMTP\"><Recipient _=\"AddressBook/Contact_0\"/><Sender _=\"AddressBook/MySelf\"/>"
      "<Subject _=\"Alarm: \xae/D/UserTemplates/Message_0/Subject; now\"/>"
      "<Body _=\"/D/UserTemplates/Message_0/Body\"/></Alarm_0>\r\n"
      "    <Switch_0 _=\"SMS\"><Recipient _=\"AddressBook/Contact_0\"/><Sender _=\"AddressBook/MySelf\"/>"
      "<Subject _=\"Done: \xae/D/UserTemplates/Message_2/Subject;!\"/></Switch_0>\r\n"
      "   </MessageJobTemplates>\r\n"
      "   <AccRights><User><Def_Message Plain=\"Secret4Pump\"/></User></AccRights>\r\n"
      "   <ProcessVars>\r\n    <Variable_0 Name=\"Level 0\"/>\r\n   </ProcessVars>\r\n"
      "   <Advanced>\r\n    <Settings><ConfigVersion _=\"2\"/></Settings>\r\n    <Books>\r\n"
      "     <ProductBook><Product_0 Name=\"DG-100\" Path=\"C42\"/></ProductBook>\r\n"
      "     <AlarmBook>\r\n"
      "      <Alarm_0 Name=\"Boiler\" Trigger=\"Variable\" ProcessVar=\"Variable_0\" State=\"both\" Enabled=\"TRUE\""
      " Recipient=\"Contact_0\" _=\"SMTP\" Template=\"Message_0\" CascadeAlarm=\"None\"/>\r\n"
      "     </AlarmBook>\r\n"
      "     <SwitchBook>\r\n"
      "      <Switch_0 Type=\"SMS\" Command=\"Cmd0\" Mode=\"None\" ConfirmContact=\"Contact_0\""
      " ConfirmTransmission=\"SMS\" ConfirmMessage=\"Message_2\" Variable=\"None\"/>\r\n"
      "     </SwitchBook>\r\n"
      "    </Books>\r\n   </Advanced>\r\n"
      "  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";

// The replacement of every occurrence of a text.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class TemplateSubjectTest : public RealProgramTest {
protected:
    TemplateSubjectTest() : RealProgramTest("templatesubject") { }

    // The project saved under a new name; its text.
    std::string SaveAs(const std::string& name) { return SaveProjectAs(dir_ / (name + ".ZuXML")); }
    void OpenAlarm()
    {
        ClickModule(kAlarmModule);
        ClickListRow("Alarm_0");
        ClickTask("EditAlarm");
    }
    void OpenRule()
    {
        ClickModule(kSwitchingModule);
        ClickTask("Switch");
        ClickListRow("Switch_0");
        ClickTask("EditSwitch");
    }
};

TEST_F(TemplateSubjectTest, LeavingTheFormsKeepsTheSubjectsUntilAnotherMessageIsPicked)
{
    TestWatchdog dog("template subjects", std::chrono::seconds(280));
    const fs::path file = dir_ / "site.ZuXML";
    std::ofstream(file, std::ios::binary) << kProject;
    StartProgram({file.string()});
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    std::string expected = SaveAs("at-once");
    ASSERT_NE(expected.find("Alarm: &#xae;/D/UserTemplates/Message_0/Subject; now"), std::string::npos) << expected;

    const struct {
        const char* what;
        std::function<void()> steps;
        // What the project then holds that it did not hold before.
        std::vector<std::pair<std::string, std::string>> changes;
    } cases[] = {
        {"the alarm's form cancelled",
         [&] {
             OpenAlarm();
             PressCancel();
         },
         {}},
        {"the alarm's form left with OK",
         [&] {
             OpenAlarm();
             PressOk();
         },
         {}},
        {"the rule's form cancelled",
         [&] {
             OpenRule();
             PressCancel();
         },
         {}},
        {"the rule's form left with OK",
         [&] {
             OpenRule();
             PressOk();
         },
         {}},
        {"another message picked for the alarm",
         [&] {
             OpenAlarm();
             PickEntry("AlarmMessageName", "Message_1");
             PressOk();
         },
         {{"Alarm: &#xae;/D/UserTemplates/Message_0/Subject; now", "&#xae;/D/UserTemplates/Message_1/Subject;"},
          {"/D/UserTemplates/Message_0/Body", "/D/UserTemplates/Message_1/Body"},
          {"Template=\"Message_0\"", "Template=\"Message_1\""}}},
        {"another message picked for the rule",
         [&] {
             OpenRule();
             PickEntry("SwitchConfirmMessageName", "Message_3");
             PressOk();
         },
         {{"Done: &#xae;/D/UserTemplates/Message_2/Subject;!", "&#xae;/D/UserTemplates/Message_3/Subject;"},
          {"ConfirmMessage=\"Message_2\"", "ConfirmMessage=\"Message_3\""}}},
    };
    int saves = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.steps();
        ASSERT_FALSE(HasFatalFailure()) << Dump();
        ASSERT_TRUE(Pump([&] { return !EditOpen(); })) << Dump();
        // The entries the form's end rebuilds reach the event module as
        // posted calls; the save comes after they ran.
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        for (const auto& [from, to] : c.changes) {
            ASSERT_NE(expected.find(from), std::string::npos) << from;
            expected = Replaced(expected, from, to);
        }
        EXPECT_EQ(SaveAs("saved-" + std::to_string(++saves)), expected);
    }
}

}  // namespace
