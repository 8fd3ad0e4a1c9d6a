// The message text module: the texts a device sends when alarms, events or
// switching confirmations occur.  The user edits them with macros in
// display form; the module derives the device texts (value references, the
// location text as signature), counts the characters left of a short text,
// reports unknown macros, keeps the messages under "/D/UserTemplates" and
// publishes the book to the modules that send them.
//
// The rules of the texts live in MessageBook (messagebook.h), the macros in
// messagemacros.h; this class brings the calls into the module's thread and
// talks to the windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/contacts/messagebook.h"
#include "modules/device/variabletypelib.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/messagebookuserif.h"
#include "modules/interfaces/variablebookif.h"

class MessageModule : public ProjectUser,
                      public MessageBookIf,
                      public VariableBookUserIf,
                      public DeviceLibUser,
                      public DeviceSettingsUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdEntityChanged = 318,
        IdReadProject = 319,
        IdTask = 321,
        IdVariableBook = 323,
        IdSetDevices = 324,
        IdSettingsChanged = 325,
        IdProducts = 326,
    };

    MessageModule();
    ~MessageModule() override;

    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    int PublishBooks() override;
    void PrepareNewEntity(Entity& entity) override;

    // --- entry points (post or send into the module's thread)
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int ReadProject(const ZuXMLProject& project) override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnVariableBook(const Book* variables, int freeProcessVariables) override;
    int SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices) override;
    int OnSettingsChanged(Entity entity) override;
    int OnProducts(Book* products, std::string pnpText) override;

    // --- handlers (the module's own thread)
    void HandleMessageChanged(std::unique_ptr<Entity> message, const FormItem* item);
    void HandleReadProject(const ZuXMLProject& project) override;
    void HandleNewProject() override;
    void HandleRefreshViews() override;
    void DeleteMessage();
    void HandleVariableBook(const Book& variables);
    void HandleSettingsChanged(const Entity& settings);
    void HandleProducts(std::unique_ptr<Book> products);

    const MessageBook& GetMessages() const { return m_messages; }

private:
    // The insertion menu of the three text items of the form.
    void SendMacroMenu();

    MessageBook m_messages;
    std::vector<MessageBookUserIf*> m_users;  // not owned, in link order
};
