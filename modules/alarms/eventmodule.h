// The event module: the device's own program of event states, event
// handlers, message job templates and incoming call triggers
// (eventbooks.h), edited in four forms and filled by the alarm and
// switching modules through EventBookIf.
//
// Every call that reaches the module becomes a message for its own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/consoleuser.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/alarms/eventbooks.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/variablebookif.h"

class EventModule : public ConsoleUserModule<ProjectUser>,
                    public EventBookIf,
                    public VariableBookUserIf,
                    public AddressBookUser,
                    public MessageBookUser,
                    public DeviceSettingsUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdDeactivate = 308,
        IdTask = 309,
        IdEntityChanged = 311,
        IdValidateState = 312,
        IdReadProject = 313,
        IdAppendEventHandlerJobs = 315,
        IdSetEventHandlerName = 316,
        IdSetEventState = 317,
        IdSetMessageJobTemplate = 318,
        IdAddIncomingCallTrigger = 319,
        IdDeleteEventHandler = 321,
        IdDeleteEventState = 322,
        IdDeleteMessageJobTemplate = 323,
        IdDeleteIncomingCallTriggerByCallerId = 324,
        IdDeleteIncomingCallTriggerByHandler = 325,
        IdClearEventHandlerJobs = 326,
        IdSetSmsMode = 327,
        IdSetAddressBook = 329,
        IdSetMessageBook = 330,
        IdVariableBook = 331,
        IdStateChanged = 333,
        IdDoneOn = 334,
        IdTransactionFailed = 335,
        IdPublicObject = 337,
        IdProducts = 339,
        IdSettingsChanged = 340,
    };

    EventModule();
    ~EventModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    // EventBookIf
    int AppendEventHandlerJobs(std::string handlerKey, std::string jobText) override;
    int SetEventHandlerName(std::string handlerKey, std::string name) override;
    int SetEventState(std::string stateKey, std::string variableKey, std::string edge, std::string enabled) override;
    int SetMessageJobTemplate(std::string templateKey, std::string destinationKey, std::string transmission,
                              std::string messageKey) override;
    int AddIncomingCallTrigger(std::string callerId, std::string handlerKey) override;
    int DeleteEventHandler(std::string handlerKey) override;
    int DeleteEventState(std::string stateKey) override;
    int DeleteMessageJobTemplate(std::string templateKey) override;
    int DeleteIncomingCallTriggerByCallerId(std::string callerId) override;
    int DeleteIncomingCallTriggerByHandler(std::string handlerKey) override;
    int ClearEventHandlerJobs(std::string handlerKey) override;
    int SetSmsMode(SmsMode mode) override;
    // The published books (sent: the owner waits until the copy is made).
    int OnVariableBook(const Book* variables, int freeProcessVariables) override;
    int SetAddressBook(const Book* addressBook) override;
    int SetMessageBook(const Book* messageBook) override;
    // DeviceSettingsUserIf
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;
    // Window and project calls with ids of this class.
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int Deactivate() override;
    int OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                        const FormItem* item) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int ReadProject(const ZuXMLProject& project) override;  // sent

    int Dispatch(MsgBase* msg) override;

    // --- overridden steps (module thread)
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int PublishBooks() override;
    // The states of the module's tasks in the task pane, the lists' context
    // menus and the main menu, then the common ones.
    int UpdateTasks() override;
    // A handler's jobs must be well-formed to be accepted; an entry of the
    // alarm or switching module is only shown and never accepted.
    int AcceptChanges(bool accept) override;
    void HandleNewProject() override;
    void HandleReadProject(const ZuXMLProject& project) override;
    void HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    void HandleProducts(std::unique_ptr<Book> products);
    // Leaving the module: an open entry is accepted, discarded or kept as
    // the user answers; an entry that is only shown is closed.
    void HandleDeactivate() override;

    // --- the console (module thread)
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandleDoneOn(const ErrorFrame& frame) override;
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;
    // The handler test: the selected handler's jobs run on the device as if
    // its event had happened, after the user has seen them and agreed.
    void TestEventHandler();
    bool IsTestRunning() const { return m_testRunning; }

    EventBooks& GetBooks() { return m_books; }
    // Whether the entity open in the current form is shown only.
    bool IsShownOnly() const { return m_shownOnly; }

protected:
    // Opens the selected entry of the form for editing, or only shows it
    // when the alarm or switching module owns it.
    int OpenEntry(const std::string& formId);
    void SetItemsEnabled(const std::string& formId, bool enable);

private:
    EventBooks m_books;
    std::vector<EventBookUserIf*> m_eventBookUsers;  // not owned
    bool m_shownOnly = false;
    bool m_connected = false;  // a local or a remote link to the device
    bool m_testRunning = false;
    std::string m_templatesOption;  // "MessageJobTemplates": read, used by no step here
};
