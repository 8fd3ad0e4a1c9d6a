/*
 * Turns the published address book into the choices a sending module offers: destinations from the
 * contacts' names, transmissions from what a contact has filled in. The line's SMS providers
 * travel inside the book as selections of one form item, written by SetLineSmsProviders and read
 * back by LineSmsProviders. The fill methods work on the latest book, so choices filled earlier
 * are outdated after SetAddressBook until they are filled again.
 */
#include "modules/contacts/addressbookuser.h"

#include <memory>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"

namespace {

const char* const kSmsProvider = "ContactSmsProvider";

// Present, not empty and valid.
bool Complete(const Entity& contact, const std::string& id)
{
    const Property& p = contact.GetProperty(id);
    // A property that has no form item counts as incomplete, whatever its value.
    return p.GetFormItem() != nullptr && p.IsPresent() && !p.IsEmpty() && p.IsValid(true);
}

// Valid where an empty obligatory value is not.
bool Acceptable(const Entity& contact, const std::string& id)
{
    const Property& p = contact.GetProperty(id);
    return p.GetFormItem() != nullptr && p.IsValid(false);
}

// Expects the flags already shifted into the low byte, for the form and the list alike. The
// internal codes are assigned after the contacts and so replace a contact of the same key.
AddressBookUser::TransmissionMap DestinationChoices(const Book& book, int flags)
{
    AddressBookUser::TransmissionMap choices;
    if (flags & AddressBookUser::FormContacts)
        choices = book.GetDisplayNames();
    if (flags & AddressBookUser::FormSender)
        choices[destination::Sender] = MLString("InternalAddress.OA").ToString();
    if (flags & AddressBookUser::FormNobody)
        choices[destination::Nobody] = MLString("InternalAddress.None").ToString();
    return choices;
}

}  // namespace

bool HasLineSmsProvider(const Entity& contact, const SmsLineProviders& lineProviders)
{
    const std::string provider = contact.GetProperty(kSmsProvider).GetValue();
    return !provider.empty() && lineProviders.count(provider) != 0;
}

bool ContactCanGetSms(const Entity& contact, const SmsLineProviders& lineProviders)
{
    return Complete(contact, "ContactSmsNumber") && HasLineSmsProvider(contact, lineProviders);
}

void SetLineSmsProviders(FormDef& contactForm, const SmsLineProviders& lineProviders)
{
    // The form lends its items read-only; this one is the caller's own copy.
    auto* item = const_cast<FormItem*>(contactForm.FindItem(kSmsProvider));
    if (item == nullptr)
        return;
    // Clearing first makes the list exactly the line's providers. An empty map leaves no
    // selections, which LineSmsProviders reads as no provider offered.
    item->Selections.clear();
    for (const auto& [key, name] : lineProviders) {
        FormSelection selection;
        selection.Value = key;
        selection.Name = name;
        item->Selections.push_back(selection);
    }
}

SmsLineProviders LineSmsProviders(const FormDef* contactForm)
{
    SmsLineProviders providers;
    // A missing form or item gives an empty map, and with it no contact can get an SMS.
    const FormItem* item = contactForm ? contactForm->FindItem(kSmsProvider) : nullptr;
    if (item != nullptr)
        for (const FormSelection& selection : item->Selections)
            providers.emplace(selection.Value, selection.Name);
    return providers;
}

AddressBookUser::AddressBookUser(bool withGsmSms) : gsmSms(withGsmSms)
{
    for (const char* code : {transmission::Smtp, transmission::ExpressEmail, transmission::TextFax, transmission::Sms,
                             transmission::CityRuf})
        transmissions.emplace(code, code);
    // Must follow the same flag that FillTransmissionSelection passes to TransmissionsOf, since
    // each code returned there is looked up in this map.
    if (gsmSms)
        transmissions.emplace(transmission::GsmSms, transmission::GsmSms);
}

AddressBookUser::~AddressBookUser() = default;

int AddressBookUser::SetAddressBook(const Book* published)
{
    // Has to come before Take, or the old book would be lost. Only one step is kept: after books
    // A, B and C, the previous one is B.
    previousAddressBook = addressBook;
    addressBook.Take(published);
    return 0;
}

bool AddressBookUser::IsContactGone(const std::string& key) const
{
    // True only until the next book arrives: a contact in A but missing in B is gone while B is
    // the latest, and no longer once C follows.
    return !key.empty() && previousAddressBook->FindEntity(key) != nullptr && addressBook->FindEntity(key) == nullptr;
}

int AddressBookUser::FillDestinationSelection(FormEntry* entry, const std::string& itemId, int flags)
{
    if (!entry || itemId.empty())
        return 0;
    // With flags 0x301 the form offers contacts only (0x01), while the list column names contacts
    // and "OA" (0x301 >> 8 = 0x03). A byte of zero leaves its part untouched.
    if ((flags & 0xFF) && entry->window)
        entry->window->SetItemSelection(
            itemId, std::make_unique<FormIf::ChoiceMap>(DestinationChoices(*addressBook, flags & 0xFF)), std::string());
    if ((flags & 0xFF00) && entry->list)
        entry->list->SetColumnValueNames(itemId, DestinationChoices(*addressBook, (flags >> 8) & 0xFF));
    return 0;
}

int AddressBookUser::FillTransmissionSelection(FormEntry* entry, const std::string& itemId,
                                               const std::string& destinationKey)
{
    if (!entry || itemId.empty())
        return 0;
    if (entry->window) {
        auto choices = std::make_unique<FormIf::ChoiceMap>();
        // "None" needs no case of its own: unless a contact has that key, the lookup fails and the
        // choices stay empty.
        if (destinationKey.empty() || destinationKey == destination::Sender) {
            *choices = transmissions;
        } else if (const Entity* contact = addressBook->FindEntity(destinationKey)) {
            for (const std::string& code : TransmissionsOf(*contact, gsmSms))
                (*choices)[code] = transmissions.at(code);
        }
        entry->window->SetItemSelection(itemId, std::move(choices), std::string());
    }
    // The rows of a list may have different destinations, so the column gets all names and not
    // those of one contact.
    if (entry->list)
        entry->list->SetColumnValueNames(itemId, transmissions);
    return 0;
}

std::vector<std::string> AddressBookUser::TransmissionsOf(const Entity& contact, bool withGsmSms)
{
    std::vector<std::string> codes;
    if (Complete(contact, "ContactEmail"))
        codes.push_back(transmission::Smtp);
    if (Complete(contact, "ContactExpressEmail"))
        codes.push_back(transmission::ExpressEmail);
    if (Complete(contact, "ContactFaxNumber"))
        codes.push_back(transmission::TextFax);
    // The providers come from the contact's own form, so the contact must be from a published
    // book, whose form carries the line's list.
    if (ContactCanGetSms(contact, LineSmsProviders(contact.GetFormDef()))) {
        codes.push_back(transmission::Sms);
        if (withGsmSms)
            codes.push_back(transmission::GsmSms);
    }
    // The pager provider may be empty unless the form makes it obligatory; the number must be
    // filled.
    if (Complete(contact, "ContactPagerNumber") && Acceptable(contact, "ContactPagerProvider"))
        codes.push_back(transmission::CityRuf);
    return codes;
}
