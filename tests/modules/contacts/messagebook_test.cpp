/*
 * Checks how a message book keeps two forms of a text in step: the stored text with marked
 * references, and the preview with macro names in braces. The fixture parses a small project, and
 * Read() fills the book and the location texts from it. Variables, device settings and products
 * are then handed in separately, as updates that may come later or more than once. Written() puts
 * the book back into the same project object, so a Read() after it sees what was written.
 */
#include "modules/contacts/messagebook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/xmltext.h"

namespace {

const std::string R(1, '\xae');  // the reference mark
const std::string kEntityR = "&#xae;";

// Each top-level element is read into the same FormDef, so the caller gets one form however many
// elements the text has. The parsed document ends with this call; the form is returned by value.
FormDef ReadForm(const std::string& text)
{
    xmlistream doc(Quoted(text));
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// The keys come in the book's own iteration order, so comparing them with a list checks the order
// as well as the content.
std::vector<std::string> Keys(const Book& book)
{
    std::vector<std::string> keys;
    for (const auto& [key, entity] : book)
        keys.push_back(key);
    return keys;
}

// The stored texts of a project with an SMS, a mail and the location texts
// (without the hidden mark a device gives back no such mark).
const char* const kProject
    = "<ZUVO><NALO><Settings><UserTemplates>"
      "<LocationText><Email _='Pumping station A'/><SMS _='Site A'/></LocationText>"
      "<Message_0 Name='Pump' Type='SMS' UseSignature='1'>"
      "<Subject _='Pump &#xae;/Process/P1; at &#xae;/TIMES/Time; / &#xae;/D/UserTemplates/LocationText/SMS;'/>"
      "</Message_0>"
      "<Message_1 Name='Report' Type='Mail' UseSignature='1'><Subject _='Report &#xae;/GSM/Operator;'/>"
      "<Body><E _='Level &#xae;/Process/P1;'/><E _='----------------------------------------'/>"
      "<Include _='/D/UserTemplates/LocationText/Email'/></Body></Message_1>"
      "</UserTemplates></Settings></NALO></ZUVO>";

class MessageBookTest : public ::testing::Test {
protected:
    // The string table is global: it is loaded once for the suite and cleared at the end, so that
    // its texts do not carry over into suites that run later in the same process.
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        messages.GetBook().SetFormDef(messagetest::MessageForm());
        // Rules() gives a reference, so the assignments below change the book's own rules. The two
        // paths are the ones kProject ends its messages with, the SMS in its last reference and
        // the mail in its Include; by them these endings count as signatures and stay out of the
        // previews.
        MessageTextRules& rules = messages.Rules();
        rules.sigSms = "/D/UserTemplates/LocationText/SMS";
        rules.sigMail = "/D/UserTemplates/LocationText/Email";
        xmlistream definition(messagetest::MessageModuleDefText());
        messages.SetMacroTree(
            ReadMacroTree(definition.GetRoot()->FindChild("ModuleDef")->FindChild("Options")->FindChild("Macros")));

        variables.SetFormDef(ReadForm("<FormDef Id='Variable'><FormGroup>"
                                      " <FormItem Id='VariableId' Key='1'/>"
                                      " <FormItem Id='VariableName'/>"
                                      " <FormItem Id='VariablePath'/>"
                                      " <FormItem Id='VariableDevice'/>"
                                      " <FormItem Id='VariableGroup'/>"
                                      "</FormGroup></FormDef>"));
        SetVariable("Variable_0", "Tank", "/Process/P1");
        project.Parse(Quoted(kProject));
    }

    void SetVariable(const std::string& key, const std::string& name, const std::string& path)
    {
        // Removing the key first lets one helper both add and rename: a second call with
        // Variable_0 and "Cistern" replaces "Tank" under the same key. The assertion needs the key
        // to be free, as it expects AddEntity to return exactly this one. If it fails, it leaves
        // just this helper and the calling test goes on.
        variables.RemoveKey(key);
        auto* v = new Entity(key, variables.GetFormDef());
        v->SetValue("VariableName", name);
        v->SetValue("VariablePath", path);
        ASSERT_EQ(variables.AddEntity(v), key);
    }

    void Read()
    {
        // The location texts are read before AfterRead, so they are known when it runs. The tests
        // expect previews without signatures straight after this call, before any variable or
        // device settings have arrived.
        messages.GetBook().ReadProject(project);
        messages.ReadLocationTexts(project);
        messages.AfterRead();
    }
    void TakeVariables()
    {
        messages.TakeVariables(variables, [](const std::string&) { return std::string(); });
    }
    const std::string& Value(const std::string& key, const std::string& id)
    {
        // The result refers to the string inside the book, so a test that wants to compare it
        // after a later update has to copy it first. The pointer from FindProperty is used
        // unchecked: the id must be an item of the message form.
        return messages.GetBook().GetEntity(key).FindProperty(id)->GetValue();
    }
    // A device settings entity with both location texts.
    Entity LocationTexts(const std::string& sms, const std::string& email)
    {
        // The entity is built from the form's address. As a fixture member the form outlives the
        // entities returned from here, which a form local to this function would not.
        Entity settings(&locationForm);
        settings.SetValue("SettingsLocationTextSms", sms);
        settings.SetValue("SettingsLocationTextEmail", email);
        return settings;
    }
    std::string Written()
    {
        // This changes the fixture's project and does not just produce text: the next Read()
        // starts from the written state.
        messages.GetBook().WriteProject(project);
        return project.GetFileText();
    }

    MessageBook messages;
    FormDef locationForm = ReadForm("<FormDef Id='LocationSettings'><FormGroup>"
                                    " <FormItem Id='SettingsLocationTextSms'/>"
                                    " <FormItem Id='SettingsLocationTextEmail'/>"
                                    "</FormGroup></FormDef>");
    Book variables{"VariableBook", "Variable_"};
    ZuXMLProject project;
};

TEST_F(MessageBookTest, TheLocationTextsAreNoMessageEvenWithoutTheirMark)
{
    Read();
    EXPECT_EQ(Keys(messages.GetBook()), (std::vector<std::string>{"Message_0", "Message_1"}));
    // LocationText stands beside the messages under UserTemplates, but it takes no key, so the
    // next free number after Message_0 and Message_1 is 2.
    EXPECT_EQ(messages.GetBook().AddEntity(), "Message_2");
    const std::string written = Written();
    // The search text begins with a tag that has no attributes, so a Name or Type added to
    // LocationText would break it. The file text is indented by one space a level, and Email is
    // five levels below ZUVO, hence the five spaces.
    EXPECT_NE(written.find("<LocationText>\r\n     <Email _=\"Pumping station A\"/>"), std::string::npos) << written;
    EXPECT_EQ(written.find("<LocationText Name"), std::string::npos) << written;
    EXPECT_EQ(written.find("<LocationText Type"), std::string::npos) << written;
}

TEST_F(MessageBookTest, ADeletedMessagesKeyNamesNoNewMessage)
{
    Read();
    messages.GetBook().RemoveKey("Message_0");
    // Removing the entity and reporting the deletion are two separate steps. After both, number 0
    // is held back although no message has it, and with 1 in use the next two messages become 2
    // and 3.
    messages.Deleted("Message_0");
    EXPECT_EQ(messages.GetBook().AddEntity(), "Message_2");
    EXPECT_EQ(messages.GetBook().AddEntity(), "Message_3");
    // Once the deletion is in the project, a read starts afresh.
    Written();
    Read();
    EXPECT_EQ(Keys(messages.GetBook()), (std::vector<std::string>{"Message_1", "Message_2", "Message_3"}));
    // The written project no longer contains Message_0, so the read releases its number, and the
    // lowest free one is handed out again.
    EXPECT_EQ(messages.GetBook().NewKey(), "Message_0");
}

TEST_F(MessageBookTest, PreviewsComeBackAtEveryVariableUpdate)
{
    // The project text spells the mark as a character reference; after parsing, the value holds
    // the single byte, which is why the expected text is put together with R.
    const std::string storedSms
        = "Pump " + R + "/Process/P1; at " + R + "/TIMES/Time; / " + R + "/D/UserTemplates/LocationText/SMS;";
    Read();
    // Until the variables arrive the previews show the built-in macros and
    // the variables' references; the stored texts stay, their signatures
    // too: the location texts come with the project.
    EXPECT_EQ(Value("Message_0", "MessageBodyPreview|SMS"), "Pump " + R + "/Process/P1; at {Time}");
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), storedSms);
    EXPECT_EQ(messages.Rules().locationSms, "Site A");
    EXPECT_EQ(messages.Rules().locationEmail, "Pumping station A");
    // The texts are equal to those from the project, so the call reports no change and must not
    // touch the stored signature.
    EXPECT_FALSE(messages.TakeLocationTexts(LocationTexts("Site A", "Pumping station A")));
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), storedSms);
    EXPECT_NE(Value("Message_1", "MessageBody|Mail").find("Level"), std::string::npos);

    TakeVariables();
    EXPECT_EQ(Value("Message_0", "MessageBodyPreview|SMS"), "Pump {Tank} at {Time}");
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), storedSms);
    // From the 160 characters go 9 for "Pump " and " at ", 3 for the " / " before the signature
    // and 6 for "Site A", which leaves 142. The two macros count for nothing, as their length is
    // not known until the message is sent.
    EXPECT_EQ(Value("Message_0", "MessageBodyCount"), std::to_string(160 - 9 - 3 - 6));
    // Not a GSM product: the operator shows as its reference.
    EXPECT_EQ(Value("Message_1", "MessageSubjectPreview"), "Report " + R + "/GSM/Operator;");
    // The preview has neither the dashed line nor the included location text: both belong to the
    // signature and remain just in the stored body.
    EXPECT_EQ(Value("Message_1", "MessageBodyPreview|Mail"), "Level {Tank}");
    // This is a copy on purpose, as it is compared again after the next variable update.
    const std::string storedMail = Value("Message_1", "MessageBody|Mail");
    EXPECT_NE(storedMail.find("<Include"), std::string::npos);

    // A renamed variable: the previews follow, the stored texts stay.
    SetVariable("Variable_0", "Cistern", "/Process/P1");
    TakeVariables();
    EXPECT_EQ(Value("Message_0", "MessageBodyPreview|SMS"), "Pump {Cistern} at {Time}");
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), storedSms);
    EXPECT_EQ(Value("Message_1", "MessageBody|Mail"), storedMail);

    // The same update twice gives the same book.
    const Book before = messages.GetBook();
    TakeVariables();
    for (const auto& [key, message] : messages.GetBook())
        EXPECT_TRUE(message->HasSameValues(before.GetEntity(key), true)) << key;

    // Once filled, a preview the user clears empties the stored text.
    Entity& sms = messages.GetBook().GetEntity("Message_0");
    // The stored text ends up quite empty, without a signature left over, although the message has
    // UseSignature set.
    sms.SetValue("MessageBodyPreview|SMS", "");
    EXPECT_TRUE(messages.UpdateTexts(sms));
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), "");
    // A new project read starts over.
    Read();
    // The project was not written in this test, so the read brings back the original text. New
    // location texts are reported as a change, yet the stored text stays the same because it holds
    // a reference to the location text and not its words.
    EXPECT_TRUE(messages.TakeLocationTexts(LocationTexts("Site B", "Pumping station B")));
    EXPECT_EQ(Value("Message_0", "MessageBody|SMS"), storedSms);
}

TEST_F(MessageBookTest, LocationTextsChangeCountsAndOnlyWhatTheyReport)
{
    Read();
    TakeVariables();
    // An entity without the items, or with the same texts: nothing changes.
    FormDef otherForm
        = ReadForm("<FormDef Id='Other'><FormGroup><FormItem Id='SettingsNetwork'/></FormGroup></FormDef>");
    Entity other(&otherForm);
    other.SetValue("SettingsNetwork", "GSM");
    EXPECT_FALSE(messages.TakeLocationTexts(other));
    EXPECT_FALSE(messages.TakeLocationTexts(LocationTexts("Site A", "Pumping station A")));
    EXPECT_EQ(Value("Message_0", "MessageBodyCount"), "142");
    EXPECT_TRUE(messages.TakeLocationTexts(LocationTexts("Site B, south", "Pumping station A")));
    // "Site B, south" has 13 characters where "Site A" had 6, so the count falls by 7: 160 - 9 - 3
    // - 13 = 135.
    EXPECT_EQ(Value("Message_0", "MessageBodyCount"), "135");

    // Only the SMS text reported: the e-mail text stays.
    FormDef smsOnly
        = ReadForm("<FormDef Id='Sms'><FormGroup><FormItem Id='SettingsLocationTextSms'/></FormGroup></FormDef>");
    Entity sms(&smsOnly);
    sms.SetValue("SettingsLocationTextSms", "North");
    EXPECT_TRUE(messages.TakeLocationTexts(sms));
    EXPECT_EQ(messages.Rules().locationSms, "North");
    EXPECT_EQ(messages.Rules().locationEmail, "Pumping station A");
    // "North" has 5 characters: 160 - 9 - 3 - 5 = 143.
    EXPECT_EQ(Value("Message_0", "MessageBodyCount"), "143");
    EXPECT_EQ(Value("Message_1", "MessageSignaturePreview"), "Pumping station A");
}

TEST_F(MessageBookTest, TheFirstProductDecidesTheGsmMacros)
{
    FormDef productForm = ReadForm("<FormDef Id='Product'><FormGroup>"
                                   " <FormItem Id='ProductId' Key='1'/><FormItem Id='ProductNetType'/>"
                                   "</FormGroup></FormDef>");
    Book products("ProductBook", "Product_");
    products.SetFormDef(productForm);
    // An empty book decides nothing: the call returns false and the network type keeps its initial
    // value.
    EXPECT_FALSE(messages.TakeProducts(products));
    EXPECT_EQ(messages.NetworkType(), "Analog");

    auto add = [&](const char* key, const char* netType) {
        auto* product = new Entity(key, products.GetFormDef());
        product->SetValue("ProductNetType", netType);
        ASSERT_EQ(products.AddEntity(product), key);
    };
    Read();
    EXPECT_TRUE(messages.Macros().HasUnknownMacro("{GSM Operator}"));
    EXPECT_EQ(Value("Message_1", "MessageSubjectPreview"), "Report " + R + "/GSM/Operator;");
    // Product_1 is added before Product_0 on purpose. The GSM result shows that the first product
    // is the one with the lowest key, not the one added first.
    add("Product_1", "ISDN");
    add("Product_0", "GSM");
    bool macrosChanged = false;
    EXPECT_TRUE(messages.TakeProducts(products, &macrosChanged));
    EXPECT_TRUE(macrosChanged);
    EXPECT_EQ(messages.NetworkType(), "GSM");
    // The GSM macros at once, and the texts that use them show them.
    EXPECT_FALSE(messages.Macros().HasUnknownMacro("{GSM Operator}"));
    EXPECT_EQ(Value("Message_1", "MessageSubjectPreview"), "Report {GSM Operator}");
    // The return value and the flag say different things: with the same products the call still
    // returns true, while the flag, left true by the call before, must be set back to false.
    EXPECT_TRUE(messages.TakeProducts(products, &macrosChanged));
    EXPECT_FALSE(macrosChanged);
    TakeVariables();
    EXPECT_FALSE(messages.Macros().HasUnknownMacro("{GSM Operator}"));
    EXPECT_FALSE(messages.GetBook().GetEntity("Message_1").FindProperty("MessageReferenceError")->IsPresent());

    // A first product without a network type keeps the type.
    Book unknown("ProductBook", "Product_");
    unknown.SetFormDef(productForm);
    auto* product = new Entity("Product_0", unknown.GetFormDef());
    ASSERT_EQ(unknown.AddEntity(product), "Product_0");
    EXPECT_TRUE(messages.TakeProducts(unknown));
    EXPECT_EQ(messages.NetworkType(), "GSM");
}

}  // namespace
