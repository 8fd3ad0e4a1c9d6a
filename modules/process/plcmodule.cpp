/*
 * Turns calls on the PLC module into messages and carries them out: the On... stubs and
 * RequestPublish post, and Dispatch unpacks each message and runs its handler. ReadModuleDef has
 * to come first, since it loads the definition library and binds the bus and station books to
 * their forms; HandleStartUI then fills the lists from that library. The task handlers switch
 * between the two forms, and UpdateTasks works out from forms and books which tasks are enabled.
 * Publish rebuilds the device map and the variable types from the stored books, not from what a
 * form shows.
 */
#include "modules/process/plcmodule.h"

#include <cctype>
#include <utility>

#include "core/messages.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/optionreader.h"

namespace {

using TaskCall = Call<PlcModule::IdTask, std::string, std::string>;
using ProductsCall = Call<PlcModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<PlcModule::IdSettingsChanged, Entity>;
using InvalidCountCall = Call<PlcModule::IdInvalidCount, FormIf*, int>;
using TypeFormCall = Call<PlcModule::IdTypeForm, const FormDef*>;
using RequestPublishCall = Call<PlcModule::IdRequestPublish>;

const char* const kBusForm = "Bus";
const char* const kPlcForm = "Plc";
const char* const kFirstBus = "Bus1";

// A station name holds at most this many characters (PlcName's MaxLength).
constexpr size_t kStationNameLength = 16;

// Reads the leading digits and stops at the first other character, so "2x" gives 2 and an empty
// text gives 0. The limit is tested before each digit: 999 may still grow to 9999, so the value
// cannot overflow.
int ParseCount(const std::string& text)
{
    int value = 0;
    size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000)
        value = value * 10 + (text[i++] - '0');
    return value;
}

// At most 18 digits pass, which fit a long long, so SameStationId can call std::stoll without an
// exception. A sign or a blank makes the text not decimal.
bool IsDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

PlcComPorts PlcComPortLabels(const Book& products)
{
    PlcComPorts ports;
    for (const auto& [key, product] : products) {
        const int count = ParseCount(product->GetProperty("ProductCOMPortCount").GetValue());
        // A copy, because the loop below cuts off one description per port.
        std::string desc = product->GetProperty("ProductInterfaceDesc").GetValue();
        ports.total += count;
        for (int i = 1; i <= count; ++i) {
            const std::string name = "COM" + std::to_string(i);
            std::string label;
            const size_t bar = desc.find('|');
            if (bar != std::string::npos) {
                label = name + " (" + desc.substr(0, bar) + ")";
                desc = desc.substr(bar + 1);
            } else {
                // Without a bar left, the rest of the text belongs to the last port. With two
                // ports, "A|B" gives "COM1 (A)" and "COM2 (B)", while "A" alone gives "COM1" and
                // "COM2 (A)".
                label = i == count ? name + " (" + desc + ")" : name;
            }
            ports.labels.emplace(name, label);  // a name already there keeps its first label
        }
    }
    return ports;
}

// Works from the facts alone, without touching a window. An open station edit leaves Accept and
// Discard as the only station tasks, and on the bus form all station tasks are off. The last two
// entries follow the bus form's completeness whichever form is shown. DeletePlc needs several
// stations, so the last one cannot be deleted by this task.
std::vector<std::pair<std::string, bool>> PlcTaskStates(const PlcTaskFacts& f)
{
    const bool idle = !f.editing && f.onStations;
    return {
        {"Accept", f.editing && f.onStations},
        {"Discard", f.editing && f.onStations},
        {"NewPlc", f.multiBus && idle},
        {"DuplicatePlc", f.multiBus && idle && f.selected},
        {"EditPlc", idle && f.selected},
        {"DeletePlc", idle && f.selected && f.several},
        {"Plc", f.busComplete},
        {"Bus1", f.busComplete},
    };
}

// Numbers are compared by value, so "07" and "7" are one address; anything else must match as
// text. AcceptChanges refuses a second station of the same address on one bus by this test.
bool SameStationId(const std::string& first, const std::string& second)
{
    if (IsDecimal(first) && IsDecimal(second))
        return std::stoll(first) == std::stoll(second);
    return first == second;
}

std::string DefaultStationName(const std::string& product, const std::string& key)
{
    if (product.empty())
        return key;
    return product.substr(0, kStationNameLength);
}

// Buses of one family may share a protocol and differ in their baud rates. The first match stands
// if the stored rate is empty or in its list; otherwise the family is searched for a bus of that
// protocol that has the rate. If none has it, the first match is still returned, so an unlisted
// rate does not make the bus unknown.
const PlcBusDef* FindStoredBus(const PlcDefinitionLib& library, const std::string& family, const std::string& protocol,
                               const std::string& baudRate, const PlcManufacturerDef*& manufacturer)
{
    const PlcBusDef* first = library.FindBusByType(family, protocol, manufacturer);
    if (first == nullptr || baudRate.empty() || ListContains(first->Baudrates, baudRate))
        return first;
    for (const PlcManufacturerDef& m : library.GetManufacturers()) {
        if (m.Name != family)
            continue;
        for (const PlcBusDef& bus : m.Buses)
            if (bus.Type == protocol && ListContains(bus.Baudrates, baudRate)) {
                // Set together with the result, so that the caller gets the manufacturer that
                // holds the returned bus.
                manufacturer = &m;
                return &bus;
            }
    }
    return first;
}

// ---------------------------------------------------------------- module

PlcModule::PlcModule() : VariableTypeLib("PlcVar_"), m_busBook("BusBook", "Bus", 0), m_plcBook("PlcBook", "Device_", 0)
{
    // The ids "Bus1" and "Plc" also appear in PlcTaskStates, which decides when they are enabled;
    // a renamed task has to change in both places.
    AddTaskRoutes({
        {"Bus1", [this](const std::string&) { EditBus(); }},
        {"Plc", [this](const std::string&) { ShowStations(); }},
        {"EditStations", [this](const std::string&) { ShowStations(); }},
        {"NewPlc", [this](const std::string&) { NewEntity(kPlcForm); }},
        {"DuplicatePlc", [this](const std::string&) { DuplicateEntity(kPlcForm); }},
        {"EditPlc", [this](const std::string&) { EditEntity(kPlcForm); }},
        {"DeletePlc", [this](const std::string&) { DeleteStation(); }},
    });
}

PlcModule::~PlcModule() = default;

// ---------------------------------------------------------------- stubs

int PlcModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
int PlcModule::OnInvalidCountChanged(FormIf* form, int count) { return InvalidCountCall::Post(this, form, count); }
int PlcModule::OnProducts(Book* products, std::string pnpText)
{
    // The raw pointer gets its owner here and travels in the message; HandleProducts takes it over
    // from there.
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int PlcModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }
int PlcModule::SetTypeForm(const FormDef* form) { return TypeFormCall::Post(this, form); }
int PlcModule::RequestPublish() { return RequestPublishCall::Post(this); }

int PlcModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TaskCall::Id:
        return TaskCall::Unpack(msg, [&](const std::string& taskId, const std::string& parameter) {
            RouteTask(taskId, parameter);
            return 0;
        });
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string&) {
            HandleProducts(std::move(products));
            return 0;
        });
    case SettingsChangedCall::Id:
        return 0;  // the entity goes with the message
    case InvalidCountCall::Id:
        return InvalidCountCall::Forward(msg, this, &PlcModule::HandleInvalidCount);
    case TypeFormCall::Id:
        return TypeFormCall::Unpack(msg, [&](const FormDef* form) {
            // Without a form the local book keeps the one it has. BuildPlcVariableTypes makes its
            // entities with this form.
            if (form)
                m_localBook.SetFormDef(*form);
            return 0;
        });
    case RequestPublishCall::Id:
        // Everything is rebuilt from the books as they stand when the message is handled, so a
        // repeated request does no more than repeat the work.
        return Publish();
    default:
        return ProjectUser::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition and start

int PlcModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    xmltag* element = reader.GetCursor();
    if (element == nullptr)
        return 0;
    // Read before the library, whose file name is among these options. The two tags decide which
    // elements ReadExternal takes for buses and stations and which ones WriteExternal writes.
    OptionReader(element->FindChild("Options"), "PlcModule")
        .Text("PlcDefinitionFile", m_definitionFile)
        .Text("Root", m_root)
        .Text("LinkPath", m_linkPath)
        .Text("BusTag", m_busTag)
        .Text("PlcTag", m_plcTag);
    // A file that cannot be read leaves the library empty: no PLC system
    // is offered, and every lookup finds nothing.
    m_library.Read(m_definitionFile);
    ReadFormsAndTasks(reader);
    m_forms.BindBook(kBusForm, &m_busBook);
    // The bus form edits the single entity "Bus1", so there is nothing to choose from a list.
    if (FormEntry* bus = m_forms.Find(kBusForm))
        bus->listLess = true;
    m_forms.BindBook(kPlcForm, &m_plcBook);
    return 0;
}

int PlcModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    ResolveUsers(*this);
    // Added before the form is selected, so that EnsureFirstBus finds a filled book and merely
    // sets the selection that BeginEdit then works on.
    m_busBook.AddEntity(new Entity(kFirstBus, m_busBook.GetFormDef()));
    m_forms.Select(kBusForm);
    EnsureFirstBus();
    m_forms.BeginEdit();
    if (FormIf* bus = m_forms.GetForm(kBusForm)) {
        PlcTextList families;
        m_library.GetManufacturerNames(families);
        bus->SetItemList("BusFamily", std::make_unique<PlcTextList>(families), "");
        bus->SetItemList("BusPort", std::make_unique<PlcTextList>(PlcTextList{"COM1", "COM2"}), "");
    }
    // A station address out of its bus's range is only "not of the
    // expected format" on its Validate line: the Details name the range.
    for (const FormItem& item : *m_plcBook.GetFormDef()) {
        // A Format of "2-126" has its dash at 1 and gives the range "2" to "126". A Format without
        // a dash, or with one at the very start, names no range here.
        const size_t dash = item.Format.find('-');
        if (item.GetBaseId() == "PlcStationId" && dash != std::string::npos && dash > 0)
            ShowValueRange(item.Id, item.Format.substr(0, dash), item.Format.substr(dash + 1));
    }
    if (FormEntry* stations = m_forms.Find(kPlcForm); stations && stations->list) {
        PlcTextMap cpus;
        m_library.GetAllDeviceTypeNames(cpus);
        stations->list->SetColumnValueNames("PlcCpu", cpus);
    }
    UpdateTasks();
    return r;
}

// ---------------------------------------------------------------- products

void PlcModule::HandleProducts(std::unique_ptr<Book> products)
{
    // Null and empty differ: an empty book passes false to ShowModule, whereas null passes true
    // and then leaves the ports as they were.
    if (m_view)
        m_view->ShowModule(this, !products || !products->empty());
    if (!products)
        return;
    const PlcComPorts ports = PlcComPortLabels(*products);
    FormIf* bus = m_forms.GetForm(kBusForm);
    // If no product has a port, the bus form keeps the COM1 and COM2 choices from HandleStartUI.
    if (bus == nullptr || ports.labels.empty())
        return;
    // An open station edit keeps its form; the bus form takes the ports all
    // the same.
    if (!(m_forms.GetCurrentFormId() == kPlcForm && m_forms.IsEditing()))
        m_forms.Select(kBusForm);
    bus->SetItemSelection("BusPort", std::make_unique<FormIf::ChoiceMap>(ports.labels),
                          ports.total == 1 ? "COM1" : "COM2");
    bus->NotifyChange("BusPort");
}

// ---------------------------------------------------------------- tasks

void PlcModule::EditBus()
{
    // Comes before the form is switched, so that an open edit is settled first; if the user
    // cancels, the current form stays.
    if (!AcceptChangesOrCancel())
        return;
    m_forms.Select(kBusForm);
    m_forms.SetSelectedKey(kFirstBus, true);
    m_forms.BeginEdit();
    HandleActivate();
    UpdateTasks();
}

void PlcModule::ShowStations()
{
    // LeaveBusForm returns false when the user declines to change a bus that has stations, and the
    // bus form then stays. Otherwise it has already committed the bus and replaced its stations,
    // so the list selected next shows the new state.
    if (m_forms.GetCurrentFormId() == kBusForm && !LeaveBusForm())
        return;
    m_forms.Select(kPlcForm);
    HandleActivate();
}

void PlcModule::DeleteStation()
{
    // text key: MsgBox.Plc.DeleteItem.Text
    if (MessageBox(std::string(kPlcForm) + ".DeleteItem", FlagsYesNo, AnswerYes) != AnswerYes)
        return;
    m_forms.Select(kPlcForm);
    // Asked for only after the station form is selected, since the selection belongs to the
    // current form.
    const std::string key = m_forms.GetSelectedKey();
    if (key.empty())
        return;
    // The box promises that the station's variables go with it; the
    // deletion then publishes the stations left.
    for (VariableTypeLibUserIf* user : m_typeUsers)
        user->RemoveDeviceVariables(key);
    // Otherwise a later station with this key would be written under the old one's name and with
    // its kept attributes.
    ForgetStation(key);
    DeleteEntity(kPlcForm, false);
}

int PlcModule::UpdateTasks()
{
    PlcTaskFacts facts;
    facts.editing = m_forms.IsEditing();
    facts.onStations = m_forms.GetCurrentFormId() == kPlcForm;
    // An inactive module counts as having no selection, which turns off the tasks that need a
    // station.
    facts.selected = m_active && !m_forms.GetSelectedKey().empty();
    facts.several = m_plcBook.size() > 1;
    // Only the first bus in the book is asked. With a BusMaxStations of 1, NewPlc and DuplicatePlc
    // stay off.
    facts.multiBus = !m_busBook.empty() && m_busBook.begin()->second->GetProperty("BusMaxStations").GetInt() > 1;
    facts.busComplete = m_busComplete;
    // The same state goes to the forms, the list tasks, the task window and the menu, so that they
    // cannot disagree; the last two may not exist.
    for (const auto& [task, enable] : PlcTaskStates(facts)) {
        m_forms.EnableForm(task, enable);
        if (m_taskWindow)
            m_taskWindow->EnableTask(task, enable);
        m_forms.EnableListTask(task, enable);
        if (m_view)
            m_view->EnableMenuTask(task, enable);
    }
    return ProjectUser::UpdateTasks();
}

// ---------------------------------------------------------------- publication

int PlcModule::Publish()
{
    BuildDeviceMap(m_plcBook, false);
    BuildPlcVariableTypes();
    // The types are made anew for every publication: the last user takes
    // them over instead of a copy.
    VariableTypeLib::Publish(true);
    return 0;
}

void PlcModule::BuildPlcVariableTypes()
{
    // Cleared before the check for buses, so a project without any publishes no types instead of
    // the previous ones.
    m_localBook.Clear();
    if (m_busBook.empty())
        return;
    // The types of every station go into the book in one step.
    std::vector<std::unique_ptr<Entity>> made;
    for (const auto& [key, station] : m_plcBook) {
        const std::string& busKey = station->GetProperty("PlcBus").GetValue();
        // The family comes from the stored bus, never from the form: an
        // uncommitted edit must not change what is published.
        const Entity* bus = m_busBook.FindEntity(busKey);
        // A station whose bus is not in the book gets no types, as its family is unknown.
        if (bus == nullptr)
            continue;
        const std::string& cpu = station->GetProperty("PlcCpu").GetValue();
        // The protocol is the station's own copy, set when it was read or created, while the
        // family is looked up through its bus. If the library does not know the device type, the
        // station is left out.
        const PlcDeviceTypeDef* type = m_library.FindDeviceType(bus->GetProperty("BusFamily").GetValue(),
                                                                station->GetProperty("PlcBusProtocol").GetValue(), cpu);
        if (type)
            type->MakeVariableTypeEntities(key, cpu, m_linkPath + "/" + busKey, m_localBook.GetFormDef(), made,
                                           StationName(key));
    }
    // Runs even if no station yielded a type; the book then stays empty.
    m_localBook.AddEntities(std::move(made));
}
