/*
 * Runs the address book module behind a recording view, with the forms, lists, message boxes and
 * file dialogs a user would meet. A test hands in providers, products or a project, sends task ids
 * and types into the form, then looks at what the view recorded or at the module's book. The
 * module works through its events in Run, so a step is followed by Run before its result is
 * checked, and the address book is read inside a Run callback. The last test takes one rule about
 * SMS through reading, importing, typing and publishing.
 */
#include "modules/contacts/addressbookmodule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "modules/contacts/addressbookfile.h"
#include "modules/contacts/addressbookuser.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/modules/contacts/contactsmodules_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using contactstest::AddProvider;
using contactstest::AddressBook;
using contactstest::ContactsView;
using contactstest::ProviderBook;
using moduletest::BundleText;
using moduletest::ModuleDefOf;

// The product list of the device settings: one product of that line.
Book Products(const std::string& networkType)
{
    // A cut-down product book: its form has just the key and the network type. The form must be
    // complete and set before the entity is made, because the entity is built from the book's form
    // definition.
    Book products("ProductBook", "Product_", 0);
    FormGroup group;
    FormItem id;
    id.Id = "ProductId";
    id.Key = true;
    group.Items.push_back(id);
    FormItem net;
    net.Id = "ProductNetType";
    group.Items.push_back(net);
    FormDef def;
    def.Id = "Product";
    def.AddGroup(group);
    products.SetFormDef(def);
    auto* product = new Entity("Product_0", products.GetFormDef());
    product->SetValue("ProductNetType", networkType);
    products.AddEntity(product);
    return products;
}

// Each test gets a freshly started module. The order of the members matters: they are destroyed in
// reverse, so the harness goes first while the view it was started with still exists, and the
// watchdog goes last and covers the shutdown as well.
class AddressBookModuleTest : public ::testing::Test {
protected:
    void SetUp() override { h.Start(new AddressBookModule(), ModuleDefOf(BundleText(), 2), view); }
    // Wraps the given entries in the path where the module looks for its address book; an empty
    // string gives a project without contacts.
    ZuXMLProject Project(const std::string& book)
    {
        ZuXMLProject project;
        project.LoadText("<ZUVO><NALO><Settings><AddressBook>" + book + "</AddressBook></Settings></NALO></ZUVO>");
        return project;
    }
    // NewProject comes before ReadProject, and the closing Run lets the module finish before the
    // caller looks at the list or the book.
    void Read(const ZuXMLProject& project)
    {
        ASSERT_EQ(h.module->NewProject(), 0);
        ASSERT_EQ(h.module->ReadProject(project), 0);
        h.Run();
    }
    // Sends a task with an empty parameter and runs it through, so its effects can be checked as
    // soon as this returns.
    void Task(const std::string& id)
    {
        h.module->OnTask(id, std::string());
        h.Run();
    }
    // Gives each contact as key=name/mark, for example "Contact_0=Anna/1" for one with a complete
    // destination and "Contact_1=Ben/" for one without. The book is read inside Run, like the
    // module's other state.
    std::vector<std::string> Contacts()
    {
        std::vector<std::string> out;
        h.Run([&] {
            for (const auto& [key, e] : h.module->GetAddressBook())
                out.push_back(key + "=" + e->GetProperty("ContactName").GetValue() + "/"
                              + e->GetProperty("ContactEmpty").GetValue());
        });
        return out;
    }
    moduletest::RecordingForm& Form() { return view.Form(0); }

    TestWatchdog dog{"address book module"};
    ContactsView view;
    moduletest::ModuleHarness<AddressBookModule> h;
};

// Ben has an SMS number but no provider, so his mark stays empty. The OA node shows up neither in
// the book nor in the list, and its value is still there after writing.
TEST_F(AddressBookModuleTest, TheSendersEntryIsNoContactAndStaysInTheProject)
{
    ZuXMLProject project = Project("<Contact_0 Name=\"Anna\"><Email _=\"anna@example.org\"/></Contact_0>"
                                   "<OA><SMS_Provider _=\"GSM\"/></OA>"
                                   "<Contact_1 Name=\"Ben\"><SMS_No _=\"1711234567\"/></Contact_1>");
    Read(project);
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Anna/1", "Contact_1=Ben/"}));
    EXPECT_EQ(view.List(0).Keys(), (std::vector<std::string>{"Contact_0", "Contact_1"}));
    ASSERT_EQ(h.module->WriteProject(project), 0);
    EXPECT_EQ(project.GetValue("/ZUVO/NALO/Settings/AddressBook/OA/SMS_Provider/_"), "GSM");
    EXPECT_EQ(project.GetValue("/ZUVO/NALO/Settings/AddressBook/Contact_1/Name"), "Ben");
}

TEST_F(AddressBookModuleTest, AnSmsNumberWithoutProviderIsNotAccepted)
{
    Book providers = ProviderBook();
    AddProvider(providers, "SmsProvider_0", "Gateway", "PSTN");
    ASSERT_EQ(h.module->SetSmsProviderBook(&providers), 0);
    Read(Project(""));
    Task("NewAddress");
    Form().UserSets("ContactName", "Carl");
    Form().UserSets("ContactSmsNumber", "1711234567");
    h.Run();
    Task("Accept");
    // The refusal is shown as a box and editing goes on, so the user can add the provider and
    // accept the same entry again.
    EXPECT_EQ(view.Boxes().back(), "ContactSmsProviderMissing");
    h.Run([&] { EXPECT_TRUE(h.module->GetForms().IsEditing()); });
    Form().UserSets("ContactSmsProvider", "SmsProvider_0");
    h.Run();
    Task("Accept");
    h.Run([&] { EXPECT_FALSE(h.module->GetForms().IsEditing()); });
    // The refused attempt used up no key: the contact is still Contact_0.
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Carl/1"}));

    // An e-mail alone needs no provider.
    Task("NewAddress");
    Form().UserSets("ContactName", "Dora");
    Form().UserSets("ContactEmail", "dora@example.org");
    h.Run();
    Task("Accept");
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Carl/1", "Contact_1=Dora/1"}));
}

// The line decides which providers the form offers: first with no product known, then with a GSM
// product, then with an empty product book.
TEST_F(AddressBookModuleTest, ProvidersAreOfferedByTheProductsLine)
{
    Book providers = ProviderBook();
    AddProvider(providers, "GSM", "GSM", "");
    AddProvider(providers, "SmsProvider_0", "AnnyWay", "PSTN");
    AddProvider(providers, "SmsProvider_1", "Isdn", "ISDN");
    ASSERT_EQ(h.module->SetSmsProviderBook(&providers), 0);
    h.Run();
    // Before any product has arrived, just the PSTN provider is offered, and the form selects it.
    EXPECT_EQ(Form().Choices("ContactSmsProvider"), (FormIf::ChoiceMap{{"SmsProvider_0", "AnnyWay"}}));
    EXPECT_EQ(Form().Log().back(), "select ContactSmsProvider SmsProvider_0");

    // The module is handed a Book made with new, and the test does not delete it.
    h.module->OnProducts(new Book(Products("GSM")), std::string());
    h.Run();
    EXPECT_TRUE(view.Shown());
    h.Run([&] { EXPECT_EQ(h.module->GetNetworkType(), "GSM"); });
    // On a GSM line the provider with the key GSM is the one choice; the PSTN and ISDN gateways
    // are gone.
    EXPECT_EQ(Form().Choices("ContactSmsProvider"), (FormIf::ChoiceMap{{"GSM", "GSM"}}));

    // A product book without products hides the view.
    h.module->OnProducts(new Book("ProductBook", "Product_", 0), std::string());
    h.Run();
    EXPECT_FALSE(view.Shown());
}

TEST_F(AddressBookModuleTest, ExportAndImportGoThroughTheFileDialogs)
{
    TempDir dir;
    const std::string path = dir / "contacts.xml";
    Read(Project("<Contact_0 Name=\"Anna\"><Email _=\"anna@example.org\"/></Contact_0>"));
    // The answer stays in force until it is set again, so the export and both imports below use
    // the same path.
    view.AnswerDialogs(path);
    Task("ExportAddressBook");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Value=\"anna@example.org\"/>\r\n"), std::string::npos) << text;

    Task("ImportAddressBook");
    // Importing one's own export does not merge by name: Anna is added a second time under a new
    // key.
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Anna/1", "Contact_1=Anna/1"}));

    // The temporary stream closes at the end of the statement, so the import finds the cut text
    // already on disk. Nothing is added from it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    Task("ImportAddressBook");
    EXPECT_EQ(view.Boxes().back(), "ImportFailed");
    EXPECT_EQ(Contacts().size(), 2u);

    view.AnswerDialogs(dir / "no/such/folder.xml");
    Task("ExportAddressBook");
    EXPECT_EQ(view.Boxes().back(), "SaveFailed");
}

// The file an export replaces may be a link or write-protected: the file a
// link names is written and the link stays; a write-protected file is
// refused with the box and nothing is renamed over it, through a link too.
TEST_F(AddressBookModuleTest, AnExportWritesTheFileALinkNamesAndRefusesAWriteProtectedOne)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool link;
        bool writeProtected;
    } cases[] = {
        {"a plain file", false, false},
        {"a link to a file in another folder", true, false},
        {"a write-protected file", false, true},
        {"a link to a write-protected file", true, true},
    };
    Read(Project("<Contact_0 Name=\"Anna\"><Email _=\"anna@example.org\"/></Contact_0>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Created in every case, used or not, so that the entry count at the end is the same for
        // all rows.
        fs::create_directories(dir / "kept");
        const std::string chosen = dir / "contacts.xml";
        // chosen is the path the dialog returns, real the file that has to receive the text. They
        // differ only when chosen is a link.
        const std::string real = c.link ? dir / "kept/contacts.xml" : chosen;
        std::ofstream(real, std::ios::binary) << "old";
        if (c.link) {
            // A relative target is resolved from the folder of the link, so this names
            // kept/contacts.xml inside the temporary folder.
            ASSERT_EQ(::symlink("kept/contacts.xml", chosen.c_str()), 0);
        }
        if (c.writeProtected)
            fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Remembers the inode, which tells a file left alone from another one renamed to the same
        // path.
        struct stat before;
        ASSERT_EQ(::stat(real.c_str(), &before), 0);
        // One module and one view serve all cases, so boxes of earlier cases are still in the list
        // and only the increase counts.
        const size_t boxes = view.Boxes().size();

        view.AnswerDialogs(chosen);
        Task("ExportAddressBook");

        std::ifstream in(real, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<std::string> shown = view.Boxes();
        if (c.writeProtected) {
            EXPECT_EQ(text, "old");
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_EQ(shown.back(), "SaveFailed");
            struct stat after;
            ASSERT_EQ(::stat(real.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "a file was renamed over the write-protected one";
        } else {
            EXPECT_NE(text.find("Value=\"anna@example.org\"/>\r\n"), std::string::npos) << text;
            EXPECT_EQ(shown.size(), boxes);
        }
        // is_symlink looks at the path itself and does not follow it, so this fails if the export
        // put a plain file in place of the link.
        EXPECT_EQ(fs::is_symlink(chosen), c.link);
        EXPECT_TRUE(fs::is_regular_file(real));
        // Nothing else is left beside the files.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
        // The chosen path and kept make the 2 entries above, and kept holds the real file only in
        // the link cases. A forgotten temporary file would raise one of the two counts.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), c.link ? 1 : 0);
    }
}

// Whether a contact can get an SMS is one rule: the accept check, the SMS
// transmissions the users offer from the published book, the empty mark of a
// contact read from the project and that of an imported one all follow it.
TEST(AddressBookSmsRule, OneTableThroughTheAcceptCheckTheUsersOffersTheEmptyMarkAndTheImport)
{
    TempDir dir;
    // The providers of a fresh project: none is the modem "GSM".
    Book providers = ProviderBook();
    AddProvider(providers, "SmsProvider_0", "Gateway", "PSTN");
    AddProvider(providers, "SmsProvider_1", "Isdn gateway", "ISDN");
    // The exchange file comes from a project downloaded from a GSM device,
    // whose providers name the modem.
    Book exporting = providers;
    // Only the export uses this book. It gives the modem a name in the exchange file that the
    // importing project's providers do not know, and the first row still expects the imported
    // contact to be able to get an SMS.
    AddProvider(exporting, "GSM", "GSM module", "");
    // The two results differ in the last two rows. Accepting asks whether an entered number has a
    // provider of the line: "01721234567" with SmsProvider_0 passes, and so does an empty number.
    // An SMS also needs a number that can be used, so canGetSms is false for both.
    const struct {
        const char* name;
        const char* line;
        const char* number;
        const char* provider;
        bool canGetSms;
        bool accepted;  // an SMS number needs a provider of the line; its format is the form's check
    } cases[] = {
        {"GSM: the modem", "GSM", "+49-172-1234567", "GSM", true, true},
        {"GSM: no provider", "GSM", "+49-172-1234567", "", false, false},
        {"GSM: a provider of the options", "GSM", "1721234567", "SmsProvider_0", false, false},
        {"analog: a provider of the line", "Analog", "1721234567", "SmsProvider_0", true, true},
        {"analog: no provider", "Analog", "1721234567", "", false, false},
        {"analog: the modem", "Analog", "1721234567", "GSM", false, false},
        {"ISDN: a provider of another line", "ISDN", "1721234567", "SmsProvider_0", false, false},
        {"ISDN: a provider of the line", "ISDN", "1721234567", "SmsProvider_1", true, true},
        {"a provider the options lack", "Analog", "1721234567", "Elsewhere", false, false},
        {"a number the device refuses", "Analog", "01721234567", "SmsProvider_0", false, true},
        {"a provider without a number", "Analog", "", "SmsProvider_0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWatchdog dog(std::string("SMS rule: ") + c.name);
        // A new module for each row, so the keys start at Contact_0 again and no boxes are left
        // over from the row before.
        moduletest::ShippedModule<AddressBookModule, ContactsView> m(2);
        ASSERT_EQ(m.module->SetSmsProviderBook(&providers), 0);
        // Sets the line before any contact arrives, because the marks depend on the providers of
        // that line.
        m.module->OnProducts(new Book(Products(c.line)), std::string());
        m.Run();

        // Contact_0 read from the project.
        ZuXMLProject project;
        project.LoadText(std::string("<ZUVO><NALO><Settings><AddressBook><Contact_0 Name=\"Read\"><SMS_No _=\"")
                         + c.number + "\"/><SMS_Provider _=\"" + c.provider
                         + "\"/></Contact_0></AddressBook></Settings></NALO></ZUVO>");
        ASSERT_EQ(m.module->NewProject(), 0);
        ASSERT_EQ(m.module->ReadProject(project), 0);
        m.Run();

        // Contact_1 imported from an exchange file.
        Book exported = AddressBook();
        auto* contact = new Entity("Contact_0", exported.GetFormDef());
        contact->SetValue("ContactName", "Imported");
        contact->SetValue("ContactSmsNumber", c.number);
        contact->SetValue("ContactSmsProvider", c.provider);
        exported.AddEntity(contact);
        const std::string path = dir / "contacts.xml";
        std::string error;
        // Writes each provider's name beside its key. "Elsewhere" is not in the book, so its name
        // stays empty and the import keeps the key, which the line does not offer.
        ASSERT_EQ(ExportAddressBook(path, exported, exporting, error), 0) << error;
        m.view.AnswerDialogs(path);
        m.Task("ImportAddressBook");

        // Contact_2 typed into the form, the provider last (on GSM the form
        // writes the modem into it at every other change).
        m.Task("NewAddress");
        moduletest::RecordingForm& form = m.view.Form(0);
        form.UserSets("ContactName", "Typed");
        form.UserSets("ContactSmsNumber", c.number);
        // Lets the form react to the number first, so that its own choice of provider cannot
        // overwrite the one typed next.
        m.Run();
        // In the rows without a provider this empties the field, whatever the form had selected by
        // itself.
        form.UserSets("ContactSmsProvider", c.provider);
        m.Run();
        m.Task("Accept");
        bool editing = true;
        m.Run([&] { editing = m.module->GetForms().IsEditing(); });
        EXPECT_EQ(!editing, c.accepted);
        const std::vector<std::string> boxes = m.view.Boxes();
        // The box appears exactly once on a refusal and not at all otherwise.
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "ContactSmsProviderMissing"), c.accepted ? 0 : 1);
        // A refused entry is still open in the form and has to be given up before the book is
        // checked.
        if (editing)
            m.Task("Discard");

        // The contacts read and imported are there in every row, even when they cannot get an SMS;
        // the typed one joins them only if it was accepted.
        std::vector<std::string> keys = {"Contact_0", "Contact_1"};
        if (c.accepted)
            keys.push_back("Contact_2");
        // Both SMS transmissions are offered together or neither is.
        const std::vector<std::string> sms
            = c.canGetSms ? std::vector<std::string>{"SMS", "GSMSMS"} : std::vector<std::string>{};
        m.Run([&] {
            ASSERT_EQ(m.module->GetAddressBook().size(), keys.size());
            // Holding the shared pointer keeps the published book alive for the whole loop.
            const std::shared_ptr<const Book> published = m.module->PublishedBook();
            for (const std::string& key : keys) {
                SCOPED_TRACE(key);
                // The same expectation for each key, whichever way the contact came in. For
                // "01721234567" the typed contact is accepted and still has an empty mark and no
                // SMS transmission.
                EXPECT_EQ(m.module->GetAddressBook().GetEntity(key).GetProperty("ContactEmpty").GetValue(),
                          c.canGetSms ? "1" : "");
                EXPECT_EQ(AddressBookUser::TransmissionsOf(published->GetEntity(key), true), sms);
            }
        });
    }
}

}  // namespace
