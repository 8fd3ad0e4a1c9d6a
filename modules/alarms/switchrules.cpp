/*
 * Judges an edited switching rule and turns an accepted one into event module entries.
 * CheckSwitchRule runs its checks in a fixed order and stops at the first refusal; it only reads
 * the rule and its context. TranslateSwitch then removes the entries the rule had before and
 * builds the handler, trigger and message template again through the event book interface. Both
 * get the job list from SwitchJobs, so what counts as having nothing to do is the same at the
 * check and at the translation. No state is kept here between calls.
 */
#include "modules/alarms/switchrules.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "modules/contacts/addressbookuser.h"
#include "modules/contacts/messagebookuser.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/project/programtexts.h"

namespace {

const std::string& Value(const Entity& rule, const std::string& id) { return rule.GetProperty(id).GetValue(); }

std::string VariableItem(int n) { return "SwitchVariable" + std::to_string(n); }

// The value of a decimal integer text (an optional sign, then 1 to 18
// digits), none for anything else.
std::optional<int64_t> DecimalOf(const std::string& text)
{
    size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        at = 1;
    }
    // A lone sign or an empty text has no digits left and gives none. The limit of 18 digits,
    // leading zeros included, keeps the sum below within int64_t, so no overflow check is needed.
    if (at == text.size() || text.size() - at > 18)
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(text[at])))
            return std::nullopt;
        // For "-12" the value grows 1, 12 and is negated at the end to -12.
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// The keys the modules give their entries: a prefix and a number.
bool HasGeneratedKeyForm(const std::string& text)
{
    for (const char* prefix : {"Switch_", "Alarm_", "EH_"}) {
        const std::string p = prefix;
        // Requires at least one character after the prefix, so "Switch_" alone does not count.
        // "switch_12" does, as the prefix is compared without case, while "Switch_1a" fails the
        // digit test.
        if (text.size() <= p.size() || !SameTextNoCase(text.substr(0, p.size()), p))
            continue;
        bool digits = true;
        for (size_t i = p.size(); i < text.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(text[i]));
        if (digits)
            return true;
    }
    return false;
}

// The trigger text of the rule: its caller id or its command.
const Property& TriggerProperty(const Entity& rule)
{
    return rule.GetProperty(IsCallerRule(rule) ? "SwitchCallerId" : "SwitchCommand");
}

// The rule sends a confirmation: it names a contact or the sender.
bool Confirms(const Entity& rule)
{
    // A contact item that is not present means no confirmation, even if it still holds a value.
    const Property& contact = rule.GetProperty("SwitchConfirmContact");
    return contact.IsPresent() && !contact.ValueIsOneOf(destination::Nobody, std::string());
}

bool OnlyStars(const std::string& text) { return !text.empty() && text.find_first_not_of('*') == std::string::npos; }

// Returns the key of the refusing message box, or an empty text when the value is acceptable.
// Parameter rules take their values from the message and "None" sets nothing, so neither has a
// fixed value to check.
std::string CheckValue(const Entity& rule, const Book* variables)
{
    const std::string mode = SwitchModeOf(rule);
    if (mode == switchrule::Parameter || mode == switchrule::None)
        return std::string();
    const Entity* variable = variables ? variables->FindEntity(Value(rule, "SwitchVariable")) : nullptr;
    if (variable == nullptr)
        return "SwitchVariableMissing";
    const std::optional<int64_t> value = DecimalOf(Value(rule, "SwitchValue"));
    if (!value)
        return "SwitchValueOutOfRange";
    if (variable->GetProperty("VariableBit").GetInt() != 0)
        return *value == 0 || *value == 1 ? std::string() : "SwitchValueOutOfRange";
    const std::optional<int64_t> first = DecimalOf(Value(*variable, "VariableFirstValue"));
    const std::optional<int64_t> last = DecimalOf(Value(*variable, "VariableLastValue"));
    // A bound that is no decimal text is not enforced. With "10" and "30" as first and last value,
    // 30 passes and 31 is refused.
    if ((first && *value < *first) || (last && *value > *last))
        return "SwitchValueOutOfRange";
    return std::string();
}

}  // namespace

bool SameTextNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char, which a letter outside ASCII
        // can be where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsCallerRule(const Entity& rule) { return rule.GetProperty("SwitchType").Is(switchrule::CallerType); }

std::string SwitchHandlerKey(const Entity& rule)
{
    // A caller rule keeps its handler name when its number is edited, since its key stays. A
    // message rule's handler name changes with its command, which is why TranslateSwitch must be
    // told the old one.
    return IsCallerRule(rule) ? rule.GetKeyProperty().GetValue() : Value(rule, "SwitchCommand");
}

std::string SwitchModeOf(const Entity& rule)
{
    for (const char* id : {"SwitchMode|CallerId", "SwitchMode|Message"}) {
        if (rule.IsPresent(id))
            return Value(rule, id);
    }
    const FormDef* form = rule.GetFormDef();
    const FormItem* item
        = form ? form->FindItem(IsCallerRule(rule) ? "SwitchMode|CallerId" : "SwitchMode|Message") : nullptr;
    return item ? item->GetDefault() : std::string();
}

bool SwitchVariableSet(const Entity& rule, int n)
{
    return !rule.GetProperty(VariableItem(n)).ValueIsOneOf(switchrule::None, std::string());
}

std::vector<std::string> SwitchJobs(const Entity& rule, const Book& variables, const std::string& templatePath)
{
    // Empty job texts never enter the list, so an empty list reliably means that the handler would
    // do nothing. CheckSwitchRule and TranslateSwitch both depend on this.
    std::vector<std::string> jobs;
    auto add = [&](const std::string& job) {
        if (!job.empty())
            jobs.push_back(job);
    };
    const bool param = rule.GetProperty("SwitchMode").Is(switchrule::Parameter);
    const std::string& variable = Value(rule, "SwitchVariable");
    if (param) {
        // The first "None" ends the parameters.
        for (int n = 1; n <= 4 && rule.IsPresent(VariableItem(n)) && SwitchVariableSet(rule, n); ++n)
            add(BuildSetVariableJob(variables, Value(rule, VariableItem(n)), MakeReference("~/P" + std::to_string(n))));
    } else if (!variable.empty()) {
        add(BuildSetVariableJob(variables, variable, Value(rule, "SwitchValue")));
    }
    if (Confirms(rule))
        add(BuildSendMailJob(templatePath, rule.GetKeyProperty().GetValue(), std::string(), -1, std::string()));
    return jobs;
}

// text key: MsgBox.SwitchCallerIdInvalid.Title
// text key: MsgBox.SwitchCallerIdInvalid.Text
// text key: MsgBox.SwitchCommandInvalid.Title
// text key: MsgBox.SwitchCommandInvalid.Text
// text key: MsgBox.SwitchAmbiguousCallerId.Title
// text key: MsgBox.SwitchAmbiguousCallerId.Text
// text key: MsgBox.SwitchAmbiguousCommand.Title
// text key: MsgBox.SwitchAmbiguousCommand.Text
// text key: MsgBox.SwitchKeyReserved.Title
// text key: MsgBox.SwitchKeyReserved.Text
// text key: MsgBox.SwitchPasswordMissing.Title
// text key: MsgBox.SwitchPasswordMissing.Text
// text key: MsgBox.SwitchVariableMissing.Title
// text key: MsgBox.SwitchVariableMissing.Text
// text key: MsgBox.SwitchValueOutOfRange.Title
// text key: MsgBox.SwitchValueOutOfRange.Text
// text key: MsgBox.SwitchNothingToDo.Title
// text key: MsgBox.SwitchNothingToDo.Text
SwitchCheck CheckSwitchRule(const Entity& rule, const SwitchCheckContext& context)
{
    SwitchCheck check;
    const bool caller = IsCallerRule(rule);
    const Property& trigger = TriggerProperty(rule);
    const std::string& text = trigger.GetValue();
    const std::string ownKey = rule.GetKeyProperty().GetValue();
    if (!trigger.IsPresent() || text.empty() || !trigger.IsValid(true)) {
        check.refusal = caller ? "SwitchCallerIdInvalid" : "SwitchCommandInvalid";
        return check;
    }
    if (context.rules) {
        for (const auto& [key, other] : *context.rules) {
            // The book holds the stored copy of the rule being edited, so without the key test an
            // unchanged rule would conflict with itself. Caller ids and commands are compared only
            // among their own kind.
            if (key == ownKey || IsCallerRule(*other) != caller)
                continue;
            if (SameTextNoCase(TriggerProperty(*other).GetValue(), text)) {
                check.refusal = caller ? "SwitchAmbiguousCallerId" : "SwitchAmbiguousCommand";
                return check;
            }
        }
    }
    bool reserved = HasGeneratedKeyForm(text);
    for (const std::string& handler : context.handlerKeys) {
        if (reserved || !SameTextNoCase(handler, text))
            continue;
        // A handler that one of the rules gives itself is no other's.
        bool owned = false;
        if (context.rules) {
            // The stored copy of the edited rule counts as an owner too. Changing a command from
            // "Heat" to "HEAT" matches the existing handler "Heat", finds it owned and is not
            // refused here.
            for (const auto& [key, other] : *context.rules)
                owned = owned || SwitchHandlerKey(*other) == handler;
        }
        reserved = !owned;
    }
    if (context.rules) {
        for (const auto& [key, other] : *context.rules)
            reserved = reserved || SameTextNoCase(key, text);
    }
    if (reserved) {
        check.refusal = "SwitchKeyReserved";
        return check;
    }
    // Caller rules are recognised by number and need no password.
    if (!caller && context.password.empty()) {
        check.refusal = "SwitchPasswordMissing";
        return check;
    }
    check.refusal = CheckValue(rule, context.variables);
    if (!check.refusal.empty())
        return check;
    if (context.variables && SwitchJobs(rule, *context.variables, context.templatePath).empty()) {
        check.refusal = "SwitchNothingToDo";
        return check;
    }
    // Not a refusal: "*" or "***" passes with this flag set, whereas "*12" does not set it. A
    // command made of stars is not flagged.
    check.matchesEveryCaller = caller && OnlyStars(text);
    return check;
}

void TranslateSwitch(EventBookIf& events, const Entity& rule, const std::string& oldHandler, const Book& variables,
                     const std::string& templatePath)
{
    const std::string id = rule.GetKeyProperty().GetValue();
    const bool caller = IsCallerRule(rule);
    const std::string handler = SwitchHandlerKey(rule);
    // The old handler has to go before jobs are appended below, or an unchanged handler name would
    // collect its jobs a second time.
    if (!oldHandler.empty())
        events.DeleteEventHandler(oldHandler);
    events.DeleteIncomingCallTriggerByHandler(handler);
    // A caller rule that becomes a message rule leaves no trigger behind.
    if (!oldHandler.empty() && oldHandler != handler)
        events.DeleteIncomingCallTriggerByHandler(oldHandler);
    if (!id.empty() && !handler.empty()) {
        const std::vector<std::string> jobs = SwitchJobs(rule, variables, templatePath);
        // A trigger of a handler without jobs would start nothing.
        if (caller && !jobs.empty())
            events.AddIncomingCallTrigger(Value(rule, "SwitchCallerId"), handler);
        for (const std::string& job : jobs)
            events.AppendEventHandlerJobs(handler, job);
    }
    // The template is deleted even when the rule no longer confirms, so switching the confirmation
    // off leaves none behind.
    if (!id.empty()) {
        events.DeleteMessageJobTemplate(id);
        if (Confirms(rule))
            events.SetMessageJobTemplate(id, Value(rule, "SwitchConfirmContact"),
                                         Value(rule, "SwitchConfirmTransmission"),
                                         Value(rule, "SwitchConfirmMessageName"));
    }
}

void DeleteSwitchEntries(EventBookIf& events, const Entity& rule)
{
    const std::string id = rule.GetKeyProperty().GetValue();
    const std::string handler = SwitchHandlerKey(rule);
    if (!handler.empty())
        events.DeleteEventHandler(handler);
    events.DeleteMessageJobTemplate(id);
    // For a caller rule the key is also the handler name, so this removes the trigger that
    // TranslateSwitch added.
    events.DeleteIncomingCallTriggerByHandler(id);
}
