// The PLC module's share of the project: the External section with one
// element per bus, one element per station inside it and the station's
// variables (written and read by the variable module) inside that.
#include <memory>
#include <set>
#include <string>

#include "core/xml.h"
#include "framework/entity.h"
#include "framework/modulemanager.h"
#include "framework/zuxmlproject.h"
#include "modules/process/plcmodule.h"

namespace {

const char* const kBusForm = "Bus";
const char* const kPlcForm = "Plc";
const char* const kFirstBus = "Bus1";

// The attribute of that name on the element, or null.
const xmltag* AttributeOf(const xmltag* element, const std::string& name)
{
    if (name.empty())
        return nullptr;
    const xmltag* attribute = element->FindChild(name);
    return attribute && attribute->GetKind() == xmltag_def::KindAttr ? attribute : nullptr;
}

// The Path of the form's item, or the fallback when the form lacks it.
std::string PathOf(const FormDef* form, const std::string& id, const std::string& fallback)
{
    const FormItem* item = form ? form->FindItem(id) : nullptr;
    return item ? item->Path : fallback;
}

std::string AttributeText(const xmltag* element, const std::string& name)
{
    const xmltag* attribute = AttributeOf(element, name);
    return attribute ? attribute->text : std::string();
}

}  // namespace

void PlcModule::WriteAttributes(xmlostream& out, const Entity& entity) const
{
    std::set<std::string> written;  // items sharing a Path write it once
    for (const Property& property : entity) {
        const FormItem* item = property.GetFormItem();
        if (item == nullptr || item->Path.empty() || !property.IsPresent())
            continue;
        const std::string& value = property.GetValue();
        if (value.empty() || value == item->ZuXMLDefault || !written.insert(item->Path).second)
            continue;
        out << XmlAttr(item->Path) << value;
    }
}

void PlcModule::WriteExternal(ZuXMLProject& project)
{
    // The section's content is replaced where it stands: removing the
    // element first would move it to the end of the document at every
    // write, and an untouched project would count as changed.
    // The books are written whatever the bus form's state: a form that is
    // still being checked must not cost the project its stations.
    xmlostream out("\n", " ");
    try {
        for (const auto& [busKey, bus] : m_busBook) {
            out << XmlHead(m_busTag);
            WriteAttributes(out, *bus);
            for (const auto& [key, station] : m_plcBook) {
                if (station->GetProperty("PlcBus").GetValue() != busKey)
                    continue;
                out << XmlHead(m_plcTag);
                WriteAttributes(out, *station);
                WriteDeviceVariables(key, out);
                out << XmlFoot();
            }
            out << XmlFoot();
        }
        project.SetElementContent(m_root, out.GetText(false));
    } catch (const xmlexception& e) {
        NaloModuleManager::Log(std::string("PLC module: the External section could not be written: ") + e.what());
    }
}

std::unique_ptr<Entity> PlcModule::ReadEntity(const xmltag* element, const std::string& key, const Book& book,
                                              const PlcTextList& extraItems) const
{
    auto entity = std::make_unique<Entity>(key, book.GetFormDef());
    for (const FormItem& item : *book.GetFormDef()) {
        const xmltag* attribute = AttributeOf(element, item.Path);
        if (attribute && (!item.Dynamic || ListContains(extraItems, item.Id)))
            entity->SetValue(item.Id, attribute->text);
        else
            entity->SetPresent(item.Id, false, false);
    }
    return entity;
}

void PlcModule::ReadExternal(const ZuXMLProject& project)
{
    xmlistream section;
    project.CopyElementContent(m_root, section);
    m_plcBook.Clear();
    m_busBook.Clear();
    const FormDef* busForm = m_busBook.GetFormDef();
    const FormDef* plcForm = m_plcBook.GetFormDef();
    const std::string busIdPath = PathOf(busForm, "BusId", "Name");
    const std::string protocolPath = PathOf(busForm, "BusProtocol", "protocol");
    const std::string familyPath = PathOf(busForm, "BusFamily", "family");
    const std::string baudPath = PathOf(busForm, "BusBaudrate", "baud");
    const std::string plcIdPath = PathOf(plcForm, "PlcId", "Name");
    FormIf* busWindow = m_forms.GetForm(kBusForm);

    int n = 1;
    for (const xmltag* child : section.GetRoot()->Children()) {
        const std::string defaultKey = "Bus" + std::to_string(n++);
        if (child->GetKind() != xmltag_def::KindElem || child->markup || child->GetName() != m_busTag)
            continue;
        const xmltag* named = AttributeOf(child, busIdPath);
        const std::string busKey = named ? named->text : defaultKey;
        const std::string family = AttributeText(child, familyPath);
        const std::string protocol = AttributeText(child, protocolPath);
        const PlcManufacturerDef* manufacturer = nullptr;
        const PlcBusDef* bus = FindStoredBus(m_library, family, protocol, AttributeText(child, baudPath), manufacturer);
        if (bus == nullptr) {
            if (!family.empty() || !protocol.empty())
                NaloModuleManager::Log("PLC module: the bus " + busKey + " of \"" + family + "\", \"" + protocol
                                       + "\" is not known; it is left out with its stations");
            continue;
        }
        std::unique_ptr<Entity> entity = ReadEntity(child, busKey, m_busBook, bus->ExtraBusItems);
        entity->SetValue("BusFamily", manufacturer->Name);
        entity->SetValue("BusProduct", bus->Name);
        entity->SetIntValue("BusMaxStations", bus->MaxStations);
        entity->SetPresent("BusButton", m_busComplete, false);
        m_familyHasBuses = !manufacturer->Name.empty();
        m_busBook.AddEntity(entity.release());
        if (busWindow) {
            PlcTextList names;
            std::string single;
            PlcManufacturerDef::GetBusNames(manufacturer, names, single);
            busWindow->SetItemList("BusProduct", std::make_unique<PlcTextList>(names), single);
            busWindow->SetItemPresent("BusProduct", !names.empty());
        }
        for (const xmltag* element : child->Children()) {
            if (element->GetKind() != xmltag_def::KindElem || element->markup || element->GetName() != m_plcTag)
                continue;
            const xmltag* stationName = AttributeOf(element, plcIdPath);
            if (stationName == nullptr) {
                NaloModuleManager::Log("PLC module: a station of the bus " + busKey
                                       + " has no name; it is left out with its variables");
                continue;
            }
            const std::string key = stationName->text;
            if (m_plcBook.FindEntity(key) != nullptr) {
                // Its variables would be taken for those of the first one.
                NaloModuleManager::Log("PLC module: the station " + key
                                       + " is there twice; the second one is left out with its variables");
                continue;
            }
            std::unique_ptr<Entity> station = ReadEntity(element, key, m_plcBook, bus->ExtraPlcItems);
            station->SetValue("PlcBusProtocol", bus->Type);
            station->SetValue("PlcBus", busKey);
            if (m_plcBook.AddEntity(station.release()).empty())
                continue;
            ReadDeviceVariables(key, m_linkPath + "/" + busKey + "/" + key, element);
        }
    }
    m_forms.RefreshList(kPlcForm);

    if (FormEntry* entry = m_forms.Find(kBusForm)) {
        entry->selectedKey = kFirstBus;
        if (busWindow) {
            const Entity* first = m_busBook.FindEntity(kFirstBus);
            busWindow->SetEntity(first ? std::make_unique<Entity>(*first)
                                       : std::make_unique<Entity>(kFirstBus, m_busBook.GetFormDef()),
                                 true);
        }
    }
    if (m_active && m_forms.GetCurrentFormId() == kBusForm)
        m_forms.BeginEdit();
    if (busWindow)
        busWindow->UpdateLayout();
    UpdateTasks();
    RequestPublish();
}
