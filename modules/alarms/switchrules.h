// The rules of the switching module that need no thread: what a rule sends
// and does, the checks a rule must pass before it is accepted, and the
// entries of the event module a rule becomes.
//
// A rule (an entity of the form "Switch") reacts to a command word in an SMS
// or Express E-Mail ("SMS", "Express-Email") or to a call from a number
// ("CallerId").  Its event handler is named by its command, or by the
// rule's key for a caller rule, which an incoming call trigger reaches.
#pragma once

#include <string>
#include <vector>

class Book;
class Entity;
class EventBookIf;

namespace switchrule {
inline constexpr const char* Form = "Switch";
inline constexpr const char* SettingsForm = "IncomingSettings";
inline constexpr const char* CallerType = "CallerId";
inline constexpr const char* Parameter = "Parameter";
inline constexpr const char* None = "None";
}  // namespace switchrule

// Whether the rule reacts to a call.
bool IsCallerRule(const Entity& rule);
// The rule's key for a caller rule, its command otherwise.
std::string SwitchHandlerKey(const Entity& rule);
// The present variant of SwitchMode; for a rule without one, the default
// of the variant its type shows.
std::string SwitchModeOf(const Entity& rule);
// SwitchVariable<n> names a variable: neither "None" nor empty.
bool SwitchVariableSet(const Entity& rule, int n);

// The jobs of the rule's handler, in order: the Set jobs, then the SendMail
// job of its confirmation.  A Set job of a variable the book lacks is left
// out (it would be an empty text).
std::vector<std::string> SwitchJobs(const Entity& rule, const Book& variables, const std::string& templatePath);

// What the checks before accepting found.
struct SwitchCheck {
    // The key of the message box that refuses the rule; empty when none does.
    std::string refusal;
    // The caller id matches every caller ("*"): the user is asked first.
    bool matchesEveryCaller = false;
};

// What a rule is checked against.
struct SwitchCheckContext {
    const Book* rules = nullptr;           // the switch book (the rule's own stored copy among them)
    const Book* variables = nullptr;       // the published variable book
    std::vector<std::string> handlerKeys;  // the event module's handlers
    std::string password;                  // the password of incoming command messages
    std::string templatePath;              // the message job templates' path
};

// The checks of an edited rule, in this order (the first refusal counts):
//   "SwitchCallerIdInvalid" / "SwitchCommandInvalid": empty or not of the
//       item's format;
//   "SwitchAmbiguousCallerId" / "SwitchAmbiguousCommand": another rule has
//       it (compared without case);
//   "SwitchKeyReserved": it equals a handler of the event module that no
//       rule of the book owns or a rule's key, or has the form of the keys
//       the modules generate ("Switch_", "Alarm_", "EH_" and a number), so
//       that it would take over a handler of another rule, alarm or entry;
//   "SwitchPasswordMissing": a message rule while no password is set;
//   "SwitchValueOutOfRange": the value is no number within the variable's
//       range (0 or 1 for a bit);
//   "SwitchNothingToDo": the rule gives its handler no job (mode "None"
//       without a confirmation, or no variable the book has).
SwitchCheck CheckSwitchRule(const Entity& rule, const SwitchCheckContext& context);

// The entries of the event module for the rule as it is now stored, after
// an accept or a discard.  oldHandler is the handler the rule had before
// the edit ("" for a new rule): it goes with its triggers before the rule's
// entries are built again.  The calls, in order: delete the old handler;
// delete the triggers of the handler and of the old one; add the trigger
// (caller rules, only when the handler gets a job); append the jobs; delete
// the message job template and set it again when the rule confirms.
void TranslateSwitch(EventBookIf& events, const Entity& rule, const std::string& oldHandler, const Book& variables,
                     const std::string& templatePath);
// What a deleted rule leaves: its handler, its message job template and
// every trigger that starts the handler.
void DeleteSwitchEntries(EventBookIf& events, const Entity& rule);

// Compares two texts without case (ASCII letters).
bool SameTextNoCase(const std::string& a, const std::string& b);
