// What the options module's forms do when their entity changes, and which of
// its tasks are enabled: plain functions over the form window, so that the
// module only routes its messages to them.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Entity;
class FormIf;
class FormItem;
class IncomingSMSCenter;

// The provider form follows the provider's type and line: "SMS" hides the
// line (which becomes "ISDN_FAX") and takes script and SMS ISDN protocol
// away; "Script" shows them, and an ISDN line sets the SMS ISDN protocol
// "X.75-T.70". The row "SmsProviderEditable" is never shown. Ends with the
// form laid out again.
void ShowProviderForm(FormIf& form, const Entity& provider);

// The centre form after a change (changed is null when the form was filled
// with a fresh entity). Choosing a country makes it the options file's
// default and shows its numbers, shown and enabled as its entry allows;
// editing a number or name stores all six into that country's entry. A
// fresh entity with a country (the project's) shows its own numbers, shown
// and enabled as the options file's entry of that country allows; one
// without a country takes the default. True when the centres of the options
// file changed: the module saves them once the user leaves the form, not at
// every choice and keystroke.
bool ShowCentreForm(FormIf& form, IncomingSMSCenter& centres, const Entity& entity, const FormItem* changed);

// A project without a centre of its own gets the options file's default
// centre with its numbers, before the form shows it: what the form shows is
// what the project holds from the start, so an untouched project stays
// unchanged. Nothing without a family or a default.
void FillDefaultCentre(Entity& entity, const IncomingSMSCenter* centres);

// The enabled state of each task of the options module. editing: the form
// is open for editing (always on the forms without a list); form: the
// current form's id; active: the module is the active one; selected and
// selectedEditable: a provider is selected, and it is user-defined. The
// task "Validate" is listed only when it is to be disabled.
std::vector<std::pair<std::string, bool>> OptionsTaskStates(bool editing, const std::string& form, bool active,
                                                            bool selected, bool selectedEditable);
