/*
 * Converts one message between the previews the user edits and the device texts that are stored.
 * UpdateMessageTexts goes from preview to device text: it translates macros, appends the
 * signature, counts the characters left and flags unknown macros. RestorePreviews goes back and
 * undoes the same steps in reverse order. Both directions build the signature with the same
 * helpers, because it is recognised by exact comparison of the text's end. The functions keep no
 * state; all settings come in through MessageTextRules.
 */
#include "modules/contacts/messagetexts.h"

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/contacts/messagemacros.h"

namespace {

const char* const kShortPreview = "MessageBodyPreview|SMS";
const char* const kShortText = "MessageBody|SMS";
const char* const kSubjectPreview = "MessageSubjectPreview";
const char* const kSubject = "MessageSubject";
const char* const kBodyPreview = "MessageBodyPreview|Mail";
const char* const kBody = "MessageBody|Mail";
const char* const kCount = "MessageBodyCount";
const char* const kSignaturePreview = "MessageSignaturePreview";
const char* const kReferenceError = "MessageReferenceError";

// Used for appending, stripping and counting alike, so a change here also means that signatures
// stored with the old separator are no longer recognised.
const std::string kSmsSeparator = " / ";

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size is tested first because the subtraction is unsigned: with a tail longer than the
    // text it would wrap and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The value of the item of exactly that id: while a type change is under
// way the other type's variants may still be present, and a lookup of an
// absent variant must not answer with its present sibling.
const std::string& ValueOf(const Entity& message, const char* id)
{
    static const std::string none;
    auto property = message.FindProperty(id);
    return property == message.end() ? none : property->GetValue();
}

// Sets a device text from its preview: an empty preview changes nothing
// until the previews are filled, and empties the text from then on.
bool SetDeviceText(Entity& message, const char* id, const std::string& preview, const std::string& deviceText,
                   const MessageTextRules& rules)
{
    // Here deviceText is ignored on purpose. It may already hold a signature, and without this
    // test an empty SMS would be stored as the bare separator and reference. Before the previews
    // are filled the && also keeps SetValue from being called.
    if (preview.empty())
        return rules.previewsFilled && message.SetValue(id, std::string());
    return message.SetValue(id, deviceText);
}

void SetReferenceError(Entity& message, bool unknown)
{
    if (unknown) {
        message.SetValue(kReferenceError, MLString("NaloText.MessageReferenceError").ToString());
    } else {
        message.SetValue(kReferenceError, std::string());
        message.SetPresent(kReferenceError, false, false);
    }
}

}  // namespace

// The comparison is exact, so an empty type or another spelling such as "sms" counts as mail.
bool IsShortMessageType(const std::string& type) { return type == "SMS" || type == "Pager"; }

bool SetVariantsByType(Entity& message)
{
    const bool shortText = IsShortMessageType(ValueOf(message, "MessageType"));
    bool changed = false;
    // The |= makes every SetPresent run; an || would stop setting items after the first change.
    for (const char* id : {kShortPreview, kShortText, kCount})
        changed |= message.SetPresent(id, shortText, false);
    for (const char* id : {kSubjectPreview, kBodyPreview, kSubject, kBody})
        changed |= message.SetPresent(id, !shortText, false);
    return changed;
}

// "Temp {T1} ok" gives 8: five for "Temp " and three for " ok". An unclosed "{" hides the rest of
// the text from the count, and a "}" on its own is not counted either.
int CountedCharacters(const std::string& text)
{
    int counted = 0;
    bool inMacro = false;
    for (char c : text) {
        if (c == '{')
            inMacro = true;
        else if (c == '}')
            inMacro = false;
        else if (!inMacro)
            ++counted;
    }
    return counted;
}

std::string AppendSmsSignature(const std::string& text, const std::string& sigSms)
{
    return text + kSmsSeparator + MakeReference(sigSms);
}

std::string StripSmsSignature(const std::string& text, const std::string& sigSms)
{
    // A signature made with another path does not match and stays part of the text.
    const std::string signature = kSmsSeparator + MakeReference(sigSms);
    return EndsWith(text, signature) ? text.substr(0, text.size() - signature.size()) : text;
}

std::string MailSignatureElements(const std::string& sigMail)
{
    // Line break and indent have to match the way the body is stored, or StripMailSignature will
    // not find its signature again.
    xmlostream out("\r\n", " ");
    out << XmlHead("E") << XmlAttr("_") << std::string(40, '-') << XmlFoot();
    out << XmlHead("Include") << XmlAttr("_") << sigMail << XmlFoot();
    return out.GetText(false);
}

std::string AppendMailSignature(const std::string& body, const std::string& sigMail)
{
    return body + MailSignatureElements(sigMail);
}

std::string StripMailSignature(const std::string& body, const std::string& sigMail)
{
    const std::string signature = MailSignatureElements(sigMail);
    return EndsWith(body, signature) ? body.substr(0, body.size() - signature.size()) : body;
}

bool UpdateMessageTexts(Entity& message, const MacroTables& macros, const MessageTextRules& rules)
{
    // Type, body, subject and text are copied, not referenced, as the SetValue calls below change
    // the entity that the references would point into.
    const std::string type = ValueOf(message, "MessageType");
    const bool pager = type == "Pager";
    const bool signature = message.GetProperty("MessageUseSignature").GetBool();
    bool changed = false;
    bool unknown = false;

    if (!IsShortMessageType(type)) {
        const std::string body = ValueOf(message, kBodyPreview);
        const std::string subject = ValueOf(message, kSubjectPreview);
        try {
            std::string lines = body.empty() ? std::string() : TextToLineElements(macros.ToDeviceMacros(body));
            // Without a location text there is nothing to sign with, so the flag alone adds no
            // signature. The short branch applies the same rule to its own text.
            if (signature && !rules.locationEmail.empty())
                lines = AppendMailSignature(lines, rules.sigMail);
            changed |= SetDeviceText(message, kBody, body, lines, rules);
        } catch (const xmlexception&) {
            // A line the device cannot take in pieces: the stored body stays
            // and the message is invalid until the line is changed.
            unknown = true;
        }
        changed |= SetDeviceText(message, kSubject, subject, macros.ToDeviceMacros(subject), rules);
        // Added with |= so that an error from the catch block above is not lost when the macros
        // are all known.
        unknown |= macros.HasUnknownMacro(body) || macros.HasUnknownMacro(subject);
        changed |= message.SetValue(kSignaturePreview, rules.locationEmail);
        changed |= message.SetPresent(kCount, false, false);
    } else {
        const std::string text = ValueOf(message, kShortPreview);
        const bool withSignature = signature && !rules.locationSms.empty();
        // With a limit of 160, "Alarm {x}" uses 6. A signature with the location text "Plant 1"
        // adds 3 for the separator and 7 for the text, which leaves 144. The location text is
        // counted and not its reference, as that is what gets sent. The result goes below 0 when
        // the text is too long; nothing is cut.
        int used = CountedCharacters(text);
        if (withSignature)
            used += static_cast<int>(kSmsSeparator.size() + rules.locationSms.size());
        const int limit = pager ? rules.maxPagerLength : rules.maxSmsLength;
        changed |= message.SetValue(kCount, std::to_string(limit - used));
        std::string deviceText = macros.ToDeviceMacros(text);
        // Appended after the macros are translated, so the reference does not pass through
        // ToDeviceMacros.
        if (withSignature)
            deviceText = AppendSmsSignature(deviceText, rules.sigSms);
        changed |= SetDeviceText(message, kShortText, text, deviceText, rules);
        changed |= message.SetValue(kSignaturePreview, rules.locationSms);
        unknown = macros.HasUnknownMacro(text);
    }
    SetReferenceError(message, unknown);
    return changed;
}

void RestorePreviews(Entity& message, const MacroTables& macros, const MessageTextRules& rules)
{
    // The signature comes off before the macros are translated back. The other way round its
    // reference could already be changed, and the comparison with the text's end would fail. It is
    // removed whatever "MessageUseSignature" says.
    bool unknown = false;
    if (IsShortMessageType(ValueOf(message, "MessageType"))) {
        const std::string preview
            = macros.ToDisplayMacros(StripSmsSignature(ValueOf(message, kShortText), rules.sigSms));
        message.SetValue(kShortPreview, preview);
        unknown = macros.HasUnknownMacro(preview);
    } else {
        const std::string subject = macros.ToDisplayMacros(ValueOf(message, kSubject));
        const std::string body
            = macros.ToDisplayMacros(LineElementsToText(StripMailSignature(ValueOf(message, kBody), rules.sigMail)));
        message.SetValue(kSubjectPreview, subject);
        message.SetValue(kBodyPreview, body);
        unknown = macros.HasUnknownMacro(subject) || macros.HasUnknownMacro(body);
    }
    SetReferenceError(message, unknown);
}
