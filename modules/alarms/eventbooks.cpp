/*
 * Keeps the books of event handlers, event states, message job templates and incoming call
 * triggers, including the entries that the alarm and switching modules derive. Their calls find or
 * make an entry by key, mark it as derived and refresh its list; a change to the handlers is also
 * published to the forms and modules that choose among them. Incoming variable, address and
 * message books bring stored paths, recipients and previews up to date. A separate note of
 * templates just taken out lets a rebuilt one keep its stored texts. Job text is checked by a
 * small scanner ahead of the XML parser.
 */
#include "modules/alarms/eventbooks.h"

#include <memory>

#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formitem.h"
#include "framework/forms.h"
#include "framework/uiif.h"

namespace {

// A text shorter than the head compares as unequal, so short and empty keys need no test of their
// own.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Keys the alarm and switching modules give the entries they make.
bool HasDerivedKey(const std::string& key) { return StartsWith(key, "Alarm_") || StartsWith(key, "Switch_"); }

// The format of a variable path whose variable is not known: no path fits.
const char* const kNoPathFits = "^$";

// The entry of that key, made when there is none. One made again under the
// key of an entry removed since the last write (as the alarm and switching
// modules rebuild theirs: removed, then set anew) takes the removed one's
// place in the project.
Book::iterator FindOrMake(Book& book, const std::string& key)
{
    // Asked before FindOrAdd, after which the entry would be found in either case. An entry that
    // was held has no removal to take back.
    const bool held = book.Find(key) != book.end();
    auto it = book.FindOrAdd(key, true);
    if (!held && it != book.end())
        book.TakeBackRemoval(key);
    return it;
}

std::string Value(const Entity& entity, const std::string& id) { return entity.GetProperty(id).GetValue(); }

// ---------------------------------------------------------------- job text check

class JobTextScanner {
public:
    // Holds a reference, not a copy: the text must outlive the scanner.
    explicit JobTextScanner(const std::string& t) : text(t) { }

    // Goes through the text once with a stack of open elements and returns the first fault, or an
    // empty string. Several elements may stand side by side at the top, since no single root is
    // asked for. Characters between tags are refused at every depth: an element Job holding the
    // letter x fails at the x, so content has to sit in attributes.
    std::string Run()
    {
        std::vector<std::pair<std::string, size_t>> open;  // name, where it began
        while (pos < text.size()) {
            const char c = text[pos];
            if (IsBlank(c)) {
                ++pos;
            } else if (text.compare(pos, 4, "<!--") == 0) {
                // The search starts behind the four opening characters, so that their own dashes
                // cannot count as part of the end mark.
                const size_t end = text.find("-->", pos + 4);
                if (end == std::string::npos)
                    return Fault("a comment is not closed");
                pos = end + 3;
            } else if (text.compare(pos, 2, "<?") == 0 || text.compare(pos, 2, "<!") == 0) {
                // Comments share this beginning and were taken out by the branch above, so the
                // order of the two tests matters. What is left is a processing instruction, a
                // DOCTYPE or a CDATA section.
                return Fault("a declaration has no place among jobs");
            } else if (text.compare(pos, 2, "</") == 0) {
                pos += 2;
                const std::string name = Name();
                if (name.empty())
                    return Fault("a closing tag without a name");
                SkipBlanks();
                if (pos >= text.size() || text[pos] != '>')
                    return Fault("\">\" expected after </" + name);
                ++pos;
                if (open.empty())
                    return Fault("</" + name + "> closes nothing");
                // Only the innermost open element may be closed, which refuses overlapping
                // elements.
                if (open.back().first != name)
                    return Fault("</" + name + "> closes <" + open.back().first + ">");
                open.pop_back();
            } else if (c == '<') {
                // The place of the opening bracket is kept so that an element left open can be
                // reported where it began.
                const size_t start = pos++;
                const std::string name = Name();
                if (name.empty())
                    return Fault("an element without a name");
                // On success the position stands at the mark that ends the tag, which the tests
                // below rely on.
                std::string fault = Attributes(name);
                if (!fault.empty())
                    return fault;
                if (text.compare(pos, 2, "/>") == 0) {
                    pos += 2;
                } else if (pos < text.size() && text[pos] == '>') {
                    ++pos;
                    open.emplace_back(name, start);
                } else {
                    return Fault("<" + name + "> is not closed");
                }
            } else {
                return Fault("text outside an element");
            }
        }
        if (!open.empty()) {
            // Moved back so that Fault counts the line where the innermost open element starts,
            // not the last line of the text.
            pos = open.back().second;
            return Fault("<" + open.back().first + "> is not closed");
        }
        return std::string();
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Only ASCII letters count: a byte of a UTF-8 sequence neither starts nor continues a name.
    static bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    void SkipBlanks()
    {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
    }

    // An empty result means that no name starts here, and the position has not moved.
    std::string Name()
    {
        if (pos >= text.size() || !IsNameStart(text[pos]))
            return std::string();
        const size_t start = pos;
        while (pos < text.size() && IsNameChar(text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }

    // Reads attributes up to the end of the tag. An empty result leaves the position on the end
    // mark; otherwise the fault's text is returned and the scan is over.
    std::string Attributes(const std::string& element)
    {
        std::set<std::string> seen;
        for (;;) {
            const size_t before = pos;
            SkipBlanks();
            if (pos >= text.size())
                return Fault("<" + element + "> is not closed");
            if (text[pos] == '>' || text.compare(pos, 2, "/>") == 0)
                return std::string();
            // Two attributes need a blank between them: with a="1"b="2" the position is still on
            // the b after SkipBlanks. The end of the tag is tested first, because it may follow a
            // name or value directly.
            if (pos == before)
                return Fault("a blank is missing before an attribute of <" + element + ">");
            const std::string name = Name();
            if (name.empty())
                return Fault("an attribute of <" + element + "> has no name");
            if (!seen.insert(name).second)
                return Fault("the attribute " + name + " of <" + element + "> is given twice");
            SkipBlanks();
            if (pos >= text.size() || text[pos] != '=')
                return Fault("\"=\" expected after the attribute " + name + " of <" + element + ">");
            ++pos;
            SkipBlanks();
            // Single quotes are refused here, although XML itself allows them.
            if (pos >= text.size() || text[pos] != '"')
                return Fault("the value of the attribute " + name + " of <" + element + "> needs double quotes");
            const size_t end = text.find('"', pos + 1);
            if (end == std::string::npos)
                return Fault("the value of the attribute " + name + " of <" + element + "> is not closed");
            const std::string value = text.substr(pos + 1, end - pos - 1);
            if (value.find('<') != std::string::npos)
                return Fault("\"<\" in the value of the attribute " + name + " of <" + element + ">");
            // Each ampersand needs a semicolon somewhere after it in the same value: "a&amp;b"
            // passes, "a & b" does not. Whether the entity between them exists is not looked at
            // here.
            for (size_t amp = value.find('&'); amp != std::string::npos; amp = value.find('&', amp + 1)) {
                if (value.find(';', amp) == std::string::npos)
                    return Fault("\"&\" without \";\" in the value of the attribute " + name + " of <" + element + ">");
            }
            pos = end + 1;
        }
    }

    std::string Fault(const std::string& what) const
    {
        size_t line = 1;
        for (size_t i = 0; i < pos && i < text.size(); ++i)
            if (text[i] == '\n')
                ++line;
        return "line " + std::to_string(line) + ": " + what;
    }

    const std::string& text;
    size_t pos = 0;
};

}  // namespace

// ---------------------------------------------------------------- pure helpers

std::string AdaptTransmission(const std::string& code, SmsMode mode)
{
    // Only the two SMS codes are exchanged, each for the one that fits the mode. Other codes, and
    // both codes under other modes, come back unchanged, so adapting twice does no harm.
    if (mode == SmsByGsmModule && code == transmission::Sms)
        return transmission::GsmSms;
    if (mode == SmsByProvider && code == transmission::GsmSms)
        return transmission::Sms;
    return code;
}

// The reverse of RecipientPath for a destination without a slash: "Book/Contact_3" gives
// "Contact_3". Text without a slash comes back whole, and a path ending in a slash gives an empty
// string.
std::string DestinationOfRecipient(const std::string& recipient)
{
    const size_t slash = recipient.rfind('/');
    return slash == std::string::npos ? recipient : recipient.substr(slash + 1);
}

// Finds the message a stored template was made from. Without a subject the body is the name, and a
// subject without the reference mark is the name itself. From a reference, the part behind the
// messages path is taken: with the path "Msgs", a reference ending in "Msgs/Fire/Subject;" gives
// "Fire".
std::string MessageNameOfTemplate(const std::string& subject, const std::string& body, const std::string& messagesPath)
{
    if (subject.empty())
        return body;
    if (subject.find(ReferenceMark) == std::string::npos)
        return subject;
    std::string cut = subject;
    const size_t subjectStep = cut.find("/Subject");
    if (subjectStep != std::string::npos)
        cut.erase(subjectStep);
    // An empty path would match at the very end of the text, so it is treated as not found.
    const size_t at = messagesPath.empty() ? std::string::npos : cut.rfind(messagesPath);
    if (at == std::string::npos)
        return cut;
    // The path and the "/" after it; a reference that ends at the path names
    // no message.
    const size_t start = at + messagesPath.size() + 1;
    // For a reference that ends at the path, start lies one past the text's size, where substr
    // would throw.
    std::string name = start < cut.size() ? cut.substr(start) : std::string();
    if (!name.empty() && name.back() == ';')
        name.pop_back();
    return name;
}

// Two checks, and an empty result means both passed. The scanner comes first because it names the
// line and refuses forms that have no place here; the parser then judges what the scanner lets
// through.
std::string CheckJobText(const std::string& text)
{
    std::string fault = JobTextScanner(text).Run();
    if (!fault.empty())
        return fault;
    try {
        // Built only for the exception its constructor throws on a text it cannot parse.
        xmlistream parsed(text);
    } catch (const xmlexception& e) {
        return e.what();
    }
    return std::string();
}

// ---------------------------------------------------------------- EventBooks

EventBooks::EventBooks(Forms& f, AddressBookUser& a, MessageBookUser& m) : forms(f), addresses(a), messages(m) { }

const MessageBookUser::MessageItems& EventBooks::TemplateItems()
{
    // The ids are positional and must keep the order of the fields of MessageItems. Being static,
    // the object outlives the returned reference.
    static const MessageBookUser::MessageItems items{"MJTMessageName",    "MJTTransmission", "MJTBodyPreview",
                                                     "MJTSubjectPreview", "MJTBody",         "MJTSubject"};
    return items;
}

int EventBooks::BindForms()
{
    // The results are joined with |=, so a failed binding does not keep the later books from being
    // bound.
    int result = 0;
    result |= forms.BindBook(eventforms::Handler, &handlers);
    result |= forms.BindBook(eventforms::State, &states);
    result |= forms.BindBook(eventforms::Template, &templates);
    result |= forms.BindBook(eventforms::Trigger, &triggers);
    return result;
}

FormEntry* EventBooks::Entry(const char* formId) { return forms.Find(formId); }

void EventBooks::Refresh(const char* formId) { forms.RefreshList(formId); }

std::string EventBooks::RecipientPath(const std::string& destination) const { return addressPath + "/" + destination; }

// Tells entries made by other modules from the user's own. Marks are asked first, then the key's
// prefix, which also recognises entries that were never marked. A trigger gets its key from
// NewKey, which says nothing of its maker, so it counts as derived when its handler is.
bool EventBooks::IsDerived(const std::string& formId, const std::string& key) const
{
    if (derived.count({formId, key}))
        return true;
    if (formId == eventforms::Trigger) {
        const Entity* trigger = triggers.FindEntity(key);
        if (!trigger)
            return false;
        const std::string handler = Value(*trigger, "ICTEventHandler");
        return HasDerivedKey(handler) || derived.count({eventforms::Handler, handler}) > 0;
    }
    if (formId == eventforms::Handler || formId == eventforms::State || formId == eventforms::Template)
        return HasDerivedKey(key);
    return false;
}

// ---------------------------------------------------------------- EventBookIf

void EventBooks::AppendEventHandlerJobs(const std::string& key, const std::string& jobs)
{
    // The jobs are added behind those already there, so the same call made twice doubles them. To
    // replace them, clear the jobs or delete the handler first.
    auto it = FindOrMake(handlers, key);
    if (it == handlers.end())
        return;
    Entity& handler = *it->second;
    handler.SetValue("EventHandlerJobs", Value(handler, "EventHandlerJobs") + jobs);
    handlers.SetModified(true);
    Mark(eventforms::Handler, key);
    Refresh(eventforms::Handler);
    Publish();
}

void EventBooks::SetEventHandlerName(const std::string& key, const std::string& name)
{
    auto it = FindOrMake(handlers, key);
    if (it == handlers.end())
        return;
    // The name is what the state and trigger forms offer as a choice, hence the Publish below.
    it->second->SetValue("EventHandlerName", name);
    handlers.SetModified(true);
    Mark(eventforms::Handler, key);
    Refresh(eventforms::Handler);
    Publish();
}

void EventBooks::SetEventState(const std::string& key, const std::string& variable, const std::string& edge,
                               const std::string& enabled)
{
    auto it = FindOrMake(states, key);
    if (it == states.end())
        return;
    Entity& state = *it->second;
    state.SetValue("EventStateVariable", variable);
    state.SetValue("EventStateState", edge);
    state.SetValue("EventStateEnabled", enabled);
    state.SetValue("EventStateEventHandler", key);  // a state always starts the handler of its own key
    states.SetModified(true);
    Mark(eventforms::State, key);
    // The caller gives no path; it is looked up from the variable just set, so this has to follow
    // the SetValue calls.
    UpdateVariablePaths();
    Refresh(eventforms::State);
}

// Rebuilds a template while keeping its stored subject and body when the message is the same. An
// alarm edited only in its destination keeps both texts; one switched from message "Fire" to
// "Flood" gets them from the new choice.
void EventBooks::SetMessageJobTemplate(const std::string& key, const std::string& destination,
                                       const std::string& transmissionCode, const std::string& message)
{
    // The alarm and switching modules take their templates out and make
    // them again whenever an edit ends, OK or Cancel: the subject and body
    // the template stored follow the message only when the message is
    // another than the one it had. A template taken out earlier (its alarm
    // deleted, a new one made under the key) is another template.
    const MessageBookUser::MessageItems& items = TemplateItems();
    const Entity* held = templates.FindEntity(key);
    // Erasing the note both tests it and uses it up, so one removal can hand its texts to one
    // rebuild only.
    if (held == nullptr && takenOut.erase(key) != 0)
        held = templates.FindRemoval(key);
    const bool sameMessage = held != nullptr && Value(*held, "MJTMessageName") == message;
    struct StoredText {
        std::string id;
        bool present = false;
        std::string value;
    };
    // Copied out before FindOrMake, which takes back the removal that held may point to.
    std::vector<StoredText> stored;
    if (sameMessage) {
        for (const std::string* id : {&items.subject, &items.body}) {
            if (!id->empty())
                stored.push_back({*id, held->IsPresent(*id), held->GetProperty(*id).GetValue()});
        }
    }
    auto it = FindOrMake(templates, key);  // a removal taken back is gone
    if (it == templates.end())
        return;
    Entity& mjt = *it->second;
    mjt.SetValue("MJTDestination", destination);
    mjt.SetValue("MJTDestinationPath", RecipientPath(destination));
    // The caller's code may name the other kind of SMS, so it is fitted to the current mode before
    // it is stored.
    mjt.SetValue("MJTTransmission", AdaptTransmission(transmissionCode, smsMode));
    mjt.SetValue("MJTMessageName", message);
    // An item that was absent is made absent again, not stored as an empty text, which would be a
    // different state of the template.
    for (const StoredText& text : stored) {
        if (text.present)
            mjt.SetValue(text.id, text.value);
        else
            mjt.SetPresent(text.id, false, false);
    }
    messages.UpdateMessagePreview(nullptr, mjt, items, std::string(),
                                  sameMessage ? MessageBookUser::StoredTexts::Follow
                                              : MessageBookUser::StoredTexts::FromChoice);
    templates.SetModified(true);
    Mark(eventforms::Template, key);
    Refresh(eventforms::Template);
}

void EventBooks::AddIncomingCallTrigger(const std::string& callerId, const std::string& handler)
{
    auto trigger = std::make_unique<Entity>(triggers.NewKey(), triggers.GetFormDef());
    trigger->SetValue("ICTCallerId", callerId);
    trigger->SetValue("ICTEventHandler", handler);
    // The book takes over the entity. An empty key means it was not added, and then there is
    // nothing to mark.
    const std::string key = triggers.AddEntity(trigger.release());
    if (!key.empty())
        Mark(eventforms::Trigger, key);
    Refresh(eventforms::Trigger);
}

// Removes the handler alone: states and triggers that name it stay until their own delete calls.
void EventBooks::DeleteEventHandler(const std::string& key)
{
    auto it = handlers.Find(key);
    if (it == handlers.end())
        return;
    handlers.RemoveEntity(it);
    Unmark(eventforms::Handler, key);
    Refresh(eventforms::Handler);
    Publish();
}

void EventBooks::DeleteEventState(const std::string& key)
{
    auto it = states.Find(key);
    if (it == states.end())
        return;
    states.RemoveEntity(it);
    Unmark(eventforms::State, key);
    Refresh(eventforms::State);
}

void EventBooks::DeleteMessageJobTemplate(const std::string& key)
{
    auto it = templates.Find(key);
    if (it == templates.end()) {
        // A second delete in a row drops the note. After an alarm is deleted, the first delete
        // notes its template; a new alarm under the same key deletes before it sets, finds nothing
        // and comes here, so it does not inherit the old texts.
        takenOut.erase(key);
        return;
    }
    templates.RemoveEntity(it);
    // Noted for the rebuild that follows in an edit, where SetMessageJobTemplate looks up the
    // removed template.
    takenOut.insert(key);
    Unmark(eventforms::Template, key);
    Refresh(eventforms::Template);
}

void EventBooks::DeleteIncomingCallTriggerByCallerId(const std::string& callerId)
{
    auto it = triggers.FindByValue("ICTCallerId", callerId);
    if (it != triggers.end()) {
        // Unmarked before the removal, because the key is read through the iterator, which the
        // removal ends. One trigger at most is removed for a caller id.
        Unmark(eventforms::Trigger, it->first);
        triggers.RemoveEntity(it);
    }
    Refresh(eventforms::Trigger);
}

void EventBooks::DeleteIncomingCallTriggerByHandler(const std::string& handler)
{
    // Searched afresh after each removal, as the old iterator is no longer valid; the loop ends
    // when no trigger names the handler.
    for (auto it = triggers.FindByValue("ICTEventHandler", handler); it != triggers.end();
         it = triggers.FindByValue("ICTEventHandler", handler)) {
        Unmark(eventforms::Trigger, it->first);
        triggers.RemoveEntity(it);
    }
    Refresh(eventforms::Trigger);
}

void EventBooks::ClearEventHandlerJobs(const std::string& key)
{
    Entity* handler = handlers.FindEntity(key);
    // SetValue tells whether the text changed, so clearing jobs that are already empty leaves the
    // book unmodified. Names stay as they are, so nothing is published.
    if (handler && handler->SetValue("EventHandlerJobs", std::string()))
        handlers.SetModified(true);
}

void EventBooks::SetSmsMode(SmsMode mode)
{
    if (mode == smsMode)
        return;
    smsMode = mode;
    // Stored templates are turned to the new mode's SMS code here, as SetMessageJobTemplate does
    // for those made later. Under other modes the stored codes stay.
    if (mode == SmsByGsmModule || mode == SmsByProvider) {
        const std::string from = mode == SmsByGsmModule ? transmission::Sms : transmission::GsmSms;
        const std::string to = mode == SmsByGsmModule ? transmission::GsmSms : transmission::Sms;
        for (auto& [key, mjt] : templates) {
            if (mjt->GetProperty("MJTTransmission").Is(from) && mjt->SetValue("MJTTransmission", to))
                templates.SetModified(true);
        }
    }
    addresses.FillTransmissionSelection(Entry(eventforms::Template), "MJTTransmission", std::string());
    Refresh(eventforms::Template);
}

// ---------------------------------------------------------------- publications

void EventBooks::Publish()
{
    // A handler without a name (the switching module names none) shows by
    // its key: an empty text would be a choice nobody can tell from
    // another, and a column that shows nothing.
    Book::DisplayNames names = handlers.GetDisplayNames();
    for (auto& [key, name] : names)
        if (name.empty())
            name = key;
    for (const auto& [formId, itemId] :
         {std::pair{eventforms::State, "EventStateEventHandler"}, std::pair{eventforms::Trigger, "ICTEventHandler"}}) {
        FormEntry* entry = Entry(formId);
        if (!entry)
            continue;
        // The window takes over its map, so each one gets a copy of the names.
        if (entry->window)
            entry->window->SetItemSelection(itemId, std::make_unique<FormIf::ChoiceMap>(names), std::string());
        if (entry->list)
            entry->list->SetColumnValueNames(itemId, names);
    }
    for (EventBookUserIf* user : eventBookUsers)
        if (user)
            user->SetEventHandlerBook(&handlers);
}

// Fills in the destination and message name where they are empty, from the stored recipient path,
// subject and body. Removals from before the read must not lend their texts to templates of this
// project, so the notes go first. The handlers are published even if no template changed.
void EventBooks::AfterProjectRead()
{
    takenOut.clear();
    bool changed = false;
    for (auto& [key, mjt] : templates) {
        if (Value(*mjt, "MJTDestination").empty())
            changed |= mjt->SetValue("MJTDestination", DestinationOfRecipient(Value(*mjt, "MJTDestinationPath")));
        if (Value(*mjt, "MJTMessageName").empty())
            changed |= mjt->SetValue(
                "MJTMessageName",
                MessageNameOfTemplate(Value(*mjt, "MJTSubject"), Value(*mjt, "MJTBody"), messages.GetMessagesPath()));
    }
    if (changed)
        Refresh(eventforms::Template);
    Publish();
}

void EventBooks::AfterReset()
{
    // The next project can use the same keys, and old marks would make its entries count as
    // derived.
    derived.clear();
    takenOut.clear();
}

void EventBooks::TakeVariableBook(const Book* published)
{
    variables.Take(published);
    if (FormEntry* entry = Entry(eventforms::State)) {
        const Book::DisplayNames names = variables->GetDisplayNames();
        if (entry->window)
            entry->window->SetItemSelection("EventStateVariable", std::make_unique<FormIf::ChoiceMap>(names),
                                            std::string());
        if (entry->list)
            entry->list->SetColumnValueNames("EventStateVariable", names);
    }
    // Runs even without a state form, since the stored paths depend on the new book as well.
    UpdateVariablePaths();
}

// Brings each state's path in line with the variable book. States that name no variable, or have
// no path item, are passed over.
void EventBooks::UpdateVariablePaths()
{
    bool changed = false;
    for (auto& [key, state] : states) {
        const std::string variable = Value(*state, "EventStateVariable");
        if (variable.empty())
            continue;
        const Entity* found = variables->FindEntity(variable);
        auto path = state->FindProperty("EventStateVariablePath");
        if (path == state->end())
            continue;
        if (found) {
            changed |= state->SetValue("EventStateVariablePath", Value(*found, "VariablePath"));
            // An empty override lifts the format set while the variable was unknown. Both steps
            // use |=, so this one runs even when the path has already changed.
            changed |= path->SetFormatOverride(std::string());
            continue;
        }
        // A variable not known (gone, not published yet, or one the project
        // lacks) keeps the path the state was read or made with, for the
        // project to be written back as it was; the state shows as invalid
        // (no path fits) until the variable is known again.
        if (!path->IsEmpty())
            changed |= path->SetFormatOverride(kNoPathFits);
    }
    // Taking the same variables again changes nothing and so does not mark the book as modified.
    if (changed) {
        states.SetModified(true);
        Refresh(eventforms::State);
    }
}

void EventBooks::TakeAddressBook()
{
    FormEntry* entry = Entry(eventforms::Template);
    addresses.FillTransmissionSelection(entry, "MJTTransmission", std::string());
    addresses.FillDestinationSelection(entry, "MJTDestination", AddressBookUser::AllDestinations);
    // A template whose contact is gone loses its stored recipient too, so the
    // device no longer sends to it and a reload does not bring it back.
    // A contact no book held (a reference the project does not hold, or a
    // book that has not come yet) keeps both, shown invalid by its
    // destination, for the project to be written back as it was read.
    bool changed = false;
    for (auto& [key, mjt] : templates) {
        const std::string destination = Value(*mjt, "MJTDestination");
        // Emptied are templates addressed to Nobody and those whose contact is reported gone;
        // others are left alone.
        if (destination != destination::Nobody && !addresses.IsContactGone(destination))
            continue;
        mjt->SetValue("MJTDestination", std::string());
        // Cleared together with the destination, because AfterProjectRead would otherwise build
        // the destination again from this path.
        mjt->SetValue("MJTDestinationPath", std::string());
        changed = true;
    }
    if (changed) {
        templates.SetModified(true);
        Refresh(eventforms::Template);
    }
}

void EventBooks::TakeMessageBook(const Book* published)
{
    FormEntry* entry = Entry(eventforms::Template);
    // Without a template form there is no list to pass, but the templates are still handed over
    // with the new book.
    messages.SetMessageBook(entry ? entry->list : nullptr, &templates, published, TemplateItems());
}

// ---------------------------------------------------------------- form logic

void EventBooks::TemplateChanged(Entity& entity, const FormItem* item)
{
    FormEntry* entry = Entry(eventforms::Template);
    // Entities of other forms are left alone, as their items are not the ones handled here.
    if (!entry || !entity.IsOfForm(&entry->form))
        return;
    // Without an item the whole entity is shown, and all three steps below run, from destination
    // to transmission to message. With an item, only the step that depends on it runs.
    const std::string changed = item ? item->Id : std::string();
    if (!item || changed == "MJTDestination") {
        const std::string destination = Value(entity, "MJTDestination");
        addresses.FillTransmissionSelection(entry, "MJTTransmission", destination);
        // Only the shown text is set here; the entity's own path is not touched.
        if (entry->window)
            entry->window->SetItemText("MJTDestinationPath", RecipientPath(destination));
    }
    if (!item || changed == "MJTTransmission")
        messages.FillMessageSelection(entry, "MJTMessageName", Value(entity, "MJTTransmission"));
    // The subject becomes the message's reference when the user chooses the
    // message; shown, the template keeps what it stores.
    if (!item || changed == "MJTMessageName")
        messages.UpdateMessagePreview(entry->window, entity, TemplateItems(), std::string(),
                                      item ? MessageBookUser::StoredTexts::FromChoice
                                           : MessageBookUser::StoredTexts::Follow);
    if (entry->window)
        entry->window->UpdateLayout();
}
