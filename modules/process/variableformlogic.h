// What the form "Variable" does while the user edits a variable: the choice
// of a device narrows the types, the choice of a type fills the items that
// come from it and shows only the items that suit it, the format editors
// are composed into the display format, permanent and system variables are
// locked. The logic is a list of steps for the form window, worked out from
// the form's copy of the entity and the types, then applied in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"

class Book;
class FormIf;

struct VariableFormStep {
    enum Kind {
        SetSelection,  // id, choices, text: the fallback value
        SetProperty,   // id, property
        SetText,       // id, text
        SetInt,        // id, number
        SetRange,      // id, minimum, maximum, text: the notation
        ShowRange,     // id, minimum, maximum: the range detail of the task pane
        SetList,       // id, list, text: the value
        SetPresent,    // id, flag
        Enable,        // id, flag
        SetFormat,     // id, text: the pattern (flag clear: the item's own again)
        UpdateLayout,
    };
    Kind kind = UpdateLayout;
    std::string id;
    std::string text;
    bool flag = false;
    int64_t number = 0;
    std::string minimum;
    std::string maximum;
    std::map<std::string, std::string> choices;
    std::vector<std::string> list;
    Property property;
};

// The steps for a change of the form "Variable": entity is the form's copy,
// changedItem the id of the item the user changed (null after the form was
// filled), types the module's VariableTypeBook, variableForm the variable
// book's form. A copy of another form gives no steps.
std::vector<VariableFormStep> PlanVariableFormChange(const Entity& entity, const std::string* changedItem,
                                                     const Book& types, const FormDef* variableForm);

// Applies the steps to the form window in order; ShowRange goes to
// showRange (the module's range details).
void ApplyVariableFormSteps(const std::vector<VariableFormStep>& steps, FormIf& form,
                            const std::function<void(const std::string& id, const std::string& minimum,
                                                     const std::string& maximum)>& showRange);
