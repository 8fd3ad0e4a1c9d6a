/*
 * Turns a changed entity into what the provider and centre forms show, and carries centre edits
 * into the options file's family. Nothing is kept here between calls: values come from the entity,
 * go to the window through FormIf, and the one lasting effect is on the IncomingSMSCenter that
 * ShowCentreForm is given. That family changes in memory only; the returned flag tells the caller
 * that a save is due. OptionsTaskStates stands apart and works out task states from its arguments
 * alone.
 */
#include "modules/contacts/optionsformlogic.h"

#include "framework/entity.h"
#include "framework/uiif.h"
#include "modules/contacts/optiondeflibrary.h"

namespace {

// These ids name form items and entity properties alike, so one array serves ShowItem,
// SetItemText, GetProperty and SetValue. Index i must mean the same service centre in both arrays,
// because rows and values are paired by it.
const char* const kNumbers[3] = {"IncomingSmsCenterSMSC1", "IncomingSmsCenterSMSC2", "IncomingSmsCenterSMSC3"};
const char* const kNames[3]
    = {"IncomingSmsCenterSMSC1Name", "IncomingSmsCenterSMSC2Name", "IncomingSmsCenterSMSC3Name"};

// The first match wins, as in the family's own lookup of the default. The pointer leads into the
// family's vector and must not be kept across an Append.
const SmsCenterEntry* FindCentre(const IncomingSMSCenter& centres, const std::string& id)
{
    for (const SmsCenterEntry& entry : centres.Entries())
        if (entry.Id == id)
            return &entry;
    return nullptr;
}

// Rows of a centre: a number row with its name row is shown when the centre
// is editable or the number is not empty; all six are enabled only when it
// is editable.
void ShowCentreRows(FormIf& form, bool editable, const std::string (&numbers)[3])
{
    for (int i = 0; i < 3; ++i) {
        // With editable false and only numbers[0] filled, the first pair is shown and the other
        // two are hidden, even if one of them has a name.
        const bool shown = editable || !numbers[i].empty();
        form.ShowItem(kNumbers[i], shown);
        form.ShowItem(kNames[i], shown);
    }
    for (int i = 0; i < 3; ++i)
        form.EnableItem(kNumbers[i], editable);
    for (int i = 0; i < 3; ++i)
        form.EnableItem(kNames[i], editable);
    form.UpdateLayout();
}

bool IsCentreItem(const std::string& id)
{
    for (int i = 0; i < 3; ++i)
        if (id == kNumbers[i] || id == kNames[i])
            return true;
    return false;
}

}  // namespace

void ShowProviderForm(FormIf& form, const Entity& provider)
{
    form.ShowItem("SmsProviderEditable", false);
    // Any type other than "SMS", an empty one included, is treated as a script provider.
    if (provider.GetProperty("SmsProviderType").Is("SMS")) {
        form.SetItemPresent("SmsProviderScript", false);
        form.SetItemPresent("SmsProviderSmsIsdn", false);
        form.ShowItem("SmsProviderLine", false);
        form.SetItemText("SmsProviderLine", "ISDN_FAX");
    } else {
        form.SetItemPresent("SmsProviderScript", true);
        form.ShowItem("SmsProviderLine", true);
        const std::string line = provider.GetProperty("SmsProviderLine").GetValue();
        if (line == "PSTN" || line == "ISDN_FAX") {
            form.SetItemText("SmsProviderLine", line);
            // Both branches set the presence of this item, since an earlier line or type may have
            // left it the other way.
            form.SetItemPresent("SmsProviderSmsIsdn", false);
        } else if (line == "ISDN" || line == "ISDN_PSTN") {
            form.SetItemText("SmsProviderLine", line);
            form.SetItemText("SmsProviderSmsIsdn", "X.75-T.70");
            form.SetItemPresent("SmsProviderSmsIsdn", true);
        } else {
            // An unknown or empty line clears the shown choice and leaves the SMS ISDN item as it
            // was.
            form.SetItemText("SmsProviderLine", std::string());
        }
    }
    form.UpdateLayout();
}

// There are three paths: a fresh entity (changed is null), a newly chosen country, and an edited
// number or name. The first never touches the family, so showing a project cannot cause a save.
bool ShowCentreForm(FormIf& form, IncomingSMSCenter& centres, const Entity& entity, const FormItem* changed)
{
    const std::string name = entity.GetProperty("IncomingSmsCenterName").GetValue();
    if (changed == nullptr) {
        if (name.empty()) {
            if (!centres.GetDefaultId().empty())
                form.SetItemText("IncomingSmsCenterName", centres.GetDefaultId());
            return false;
        }
        // The project's own centre: its numbers stay as they are.
        const SmsCenterEntry* entry = FindCentre(centres, name);
        std::string numbers[3];
        for (int i = 0; i < 3; ++i)
            numbers[i] = entity.GetProperty(kNumbers[i]).GetValue();
        // A country the family does not know counts as not editable: the project's numbers for it
        // are shown but locked.
        ShowCentreRows(form, entry != nullptr && entry->Editable, numbers);
        return false;
    }
    if (name.empty())
        return false;
    if (changed->Id == "IncomingSmsCenterName") {
        // Compared before SetDefaultId, after which the two would be equal. Choosing the same
        // country again therefore asks for no save.
        const bool changedDefault = centres.GetDefaultId() != name;
        centres.SetDefaultId(name);
        // GetDefaultCenter leaves these untouched when the country has no entry. The starting
        // values then empty all six items and hide their rows.
        bool editable = false;
        std::string numbers[3];
        std::string names[3];
        centres.GetDefaultCenter(editable, numbers[0], names[0], numbers[1], names[1], numbers[2], names[2]);
        for (int i = 0; i < 3; ++i)
            form.SetItemText(kNumbers[i], numbers[i]);
        for (int i = 0; i < 3; ++i)
            form.SetItemText(kNames[i], names[i]);
        ShowCentreRows(form, editable, numbers);
        return changedDefault;
    }
    if (!IsCentreItem(changed->Id))
        return false;
    // The numbers belong to the centre the form shows, which need not be the
    // options file's default when they came from the project.
    if (centres.GetDefaultId() != name)
        centres.SetDefaultId(name);
    // A centre that is not editable (one shipped with the program) takes no
    // numbers at all: held in memory unsaved, they would still reach the
    // options file with the next save of anything else.
    if (!centres.IsDefaultEditable())
        return false;
    // Number and name alternate, in the parameter order of GetDefaultCenter and
    // SetDefaultCenterNumbers; the comparison below relies on the same order.
    const std::string values[6] = {
        entity.GetProperty(kNumbers[0]).GetValue(), entity.GetProperty(kNames[0]).GetValue(),
        entity.GetProperty(kNumbers[1]).GetValue(), entity.GetProperty(kNames[1]).GetValue(),
        entity.GetProperty(kNumbers[2]).GetValue(), entity.GetProperty(kNames[2]).GetValue(),
    };
    bool editable = false;
    std::string before[6];
    // The old values must be read before the store replaces them. If only the second name was
    // edited, before[3] differs from values[3] and the result is true.
    centres.GetDefaultCenter(editable, before[0], before[1], before[2], before[3], before[4], before[5]);
    centres.SetDefaultCenterNumbers(values[0], values[1], values[2], values[3], values[4], values[5]);
    for (int i = 0; i < 6; ++i)
        if (before[i] != values[i])
            return true;
    return false;
}

// Overwrites whatever centre the entity holds, so a caller that wants to keep a project's own
// centre has to check first. A default Id without an entry sets the country and empties the six
// values.
void FillDefaultCentre(Entity& entity, const IncomingSMSCenter* centres)
{
    if (centres == nullptr || centres->GetDefaultId().empty())
        return;
    entity.SetValue("IncomingSmsCenterName", centres->GetDefaultId());
    bool editable = false;
    std::string values[6];
    centres->GetDefaultCenter(editable, values[0], values[1], values[2], values[3], values[4], values[5]);
    for (int i = 0; i < 3; ++i) {
        // Even places hold numbers and odd places names: i = 1 takes values[2] and values[3].
        entity.SetValue(kNumbers[i], values[2 * i]);
        entity.SetValue(kNames[i], values[2 * i + 1]);
    }
}

std::vector<std::pair<std::string, bool>> OptionsTaskStates(bool editing, const std::string& form, bool active,
                                                            bool selected, bool selectedEditable)
{
    const bool providers = form == "SmsOutGateways";
    const bool changeable = !editing && providers && active && selected && selectedEditable;
    // Forms without a list count as being edited all the time, so the start page and the centre
    // form are excluded here; otherwise Accept and Discard would stay enabled on them.
    const bool editor = editing && form != "OptionsStartPage" && form != "SmsInGateways";
    std::vector<std::pair<std::string, bool>> states = {
        {"NewSmsProvider", !editing && providers},
        {"DuplicateSmsProvider", changeable},
        {"EditSmsProvider", changeable},
        {"DeleteSmsProvider", changeable},
        {"SmsInGateways", true},
        {"OptionsStartPage", true},
        {"Accept", editor},
        {"Discard", editor},
    };
    if (editing && form == "OptionsStartPage")
        states.emplace_back("Validate", false);
    return states;
}
