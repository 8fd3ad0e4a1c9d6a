// The switching module: the rules by which a device is switched from afar,
// by a caller's number or by an SMS or Express E-Mail command with a
// password and up to four parameters, and the settings of incoming calls
// and messages.
//
// The rules live in the module's own book; every accept, discard after
// editing and deletion rebuilds the rule's event handler, incoming call
// trigger and message job template in the event module (switchrules.h).
// Every call that reaches the module becomes a message for its own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/variablebookif.h"

class SwitchingModule : public ProjectUser,
                        public VariableBookUserIf,
                        public MessageBookUser,
                        public AddressBookUser,
                        public DeviceSettingsUserIf,
                        public EventBookUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 279,
        IdEntityChanged = 280,
        IdReadProject = 281,
        IdVariableBook = 282,
        IdSetAddressBook = 283,
        IdSetMessageBook = 284,
        IdSettingsChanged = 285,
        IdProducts = 286,
        IdEventHandlerBook = 287,
    };

    SwitchingModule();
    ~SwitchingModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int ReadProject(const ZuXMLProject& project) override;                         // sent
    int OnVariableBook(const Book* variables, int freeProcessVariables) override;  // sent
    int SetAddressBook(const Book* addressBook) override;                          // sent
    int SetMessageBook(const Book* messageBook) override;                          // sent
    int OnSettingsChanged(Entity entity) override;
    int OnProducts(Book* products, std::string pnpText) override;
    int SetEventHandlerBook(const Book* eventHandlers) override;  // sent

    int Dispatch(MsgBase* msg) override;

    // --- overridden steps (module thread)
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    // Accept checks the edited rule first (a refused rule stays open with
    // the user's values: 2); then the base commits or discards, and the
    // stored rule is translated into the event module.
    int AcceptChanges(bool accept) override;
    void HandleReadProject(const ZuXMLProject& project) override;

    // --- handlers (module thread)
    void OnFormItemChanged(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleVariableBook(const Book* variables);
    void HandleAddressBook(const Book* addressBook);
    void HandleMessageBook(const Book* messageBook);
    void HandleSettingsChanged(const Entity& entity);
    void HandleProducts(std::unique_ptr<Book> products);
    void HandleEventHandlerBook(const Book* eventHandlers);

    // --- tasks (module thread)
    void EditSwitch();
    void DeleteSwitch();

    // The text a user sends as the command message of the rule: the
    // password and a blank (when there is one), the command, then " P1" to
    // " P4" for each parameter variable that is set.
    static std::string BuildCommandPreview(const Entity& rule, const std::string& password);

    Book& GetSwitchBook() { return m_switches; }
    const Book& GetVariableBook() const { return *m_variables; }
    const std::string& GetNetworkType() const { return m_networkType; }
    const std::string& GetMessagePassword() const { return m_messagePassword; }
    const std::string& GetPendingHandlerKey() const { return m_pendingHandlerKey; }
    const std::string& GetTemplatePath() const { return m_templatePath; }

private:
    void SwitchFormChanged(Entity& entity, const FormItem* item);
    void SettingsFormChanged(const Entity& entity, const FormItem* item);
    // The password of the form "IncomingSettings" as it stands now.
    std::string CurrentPassword();
    // Shows the presence of the dynamic items of a rule read from a project.
    static void SetStoredPresence(Entity& rule);
    static const MessageItems& ConfirmItems();

    Book m_switches{"SwitchBook", "Switch_", 0};
    SharedBook m_variables;
    EventBookIf* m_eventBook = nullptr;  // not owned
    std::string m_templatePath;
    std::string m_pendingHandlerKey;
    std::string m_messagePassword;
    std::string m_networkType = "Analog";
    std::vector<std::string> m_handlerKeys;  // of the event module's last publication
};
