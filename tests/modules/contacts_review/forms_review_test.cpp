// The forms and lists of the options and address book modules as the form
// engine and the entity list paint them, from the shipped bundle and
// language table, in both languages. With NALO_SCREENSHOTS=DIR the pictures
// are saved for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "forms/formgroupwnd.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/book.h"
#include "modules/contacts/contactformlogic.h"
#include "modules/contacts/optiondeflibrary.h"
#include "modules/contacts/optionsformlogic.h"
#include "modules/contacts/smsproviders.h"
#include "platform/files.h"
#include "platform/guithread.h"
#include "shell/listwnd.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/support/formreview.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

// Renders the options and address book forms and lists in English and German and checks that no
// caption or header shows a raw language key. A test takes a form definition from the bundle and
// builds an entity or a book for it; ShowForm opens and fills the window, runs the form logic and
// lays it out, and the checks and the picture then work on that window. ShowList does the same for
// a list, checks included. Provider and centre data come from one options library, loaded on first
// use and shared by the tests.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new formreview::BuiltinResources());
using formreview::Flush;
using formreview::Users;

using contactstest::AddressBook;
using contactstest::BundleForm;
using contactstest::ProviderBook;

// A caption without a translation is known by how its key begins: "FormItem.ContactName" counts as
// raw, "Name" does not. A new family of keys needs its prefix here, or its raw captions pass.
bool IsRawKey(const std::string& text)
{
    return formreview::StartsWithAny(
        text, {"FormItem.", "FormGroup.", "FormDef.", "FormSelection.", "YesNo.", "CountryCode."});
}

class Review : public formreview::LanguageReview {
protected:
    // The form in a host of the module area's size, filled and laid out.
    void ShowForm(const FormDef& def, std::unique_ptr<Entity> entity, const std::function<void(FormWnd&)>& logic = {})
    {
        // The old window has to go first, because the next line frees the definition it still
        // points to.
        host.reset();
        shownDef = std::make_unique<FormDef>(def);  // outlives the window, which keeps a pointer to it
        form = formreview::OpenForm(host, users, shownDef.get(), 760, 560);
        // The entity is rebuilt on shownDef, so the window's entity refers to the fixture's copy
        // of the definition and not to the test's local one.
        form->SetEntity(std::make_unique<Entity>(*entity, shownDef.get()), false);
        Flush();
        // The logic works on the rows of a filled window, so it runs only after the entity is set.
        // The layout pass after it brings the rows it showed or hid into the picture.
        if (logic)
            logic(*form);
        form->UpdateLayout();
        Flush();
    }
    void ExpectNoRawCaption() { formreview::ExpectNoRawCaption(*form, IsRawKey); }
    void Save(const std::string& name) { SavePicture(*host, name); }

    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // after a list that could not be made.
    void ShowList(const FormDef& def, const Book& book, const std::string& name)
    {
        auto list = std::make_unique<ListWnd>();
        ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                               QRect(0, 0, 760, 360), nullptr),
                  1);
        list->show();
        list->SetForm(&users, &def);
        Flush();
        list->SetBook(book);
        Flush();
        // Each entity needs its row before one is selected: the four contacts of the address book
        // test must give four rows.
        ASSERT_EQ(list->RowCount(), static_cast<int>(book.size()));
        QTableView* table = list->Table();
        formreview::ExpectNoRawHeader(*table, IsRawKey);
        table->selectRow(0);
        Flush();
        // The language ends the name, as in "addressbook_contact_list_de", so the two runs do not
        // overwrite each other's pictures.
        SaveReviewPicture(Snapshot(*list), name + "_" + GetParam());
    }

    // The order of these members matters: they are destroyed from the last to the first, so host
    // takes the window down before shownDef and users, which it was opened with.
    Users users;
    std::unique_ptr<FormDef> shownDef;
    std::unique_ptr<QWidget> host;
    FormWnd* form = nullptr;  // a child of host
};

// Hands out one library for the whole run, so a change made through the reference is seen by later
// tests. A failed load is reported once: EXPECT does not leave the function, loaded becomes true
// all the same, and later callers get whatever the library then holds.
OptionDefLibrary& Shipped()
{
    static OptionDefLibrary library;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        EXPECT_EQ(library.Load(platform::FromNativePath(NALO_SOURCE_DIR) + "/resources/programdir/options.xml", error),
                  0)
            << error;
        loaded = true;
    }
    return library;
}

Book ShippedProviders()
{
    Book book = ProviderBook();
    // The modem's own "GSM" provider is added by hand, because merging the shipped family does not
    // bring one.
    auto* gsm = new Entity("GSM", book.GetFormDef());
    book.AddEntity(gsm);
    MergeSmsProviders(book, Shipped().GetSmsProviderFamily());
    return book;
}

TEST_P(Review, OptionsStartPage)
{
    TestWatchdog dog("options start page");
    const FormDef def = BundleForm("11", "OptionsStartPage");
    ShowForm(def, std::make_unique<Entity>(&def));
    ExpectNoRawCaption();
    Save("options_startpage");
}

TEST_P(Review, SmsProviderForm)
{
    TestWatchdog dog("provider form");
    const FormDef def = BundleForm("11", "SmsOutGateways");
    const Book providers = ShippedProviders();
    const Entity& tap = providers.GetEntity("SmsProvider_0");  // the shipped "Example TAP"
    auto entity = std::make_unique<Entity>(tap, &def);
    // A copy taken before entity is moved away: the logic runs inside ShowForm and needs a
    // provider it can still read there.
    const Entity shown(*entity, &def);
    ShowForm(def, std::move(entity), [&](FormWnd& w) { ShowProviderForm(w, shown); });
    ExpectNoRawCaption();
    EXPECT_TRUE(form->FindRow("SmsProviderSmsIsdn")->IsPresent());  // an ISDN line asks for it
    Save("options_smsprovider_form");
    ShowList(def, providers, "options_smsprovider_list");
}

TEST_P(Review, SmsCentreForm)
{
    TestWatchdog dog("centre form");
    const FormDef def = BundleForm("11", "SmsInGateways");
    auto entity = std::make_unique<Entity>(&def);
    IncomingSMSCenter& centres = *Shipped().GetIncomingSmsCenter();
    ShowForm(def, std::move(entity), [&](FormWnd& w) {
        std::string defaultId;
        w.SetItemSelection("IncomingSmsCenterName", Shipped().GetIncomingSmsCenterChoices(defaultId), defaultId);
        // The default centre's id is known only once the choices have been fetched, so the entity
        // that names the chosen centre is built after them.
        Entity chosen(&def);
        chosen.SetValue("IncomingSmsCenterName", defaultId);
        ShowCentreForm(w, centres, chosen, def.FindItem("IncomingSmsCenterName"));
    });
    ExpectNoRawCaption();
    EXPECT_FALSE(form->FindRow("IncomingSmsCenterSMSC3")->IsHidden());  // an editable centre shows all three
    Save("options_smscentre_form");
}

TEST_P(Review, ContactFormAndList)
{
    TestWatchdog dog("contact form");
    const FormDef def = BundleForm("2", "Contact");
    const Book providers = ShippedProviders();
    Book contacts = AddressBook();
    // One contact for SMS with a provider, one for fax, one for a pager, and one whose SMS number
    // has neither a country code nor a provider.
    const std::vector<std::vector<std::pair<const char*, const char*>>> rows = {
        {{"ContactName", "Anna Berg"},
         {"ContactEmail", "anna.berg@example.org"},
         {"ContactSmsNumber", "+49-171-1234567"},
         {"ContactSmsProvider", "SmsProvider_0"}},
        {{"ContactName", "Service desk"}, {"ContactFaxNumber", "+49-30-1234567"}},
        {{"ContactName", "Night shift"}, {"ContactPagerNumber", "123456"}},
        {{"ContactName", "Incomplete"}, {"ContactSmsNumber", "1711234567"}},
    };
    for (const auto& values : rows) {
        // The first key handed out is "Contact_0", by which Anna is looked up below, so she has to
        // stay the first row.
        auto* e = new Entity(contacts.NewKey(), contacts.GetFormDef());
        for (const auto& [id, value] : values)
            e->SetValue(id, value);
        // Worked out after the loop above, because the provider is looked up from the values the
        // contact already holds.
        e->SetValue("ContactSmsProviderName", ContactProviderName(*e, providers));
        contacts.AddEntity(e);
    }
    const SmsProviderOffer offer = OfferSmsProviders(providers, "Analog");
    const Entity& anna = contacts.GetEntity("Contact_0");
    ShowForm(def, std::make_unique<Entity>(anna, &def), [&](FormWnd& w) {
        // The window takes a map of its own, hence the copy: offer is still needed for the call
        // that follows.
        w.SetItemSelection("ContactSmsProvider", std::make_unique<FormIf::ChoiceMap>(offer.choices), offer.fallback);
        ShowContactForm(w, anna, nullptr, providers, offer, "Analog");
    });
    ExpectNoRawCaption();
    // On an "Analog" product the user picks the provider, so the choice row shows while the row
    // with the provider's name stays hidden. With "GSM" the choice row would be hidden instead.
    EXPECT_TRUE(form->FindRow("ContactSmsProviderName")->IsHidden());
    EXPECT_FALSE(form->FindRow("ContactSmsProvider")->IsHidden());
    Save("addressbook_contact_form");
    ShowList(def, contacts, "addressbook_contact_list");
}

INSTANTIATE_TEST_SUITE_P(Languages, Review, ::testing::Values("en", "de"));

}  // namespace
