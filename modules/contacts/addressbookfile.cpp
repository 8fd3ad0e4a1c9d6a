#include "modules/contacts/addressbookfile.h"

#include <memory>

#include "core/xml.h"
#include "framework/book.h"
#include "modules/contacts/smsproviders.h"
#include "platform/files.h"

namespace {

bool Filled(const Entity& contact, const char* id) { return contact.GetProperty(id).IsValid(true); }

bool ProviderGiven(const Entity& contact, const char* id) { return contact.GetProperty(id).IsValid(false); }

// The SMS provider of an imported contact (see ImportAddressBook): the key
// of a provider is local to the project it came from, its name is not; the
// modem "GSM" is the same on every device.
std::string ImportedSmsProvider(const Entity& imported, const Book& providers, const SmsLineProviders& lineProviders)
{
    const std::string key = imported.GetProperty("ContactSmsProvider").GetValue();
    const std::string name = imported.GetProperty("ContactSmsProviderName").GetValue();
    if (!name.empty())
        for (const auto& [lineKey, lineName] : lineProviders)
            if (lineName == name)
                return lineKey;
    if (key == "GSM" && lineProviders.count(key) != 0)
        return key;
    return name.empty() ? key : ProviderKeyByName(providers, name);
}

}  // namespace

bool HasCompleteDestination(const Entity& contact, const SmsLineProviders& lineProviders)
{
    if (Filled(contact, "ContactEmail") || Filled(contact, "ContactExpressEmail")
        || Filled(contact, "ContactFaxNumber"))
        return true;
    if (ContactCanGetSms(contact, lineProviders))
        return true;
    return Filled(contact, "ContactPagerNumber") && ProviderGiven(contact, "ContactPagerProvider");
}

std::string ContactEmptyMark(const Entity& contact, const SmsLineProviders& lineProviders)
{
    return HasCompleteDestination(contact, lineProviders) ? "1" : "";
}

bool NeedsSmsProvider(const Entity& contact) { return !contact.GetProperty("ContactSmsNumber").IsEmpty(); }

int ExportAddressBook(const std::string& path, const Book& contacts, const Book& providers, std::string& error,
                      platform::FileOps* ops)
{
    Book named(contacts);
    for (auto& [key, contact] : named)
        contact->SetValue("ContactSmsProviderName",
                          ProviderNameByKey(providers, contact->GetProperty("ContactSmsProvider").GetValue()));
    std::string text;
    try {
        xmlostream out("\r\n", " ");
        out.WriteDeclaration();
        named.WriteXml(out);
        text = out.TakeText();
    } catch (const xmlexception& e) {
        error = std::string("The address book cannot be written: ") + e.what();
        return 1;
    }
    return platform::ReplaceFileContents(path, text, error, ops);
}

int ImportAddressBook(const std::string& path, Book& contacts, const Book& providers,
                      const SmsLineProviders& lineProviders, int& count, std::string& error)
{
    count = 0;
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes)) {
        error = "The file " + path + " cannot be read.";
        return 1;
    }
    // Everything is read and checked before the first contact is added.
    Book read(contacts);
    read.Clear();
    try {
        xmlistream document(bytes);
        // A book of any name: its entries are contacts when their
        // properties are the contact form's (the scratch book takes the
        // file's name, the address book keeps its own).
        if (read.ReadXml(document, true) != Book::ReadOk) {
            error = "The file " + path + " holds no book.";
            return 1;
        }
    } catch (const xmlexception& e) {
        error = "The file " + path + " cannot be read whole: " + e.what();
        return 1;
    }
    if (read.empty()) {
        error = "The file " + path + " holds no entries.";
        return 1;
    }
    for (auto& [key, contact] : read) {
        auto added = std::make_unique<Entity>(*contact, contacts.GetFormDef());
        added->GetKeyProperty().SetValue(std::string());
        added->SetValue("ContactSmsProvider", ImportedSmsProvider(*added, providers, lineProviders));
        added->SetValue("ContactEmpty", ContactEmptyMark(*added, lineProviders));
        if (!contacts.AddEntity(added.release()).empty())
            ++count;
    }
    return 0;
}
