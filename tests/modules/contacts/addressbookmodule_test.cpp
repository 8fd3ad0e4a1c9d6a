#include "modules/contacts/addressbookmodule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/modules/contacts/contactsmodules_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using contactstest::AddProvider;
using contactstest::ContactsView;
using contactstest::ProviderBook;
using moduletest::BundleText;
using moduletest::ModuleDefOf;

class AddressBookModuleTest : public ::testing::Test {
protected:
    void SetUp() override { h.Start(new AddressBookModule(), ModuleDefOf(BundleText(), 2), view); }
    ZuXMLProject Project(const std::string& book)
    {
        ZuXMLProject project;
        project.LoadText("<ZUVO><NALO><Settings><AddressBook>" + book + "</AddressBook></Settings></NALO></ZUVO>");
        return project;
    }
    void Read(const ZuXMLProject& project)
    {
        ASSERT_EQ(h.module->NewProject(), 0);
        ASSERT_EQ(h.module->ReadProject(project), 0);
        h.Run();
    }
    void Task(const std::string& id)
    {
        h.module->OnTask(id, std::string());
        h.Run();
    }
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
    Read(Project(""));
    Task("NewAddress");
    Form().UserSets("ContactName", "Carl");
    Form().UserSets("ContactSmsNumber", "1711234567");
    h.Run();
    Task("Accept");
    EXPECT_EQ(view.Boxes().back(), "ContactSmsProviderMissing");
    h.Run([&] { EXPECT_TRUE(h.module->GetForms().IsEditing()); });
    Form().UserSets("ContactSmsProvider", "GSM");
    h.Run();
    Task("Accept");
    h.Run([&] { EXPECT_FALSE(h.module->GetForms().IsEditing()); });
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Carl/1"}));

    // An e-mail alone needs no provider.
    Task("NewAddress");
    Form().UserSets("ContactName", "Dora");
    Form().UserSets("ContactEmail", "dora@example.org");
    h.Run();
    Task("Accept");
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Carl/1", "Contact_1=Dora/1"}));
}

TEST_F(AddressBookModuleTest, ProvidersAreOfferedByTheProductsLine)
{
    Book providers = ProviderBook();
    AddProvider(providers, "GSM", "GSM", "");
    AddProvider(providers, "SmsProvider_0", "AnnyWay", "PSTN");
    AddProvider(providers, "SmsProvider_1", "Isdn", "ISDN");
    ASSERT_EQ(h.module->SetSmsProviderBook(&providers), 0);
    h.Run();
    EXPECT_EQ(Form().Choices("ContactSmsProvider"), (FormIf::ChoiceMap{{"SmsProvider_0", "AnnyWay"}}));
    EXPECT_EQ(Form().Log().back(), "select ContactSmsProvider SmsProvider_0");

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
    product->SetValue("ProductNetType", "GSM");
    products.AddEntity(product);
    h.module->OnProducts(new Book(products), std::string());
    h.Run();
    EXPECT_TRUE(view.Shown());
    h.Run([&] { EXPECT_EQ(h.module->GetNetworkType(), "GSM"); });
    EXPECT_EQ(Form().Choices("ContactSmsProvider"), (FormIf::ChoiceMap{{"GSM", "GSM"}}));

    h.module->OnProducts(new Book("ProductBook", "Product_", 0), std::string());
    h.Run();
    EXPECT_FALSE(view.Shown());
}

TEST_F(AddressBookModuleTest, ExportAndImportGoThroughTheFileDialogs)
{
    TempDir dir;
    const std::string path = dir / "contacts.xml";
    Read(Project("<Contact_0 Name=\"Anna\"><Email _=\"anna@example.org\"/></Contact_0>"));
    view.AnswerDialogs(path);
    Task("ExportAddressBook");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Value=\"anna@example.org\"/>\r\n"), std::string::npos) << text;

    Task("ImportAddressBook");
    EXPECT_EQ(Contacts(), (std::vector<std::string>{"Contact_0=Anna/1", "Contact_1=Anna/1"}));

    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    Task("ImportAddressBook");
    EXPECT_EQ(view.Boxes().back(), "ImportFailed");
    EXPECT_EQ(Contacts().size(), 2u);

    view.AnswerDialogs(dir / "no/such/folder.xml");
    Task("ExportAddressBook");
    EXPECT_EQ(view.Boxes().back(), "SaveFailed");
}

}  // namespace
