// The rules of the alarm form and of an alarm's place in the device's
// program, as plain functions over entities and books: which items an
// alarm shows, the confirmation id it is offered, whether its message
// carries the confirmation code, and what event and variable entries it
// becomes (AlarmConversion, carried out through EventBookIf and
// VariableBookIf in a fixed order).
//
// Everything here runs on the alarm module's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"

class Entity;
class EventBookIf;
class FormIf;
class VariableBookIf;

namespace alarmitem {

// The alarm form's item ids the rules speak of.
inline constexpr const char* Form = "Alarm";
inline constexpr const char* Id = "AlarmId";
inline constexpr const char* Name = "AlarmName";
inline constexpr const char* Trigger = "AlarmTrigger";
inline constexpr const char* Variable = "AlarmVariableName";
inline constexpr const char* VariableMissing = "AlarmVariableMissing";
inline constexpr const char* ThresholdMin = "AlarmThresholdMin";
inline constexpr const char* ThresholdMax = "AlarmThresholdMax";
inline constexpr const char* StateBinary = "AlarmState|Binary";
inline constexpr const char* StateInteger = "AlarmState|Integer";
inline constexpr const char* ErrorValue = "AlarmErrorValue";
inline constexpr const char* Enabled = "AlarmEnabled";
inline constexpr const char* Destination = "AlarmDestination";
inline constexpr const char* Transmission = "AlarmTransmission";
inline constexpr const char* MessageName = "AlarmMessageName";
inline constexpr const char* SubjectPreview = "AlarmSubjectPreview";
inline constexpr const char* BodyPreview = "AlarmBodyPreview";
inline constexpr const char* NoFingerprint = "AlarmMessageNoFingerprint";
inline constexpr const char* MessageMissing = "AlarmMessageMissing";
inline constexpr const char* CascadeAlarm = "AlarmCascadeAlarm";
inline constexpr const char* CascadeConfirm = "AlarmCascadeConfirm";
inline constexpr const char* CascadeConfirmText = "AlarmCascadeConfirmText";
inline constexpr const char* CascadeConfirmId = "AlarmCascadeConfirmId";
inline constexpr const char* CascadeTimeout = "AlarmCascadeTimeout";
inline constexpr const char* CascadeNewAlarm = "AlarmCascadeNewAlarm";

// Values of AlarmCascadeAlarm besides the keys of other alarms.
inline constexpr const char* NoCascade = "None";
inline constexpr const char* NewCascade = "New";

// The suffix of the key of an integer alarm's derived process variable.
inline constexpr const char* ProcVarSuffix = "_ProcVar";

}  // namespace alarmitem

// Item id and whether it is present.
using ItemPresence = std::vector<std::pair<std::string, bool>>;

// The variable item follows the trigger: present for "Variable" and "Error".
ItemPresence VariableItemPresence(const std::string& trigger);

// The items that follow the chosen variable: none of them without a
// variable; otherwise thresholds for an integer variable (not for a sensor
// rupture), the state variant of the variable's kind, the error value for a
// sensor rupture, and the enabled switch always.
struct VariableDetails {
    bool chosen = false;  // a variable is named
    bool binary = true;
    bool error = false;  // the trigger is "Error"
};
ItemPresence VariableDetailPresence(const VariableDetails& details);
// The same for a variable that is named but not in the book: only the
// error value and the enabled switch, which do not depend on its kind.
ItemPresence UnknownVariablePresence(const VariableDetails& details);

// The cascade items: the confirmation switch for a cascade over a
// transmission that can be confirmed ("GSMSMS", "SMS", "Express-Email");
// time-out and id while confirmation is on; the note about fixed-line SMS
// without a GSM module; the note about the new alarm while "New" is chosen.
struct CascadeSituation {
    std::string cascadeAlarm;
    std::string transmission;
    bool confirm = false;  // the switch reads true
    bool gsm = false;      // the device's network type is "GSM"
};
ItemPresence CascadePresence(const CascadeSituation& situation);
bool IsConfirmableTransmission(const std::string& transmission);

// The smallest id from 0 up that no other alarm of the book uses (an empty
// or absent id reads as 0).
int NextConfirmationId(const Book& alarms, const std::string& ownKey);

// "{" + the current-language name of the confirmation-code macro + "}".
std::string FingerprintText();
// With confirmation on, the subject preview must carry the confirmation
// code: else the alarm's "AlarmMessageNoFingerprint" holds the note and the
// alarm is invalid.  Shown on the form when one is given; true when the
// entity changed.
bool CheckFingerprint(Entity& alarm, FormIf* form);

// The thresholds' ranges: from the variable's first to its last value, the
// maximum never below the minimum.  Empty bounds when the variable is not
// known (the signed 32-bit range then).
struct ThresholdRanges {
    std::string minLow, minHigh, maxLow, maxHigh;
};
ThresholdRanges RangesOf(const std::string& first, const std::string& last, const std::string& minimum);

// The name of a new cascade alarm: the alarm's name, cut so that the name
// with the language table's suffix fits the name's maximum length.
std::string CascadeAlarmName(const std::string& name, size_t maxLength);

// What one alarm becomes in the event and variable modules.
struct AlarmConversion {
    std::string key;
    bool processVariable = false;  // an integer alarm's derived variable
    std::string processVariableKey;
    std::string condition;
    bool eventState = false;
    std::string stateVariable;
    std::string state;
    std::string enabled;
    std::string job;
    std::string name;
    std::string destination;
    std::string transmission;
    std::string message;
    // The alarm names a variable the book does not hold: it gets no event
    // state and no derived variable, and is invalid until the variable is
    // back.
    bool variableMissing = false;
    // An integer alarm whose minimum lies above its maximum (a project can
    // hold one; the form does not accept one): left out the same way, and
    // invalid until its thresholds are put right.
    bool thresholdsInverted = false;
    // Left without event state and derived variable, for either reason.
    bool LeftOut() const { return variableMissing || thresholdsInverted; }
};

// The conversion of one stored alarm; an empty key gives an empty one.
AlarmConversion ConvertAlarm(const Entity& alarm, const Book& variables, const std::string& templatesPath);

// Removes what an alarm was made into, in the order of an edit (derived
// variable first) or of a delete (handler, state, template, then the
// variable).  A missing partner is left out.
enum class RemovalOrder { Edit, Delete };
void RemoveAlarmEntries(const std::string& key, RemovalOrder order, EventBookIf* events, VariableBookIf* variables);
// The removal of the old entries, then the new ones; nothing for an empty
// key.
void ApplyConversion(const AlarmConversion& conversion, EventBookIf* events, VariableBookIf* variables);
