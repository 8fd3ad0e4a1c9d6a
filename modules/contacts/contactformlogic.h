// What the address book's form does when a contact changes, and which of
// the module's tasks are enabled: plain functions over the form window, so
// that the module only routes its messages to them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/smsproviders.h"

class Book;
class Entity;
class FormIf;
class FormItem;

// The contact form after a change (changed is null when the form was filled
// with a fresh entity): "ContactEmpty" follows the complete-destination
// rule with the offered providers. Unless the SMS provider itself was changed, the provider row
// follows the product: on a GSM product it is hidden and the provider is
// "GSM"; otherwise it is shown, and a contact without a provider gets the
// offered provider named "AnnyWay" when there is one. The hidden row
// "ContactSmsProviderName" receives the provider's name for the list.
void ShowContactForm(FormIf& form, const Entity& contact, const FormItem* changed, const Book& providers,
                     const SmsProviderOffer& offer, const std::string& networkType);

// What the contact form offers as the SMS provider for the product's line:
// the providers of the line (OfferSmsProviders); on a GSM product always the
// modem itself, "GSM" (named as the provider book names it, else "GSM"),
// also when the options hold no provider of that key: the hidden selection
// must hold the value the form writes into it, or the form reads it back
// empty.
SmsProviderOffer ContactProviderOffer(const Book& providers, const std::string& networkType);

// The provider name the list shows for a contact: the name of its provider
// in the provider book, else its provider value.
std::string ContactProviderName(const Entity& contact, const Book& providers);

// Whether the contact is not to be accepted as it is: an SMS number needs a
// provider the line offers (HasLineSmsProvider). Whether the number itself
// is valid is the form's check.
bool ContactLacksSmsProvider(const Entity& contact, const SmsLineProviders& lineProviders);

// The enabled state of each task of the address book. editing: a contact is
// open for editing; selected: the list has a selected contact; contacts: how
// many the book holds.
std::vector<std::pair<std::string, bool>> AddressBookTaskStates(bool editing, bool selected, size_t contacts);
