// The message-job templates of an alarm and of a switching rule as the real
// event module keeps them, while the alarm and switching modules rebuild
// their entries at the end of every edit: the project the three modules
// write after the alarm's or the rule's form is left with Cancel, with OK
// and no change, and with OK after another message was chosen. A subject
// no choice of a message gives stays as read until the user chooses another
// message; then it becomes that message's reference.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/msgboxflags.h"
#include "framework/zuxmlproject.h"
#include "tests/modules/alarms/alarmmodule_fixture.h"
#include "tests/modules/alarms/eventmodule_fixture.h"
#include "tests/modules/alarms/switching_fixture.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

// A cascade alarm and a command rule with a confirmation, with every entry
// their conversions make; the templates' subjects carry text around the
// reference to the message, which no choice of a message gives.
const char* const kProject
    = "<ZUVO><NALO><Settings>"
      "<EventHandler>"
      "<Alarm_0 Name='Boiler'><SendMail _='MessageJobTemplates/Alarm_0'/></Alarm_0>"
      "<Pump_on><Set _='/Process/IO/DO/P1' value='1'/>"
      "<SendMail _='MessageJobTemplates/Switch_0'/></Pump_on>"
      "</EventHandler>"
      "<MessageJobTemplates>"
      "<Alarm_0 _='SMTP'><Recipient _='AddressBook/Contact_0'/><Sender _='AddressBook/MySelf'/>"
      "<Subject _='Alarm: &#xae;/D/UserTemplates/Message_0/Subject; now'/>"
      "<Body _='/D/UserTemplates/Message_0/Body'/></Alarm_0>"
      "<Switch_0 _='GSMSMS'><Recipient _='AddressBook/Contact_0'/><Sender _='AddressBook/MySelf'/>"
      "<Subject _='Done: &#xae;/D/UserTemplates/Message_2/Subject;!'/></Switch_0>"
      "</MessageJobTemplates>"
      "<Advanced><Books>"
      "<AlarmBook><Alarm_0 Name='Boiler' Trigger='Cascade' Recipient='Contact_0' _='SMTP' Template='Message_0'"
      " CascadeAlarm='None' Enabled='TRUE'/></AlarmBook>"
      "<SwitchBook><Switch_0 Type='SMS' Command='Pump_on' Mode='Value' Variable='Pump' Value='1'"
      " ConfirmContact='Contact_0' ConfirmTransmission='SMS' ConfirmMessage='Message_2'/></SwitchBook>"
      "</Books></Advanced>"
      "<AccRights><User><Def_Message Plain='Secret4Pump'/></User></AccRights>"
      "</Settings></NALO></ZUVO>";

// The replacement of every occurrence of a text.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The real event module with the alarm and switching modules linked to it,
// and the books of the other modules they get.
class LinkedModules {
public:
    LinkedModules()
    {
        alarms.manager.modules[4] = events.module;
        alarms.Start();

        contactForm = alarmtest::ShippedForm(2, "Contact");
        contacts.SetFormDef(contactForm);
        auto* ann = new Entity("Contact_0", &contactForm);
        ann->SetValue("ContactName", "Ann");
        ann->SetValue("ContactEmail", "ann@example.org");
        ann->SetValue("ContactSMS_No", "555");
        contacts.AddEntity(ann);

        messageForm = alarmtest::ShippedForm(6, "Message");
        messages.SetFormDef(messageForm);
        const struct {
            const char* key;
            const char* type;
            const char* subject;
        } shipped[] = {
            {"Message_0", "Mail", "Boiler hot"},
            {"Message_1", "Mail", "Boiler cold"},
            {"Message_2", "SMS", "Pump on"},
            {"Message_3", "SMS", "Pump started"},
        };
        for (const auto& m : shipped) {
            auto* message = new Entity(m.key, &messageForm);
            message->SetValue("MessageName", m.subject);
            message->SetValue("MessageType", m.type);
            message->SetValue("MessageSubjectPreview", m.subject);
            message->SetValue(std::string("MessageBodyPreview|") + m.type, std::string(m.subject) + "!");
            messages.AddEntity(message);
        }
    }
    ~LinkedModules()
    {
        switches.harness.Stop();
        alarms.Stop();
    }

    // The project read by the three modules, each book given to them as its
    // owner publishes it.
    void Read()
    {
        project.LoadText(Quoted(kProject));
        read = project.GetFileText();
        ASSERT_EQ(events.module->ReadProject(project), 0);
        ASSERT_EQ(alarms.module->ReadProject(project), 0);
        ASSERT_EQ(switches.module->ReadProject(project), 0);
        variables = switchtest::StandardVariables();
        for (ModuleThread* module :
             {static_cast<ModuleThread*>(events.module), static_cast<ModuleThread*>(alarms.module),
              static_cast<ModuleThread*>(switches.module)}) {
            moduletest::RunOn(*module, [] {});
        }
        ASSERT_EQ(events.module->OnVariableBook(&variables, 10), 0);
        ASSERT_EQ(alarms.module->OnVariableBook(&variables, 10), 0);
        ASSERT_EQ(switches.module->OnVariableBook(&variables, 10), 0);
        ASSERT_EQ(events.module->SetAddressBook(&contacts), 0);
        ASSERT_EQ(alarms.module->SetAddressBook(&contacts), 0);
        ASSERT_EQ(switches.module->SetAddressBook(&contacts), 0);
        ASSERT_EQ(events.module->SetMessageBook(&messages), 0);
        ASSERT_EQ(alarms.module->SetMessageBook(&messages), 0);
        ASSERT_EQ(switches.module->SetMessageBook(&messages), 0);
        Settle();
    }
    // The calls the alarm and switching modules posted have reached the
    // event module, and what it posted has run.
    void Settle()
    {
        alarms.Run();
        switches.Run();
        events.Run();
    }
    // The project as the three modules write it.
    std::string Written()
    {
        Settle();
        EXPECT_EQ(events.module->WriteProject(project), 0);
        EXPECT_EQ(alarms.module->WriteProject(project), 0);
        EXPECT_EQ(switches.module->WriteProject(project), 0);
        Settle();
        return project.GetFileText();
    }

    eventtest::EventModuleFixture events;
    eventtest::EventView alarmView;
    alarmtest::AlarmModuleFixture alarms{alarmView};
    switchtest::SwitchingModuleFixture switches{events.module};
    FormDef contactForm;
    FormDef messageForm;
    Book contacts{"AddressBook", "Contact_", 0};
    Book messages{"MessageBook", "Message_", 0};
    Book variables;
    ZuXMLProject project;
    std::string read;
};

class TemplateSubjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    TestWatchdog dog{"template subjects"};
};

TEST_F(TemplateSubjectTest, ASubjectFollowsTheMessageOnlyWhenTheUserChoosesAnother)
{
    const struct {
        const char* what;
        std::function<void(LinkedModules&)> edit;
        // What the project then holds that it did not hold as read.
        std::vector<std::pair<std::string, std::string>> changes;
    } cases[] = {
        {"the alarm's form cancelled",
         [](LinkedModules& t) {
             t.alarms.Task("Alarm");
             t.alarms.Select("Alarm_0");
             t.alarms.Task("EditAlarm");
             t.alarms.form->UserSets("AlarmName", "Furnace");
             t.alarms.Run();
             t.alarms.Task("Discard");
         },
         {}},
        {"the alarm's form left with OK unchanged",
         [](LinkedModules& t) {
             t.alarms.Task("Alarm");
             t.alarms.Select("Alarm_0");
             t.alarms.Task("EditAlarm");
             t.alarms.Task("Accept");
         },
         {}},
        {"the alarm's form left with OK after another message",
         [](LinkedModules& t) {
             t.alarms.Task("Alarm");
             t.alarms.Select("Alarm_0");
             t.alarms.Task("EditAlarm");
             t.alarms.form->UserSets("AlarmMessageName", "Message_1");
             t.alarms.Run();
             t.alarms.Task("Accept");
         },
         {{"Alarm: &#xae;/D/UserTemplates/Message_0/Subject; now", "&#xae;/D/UserTemplates/Message_1/Subject;"},
          {"/D/UserTemplates/Message_0/Body", "/D/UserTemplates/Message_1/Body"},
          {"Template=\"Message_0\"", "Template=\"Message_1\""}}},
        {"the rule's form cancelled",
         [](LinkedModules& t) {
             t.switches.Select("Switch_0");
             t.switches.Task("EditSwitch");
             t.switches.UserSets("SwitchCommand", "Pump_off");
             t.switches.Task("Discard");
         },
         {}},
        {"the rule's form left with OK unchanged",
         [](LinkedModules& t) {
             t.switches.Select("Switch_0");
             t.switches.Task("EditSwitch");
             t.switches.Task("Accept");
         },
         {}},
        {"the rule's form left with OK after another message",
         [](LinkedModules& t) {
             t.switches.Select("Switch_0");
             t.switches.Task("EditSwitch");
             t.switches.UserSets("SwitchConfirmMessageName", "Message_3");
             t.switches.Task("Accept");
         },
         {{"Done: &#xae;/D/UserTemplates/Message_2/Subject;!", "&#xae;/D/UserTemplates/Message_3/Subject;"},
          {"ConfirmMessage=\"Message_2\"", "ConfirmMessage=\"Message_3\""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on modules of its own.
        auto t = std::make_unique<LinkedModules>();
        t->Read();
        ASSERT_EQ(t->Written(), t->read) << "before the form";
        c.edit(*t);
        EXPECT_FALSE(t->alarms.Editing());
        EXPECT_FALSE(t->switches.Editing());
        std::string expected = t->read;
        for (const auto& [from, to] : c.changes) {
            ASSERT_NE(expected.find(from), std::string::npos) << from;
            expected = Replaced(expected, from, to);
        }
        EXPECT_EQ(t->Written(), expected);
    }
}

// An alarm deleted and a new one made under its key before the project is
// saved: the new alarm's template is a template of its own, whose subject
// is the reference to the message chosen, whatever the deleted one held.
TEST_F(TemplateSubjectTest, ANewAlarmUnderADeletedAlarmsKeyGetsTheReferenceOfItsMessage)
{
    LinkedModules t;
    t.Read();
    t.alarms.Task("Alarm");
    t.alarms.Select("Alarm_0");
    t.alarmView.Answer(MsgBoxYesResult);
    t.alarms.Task("DeleteAlarm");
    ASSERT_EQ(t.alarms.Keys(), std::vector<std::string>{});
    t.alarms.Task("NewAlarm");
    ASSERT_EQ(t.alarms.Keys(), std::vector<std::string>{"Alarm_0"});
    for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{{"AlarmName", "Boiler"},
                                                                                    {"AlarmTrigger", "Cascade"},
                                                                                    {"AlarmDestination", "Contact_0"},
                                                                                    {"AlarmTransmission", "SMTP"},
                                                                                    {"AlarmMessageName", "Message_0"}})
        t.alarms.form->UserSets(id, value);
    t.alarms.Run();
    t.alarms.Task("Accept");
    ASSERT_FALSE(t.alarms.Editing());
    const std::string written = t.Written();
    EXPECT_NE(written.find("<Alarm_0 _=\"SMTP\">\r\n     <Recipient _=\"AddressBook/Contact_0\"/>\r\n"
                           "     <Sender _=\"AddressBook/MySelf\"/>\r\n"
                           "     <Subject _=\"&#xae;/D/UserTemplates/Message_0/Subject;\"/>\r\n"
                           "     <Body _=\"/D/UserTemplates/Message_0/Body\"/>\r\n    </Alarm_0>"),
              std::string::npos)
        << written;
}

}  // namespace
