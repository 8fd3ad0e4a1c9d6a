/*
 * Checks which transmission codes and destinations AddressBookUser offers to form and list
 * windows. Contacts() builds a small address book on the form from ContactForm(), the Users
 * subclass receives it through SetAddressBook, and the Fill calls then write into a recording
 * ChoiceForm and ChoiceList. A book has to be handed over before contacts can be offered, and the
 * tests that compare display texts first load the global string table, which stays loaded for the
 * rest of the process.
 */
#include "modules/contacts/addressbookuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/forms.h"
#include "tests/modules/contacts/bookuser_fakes.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/xmltext.h"

namespace {

// Parses a form definition written inline. The literals use single quotes to stay readable in C++,
// and the text goes through Quoted before parsing. Each child the stream lists is read into the
// same FormDef.
FormDef ReadForm(std::string text)
{
    text = Quoted(std::move(text));
    xmlistream doc(text);
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// The items of a contact that decide what it can receive, as the address
// book defines them.
FormDef ContactForm()
{
    // The SMS pattern accepts two shapes: an international number in dashed groups, such as
    // +49-171-1234567, or one to thirteen bare digits of which the first is not 0, such as
    // 1711234567. The pager provider is invisible and defaults to CityRuf, so a contact needs to
    // supply just the pager number.
    return ReadForm(
        "<FormDef Id='Contact'><FormGroup Id='Contact'>"
        " <FormItem Id='ContactName' Path='/D/AddressBook/*/Name' VisualKey='1' Attribute='1' Obligatory='1'/>"
        " <FormItem Id='ContactId' Path='/D/AddressBook/*' Key='1' Invisible='1' Obligatory='1'/>"
        " <FormItem Id='ContactEmail' Type='Email' Path='/D/AddressBook/*/Email'/>"
        " <FormItem Id='ContactExpressEmail' Type='ExpressEmail' Path='/D/AddressBook/*/Express-Email'/>"
        " <FormItem Id='ContactSmsNumber' Path='/D/AddressBook/*/SMS_No'"
        "  Format='^((\\+[1-9]\\d{0,5}-\\d{2,5}-\\d{1,12}(-\\d{1,4})?)|[1-9](\\d{0,12}))$'/>"
        " <FormItem Id='ContactSmsProvider' Type='Selection' Path='/D/AddressBook/*/SMS_Provider' Obligatory='1'>"
        "  <FormSelection Value='GSM'/><FormSelection Value='AnnyWay'/></FormItem>"
        " <FormItem Id='ContactPagerNumber' Type='Number' Path='/D/AddressBook/*/Pager_No'/>"
        " <FormItem Id='ContactPagerProvider' Type='Selection' Path='/D/AddressBook/*/Pager_Provider'"
        "  Default='CityRuf' Invisible='1'><FormSelection Value='CityRuf'/></FormItem>"
        " <FormItem Id='ContactFaxNumber' Type='Phone' Path='/D/AddressBook/*/Fax'/>"
        "</FormGroup></FormDef>");
}

// Puts SetAddressBook in the public section, so a test can publish a book by a direct call; the
// work stays in the base class.
class Users : public AddressBookUser {
public:
    explicit Users(bool gsmSms) : AddressBookUser(gsmSms) { }
    int SetAddressBook(const Book* book) override { return AddressBookUser::SetAddressBook(book); }
};

// Builds seven contacts, each one a different case of what a destination can receive. The form has
// to be set before the first add, because every entity is created on the book's own form.
Book Contacts()
{
    Book book("AddressBook", "Contact_", 0);
    book.SetFormDef(ContactForm());
    auto add = [&](const std::string& key, const std::string& name, std::map<std::string, std::string> values) {
        // The raw pointer goes to the book with AddEntity; nothing here deletes it.
        auto* e = new Entity(key, book.GetFormDef());
        e->SetValue("ContactName", name);
        for (const auto& [id, value] : values)
            e->SetValue(id, value);
        // The tests look contacts up by these readable keys, so the book must keep the given key
        // and not make one from its Contact_ prefix.
        EXPECT_EQ(book.AddEntity(e), key);
    };
    add("Mail", "Mia", {{"ContactEmail", "mia@example.org"}});
    add("All", "Al",
        {{"ContactEmail", "al@example.org"},
         {"ContactExpressEmail", "al+49-30-1234"},
         {"ContactFaxNumber", "+49-30-1234"},
         {"ContactSmsNumber", "+49-171-1234567"},
         {"ContactSmsProvider", "GSM"},
         {"ContactPagerNumber", "123456"}});
    // The number is valid, but the provider is explicitly empty, so no SMS code may be offered.
    add("SmsNoProvider", "Sam", {{"ContactSmsNumber", "1711234567"}, {"ContactSmsProvider", ""}});
    // The provider is fine here, but 0171 starts with 0 and fails both branches of the number
    // pattern.
    add("SmsBadNumber", "Sid", {{"ContactSmsNumber", "0171"}, {"ContactSmsProvider", "GSM"}});
    // No pager provider is set; CityRuf is still expected as an offer, as the form names it as the
    // default.
    add("Pager", "Pia", {{"ContactPagerNumber", "424242"}});
    add("BadMail", "Bo", {{"ContactEmail", "not an address"}});
    add("Nothing", "Ned", {});
    return book;
}

// A map iterates in ascending byte order, so expected lists must be written in that order: SMS
// comes before SMTP, and None before Nothing.
std::vector<std::string> Keys(const std::map<std::string, std::string>& m)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : m)
        keys.push_back(key);
    return keys;
}

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// in what the caller does with the text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void LoadBuiltInTexts()
{
    // The static makes the load run once per process, whichever test comes first. A failed load is
    // remembered too, so later callers fail the assertion below without another try.
    static const bool loaded
        = MLStringTable::LoadGlobal(ReadFile(std::string(NALO_SOURCE_DIR) + "/resources/builtin/languages.xml")) == 0;
    // ASSERT_TRUE returns from this helper only; the calling test records the failure but
    // continues.
    ASSERT_TRUE(loaded);
}

TEST(AddressBookUserTest, TransmissionMapHoldsGsmSmsOnlyWhenBuiltWithIt)
{
    const std::vector<std::string> plain = {"CityRuf", "Express-Email", "SMS", "SMTP", "TextFax"};
    const std::vector<std::string> gsm = {"CityRuf", "Express-Email", "GSMSMS", "SMS", "SMTP", "TextFax"};
    EXPECT_EQ(Keys(Users(false).GetTransmissions()), plain);
    EXPECT_EQ(Keys(Users(true).GetTransmissions()), gsm);
    // The object is named so that it outlives the loop, which matters if the map is returned by
    // reference.
    const Users users(true);
    for (const auto& [code, value] : users.GetTransmissions())
        EXPECT_EQ(code, value);
}

TEST(AddressBookUserTest, EveryTransmissionAndInternalAddressHasBothTexts)
{
    LoadBuiltInTexts();
    const struct {
        std::string key;
        std::string english;
    } cases[] = {
        {"Transmission.SMTP", "E-mail"},
        {"Transmission.Express-Email", "Express E-Mail"},
        {"Transmission.TextFax", "Fax"},
        {"Transmission.SMS", "SMS"},
        {"Transmission.GSMSMS", "SMS by the GSM module"},
        {"Transmission.CityRuf", "Pager"},
        {"InternalAddress.OA", "(Sender)"},
        {"InternalAddress.None", "(No Confirmation)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const MLString* text = MLStringTable::Instance().Find(c.key);
        ASSERT_NE(text, nullptr);
        // The count checks have to be fatal, because at() on a missing language would throw.
        ASSERT_TRUE(text->texts.count("de"));
        EXPECT_FALSE(text->texts.at("de").empty());
        ASSERT_TRUE(text->texts.count("en"));
        EXPECT_EQ(text->texts.at("en"), c.english);
    }
    // Every code of the widest map has its text.
    const Users users(true);
    // Users(true) has all the codes of Users(false) plus GSMSMS, so this one loop also catches a
    // code that joins the map without getting a text or a row in the table above.
    for (const auto& [code, value] : users.GetTransmissions())
        EXPECT_TRUE(MLString::IsKnownKey("Transmission." + code)) << code;
}

// An empty destination and OA get every code, None and an unknown key get none, and a contact gets
// those its values allow. The GSM flag adds GSMSMS only where SMS is possible: All gains it, while
// Mail still has SMTP alone.
TEST(AddressBookUserTest, TransmissionChoicesFollowWhatTheDestinationCanReceive)
{
    const std::vector<std::string> everything = {"CityRuf", "Express-Email", "SMS", "SMTP", "TextFax"};
    const std::vector<std::string> everythingGsm = {"CityRuf", "Express-Email", "GSMSMS", "SMS", "SMTP", "TextFax"};
    const struct {
        std::string destination;
        bool gsm;
        std::vector<std::string> offered;  // ordered by code, as the form gets them
    } cases[] = {
        {"", false, everything},
        {"", true, everythingGsm},
        {"OA", false, everything},
        {"OA", true, everythingGsm},
        {"None", false, {}},
        {"None", true, {}},
        {"Gone", true, {}},  // a contact deleted since
        {"Mail", false, {"SMTP"}},
        {"Mail", true, {"SMTP"}},
        {"All", false, everything},
        {"All", true, everythingGsm},
        {"SmsNoProvider", true, {}},
        {"SmsBadNumber", true, {}},
        {"Pager", false, {"CityRuf"}},
        {"Pager", true, {"CityRuf"}},
        {"BadMail", true, {}},
        {"Nothing", true, {}},
    };
    const Book book = Contacts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination + (c.gsm ? " gsm" : ""));
        Users users(c.gsm);
        users.SetAddressBook(&book);
        // Fresh windows for each case keep one destination's choices from passing for another's.
        // They are declared before the entry, so they outlive the pointers it holds.
        ChoiceForm form;
        ChoiceList list;
        FormEntry entry(*book.GetFormDef());
        entry.window = &form;
        entry.list = &list;
        users.FillTransmissionSelection(&entry, "Transmission", c.destination);
        // This must come before the operator[] below, which would insert an empty map and make a
        // selection that was never set look like an empty offer.
        ASSERT_TRUE(form.selections.count("Transmission"));
        EXPECT_EQ(Keys(form.selections["Transmission"]), c.offered);
        for (const auto& [code, value] : form.selections["Transmission"])
            EXPECT_EQ(code, value);
        EXPECT_EQ(form.fallbacks["Transmission"], "");
        // The list names every code, whatever the destination.
        EXPECT_EQ(list.columns["Transmission"], users.GetTransmissions());
    }
}

// TransmissionsOf returns a sequence of its own, not the key order of the maps: SMTP leads here,
// while CityRuf leads in the map. GSMSMS sits directly after SMS and drops out without the flag.
TEST(AddressBookUserTest, TransmissionsOfAContactComeInTheFixedOrder)
{
    const Book book = Contacts();
    EXPECT_EQ(AddressBookUser::TransmissionsOf(book.GetEntity("All"), true),
              (std::vector<std::string>{"SMTP", "Express-Email", "TextFax", "SMS", "GSMSMS", "CityRuf"}));
    EXPECT_EQ(AddressBookUser::TransmissionsOf(book.GetEntity("All"), false),
              (std::vector<std::string>{"SMTP", "Express-Email", "TextFax", "SMS", "CityRuf"}));
}

// The low bits address the form and the same bits shifted left by eight address the list: 1 for
// contacts, 2 for OA, 4 for None. For example, 0x701 gives the form the contacts alone, and the
// list the contacts with both internal codes. A window with no bit set must not be called.
TEST(AddressBookUserTest, DestinationChoicesFollowTheFlagsOfFormAndList)
{
    LoadBuiltInTexts();
    const std::vector<std::string> contacts
        = {"All", "BadMail", "Mail", "Nothing", "Pager", "SmsBadNumber", "SmsNoProvider"};
    // Sorting again after the append gives the order in which Keys() reports a map.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> keys = contacts;
        keys.insert(keys.end(), extra.begin(), extra.end());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const struct {
        int flags;
        bool form;  // whether the form gets choices
        std::vector<std::string> formKeys;
        bool list;
        std::vector<std::string> listKeys;
    } cases[] = {
        {0x1, true, contacts, false, {}},
        {0x2, true, {"OA"}, false, {}},
        {0x4, true, {"None"}, false, {}},
        {0x6, true, {"None", "OA"}, false, {}},
        {0x7, true, with({"None", "OA"}), false, {}},
        {0x100, false, {}, true, contacts},
        {0x300, false, {}, true, with({"OA"})},
        {0x701, true, contacts, true, with({"None", "OA"})},
        {0x707, true, with({"None", "OA"}), true, with({"None", "OA"})},
        {0, false, {}, false, {}},
    };
    const Book book = Contacts();
    Users users(true);
    users.SetAddressBook(&book);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ChoiceForm form;
        ChoiceList list;
        FormEntry entry(*book.GetFormDef());
        entry.window = &form;
        entry.list = &list;
        users.FillDestinationSelection(&entry, "Destination", c.flags);
        // Count first, since the lookup in the next check inserts an empty entry.
        EXPECT_EQ(form.selections.count("Destination") == 1, c.form);
        EXPECT_EQ(Keys(form.selections["Destination"]), c.formKeys);
        EXPECT_EQ(list.columns.count("Destination") == 1, c.list);
        EXPECT_EQ(Keys(list.columns["Destination"]), c.listKeys);
    }

    // Contacts show by name, the internal codes by their texts.
    ChoiceForm form;
    FormEntry entry(*book.GetFormDef());
    entry.window = &form;
    users.FillDestinationSelection(&entry, "Destination", AddressBookUser::AllDestinations);
    EXPECT_EQ(form.selections["Destination"]["Mail"], "Mia");
    EXPECT_EQ(form.selections["Destination"]["OA"], MLString("InternalAddress.OA").ToString());
    EXPECT_EQ(form.selections["Destination"]["None"], MLString("InternalAddress.None").ToString());
    // The two comparisons above would also hold if both sides were empty, so this makes sure that
    // a text was really found.
    EXPECT_FALSE(form.selections["Destination"]["OA"].empty());
}

// Without a SetAddressBook call there are no contacts to list, even though the flags ask for them,
// and a contact key leads to no transmission at all.
TEST(AddressBookUserTest, BeforeThePublicationOnlyTheInternalCodesAreOffered)
{
    Users users(true);
    ChoiceForm form;
    FormEntry entry(ContactForm());
    entry.window = &form;
    users.FillDestinationSelection(&entry, "Destination", AddressBookUser::AllDestinations);
    EXPECT_EQ(Keys(form.selections["Destination"]), (std::vector<std::string>{"None", "OA"}));
    users.FillTransmissionSelection(&entry, "Transmission", "Contact_0");
    EXPECT_TRUE(form.selections["Transmission"].empty());
}

TEST(AddressBookUserTest, TheCopyIsItsOwnAndFollowsEachPublication)
{
    Users users(false);
    {
        Book published = Contacts();
        users.SetAddressBook(&published);
        // Changing the book after publication, and then destroying it at the end of the block,
        // shows that the user holds a copy and not a reference.
        published.RemoveKey("Mail");
    }
    ASSERT_NE(users.GetAddressBook().FindEntity("Mail"), nullptr);
    Book smaller = Contacts();
    smaller.RemoveKey("Mail");
    // A second publication replaces the first copy and does not merge with it, so Mail has to
    // disappear.
    users.SetAddressBook(&smaller);
    EXPECT_EQ(users.GetAddressBook().FindEntity("Mail"), nullptr);
    EXPECT_EQ(users.GetAddressBook().size(), smaller.size());
}

}  // namespace
