/*
 * Turns a stored alarm into the entries the event and variable modules need, and works out which
 * form items an alarm shows and which values they may take. ConvertAlarm reads the entity and
 * collects its result in an AlarmConversion without touching other modules; ApplyConversion then
 * removes the alarm's old entries and writes the new ones. The alarm's key ties everything
 * together: event state, handler and job template use it directly, the derived process variable
 * uses it with a suffix. No state is kept here between calls, so the caller supplies the entity,
 * books and interfaces each time.
 */
#include "modules/alarms/alarmrules.h"

#include <charconv>
#include <cstdint>
#include <set>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "framework/uiif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/variablebookif.h"
#include "modules/project/programtexts.h"

namespace {

// The value of an item, empty when the entity lacks it or it is absent.
std::string ValueOf(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    if (property == entity.end() || !property->IsPresent())
        return std::string();
    return property->GetValue();
}

bool Present(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    return property != entity.end() && property->IsPresent();
}

// A decimal integer, whole; false for anything else.
bool ReadInteger(const std::string& text, int64_t& value)
{
    // The plus sign is skipped because from_chars does not accept one. Trailing text or a number
    // beyond 64 bits gives false, but "12a" has by then set value to 12, so callers must not rely
    // on value after a failure.
    if (text.empty())
        return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+')
        ++begin;
    auto [last, error] = std::from_chars(begin, end, value);
    return error == std::errc() && last == end;
}

const char* const kInt32Min = "-2147483648";
const char* const kInt32Max = "2147483647";

}  // namespace

// ---------------------------------------------------------------- presence

ItemPresence VariableItemPresence(const std::string& trigger)
{
    return {{alarmitem::Variable, trigger == "Variable" || trigger == "Error"}};
}

// With no variable chosen, all six items are hidden. An error alarm hides the thresholds and shows
// the error value instead, while the state item still follows whether the variable is binary.
ItemPresence VariableDetailPresence(const VariableDetails& d)
{
    if (!d.chosen) {
        return {{alarmitem::ThresholdMin, false}, {alarmitem::ThresholdMax, false}, {alarmitem::StateInteger, false},
                {alarmitem::StateBinary, false},  {alarmitem::Enabled, false},      {alarmitem::ErrorValue, false}};
    }
    const bool thresholds = !d.binary && !d.error;
    return {{alarmitem::ThresholdMin, thresholds}, {alarmitem::ThresholdMax, thresholds},
            {alarmitem::StateInteger, !d.binary},  {alarmitem::StateBinary, d.binary},
            {alarmitem::ErrorValue, d.error},      {alarmitem::Enabled, true}};
}

// Names just two items, so thresholds and state items get no new presence while the variable's
// type is unknown.
ItemPresence UnknownVariablePresence(const VariableDetails& d)
{
    return {{alarmitem::ErrorValue, d.chosen && d.error}, {alarmitem::Enabled, d.chosen}};
}

bool IsConfirmableTransmission(const std::string& transmission)
{
    return transmission == "GSMSMS" || transmission == "SMS" || transmission == "Express-Email";
}

// The confirm tick counts only while the transmission can be confirmed. A tick left over from
// "SMS" therefore shows no timeout, id or text once another kind of transmission is selected.
ItemPresence CascadePresence(const CascadeSituation& s)
{
    const bool cascade = s.cascadeAlarm != alarmitem::NoCascade;
    const bool confirmable = IsConfirmableTransmission(s.transmission);
    const bool confirm = s.confirm && confirmable;
    return {
        {alarmitem::CascadeConfirm, cascade && confirmable},
        {alarmitem::CascadeTimeout, cascade && confirm},
        {alarmitem::CascadeNewAlarm, s.cascadeAlarm == alarmitem::NewCascade},
        {alarmitem::CascadeConfirmId, cascade && confirm},
        {alarmitem::CascadeConfirmText, cascade && confirm && !s.gsm},
    };
}

// ---------------------------------------------------------------- confirmation

int NextConfirmationId(const Book& alarms, const std::string& ownKey)
{
    // The alarm's own id must not block itself, so it is skipped by book key or by its Id item. If
    // the other alarms hold "", "1" and "3", the set is {0, 1, 3} and the result is 2; with no
    // other alarms it is 0.
    std::set<int64_t> taken;
    for (const auto& [key, other] : alarms) {
        if (key == ownKey || ValueOf(*other, alarmitem::Id) == ownKey)
            continue;
        int64_t id = 0;
        if (!ReadInteger(ValueOf(*other, alarmitem::CascadeConfirmId), id))
            id = 0;  // an empty id (or none) reads as 0
        taken.insert(id);
    }
    int next = 0;
    while (taken.count(next) != 0)
        ++next;
    return next;
}

std::string FingerprintText()
{
    std::string text = "{";
    text += MLString("MessageMacro.Fingerprint").ToString();
    text += "}";
    return text;
}

bool CheckFingerprint(Entity& entity, FormIf* form)
{
    // Presence is tested first, so GetProperty is not reached for an entity that lacks the item.
    const bool confirm
        = Present(entity, alarmitem::CascadeConfirm) && entity.GetProperty(alarmitem::CascadeConfirm).GetBool();
    const bool missing
        = confirm && ValueOf(entity, alarmitem::SubjectPreview).find(FingerprintText()) == std::string::npos;
    if (missing) {
        const std::string note = MLString("NaloText.FingerPrintMissing").ToString();
        // The form may be null; the note is then kept in the entity alone.
        if (form) {
            form->SetItemText(alarmitem::NoFingerprint, note);
            form->SetItemPresent(alarmitem::NoFingerprint, true);
        }
        return entity.SetValue(alarmitem::NoFingerprint, note);
    }
    if (form)
        form->SetItemPresent(alarmitem::NoFingerprint, false);
    return entity.SetPresent(alarmitem::NoFingerprint, false, false);
}

// ---------------------------------------------------------------- thresholds and names

ThresholdRanges RangesOf(const std::string& first, const std::string& last, const std::string& minimum)
{
    // With first "0", last "100" and minimum "20", the minimum may run from 0 to 100 and the
    // maximum from 20 to 100. Empty limits fall back to the 32-bit bounds.
    ThresholdRanges r;
    r.minLow = first.empty() ? kInt32Min : first;
    r.minHigh = last.empty() ? kInt32Max : last;
    r.maxLow = r.minLow;
    r.maxHigh = r.minHigh;
    int64_t low = 0;
    int64_t min = 0;
    if (ReadInteger(minimum, min) && (!ReadInteger(r.maxLow, low) || min > low))
        r.maxLow = minimum;  // the maximum is never below the minimum
    return r;
}

std::string CascadeAlarmName(const std::string& name, size_t maxLength)
{
    // text key: AlarmCascadeAlarm.NewName
    const std::string suffix = MLString("AlarmCascadeAlarm.NewName").ToString();
    // This test also keeps the unsigned subtraction below from wrapping. With a limit of 20 and a
    // suffix of 4, the name keeps at most 16 and the suffix stays whole.
    if (suffix.size() >= maxLength)
        return name.substr(0, maxLength);
    const size_t room = maxLength - suffix.size();
    return (name.size() > room ? name.substr(0, room) : name) + suffix;
}

// ---------------------------------------------------------------- conversion

AlarmConversion ConvertAlarm(const Entity& a, const Book& variables, const std::string& templatesPath)
{
    AlarmConversion c;
    c.key = ValueOf(a, alarmitem::Id);
    // An empty key returns the default result, which ApplyConversion ignores.
    if (c.key.empty())
        return c;
    const std::string variable = ValueOf(a, alarmitem::Variable);
    const bool binary = Present(a, alarmitem::StateBinary);
    const bool error = ValueOf(a, alarmitem::Trigger) == "Error";
    const std::string follower = ValueOf(a, alarmitem::CascadeAlarm);

    // Stays -1, with an empty timeout, when the alarm asks for no confirmation.
    int confirmationId = -1;
    std::string timeout;
    if (Present(a, alarmitem::CascadeConfirm) && a.GetProperty(alarmitem::CascadeConfirm).GetBool()) {
        confirmationId = a.GetProperty(alarmitem::CascadeConfirmId).GetInt();
        timeout = ValueOf(a, alarmitem::CascadeTimeout);
    }

    int64_t minimum = 0;
    int64_t maximum = 0;
    // Thresholds count as inverted only if both read as whole integers: 50 and 10 leave the alarm
    // without an event state, while an empty maximum goes on to BuildVariableCondition.
    const bool thresholds = !binary && !error;
    if (!variable.empty()) {
        if (variables.FindEntity(variable) == nullptr) {
            c.variableMissing = true;
        } else if (thresholds && ReadInteger(ValueOf(a, alarmitem::ThresholdMin), minimum)
                   && ReadInteger(ValueOf(a, alarmitem::ThresholdMax), maximum) && minimum > maximum) {
            // A range no value lies in would watch nothing on the device.
            c.thresholdsInverted = true;
        } else {
            c.eventState = true;
            c.stateVariable = variable;
            // A binary alarm watches its variable directly. Otherwise the condition goes into a
            // derived process variable, and the event state must point at that one instead.
            if (!binary) {
                c.condition = error ? BuildErrorCondition(variables, variable, ValueOf(a, alarmitem::ErrorValue))
                                    : BuildVariableCondition(variables, variable, ValueOf(a, alarmitem::ThresholdMin),
                                                             ValueOf(a, alarmitem::ThresholdMax));
                c.processVariable = true;
                c.processVariableKey = c.key + alarmitem::ProcVarSuffix;
                c.stateVariable = c.processVariableKey;
            }
            c.state = binary ? ValueOf(a, alarmitem::StateBinary) : ValueOf(a, alarmitem::StateInteger);
            c.enabled = ValueOf(a, alarmitem::Enabled);
        }
    }
    // Filled in even without an event state, so an alarm with no variable, or a missing one, still
    // gets its handler and template.
    c.job = BuildSendMailJob(templatesPath, c.key, follower, confirmationId, timeout);
    c.name = ValueOf(a, alarmitem::Name);
    c.destination = ValueOf(a, alarmitem::Destination);
    c.transmission = ValueOf(a, alarmitem::Transmission);
    c.message = ValueOf(a, alarmitem::MessageName);
    return c;
}

// The process variable is removed once in either order: before the event entries for an edit,
// after them for a deletion. A null interface skips its part.
void RemoveAlarmEntries(const std::string& key, RemovalOrder order, EventBookIf* events, VariableBookIf* variables)
{
    if (key.empty())
        return;
    if (order == RemovalOrder::Edit && variables)
        variables->RemoveVariable(key + alarmitem::ProcVarSuffix);
    if (events) {
        events->DeleteEventHandler(key);
        events->DeleteEventState(key);
        events->DeleteMessageJobTemplate(key);
    }
    if (order == RemovalOrder::Delete && variables)
        variables->RemoveVariable(key + alarmitem::ProcVarSuffix);
}

void ApplyConversion(const AlarmConversion& c, EventBookIf* events, VariableBookIf* variables)
{
    if (c.key.empty())
        return;
    // Removing first matters because jobs are appended below, and because an alarm changed from
    // integer to binary would otherwise keep its derived variable.
    RemoveAlarmEntries(c.key, RemovalOrder::Edit, events, variables);
    // Added before the event state that refers to it, and even when there is no event module.
    if (c.processVariable && variables)
        variables->AddProcessVariable(c.processVariableKey, c.condition);
    if (!events)
        return;
    if (c.eventState)
        events->SetEventState(c.key, c.stateVariable, c.state, c.enabled);
    events->AppendEventHandlerJobs(c.key, c.job);
    events->SetEventHandlerName(c.key, c.name);
    events->SetMessageJobTemplate(c.key, c.destination, c.transmission, c.message);
}
