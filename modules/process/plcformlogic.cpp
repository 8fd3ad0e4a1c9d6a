// The PLC module's form logic: the bus form follows the chosen PLC system
// and bus, the station form follows its bus, and leaving the bus form
// checks a changed bus against the stations defined for it.
#include <memory>
#include <string>

#include "framework/entity.h"
#include "framework/formitem.h"
#include "framework/msgboxflags.h"
#include "modules/process/plcmodule.h"

namespace {

const char* const kBusForm = "Bus";
const char* const kPlcForm = "Plc";
const char* const kFirstBus = "Bus1";

// "BusChangedForExistingPlc": warning, OK and Cancel, always shown.
constexpr unsigned kBusChangedFlags = MsgBoxNoChoice | MsgBoxIconWarning | MsgBoxOkCancel;
// "PlcStationIdDoublette": warning, OK, always shown.
constexpr unsigned kDoubletteFlags = MsgBoxNoChoice | MsgBoxIconWarning | MsgBoxOk;

const std::string& ValueOf(const Entity& entity, const std::string& id) { return entity.GetProperty(id).GetValue(); }

// Whether the bus the form shows differs from the stored one in more than
// the form's own filling: an item the stored bus lacks (its attribute was
// not in the file) that the form shows at the item's Default is what the
// form made present, not an edit, and storing it would add attributes to a
// project the user merely looked at.
bool BusDiffers(const Entity& stored, const Entity& shown)
{
    for (const Property& property : shown) {
        const FormItem* item = property.GetFormItem();
        // Buttons and pictures hold no value of the bus (the form window
        // gives a button its caption).
        if (item == nullptr || item->Type == FormItem::TypeButtons || item->Type == FormItem::TypeShape)
            continue;
        const auto found = stored.FindProperty(item->Id);
        const Property* theirs = found == stored.end() ? nullptr : &*found;
        const bool lacked = theirs == nullptr || !theirs->IsPresent();
        if (!lacked && property.IsPresent() && property.GetValue() == theirs->GetValue())
            continue;
        if (lacked && (!property.IsPresent() || property.GetValue() == item->GetDefault()))
            continue;
        if (!lacked && !property.IsPresent() && theirs->GetValue().empty())
            continue;
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- reports

void PlcModule::HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    if (entity && entity->IsOfForm(m_busBook.GetFormDef()))
        BusFormReport(*entity, item);
    else if (entity && entity->IsOfForm(m_plcBook.GetFormDef()))
        StationFormReport(*entity, item);
    ProjectUser::HandleEntityChanged(std::move(entity), item);
}

void PlcModule::BusFormReport(const Entity& entity, const FormItem* item)
{
    m_busEdited = true;
    FormIf* form = m_forms.GetForm(kBusForm);
    const std::string changed = item ? item->Id : std::string();
    const PlcManufacturerDef* manufacturer = m_library.FindManufacturer(ValueOf(entity, "BusFamily"));
    if (item == nullptr || changed == "BusFamily") {
        PlcTextList names;
        std::string single;
        PlcManufacturerDef::GetBusNames(manufacturer, names, single);
        m_familyHasBuses = !names.empty();
        if (form) {
            form->SetItemPresent("BusProduct", m_familyHasBuses);
            form->SetItemList("BusProduct", std::make_unique<PlcTextList>(names), single);
            form->NotifyChange("BusProduct");
        }
        UpdateBusComplete();
    }
    if (changed == "BusProduct") {
        m_productChanged = true;
        const PlcBusDef* bus = PlcManufacturerDef::FindBusByName(manufacturer, ValueOf(entity, "BusProduct"));
        if (form) {
            form->SetItemText("BusProtocol", bus ? bus->Type : std::string());
            form->SetItemInt("BusMaxStations", bus ? bus->MaxStations : 0);
            std::string baudRate;
            const PlcTextList rates = PlcBusDef::GetBaudRates(bus, baudRate);
            form->SetItemList("BusBaudrate", std::make_unique<PlcTextList>(rates), baudRate);
            const FormDef* definition = m_busBook.GetFormDef();
            for (const FormGroup& group : definition->GetGroups()) {
                if (group.Id == "Bus" || group.Id == "BusButtons")
                    continue;
                for (const FormItem& groupItem : group.Items)
                    form->SetItemPresent(groupItem.Id, bus && ListContains(bus->ExtraBusItems, groupItem.Id));
            }
        }
    }
    if (form)
        form->UpdateLayout();
}

void PlcModule::StationFormReport(const Entity& entity, const FormItem* item)
{
    FormIf* form = m_forms.GetForm(kPlcForm);
    if (form == nullptr)
        return;
    const Entity* busEntity = m_busBook.FindEntity(ValueOf(entity, "PlcBus"));
    if ((item == nullptr || item->Id == "PlcBus") && busEntity) {
        const PlcBusDef* bus = PlcManufacturerDef::FindBusByName(
            m_library.FindManufacturer(ValueOf(*busEntity, "BusFamily")), ValueOf(*busEntity, "BusProduct"));
        form->SetItemText("PlcBusProtocol", bus ? bus->Type : std::string());
        PlcTextMap choices;
        const bool hasCpu = PlcBusDef::GetDeviceTypeChoices(bus, choices);
        form->SetItemSelection("PlcCpu", std::make_unique<FormIf::ChoiceMap>(choices), "");
        form->ShowItem("PlcCpu", hasCpu);
        for (const FormItem& stationItem : *m_plcBook.GetFormDef())
            if (stationItem.Dynamic)
                form->SetItemPresent(stationItem.Id, bus && ListContains(bus->ExtraPlcItems, stationItem.Id));
    }
    form->UpdateLayout();
}

void PlcModule::HandleInvalidCount(FormIf* form, int count)
{
    HandleFormInvalidCount(form, count);
    if (form == nullptr || form != m_forms.GetForm(kBusForm))
        return;
    m_busInvalidCount = count;
    UpdateBusComplete();
}

void PlcModule::UpdateBusComplete()
{
    m_busComplete = m_busInvalidCount == 0 && m_familyHasBuses;
    if (FormIf* form = m_forms.GetForm(kBusForm)) {
        form->SetItemPresent("BusButton", m_busComplete);
        form->UpdateLayout();
    }
    UpdateTasks();
}

// ---------------------------------------------------------------- leaving the bus form

bool PlcModule::EnsureFirstBus()
{
    bool added = false;
    if (m_busBook.empty()) {
        m_busBook.AddEntity(new Entity(kFirstBus, m_busBook.GetFormDef()));
        added = true;
    }
    if (m_forms.GetCurrentFormId() == kBusForm)
        m_forms.SetSelectedKey(kFirstBus, true);
    return added;
}

Entity PlcModule::ShownBus()
{
    Entity shown(m_busBook.GetFormDef());
    if (FormIf* form = m_forms.GetForm(kBusForm))
        form->GetEntity(shown);
    else if (const Entity* stored = m_busBook.FindEntity(kFirstBus))
        shown = Entity(*stored, m_busBook.GetFormDef());
    if (shown.GetKeyProperty().GetValue().empty())
        shown.GetKeyProperty().SetValue(kFirstBus);
    return shown;
}

std::vector<std::string> PlcModule::StationsOf(const std::string& busKey) const
{
    std::vector<std::string> keys;
    for (const auto& [key, station] : m_plcBook)
        if (busKey.empty() || ValueOf(*station, "PlcBus") == busKey)
            keys.push_back(key);
    return keys;
}

bool PlcModule::ConfirmBusChange()
{
    EnsureFirstBus();
    const Entity shown = ShownBus();
    const std::string key = shown.GetKeyProperty().GetValue();
    const Entity* stored = m_busBook.FindEntity(key);
    const bool changed = stored == nullptr || ValueOf(*stored, "BusProduct") != ValueOf(shown, "BusProduct");
    bool cancelled = false;
    // One question for all stations of the bus: they go together.
    if (changed && !StationsOf(stored ? key : std::string()).empty())
        cancelled = MessageBox("BusChangedForExistingPlc", kBusChangedFlags, MsgBoxCancelResult) != MsgBoxOkResult;
    if (cancelled) {
        if (FormIf* form = m_forms.GetForm(kBusForm)) {
            if (!m_confirmedFamily.empty() && m_confirmedFamily != ValueOf(shown, "BusFamily"))
                form->SetItemText("BusFamily", m_confirmedFamily);
            if (!m_confirmedProduct.empty() && m_confirmedProduct != ValueOf(shown, "BusProduct"))
                form->SetItemText("BusProduct", m_confirmedProduct);
        }
        return true;
    }
    m_confirmedFamily = ValueOf(shown, "BusFamily");
    m_confirmedProduct = ValueOf(shown, "BusProduct");
    return false;
}

void PlcModule::RemoveStation(const std::string& key)
{
    // The station's variables go with it.
    for (VariableTypeLibUserIf* user : m_typeUsers)
        user->RemoveDeviceVariables(key);
    ForgetStation(key);
    m_forms.DeleteEntity(kPlcForm, key);
}

void PlcModule::RemoveStationsOfChangedBus()
{
    EnsureFirstBus();
    const Entity shown = ShownBus();
    const std::string key = shown.GetKeyProperty().GetValue();
    const Entity* stored = m_busBook.FindEntity(key);
    const bool changed = stored == nullptr || ValueOf(*stored, "BusProduct") != ValueOf(shown, "BusProduct");
    if (!changed)
        return;
    for (const std::string& station : StationsOf(stored ? key : std::string()))
        RemoveStation(station);
}

void PlcModule::AddDefaultStations()
{
    bool added = false;
    const FormDef* form = m_plcBook.GetFormDef();
    for (const auto& [busKey, bus] : m_busBook) {
        if (!StationsOf(busKey).empty())
            continue;
        auto station = std::make_unique<Entity>(m_plcBook.NewKey(), form);
        const std::string key = station->GetKeyProperty().GetValue();
        station->SetValue("PlcName", DefaultStationName(ValueOf(*bus, "BusProduct"), key));
        station->SetValue("PlcBusProtocol", ValueOf(*bus, "BusProtocol"));
        station->SetValue("PlcBus", busKey);
        const PlcManufacturerDef* manufacturer = nullptr;
        const PlcBusDef* definition = FindStoredBus(m_library, ValueOf(*bus, "BusFamily"), ValueOf(*bus, "BusProtocol"),
                                                    ValueOf(*bus, "BusBaudrate"), manufacturer);
        for (const FormItem& item : *form)
            if (item.Dynamic)
                station->SetPresent(item.Id, definition && ListContains(definition->ExtraPlcItems, item.Id), false);
        if (!m_plcBook.AddEntity(station.release()).empty())
            added = true;
    }
    if (added) {
        m_forms.RefreshList(kPlcForm);
        RequestPublish();
    }
}

// ---------------------------------------------------------------- deactivation and commits

bool PlcModule::BusFormHoldsABus()
{
    if (m_busBook.FindEntity(kFirstBus) != nullptr)
        return true;
    return !ValueOf(ShownBus(), "BusFamily").empty();
}

bool PlcModule::LeaveBusForm()
{
    if (!BusFormHoldsABus()) {
        // The form shows a fresh bus (the project's buses have other names,
        // or none this program knows) and the user chose no PLC system on
        // it: there is nothing to check, replace or store, and the
        // project's buses and stations stay as they were read.
        m_productChanged = false;
        m_busEdited = false;
        return true;
    }
    if (ConfirmBusChange())
        return false;
    RemoveStationsOfChangedBus();
    AcceptChanges(true);
    AddDefaultStations();
    return true;
}

void PlcModule::HandleDeactivate()
{
    if (m_forms.GetCurrentFormId() != kBusForm) {
        ProjectUser::HandleDeactivate();
        return;
    }
    m_active = false;
    UpdateTasks();
    const bool left = LeaveBusForm();
    if (m_view)
        m_view->ActivateModule(left ? nullptr : this);
}

int PlcModule::AcceptChanges(bool accept)
{
    const std::string current = m_forms.GetCurrentFormId();
    if (current == kBusForm) {
        if (!m_productChanged && !m_busEdited)
            return 1;
        if (!BusFormHoldsABus()) {
            m_productChanged = false;
            m_busEdited = false;
            return 0;
        }
        EnsureFirstBus();
        if (m_busEdited) {
            // Every report of the bus form counts as an edit, also those that
            // follow the module's own filling of the form; only a bus that
            // differs from the stored one is committed.
            const Entity* stored = m_busBook.FindEntity(kFirstBus);
            if (stored == nullptr || BusDiffers(*stored, ShownBus())) {
                // The bus form always edits "Bus1"; a book read with other
                // buses only gets it now.
                if (stored == nullptr)
                    m_busBook.AddEntity(new Entity(kFirstBus, m_busBook.GetFormDef()));
                // The bus form has no Discard: whatever was asked, it commits.
                if (m_forms.CommitCurrent(true) == Forms::CommitDone)
                    RequestPublish();
            }
        }
        m_productChanged = false;
        m_busEdited = false;
        return 0;
    }
    if (current != kPlcForm || !m_forms.IsEditing())
        return 1;
    if (accept) {
        Entity edited(m_plcBook.GetFormDef());
        if (FormIf* form = m_forms.GetForm(kPlcForm))
            form->GetEntity(edited);
        const std::string key = edited.GetKeyProperty().GetValue();
        const std::string& address = ValueOf(edited, "PlcStationId");
        for (const auto& [otherKey, station] : m_plcBook) {
            if (otherKey == key || address.empty() || ValueOf(*station, "PlcBus") != ValueOf(edited, "PlcBus"))
                continue;
            if (SameStationId(ValueOf(*station, "PlcStationId"), address)) {
                MessageBox("PlcStationIdDoublette", kDoubletteFlags, MsgBoxOkResult);
                return 2;  // the edit stays open; nothing is committed
            }
        }
    }
    const int result = ProjectUser::AcceptChanges(accept);
    if (result == 0)
        RequestPublish();
    return result;
}
