// The message texts as the modules that send them see them: the latest
// published message book (shared, read-only), the messages that fit a
// transmission, and the previews and references a user's own records keep
// of the message they name.
//
// Message types ("MessageType" of a message) and the transmissions they fit:
//   "SMS", "GSMSMS"  -> "SMS" and "Pager"
//   "CityRuf"        -> "Pager"
//   any other        -> "Mail"
//
// Everything here runs on the user module's own thread.
#pragma once

#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/interfaces/messagebookuserif.h"

class Entity;
class FormEntry;
class FormIf;
class ListIf;

// A reference to a value of the device's configuration, which the device
// expands when it sends a message: the byte 0xAE, the path and ";".
inline constexpr char ReferenceMark = '\xAE';
std::string MakeReference(const std::string& path);

class MessageBookUser : public MessageBookUserIf {
public:
    // The items of a user's record that name a message and keep what is
    // taken from it; an empty Id means the record has no such item.
    struct MessageItems {
        std::string messageName;
        std::string transmission;
        std::string bodyPreview;
        std::string subjectPreview;
        std::string body;
        std::string subject;
    };

    MessageBookUser();
    ~MessageBookUser() override;

    // Pure: each user module sends a message of its own to its own thread,
    // whose handler calls the overload below.
    int SetMessageBook(const Book* messageBook) override = 0;

    // Takes the published book (SharedBook::Take) and brings every record of
    // the referencing book up to date in place (StoredTexts::Follow); the
    // rows that changed are handed to the list, and the list's message
    // column shows message names. 0.
    // missingNote: a note item of the record that holds a text while the
    // named message is not in the book (deleted, or not there yet), so that
    // the record counts as invalid and keeps its reference; "" for none.
    int SetMessageBook(ListIf* list, Book* referencing, const Book* published, const MessageItems& items,
                       const std::string& missingNote = std::string());
    // What UpdateMessagePreview does with the subject and body a record
    // stores.
    enum class StoredTexts {
        // The message was just chosen: they become its references, whatever
        // they held.
        FromChoice,
        // They follow the message only where the subject is one a choice
        // writes (none, or the plain reference to a message's subject); a
        // subject the choice cannot give (text around the reference, a text
        // of its own) stays as read, and the body with it.
        Follow,
    };

    // The previews and the subject and body references of one record from
    // the message it names; true when the record changed. With a form, the
    // changed preview and reference items are shown there.
    bool UpdateMessagePreview(FormIf* form, Entity& entity, const MessageItems& items,
                              const std::string& missingNote = std::string(),
                              StoredTexts stored = StoredTexts::FromChoice) const;
    // Whether the subject is the reference a choice of a message writes.
    bool IsChosenSubject(const std::string& subject) const;
    // The messages whose type fits the transmission, as the choices of the
    // item on the entry's form; 0.
    int FillMessageSelection(FormEntry* entry, const std::string& itemId, const std::string& transmission) const;

    // "SMS", "GSMSMS" and "CityRuf".
    static bool IsShortMessageTransmission(const std::string& transmission);
    static std::vector<std::string> MessageTypesFor(const std::string& transmission);

    const Book& GetMessageBook() const { return *messageBook; }
    // The project path under which the message module keeps its messages
    // (the "Messages" option of the user's module definition).
    const std::string& GetMessagesPath() const { return messagesPath; }
    void SetMessagesPath(const std::string& path) { messagesPath = path; }

private:
    SharedBook messageBook;
    std::string messagesPath;
};
