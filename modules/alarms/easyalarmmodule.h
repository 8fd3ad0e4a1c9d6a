// The simple alarm module: one book of simple alarms, each naming a contact,
// a transmission, a message text and the input ports whose change is
// reported.  Only a bundle that defines the module creates it (the built-in
// one does not).  Its alarms live as long as the program runs: the module
// writes nothing into the project, reads nothing from it and gives the
// event module no entries; a new project empties the book.
#pragma once

#include <memory>
#include <string>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/interfaces/variablebookif.h"

class EasyAlarmModule : public ProjectUser, public VariableBookUserIf, public AddressBookUser {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 261,
        IdEntityChanged = 262,
        IdWriteProject = 263,
        IdReadProject = 264,
        IdVariableBook = 265,
        IdSetAddressBook = 266,
    };

    EasyAlarmModule();
    ~EasyAlarmModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int WriteProject(ZuXMLProject& project) override;                              // sent
    int ReadProject(const ZuXMLProject& project) override;                         // sent
    int OnVariableBook(const Book* variables, int freeProcessVariables) override;  // sent
    int SetAddressBook(const Book* addressBook) override;                          // sent

    int Dispatch(MsgBase* msg) override;

    // --- overridden steps (module thread)
    int ReadModuleDef(xmlistream& reader) override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    void HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;

    Book& GetAlarmBook() { return m_alarms; }
    const Book& GetVariableBook() const { return *m_variables; }

private:
    Book m_alarms{"EasyAlarmBook", "EasyAlarm_", 0};
    SharedBook m_variables;
};
