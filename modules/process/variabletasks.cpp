/*
 * Works out, from a snapshot of facts, which tasks can be chosen. SelectedVariableFacts fills in
 * the part about the selected variable and reads selected, variableForm and editing to do so, so
 * the caller sets these first. VariableTaskStates then turns the finished snapshot into pairs of
 * task name and state and looks at nothing else.
 */
#include "modules/process/variabletasks.h"

#include "framework/book.h"

void SelectedVariableFacts(const Book& variables, const std::string& selectedKey, VariableTaskFacts& facts)
{
    facts.permanent = false;
    facts.system = false;
    facts.writable = false;
    facts.bit = true;
    if (!facts.selected)
        return;
    const Entity* variable = variables.FindEntity(selectedKey);
    if (variable == nullptr) {
        facts.permanent = true;
        facts.system = true;
        return;
    }
    if (!facts.variableForm)
        return;
    facts.permanent = variable->GetProperty("VariablePermanent").GetBool();
    facts.system = variable->GetProperty("VariableSystem").GetBool();
    if (!facts.editing) {
        // An access text such as "RW" contains a W and makes the variable writable; "R" does not.
        facts.writable = variable->GetProperty("VariableAccess").GetValue().find('W') != std::string::npos;
        facts.bit = variable->GetProperty("VariableBit").GetBool();
    }
}

std::vector<std::pair<std::string, bool>> VariableTaskStates(const VariableTaskFacts& f)
{
    const bool idle = !f.editing;
    // The value tasks build on this: writable and bit then choose between set/reset and editing.
    const bool poll = idle && !f.empty && f.variableForm && f.connected;
    return {
        {"Accept", f.editing},
        {"Discard", f.editing},
        {"Variable", idle},
        {"VariableType", idle},
        {"NewVariable", idle && f.plcTypes},
        {"DuplicateVariable", idle && f.selected && f.variableForm && !f.permanent && !f.system},
        {"EditVariable", idle && f.selected && f.variableForm && !f.permanent && !f.system},
        {"DeleteVariable", idle && f.selected && f.variableForm && !f.permanent},
        {"PollValues", poll},
        {"SetValue", poll && f.writable && f.bit},
        {"ResetValue", poll && f.writable && f.bit},
        {"EditValue", poll && f.writable && !f.bit},
    };
}
