// The SMS provider book: how the options module merges a project's providers
// with the options file's, and which providers the address book offers a
// contact for the line of the connected product.
//
// The provider book's entities are those of the form "SmsOutGateways": the
// key "SmsProviderId" and the items "SmsProviderName", "SmsProviderEditable",
// "SmsProviderLine", "SmsProviderDialin", "SmsProviderType",
// "SmsProviderNumberFormat", "SmsProviderScript", "SmsProviderSmsIsdn",
// "SmsProviderPagerIsdn" and "SmsProviderSmsMedia".
#pragma once

#include <map>
#include <string>

class Book;
class Entity;
class SmsProvider;
class ZuXMLProject;
struct SmsProviderEntry;

// Merges the options file's providers into a book just read from a project:
// a provider without a name gets its key as name and is not editable; then
// each entry of the family, in file order, updates the first provider of
// its name (Editable, line, dial-in, type, number format, script, ISDN and
// media settings; key and name stay) or, when there is none, is added under
// the book's next free key. A null family merges nothing but the names.
void MergeSmsProviders(Book& providers, SmsProvider* family);

// The step before every project read: the book is filled with the
// project's "/D/SMS_Provider" entries and merged with the family. The
// entries stay where the project holds them: the next project write puts
// the book's records over them in place, so the section keeps its place
// among the others. The options file is not touched: a project plants
// nothing in it.
void TakeProjectSmsProviders(const ZuXMLProject& document, Book& providers, SmsProvider* family);

// Sets the provider items of an entity of the form "SmsOutGateways" from an
// entry of the options file (all but key and name).
void SetProviderFields(Entity& provider, const SmsProviderEntry& entry);

// What the address book offers as the SMS provider of a contact.
struct SmsProviderOffer {
    bool offered = false;                        // false: the network type offers nothing
    std::map<std::string, std::string> choices;  // provider key to name
    std::string fallback;                        // the value chosen when the contact's is not offered
};

// The offer for a product's network type: "Analog" the providers of the
// lines "PSTN", "ISDN_PSTN" and "ISDN_FAX"; "ISDN" those of "ISDN" and
// "ISDN_PSTN"; "ISDN+FAX" those of "ISDN", "ISDN_PSTN" and "ISDN_FAX";
// "GSM" the provider whose key is "GSM", whatever its line. A key counts
// once, with its first provider. The fallback is "GSM" on a GSM product,
// else the key of the first offered provider named "AnnyWay" (empty when
// none is offered).
SmsProviderOffer OfferSmsProviders(const Book& providers, const std::string& networkType);

// The key of the first provider of the book with that name; empty when none.
std::string ProviderKeyByName(const Book& providers, const std::string& name);
// The name of the provider with that key; empty when none.
std::string ProviderNameByKey(const Book& providers, const std::string& key);
