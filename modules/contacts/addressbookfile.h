// The rules of the address book's contacts and its exchange file.
//
// A contact is an entity of the form "Contact": "ContactName", the key
// "ContactId", "ContactEmail", "ContactExpressEmail", "ContactSmsNumber"
// with "ContactSmsProvider" (a key of the SMS provider book) and
// "ContactSmsProviderName", "ContactPagerNumber" with
// "ContactPagerProvider", "ContactFaxNumber" and the mark "ContactEmpty".
//
// The exchange file is the book exchange format ("Book" with "Entity" and
// "Property" elements) with CR LF line ends. It carries the name of each
// contact's SMS provider beside its key, because a key is local to the
// project it came from: an import maps the provider back by its name.
#pragma once

#include <string>

#include "framework/zuxmlproject.h"
#include "modules/contacts/addressbookuser.h"
#include "platform/files.h"

class Book;
class Entity;

// Whether the contact can be reached at all: a valid, non-empty e-mail,
// express e-mail or fax number; or an SMS (ContactCanGetSms with the line's
// providers); or a valid, non-empty pager number with a valid pager
// provider.
bool HasCompleteDestination(const Entity& contact, const SmsLineProviders& lineProviders);
// The value of "ContactEmpty" for the contact: "1" with a complete
// destination, else "".
std::string ContactEmptyMark(const Entity& contact, const SmsLineProviders& lineProviders);
// Whether the contact needs an SMS provider: only when it has an SMS number.
bool NeedsSmsProvider(const Entity& contact);

// Writes the address book to the file at the path: the declaration, the
// book with each contact's provider name filled from the provider book,
// CR LF line ends. The file is replaced whole or left as it was, as
// platform::ReplaceFile replaces it. 0 written; 1 with error set.
int ExportAddressBook(const std::string& path, const Book& contacts, const Book& providers, std::string& error,
                      platform::FileOps* ops = nullptr);

// Adds the contacts of the exchange file at the path to the address book,
// each under a new key, whatever the name of the book the file holds (the
// address book keeps its own). The whole file is read and checked first: a
// file that cannot be read or parsed, holds no book or a book without
// entries adds nothing and gives 1 with error set. A contact's SMS provider
// is, in this order: the provider of the line with the name the file gives
// it; the modem "GSM" when the file names it and the line offers it; the
// provider of that name among all (a name the book does not know leaves the
// provider empty); without a name the file's key. "ContactEmpty" is
// computed again. count is the number of contacts added.
int ImportAddressBook(const std::string& path, Book& contacts, const Book& providers,
                      const SmsLineProviders& lineProviders, int& count, std::string& error);
