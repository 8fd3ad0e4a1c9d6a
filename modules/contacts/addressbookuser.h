// The address book as the modules that send messages see it: the latest
// published book (shared, read-only), and the destination and transmission
// choices of their forms and lists built from it.
//
// Transmission codes ("Transmission." + code is the display text):
//   "SMTP"           e-mail          needs a valid ContactEmail
//   "Express-Email"  express e-mail  needs a valid ContactExpressEmail
//   "TextFax"        fax             needs a valid ContactFaxNumber
//   "SMS"            SMS             needs what ContactCanGetSms asks
//   "GSMSMS"         SMS by the device's own GSM module, as "SMS"; offered
//                    only by a user built with GSM SMS
//   "CityRuf"        pager           needs ContactPagerNumber and ContactPagerProvider
// A destination is a contact key or one of the internal codes "OA" (the
// sender of the message that started the action) and "None" (nobody).
//
// Everything here runs on the user module's own thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/interfaces/addressbookuserif.h"

class Entity;
class FormDef;
class FormEntry;

namespace transmission {
inline constexpr const char* Smtp = "SMTP";
inline constexpr const char* ExpressEmail = "Express-Email";
inline constexpr const char* TextFax = "TextFax";
inline constexpr const char* Sms = "SMS";
inline constexpr const char* GsmSms = "GSMSMS";
inline constexpr const char* CityRuf = "CityRuf";
}  // namespace transmission

namespace destination {
inline constexpr const char* Sender = "OA";
inline constexpr const char* Nobody = "None";
}  // namespace destination

// The SMS providers the product's line offers: provider key to name.
using SmsLineProviders = std::map<std::string, std::string>;

// Whether a contact can get an SMS. The one rule behind the address book's
// accept check, its empty mark and its import, and behind the SMS
// transmissions every module it publishes to offers: an SMS number that is
// present, filled and valid, and a provider that the line offers (on a GSM
// line the modem itself, "GSM"). An empty provider, one of the options for
// another line and one the options lack cannot deliver it.
bool ContactCanGetSms(const Entity& contact, const SmsLineProviders& lineProviders);
// The provider half of that rule: the contact's provider is one the line
// offers.
bool HasLineSmsProvider(const Entity& contact, const SmsLineProviders& lineProviders);

// The providers of the line travel with the published address book: the
// address book lists them as the selections of "ContactSmsProvider" in the
// form of the copy it publishes, and the users read them from there. A form
// without that list offers no provider.
void SetLineSmsProviders(FormDef& contactForm, const SmsLineProviders& lineProviders);
SmsLineProviders LineSmsProviders(const FormDef* contactForm);

class AddressBookUser : public AddressBookUserIf {
public:
    using TransmissionMap = std::map<std::string, std::string>;  // code -> code, ordered by code

    // Bits of FillDestinationSelection: the low byte concerns the form item,
    // the next byte the list column of the same item.
    enum DestinationFlags : int {
        FormContacts = 0x1,
        FormSender = 0x2,
        FormNobody = 0x4,
        ListContacts = 0x100,
        ListSender = 0x200,
        ListNobody = 0x400,
        AllDestinations = 0x707,
    };

    explicit AddressBookUser(bool gsmSms);
    ~AddressBookUser() override;

    // Pure: each user module implements it by sending a message of its own to
    // its own thread, whose handler calls this body and refills its choices.
    // The body takes the published book (SharedBook::Take) and keeps the
    // one held so far for IsContactGone; 0.
    int SetAddressBook(const Book* addressBook) override = 0;

    // The choices of a destination item on the entry's form and its list
    // column: the contacts, "OA" and "None" as the flags ask; 0.
    int FillDestinationSelection(FormEntry* entry, const std::string& itemId, int flags);
    // The choices of a transmission item for one destination: every code of
    // the map for "OA" or an empty destination, the codes the contact can
    // receive otherwise, none for "None" or a contact that is gone. The
    // list column always names the whole map; 0.
    int FillTransmissionSelection(FormEntry* entry, const std::string& itemId, const std::string& destination);

    // The codes a contact can receive, in the order "SMTP", "Express-Email",
    // "TextFax", "SMS" (then "GSMSMS" with gsmSms), "CityRuf"; the SMS
    // codes by ContactCanGetSms with the line's providers of the contact's
    // form.
    static std::vector<std::string> TransmissionsOf(const Entity& contact, bool gsmSms);

    const Book& GetAddressBook() const { return *addressBook; }
    // Whether the key named a contact of the book held before the latest
    // one and names none of the latest: a contact the user deleted. A key
    // that no book ever held (a reference the project does not hold, or a
    // book that has not come yet) is not gone: it stays as it is, shown
    // invalid.
    bool IsContactGone(const std::string& key) const;
    const TransmissionMap& GetTransmissions() const { return transmissions; }
    bool HasGsmSms() const { return gsmSms; }

private:
    SharedBook addressBook;
    SharedBook previousAddressBook;
    TransmissionMap transmissions;
    bool gsmSms;
};
