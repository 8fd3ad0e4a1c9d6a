/*
 * Turns a snapshot of the module's state into task states, and a handler's job text into lines for
 * the user. Neither function keeps state: all they use comes in through the context or the books
 * passed by the caller. Job text passes a form check and a parse before its jobs are described one
 * by one, and keys are replaced by book names where there are any.
 */
#include "modules/alarms/eventtasks.h"

#include "core/mlstring.h"
#include "core/xml.h"
#include "framework/book.h"
#include "modules/alarms/eventbooks.h"

namespace {

// Attributes are stored as children of the element, hence the check of the kind. A missing
// attribute gives an empty string, so the caller can't tell it from an empty one.
std::string Attribute(const xmltag* element, const std::string& name)
{
    const xmltag* attribute = element->FindChild(name);
    return attribute && attribute->GetKind() == xmltag_def::KindAttr ? attribute->text : std::string();
}

// Falls back to the key when the entry is missing or has no display name, so a dangling reference
// still shows what it refers to.
std::string NameIn(const Book& book, const std::string& key)
{
    const Entity* entity = book.FindEntity(key);
    if (!entity)
        return key;
    const std::string name = entity->GetDisplayName();
    return name.empty() ? key : name;
}

std::string DescribeSendMail(const std::string& reference, const Book& templates, const Book& contacts,
                             const Book& messages)
{
    // The reference may be a path, and the book is searched by its last part: "a/b/T1" looks up
    // "T1", and "T1" without a slash is used whole.
    const size_t slash = reference.rfind('/');
    const std::string key = slash == std::string::npos ? reference : reference.substr(slash + 1);
    const Entity* mjt = templates.FindEntity(key);
    // text key: EventHandlerTest.NoTemplate
    if (!mjt)
        return "SendMail " + reference + ": " + MLString("EventHandlerTest.NoTemplate").TextOr("no such message job");
    const std::string destination = mjt->GetProperty("MJTDestination").GetValue();
    std::string recipient;
    // The sender is a reserved destination and not a contact to look up, so it takes its name from
    // the texts.
    if (destination == destination::Sender)
        recipient = MLString("InternalAddress.OA").ToString();
    else if (destination.empty())
        recipient = "?";
    else
        recipient = NameIn(contacts, destination);
    const std::string code = mjt->GetProperty("MJTTransmission").GetValue();
    const std::string message = NameIn(messages, mjt->GetProperty("MJTMessageName").GetValue());
    return "SendMail " + key + ": " + message + " -> " + recipient + " ("
        + MLString("Transmission." + code).TextOr(code) + ")";
}

}  // namespace

const std::vector<std::string>& EventFormIds()
{
    static const std::vector<std::string> ids
        = {eventforms::State, eventforms::Handler, eventforms::Template, eventforms::Trigger};
    return ids;
}

std::vector<std::pair<std::string, bool>> EventTaskStates(const EventTaskContext& c)
{
    std::vector<std::pair<std::string, bool>> states;
    states.emplace_back("Accept", c.editing && !c.readOnly);
    states.emplace_back("Discard", c.editing);
    // These tasks need a selected entry in the shown module and no open entity. With
    // "EventHandler" current and "H1" selected, Duplicate, Edit and Delete are on for that form
    // and off for the other three.
    const bool chosen = !c.editing && c.active && !c.selectedKey.empty();
    for (const std::string& form : EventFormIds()) {
        const bool current = c.currentForm == form;
        states.emplace_back("New" + form, !c.editing && current);
        states.emplace_back("Duplicate" + form, chosen && current);
        states.emplace_back("Edit" + form, chosen && current);
        states.emplace_back("Delete" + form, chosen && current);
    }
    states.emplace_back("TestEventHandler", chosen && c.currentForm == eventforms::Handler && c.connected);
    return states;
}

std::vector<std::string> DescribeJobs(const std::string& jobs, const Book& templates, const Book& contacts,
                                      const Book& messages)
{
    std::vector<std::string> lines;
    // text key: EventHandlerTest.Malformed
    const std::string fault = CheckJobText(jobs);
    if (!fault.empty())
        return {MLString("EventHandlerTest.Malformed").TextOr("jobs not well-formed") + ": " + fault};
    xmlistream parsed;
    // The parser can still throw on text that passed the check above; the user then gets the same
    // kind of line instead of an exception.
    try {
        parsed.Parse(jobs);
    } catch (const xmlexception& e) {
        return {MLString("EventHandlerTest.Malformed").TextOr("jobs not well-formed") + ": " + e.what()};
    }
    for (const xmltag* job : parsed.GetRoot()->Children()) {
        if (job->GetKind() != xmltag_def::KindElem)
            continue;
        const std::string name = job->GetName();
        if (name.empty() || name[0] == '!' || name[0] == '?')
            continue;  // a comment
        if (name == "Set")
            lines.push_back("Set " + Attribute(job, "_") + " = " + Attribute(job, "value"));
        else if (name == "SendMail")
            lines.push_back(DescribeSendMail(Attribute(job, "_"), templates, contacts, messages));
        else
            lines.push_back(name + " " + Attribute(job, "_"));
    }
    return lines;
}
