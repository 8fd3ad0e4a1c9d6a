// The stored message texts as the device reads them: the project's
// "UserTemplates" section uploaded into the simulated device, which fills
// the references of a message it sends.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/messagebook.h"
#include "simulator/element.h"
#include "simulator/messagetext.h"
#include "simulator/station.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/xmltext.h"

namespace {

// Takes a message along its whole way: previews entered as a user would, stored texts built by the
// message book, the project section uploaded, and the simulated device putting values in place of
// the references.
class MessageDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        messages.GetBook().SetFormDef(messagetest::MessageForm());
        messages.Rules().sigSms = "/D/UserTemplates/LocationText/SMS";
        messages.Rules().sigMail = "/D/UserTemplates/LocationText/Email";
        xmlistream definition(messagetest::MessageModuleDefText());
        // The macro tree and the variables are set before a test adds a message, because
        // UpdateTexts can turn names such as {Time} and {Tank} into references just when it knows
        // them.
        messages.SetMacroTree(
            ReadMacroTree(definition.GetRoot()->FindChild("ModuleDef")->FindChild("Options")->FindChild("Macros")));

        xmlistream doc(Quoted("<FormDef Id='Variable'><FormGroup>"
                              " <FormItem Id='VariableId' Key='1'/><FormItem Id='VariableName'/>"
                              " <FormItem Id='VariablePath'/></FormGroup></FormDef>"));
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            variableForm.ReadXml(doc, it);
        variables.SetFormDef(variableForm);
        auto* tank = new Entity("Variable_0", variables.GetFormDef());
        tank->SetValue("VariableName", "Tank");
        tank->SetValue("VariablePath", "/Process/Tank");
        variables.AddEntity(tank);
        messages.TakeVariables(variables, {});
    }

    // A new message of the type with its previews, as the user accepts it.
    void Add(const std::string& type, const std::string& text, const std::string& subject = std::string())
    {
        auto* message = new Entity(messages.GetBook().GetFormDef());
        message->SetValue("MessageName", type);
        message->SetValue("MessageType", type);
        SetVariantsByType(*message);
        if (type == "Mail") {
            message->SetValue("MessageSubjectPreview", subject);
            message->SetValue("MessageBodyPreview|Mail", text);
        } else {
            message->SetValue("MessageBodyPreview|SMS", text);
        }
        messages.UpdateTexts(*message);
        ASSERT_FALSE(messages.GetBook().AddEntity(message).empty());
    }

    // The project's templates section uploaded into the device, as the
    // upload sends it.
    void Upload()
    {
        ZuXMLProject project;
        project.Parse(Quoted("<ZUVO><NALO><Settings><UserTemplates>"
                             "<LocationText hidden='1'><Email _='Pumping station A'/><SMS _='Site A'/></LocationText>"
                             "</UserTemplates></Settings></NALO></ZUVO>"));
        messages.GetBook().WriteProject(project);
        std::multimap<std::string, std::string> sections;
        // The map gives the section its name on the device: UserTemplates is sent as TEMPLATE.
        ASSERT_EQ(project.BuildUploadSections(sections, {{"UserTemplates", "TEMPLATE"}}), 0);
        // The result of find is used without a check two lines down, so the section has to exist.
        ASSERT_EQ(sections.count("TEMPLATE"), 1u);
        // The section comes without a root. Wrapping it in D gives the tree the shape that paths
        // such as /D/UserTemplates/Message_0/Subject expect.
        const SimElement d = ParseSimElement("<D>\r\n" + sections.find("TEMPLATE")->second + "</D>\r\n");
        ASSERT_EQ(device.StoreDatabase("TEMPLATE", d), 0);
    }

    // Returns the subject alone, which is where short messages carry their text.
    std::string Sent(const std::string& jobTemplate)
    {
        return SimExpandMessageJob(device, ParseSimElement(Quoted(jobTemplate)), SimMessageContext()).subject;
    }

    MessageBook messages;
    FormDef variableForm;
    // Built in place by a lambda, so the form is complete before a test makes an entity from its
    // address.
    FormDef locationForm = [] {
        xmlistream doc(Quoted("<FormDef Id='LocationSettings'><FormGroup>"
                              " <FormItem Id='SettingsLocationTextSms'/><FormItem Id='SettingsLocationTextEmail'/>"
                              "</FormGroup></FormDef>"));
        FormDef form;
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            form.ReadXml(doc, it);
        return form;
    }();
    Book variables{"VariableBook", "Variable_"};
    SimStation device{SimStationConfig()};
};

TEST_F(MessageDeviceTest, TheDeviceSendsTheTextsWithTheirValuesAndSignatures)
{
    std::chrono::system_clock::time_point when;
    ASSERT_TRUE(SimParseTime("2026/12/16,08:30:05", when));
    // With a fixed clock the date and time in the sent texts can be compared literally.
    device.SetClock(when);
    // The name matches the last part of the variable's path /Process/Tank, which is how {Tank}
    // becomes 42 in the message.
    ASSERT_EQ(device.SetProcessValue({"Tank"}, "42"), 0);

    Entity location(&locationForm);
    location.SetValue("SettingsLocationTextSms", "Site A");
    location.SetValue("SettingsLocationTextEmail", "Pumping station A");
    // This has to come before the messages are added, since the stored texts get their signatures
    // in Add. The other test leaves it out, and its mail goes out without one even though the
    // uploaded project has the location texts.
    messages.TakeLocationTexts(location);
    Add("SMS", "Tank at {Tank} since {Time}");
    Add("Mail", "Level: {Tank}\r\nDate: {Date}", "Report {Date}");
    Upload();

    EXPECT_EQ(Sent("<MJT_0 _='GSMSMS'><Subject _='&#xae;/D/UserTemplates/Message_0/Subject;'/></MJT_0>"),
              "Tank at 42 since 08:30:05 / Site A");
    const SimExpandedMessage mail = SimExpandMessageJob(
        device,
        ParseSimElement(Quoted("<MJT_1 _='SMTP'><Subject _='&#xae;/D/UserTemplates/Message_1/Subject;'/>"
                               "<Body _='/D/UserTemplates/Message_1/Body'/></MJT_1>")),
        SimMessageContext());
    EXPECT_EQ(mail.subject, "Report 2026/12/16");
    EXPECT_EQ(mail.body,
              "Level: 42\r\nDate: 2026/12/16\r\n----------------------------------------\r\nPumping station A");
}

TEST_F(MessageDeviceTest, AClearedMailBodyIsNotSentAgain)
{
    Add("Mail", "Old body", "Subject");
    Upload();
    // The same job is sent before and after the change. It goes on referring to the body, so an
    // empty result shows that the second upload has replaced the old text on the device.
    const std::string job = "<MJT_0 _='SMTP'><Subject _='&#xae;/D/UserTemplates/Message_0/Subject;'/>"
                            "<Body _='/D/UserTemplates/Message_0/Body'/></MJT_0>";
    EXPECT_EQ(SimExpandMessageJob(device, ParseSimElement(Quoted(job)), SimMessageContext()).body, "Old body");

    Entity& message = messages.GetBook().GetEntity("Message_0");
    message.SetValue("MessageBodyPreview|Mail", "");
    // Clearing the preview does not change the stored body by itself; this call carries it over,
    // and without it the upload would send the old text again.
    messages.UpdateTexts(message);
    Upload();
    EXPECT_EQ(SimExpandMessageJob(device, ParseSimElement(Quoted(job)), SimMessageContext()).body, "");
}

}  // namespace
