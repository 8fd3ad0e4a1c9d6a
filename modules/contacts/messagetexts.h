// The rules of one message of the message book: which items its type
// makes present, the device texts derived from the texts the user edits
// (macros as value references, the location text appended as a signature),
// the characters left of a short text, and the texts the user edits
// restored from the stored device texts.
//
// A message's preview items hold what the user sees and edits; its device
// items hold what the project and the device store:
//   type "SMS"/"Pager": "MessageBodyPreview|SMS" -> "MessageBody|SMS"
//                       (stored in the message's Subject element), and the
//                       count "MessageBodyCount";
//   type "Mail":        "MessageSubjectPreview" -> "MessageSubject",
//                       "MessageBodyPreview|Mail" -> "MessageBody|Mail"
//                       (line elements in the Body element).
#pragma once

#include <string>

class Entity;
class MacroTables;

// What the module definition and the device settings give the rules.
struct MessageTextRules {
    std::string sigSms;   // path of the SMS location text
    std::string sigMail;  // path of the e-mail location text
    int maxSmsLength = 160;
    int maxPagerLength = 80;
    std::string locationSms;    // the device's SMS location text
    std::string locationEmail;  // the device's e-mail location text
    // Whether the previews have been filled from the stored texts since the
    // project was read.  Until then an empty preview means "not known yet"
    // and leaves the stored text alone; from then on it is the user's text,
    // and an empty preview empties the stored text.
    bool previewsFilled = false;
};

// "SMS" and "Pager" messages are one short text; any other type is a mail.
bool IsShortMessageType(const std::string& type);

// Makes the items of the message's type present and the others absent,
// without loading defaults; true when a presence changed.
bool SetVariantsByType(Entity& message);

// The characters of a short text that the count knows of: everything
// outside braces ("{" opens a macro, "}" closes it; the braces and what
// lies between them do not count, nor the length of a macro's value, which
// only the device knows).
int CountedCharacters(const std::string& text);

// The SMS signature " / " + reference to sigSms, and its removal (exactly
// one trailing signature, when the text ends with it).
std::string AppendSmsSignature(const std::string& text, const std::string& sigSms);
std::string StripSmsSignature(const std::string& text, const std::string& sigSms);
// The mail signature: the line element of 40 hyphens and the element
// "Include" of sigMail, as the body's XML text writes them, and its removal
// when the body ends with exactly that text.
std::string MailSignatureElements(const std::string& sigMail);
std::string AppendMailSignature(const std::string& body, const std::string& sigMail);
std::string StripMailSignature(const std::string& body, const std::string& sigMail);

// Derives the message's device texts, the signature preview and the count
// from its previews; sets or clears "MessageReferenceError" by the unknown
// macros of the previews.  True when a device text, the signature preview or
// the count changed.
bool UpdateMessageTexts(Entity& message, const MacroTables& macros, const MessageTextRules& rules);

// Fills the message's previews from its stored device texts (signatures
// taken off, references shown as macros) and sets "MessageReferenceError"
// by their unknown macros.
void RestorePreviews(Entity& message, const MacroTables& macros, const MessageTextRules& rules);
