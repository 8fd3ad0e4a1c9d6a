// The contact form's logic on the real form window: what the window reads
// back is what the address book stores, so a value the window cannot hold
// is lost on OK.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/book.h"
#include "modules/contacts/contactformlogic.h"
#include "modules/contacts/optiondeflibrary.h"
#include "modules/contacts/smsproviders.h"
#include "platform/files.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/support/formreview.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using contactstest::BundleForm;
using contactstest::ProviderBook;
using formreview::Flush;

// The providers of a fresh project: the shipped options file's, none of
// them the modem's own "GSM".
Book FreshProjectProviders()
{
    OptionDefLibrary library;
    std::string error;
    EXPECT_EQ(library.Load(platform::FromNativePath(NALO_SOURCE_DIR) + "/resources/programdir/options.xml", error), 0)
        << error;
    Book providers = ProviderBook();
    MergeSmsProviders(providers, library.GetSmsProviderFamily());
    EXPECT_EQ(providers.FindEntity("GSM"), nullptr);
    return providers;
}

TEST(ContactFormWindow, OnAGsmProductTheHiddenProviderReadsBackAsTheModem)
{
    TestWatchdog dog("contact form window");
    const FormDef def = BundleForm("2", "Contact");
    const Book providers = FreshProjectProviders();
    formreview::Users users;
    std::unique_ptr<QWidget> host;
    FormWnd* form = formreview::OpenForm(host, users, &def, 760, 560);

    Entity contact(&def);
    contact.SetValue("ContactName", "Anna");
    contact.SetValue("ContactSmsNumber", "+49-172-1234567");
    form->SetEntity(std::make_unique<Entity>(contact), false);
    // As the address book drives the window on a GSM product: the offer
    // first, then the form logic for the entity the window reported.
    const SmsProviderOffer offer = ContactProviderOffer(providers, "GSM");
    form->SetItemSelection("ContactSmsProvider", std::make_unique<FormIf::ChoiceMap>(offer.choices), offer.fallback);
    ShowContactForm(*form, contact, nullptr, providers, offer, "GSM");
    Flush();

    EXPECT_TRUE(form->FindRow("ContactSmsProvider")->IsHidden());
    const std::unique_ptr<Entity> read = form->CurrentEntity();
    EXPECT_EQ(read->GetProperty("ContactSmsProvider").GetValue(), "GSM");
    EXPECT_TRUE(ContactCanGetSms(*read, offer.choices));
}

}  // namespace
