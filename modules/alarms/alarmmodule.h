// The alarm module: alarms with thresholds, destinations and confirmation cascades.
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

class AlarmModule : public ProjectUser,
                    public EventBookUserIf,
                    public MessageBookUserIf,
                    public VariableBookUserIf,
                    public AddressBookUserIf,
                    public DeviceSettingsUserIf {
public:
    AlarmModule();
    ~AlarmModule() override;

    // Offered interfaces: placeholders that take every call and do
    // nothing yet.
    int SetEventHandlerBook(const Book*) override { return 0; }
    int SetMessageBook(const Book*) override { return 0; }
    int OnVariableBook(const Book*, int) override { return 0; }
    int SetAddressBook(const Book*) override { return 0; }
    int OnProducts(Book* products, std::string) override
    {
        delete products;  // the receiver owns the copy
        return 0;
    }
    int OnSettingsChanged(Entity) override { return 0; }
};
