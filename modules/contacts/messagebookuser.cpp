/*
 * Carries the texts of published messages into the records that name them by key. A new book
 * arrives through SetMessageBook, which takes it and then runs UpdateMessagePreview over the
 * referencing records; that method also serves a single record, with or without a form. References
 * are built from messagesPath and recognised by IsChosenSubject with the same path, so
 * SetMessagesPath has to come before records are processed: after a change of path, references
 * written earlier look like texts of the user's own.
 */
#include "modules/contacts/messagebookuser.h"

#include <memory>
#include <string_view>
#include <utility>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "framework/forms.h"
#include "framework/uiif.h"

std::string MakeReference(const std::string& path) { return ReferenceMark + path + ";"; }

MessageBookUser::MessageBookUser() = default;

MessageBookUser::~MessageBookUser() = default;

bool MessageBookUser::IsShortMessageTransmission(const std::string& transmission)
{
    return transmission == "SMS" || transmission == "GSMSMS" || transmission == "CityRuf";
}

std::vector<std::string> MessageBookUser::MessageTypesFor(const std::string& transmission)
{
    if (transmission == "SMS" || transmission == "GSMSMS")
        return {"SMS", "Pager"};
    if (transmission == "CityRuf")
        return {"Pager"};
    // An empty transmission ends up here too, in step with UpdateMessagePreview, which accepts
    // only "Mail" for it.
    return {"Mail"};
}

int MessageBookUser::SetMessageBook(ListIf* list, Book* referencing, const Book* published, const MessageItems& items,
                                    const std::string& missingNote)
{
    // Taken first, because UpdateMessagePreview below looks the messages up in it.
    messageBook.Take(published);
    if (referencing) {
        // The changed rows go to the list in one update bracket, so that it
        // fits its columns once and not once per row.
        bool bracket = false;
        for (auto& [key, entity] : *referencing) {
            // The preview update stands before the test of list, so the records are brought up to
            // date even when there is no list.
            if (UpdateMessagePreview(nullptr, *entity, items, missingNote, StoredTexts::Follow) && list) {
                if (!bracket)
                    list->BeginUpdate();
                bracket = true;
                // The list gets a copy, as the record itself stays in the referencing book.
                list->UpdateRow(key, std::make_unique<Entity>(*entity));
            }
        }
        if (bracket)
            list->EndUpdate();
    }
    // Done even when no row changed: UpdateMessagePreview does not compare message names, so its
    // result says nothing about a renamed message.
    if (list && !items.messageName.empty())
        list->SetColumnValueNames(items.messageName, messageBook->GetDisplayNames());
    return 0;
}

bool MessageBookUser::IsChosenSubject(const std::string& subject) const
{
    // ReferenceMark, the messages path, "/", a message key, "/Subject;".
    static const std::string kEnd = "/Subject;";
    // With the path "Msgs" the mark is at 0, the path at 1 to 4 and the slash at 5, so the key
    // starts at 6.
    const size_t start = 1 + messagesPath.size() + 1;
    // The length is tested first: it demands at least one key character and keeps the indexes and
    // subtractions below in range. For "Msgs" the subject needs more than 6 + 9 = 15 characters.
    if (subject.size() <= start + kEnd.size() || subject[0] != ReferenceMark
        || subject.compare(1, messagesPath.size(), messagesPath) != 0 || subject[start - 1] != '/'
        || subject.compare(subject.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    const std::string_view key(subject.data() + start, subject.size() - start - kEnd.size());
    // Two references in a row pass the tests of start and end, but the stretch between them then
    // holds a "/" and is refused. The array has no closing zero, hence the explicit size.
    const char stops[] = {'/', ';', ReferenceMark};
    return key.find_first_of(std::string_view(stops, sizeof stops)) == std::string_view::npos;
}

bool MessageBookUser::UpdateMessagePreview(FormIf* form, Entity& entity, const MessageItems& items,
                                           const std::string& missingNote, StoredTexts stored) const
{
    bool changed = false;
    // A subject the form cannot give by a choice of a message stays as the
    // project holds it, until the user chooses one.
    const bool keepTexts = stored == StoredTexts::Follow && !items.subject.empty() && entity.IsPresent(items.subject)
        && !entity.GetProperty(items.subject).GetValue().empty()
        && !IsChosenSubject(entity.GetProperty(items.subject).GetValue());
    // An empty id counts as untouched, so both helpers below skip items the record does not have.
    // keepTexts is fixed before the first write, since the subject it tests may be overwritten
    // further down.
    auto untouched
        = [&](const std::string& id) { return id.empty() || (keepTexts && (id == items.subject || id == items.body)); };
    auto absent = [&](const std::string& id) {
        if (!untouched(id))
            changed |= entity.SetPresent(id, false, false);
    };
    auto set = [&](const std::string& id, const std::string& value) {
        if (!untouched(id))
            changed |= entity.SetValue(id, value);
    };

    const std::string key
        = items.messageName.empty() ? std::string() : entity.GetProperty(items.messageName).GetValue();
    const Entity* message = key.empty() ? nullptr : messageBook->FindEntity(key);
    // A reference to a message the book does not hold names nothing: the
    // record keeps it and shows the note until the message is there again
    // or another is chosen.
    std::string note;
    if (!missingNote.empty()) {
        if (!key.empty() && !message) {
            note = MLString("NaloText.MessageMissing").ToString();
            set(missingNote, note);
        } else {
            absent(missingNote);
        }
    }
    if (!message) {
        absent(items.subjectPreview);
        absent(items.subject);
        absent(items.bodyPreview);
        absent(items.body);
    } else {
        const std::string transmission
            = items.transmission.empty() ? std::string() : entity.GetProperty(items.transmission).GetValue();
        const bool shortTransmission = IsShortMessageTransmission(transmission);
        const Property& type = message->GetProperty("MessageType");
        // The path "Msgs" and the key "Message_3" give "Msgs/Message_3". The subject then becomes
        // the mark followed by "Msgs/Message_3/Subject;", while the body is kept as the bare path
        // "Msgs/Message_3/Body".
        const std::string base = messagesPath + "/" + key;
        if (type.Is("Mail") && !shortTransmission) {
            set(items.subjectPreview, message->GetProperty("MessageSubjectPreview").GetValue());
            set(items.subject, MakeReference(base + "/Subject"));
            if (message->IsPresent("MessageBodyPreview|Mail")) {
                set(items.bodyPreview, message->GetProperty("MessageBodyPreview|Mail").GetValue());
                set(items.body, base + "/Body");
            } else {
                // A message without a body must not leave the preview of an earlier one standing
                // in the record.
                absent(items.bodyPreview);
                absent(items.body);
            }
        } else if (type.ValueIsOneOf("SMS", "Pager") && shortTransmission) {
            set(items.subjectPreview, message->GetProperty("MessageBodyPreview|SMS").GetValue());
            absent(items.bodyPreview);
            set(items.subject, MakeReference(base + "/Subject"));  // the short text is the message's subject
            absent(items.body);
        } else {
            set(items.messageName, std::string());  // a message of the wrong kind: the user chooses again
            absent(items.bodyPreview);
            absent(items.body);
        }
    }

    // The note counts into changed as well, so a note that appears or goes reaches the form even
    // when no preview differs.
    if (form && changed) {
        const Entity& shown = entity;
        for (const std::string* id : {&items.subjectPreview, &items.bodyPreview, &items.subject, &items.body}) {
            if (!id->empty())
                form->SetItemProperty(*id, shown.GetProperty(*id));
        }
        if (!missingNote.empty()) {
            form->SetItemText(missingNote, note);
            form->SetItemPresent(missingNote, !note.empty());
        }
    }
    return changed;
}

int MessageBookUser::FillMessageSelection(FormEntry* entry, const std::string& itemId,
                                          const std::string& transmission) const
{
    // Without an open window there is nothing to fill, and the result is 0 all the same.
    if (!entry || !entry->window || itemId.empty())
        return 0;
    auto choices = std::make_unique<FormIf::ChoiceMap>(
        messageBook->GetDisplayNamesWithValue("MessageType", MessageTypesFor(transmission)));
    entry->window->SetItemSelection(itemId, std::move(choices), std::string());
    return 0;
}
