// The device's own program as the event module keeps it: event states,
// event handlers, message job templates and incoming call triggers, the
// copies of the variable book it needs for them, and the rules that keep
// them consistent (the operations of EventBookIf, the SMS mode, the
// rebuilding of the templates after a project read, the publications of
// the other modules' books).
//
// The books are bound to the module's forms; lists and form windows are
// reached through those forms.  Everything here runs on the event module's
// thread (tests drive it directly).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/interfaces/eventbookif.h"

class Forms;
class FormEntry;
class FormItem;

namespace eventforms {
inline constexpr const char* Handler = "EventHandler";
inline constexpr const char* State = "EventState";
inline constexpr const char* Template = "MJT";
inline constexpr const char* Trigger = "ICT";
}  // namespace eventforms

// SmsMode values.
enum : SmsMode {
    SmsByGsmModule = 0,  // the device's own GSM module: "GSMSMS"
    SmsByProvider = 1,   // a provider over the line: "SMS"
};

class EventBooks {
public:
    EventBooks(Forms& forms, AddressBookUser& addresses, MessageBookUser& messages);

    // Binds the four books to their forms, in the order "EventHandler",
    // "EventState", "MJT", "ICT"; 1 when one of the forms is missing.
    int BindForms();
    void SetAddressPath(const std::string& path) { addressPath = path; }
    const std::string& GetAddressPath() const { return addressPath; }
    void SetEventBookUsers(std::vector<EventBookUserIf*> users) { eventBookUsers = std::move(users); }

    // --- the operations of EventBookIf
    void AppendEventHandlerJobs(const std::string& key, const std::string& jobs);
    void SetEventHandlerName(const std::string& key, const std::string& name);
    void SetEventState(const std::string& key, const std::string& variable, const std::string& edge,
                       const std::string& enabled);
    void SetMessageJobTemplate(const std::string& key, const std::string& destination, const std::string& transmission,
                               const std::string& message);
    void AddIncomingCallTrigger(const std::string& callerId, const std::string& handler);
    void DeleteEventHandler(const std::string& key);
    void DeleteEventState(const std::string& key);
    void DeleteMessageJobTemplate(const std::string& key);
    // The first trigger, in key order, with that caller id.
    void DeleteIncomingCallTriggerByCallerId(const std::string& callerId);
    // Every trigger that starts that handler.
    void DeleteIncomingCallTriggerByHandler(const std::string& handler);
    void ClearEventHandlerJobs(const std::string& key);
    void SetSmsMode(SmsMode mode);
    SmsMode GetSmsMode() const { return smsMode; }

    // --- publications and the project
    // The handlers as choices of the state and trigger forms and lists, then
    // the handler book to every event book user.
    void Publish();
    // After the forms read their books: every template gets its destination
    // and message name back from its stored recipient and subject, then the
    // books are published.
    void AfterProjectRead();
    // After a new project: every book is empty; the derived marks go.
    void AfterReset();
    void TakeVariableBook(const Book* variables);
    // After AddressBookUser::SetAddressBook: the destination and transmission
    // choices; a template whose contact was deleted (or whose destination is
    // "None") loses its destination and its recipient.
    void TakeAddressBook();
    // The message book mix-in takes the book and brings every template's
    // previews and references up to date.
    void TakeMessageBook(const Book* messages);
    // Each state's variable path from the variable book copy; a state whose
    // variable is not known keeps its path and is invalid until it is.
    void UpdateVariablePaths();

    // --- form logic of the form "MJT": the changed record and item (null:
    // the whole record was set).
    void TemplateChanged(Entity& entity, const FormItem* item);

    // Entries made by the alarm and switching modules, which rebuild them
    // from their own records: shown read-only here.  Marked when an
    // EventBookIf operation made them; entries read from a project are
    // recognised by the keys those modules give ("Alarm_", "Switch_"), a
    // trigger by its handler.
    bool IsDerived(const std::string& formId, const std::string& key) const;

    // The address path, "/" and the destination.
    std::string RecipientPath(const std::string& destination) const;
    static const MessageBookUser::MessageItems& TemplateItems();

    Book& GetHandlers() { return handlers; }
    Book& GetStates() { return states; }
    Book& GetTemplates() { return templates; }
    Book& GetTriggers() { return triggers; }
    const Book& GetVariables() const { return *variables; }

private:
    FormEntry* Entry(const char* formId);
    void Refresh(const char* formId);
    void Mark(const char* formId, const std::string& key) { derived.emplace(formId, key); }
    void Unmark(const char* formId, const std::string& key) { derived.erase({formId, key}); }

    Forms& forms;
    AddressBookUser& addresses;
    MessageBookUser& messages;
    Book handlers{"EventHandlerBook", "EH_", 0};
    Book states{"EventStateBook", "ES_", 0};
    Book templates{"MJTBook", "MJT_", 0};
    Book triggers{"ICTBook", "No", 1};
    SharedBook variables;
    std::string addressPath;
    SmsMode smsMode = SmsByGsmModule;
    std::vector<EventBookUserIf*> eventBookUsers;           // not owned
    std::set<std::pair<std::string, std::string>> derived;  // form id, key
    // The templates whose key's last DeleteMessageJobTemplate took them out.
    std::set<std::string> takenOut;
};

// "SMS" becomes "GSMSMS" in mode 0 and "GSMSMS" becomes "SMS" in mode 1;
// every other code and mode leaves the code as it is.
std::string AdaptTransmission(const std::string& code, SmsMode mode);
// The destination a stored recipient names: what follows its last "/", or
// the whole text without one.
std::string DestinationOfRecipient(const std::string& recipient);
// The message name a stored template names: the body when the subject is
// empty; for a subject holding the reference mark, the text after the
// messages path and its "/" (the reference cut before its first "/Subject",
// a closing ";" dropped), or the cut subject when the path is not in it;
// else the subject itself.
std::string MessageNameOfTemplate(const std::string& subject, const std::string& body, const std::string& messagesPath);
// Whether the job text of a handler is a sequence of well-formed elements
// (blanks and comments between them, no other text, no declaration, known
// entities, no attribute twice): "" when it is, else what is wrong and
// where.  Such a text is stored as the content of the handler's element, so
// anything else would break the project write or be lost.
std::string CheckJobText(const std::string& text);
