/*
 * Keeps the book of alarms, lets the user edit, delete and test them, and turns an alarm into the
 * event handlers and the derived process variable that carry it out. Calls from other modules are
 * packed into messages by the stubs and unpacked in Dispatch, which hands them to the Handle
 * methods. An edit passes through HandleEntityChanged while it is open and through AcceptChanges
 * at its end. Convert is where entries are handed over; m_sentConditions and m_skipped remember
 * its outcome by alarm key, so that HandleVariableBook can tell which alarms need converting
 * again.
 */
#include "modules/alarms/alarmmodule.h"

#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/forms.h"
#include "framework/optionreader.h"
#include "framework/validation.h"
#include "framework/zuxmlproject.h"

namespace {

using TaskCall = Call<AlarmModule::IdTask, std::string, std::string>;
using EntityChangedCall = Call<AlarmModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;
using ValidateStateCall = Call<AlarmModule::IdValidateState, FormItem::EValideState, std::string, int, const FormItem*>;
using ReadProjectCall = Call<AlarmModule::IdReadProject, const ZuXMLProject&>;
using AddressBookCall = Call<AlarmModule::IdSetAddressBook, const Book*>;
using EventHandlerBookCall = Call<AlarmModule::IdSetEventHandlerBook, const Book*>;
using MessageBookCall = Call<AlarmModule::IdSetMessageBook, const Book*>;
using VariableBookCall = Call<AlarmModule::IdVariableBook, const Book*, int>;
using StartedCall = Call<AlarmModule::IdStarted>;
using ProductsCall = Call<AlarmModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<AlarmModule::IdSettingsChanged, Entity>;

// The alarm test sends real messages: the box is always asked, and No
// unless the user says Yes.
constexpr unsigned kTestQuestionFlags = MsgBoxYesNo | MsgBoxIconWarning | MsgBoxNoChoice;
constexpr unsigned kTestFailedFlags = MsgBoxIconWarning | MsgBoxNoChoice;

// An id the entity lacks and an item that is absent both read as empty. Callers use this to treat
// a hidden item like one without a value: a hidden transmission, for example, counts as none
// chosen.
std::string ValueOf(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    if (property == entity.end() || !property->IsPresent())
        return std::string();
    return property->GetValue();
}

// An unknown or absent item counts as unchecked, so a confirmation switch that is hidden has no
// effect on the cascade.
bool IsCheckedTrue(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    return property != entity.end() && property->IsPresent() && property->GetBool();
}

// The variable's "VariableBit" read as a flag ("0" and empty are false).
bool IsBinaryVariable(const Entity& variable)
{
    const std::string bit = variable.GetProperty("VariableBit").GetValue();
    return !bit.empty() && bit != "0" && bit != "FALSE" && bit != "false";
}

// Falls back to 20 when the book has no form, the form has no name item, or the item sets no
// positive limit. The test for a positive value also keeps a negative limit from becoming a huge
// size in the cast.
size_t NameMaxLength(const Book& alarms)
{
    const FormDef* form = alarms.GetFormDef();
    const FormItem* item = form ? form->FindItem(alarmitem::Name) : nullptr;
    return item && item->MaxLength > 0 ? static_cast<size_t>(item->MaxLength) : 20;
}

}  // namespace

// The three ids given to the base have no case in Dispatch here; they reach ConsoleUserModule
// through its default branch.
AlarmModule::AlarmModule()
    : ConsoleUserModule({.transactionFailed = IdTransactionFailed, .stateChanged = IdStateChanged, .doneOn = IdDoneOn}),
      AddressBookUser(false),
      m_alarms("AlarmBook", "Alarm_", 0)
{
    // The task ids are matched as text and must be spelled as in UpdateTasks, which enables and
    // disables them. Creating, copying and editing use the general entity methods; deleting and
    // testing have methods of their own because they also involve the handlers and the console.
    AddTaskRoutes({
        {"NewAlarm", [this](const std::string&) { NewEntity(alarmitem::Form); }},
        {"DuplicateAlarm", [this](const std::string&) { DuplicateEntity(alarmitem::Form); }},
        {"EditAlarm", [this](const std::string&) { EditEntity(alarmitem::Form); }},
        {"DeleteAlarm", [this](const std::string&) { DeleteAlarm(); }},
        {"TestAlarm", [this](const std::string&) { TestAlarm(); }},
        // Offered by the pane's definition but hidden: nothing prints.
        {"PrintAlarms", [](const std::string&) {}},
    });
}

AlarmModule::~AlarmModule() = default;

// ---------------------------------------------------------------- stubs

int AlarmModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    // A call type pairs this stub with its case in Dispatch. A new call needs both, with the
    // arguments in the same order.
    return TaskCall::Post(this, taskId, parameter);
}
int AlarmModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int AlarmModule::OnValidateState(FormItem::EValideState state, const std::string& formId, int invalidCount,
                                 const FormItem* item)
{
    return ValidateStateCall::Post(this, state, formId, invalidCount, item);
}
int AlarmModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int AlarmModule::OnStarted() { return StartedCall::Post(this); }
int AlarmModule::SetAddressBook(const Book* addressBook) { return AddressBookCall::Send(this, addressBook); }
int AlarmModule::SetEventHandlerBook(const Book* handlers) { return EventHandlerBookCall::Send(this, handlers); }
int AlarmModule::SetMessageBook(const Book* messageBook) { return MessageBookCall::Send(this, messageBook); }
int AlarmModule::OnVariableBook(const Book* variables, int freeProcessVariables)
{
    return VariableBookCall::Send(this, variables, freeProcessVariables);
}
int AlarmModule::OnProducts(Book* products, std::string pnpText)
{
    // The book becomes owned by the message here, so the caller must not delete it after the call.
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int AlarmModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }

// ---------------------------------------------------------------- dispatch

int AlarmModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &AlarmModule::RouteTask);
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) {
            HandleEntityChanged(std::move(entity), item);
        });
    case ValidateStateCall::Id:
        return ValidateStateCall::Unpack(
            msg, [&](FormItem::EValideState state, const std::string&, int, const FormItem* item) {
                // The state is taken over before the layout is renewed, and the window is looked
                // up at this moment because the form may have none.
                HandleValidateState(state, item);
                if (FormIf* form = m_forms.GetForm(alarmitem::Form))
                    form->UpdateLayout();
            });
    case ReadProjectCall::Id:
        return ReadProjectCall::Unpack(msg, [&](const ZuXMLProject& project) { HandleReadProject(project); });
    case AddressBookCall::Id:
        return AddressBookCall::Unpack(msg, [&](const Book* book) { HandleAddressBook(book); });
    case EventHandlerBookCall::Id:
        return 0;  // the handlers are the event module's to show
    case MessageBookCall::Id:
        return MessageBookCall::Unpack(msg, [&](const Book* book) { HandleMessageBook(book); });
    case VariableBookCall::Id:
        return VariableBookCall::Unpack(
            msg, [&](const Book* variables, int freeCount) { HandleVariableBook(variables, freeCount); });
    case StartedCall::Id:
        m_forms.RefreshWindows();
        m_forms.RefreshList(alarmitem::Form);
        return 0;
    case ProductsCall::Id:
        return ProductsCall::Unpack(
            msg, [&](std::unique_ptr<Book>& products, const std::string&) { HandleProducts(std::move(products)); });
    case SettingsChangedCall::Id:
        return 0;  // the copy of the entity is freed with the message
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int AlarmModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    const xmltag* element = reader.GetCursor();
    std::string messagesPath;
    // A definition without an element or without "Options" gives the reader a null element. The
    // templates option is kept as read and goes into each ConvertAlarm call of this module.
    OptionReader(element ? element->FindChild("Options") : nullptr, "AlarmModule")
        .Text("Messages", messagesPath)
        .Text("Mode", m_mode)
        .Text("MessageJobTemplates", m_templatesOption);
    SetMessagesPath(messagesPath);
    ReadFormsAndTasks(reader);
    // Binds the book itself, not a copy, so the entities the form edits are those the loops over
    // m_alarms go through. The forms are read first, since the binding names one of them.
    m_forms.BindBook(alarmitem::Form, &m_alarms);
    return 0;
}

int AlarmModule::HandleStartUI()
{
    const int result = ProjectUser::HandleStartUI();
    // These two links are where converted entries go: ApplyConversion and RemoveAlarmEntries get
    // both of them.
    m_events = ResolveLink<EventBookIf>(0);
    m_variableBook = ResolveLink<VariableBookIf>(0);
    return result;
}

// While an edit is open, Accept and Discard are the enabled tasks of those set here. The result
// depends on the selection, m_active, m_connected and m_testRunning, so code that changes one of
// these has to call this again, as HandleStateChanged and the test methods do.
int AlarmModule::UpdateTasks()
{
    const bool editing = m_forms.IsEditing();
    const bool selected = !m_forms.GetSelectedKey().empty();
    const bool onAlarm = !editing && m_active && selected;
    SetTaskState("PrintAlarms", !editing && !m_alarms.empty());
    SetTaskState("Accept", editing);
    SetTaskState("Discard", editing);
    SetTaskState("NewAlarm", !editing);
    for (const char* task : {"DuplicateAlarm", "EditAlarm", "DeleteAlarm"})
        SetTaskState(task, onAlarm);
    SetTaskState("TestAlarm", onAlarm && m_connected && !m_testRunning);
    return ProjectUser::UpdateTasks();
}

// ---------------------------------------------------------------- project

void AlarmModule::HandleReadProject(const ZuXMLProject& project)
{
    m_forms.ReadProject(project);
    // Both records speak of the alarms of the project held before. Kept, they could match a key of
    // the new project and suppress or cause a conversion wrongly.
    m_sentConditions.clear();
    m_skipped.clear();
    // The variable book may have come before the project, so the alarms just read are matched with
    // it here. This step adjusts the alarms only and hands no entries over.
    for (auto& [key, stored] : m_alarms)
        FollowVariable(*stored);
    if (FormEntry* entry = m_forms.Find(alarmitem::Form)) {
        if (entry->list)
            entry->list->SetColumnValueNames(alarmitem::CascadeAlarm, CascadeNames());
        if (entry->window)
            entry->window->SetItemSelection(alarmitem::CascadeAlarm,
                                            std::make_unique<FormIf::ChoiceMap>(m_alarms.GetDisplayNames()),
                                            std::string());
    }
    m_forms.RefreshList(alarmitem::Form);
}

void AlarmModule::HandleNewProject()
{
    ProjectUser::HandleNewProject();
    m_sentConditions.clear();
    m_skipped.clear();
    RefreshCascadeColumn();
}

// ---------------------------------------------------------------- the published books

MessageBookUser::MessageItems AlarmModule::PreviewItems() const
{
    // The alarm keeps no subject or body reference of its own.
    return {alarmitem::MessageName, alarmitem::Transmission, alarmitem::BodyPreview, alarmitem::SubjectPreview, "", ""};
}

void AlarmModule::HandleAddressBook(const Book* addressBook)
{
    // The new book is put in place first, because the selections filled next and the check for
    // deleted contacts are to work on it.
    AddressBookUser::SetAddressBook(addressBook);
    FormEntry* entry = m_forms.Find(alarmitem::Form);
    FillTransmissionSelection(entry, alarmitem::Transmission, std::string());
    FillDestinationSelection(entry, alarmitem::Destination, FormContacts | ListContacts);
    if (entry && entry->list)
        entry->list->SetColumnValueNames(alarmitem::MessageName, GetMessageBook().GetDisplayNames());
    // A contact the user deleted leaves its alarms without destination (and
    // invalid); a contact no book held keeps its key, shown invalid, for the
    // project to be written back as it was read.
    bool changed = false;
    for (auto& [key, stored] : m_alarms) {
        // SetValue reports whether the value really changed, so the book is marked modified only
        // when an alarm lost its destination.
        if (IsContactGone(ValueOf(*stored, alarmitem::Destination)))
            changed |= stored->SetValue(alarmitem::Destination, std::string());
    }
    if (changed) {
        m_alarms.SetModified(true);
        m_forms.RefreshList(alarmitem::Form);
    }
}

void AlarmModule::HandleMessageBook(const Book* messageBook)
{
    FormEntry* entry = m_forms.Find(alarmitem::Form);
    // Without a form entry the list is null, and the alarms are still brought up to date with the
    // new message book.
    MessageBookUser::SetMessageBook(entry ? entry->list : nullptr, &m_alarms, messageBook, PreviewItems(),
                                    alarmitem::MessageMissing);
    bool changed = false;
    FormEntry* current = m_forms.GetCurrent();
    // Key of the alarm under edit, or empty when none is open. That alarm is left out of the check
    // below; HandleEntityChanged checks the edited one together with its form.
    const std::string open = current && current->editing ? m_forms.GetSelectedKey() : std::string();
    for (auto& [key, stored] : m_alarms) {
        if (key != open)
            changed |= CheckFingerprint(*stored, nullptr);
    }
    if (changed)
        m_forms.RefreshList(alarmitem::Form);
}

// Brings a stored alarm in line with its variable: the missing mark, the formats of the two
// thresholds, and which of the two states is present. The result tells whether anything changed,
// so that callers can spare the list a refresh. HandleEntityChanged does the matching work for an
// alarm open in the form.
bool AlarmModule::FollowVariable(Entity& a) const
{
    bool changed = false;
    const std::string variableKey = ValueOf(a, alarmitem::Variable);
    const Entity* variable = FindVariable(variableKey);
    // An alarm that names no variable is not marked. The mark is for a reference that is set but
    // not found.
    changed |= MarkVariableMissing(nullptr, a, !variableKey.empty() && variable == nullptr);
    // A variable not known (not published yet, or one the project lacks)
    // says nothing of the alarm's kind: the state stays as it was read, to
    // be written back so, and its variant follows once the variable is
    // there.
    if (variable == nullptr)
        return changed;
    // The current minimum goes into the ranges because it bounds the maximum from below. A changed
    // minimum therefore needs this computed again.
    const ThresholdRanges ranges
        = RangesOf(variable->GetProperty("VariableFirstValue").GetValue(),
                   variable->GetProperty("VariableLastValue").GetValue(), ValueOf(a, alarmitem::ThresholdMin));
    auto min = a.FindProperty(alarmitem::ThresholdMin);
    auto max = a.FindProperty(alarmitem::ThresholdMax);
    if (min != a.end())
        changed |= min->SetFormatOverride(FormatRange(ranges.minLow, ranges.minHigh, std::string()));
    if (max != a.end())
        changed |= max->SetFormatOverride(FormatRange(ranges.maxLow, ranges.maxHigh, std::string()));
    const bool binary = IsBinaryVariable(*variable);
    // The stored edge comes back with its variant.
    changed |= a.SetPresent(alarmitem::StateBinary, binary, false);
    // The two states exclude each other: a binary variable shows StateBinary and hides
    // StateInteger, an integer one the reverse.
    changed |= a.SetPresent(alarmitem::StateInteger, !binary, false);
    return changed;
}

// Looks up by the variable's "VariableId", which is what an alarm refers to, not by its key in the
// book. The entity belongs to m_variables, so the pointer must not be kept beyond the next
// HandleVariableBook.
const Entity* AlarmModule::FindVariable(const std::string& key) const
{
    if (key.empty())
        return nullptr;
    auto found = m_variableIds.find(key);
    return found == m_variableIds.end() ? nullptr : found->second;
}

// The form may be null, for a stored alarm that is not on show. The result speaks of the entity
// alone, not of the form.
bool AlarmModule::MarkVariableMissing(FormIf* form, Entity& a, bool missing) const
{
    // A variable that is gone leaves the alarm invalid instead of watching
    // nothing; the reference stays for when the variable is back.
    if (missing) {
        const std::string note = MLString("NaloText.VariableMissing").ToString();
        if (form) {
            form->SetItemText(alarmitem::VariableMissing, note);
            form->SetItemPresent(alarmitem::VariableMissing, true);
        }
        return a.SetValue(alarmitem::VariableMissing, note);
    }
    if (form)
        form->SetItemPresent(alarmitem::VariableMissing, false);
    return a.SetPresent(alarmitem::VariableMissing, false, false);
}

void AlarmModule::HandleVariableBook(const Book* variables, int freeProcessVariables)
{
    // The filters limit what the user can choose, not what the module knows. With
    // freeProcessVariables 0 the third filter, an exclusion, drops variables whose bit is "0" and
    // leaves the binary ones on offer. An alarm that already uses an integer variable still finds
    // it, because m_variables takes the whole book.
    std::vector<Book::Filter> filters = {
        {false, "VariableAccess", {"R", "RW", "RA", "RWA", "RWL"}},
        // A variable without the system flag (a station's own) is no
        // system variable either.
        {false, "VariableSystem", {"0", ""}},
    };
    // An integer variable needs a free process variable for its condition.
    if (freeProcessVariables < 1)
        filters.push_back({true, "VariableBit", {"0"}});
    const Book::DisplayNames names = variables ? variables->GetDisplayNamesWhere(filters) : Book::DisplayNames();
    // The module's one form is its current one, also before it was shown.
    if (FormEntry* entry = m_forms.Find(alarmitem::Form)) {
        if (entry->window)
            entry->window->SetItemSelection(alarmitem::Variable, std::make_unique<FormIf::ChoiceMap>(names),
                                            std::string());
        if (entry->list)
            entry->list->SetColumnValueNames(alarmitem::Variable, names);
    }

    m_variables.Take(variables);
    // The map holds pointers into m_variables, so it is rebuilt right after the book is replaced
    // and before FollowVariable searches it. Should two variables share an id, the first one
    // stays.
    m_variableIds.clear();
    for (const auto& [variableKey, variable] : *m_variables)
        m_variableIds.emplace(variable->GetProperty("VariableId").GetValue(), variable);

    bool changed = false;
    FormEntry* current = m_forms.GetCurrent();
    const std::string open = current && current->editing ? m_forms.GetSelectedKey() : std::string();
    // The keys are collected first and converted after the loop, so no entries are handed to other
    // modules while the alarms are still being compared.
    std::vector<std::string> stale;
    for (auto& [key, stored] : m_alarms) {
        changed |= FollowVariable(*stored);
        // The alarm under edit still had its variable followed above, but it is not converted:
        // AcceptChanges does that when the edit ends.
        if (key == open)
            continue;
        // A variable whose path (or range) changed gives another condition:
        // the alarm's derived variable is rebuilt before anything is
        // uploaded.
        // An alarm left without its entries while its variable was gone
        // gets them when the variable is back.
        if (!variables)
            continue;
        // A trial run: the result is compared here and nothing is handed over, which is the part
        // of ApplyConversion in Convert.
        const AlarmConversion now = ConvertAlarm(*stored, *m_variables, m_templatesOption);
        if (m_skipped.count(key) != 0 && !now.LeftOut()) {
            stale.push_back(key);
            continue;
        }
        // An alarm without a derived process variable has no condition that a changed variable
        // path could make outdated.
        if (!now.processVariable)
            continue;
        const Entity* derived = m_variables->FindEntity(now.processVariableKey);
        auto sent = m_sentConditions.find(key);
        // What was handed over last is not asked for again, should the
        // variable module keep something else.
        if (derived && derived->GetProperty("VariableProcess").GetValue() != now.condition
            && (sent == m_sentConditions.end() || sent->second != now.condition))
            stale.push_back(key);
    }
    for (const std::string& key : stale)
        Convert(key);
    if (changed)
        m_forms.RefreshList(alarmitem::Form);
}

void AlarmModule::HandleProducts(std::unique_ptr<Book> products)
{
    // A null book leaves the module visible, since nothing is known of the products. A book that
    // is there but empty hides it.
    if (m_view)
        m_view->ShowModule(this, !products || !products->empty());
    if (products && !products->empty()) {
        const std::string netType = products->begin()->second->GetProperty("ProductNetType").GetValue();
        // The first product decides, and an empty type keeps the former value. HandleEntityChanged
        // compares it with "GSM" when it works out which cascade items to show.
        if (!netType.empty())
            m_netType = netType;
    }
}

// ---------------------------------------------------------------- the form

void AlarmModule::ApplyPresence(FormIf* form, Entity& a, const ItemPresence& presence)
{
    for (const auto& [id, present] : presence) {
        if (form)
            form->SetItemPresent(id, present);
        // The form and the entity get the same presence, or what is shown and what is stored would
        // part. With true, an item that comes back starts from its default; FollowVariable passes
        // false to get the stored value back.
        a.SetPresent(id, present, true);
    }
}

// Offers the alarms whose trigger is "Cascade", and three fixed entries. Take A1 with trigger
// "Cascade", A2 with "Error", and A3 being edited: the choices are A1 by its name, no cascade, A3
// itself under the text for "Self", and a new cascade. A2 is not offered, as its trigger is
// another one.
void AlarmModule::FillCascadeChoices(FormIf* form, const Entity& a)
{
    if (form == nullptr)
        return;
    const std::string own = ValueOf(a, alarmitem::Id);
    auto choices = std::make_unique<FormIf::ChoiceMap>();
    for (const auto& [key, other] : m_alarms) {
        if (ValueOf(*other, alarmitem::Id) != own && ValueOf(*other, alarmitem::Trigger) == "Cascade")
            (*choices)[key] = other->GetDisplayName();
    }
    const FormItem* item = a.GetFormDef() ? a.GetFormDef()->FindItem(alarmitem::CascadeAlarm) : nullptr;
    auto text = [&](const std::string& value) { return item ? item->GetDisplayText(value) : value; };
    (*choices)[alarmitem::NoCascade] = text(alarmitem::NoCascade);
    // An alarm without an id yet cannot be referred to, so it gets no entry for itself.
    if (!own.empty())
        (*choices)[own] = text("Self");
    (*choices)[alarmitem::NewCascade] = text(alarmitem::NewCascade);
    form->SetItemSelection(alarmitem::CascadeAlarm, std::move(choices), std::string());
}

// The form's counterpart of the formats set in FollowVariable. It has to run again when the
// minimum changes, because the ranges are worked out from the minimum the alarm holds at that
// moment.
void AlarmModule::SetThresholdRanges(FormIf* form, const Entity& a, const Entity& variable)
{
    const ThresholdRanges r
        = RangesOf(variable.GetProperty("VariableFirstValue").GetValue(),
                   variable.GetProperty("VariableLastValue").GetValue(), ValueOf(a, alarmitem::ThresholdMin));
    if (form) {
        form->SetItemRange(alarmitem::ThresholdMin, r.minLow, r.minHigh, std::string());
        form->SetItemRange(alarmitem::ThresholdMax, r.maxLow, r.maxHigh, std::string());
    }
    ShowValueRange(alarmitem::ThresholdMin, r.minLow, r.minHigh);
    ShowValueRange(alarmitem::ThresholdMax, r.minLow, r.minHigh);
}

// Keeps the items that depend on one another in step during an edit. A null item stands for the
// whole entity, and then nearly every section runs; otherwise those that depend on the changed
// item do. The sections change the form and the entity alike, and their order matters, since later
// ones read what earlier ones set. Entities of another form go straight to the base.
void AlarmModule::HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    FormEntry* entry = m_forms.Find(alarmitem::Form);
    if (!entity || !entry || !entity->IsOfForm(&entry->form)) {
        ProjectUser::HandleEntityChanged(std::move(entity), item);
        return;
    }
    FormIf* form = entry->window;
    Entity& a = *entity;
    const std::string changed = item ? item->GetBaseId() : std::string();
    const bool all = item == nullptr;

    if (all)
        FillCascadeChoices(form, a);
    if (all || changed == alarmitem::Destination) {
        const std::string destination = ValueOf(a, alarmitem::Destination);
        FillTransmissionSelection(entry, alarmitem::Transmission, destination);
        // Without a destination the transmission becomes absent and reads as empty from here on.
        // The message selection and the cascade section below then work with no transmission.
        ApplyPresence(form, a, {{alarmitem::Transmission, !destination.empty()}});
    }
    if (all || changed == alarmitem::Transmission || changed == alarmitem::Destination)
        FillMessageSelection(entry, alarmitem::MessageName, ValueOf(a, alarmitem::Transmission));
    if (changed == alarmitem::MessageName)
        UpdateMessagePreview(form, a, PreviewItems(), alarmitem::MessageMissing);
    if (all || changed == alarmitem::MessageName)
        CheckFingerprint(a, form);
    if (all || changed == alarmitem::Trigger) {
        // The form's item is made absent first and present again when the
        // trigger watches a variable; the alarm takes the outcome only (made
        // present again it would load the default over the chosen variable).
        const bool watches = VariableItemPresence(ValueOf(a, alarmitem::Trigger)).front().second;
        if (form) {
            form->SetItemPresent(alarmitem::Variable, false);
            if (watches)
                form->SetItemPresent(alarmitem::Variable, true);
        }
        a.SetPresent(alarmitem::Variable, watches, true);
    }
    if (all || changed == alarmitem::Variable) {
        const std::string variableKey = ValueOf(a, alarmitem::Variable);
        VariableDetails details;
        details.chosen = !variableKey.empty();
        details.error = ValueOf(a, alarmitem::Trigger) == "Error";
        if (!details.chosen) {
            ApplyPresence(form, a, VariableDetailPresence(details));
            // Without a variable the switch is hidden, so it is set to "TRUE" before it goes.
            // Otherwise an alarm switched off earlier could stay off with nothing on the form to
            // show it.
            if (form)
                form->SetItemText(alarmitem::Enabled, "TRUE");
            a.SetValue(alarmitem::Enabled, "TRUE");
            a.SetPresent(alarmitem::Enabled, false, false);
        } else {
            const Entity* variable = FindVariable(variableKey);
            if (variable) {
                details.binary = IsBinaryVariable(*variable);
                SetThresholdRanges(form, a, *variable);
                ApplyPresence(form, a, VariableDetailPresence(details));
            } else {
                // Whether the thresholds or which state belong to a variable
                // not known is not known either: they stay as the alarm
                // holds them.
                ApplyPresence(form, a, UnknownVariablePresence(details));
            }
        }
        MarkVariableMissing(form, a, details.chosen && FindVariable(variableKey) == nullptr);
    } else if (changed == alarmitem::ThresholdMin) {
        // The maximum may not fall below the new minimum.
        if (const Entity* variable = FindVariable(ValueOf(a, alarmitem::Variable)))
            SetThresholdRanges(form, a, *variable);
    }
    if (all || changed == alarmitem::CascadeAlarm || changed == alarmitem::CascadeConfirm
        || changed == alarmitem::Transmission) {
        // Gathered after the sections above, so a transmission or switch that they made absent
        // counts as empty or unchecked.
        CascadeSituation s;
        s.cascadeAlarm = ValueOf(a, alarmitem::CascadeAlarm);
        s.transmission = ValueOf(a, alarmitem::Transmission);
        s.confirm = IsCheckedTrue(a, alarmitem::CascadeConfirm);
        s.gsm = m_netType == "GSM";
        ApplyPresence(form, a, CascadePresence(s));
        const bool cascade = s.cascadeAlarm != alarmitem::NoCascade;
        if (cascade && s.confirm && IsConfirmableTransmission(s.transmission)) {
            // The alarm's own id goes in with the book, so that its stored copy can be told from
            // the other alarms. The form and the entity get the same number.
            const int id = NextConfirmationId(m_alarms, ValueOf(a, alarmitem::Id));
            if (form)
                form->SetItemInt(alarmitem::CascadeConfirmId, id);
            a.SetIntValue(alarmitem::CascadeConfirmId, id);
        }
        // With the switch as it is now, hidden or not.
        CheckFingerprint(a, form);
    }
    if (form)
        form->UpdateLayout();
    // Ownership goes to the base here, so the reference a must not be used after this call.
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

// ---------------------------------------------------------------- the end of an edit

int AlarmModule::AcceptChanges(bool accept)
{
    const int result = ProjectUser::AcceptChanges(accept);
    if (result != 0)
        return result;  // nothing was open, or the commit was refused and stays open
    FormEntry* entry = m_forms.Find(alarmitem::Form);
    // Read after the base has finished, so that it names the alarm as it now stands in the book.
    const std::string selected = entry ? entry->GetSelectedKey() : std::string();
    // With false the call only searches, so a key the book lacks gives the end and adds no alarm.
    auto it = selected.empty() ? m_alarms.end() : m_alarms.FindOrAdd(selected, false);
    std::string created;
    if (it != m_alarms.end()) {
        Entity& a = *it->second;
        if (ValueOf(a, alarmitem::CascadeAlarm) == alarmitem::NewCascade) {
            auto follower = std::make_unique<Entity>(m_alarms.GetFormDef());
            follower->SetValue(alarmitem::Trigger, "Cascade");
            follower->SetValue(alarmitem::Name, CascadeAlarmName(a.GetDisplayName(), NameMaxLength(m_alarms)));
            // The book takes over the follower and returns its key, which replaces the "new
            // cascade" choice. This has to come before Convert, or the entries would be built from
            // the placeholder instead of a real alarm.
            created = m_alarms.AddEntity(follower.release());
            if (!created.empty())
                a.SetValue(alarmitem::CascadeAlarm, created);
        }
        FollowVariable(a);
        // A cancelled edit changes nothing: an alarm that cannot be made
        // into its entries now (its variable not known) leaves those it has
        // as they are; the others are rebuilt as they were.
        if (accept || !ConvertAlarm(a, *m_variables, m_templatesOption).LeftOut())
            Convert(selected);
    }
    RefreshCascadeColumn();
    UpdateTasks();
    if (!created.empty()) {
        // The new alarm is selected first because the task edits whatever is selected.
        OnSelectionChanged(created);
        OnTask("EditAlarm", std::string());
    }
    return 0;
}

// The one place where an alarm's entries are handed over and both records are updated. An alarm
// that is left out for want of its variable goes into m_skipped; when HandleVariableBook finds
// that it can be converted again, it calls this and the key is removed. A key no longer in the
// book is ignored.
void AlarmModule::Convert(const std::string& key)
{
    const Entity* stored = m_alarms.FindEntity(key);
    if (stored == nullptr)
        return;
    const AlarmConversion conversion = ConvertAlarm(*stored, *m_variables, m_templatesOption);
    ApplyConversion(conversion, m_events, m_variableBook);
    if (conversion.processVariable)
        m_sentConditions[key] = conversion.condition;
    else
        m_sentConditions.erase(key);
    if (conversion.LeftOut())
        m_skipped.insert(key);
    else
        m_skipped.erase(key);
}

// An alarm stores its cascade as a key, and these names turn that key into text in the list's
// column.
Book::DisplayNames AlarmModule::CascadeNames() const
{
    // The alarms' names and the text of "no cascade", which names no alarm.
    Book::DisplayNames names = m_alarms.GetDisplayNames();
    const FormDef* form = m_alarms.GetFormDef();
    const FormItem* item = form ? form->FindItem(alarmitem::CascadeAlarm) : nullptr;
    names[alarmitem::NoCascade] = item ? item->GetDisplayText(alarmitem::NoCascade) : alarmitem::NoCascade;
    return names;
}

void AlarmModule::RefreshCascadeColumn()
{
    if (FormEntry* entry = m_forms.Find(alarmitem::Form); entry && entry->list)
        entry->list->SetColumnValueNames(alarmitem::CascadeAlarm, CascadeNames());
    m_forms.RefreshList(alarmitem::Form);
}

// ---------------------------------------------------------------- delete

void AlarmModule::DeleteAlarm()
{
    if (MessageBox("Alarm.DeleteItem", MsgBoxYesNo, MsgBoxYesResult) != MsgBoxYesResult)
        return;
    if (m_forms.Select(alarmitem::Form) != 0)
        return;
    const std::string key = m_forms.GetSelectedKey();
    const Entity* selected = key.empty() ? nullptr : m_alarms.FindEntity(key);
    if (selected == nullptr)
        return;
    // Copied because it is still needed for the comparison with the other alarms, and the entity
    // itself goes with DeleteSelected.
    const std::string id = ValueOf(*selected, alarmitem::Id);
    RemoveAlarmEntries(id, RemovalOrder::Delete, m_events, m_variableBook);
    m_sentConditions.erase(key);
    m_skipped.erase(key);
    std::vector<std::string> followers;
    for (auto& [otherKey, other] : m_alarms) {
        if (otherKey == key || ValueOf(*other, alarmitem::CascadeAlarm) != id)
            continue;
        other->SetValue(alarmitem::CascadeAlarm, std::string());
        other->SetPresent(alarmitem::CascadeConfirm, false, false);
        other->SetPresent(alarmitem::CascadeConfirmId, false, false);
        other->SetPresent(alarmitem::CascadeTimeout, false, false);
        // Noted for later: converting now would take place while the deleted alarm is still in the
        // book.
        followers.push_back(otherKey);
    }
    m_forms.DeleteSelected();
    // Their handlers named the deleted alarm on error: they are rebuilt
    // without it.
    for (const std::string& follower : followers)
        Convert(follower);
    if (!followers.empty())
        m_alarms.SetModified(true);
    RefreshCascadeColumn();
    Activate();
    UpdateTasks();
    // Comes last, so that the published alarms have the deletion and the cleared cascades in them.
    PublishBooks();
}

// ---------------------------------------------------------------- the alarm test

void AlarmModule::TestAlarm()
{
    const Entity* selected = nullptr;
    if (FormEntry* entry = m_forms.Find(alarmitem::Form)) {
        const std::string key = entry->GetSelectedKey();
        selected = key.empty() ? nullptr : m_alarms.FindEntity(key);
    }
    if (selected == nullptr || m_testRunning)
        return;
    // Who is going to get the message stands in the task pane's details
    // while the box asks.
    const std::string destination = ValueOf(*selected, alarmitem::Destination);
    const Entity* contact = destination.empty() ? nullptr : GetAddressBook().FindEntity(destination);
    // A destination the address book lacks is shown by its key, so the user still sees where the
    // message would go.
    const std::string recipient = contact ? contact->GetDisplayName() : destination;
    const std::string transmissionCode = ValueOf(*selected, alarmitem::Transmission);
    std::string detail = recipient;
    if (!transmissionCode.empty())
        detail += " (" + MLString("Transmission." + transmissionCode).ToString() + ")";
    if (m_taskWindow) {
        m_taskWindow->SetDetail("Name", MLString(std::string(), selected->GetDisplayName()), true);
        m_taskWindow->SetDetail("Help", MLString(std::string(), detail), true);
        m_taskWindow->UpdateLayout();
    }
    if (MessageBox("RunAlarmTest", kTestQuestionFlags, MsgBoxNoResult) != MsgBoxYesResult)
        return;
    const std::string handler = ValueOf(*selected, alarmitem::Id);
    // Begin comes before the flag is set. If it is refused, m_testRunning stays false, the task
    // remains available and a result meant for others is ignored.
    if (!Begin("Transaction.TestAlarm"))
        return;  // busy: the console shows the conflict
    // Set before DoOn, so that the result finds the flag in place however soon it comes.
    // UpdateTasks then disables the test until the flag is cleared.
    m_testRunning = true;
    UpdateTasks();
    m_console->DoOn(handler, std::string());
}

void AlarmModule::HandleDoneOn(const ErrorFrame& frame)
{
    // A result that arrives while no test of this module runs belongs to someone else and is
    // ignored.
    if (!m_testRunning)
        return;
    // Cleared before the message box opens. Should a failure be reported as well while the box is
    // up, HandleTransactionFailed finds no test running and shows no second box.
    m_testRunning = false;
    // The line is free before the result waits for the user.
    End();
    UpdateTasks();
    if (frame.ErrNo == 0)
        MessageBox("AlarmHandlerTestOK", MsgBoxIconWarning, MsgBoxOkResult);
    else
        MessageBox("AlarmHandlerTestFailed", kTestFailedFlags, MsgBoxOkResult);
}

// The other way a test can end, when the transaction breaks off without a result. It clears the
// same flag as HandleDoneOn, so whichever comes first reports the outcome.
void AlarmModule::HandleTransactionFailed(const MLString&, const ErrorFrame&)
{
    if (!m_testRunning)
        return;
    m_testRunning = false;
    End();  // the console has freed the line already
    UpdateTasks();
    MessageBox("AlarmHandlerTestFailed", kTestFailedFlags, MsgBoxOkResult);
}

void AlarmModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // Either kind of connection is enough for a test. The tasks are renewed at once, since
    // TestAlarm is the one that depends on this flag.
    m_connected = state.IsLocalConnected() || state.IsRemoteConnected();
    UpdateTasks();
}
