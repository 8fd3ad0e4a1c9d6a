/*
 * Keeps the switching rules and carries accepted ones over into the event book. Calls from outside
 * are packed as messages, and Dispatch unpacks them and runs the matching step. The rules live in
 * m_switches, which the form list is bound to and which reading a project, editing and deleting
 * all work on. On acceptance a rule is checked, committed and then translated, in that order. The
 * link to the event book is resolved when the user interface starts, so the steps test it before
 * use.
 */
#include "modules/alarms/switchingmodule.h"

#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"
#include "modules/alarms/switchrules.h"

namespace {

using TaskCall = Call<SwitchingModule::IdTask, std::string, std::string>;
using EntityChangedCall = Call<SwitchingModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ReadProjectCall = Call<SwitchingModule::IdReadProject, const ZuXMLProject&>;
using VariableBookCall = Call<SwitchingModule::IdVariableBook, const Book*, int>;
using AddressBookCall = Call<SwitchingModule::IdSetAddressBook, const Book*>;
using MessageBookCall = Call<SwitchingModule::IdSetMessageBook, const Book*>;
using SettingsChangedCall = Call<SwitchingModule::IdSettingsChanged, Entity>;
using ProductsCall = Call<SwitchingModule::IdProducts, std::unique_ptr<Book>, std::string>;
using HandlerBookCall = Call<SwitchingModule::IdEventHandlerBook, const Book*>;

// The boxes that refuse a rule: always shown, on top, with the error icon.
constexpr unsigned kRefusalFlags = MsgBoxIconError | MsgBoxTopmost | MsgBoxNoChoice;

}  // namespace

SwitchingModule::SwitchingModule() : AddressBookUser(false)
{
    // These two tasks have steps of their own because they involve the event book: editing notes
    // the handler a rule has, and deleting removes the rule's entries there.
    AddTaskRoutes({
        {"EditSwitch", [this](const std::string&) { EditSwitch(); }},
        {"DeleteSwitch", [this](const std::string&) { DeleteSwitch(); }},
    });
}

SwitchingModule::~SwitchingModule() = default;

// ---------------------------------------------------------------- stubs

int SwitchingModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
// The entity is moved into the message, so the caller no longer has it after this call.
int SwitchingModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
// Sent and not posted: only a reference travels in the message, so the project has to exist until
// the step is done. The same goes for the book pointers below.
int SwitchingModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int SwitchingModule::OnVariableBook(const Book* variables, int freeProcessVariables)
{
    return VariableBookCall::Send(this, variables, freeProcessVariables);
}
int SwitchingModule::SetAddressBook(const Book* addressBook) { return AddressBookCall::Send(this, addressBook); }
int SwitchingModule::SetMessageBook(const Book* messageBook) { return MessageBookCall::Send(this, messageBook); }
// Can be posted because the message carries its own entity.
int SwitchingModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }
// Takes ownership of the raw pointer, so the caller must not delete the book or use it afterwards.
int SwitchingModule::OnProducts(Book* products, std::string pnpText)
{
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int SwitchingModule::SetEventHandlerBook(const Book* eventHandlers)
{
    return HandlerBookCall::Send(this, eventHandlers);
}

// ---------------------------------------------------------------- dispatch

int SwitchingModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& task, const std::string& parameter) {
            // A task without a name stands for editing the selected rule.
            if (task.empty())
                EditSwitch();
            else
                RouteTask(task, parameter);
            return 0;
        });
    case EntityChangedCall::Id:
        return EntityChangedCall::Forward(msg, this, &SwitchingModule::OnFormItemChanged);
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) {
            HandleReadProject(project);
            return 0;
        });
    case VariableBookCall::Id:
        // The number of free process variables is dropped; the rules need only the book.
        return VariableBookCall::Unpack(msg, [&](const Book* variables, int) {
            HandleVariableBook(variables);
            return 0;
        });
    case AddressBookCall::Id:
        return AddressBookCall::Forward(msg, this, &SwitchingModule::HandleAddressBook);
    case MessageBookCall::Id:
        return MessageBookCall::Forward(msg, this, &SwitchingModule::HandleMessageBook);
    case SettingsChangedCall::Id:
        return SettingsChangedCall::Forward(msg, this, &SwitchingModule::HandleSettingsChanged);
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string&) {
            HandleProducts(std::move(products));
            return 0;
        });
    case HandlerBookCall::Id:
        return HandlerBookCall::Forward(msg, this, &SwitchingModule::HandleEventHandlerBook);
    default:
        // Ids not handled above belong to the base class and must be passed on, or its messages
        // would be lost.
        return ProjectUser::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- steps

int SwitchingModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    const xmltag* element = reader.GetCursor();
    OptionReader(element ? element->FindChild("Options") : nullptr, "SwitchingModule")
        .Text("MessageJobTemplates", m_templatePath);
    ReadFormsAndTasks(reader);
    // The list works directly on m_switches from here on. The binding looks the form up by its id,
    // so it comes after the forms have been read.
    m_forms.BindBook(switchrule::Form, &m_switches);
    return 0;
}

int SwitchingModule::HandleStartUI()
{
    const int result = ProjectUser::HandleStartUI();
    m_eventBook = ResolveLink<EventBookIf>();
    return result;
}

int SwitchingModule::UpdateTasks()
{
    const bool editing = m_forms.IsEditing();
    // The settings form counts as editing without being a rule. While it is open, "NewSwitch"
    // stays on and Accept, Discard and the tasks for a selected rule are off.
    const bool incoming = m_forms.GetCurrentFormId() == switchrule::SettingsForm;
    FormEntry* rules = m_forms.Find(switchrule::Form);
    // A selection counts only while the module is active, so the tasks for a rule are off when
    // another one is shown.
    const bool selected = m_active && rules != nullptr && !rules->GetSelectedKey().empty();
    const std::pair<const char*, bool> states[] = {
        {"Accept", editing && !incoming},
        {"Discard", editing && !incoming},
        {"NewSwitch", !editing || incoming},
        {"DuplicateSwitch", !editing && selected && !incoming},
        {"EditSwitch", !editing && selected && !incoming},
        {"DeleteSwitch", !editing && selected && !incoming},
    };
    for (const auto& [task, enabled] : states)
        SetTaskState(task, enabled);
    return ProjectUser::UpdateTasks();
}

// Returns 1 when nothing is open, 2 when the rule stays open for the user, and 0 otherwise.
// Callers have to treat 2 as "not finished".
int SwitchingModule::AcceptChanges(bool accept)
{
    FormEntry* entry = m_forms.GetCurrent();
    if (entry == nullptr || !entry->editing)
        return 1;
    // Only rules are checked and translated; the settings form takes effect through its change
    // notices and needs no commit here.
    if (entry->form.Id != switchrule::Form)
        return 0;
    if (accept && entry->window) {
        // The check runs on the values in the window, not on the stored rule, so a refusal leaves
        // the book untouched.
        Entity edited(&entry->form);
        entry->window->GetEntity(edited);
        SwitchCheckContext context;
        context.rules = &m_switches;
        context.variables = &*m_variables;
        context.handlerKeys = m_handlerKeys;
        // Taken from the settings window, whose value may be newer than the one noted in
        // m_messagePassword.
        context.password = CurrentPassword();
        context.templatePath = m_templatePath;
        const SwitchCheck check = CheckSwitchRule(edited, context);
        if (!check.refusal.empty()) {
            MessageBox(check.refusal, kRefusalFlags, MsgBoxOkResult);
            return 2;  // the rule stays open with the user's values
        }
        // A caller id that every caller matches switches for anybody.
        if (check.matchesEveryCaller
            && MessageBox("SwitchCallerIdMatchesAll", MsgBoxYesNo | MsgBoxIconWarning | MsgBoxNoChoice, MsgBoxNoResult)
                != MsgBoxYesResult)
            return 2;
    }
    // The handler the rule had, read from the stored rule before the commit:
    // a new rule has none yet (a duplicate's command is its original's).
    const std::string key = entry->GetSelectedKey();
    const Entity* stored = entry->isNew ? nullptr : m_switches.FindEntity(key);
    m_pendingHandlerKey = stored ? SwitchHandlerKey(*stored) : std::string();
    const int result = ProjectUser::AcceptChanges(accept);
    // A result of 1 or 2 from the base class ends the step before the event book is touched.
    if (result == 1)
        return 0;
    if (result == 2)
        return 2;
    // A moved-from string has an unspecified value, so the member is cleared explicitly for the
    // next rule.
    const std::string oldHandler = std::move(m_pendingHandlerKey);
    m_pendingHandlerKey.clear();
    // Looked up again, since the commit may have replaced the stored rule. The old handler key
    // travels separately because the committed rule no longer shows it.
    const Entity* rule = m_switches.FindEntity(key);
    if (rule && m_eventBook)
        TranslateSwitch(*m_eventBook, *rule, oldHandler, *m_variables, m_templatePath);
    UpdateTasks();
    return 0;
}

void SwitchingModule::HandleReadProject(const ZuXMLProject& project)
{
    ProjectUser::HandleReadProject(project);
    // Presence is set for all rules before the next loop, which asks whether "SwitchVariable" is
    // present to decide on the value items.
    for (auto& [key, rule] : m_switches)
        SetStoredPresence(*rule);
    for (auto& [key, rule] : m_switches) {
        if (const Entity* variable = m_variables->FindEntity(rule->GetProperty("SwitchVariable").GetValue())) {
            const bool bit = variable->GetProperty("VariableBit").GetInt() != 0;
            rule->SetPresent("SwitchValue|Bit", bit && rule->IsPresent("SwitchVariable"), false);
            rule->SetPresent("SwitchValue|Int", !bit && rule->IsPresent("SwitchVariable"), false);
        }
        // The preview is derived from the command, the parameters and the password, so it is
        // rebuilt after reading.
        if (!IsCallerRule(*rule))
            rule->SetValue("SwitchMessagePreview", BuildCommandPreview(*rule, m_messagePassword));
    }
    m_forms.RefreshList(switchrule::Form);
}

// Does for a stored rule what SwitchFormChanged does for the open window. The two must follow the
// same conditions, or list and form would show different items for one rule.
void SwitchingModule::SetStoredPresence(Entity& rule)
{
    const bool typed = !rule.GetProperty("SwitchType").IsEmpty();
    const bool caller = IsCallerRule(rule);
    rule.SetPresent("SwitchMode|CallerId", typed && caller, false);
    rule.SetPresent("SwitchCallerId", typed && caller, false);
    rule.SetPresent("SwitchCallerIdHint", typed && caller, false);
    rule.SetPresent("SwitchMode|Message", typed && !caller, false);
    rule.SetPresent("SwitchCommand", typed && !caller, false);
    rule.SetPresent("SwitchMessagePreview", typed && !caller, false);
    const std::string mode = SwitchModeOf(rule);
    const bool param = mode == switchrule::Parameter && !caller;
    const bool none = mode == switchrule::None;
    rule.SetPresent("SwitchVariable", typed && !param && !none, false);
    // Here the value items are only switched off. Which of them is present for a rule with a
    // variable depends on the variable's kind, and the caller settles that from the variable book.
    if (!rule.IsPresent("SwitchVariable")) {
        rule.SetPresent("SwitchValue|Bit", false, false);
        rule.SetPresent("SwitchValue|Int", false, false);
    }
    // Each further parameter while the ones before it are set.
    bool chain = typed && param;
    // With parameter 1 set and 2 empty, 1 and 2 are present while 3 and 4 are not.
    for (int n = 1; n <= 4; ++n) {
        rule.SetPresent("SwitchVariable" + std::to_string(n), chain, false);
        chain = chain && SwitchVariableSet(rule, n);
    }
    rule.SetPresent("SwitchConfirmContact", typed, false);
    // Transmission and message make sense only with a recipient, so a contact that is empty or
    // none hides both.
    const bool confirms = typed && !rule.GetProperty("SwitchConfirmContact").ValueIsOneOf(switchrule::None, "");
    rule.SetPresent("SwitchConfirmTransmission", confirms, false);
    rule.SetPresent("SwitchConfirmMessageName", confirms, false);
}

// Gives the text a user would send: password "1234", command "Light" and parameters 1 and 2 set
// give "1234 Light P1 P2". Without a password the text starts with the command, with no leading
// space.
std::string SwitchingModule::BuildCommandPreview(const Entity& rule, const std::string& password)
{
    std::string preview = password.empty() ? std::string() : password + " ";
    preview += rule.GetProperty("SwitchCommand").GetValue();
    for (int n = 1; n <= 4; ++n) {
        if (SwitchVariableSet(rule, n))
            preview += " P" + std::to_string(n);
    }
    return preview;
}

// ---------------------------------------------------------------- tasks

void SwitchingModule::EditSwitch()
{
    if (m_forms.Select(switchrule::Form) != 0)
        return;
    // The lookup follows the selection of the form, because the selected key is that of the
    // current form. With nothing found the noted key is empty.
    const Entity* rule = m_switches.FindEntity(m_forms.GetSelectedKey());
    m_pendingHandlerKey = rule ? SwitchHandlerKey(*rule) : std::string();
    EditEntity(switchrule::Form);
}

void SwitchingModule::DeleteSwitch()
{
    // Asked before anything is touched, so any answer but yes leaves rule and event book as they
    // are.
    if (MessageBox("Switch.DeleteItem", MsgBoxYesNo, MsgBoxYesResult) != MsgBoxYesResult)
        return;
    if (m_forms.Select(switchrule::Form) != 0)
        return;
    const Entity* rule = m_switches.FindEntity(m_forms.GetSelectedKey());
    if (rule == nullptr)
        return;
    // The entries in the event book are found from the rule, so they go first; after DeleteEntity
    // the pointer to the rule must not be used.
    if (m_eventBook)
        DeleteSwitchEntries(*m_eventBook, *rule);
    DeleteEntity(switchrule::Form, false);
}
