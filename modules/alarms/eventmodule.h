// The event module: event states, handlers, message job templates, call triggers.
// For now the module has only what every project user has: it is created,
// reads the links of its definition, answers quit requests, offers its share
// of the project to the project module and is stopped with the others.
#pragma once

#include <string>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/interfaces/addressbookuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/messagebookuserif.h"
#include "modules/interfaces/variablebookif.h"

class EventModule : public ProjectUser,
                    public EventBookIf,
                    public VariableBookUserIf,
                    public AddressBookUserIf,
                    public MessageBookUserIf,
                    public DeviceSettingsUserIf {
public:
    EventModule();
    ~EventModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int AppendEventHandlerJobs(std::string, std::string) override { return 0; }
    int SetEventHandlerName(std::string, std::string) override { return 0; }
    int SetEventState(std::string, std::string, std::string, std::string) override { return 0; }
    int SetMessageJobTemplate(std::string, std::string, std::string, std::string) override { return 0; }
    int AddIncomingCallTrigger(std::string, std::string) override { return 0; }
    int DeleteEventHandler(std::string) override { return 0; }
    int DeleteEventState(std::string) override { return 0; }
    int DeleteMessageJobTemplate(std::string) override { return 0; }
    int DeleteIncomingCallTriggerByCallerId(std::string) override { return 0; }
    int DeleteIncomingCallTriggerByHandler(std::string) override { return 0; }
    int ClearEventHandlerJobs(std::string) override { return 0; }
    int SetSmsMode(SmsMode) override { return 0; }
    int OnVariableBook(const Book*, int) override { return 0; }
    int SetAddressBook(const Book*) override { return 0; }
    int SetMessageBook(const Book*) override { return 0; }
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
};
