/*
 * Fills the SMS provider book from a project, merges the options file's entries into it by name,
 * and answers which providers suit a network type. Taking a project reads the book first and then
 * merges; each merged entry goes through the one function that sets the fields. The offer and the
 * lookups only read the book, and their "first" means first in its iteration order.
 */
#include "modules/contacts/smsproviders.h"

#include <memory>

#include "framework/book.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/optiondeflibrary.h"

namespace {

// The provider maps of the lines, by the product's network type.
enum LineMap { MapPstn = 1, MapIsdn = 2, MapIsdnFax = 4 };

// The result is a set of bits that the offer tests against the single bit it wants: "ISDN_FAX"
// gives 1 | 4 = 5, so it suits analog and fax but not plain ISDN. An unknown line gives 0 and
// matches none of them.
int MapsOfLine(const std::string& line)
{
    if (line == "PSTN")
        return MapPstn;
    if (line == "ISDN")
        return MapIsdn | MapIsdnFax;
    if (line == "ISDN_PSTN")
        return MapPstn | MapIsdn | MapIsdnFax;
    if (line == "ISDN_FAX")
        return MapPstn | MapIsdnFax;
    return 0;
}

}  // namespace

void SetProviderFields(Entity& provider, const SmsProviderEntry& entry)
{
    provider.SetValue("SmsProviderEditable", entry.Editable ? "1" : "0");
    provider.SetValue("SmsProviderLine", entry.Line);
    provider.SetValue("SmsProviderDialin", entry.Dialin);
    provider.SetValue("SmsProviderType", entry.Type);
    provider.SetValue("SmsProviderNumberFormat", entry.NumberFormat);
    provider.SetValue("SmsProviderScript", entry.Script);
    provider.SetValue("SmsProviderSmsIsdn", entry.SmsIsdn);
    provider.SetValue("SmsProviderPagerIsdn", entry.PagerIsdn);
    provider.SetValue("SmsProviderSmsMedia", entry.SmsMedia);
}

void MergeSmsProviders(Book& providers, SmsProvider* family)
{
    // Names are filled in before the merge because the merge matches by name: an unnamed provider
    // with key "X" becomes "X", and a family entry "X" then updates it instead of adding a second
    // one.
    for (auto& [key, provider] : providers)
        if (provider->GetProperty("SmsProviderName").IsEmpty()) {
            provider->SetValue("SmsProviderName", key);
            provider->SetValue("SmsProviderEditable", "0");
        }
    if (family == nullptr)
        return;
    for (const SmsProviderEntry* entry = family->First(); entry != nullptr; entry = family->Next()) {
        // The book is searched afresh for each entry, so a later entry of the same name overwrites
        // the fields set by an earlier one.
        auto found = providers.FindByValue("SmsProviderName", entry->Name);
        if (found != providers.end()) {
            SetProviderFields(*found->second, *entry);
            continue;
        }
        auto added = std::make_unique<Entity>(providers.NewKey(), providers.GetFormDef());
        added->SetValue("SmsProviderName", entry->Name);
        SetProviderFields(*added, *entry);
        // The unique_ptr gives the entity up here; from this call on the book has to own it.
        providers.AddEntity(added.release());
    }
}

void TakeProjectSmsProviders(const ZuXMLProject& document, Book& providers, SmsProvider* family)
{
    providers.ReadProject(document);
    MergeSmsProviders(providers, family);
}

SmsProviderOffer OfferSmsProviders(const Book& providers, const std::string& networkType)
{
    SmsProviderOffer offer;
    int wanted = 0;
    if (networkType == "Analog")
        wanted = MapPstn;
    else if (networkType == "ISDN")
        wanted = MapIsdn;
    else if (networkType == "ISDN+FAX")
        wanted = MapIsdnFax;
    else if (networkType != "GSM")
        return offer;
    offer.offered = true;
    const bool gsm = networkType == "GSM";
    for (const auto& [key, provider] : providers) {
        const std::string id = provider->GetProperty("SmsProviderId").GetValue();
        const std::string name = provider->GetProperty("SmsProviderName").GetValue();
        // The provider "GSM" is the device's own GSM module, whatever its line.
        const bool take = id == "GSM"
            ? gsm
            : !gsm && (MapsOfLine(provider->GetProperty("SmsProviderLine").GetValue()) & wanted) != 0;
        if (!take || id.empty())
            continue;
        // Only a key's first provider can set the fallback, since emplace reports false for a key
        // already present.
        if (offer.choices.emplace(id, name).second && !gsm && offer.fallback.empty() && name == "AnnyWay")
            offer.fallback = id;
    }
    // Set whether or not a provider with that key was found, so choices may lack it.
    if (gsm)
        offer.fallback = "GSM";
    return offer;
}

std::string ProviderKeyByName(const Book& providers, const std::string& name)
{
    // An empty result can also mean that the matching provider has no key.
    for (const auto& [key, provider] : providers)
        if (provider->GetProperty("SmsProviderName").GetValue() == name)
            return provider->GetProperty("SmsProviderId").GetValue();
    return std::string();
}

std::string ProviderNameByKey(const Book& providers, const std::string& key)
{
    const Entity* provider = providers.FindEntity(key);
    return provider ? provider->GetProperty("SmsProviderName").GetValue() : std::string();
}
