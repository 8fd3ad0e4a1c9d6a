#include "modules/contacts/contactformlogic.h"

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/uiif.h"
#include "modules/contacts/addressbookfile.h"

std::string ContactProviderName(const Entity& contact, const Book& providers)
{
    const std::string key = contact.GetProperty("ContactSmsProvider").GetValue();
    if (key.empty())
        return key;
    for (const auto& [k, provider] : providers)
        if (provider->GetProperty("SmsProviderId").Is(key))
            return provider->GetProperty("SmsProviderName").GetValue();
    return key;
}

SmsProviderOffer ContactProviderOffer(const Book& providers, const std::string& networkType)
{
    SmsProviderOffer offer = OfferSmsProviders(providers, networkType);
    if (networkType == "GSM")
        offer.choices.emplace("GSM", "GSM");  // a provider "GSM" of the book keeps its name
    return offer;
}

void ShowContactForm(FormIf& form, const Entity& contact, const FormItem* changed, const Book& providers,
                     const SmsProviderOffer& offer, const std::string& networkType)
{
    const bool gsm = networkType == "GSM";
    if (changed != nullptr && changed->Id == "ContactSmsProvider") {
        form.SetItemText("ContactEmpty", ContactEmptyMark(contact, offer.choices));
        return;
    }
    // The mark of the contact as the form makes it: on GSM with the modem.
    Entity shown(contact);
    if (gsm)
        shown.SetValue("ContactSmsProvider", "GSM");
    form.SetItemText("ContactEmpty", ContactEmptyMark(shown, offer.choices));
    std::string name;
    if (gsm) {
        // The provider is the modem, written into the hidden selection below
        // and stored on OK: the list names it, also for a contact whose
        // provider was empty or another line's until now.
        name = ProviderNameByKey(providers, "GSM");
        if (name.empty())
            name = "GSM";
    } else {
        name = ContactProviderName(contact, providers);
        // Only a provider that is offered for the line can stand in; without
        // one the contact keeps no provider and the list shows none (not the
        // name "AnnyWay" of a provider the contact does not have).
        if (name.empty() && !offer.fallback.empty()) {
            form.SetItemText("ContactSmsProvider", offer.fallback);
            name = ProviderNameByKey(providers, offer.fallback);
        }
    }
    form.SetItemText("ContactSmsProviderName", name);
    form.ShowItem("ContactSmsProviderName", false);
    form.ShowItem("ContactSmsProvider", !gsm);
    if (gsm)
        form.SetItemText("ContactSmsProvider", "GSM");
    form.UpdateLayout();
}

bool ContactLacksSmsProvider(const Entity& contact, const SmsLineProviders& lineProviders)
{
    return NeedsSmsProvider(contact) && !HasLineSmsProvider(contact, lineProviders);
}

std::vector<std::pair<std::string, bool>> AddressBookTaskStates(bool editing, bool selected, size_t contacts)
{
    return {
        {"ImportAddressBook", !editing},
        {"ExportAddressBook", !editing && contacts > 0},
        {"Accept", editing},
        {"Discard", editing},
        {"NewAddress", !editing},
        {"DuplicateAddress", !editing && selected},
        {"EditAddress", !editing && selected},
        {"DeleteAddress", !editing && selected},
    };
}
