/*
 * Checks how the contact form reacts to the contact, the provider book and the network type of the
 * product. The fixture fills a provider book on the shipped forms, an offer is derived from it for
 * one network type, and ShowContactForm writes to a recording form whose calls are compared as
 * strings. The remaining tests call the deciding functions directly, without a window.
 */
#include "modules/contacts/contactformlogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/book.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/modules/contacts/recordingform.h"

namespace {

using contactstest::AddProvider;
using contactstest::AddressBook;
using contactstest::ProviderBook;
using contactstest::RecordingForm;
using Calls = std::vector<std::string>;

// Gives each test its own books and form, so recorded calls and added providers do not carry over.
class ContactForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The providers differ by line: two on PSTN, which the Analog cases use, one on ISDN, and
        // the modem under the fixed key GSM with no line.
        AddProvider(providers, "GSM", "GSM module", "");
        AddProvider(providers, "SmsProvider_0", "Gateway", "PSTN");
        AddProvider(providers, "SmsProvider_1", "AnnyWay", "PSTN");
        AddProvider(providers, "SmsProvider_2", "Isdn only", "ISDN");
    }
    // Leaves the number empty unless one is given, so by default the contact does not need a
    // provider.
    Entity Contact(const char* provider, const char* number = "")
    {
        Entity e("Contact_0", contacts.GetFormDef());
        e.SetValue("ContactName", "Anna");
        e.SetValue("ContactSmsNumber", number);
        e.SetValue("ContactSmsProvider", provider);
        return e;
    }
    Book providers = ProviderBook();
    Book contacts = AddressBook();
    RecordingForm form;
};

// Compares the complete call sequence, so an additional or reordered call fails as well. In the
// second case the empty provider becomes SmsProvider_1 because AnnyWay is on a PSTN line; on ISDN
// it is not offered, and the name stays empty.
TEST_F(ContactForm, TheProviderRowFollowsTheProduct)
{
    const struct {
        const char* name;
        const char* networkType;
        const char* provider;
        Calls calls;
    } cases[] = {
        {"a provider of the line",
         "Analog",
         "SmsProvider_0",
         {"SetItemText ContactSmsProviderName=Gateway", "ShowItem ContactSmsProviderName 0",
          "ShowItem ContactSmsProvider 1", "UpdateLayout"}},
        {"no provider: the offered AnnyWay by its key",
         "Analog",
         "",
         {"SetItemText ContactSmsProvider=SmsProvider_1", "SetItemText ContactSmsProviderName=AnnyWay",
          "ShowItem ContactSmsProviderName 0", "ShowItem ContactSmsProvider 1", "UpdateLayout"}},
        {"no provider and no AnnyWay for the line",
         "ISDN",
         "",
         {"SetItemText ContactSmsProviderName=", "ShowItem ContactSmsProviderName 0", "ShowItem ContactSmsProvider 1",
          "UpdateLayout"}},
        {"a provider the book does not know",
         "ISDN",
         "Elsewhere",
         {"SetItemText ContactSmsProviderName=Elsewhere", "ShowItem ContactSmsProviderName 0",
          "ShowItem ContactSmsProvider 1", "UpdateLayout"}},
        {"a GSM product",
         "GSM",
         "SmsProvider_0",
         {"SetItemText ContactSmsProviderName=GSM module", "ShowItem ContactSmsProviderName 0",
          "ShowItem ContactSmsProvider 0", "SetItemText ContactSmsProvider=GSM", "UpdateLayout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmsProviderOffer offer = OfferSmsProviders(providers, c.networkType);
        // The null item stands for no particular changed field, so the whole provider row is
        // brought up to date.
        ShowContactForm(form, Contact(c.provider), nullptr, providers, offer, c.networkType);
        // No case sets an SMS number, so the mark is cleared each time, ahead of the calls for the
        // provider row.
        Calls expected = {"SetItemText ContactEmpty="};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        // Take must also empty the record, since one form serves all cases.
        EXPECT_EQ(form.Take(), expected);
    }
}

TEST_F(ContactForm, OnAGsmProductTheModemIsOfferedWithOrWithoutItsProvider)
{
    // The form writes "GSM" into the hidden selection: it must be offered.
    EXPECT_EQ(ContactProviderOffer(providers, "GSM").choices, (FormIf::ChoiceMap{{"GSM", "GSM module"}}));
    // With no GSM provider in the book, the key GSM doubles as its display name and is the
    // fallback. For other network types the offer equals that of OfferSmsProviders.
    const Book none = ProviderBook();
    const SmsProviderOffer gsm = ContactProviderOffer(none, "GSM");
    EXPECT_EQ(gsm.choices, (FormIf::ChoiceMap{{"GSM", "GSM"}}));
    EXPECT_EQ(gsm.fallback, "GSM");
    EXPECT_EQ(ContactProviderOffer(providers, "Analog").choices, OfferSmsProviders(providers, "Analog").choices);
}

// When the changed item is the provider itself, the form must not write the provider row back; the
// mark is the single call.
TEST_F(ContactForm, ChoosingAProviderOnlyUpdatesTheEmptyMark)
{
    const SmsProviderOffer offer = OfferSmsProviders(providers, "Analog");
    const FormItem* provider = contacts.GetFormDef()->FindItem("ContactSmsProvider");
    ShowContactForm(form, Contact("SmsProvider_0", "1711234567"), provider, providers, offer, "Analog");
    EXPECT_EQ(form.Take(), (Calls{"SetItemText ContactEmpty=1"}));

    const FormItem* number = contacts.GetFormDef()->FindItem("ContactSmsNumber");
    // ISDN has no AnnyWay to fill the gap, so a number without a provider leaves the mark empty.
    // Only the first call is compared, because a changed number may refresh the provider row too.
    ShowContactForm(form, Contact("", "1711234567"), number, providers, OfferSmsProviders(providers, "ISDN"), "ISDN");
    EXPECT_EQ(form.Take().front(), "SetItemText ContactEmpty=");
}

// A provider counts only if it is among the offered choices: SmsProvider_0 is in the book, yet
// with the GSM offer the contact still lacks one. Without a number nothing is lacking, whatever
// the provider.
TEST_F(ContactForm, OnlyAnSmsNumberAsksForAProvider)
{
    const SmsLineProviders gsm = ContactProviderOffer(providers, "GSM").choices;
    EXPECT_FALSE(ContactLacksSmsProvider(Contact(""), gsm));
    EXPECT_TRUE(ContactLacksSmsProvider(Contact("", "1711234567"), gsm));
    EXPECT_FALSE(ContactLacksSmsProvider(Contact("GSM", "1711234567"), gsm));
    EXPECT_TRUE(ContactLacksSmsProvider(Contact("SmsProvider_0", "1711234567"), gsm)) << "another line's provider";
    // The name is looked up in the whole book, not in an offer, so it is found for a provider of
    // any line.
    EXPECT_EQ(ContactProviderName(Contact("SmsProvider_2"), providers), "Isdn only");
    EXPECT_EQ(ContactProviderName(Contact(""), providers), "");
}

// A true first argument turns everything off except Accept and Discard, whatever the other two
// say. Otherwise those two are off, import and new stay on, and the rest depends on the other
// arguments. The states are a vector, so their order is compared too.
TEST(AddressBookTasks, StateTable)
{
    using States = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(AddressBookTaskStates(false, true, 2),
              (States{{"ImportAddressBook", true},
                      {"ExportAddressBook", true},
                      {"Accept", false},
                      {"Discard", false},
                      {"NewAddress", true},
                      {"DuplicateAddress", true},
                      {"EditAddress", true},
                      {"DeleteAddress", true}}));
    EXPECT_EQ(AddressBookTaskStates(false, false, 0),
              (States{{"ImportAddressBook", true},
                      {"ExportAddressBook", false},
                      {"Accept", false},
                      {"Discard", false},
                      {"NewAddress", true},
                      {"DuplicateAddress", false},
                      {"EditAddress", false},
                      {"DeleteAddress", false}}));
    EXPECT_EQ(AddressBookTaskStates(true, true, 2),
              (States{{"ImportAddressBook", false},
                      {"ExportAddressBook", false},
                      {"Accept", true},
                      {"Discard", true},
                      {"NewAddress", false},
                      {"DuplicateAddress", false},
                      {"EditAddress", false},
                      {"DeleteAddress", false}}));
}

}  // namespace
