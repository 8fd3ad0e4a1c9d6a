// The alarm module: alarms on process variables, sensor ruptures, cascades
// of other alarms or manual start, each sent to one contact by one
// transmission with one message text, optionally with a confirmation
// cascade.  The device knows no alarms: every edit that ends (accepted or
// discarded) rebuilds the alarm's event state, handler and message job
// template in the event module and, for an integer variable, its derived
// process variable in the variable module (alarmrules.h).
//
// Every call that reaches the module becomes a message for its own thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "console/consoleuser.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/alarms/alarmrules.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/variablebookif.h"

class AlarmModule : public ConsoleUserModule<ProjectUser>,
                    public EventBookUserIf,
                    public MessageBookUser,
                    public VariableBookUserIf,
                    public AddressBookUser,
                    public DeviceSettingsUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 301,
        IdEntityChanged = 303,
        IdValidateState = 304,
        IdReadProject = 306,
        IdSetAddressBook = 309,
        IdSetEventHandlerBook = 310,
        IdSetMessageBook = 311,
        IdVariableBook = 312,
        IdStateChanged = 314,
        IdDoneOn = 315,
        IdTransactionFailed = 316,
        IdStarted = 320,
        IdProducts = 321,
        IdSettingsChanged = 322,
    };

    AlarmModule();
    ~AlarmModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                        const FormItem* item) override;
    int ReadProject(const ZuXMLProject& project) override;  // sent
    int OnStarted() override;
    // The published books (sent: the owner waits until the copy is made).
    int SetAddressBook(const Book* addressBook) override;
    int SetEventHandlerBook(const Book* eventHandlers) override;
    int SetMessageBook(const Book* messageBook) override;
    int OnVariableBook(const Book* variables, int freeProcessVariables) override;
    // DeviceSettingsUserIf
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;

    int Dispatch(MsgBase* msg) override;

    // --- overridden steps (module thread)
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    // Ends the edit, then rebuilds the selected alarm's entries in the event
    // and variable modules; 0, or the framework's 1 when nothing was open.
    int AcceptChanges(bool accept) override;
    void HandleReadProject(const ZuXMLProject& project) override;
    void HandleNewProject() override;
    void HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;

    // --- what other modules report (module thread)
    void HandleAddressBook(const Book* addressBook);
    void HandleMessageBook(const Book* messageBook);
    void HandleVariableBook(const Book* variables, int freeProcessVariables);
    void HandleProducts(std::unique_ptr<Book> products);

    // --- tasks (module thread)
    void DeleteAlarm();
    void TestAlarm();
    bool IsTestRunning() const { return m_testRunning; }

    // --- the console (module thread)
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandleDoneOn(const ErrorFrame& frame) override;
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;

    const Book& GetAlarms() const { return m_alarms; }
    const Book& GetVariables() const { return *m_variables; }
    const std::string& GetNetType() const { return m_netType; }

private:
    MessageItems PreviewItems() const;
    // Converts the alarm of that key again (it is stored in the book).
    void Convert(const std::string& key);
    // The value names of the list's cascade column.
    Book::DisplayNames CascadeNames() const;
    // The value names of the list's cascade column and the list again.
    void RefreshCascadeColumn();
    // The variable-dependent state of a stored alarm: its state variant,
    // threshold ranges and whether its variable exists; true when changed.
    bool FollowVariable(Entity& alarm) const;
    // The published variable whose "VariableId" is the key, or null.
    const Entity* FindVariable(const std::string& key) const;
    // The note that the alarm's variable is gone; true when changed.
    bool MarkVariableMissing(FormIf* form, Entity& alarm, bool missing) const;
    // The form logic's steps.
    void FillCascadeChoices(FormIf* form, const Entity& alarm);
    void ApplyPresence(FormIf* form, Entity& alarm, const ItemPresence& presence);
    // Only for a variable that is found: an unknown one leaves the alarm
    // binary, without thresholds, and the ranges as they were.
    void SetThresholdRanges(FormIf* form, const Entity& alarm, const Entity& variable);

    Book m_alarms;
    SharedBook m_variables;                              // the latest published book
    std::map<std::string, const Entity*> m_variableIds;  // m_variables by VariableId, the first of each
    EventBookIf* m_events = nullptr;                     // not owned
    VariableBookIf* m_variableBook = nullptr;            // not owned
    std::string m_templatesOption;
    std::string m_mode;
    std::string m_netType = "Analog";
    // By alarm key: the condition last handed to the variable module, and
    // the alarms left without event state (their variable gone, their thresholds inverted).
    std::map<std::string, std::string> m_sentConditions;
    std::set<std::string> m_skipped;
    bool m_connected = false;
    bool m_testRunning = false;
};
