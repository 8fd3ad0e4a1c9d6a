// The switching module's form logic and the books and notices it receives
// from the other modules.
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "modules/alarms/switchingmodule.h"
#include "modules/alarms/switchrules.h"

namespace {

// A null item matches nothing here. Callers that take null as "everything changed" must test for
// it themselves.
bool IsOneOf(const FormItem* item, std::initializer_list<const char*> ids)
{
    if (item == nullptr)
        return false;
    for (const char* id : ids) {
        if (item->Id == id)
            return true;
    }
    return false;
}

// The index carries meaning: 0 is the single variable of a rule, 1 to 4 are the command parameters
// in their order. The loops below use n both as index and as parameter number.
const char* const kVariableItems[]
    = {"SwitchVariable", "SwitchVariable1", "SwitchVariable2", "SwitchVariable3", "SwitchVariable4"};

}  // namespace

const MessageBookUser::MessageItems& SwitchingModule::ConfirmItems()
{
    static const MessageItems items = {"SwitchConfirmMessageName",
                                       "SwitchConfirmTransmission",
                                       "SwitchConfirmBodyPreview",
                                       "SwitchConfirmSubjectPreview",
                                       std::string(),
                                       std::string()};
    return items;
}

// The form logic works on the entity by reference, so it has to run before ownership moves on to
// the base class in the last step.
void SwitchingModule::OnFormItemChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    if (entity && entity->GetFormDef()) {
        if (entity->GetFormDef()->Id == switchrule::Form)
            SwitchFormChanged(*entity, item);
        else if (entity->GetFormDef()->Id == switchrule::SettingsForm)
            SettingsFormChanged(*entity, item);
    }
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

// Brings the window in line with the rule after one item changed; a null item means the whole form
// has to be set up. The steps build on each other: type, then mode, variables, contact,
// transmission, message and preview. A change early in that chain forces the later ones to be
// redone.
void SwitchingModule::SwitchFormChanged(Entity& rule, const FormItem* item)
{
    FormEntry* entry = m_forms.Find(switchrule::Form);
    FormIf* form = entry ? entry->window : nullptr;
    if (form == nullptr)
        return;
    auto show = [&](const char* id, bool on) { form->SetItemPresent(id, on); };
    const std::string type = rule.GetProperty("SwitchType").GetValue();
    const bool typed = !type.empty();
    const bool caller = type == switchrule::CallerType;
    const bool gsm = m_networkType == "GSM";
    const bool typeChanged = item == nullptr || item->Id == "SwitchType";
    // A null item already makes typeChanged true, so item is not dereferenced here. For the same
    // reason modeChanged protects the item->Id test before the command preview at the end.
    const bool modeChanged = typeChanged || item->GetBaseId() == "SwitchMode";

    show("SwitchConfirmContact", typed);
    show("SwitchConfirmTransmissionText", typed && !gsm);
    const std::string mode = SwitchModeOf(rule);

    if (typeChanged) {
        for (const char* id : {"SwitchCallerId", "SwitchCallerIdHint", "SwitchMode|CallerId"})
            show(id, caller && typed);
        for (const char* id : {"SwitchCommand", "SwitchMessagePreview", "SwitchMode|Message"})
            show(id, !caller && typed);
    }
    bool confirmationChanged = false;
    // The contacts on offer depend on type and mode: the sender is left out for a caller rule, and
    // nobody is left out when the mode is none.
    if (modeChanged) {
        int flags = AddressBookUser::FormContacts;
        if (!caller)
            flags |= AddressBookUser::FormSender;
        if (mode != switchrule::None)
            flags |= AddressBookUser::FormNobody;
        FillDestinationSelection(entry, "SwitchConfirmContact", flags);
        // The contact list was just refilled, so the transmission, message and preview have to
        // follow. With a null item the tests below pass anyway.
        confirmationChanged = item != nullptr;
    }

    // A caller rule has no parameters, so it counts as one with a single variable even if its mode
    // says otherwise.
    const bool param = mode == switchrule::Parameter && !caller;
    const bool none = mode == switchrule::None;
    if (modeChanged
        || IsOneOf(item,
                   {kVariableItems[0], kVariableItems[1], kVariableItems[2], kVariableItems[3], kVariableItems[4]})) {
        const bool shown = typed && !none;
        show("SwitchVariable", shown && !param);
        rule.SetPresent("SwitchVariable", shown && !param, false);
        bool chain = shown && param;
        // A parameter is shown only while all the ones before it are set. With 1 and 2 set and 3
        // empty, items 1, 2 and 3 are shown and 4 is hidden, because the chain breaks after 3.
        // Presence is stored before SwitchVariableSet is asked about the same parameter.
        for (int n = 1; n <= 4; ++n) {
            show(kVariableItems[n], chain);
            // The record as the form shows it now: a hidden parameter is none.
            rule.SetPresent(kVariableItems[n], chain, false);
            chain = chain && SwitchVariableSet(rule, n);
        }
    }

    // The value item follows the chosen variable: a bit is switched on or
    // off, any other variable takes a number within its range.
    bool bit = false;
    bool number = false;
    const Entity* variable = nullptr;
    // The variable is looked up only when the single variable item is in use. If it isn't, or the
    // book doesn't know the key, both flags stay false and both value items are hidden.
    if (!none && !param && typed) {
        variable = m_variables->FindEntity(rule.GetProperty("SwitchVariable").GetValue());
        bit = variable != nullptr && variable->GetProperty("VariableBit").GetInt() != 0;
        number = variable != nullptr && !bit;
    }
    show("SwitchValue|Bit", bit);
    show("SwitchValue|Int", number);
    if (number) {
        const std::string first = variable->GetProperty("VariableFirstValue").GetValue();
        const std::string last = variable->GetProperty("VariableLastValue").GetValue();
        // A range needs both limits; with only one of them known, none is set here.
        if (!first.empty() && !last.empty()) {
            form->SetItemRange("SwitchValue|Int", first, last, std::string());
            ShowValueRange("SwitchValue|Int", first, last);
        }
    }

    // A working copy: the contact step may replace it with the rule's type before the message list
    // is filled from it.
    std::string transmissionCode = rule.GetProperty("SwitchConfirmTransmission").GetValue();
    if (item == nullptr || item->Id == "SwitchConfirmContact" || confirmationChanged) {
        const std::string contact = rule.GetProperty("SwitchConfirmContact").GetValue();
        if (contact == destination::Sender) {
            // The confirmation goes back the way the command came.
            FillTransmissionSelection(entry, "SwitchConfirmTransmission", contact);
            // The transmission is fixed by the type in this case, so the item shows it but can't
            // be changed. The branch for an ordinary contact enables it again.
            form->EnableItem("SwitchConfirmTransmission", false);
            form->SetItemText("SwitchConfirmTransmission", type);
            show("SwitchConfirmTransmission", typed);
            show("SwitchConfirmMessageName", typed);
            transmissionCode = type;
            // The record must carry the type too, because the message preview below is built with
            // this record.
            rule.SetValue("SwitchConfirmTransmission", type);
            confirmationChanged = true;
        } else if (contact == destination::Nobody || contact.empty()) {
            show("SwitchConfirmTransmission", false);
            show("SwitchConfirmMessageName", false);
        } else {
            FillTransmissionSelection(entry, "SwitchConfirmTransmission", contact);
            show("SwitchConfirmTransmission", typed);
            show("SwitchConfirmMessageName", typed);
            form->EnableItem("SwitchConfirmTransmission", true);
            confirmationChanged = true;
        }
    }
    if (item == nullptr || item->Id == "SwitchConfirmTransmission" || confirmationChanged) {
        // Without a chosen transmission, the messages are listed for the way the command itself
        // comes in.
        if (transmissionCode.empty())
            transmissionCode = type;
        FillMessageSelection(entry, "SwitchConfirmMessageName", transmissionCode);
    }
    if (item == nullptr || item->Id == "SwitchConfirmMessageName" || confirmationChanged)
        UpdateMessagePreview(form, rule, ConfirmItems());
    // Also after a change of the mode, which shows or hides the parameters.
    if (modeChanged || item->Id == "SwitchCommand"
        || IsOneOf(item,
                   {kVariableItems[0], kVariableItems[1], kVariableItems[2], kVariableItems[3], kVariableItems[4]}))
        form->SetItemText("SwitchMessagePreview", BuildCommandPreview(rule, m_messagePassword));
    // The layout is done once, after all items have been shown or hidden.
    form->UpdateLayout();
}

// The password is part of the command preview of every message rule, so a new one means rebuilding
// those previews and the list. Caller rules have no command and are passed over.
void SwitchingModule::SettingsFormChanged(const Entity& settings, const FormItem* item)
{
    FormEntry* entry = m_forms.Find(switchrule::SettingsForm);
    if (item == nullptr || item->Id == "SettingsPassword") {
        const std::string& password = settings.GetProperty("SettingsPassword").GetValue();
        // An unchanged password skips the rebuilding of all previews and the refresh of the list.
        if (password != m_messagePassword) {
            m_messagePassword = password;
            for (auto& [key, rule] : m_switches) {
                if (!IsCallerRule(*rule))
                    rule->SetValue("SwitchMessagePreview", BuildCommandPreview(*rule, m_messagePassword));
            }
            m_forms.RefreshList(switchrule::Form);
        }
    }
    if ((item == nullptr || item->Id == "SettingsRingCounter") && entry && entry->window) {
        entry->window->SetItemPresent("SettingsRingCounterHint", settings.GetProperty("SettingsRingCounter").Is("0"));
        entry->window->UpdateLayout();
    }
}

// Reads the password as it stands in the settings window, and falls back to the last one noted
// when there is no window. AcceptChanges checks a rule against this value.
std::string SwitchingModule::CurrentPassword()
{
    FormEntry* entry = m_forms.Find(switchrule::SettingsForm);
    if (entry == nullptr || entry->window == nullptr)
        return m_messagePassword;
    Entity settings(&entry->form);
    entry->window->GetEntity(settings);
    return settings.GetProperty("SettingsPassword").GetValue();
}

// ---------------------------------------------------------------- received books and notices

void SwitchingModule::HandleVariableBook(const Book* variables)
{
    // The book has to be taken first, since the choices and the lookups below read from
    // m_variables.
    m_variables.Take(variables);
    // Only variables with one of these access codes are offered, as a rule has to write to its
    // variable.
    const Book::DisplayNames writable
        = m_variables->GetDisplayNamesWithValue("VariableAccess", {"RW", "RA", "RWA", "RWL"});
    FormEntry* entry = m_forms.Find(switchrule::Form);
    if (entry == nullptr)
        return;
    const FormItem* first = entry->form.FindItem("SwitchVariable");
    const std::string unused = first ? first->TranslateValue(switchrule::None).ToString() : switchrule::None;
    for (const char* id : kVariableItems) {
        // This is a string comparison: "SwitchVariable" is a prefix and sorts before
        // "SwitchVariable1", while the names ending in 2, 3 and 4 sort after it. So only
        // parameters 2 to 4 may be left unused.
        const bool optional = std::string(id) > "SwitchVariable1";
        FormIf::ChoiceMap choices(writable.begin(), writable.end());
        std::map<std::string, std::string> columns(writable.begin(), writable.end());
        // The same value reads differently in the two places: the form offers a text for "unused",
        // while the list column stays blank.
        if (optional) {
            choices[switchrule::None] = unused;
            columns[switchrule::None] = std::string();
        }
        if (entry->window)
            entry->window->SetItemSelection(id, std::make_unique<FormIf::ChoiceMap>(std::move(choices)), std::string());
        if (entry->list)
            entry->list->SetColumnValueNames(id, std::move(columns));
    }
    for (auto& [key, rule] : m_switches) {
        const Entity* variable = m_variables->FindEntity(rule->GetProperty("SwitchVariable").GetValue());
        // A rule whose variable is not in the new book keeps the value items it had.
        if (variable == nullptr)
            continue;
        const bool bit = variable->GetProperty("VariableBit").GetInt() != 0;
        // Exactly one of the two value items is present, depending on whether the variable is a
        // bit.
        rule->SetPresent("SwitchValue|Bit", bit, false);
        rule->SetPresent("SwitchValue|Int", !bit, false);
    }
    m_forms.RefreshList(switchrule::Form);
}

// The base class gets the book first, because the selection is filled through it. The flags here
// are the ones for the list; SwitchFormChanged uses those for the form.
void SwitchingModule::HandleAddressBook(const Book* addressBook)
{
    AddressBookUser::SetAddressBook(addressBook);
    FillDestinationSelection(m_forms.Find(switchrule::Form), "SwitchConfirmContact",
                             AddressBookUser::ListContacts | AddressBookUser::ListSender | AddressBookUser::ListNobody);
}

void SwitchingModule::HandleMessageBook(const Book* messageBook)
{
    FormEntry* entry = m_forms.Find(switchrule::Form);
    MessageBookUser::SetMessageBook(entry ? entry->list : nullptr, &m_switches, messageBook, ConfirmItems());
}

// The notice may carry an entity of another settings form; one without the network item says
// nothing about the provider and is ignored.
void SwitchingModule::HandleSettingsChanged(const Entity& settings)
{
    const FormDef* form = settings.GetFormDef();
    if (form == nullptr || form->FindItem("SettingsNetwork") == nullptr)
        return;
    FormEntry* entry = m_forms.Find(switchrule::SettingsForm);
    if (entry == nullptr || entry->window == nullptr)
        return;
    const bool gsm = settings.GetProperty("SettingsNetwork").Is("GSM");
    entry->window->SetItemText("SettingsSMSAnswerProvider", gsm ? "GSM" : "AnnyWay");
    entry->window->UpdateLayout();
}

// No book and an empty book differ: a null pointer leaves the module shown, a book without entries
// hides it, and one with entries shows it. The network type comes from the first product, and an
// empty one leaves the known type as it was. SwitchFormChanged reads it at the next change.
void SwitchingModule::HandleProducts(std::unique_ptr<Book> products)
{
    if (m_view)
        m_view->ShowModule(this, !products || !products->empty());
    if (products && !products->empty()) {
        const std::string& net = products->begin()->second->GetProperty("ProductNetType").GetValue();
        if (!net.empty())
            m_networkType = net;
    }
}

// Only the keys are copied, so nothing here refers to the book after the call. A null book leaves
// the list empty.
void SwitchingModule::HandleEventHandlerBook(const Book* eventHandlers)
{
    m_handlerKeys.clear();
    if (eventHandlers == nullptr)
        return;
    for (const auto& [key, handler] : *eventHandlers)
        m_handlerKeys.push_back(key);
}
