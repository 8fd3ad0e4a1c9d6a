/*
 * Checks the rules that tie the texts typed in the message form to the texts stored in a project.
 * UpdateMessageTexts goes from the previews to the device texts, adding the signature, the
 * characters left and the error for unknown macros; RestorePreviews goes back after reading.
 * SetVariantsByType decides beforehand which items are present for the type. The tests work on
 * single entities with small macro tables and, where the file format matters, write a message
 * through a book into a project and read it back.
 */
#include "modules/contacts/messagetexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/messagemacros.h"
#include "tests/modules/contacts/messagetest.h"

namespace {

// One byte 0xAE as a std::string, so that the texts below can be put together with +. The project
// file shows the same character as &#xae;.
const std::string R(1, '\xae');  // the reference mark
const std::string kSigSms = "/D/UserTemplates/LocationText/SMS";
const std::string kSigMail = "/D/UserTemplates/LocationText/Email";
// The hyphen line that stands between a mail body and its signature.
const std::string kHyphens(40, '-');

// Whether the item of exactly that id is present (Entity::IsPresent also
// answers for a present variant of the same base).
bool Present(const Entity& message, const std::string& id)
{
    // A missing property gives the end of the entity, which must not be dereferenced, so an
    // unknown id counts as absent.
    auto property = message.FindProperty(id);
    return property != message.end() && property->IsPresent();
}

class MessageTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        form = messagetest::MessageForm();
        // The check is fatal because Message and most tests set this item; without it they would
        // fail in ways that hide the cause.
        ASSERT_NE(form.FindItem("MessageBodyPreview|SMS"), nullptr);
        // Two built-in macros and one variable are enough here, so a change to the shipped list
        // cannot disturb these tests.
        tables.Rebuild({{"Variable_1", "Tank", "/Process/P1", "", ""}},
                       {{"Modem|Date", "Date", "/TIMES/Date"}, {"Modem|Time", "Time", "/TIMES/Time"}}, false);
        // The sig fields hold the paths that are written into stored texts, the location fields
        // the words those paths stand for. Only the words count towards the length and show in the
        // signature preview.
        rules.sigSms = kSigSms;
        rules.sigMail = kSigMail;
        rules.locationSms = "Site A";
        rules.locationEmail = "Pumping station A";
        // Tells the rules that an empty preview is a cleared text. With false an empty preview
        // means that it has not been filled yet, and the stored text is kept.
        rules.previewsFilled = true;
    }
    void TearDown() override { MLString::SetLanguage("en"); }

    // A message of the type, its items present by the type.
    Entity Message(const std::string& type, bool signature = true)
    {
        Entity message("Message_0", &form);
        message.SetValue("MessageName", "Pump");
        message.SetValue("MessageType", type);
        message.SetValue("MessageUseSignature", signature ? "1" : "0");
        // This comes last because it reads the type set above. The entity refers to the form of
        // the fixture, which therefore has to outlive it.
        SetVariantsByType(message);
        return message;
    }

    // The message written into a project, as the project's text of
    // "/D/UserTemplates", and read back from there.
    std::string Written(const Entity& message, Entity* readBack = nullptr)
    {
        Book book("MessageBook", "Message_", 0);
        book.SetFormDef(form);
        // The entity is copied onto the form of the local book, and the caller keeps its own
        // message for later comparison.
        EXPECT_EQ(book.AddEntity(new Entity(message, book.GetFormDef())), "Message_0");
        ZuXMLProject project;
        book.WriteProject(project);
        if (readBack) {
            Book read("MessageBook", "Message_", 0);
            read.SetFormDef(form);
            read.ReadProject(project);
            EXPECT_EQ(read.size(), 1u);
            // EXPECT_EQ does not stop the function, so the size is tested again before begin() is
            // dereferenced. The copy is bound to the form of the fixture because the local book
            // ends with this function.
            if (read.size() == 1)
                *readBack = Entity(*read.begin()->second, &form);
        }
        const std::string text = project.GetFileText();
        const size_t start = text.find("<UserTemplates>");
        const size_t end = text.find("</UserTemplates>");
        if (start == std::string::npos || end == std::string::npos)
            return std::string();
        // The 16 is the length of the closing tag, which is included. The cut starts at the
        // opening tag, so in the expected texts the first line has no indentation while the others
        // have theirs.
        return text.substr(start, end + 16 - start);
    }

    FormDef form;
    MacroTables tables;
    MessageTextRules rules;
};

TEST_F(MessageTextsTest, CharactersLeftLeaveTheMacrosValuesOut)
{
    struct Case {
        const char* type;
        std::string text;
        bool signature;
        const char* location;
        int left;
    } cases[] = {
        // 12 characters outside the macro, " / " and 6 of the location text.
        {"SMS", "Pump {Date} failed", true, "Site A", 160 - 12 - 3 - 6},
        {"Pager", "Pump {Date} failed", true, "Site A", 80 - 21},
        {"Pager", "Pump {Date} failed", false, "Site A", 80 - 12},
        {"SMS", "Pump {Date} failed", true, "", 160 - 12},
        {"SMS", "", true, "Site A", 160 - 9},
        {"SMS", "{Date}{Time}", false, "", 160},
        {"SMS", "a}b", false, "", 158},
        {"SMS", "ab{Date", false, "", 158},
        {"SMS", std::string(170, 'x'), false, "", -10},
    };
    for (const Case& c : cases) {
        Entity message = Message(c.type, c.signature);
        rules.locationSms = c.location;
        // The stored text is not set here, since UpdateMessageTexts derives it and the count from
        // the preview.
        message.SetValue("MessageBodyPreview|SMS", c.text);
        UpdateMessageTexts(message, tables, rules);
        EXPECT_EQ(message.GetProperty("MessageBodyCount").GetValue(), std::to_string(c.left)) << c.type << c.text;
        EXPECT_TRUE(Present(message, "MessageBodyCount"));
        // Below zero the message is invalid.
        EXPECT_EQ(message.GetProperty("MessageBodyCount").IsValid(), c.left >= 0) << c.text;
    }
}

TEST_F(MessageTextsTest, TheCountIsLabelledAnUpperBoundInBothLanguages)
{
    // The German word is split after \xf6 because the c that follows is a hex digit and would be
    // taken into the escape.
    const std::pair<const char*, const char*> labels[] = {{"en", "at most"},
                                                          {"de",
                                                           "h\xf6"
                                                           "chstens"}};
    for (const auto& [language, words] : labels) {
        MLString::SetLanguage(language);
        // The form was built while English was set, yet the German label is found: the name is
        // looked up when it is turned into text. The macro tables differ in this, as they keep the
        // language of their last build.
        EXPECT_NE(form.FindItem("MessageBodyCount")->Name.ToString().find(words), std::string::npos) << language;
    }
}

TEST_F(MessageTextsTest, AShortTextIsStoredWithItsSignatureAndReadBack)
{
    Entity message = Message("SMS");
    message.SetValue("MessageBodyPreview|SMS", "Pump {Date} failed");
    // True reports that something changed, here the stored text, the count and the signature
    // preview.
    EXPECT_TRUE(UpdateMessageTexts(message, tables, rules));
    const std::string stored = "Pump " + R + "/TIMES/Date; failed / " + R + kSigSms + ";";
    EXPECT_EQ(message.GetProperty("MessageBody|SMS").GetValue(), stored);
    EXPECT_EQ(message.GetProperty("MessageSignaturePreview").GetValue(), "Site A");
    EXPECT_FALSE(Present(message, "MessageReferenceError"));

    Entity read;
    // The short text goes into Subject, and there is no Body element. The previews and the count
    // are not written, so they have to be derived again after reading.
    EXPECT_EQ(Written(message, &read),
              "<UserTemplates>\r\n"
              "    <Message_0 Name=\"Pump\" Type=\"SMS\" UseSignature=\"1\">\r\n"
              "     <Subject _=\"Pump &#xae;/TIMES/Date; failed / &#xae;/D/UserTemplates/LocationText/SMS;\"/>\r\n"
              "    </Message_0>\r\n"
              "   </UserTemplates>");
    SetVariantsByType(read);
    // This has to come before the next update. The previews are empty after reading, and with
    // previewsFilled set the update would take that as a cleared text and empty the stored one.
    RestorePreviews(read, tables, rules);
    EXPECT_EQ(read.GetProperty("MessageBodyPreview|SMS").GetValue(), "Pump {Date} failed");
    EXPECT_FALSE(Present(read, "MessageReferenceError"));
    // Derived again, the stored text and the count are what they were.
    UpdateMessageTexts(read, tables, rules);
    EXPECT_EQ(read.GetProperty("MessageBody|SMS").GetValue(), stored);
    EXPECT_EQ(read.GetProperty("MessageBodyCount").GetValue(), "139");
}

TEST_F(MessageTextsTest, ReadingBackTakesOffExactlyOneSignature)
{
    const std::string signature = " / " + R + kSigSms + ";";
    // The signature is recognised by its exact form, blanks included, at the end of the text. Of
    // two signatures one is left, and it shows as a reference because no macro has its path.
    // Without the blank after the slash nothing is taken off, and a text that is just the
    // signature becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"Pump " + R + "/TIMES/Date;" + signature, "Pump {Date}"},
        {"Pump" + signature + signature, "Pump" + signature},
        {"Pump /" + R + kSigSms + ";", "Pump /" + R + kSigSms + ";"},
        {signature, ""},
        {"Pump", "Pump"},
    };
    for (const auto& [stored, preview] : cases) {
        // A pager message uses the same variant as an SMS, so the rule holds for both short types.
        Entity message = Message("Pager");
        message.SetValue("MessageBody|SMS", stored);
        RestorePreviews(message, tables, rules);
        EXPECT_EQ(message.GetProperty("MessageBodyPreview|SMS").GetValue(), preview) << stored;
    }
}

TEST_F(MessageTextsTest, AThreeLineMailIsStoredAsLineElementsWithTheSignature)
{
    Entity message = Message("Mail");
    message.SetValue("MessageSubjectPreview", "Alarm {Date}");
    // The line breaks are CR and LF. Each line becomes an element of its own in the stored body,
    // and macros are converted inside the lines.
    message.SetValue("MessageBodyPreview|Mail", "Line 1\r\nLevel {Tank}\r\nLine 3");
    EXPECT_TRUE(UpdateMessageTexts(message, tables, rules));
    EXPECT_EQ(message.GetProperty("MessageSubject").GetValue(), "Alarm " + R + "/TIMES/Date;");
    EXPECT_EQ(message.GetProperty("MessageSignaturePreview").GetValue(), "Pumping station A");
    EXPECT_FALSE(Present(message, "MessageBodyCount"));

    Entity read;
    // The signature of a mail is two elements behind the body, the hyphen line and an Include
    // naming the path. The subject gets no signature.
    EXPECT_EQ(Written(message, &read),
              "<UserTemplates>\r\n"
              "    <Message_0 Name=\"Pump\" Type=\"Mail\" UseSignature=\"1\">\r\n"
              "     <Subject _=\"Alarm &#xae;/TIMES/Date;\"/>\r\n"
              "     <Body>\r\n"
              "      <E _=\"Line 1\"/>\r\n"
              "      <E _=\"Level &#xae;/Process/P1;\"/>\r\n"
              "      <E _=\"Line 3\"/>\r\n"
              "      <E _=\"----------------------------------------\"/>\r\n"
              "      <Include _=\"/D/UserTemplates/LocationText/Email\"/>\r\n"
              "     </Body>\r\n"
              "    </Message_0>\r\n"
              "   </UserTemplates>");

    SetVariantsByType(read);
    RestorePreviews(read, tables, rules);
    EXPECT_EQ(read.GetProperty("MessageSubjectPreview").GetValue(), "Alarm {Date}");
    EXPECT_EQ(read.GetProperty("MessageBodyPreview|Mail").GetValue(), "Line 1\r\nLevel {Tank}\r\nLine 3");
    UpdateMessageTexts(read, tables, rules);
    // The result is compared with the first derivation, so reading and deriving again must add
    // neither a second signature nor an extra line.
    EXPECT_EQ(read.GetProperty("MessageBody|Mail").GetValue(), message.GetProperty("MessageBody|Mail").GetValue());

    // Without the signature only the three lines are stored.
    message.SetValue("MessageUseSignature", "0");
    UpdateMessageTexts(message, tables, rules);
    EXPECT_EQ(LineElementsToText(message.GetProperty("MessageBody|Mail").GetValue()),
              "Line 1\r\nLevel " + R + "/Process/P1;\r\nLine 3");
    EXPECT_EQ(message.GetProperty("MessageBody|Mail").GetValue().find("Include"), std::string::npos);
}

TEST_F(MessageTextsTest, TheTypeDecidesWhichVariantsArePresentAndWritten)
{
    const char* shortItems[] = {"MessageBodyPreview|SMS", "MessageBody|SMS", "MessageBodyCount"};
    const char* mailItems[]
        = {"MessageSubjectPreview", "MessageBodyPreview|Mail", "MessageSubject", "MessageBody|Mail"};
    Entity message = Message("SMS");
    message.SetValue("MessageBodyPreview|SMS", "Short {Date}");
    UpdateMessageTexts(message, tables, rules);

    // One message passes through the types in turn, so values of the earlier type are still in it
    // when the next is checked. The second Mail shows that the way back from a short type works
    // too.
    for (const char* type : {"Mail", "Pager", "SMS", "Mail"}) {
        message.SetValue("MessageType", type);
        SetVariantsByType(message);
        // Pager and SMS share their items, so the type Mail is the one that differs.
        const bool isShort = std::string(type) != "Mail";
        if (!isShort) {
            message.SetValue("MessageSubjectPreview", "Subject {Time}");
            message.SetValue("MessageBodyPreview|Mail", "Body");
        } else {
            message.SetValue("MessageBodyPreview|SMS", "Short {Date}");
        }
        UpdateMessageTexts(message, tables, rules);
        for (const char* id : shortItems)
            EXPECT_EQ(Present(message, id), isShort) << type << " " << id;
        for (const char* id : mailItems)
            EXPECT_EQ(Present(message, id), !isShort) << type << " " << id;

        const std::string written = Written(message);
        EXPECT_EQ(written.find("<Body>") != std::string::npos, !isShort) << type;
        // Both kinds write a Subject element. The short text is followed by the separator of its
        // signature, while the mail subject ends right there with the quotation mark.
        const std::string subject = isShort ? "Short &#xae;/TIMES/Date; / " : "Subject &#xae;/TIMES/Time;\"";
        EXPECT_NE(written.find("<Subject _=\"" + subject), std::string::npos) << type << written;
    }
}

TEST_F(MessageTextsTest, AMailTakesNoTextFromTheShortVariantsStillPresent)
{
    // The type is "Mail" already; the form has not yet switched the items.
    Entity message = Message("SMS", false);
    message.SetValue("MessageBodyPreview|SMS", "Short {Date}");
    UpdateMessageTexts(message, tables, rules);
    // The type is set without SetVariantsByType, which leaves the short items present. The update
    // has to go by the type here; otherwise the short text could end up in the mail.
    message.SetValue("MessageType", "Mail");
    UpdateMessageTexts(message, tables, rules);
    // FindProperty picks the mail variant by its exact id, although it is not present at this
    // point.
    EXPECT_EQ(message.FindProperty("MessageBody|Mail")->GetRawValue(), "");
    EXPECT_EQ(message.FindProperty("MessageSubject")->GetRawValue(), "");
    // The update takes the count away by itself, even though the other items have not been
    // switched.
    EXPECT_FALSE(Present(message, "MessageBodyCount"));

    SetVariantsByType(message);
    message.SetValue("MessageBodyPreview|Mail", "Body");
    UpdateMessageTexts(message, tables, rules);
    EXPECT_EQ(LineElementsToText(message.FindProperty("MessageBody|Mail")->GetValue()), "Body");
}

TEST_F(MessageTextsTest, AClearedTextEmptiesTheStoredTextOnceThePreviewsAreFilled)
{
    // With false the stored texts must survive, or an update before the previews are restored
    // would wipe a message just read. With true the same empty previews have to clear them.
    for (bool filled : {false, true}) {
        rules.previewsFilled = filled;
        Entity mail = Message("Mail");
        mail.SetValue("MessageSubject", "Old subject");
        mail.SetValue("MessageBody|Mail", "<E _=\"old body\"/>");
        Entity sms = Message("SMS");
        sms.SetValue("MessageBody|SMS", "old text");

        // The previews are empty: not filled yet, or cleared by the user.
        EXPECT_EQ(UpdateMessageTexts(mail, tables, rules), true);  // the signature preview at least
        UpdateMessageTexts(sms, tables, rules);
        // The signature is switched on, yet a cleared text is stored as empty: no signature is
        // added to an empty body or an empty short text.
        EXPECT_EQ(mail.GetProperty("MessageSubject").GetValue(), filled ? "" : "Old subject");
        EXPECT_EQ(mail.GetProperty("MessageBody|Mail").GetValue(), filled ? "" : "<E _=\"old body\"/>");
        EXPECT_EQ(sms.GetProperty("MessageBody|SMS").GetValue(), filled ? "" : "old text");

        const std::string written = Written(mail);
        EXPECT_EQ(written.find("old body") == std::string::npos, filled) << written;
        if (filled) {
            EXPECT_EQ(LineElementsToText(mail.GetProperty("MessageBody|Mail").GetValue()), "");
        }
    }
}

TEST_F(MessageTextsTest, UnknownMacrosAndStrayReferencesMakeTheMessageInvalid)
{
    Entity message = Message("SMS");
    message.SetValue("MessageBodyPreview|SMS", "Level {Nothing}");
    UpdateMessageTexts(message, tables, rules);
    EXPECT_TRUE(Present(message, "MessageReferenceError"));
    EXPECT_EQ(message.GetProperty("MessageReferenceError").GetValue(), "INVALID VARIABLE(S) IN TEXT!");
    // The present error item is what makes the whole message invalid. Once the macro is known the
    // item disappears and the message is valid again.
    EXPECT_FALSE(message.IsValid());
    // The name in braces is stored as it stands.
    EXPECT_EQ(message.GetProperty("MessageBody|SMS").GetValue(), "Level {Nothing} / " + R + kSigSms + ";");

    message.SetValue("MessageBodyPreview|SMS", "Level {Tank}");
    UpdateMessageTexts(message, tables, rules);
    EXPECT_FALSE(Present(message, "MessageReferenceError"));
    EXPECT_TRUE(message.IsValid());

    // A stored reference no macro knows shows as it is, which the preview's
    // format refuses.
    message.SetValue("MessageBody|SMS", "Level " + R + "/Process/Gone;");
    RestorePreviews(message, tables, rules);
    EXPECT_EQ(message.GetProperty("MessageBodyPreview|SMS").GetValue(), "Level " + R + "/Process/Gone;");
    EXPECT_FALSE(message.GetProperty("MessageBodyPreview|SMS").IsValid());

    Entity mail = Message("Mail");
    mail.SetValue("MessageSubject", "S");
    // Braces with an unknown name can also come from a stored text. RestorePreviews has to report
    // them itself, without waiting for an update.
    mail.SetValue("MessageBody|Mail", "<E _=\"x {Nothing}\"/>");
    RestorePreviews(mail, tables, rules);
    EXPECT_TRUE(Present(mail, "MessageReferenceError"));
}

TEST_F(MessageTextsTest, TheShortTextFormatTakesTheDevicesCharactersAndMacros)
{
    // The short format refuses umlauts, tabs, the reference mark and an empty text. Qualified
    // macro names with brackets and a slash have to pass, because the tables produce them when
    // names are shared. Refusing the mark is what makes an unresolved reference invalid.
    const std::pair<std::string, bool> cases[] = {
        {"Pump 1 failed: level < 20% (see \"tank\") #3 *+-.,;'/|?!$_", true},
        {"Level {Tank} at {Date (Modem/Date and Time)}", true},
        {"Pumpe gest\xf6rt", false},
        {"Level " + R + "/Process/P1;", false},
        {"tab\there", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(form.FindItem("MessageBodyPreview|SMS")->IsValid(text), valid) << text;
    // The subject of a mail allows the umlaut that the short text refuses, but the reference mark
    // is refused in the mail items as well.
    EXPECT_TRUE(form.FindItem("MessageSubjectPreview")->IsValid("Betreff mit \xfc {Date}"));
    EXPECT_FALSE(form.FindItem("MessageSubjectPreview")->IsValid("a" + R + "b"));
    EXPECT_FALSE(form.FindItem("MessageBodyPreview|Mail")->IsValid("a" + R + "b"));
}

TEST_F(MessageTextsTest, ANewLocationTextChangesCountsAndOnlyItsPresenceTheStoredText)
{
    Entity message = Message("SMS");
    message.SetValue("MessageBodyPreview|SMS", "Pump");
    UpdateMessageTexts(message, tables, rules);
    const std::string withSignature = message.GetProperty("MessageBody|SMS").GetValue();
    // "Pump" has 4 characters, the separator 3 and "Site A" 6, so 160 - 13 = 147.
    EXPECT_EQ(message.GetProperty("MessageBodyCount").GetValue(), "147");

    rules.locationSms = "Site A, north";
    // The return value is true although the stored text stays the same, because the count falls by
    // 7 to 140 and the signature preview changes. The stored text names the path of the location
    // text and not its words.
    EXPECT_TRUE(UpdateMessageTexts(message, tables, rules));
    EXPECT_EQ(message.GetProperty("MessageBodyCount").GetValue(), "140");
    EXPECT_EQ(message.GetProperty("MessageBody|SMS").GetValue(), withSignature);

    // With no location text there is nothing to sign with, so the reference leaves the stored text
    // and the count rises to 160 - 4 = 156.
    rules.locationSms.clear();
    EXPECT_TRUE(UpdateMessageTexts(message, tables, rules));
    EXPECT_EQ(message.GetProperty("MessageBody|SMS").GetValue(), "Pump");
    EXPECT_EQ(message.GetProperty("MessageBodyCount").GetValue(), "156");
    // A second call with the same input finds nothing to change and reports false, so callers can
    // rely on the result to see whether a message was altered.
    EXPECT_FALSE(UpdateMessageTexts(message, tables, rules));
}

TEST_F(MessageTextsTest, AMailSignatureIsTakenOffOnlyWhenTheBodyEndsWithIt)
{
    const std::string lines = TextToLineElements("a\r\nb");
    const std::string signature = MailSignatureElements(kSigMail);
    // Taking off undoes adding exactly, and a body without a signature comes back unchanged.
    EXPECT_EQ(StripMailSignature(AppendMailSignature(lines, kSigMail), kSigMail), lines);
    EXPECT_EQ(StripMailSignature(lines, kSigMail), lines);
    // The path is part of the comparison: a signature with another path remains whole, including
    // its hyphen line.
    const std::string other = AppendMailSignature(lines, "/D/UserTemplates/LocationText/Other");
    EXPECT_EQ(StripMailSignature(other, kSigMail), other);
    // At the start of a body the same elements are ordinary content and stay. In the text form the
    // hyphen line shows, while the Include gives no line.
    EXPECT_EQ(LineElementsToText(StripMailSignature(signature + lines, kSigMail)), kHyphens + "\r\na\r\nb");
}

}  // namespace
