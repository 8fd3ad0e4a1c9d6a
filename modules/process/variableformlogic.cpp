/*
 * Works out what the form "Variable" must do after a change and then does it, in two separate
 * halves. The planning half reads the form's copy of the entity and the type book, touches no
 * window and writes nothing back to the entity; it appends steps through a small writer to one
 * vector. The applying half walks that vector from front to back and turns the steps into calls on
 * the form window. The order of the plan is therefore the order on screen: device choices, items
 * from the type, format editors and text, locks, and the layout at the end.
 */
#include "modules/process/variableformlogic.h"

#include <algorithm>
#include <utility>

#include "framework/book.h"
#include "framework/uiif.h"
#include "modules/process/variablebooks.h"
#include "modules/process/variableformat.h"

namespace {

// The items whose change runs the format step, and among them those that
// also change which format editors are shown.
const char* const kFormatItems[] = {
    "VariableSimpleType",         "VariableFmtType|Bit",     "VariableFmtType|Int", "VariableFmtUnit",
    "VariableFmtCaseDefaultType", "VariableFmtPrefix",       "VariableFmtSuffix",   "VariableFmtStringBytes",
    "VariableFmtCompareTrue",     "VariableFmtCompareFalse", "VariableFmtSign",     "VariableFmtCast",
    "VariableFmtRadix",           "VariableFmtWidth",        "VariableFmtPadding",  "VariableFmtPrecision",
    "VariableFmtDecimal",         "VariableFmtThousand",
};
// An id listed here must stand in kFormatItems too: this list is tested inside the branch that
// kFormatItems opens, so an id found here alone would have no effect when its item changes.
const char* const kPresenceItems[] = {
    "VariableSimpleType", "VariableFmtType|Bit",        "VariableFmtType|Int",
    "VariableFmtUnit",    "VariableFmtCaseDefaultType", "VariableFmtWidth",
};
// Locked for permanent and system variables, in this order.
const char* const kLockedItems[] = {
    "VariableDevice",    "VariablePath",       "VariableType",       "VariableTypeIdentifier",
    "VariableGroup",     "VariableIndex",      "VariableFirstValue", "VariableLastValue",
    "VariableBit",       "VariableValue",      "VariableAccess|R",   "VariableAccess|RW",
    "VariableAccess|RA", "VariableAccess|RWA", "VariableAccess|RWL", "VariableDefValue",
    "VariableProcess",
};

// The array size is deduced, so a list can grow without a count to maintain. The comparison is
// between std::string and C string, thus by text and case-sensitive, not by pointer.
template <size_t N>
bool OneOf(const std::string& id, const char* const (&ids)[N])
{
    return std::find_if(std::begin(ids), std::end(ids), [&](const char* c) { return id == c; }) != std::end(ids);
}

// Hands out a reference, not a copy: callers that bind it rely on the entity staying alive and
// unchanged meanwhile, as it does during planning.
const std::string& ValueOf(const Entity& entity, const char* id) { return entity.GetProperty(id).GetValue(); }

// Writes steps to the caller's vector, which it holds by reference and which must outlive it.
class Planner {
public:
    explicit Planner(std::vector<VariableFormStep>& s) : steps(s) { }

    // The returned reference points into the vector and ends with the next Add, because
    // emplace_back may move the elements. Finish one step before adding another.
    VariableFormStep& Add(VariableFormStep::Kind kind, const std::string& id)
    {
        steps.emplace_back();
        steps.back().kind = kind;
        steps.back().id = id;
        return steps.back();
    }
    void Text(const std::string& id, const std::string& text) { Add(VariableFormStep::SetText, id).text = text; }
    void Present(const std::string& id, bool present) { Add(VariableFormStep::SetPresent, id).flag = present; }
    void Enable(const std::string& id, bool enable) { Add(VariableFormStep::Enable, id).flag = enable; }
    // Copies the property into the step, so that the finished plan no longer depends on the type
    // entity.
    void PropertyOf(const std::string& id, const Entity& type, const char* typeId)
    {
        Add(VariableFormStep::SetProperty, id).property = type.GetProperty(typeId);
    }
    // Produces a pair of steps with the same limits: one for the form item, one for the range
    // detail. The notation goes to the form item alone.
    void Range(const std::string& id, const std::string& minimum, const std::string& maximum,
               const std::string& notation)
    {
        auto& step = Add(VariableFormStep::SetRange, id);
        step.minimum = minimum;
        step.maximum = maximum;
        step.text = notation;
        // Taken after the first step is complete, since this Add may invalidate the reference
        // above.
        auto& shown = Add(VariableFormStep::ShowRange, id);
        shown.minimum = minimum;
        shown.maximum = maximum;
    }

    std::vector<VariableFormStep>& steps;
};

}  // namespace

std::vector<VariableFormStep> PlanVariableFormChange(const Entity& entity, const std::string* changedItem,
                                                     const Book& types, const FormDef* variableForm)
{
    std::vector<VariableFormStep> steps;
    // A copy of another form gives an empty plan, without even the layout step.
    if (!entity.IsOfForm(variableForm))
        return steps;
    Planner plan(steps);
    // A null changedItem counts as a change of whatever id is asked for, so filling the form runs
    // the device, type and format parts together.
    auto changed = [&](const char* id) { return changedItem == nullptr || *changedItem == id; };

    const bool permanent = entity.GetProperty("VariablePermanent").GetBool();
    const bool system = entity.GetProperty("VariableSystem").GetBool();
    // These two start from the entity and are replaced by the values of the chosen type below. The
    // format part then uses the new class although the entity still holds the old one.
    bool bit = entity.GetProperty("VariableBit").GetBool();
    std::string variableClass = ValueOf(entity, "VariableClass");

    // Device: the types of the chosen device (a new variable only the PLC
    // operands the user may create).
    if (changed("VariableDevice")) {
        std::vector<Book::Filter> filters;
        filters.push_back({false, "VariableTypeDevice", {ValueOf(entity, "VariableDevice")}});
        // A permanent or system variable gets the device filter alone, so its choices are not
        // narrowed to the PLC class.
        if (!permanent && !system) {
            filters.push_back({false, "VariableTypeAutoCreate", {"0"}});
            filters.push_back({false, "VariableTypeClass", {"PLC"}});
        }
        plan.Add(VariableFormStep::SetSelection, "VariableType").choices = types.GetDisplayNamesWhere(filters);
    }

    // Type: the items that come from the type.
    if (changed("VariableType")) {
        bool w = false, a = false, l = false, selectable = false;
        // When the type is not found, the steps that copy from it are skipped, but the presence
        // steps below still run: with the class of the entity and with w, a and l false, which
        // leaves "VariableAccess|R" as the one access item shown.
        const Entity* type = types.FindEntity(ValueOf(entity, "VariableType"));
        if (type) {
            variableClass = ValueOf(*type, "VariableTypeClass");
            plan.PropertyOf("VariableDeviceType", *type, "VariableTypeDeviceType");
            plan.Text("VariableClass", variableClass);
            plan.PropertyOf("VariableTypeIdentifier", *type, "VariableTypeName");
            plan.PropertyOf("VariableSubType", *type, "VariableTypeSubType");
            plan.PropertyOf("VariableExp", *type, "VariableTypeExp");
            plan.PropertyOf("VariableIndexType", *type, "VariableTypeIndexType");
            plan.PropertyOf("VariableGroup", *type, "VariableTypeGroup");
            plan.PropertyOf("VariableFirstValue", *type, "VariableTypeFirstValue");
            plan.PropertyOf("VariableLastValue", *type, "VariableTypeLastValue");
            bit = type->GetProperty("VariableTypeBit").GetBool();
            plan.Add(VariableFormStep::SetInt, "VariableBit").number = bit ? 1 : 0;
            const std::string& firstIndex = ValueOf(*type, "VariableTypeFirstIndex");
            const std::string& lastIndex = ValueOf(*type, "VariableTypeLastIndex");
            // Equal limits leave one possible index, so it is filled in; with first "0" and last
            // "0" the index becomes "0". With "0" and "7" the user's index is left alone. The
            // limits are compared as text.
            if (firstIndex == lastIndex)
                plan.PropertyOf("VariableIndex", *type, "VariableTypeFirstIndex");
            // A type without the auto-create mark gets its path from the type's path, a slash and
            // the station name: "/a" and "b" give "/a/b". For the other types no path step is
            // planned.
            if (!type->GetProperty("VariableTypeAutoCreate").GetBool())
                plan.Text("VariablePath",
                          ValueOf(*type, "VariableTypePath") + "/" + VariableBooks::StationVariableName(entity));
            plan.Range("VariableIndex", firstIndex, lastIndex, ValueOf(*type, "VariableTypeIndexType"));
            plan.Range("VariableDefValue", ValueOf(*type, "VariableTypeFirstValue"),
                       ValueOf(*type, "VariableTypeLastValue"), "");
            // The letters are looked for anywhere in the text. "RWA" sets w and a, and of the five
            // access items below just "VariableAccess|RWA" becomes present.
            const std::string& access = ValueOf(*type, "VariableTypeAccess");
            w = access.find('W') != std::string::npos;
            a = access.find('A') != std::string::npos;
            l = access.find('L') != std::string::npos;
            plan.PropertyOf("VariableSimpleType", *type, "VariableTypeSimpleType");

            std::vector<std::string> simpleTypes;
            const std::string& joined = ValueOf(*type, "VariableTypeSimpleTypeList");
            // Splits at the commas: "x,y" gives "x" from position 0, then "y" from position 2,
            // where no further comma ends the loop. A text without a comma, even an empty one,
            // gives one entry, so the list is not empty.
            for (size_t from = 0;;) {
                const size_t comma = joined.find(',', from);
                simpleTypes.push_back(
                    joined.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            // Counted before the list is moved into its step. One entry is no choice, so the item
            // is enabled from two entries on.
            selectable = simpleTypes.size() > 1;
            auto& list = plan.Add(VariableFormStep::SetList, "VariableSimpleType");
            list.list = std::move(simpleTypes);
            list.text = ValueOf(entity, "VariableSimpleType");
        }
        const bool plc = variableClass == "PLC";
        plan.Present("VariableAccess|R", !w && !a && !l);
        plan.Present("VariableAccess|RW", w && !a && !l);
        plan.Present("VariableAccess|RA", a && !w);
        plan.Present("VariableAccess|RWA", w && a);
        plan.Present("VariableAccess|RWL", w && l);
        // A PLC type shows exactly one of the two variants, picked by its bit mark; a type of
        // another class shows neither.
        plan.Present("VariableFmtType|Bit", plc && bit);
        plan.Present("VariableFmtType|Int", plc && !bit);
        for (const char* id : {"VariableFmtUnit", "VariableFormat", "VariableDescription", "VariableIndex"})
            plan.Present(id, plc);
        // This enabling and the next are not overridden by the lock at the end, which does not
        // list these two items.
        plan.Enable("VariableName", variableClass != "IO");
        plan.Enable("VariableSimpleType", selectable);
    }

    // Format: the editors shown for the format type, then the text.
    std::string formatType;
    // The call matters for its result; formatType itself is not used further. Without a present
    // variant there is nothing to show or compose.
    if ((changedItem == nullptr || OneOf(*changedItem, kFormatItems)) && PresentFormatType(entity, formatType)) {
        if (changedItem == nullptr || OneOf(*changedItem, kPresenceItems)) {
            for (const FormatEditorPresence& p : FormatEditorPresences(entity, variableClass == "PLC"))
                plan.Present(p.id, p.present);
            // Next to the unit's marks a "%" or "%U" of prefix or suffix
            // would join them: the stricter patterns while a unit is chosen.
            const bool unit = FormatUnitChosen(entity);
            // Filled completely before the suffix step is added, because that may move the
            // vector's elements.
            auto& prefix = plan.Add(VariableFormStep::SetFormat, "VariableFmtPrefix");
            prefix.flag = unit;
            prefix.text = unit ? kFormatPrefixWithUnitPattern : "";
            auto& suffix = plan.Add(VariableFormStep::SetFormat, "VariableFmtSuffix");
            suffix.flag = unit;
            suffix.text = unit ? kFormatSuffixWithUnitPattern : "";
        }
        // Composed again for each format item that changes, even when the set of shown editors
        // stays the same.
        std::string text;
        if (ComposeFormatText(entity, text))
            plan.Text("VariableFormat", text);
    }

    // Lock: permanent and system variables keep what their type gave them.
    if (changedItem == nullptr)
        for (const char* id : kLockedItems)
            plan.Enable(id, !permanent && !system);

    // One layout pass after the presence steps, instead of one for each item shown or hidden.
    plan.Add(VariableFormStep::UpdateLayout, "");
    return steps;
}

// The switch has no default: a new kind of step needs its own case here, or it passes without
// effect.
void ApplyVariableFormSteps(
    const std::vector<VariableFormStep>& steps, FormIf& form,
    const std::function<void(const std::string& id, const std::string& minimum, const std::string& maximum)>& showRange)
{
    for (const VariableFormStep& step : steps) {
        switch (step.kind) {
        case VariableFormStep::SetSelection:
            // The steps are const and stay with the caller, so the form is given a fresh copy that
            // it owns. The list step does the same.
            form.SetItemSelection(step.id, std::make_unique<FormIf::ChoiceMap>(step.choices), step.text);
            break;
        case VariableFormStep::SetProperty:
            form.SetItemProperty(step.id, step.property);
            break;
        case VariableFormStep::SetText:
            form.SetItemText(step.id, step.text);
            break;
        case VariableFormStep::SetInt:
            // Narrows from 64 bits to int; the planner stores just 0 or 1 here.
            form.SetItemInt(step.id, int(step.number));
            break;
        case VariableFormStep::SetRange:
            form.SetItemRange(step.id, step.minimum, step.maximum, step.text);
            break;
        case VariableFormStep::ShowRange:
            // An empty function is allowed and drops the range detail; the limits of the form item
            // are set by their own step.
            if (showRange)
                showRange(step.id, step.minimum, step.maximum);
            break;
        case VariableFormStep::SetList:
            form.SetItemList(step.id, std::make_unique<std::vector<std::string>>(step.list), step.text);
            break;
        case VariableFormStep::SetPresent:
            form.SetItemPresent(step.id, step.flag);
            break;
        case VariableFormStep::Enable:
            form.EnableItem(step.id, step.flag);
            break;
        case VariableFormStep::SetFormat:
            // With the flag clear the form gets a null pointer and the step's text is ignored.
            form.SetItemFormat(step.id, step.flag ? std::make_unique<std::string>(step.text) : nullptr);
            break;
        case VariableFormStep::UpdateLayout:
            form.UpdateLayout();
            break;
        }
    }
}
