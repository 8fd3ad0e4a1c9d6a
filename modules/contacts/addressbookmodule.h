// The address book module: the contacts to which a device sends alarms,
// messages and confirmations (form "Contact", a list with an editor), kept
// under "/D/AddressBook" and published to the modules that send to them.
// A contact's SMS provider is chosen among the providers of the options
// module that suit the line of the connected product; the book is exported
// to and imported from book exchange files.
//
// Every call that reaches the module becomes a message for its own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/contacts/smsproviders.h"
#include "modules/interfaces/addressbookuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/optionsmoduleif.h"

class AddressBookModule : public ProjectUser, public DeviceSettingsUserIf, public SmsProviderBookUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 282,
        IdEntityChanged = 283,
        IdProducts = 284,
        IdSettingsChanged = 285,
        IdReadProject = 286,
        IdSmsProviderBook = 287,
    };

    AddressBookModule();
    ~AddressBookModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;           // dropped
    int ReadProject(const ZuXMLProject& project) override;   // sent
    int SetSmsProviderBook(const Book* providers) override;  // sent

    // --- overridden steps
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    int PublishBooks() override;

    // --- what the module holds (module thread)
    const Book& GetAddressBook() const { return m_contacts; }
    const std::string& GetNetworkType() const { return m_networkType; }
    const std::string& GetLastPath() const { return m_lastPath; }
    // The snapshot the users share: the contacts, and in its form the
    // providers the line offers (SetLineSmsProviders), so that their SMS
    // choices follow ContactCanGetSms as the address book's own checks do.
    std::shared_ptr<const Book> PublishedBook() const;

protected:
    void HandleContactChanged(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleProducts(std::unique_ptr<Book> products);
    void HandleRead(const ZuXMLProject& project);
    void HandleProviderBook(const Book& providers);
    void FillSmsProviderSelection();
    // The list's provider names and the empty marks of every contact.
    void UpdateContacts();
    void ExportAddressBook();
    void ImportAddressBook();

private:
    Book m_contacts{"AddressBook", "Contact_", 0};
    Book m_providers{"SmsProviderBook", "SmsProvider_", 0};  // the options module's, copied
    SmsProviderOffer m_offer;
    std::string m_networkType = "Analog";
    std::string m_extension = ".xml";
    MLString m_filter{"AddressBookFileType.Filter"};
    std::string m_messageJobTemplates = "MessageJobTemplates";  // read and kept
    std::string m_lastPath;
    std::vector<AddressBookUserIf*> m_users;  // not owned, in link order
};
