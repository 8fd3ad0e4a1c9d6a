/*
 * Checks how records that name a message, here jobs, follow the message book. For each record the
 * message's type is held against the record's transmission, and from that the record gets
 * previews, references or nothing. The tests go from single helpers to one record, then to a whole
 * book of records with a list that is told of the changed rows. Records keep the result of the
 * last pass, so the outcome of an update can depend on the update before it.
 */
#include "modules/contacts/messagebookuser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/forms.h"
#include "tests/modules/contacts/bookuser_fakes.h"
#include "tests/support/xmltext.h"

namespace {

FormDef ReadForm(std::string text)
{
    text = Quoted(std::move(text));
    xmlistream doc(text);
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// The two body previews are Dynamic items, so a message can lack one altogether, which is not the
// same as having an empty one. The tests rely on this for a mail that has a subject but no body.
FormDef MessageForm()
{
    return ReadForm("<FormDef Id='Message'><FormGroup Id='Message'>"
                    " <FormItem Id='MessageId' Key='1' Path='/D/UserTemplates/*'/>"
                    " <FormItem Id='MessageName' VisualKey='1' Path='/D/UserTemplates/*/Name' Attribute='1'/>"
                    " <FormItem Id='MessageType' Type='Selection' Default='Mail'>"
                    "  <FormSelection Value='SMS'/><FormSelection Value='Pager'/><FormSelection Value='Mail'/>"
                    " </FormItem>"
                    " <FormItem Id='MessageSubjectPreview'/>"
                    " <FormItem Id='MessageBodyPreview|Mail' Dynamic='1'/>"
                    " <FormItem Id='MessageBodyPreview|SMS' Dynamic='1'/>"
                    "</FormGroup></FormDef>");
}

// A record that names a message, shaped like a message job template.
FormDef JobForm()
{
    return ReadForm("<FormDef Id='Job'><FormGroup Id='Job'>"
                    " <FormItem Id='Key' Key='1' Path='/D/Jobs/*'/>"
                    " <FormItem Id='Transmission' Type='Selection'/>"
                    " <FormItem Id='Message' Type='Selection'/>"
                    " <FormItem Id='SubjectPreview' Dynamic='1' ReadOnly='1'/>"
                    " <FormItem Id='BodyPreview' Dynamic='1' ReadOnly='1'/>"
                    " <FormItem Id='Subject' Dynamic='1' Path='/D/Jobs/*/Subject'/>"
                    " <FormItem Id='Body' Dynamic='1' Path='/D/Jobs/*/Body'/>"
                    "</FormGroup></FormDef>");
}

// The values are matched by position: message, transmission, body preview, subject preview, body,
// subject. The body comes before the subject here, while a form is given the subject first, so
// swapping two entries would compile and mix up the items.
const MessageBookUser::MessageItems kItems{"Message",        "Transmission", "BodyPreview",
                                           "SubjectPreview", "Body",         "Subject"};

// The one-argument override passes no list, no records and no item names, so it just makes the
// message book known. Declaring it hides the base class's overload with four arguments, and the
// using declaration brings that one back for the tests that update records.
class Users : public MessageBookUser {
public:
    Users() { SetMessagesPath("/D/UserTemplates"); }
    int SetMessageBook(const Book* book) override
    {
        return MessageBookUser::SetMessageBook(nullptr, nullptr, book, {});
    }
    using MessageBookUser::SetMessageBook;
};

// A null text leaves the item unset, where an empty string would set it. The text of a pager
// message goes into the SMS variant as well, so "Beep" is added with its text as the last
// argument.
void AddMessage(Book& book, const std::string& key, const std::string& type, const std::string& subject,
                const char* mailBody, const char* smsText)
{
    auto* e = new Entity(key, book.GetFormDef());
    e->SetValue("MessageName", "Name of " + key);
    e->SetValue("MessageType", type);
    e->SetValue("MessageSubjectPreview", subject);
    if (mailBody)
        e->SetValue("MessageBodyPreview|Mail", mailBody);
    if (smsText)
        e->SetValue("MessageBodyPreview|SMS", smsText);
    ASSERT_EQ(book.AddEntity(e), key);
}

// One message for each case: a full mail, a mail without a body, an SMS and a pager text. The keys
// are not in the order they are added, and the expected lists below have them sorted: Beep,
// Message_2, Plain, Short.
Book Messages()
{
    Book book("MessageBook", "Message_", 0);
    book.SetFormDef(MessageForm());
    AddMessage(book, "Message_2", "Mail", "Boiler hot", "The boiler is hot", nullptr);
    AddMessage(book, "Plain", "Mail", "Subject only", nullptr, nullptr);
    AddMessage(book, "Short", "SMS", "", nullptr, "Boiler hot!");
    AddMessage(book, "Beep", "Pager", "", nullptr, "4711");
    return book;
}

// Keeps an item that is absent apart from one that is present and empty.
struct Shown {
    std::string value;
    bool present;
    bool operator==(const Shown&) const = default;
};

Shown Of(const Entity& e, const std::string& id)
{
    // For an absent item the value is replaced by an empty string, so that it equals kAbsent
    // whatever text the property may still hold.
    const Property& p = e.GetProperty(id);
    return {p.IsPresent() ? p.GetValue() : std::string(), p.IsPresent()};
}

const Shown kAbsent{"", false};

TEST(MessageBookUserTest, MakeReferenceMarksThePathWithTheSingleByte)
{
    const std::string ref = MakeReference("/TIMES/Date");
    // The two extra characters are the mark in front and the semicolon behind, so the 11
    // characters of "/TIMES/Date" become 13.
    ASSERT_EQ(ref.size(), std::string("/TIMES/Date").size() + 2);
    // Where char is signed, the byte 0xAE reads as a negative number and would not equal 0xAE
    // without the cast.
    EXPECT_EQ(static_cast<unsigned char>(ref[0]), 0xAE);
    EXPECT_EQ(ref.substr(1), "/TIMES/Date;");
}

TEST(MessageBookUserTest, ShortTransmissionsAreTheThreeShortCodes)
{
    // The last two cases set the limits of the match: an empty code is not short, and neither is
    // "sms", as the comparison is case-sensitive.
    const struct {
        std::string code;
        bool isShort;
    } cases[] = {{"SMS", true},      {"GSMSMS", true}, {"CityRuf", true}, {"SMTP", false}, {"Express-Email", false},
                 {"TextFax", false}, {"", false},      {"sms", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MessageBookUser::IsShortMessageTransmission(c.code), c.isShort) << c.code;
}

TEST(MessageBookUserTest, MessageChoicesFitTheTransmission)
{
    // SMS transmissions take pager and SMS messages, CityRuf takes pager messages alone, and the
    // remaining codes here take mails. An empty transmission counts as one of these, so a record
    // without a choice is offered the mails.
    const struct {
        std::string transmission;
        std::vector<std::string> offered;
    } cases[] = {
        {"SMS", {"Beep", "Short"}},          {"GSMSMS", {"Beep", "Short"}},    {"CityRuf", {"Beep"}},
        {"TextFax", {"Message_2", "Plain"}}, {"SMTP", {"Message_2", "Plain"}}, {"", {"Message_2", "Plain"}},
    };
    Users users;
    const Book messages = Messages();
    users.SetMessageBook(&messages);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transmission);
        // A new form for each case, so that no choices from the case before are left in the
        // selection.
        ChoiceForm form;
        FormEntry entry(JobForm());
        entry.window = &form;
        users.FillMessageSelection(&entry, "Message", c.transmission);
        std::vector<std::string> keys;
        for (const auto& [key, name] : form.selections["Message"]) {
            keys.push_back(key);
            EXPECT_EQ(name, "Name of " + key);
        }
        EXPECT_EQ(keys, c.offered);
    }
}

TEST(MessageBookUserTest, PreviewAndReferencesFollowMessageTypeAndTransmission)
{
    const std::string mark(1, '\xAE');
    // After the message name come four pairs in the order subject preview, subject, body preview,
    // body. The subject is a full reference with mark and semicolon, while the body is a bare
    // path. For short messages the subject preview comes from the message's SMS body preview, not
    // from its own subject preview, which is empty.
    const struct {
        std::string message;
        std::string transmission;
        std::string messageAfter;
        Shown subjectPreview, subject, bodyPreview, body;
    } cases[] = {
        // A mail message for a mail-like transmission: subject reference and plain body path.
        {"Message_2",
         "SMTP",
         "Message_2",
         {"Boiler hot", true},
         {mark + "/D/UserTemplates/Message_2/Subject;", true},
         {"The boiler is hot", true},
         {"/D/UserTemplates/Message_2/Body", true}},
        {"Message_2",
         "TextFax",
         "Message_2",
         {"Boiler hot", true},
         {mark + "/D/UserTemplates/Message_2/Subject;", true},
         {"The boiler is hot", true},
         {"/D/UserTemplates/Message_2/Body", true}},
        // Without a mail body the body items go.
        {"Plain",
         "Express-Email",
         "Plain",
         {"Subject only", true},
         {mark + "/D/UserTemplates/Plain/Subject;", true},
         kAbsent,
         kAbsent},
        // Short messages keep their text in the subject.
        {"Short",
         "SMS",
         "Short",
         {"Boiler hot!", true},
         {mark + "/D/UserTemplates/Short/Subject;", true},
         kAbsent,
         kAbsent},
        {"Short",
         "GSMSMS",
         "Short",
         {"Boiler hot!", true},
         {mark + "/D/UserTemplates/Short/Subject;", true},
         kAbsent,
         kAbsent},
        {"Beep", "CityRuf", "Beep", {"4711", true}, {mark + "/D/UserTemplates/Beep/Subject;", true}, kAbsent, kAbsent},
        // The wrong kind of message: the name is emptied, the subject items stay as they were.
        {"Message_2", "SMS", "", {"old preview", true}, {"old subject", true}, kAbsent, kAbsent},
        {"Short", "SMTP", "", {"old preview", true}, {"old subject", true}, kAbsent, kAbsent},
        // A message that is gone: the four items go, the name stays.
        {"Deleted", "SMTP", "Deleted", kAbsent, kAbsent, kAbsent, kAbsent},
        {"", "SMTP", "", kAbsent, kAbsent, kAbsent, kAbsent},
    };
    Users users;
    const Book messages = Messages();
    users.SetMessageBook(&messages);
    const FormDef jobForm = JobForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " by " + c.transmission);
        Entity job("Job_0", &jobForm);
        job.SetValue("Message", c.message);
        job.SetValue("Transmission", c.transmission);
        // The old texts make three outcomes distinguishable: an item left alone still shows its
        // old text, one that was filled shows the message's, and one that was removed is absent.
        job.SetValue("SubjectPreview", "old preview");
        job.SetValue("Subject", "old subject");
        job.SetValue("BodyPreview", "old body");
        job.SetValue("Body", "old body path");
        // No form is passed here, so the result is read from the record itself.
        EXPECT_TRUE(users.UpdateMessagePreview(nullptr, job, kItems));
        EXPECT_EQ(job.GetProperty("Message").GetValue(), c.messageAfter);
        EXPECT_EQ(Of(job, "SubjectPreview"), c.subjectPreview);
        EXPECT_EQ(Of(job, "Subject"), c.subject);
        EXPECT_EQ(Of(job, "BodyPreview"), c.bodyPreview);
        EXPECT_EQ(Of(job, "Body"), c.body);
        // A second pass finds nothing left to change (an emptied name now
        // names no message, which takes the previews away).
        if (c.messageAfter == c.message) {
            EXPECT_FALSE(users.UpdateMessagePreview(nullptr, job, kItems));
        }
    }
}

TEST(MessageBookUserTest, TheFormGetsTheFourItemsInOrderOnlyWhenSomethingChanged)
{
    Users users;
    const Book messages = Messages();
    users.SetMessageBook(&messages);
    const FormDef jobForm = JobForm();
    Entity job("Job_0", &jobForm);
    job.SetValue("Message", "Plain");
    job.SetValue("Transmission", "SMTP");
    ChoiceForm form;
    EXPECT_TRUE(users.UpdateMessagePreview(&form, job, kItems));
    const std::string mark(1, '\xAE');
    // Items that are taken away are sent too, with an empty value and false, so that the form can
    // drop what it shows. A mail without a body gives two of these.
    const std::vector<ChoiceForm::ItemValue> expected = {
        {"SubjectPreview", "Subject only", true},
        {"BodyPreview", "", false},
        {"Subject", mark + "/D/UserTemplates/Plain/Subject;", true},
        {"Body", "", false},
    };
    EXPECT_EQ(form.properties, expected);
    form.properties.clear();
    EXPECT_FALSE(users.UpdateMessagePreview(&form, job, kItems));
    EXPECT_TRUE(form.properties.empty());

    // Items the caller does not have are skipped.
    MessageBookUser::MessageItems some = kItems;
    some.bodyPreview.clear();
    some.body.clear();
    // Message_2 does have a mail body, but with the two body ids empty it is neither sent to the
    // form nor stored in the record, so Body stays absent from the pass with "Plain".
    job.SetValue("Message", "Message_2");
    EXPECT_TRUE(users.UpdateMessagePreview(&form, job, some));
    // This has to stop the test on failure, because the lines below access the first two elements
    // directly.
    ASSERT_EQ(form.properties.size(), 2u);
    EXPECT_EQ(form.properties[0].id, "SubjectPreview");
    EXPECT_EQ(form.properties[1].id, "Subject");
    EXPECT_FALSE(job.IsPresent("Body"));
}

TEST(MessageBookUserTest, OnlyChangedRecordsReachTheList)
{
    const FormDef jobForm = JobForm();
    Book jobs("Jobs", "Job_", 0);
    jobs.SetFormDef(jobForm);
    auto addJob = [&](const std::string& key, const std::string& message, const std::string& transmission) {
        auto* e = new Entity(key, jobs.GetFormDef());
        e->SetValue("Message", message);
        e->SetValue("Transmission", transmission);
        ASSERT_EQ(jobs.AddEntity(e), key);
    };
    addJob("Job_0", "Message_2", "SMTP");
    addJob("Job_1", "Short", "SMS");
    addJob("Job_2", "Beep", "CityRuf");

    Users users;
    ChoiceList list;
    // Not const, unlike in the other tests: the messages are edited between the calls, and each
    // call compares the records with the new state.
    Book messages = Messages();
    users.SetMessageBook(&list, &jobs, &messages, kItems);
    // The records start without previews, so the first pass changes all three and each one is a
    // row for the list.
    EXPECT_EQ(list.rows, (std::vector<std::string>{"Job_0", "Job_1", "Job_2"}));
    EXPECT_EQ(list.columns["Message"].at("Short"), "Name of Short");
    // The list's column knows the name of each message, whatever its type or the record's
    // transmission. The narrower choice by transmission is made for the entry form, in
    // FillMessageSelection.
    EXPECT_EQ(list.columns["Message"].size(), messages.size());

    // The same book again: nothing changed, no row.
    list.rows.clear();
    users.SetMessageBook(&list, &jobs, &messages, kItems);
    EXPECT_TRUE(list.rows.empty());

    // The SMS becomes a mail: only the record that sends it by SMS changes,
    // and it loses its message name.
    messages.GetEntity("Short").SetValue("MessageType", "Mail");
    users.SetMessageBook(&list, &jobs, &messages, kItems);
    EXPECT_EQ(list.rows, (std::vector<std::string>{"Job_1"}));
    EXPECT_EQ(jobs.GetEntity("Job_1").GetProperty("Message").GetValue(), "");
    // The row is checked before the next line reads through it.
    ASSERT_TRUE(list.lastRow["Job_1"]);
    EXPECT_EQ(list.lastRow["Job_1"]->GetProperty("Message").GetValue(), "");

    // A new subject preview reaches the record that sends it; the record
    // without a message name loses its previews at the same time.
    list.rows.clear();
    messages.GetEntity("Message_2").SetValue("MessageSubjectPreview", "Boiler very hot");
    users.SetMessageBook(&list, &jobs, &messages, kItems);
    EXPECT_EQ(list.rows, (std::vector<std::string>{"Job_0", "Job_1"}));
    EXPECT_FALSE(jobs.GetEntity("Job_1").IsPresent("Subject"));
    EXPECT_EQ(jobs.GetEntity("Job_0").GetProperty("SubjectPreview").GetValue(), "Boiler very hot");

    // A deleted message: its record loses previews and references, keeps the name.
    list.rows.clear();
    // Job_1 has settled by now and is not reported any more; Job_2 is the one record that names
    // the removed message. Its name is kept, unlike that of a message of the wrong kind, which is
    // emptied.
    messages.RemoveKey("Beep");
    users.SetMessageBook(&list, &jobs, &messages, kItems);
    EXPECT_EQ(list.rows, (std::vector<std::string>{"Job_2"}));
    EXPECT_EQ(jobs.GetEntity("Job_2").GetProperty("Message").GetValue(), "Beep");
    EXPECT_FALSE(jobs.GetEntity("Job_2").IsPresent("Subject"));
    EXPECT_FALSE(jobs.GetEntity("Job_2").IsPresent("SubjectPreview"));
}

TEST(MessageBookUserTest, WithoutAListTheRecordsStillFollow)
{
    const FormDef jobForm = JobForm();
    Book jobs("Jobs", "Job_", 0);
    jobs.SetFormDef(jobForm);
    auto* e = new Entity("Job_0", jobs.GetFormDef());
    e->SetValue("Message", "Short");
    e->SetValue("Transmission", "GSMSMS");
    jobs.AddEntity(e);
    Users users;
    const Book messages = Messages();
    // The list is optional: without one the records in the book are still updated in place.
    users.SetMessageBook(nullptr, &jobs, &messages, kItems);
    EXPECT_EQ(jobs.GetEntity("Job_0").GetProperty("SubjectPreview").GetValue(), "Boiler hot!");
    EXPECT_EQ(users.GetMessageBook().size(), messages.size());
}

}  // namespace
