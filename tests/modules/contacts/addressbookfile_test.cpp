/*
 * Checks the rules for a contact's destinations and the exchange file that carries an address book
 * from one project to another. The first tests build contacts in a Book and put them straight to
 * the destination functions, or take a book through a project held in memory. The ExchangeFile
 * tests share a fixture with two contacts, two providers and a path in a temporary folder: they
 * export, compare the bytes on disk, and import into a fresh book. Entity keys and provider keys
 * differ between projects, so the import tests look at what is renumbered, mapped by name or
 * computed again. Export and import return 0 on success, and 1 with a text in error on failure.
 */
#include "modules/contacts/addressbookfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/smsproviders.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/support/tempdir.h"

namespace {

using contactstest::AddProvider;
using contactstest::AddressBook;
using contactstest::ProviderBook;

// Binary mode keeps the CR LF pairs visible to the comparisons. A file that cannot be opened reads
// as an empty string, so it shows up as a mismatch with the expected text.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. Binary mode puts the "\r\n" of the test texts on disk as
// written, and the stream closes at the end of the function, so the code under test finds the
// complete text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The key comes from the book itself: a fresh address book gives Contact_0, then Contact_1, and
// the tests rely on these numbers. The values are set before the entity joins the book. No test
// deletes the entity afterwards, and the returned pointer is used while the book is still alive.
Entity* AddContact(Book& book, const std::string& name, const std::vector<std::pair<const char*, const char*>>& values)
{
    auto* e = new Entity(book.NewKey(), book.GetFormDef());
    e->SetValue("ContactName", name);
    for (const auto& [id, value] : values)
        e->SetValue(id, value);
    book.AddEntity(e);
    return e;
}

// Each row becomes one contact, judged by its values and the providers of the line. One complete
// destination is enough: the last row has a broken e-mail address but a good fax number and still
// counts as complete.
TEST(Contact, CompleteDestinationTable)
{
    Book book = AddressBook();
    // Maps provider key to provider name, as offered for one line. SmsProvider_1 is left out on
    // purpose: the row that uses it has a good number but must fail because its provider is not
    // among these.
    const SmsLineProviders line = {{"GSM", "GSM"}, {"SmsProvider_0", "Gateway"}};
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> values;
        bool complete;
    } cases[] = {
        {"nothing", {}, false},
        {"e-mail", {{"ContactEmail", "a.b@example.org"}}, true},
        {"broken e-mail", {{"ContactEmail", "a.b"}}, false},
        {"express e-mail", {{"ContactExpressEmail", "alarm+49-89-123456"}}, true},
        {"fax", {{"ContactFaxNumber", "+49-89-123456"}}, true},
        {"national fax number", {{"ContactFaxNumber", "089123456"}}, false},
        {"SMS number without provider", {{"ContactSmsNumber", "1711234567"}}, false},
        {"SMS number with provider",
         {{"ContactSmsNumber", "1711234567"}, {"ContactSmsProvider", "SmsProvider_0"}},
         true},
        {"international SMS number", {{"ContactSmsNumber", "+49-171-1234567"}, {"ContactSmsProvider", "GSM"}}, true},
        {"SMS number beginning with 0", {{"ContactSmsNumber", "01711234567"}, {"ContactSmsProvider", "GSM"}}, false},
        {"provider without number", {{"ContactSmsProvider", "GSM"}}, false},
        {"SMS number with another line's provider",
         {{"ContactSmsNumber", "1711234567"}, {"ContactSmsProvider", "SmsProvider_1"}},
         false},
        {"pager with its default provider", {{"ContactPagerNumber", "123456"}}, true},
        {"pager without provider", {{"ContactPagerNumber", "123456"}, {"ContactPagerProvider", ""}}, true},
        {"pager with a foreign provider", {{"ContactPagerNumber", "123456"}, {"ContactPagerProvider", "Other"}}, false},
        {"broken e-mail, good fax", {{"ContactEmail", "x"}, {"ContactFaxNumber", "+41-44-1234"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The book grows by one contact per row, but only the new one is examined, so the rows do
        // not influence each other.
        const Entity* contact = AddContact(book, c.name, c.values);
        EXPECT_EQ(HasCompleteDestination(*contact, line), c.complete);
        // The mark runs against its name: ContactEmpty is "1" for a contact that has a complete
        // destination and an empty string for one that has none.
        EXPECT_EQ(ContactEmptyMark(*contact, line), c.complete ? "1" : "");
    }
}

// An entered SMS number is what makes a provider necessary. The contact with just an e-mail
// address stays valid without one.
TEST(Contact, OnlyAnSmsNumberNeedsAProvider)
{
    Book book = AddressBook();
    const Entity* mailOnly = AddContact(book, "Mail", {{"ContactEmail", "a@example.org"}});
    EXPECT_FALSE(NeedsSmsProvider(*mailOnly));
    // No provider for the line: the contact can still be accepted.
    EXPECT_TRUE(mailOnly->IsValid());
    const Entity* sms = AddContact(book, "Sms", {{"ContactSmsNumber", "1711234567"}});
    EXPECT_TRUE(NeedsSmsProvider(*sms));
}

// The OA node sits among the contacts in the project but is no contact. Reading must skip it and
// writing must leave it in place with its value.
TEST(Contact, TheSwitchingModulesSenderEntryIsNoContactAndStaysInTheProject)
{
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings><AddressBook>"
                     "<Contact_0 Name=\"Anna\"><Email _=\"anna@example.org\"/></Contact_0>"
                     "<OA><SMS_Provider _=\"GSM\"/></OA>"
                     "</AddressBook></Settings></NALO></ZUVO>");
    Book book = AddressBook();
    book.KeepOut("OA");  // as the address book module keeps it out
    book.ReadProject(project);
    // Two child nodes were loaded, so a size of 1 shows that OA was not turned into an entity.
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book.begin()->first, "Contact_0");
    // Contact_0 was read from the project, so Ben gets Contact_1. The next key follows on from the
    // keys read.
    AddContact(book, "Ben", {});
    book.WriteProject(project);
    std::vector<std::string> names;
    project.ListChildNames("/D/AddressBook", names);
    // The nodes already there keep their order and the new contact goes behind them, so OA ends up
    // between the two contacts. The names are listed through /D and the value below is read
    // through the full path; both reach the same address book.
    EXPECT_EQ(names, (std::vector<std::string>{"Contact_0", "OA", "Contact_1"}));
    EXPECT_EQ(project.GetValue("/ZUVO/NALO/Settings/AddressBook/OA/SMS_Provider/_"), "GSM");
}

// GoogleTest builds this fixture anew for each test, so the books and the folder start out the
// same every time. Anna's provider key is in the provider book; the second contact's key "Gone" is
// not, and its name holds an ampersand that has to be escaped in XML. Both carry the mark "1" set
// by hand, so an import that merely copied it would give the second contact a wrong one.
class ExchangeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddProvider(providers, "SmsProvider_3", "Gateway A", "PSTN");
        AddProvider(providers, "SmsProvider_4", "Gateway B", "PSTN");
        AddContact(contacts, "Anna",
                   {{"ContactEmail", "anna@example.org"},
                    {"ContactSmsNumber", "1711234567"},
                    {"ContactSmsProvider", "SmsProvider_3"},
                    {"ContactEmpty", "1"}});
        AddContact(contacts, "B&o",
                   {{"ContactSmsNumber", "1711234568"}, {"ContactSmsProvider", "Gone"}, {"ContactEmpty", "1"}});
        // Only the name is fixed here; the file comes into being when a test exports or writes it.
        path = dir / "contacts.xml";
    }
    // The names in the folder: no temporary file is left beside the file.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // The order of a directory iterator is unspecified. That does not matter here, since the
        // tests expect exactly one name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    TempDir dir;
    std::string path;
    Book contacts = AddressBook();
    Book providers = ProviderBook();
};

// Compares the complete file byte by byte, so a change in property order, indentation, escaping or
// line ends fails here.
TEST_F(ExchangeFile, ExportWritesTheBookWithProviderNamesAndCrLf)
{
    std::string error;
    ASSERT_EQ(ExportAddressBook(path, contacts, providers, error), 0) << error;
    // Empty properties are written too, and CityRuf appears as pager provider although no contact
    // sets it. ContactId carries the entity's key. ContactSmsProviderName is looked up in the
    // provider book: SmsProvider_3 gives "Gateway A", while "Gone" has no entry and gives an empty
    // name next to the kept key.
    const std::string expected
        = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
          "<Book Name=\"AddressBook\">\r\n"
          " <Entity>\r\n"
          "  <Property Type=\"String\" Name=\"ContactName\" Value=\"Anna\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactId\" Value=\"Contact_0\"/>\r\n"
          "  <Property Type=\"Email\" Name=\"ContactEmail\" Value=\"anna@example.org\"/>\r\n"
          "  <Property Type=\"ExpressEmail\" Name=\"ContactExpressEmail\" Value=\"\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactSmsNumber\" Value=\"1711234567\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactSmsProviderName\" Value=\"Gateway A\"/>\r\n"
          "  <Property Type=\"Selection\" Name=\"ContactSmsProvider\" Value=\"SmsProvider_3\"/>\r\n"
          "  <Property Type=\"Number\" Name=\"ContactPagerNumber\" Value=\"\"/>\r\n"
          "  <Property Type=\"Selection\" Name=\"ContactPagerProvider\" Value=\"CityRuf\"/>\r\n"
          "  <Property Type=\"Phone\" Name=\"ContactFaxNumber\" Value=\"\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactEmpty\" Value=\"1\"/>\r\n"
          " </Entity>\r\n"
          " <Entity>\r\n"
          "  <Property Type=\"String\" Name=\"ContactName\" Value=\"B&amp;o\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactId\" Value=\"Contact_1\"/>\r\n"
          "  <Property Type=\"Email\" Name=\"ContactEmail\" Value=\"\"/>\r\n"
          "  <Property Type=\"ExpressEmail\" Name=\"ContactExpressEmail\" Value=\"\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactSmsNumber\" Value=\"1711234568\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactSmsProviderName\" Value=\"\"/>\r\n"
          "  <Property Type=\"Selection\" Name=\"ContactSmsProvider\" Value=\"Gone\"/>\r\n"
          "  <Property Type=\"Number\" Name=\"ContactPagerNumber\" Value=\"\"/>\r\n"
          "  <Property Type=\"Selection\" Name=\"ContactPagerProvider\" Value=\"CityRuf\"/>\r\n"
          "  <Property Type=\"Phone\" Name=\"ContactFaxNumber\" Value=\"\"/>\r\n"
          "  <Property Type=\"String\" Name=\"ContactEmpty\" Value=\"1\"/>\r\n"
          " </Entity>\r\n"
          "</Book>\r\n";
    EXPECT_EQ(FileText(path), expected);
    EXPECT_EQ(Names(), std::vector<std::string>{"contacts.xml"});
}

// A write step that fails, as on a full disk.
class FullDisk : public ZuXMLProject::FileOps {
public:
    // Stands in for the real write step when passed to ExportAddressBook.
    bool Write(int fd, const char* data, size_t size) override
    {
        // Half of the bytes really reach the file, so the export has a partly written file to
        // clear away, not just an error to report.
        FileOps::Write(fd, data, size / 2);
        // Set after the real write, because that call may change errno itself.
        errno = ENOSPC;
        return false;
    }
};

// The old export must survive byte for byte when the new one fails midway, and the half-written
// file must not stay in the folder.
TEST_F(ExchangeFile, AFailedExportKeepsTheOldFileAndSaysSo)
{
    WriteFile(path, "the export of yesterday");
    FullDisk full;
    std::string error;
    EXPECT_EQ(ExportAddressBook(path, contacts, providers, error, &full), 1);
    // The text has to name the step that failed.
    EXPECT_NE(error.find("write"), std::string::npos) << error;
    EXPECT_EQ(FileText(path), "the export of yesterday");
    EXPECT_EQ(Names(), std::vector<std::string>{"contacts.xml"});

    // Cleared so that the message of the first failure cannot satisfy the check below.
    error.clear();
    EXPECT_EQ(ExportAddressBook(dir / "no/such/folder.xml", contacts, providers, error), 1);
    EXPECT_FALSE(error.empty());
}

// Provider keys belong to one project, so the import has to find the provider by its exported name
// and give each contact a key that is free in the target book.
TEST_F(ExchangeFile, ImportAddsTheContactsUnderNewKeysAndMapsProvidersByName)
{
    std::string error;
    ASSERT_EQ(ExportAddressBook(path, contacts, providers, error), 0) << error;

    // Another project: the same gateways under other keys, and one contact
    // of its own.
    Book otherProviders = ProviderBook();
    // Anna was exported with SmsProvider_3 and the name "Gateway A". Here SmsProvider_3 is
    // "Gateway C" and "Gateway A" is SmsProvider_7, so keeping the key would quietly send her
    // messages through another gateway.
    AddProvider(otherProviders, "SmsProvider_0", "Gateway B", "PSTN");
    AddProvider(otherProviders, "SmsProvider_3", "Gateway C", "PSTN");
    AddProvider(otherProviders, "SmsProvider_7", "Gateway A", "PSTN");
    Book target = AddressBook();
    // Takes Contact_0 in the target, which makes the imported Contact_0 and Contact_1 move up to
    // Contact_1 and Contact_2.
    AddContact(target, "Own", {{"ContactEmail", "own@example.org"}});

    int count = 0;
    const SmsLineProviders line = OfferSmsProviders(otherProviders, "Analog").choices;
    ASSERT_EQ(ImportAddressBook(path, target, otherProviders, line, count, error), 0) << error;
    // Counts the imported contacts, not the size of the book, which is 3.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(target.GetName(), "AddressBook");
    ASSERT_EQ(target.size(), 3u);
    const Entity& anna = target.GetEntity("Contact_1");
    EXPECT_EQ(anna.GetProperty("ContactName").GetValue(), "Anna");
    // The file says Contact_0 here; the property must follow the new key.
    EXPECT_EQ(anna.GetProperty("ContactId").GetValue(), "Contact_1");
    EXPECT_EQ(anna.GetProperty("ContactSmsProvider").GetValue(), "SmsProvider_7");  // by name, not by key
    EXPECT_EQ(anna.GetProperty("ContactEmpty").GetValue(), "1");
    const Entity& bo = target.GetEntity("Contact_2");
    EXPECT_EQ(bo.GetProperty("ContactName").GetValue(), "B&o");
    EXPECT_EQ(bo.GetProperty("ContactSmsProvider").GetValue(), "Gone");  // no name to map: the key as it was
    EXPECT_EQ(bo.GetProperty("ContactEmpty").GetValue(), "") << "no provider of the line: no SMS";
    EXPECT_EQ(target.GetEntity("Contact_0").GetProperty("ContactName").GetValue(), "Own");
}

// The first contact claims the mark "1" without any destination and must lose it; the second has a
// fax number but no mark and must gain it. The third names "Gateway Z", which the provider book
// lacks, so its key is dropped even though SmsProvider_3 exists here. Compare the test above,
// where an empty name leaves the key as it was.
TEST_F(ExchangeFile, TheEmptyMarkIsComputedAgainAndAnUnknownProviderNameLeavesNoProvider)
{
    WriteFile(path,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Book Name=\"AddressBook\">\r\n"
              " <Entity>\r\n"
              "  <Property Type=\"String\" Name=\"ContactName\" Value=\"Claimed\"/>\r\n"
              "  <Property Type=\"String\" Name=\"ContactEmpty\" Value=\"1\"/>\r\n"
              " </Entity>\r\n"
              " <Entity>\r\n"
              "  <Property Type=\"String\" Name=\"ContactName\" Value=\"Unclaimed\"/>\r\n"
              "  <Property Type=\"Phone\" Name=\"ContactFaxNumber\" Value=\"+49-30-1234\"/>\r\n"
              "  <Property Type=\"String\" Name=\"ContactEmpty\" Value=\"\"/>\r\n"
              " </Entity>\r\n"
              " <Entity>\r\n"
              "  <Property Type=\"String\" Name=\"ContactName\" Value=\"Elsewhere\"/>\r\n"
              "  <Property Type=\"String\" Name=\"ContactSmsNumber\" Value=\"1711234567\"/>\r\n"
              "  <Property Type=\"String\" Name=\"ContactSmsProviderName\" Value=\"Gateway Z\"/>\r\n"
              "  <Property Type=\"Selection\" Name=\"ContactSmsProvider\" Value=\"SmsProvider_3\"/>\r\n"
              " </Entity>\r\n"
              "</Book>\r\n");
    Book target = AddressBook();
    int count = 0;
    std::string error;
    ASSERT_EQ(ImportAddressBook(path, target, providers, OfferSmsProviders(providers, "Analog").choices, count, error),
              0)
        << error;
    // Stops the test on a short import, since the lines below fetch the three contacts by key.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(target.GetEntity("Contact_0").GetProperty("ContactEmpty").GetValue(), "");
    EXPECT_EQ(target.GetEntity("Contact_1").GetProperty("ContactEmpty").GetValue(), "1");
    // "SmsProvider_3" is another gateway here: the contact keeps no provider.
    EXPECT_EQ(target.GetEntity("Contact_2").GetProperty("ContactSmsProvider").GetValue(), "");
    EXPECT_EQ(target.GetEntity("Contact_2").GetProperty("ContactEmpty").GetValue(), "");
}

// The name in the root element decides nothing: the entries are taken in, and the target must not
// take over the name.
TEST_F(ExchangeFile, TheEntriesOfABookOfAnyNameAreImportedAndTheAddressBookKeepsItsName)
{
    const struct {
        const char* name;
        const char* root;
    } cases[] = {
        {"another book's name", "<Book Name=\"Kontakte\">"},
        {"an empty name", "<Book Name=\"\">"},
        {"no name", "<Book>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path,
                  std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n") + c.root
                      + "\r\n <Entity>\r\n"
                        "  <Property Type=\"String\" Name=\"ContactName\" Value=\"Carla\"/>\r\n"
                        "  <Property Type=\"Email\" Name=\"ContactEmail\" Value=\"carla@example.org\"/>\r\n"
                        " </Entity>\r\n</Book>\r\n");
        Book target = AddressBook();
        int count = 0;
        std::string error;
        // No providers are offered for the line. The e-mail address alone still earns the mark "1"
        // below.
        ASSERT_EQ(ImportAddressBook(path, target, providers, {}, count, error), 0) << error;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(target.GetName(), "AddressBook");
        ASSERT_EQ(target.size(), 1u);
        EXPECT_EQ(target.GetEntity("Contact_0").GetProperty("ContactName").GetValue(), "Carla");
        EXPECT_EQ(target.GetEntity("Contact_0").GetProperty("ContactEmpty").GetValue(), "1");
        // Its next export is the address book again.
        ASSERT_EQ(ExportAddressBook(path, target, providers, error), 0) << error;
        EXPECT_NE(FileText(path).find("<Book Name=\"AddressBook\">"), std::string::npos);
    }
}

// An import is all or nothing: the error is reported, the count is 0 and the target keeps just the
// contact it had.
TEST_F(ExchangeFile, ABrokenFileAddsNothing)
{
    std::string error;
    ASSERT_EQ(ExportAddressBook(path, contacts, providers, error), 0) << error;
    const std::string whole = FileText(path);
    // The first row ends right before the second " <Entity>": the inner find gives the start of
    // the first one, and the outer search begins one character later. Anna's entry is therefore
    // complete in that text, yet she must not be added.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut after the first contact", whole.substr(0, whole.find(" <Entity>", whole.find(" <Entity>") + 1))},
        {"cut inside a property", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"a book without entries", "<Book Name=\"AddressBook\"><Contact Name=\"x\"/></Book>"},
        {"no book", "<Contacts/>"},
        {"not XML", "Name;Email\r\nAnna;anna@example.org\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.text);
        Book target = AddressBook();
        AddContact(target, "Own", {});
        // Starts at -1 so that the 0 expected below can only come from the import.
        int count = -1;
        error.clear();
        EXPECT_EQ(ImportAddressBook(path, target, providers, {}, count, error), 1);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(count, 0);
        EXPECT_EQ(target.size(), 1u);
        EXPECT_EQ(target.GetName(), "AddressBook");
    }
    Book target = AddressBook();
    int count = 0;
    // A file that does not exist fails in the same way and leaves an empty book empty.
    EXPECT_EQ(ImportAddressBook(dir / "missing.xml", target, providers, {}, count, error), 1);
    EXPECT_TRUE(target.empty());
}

}  // namespace
