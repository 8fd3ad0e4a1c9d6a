// The PLC module's share of the project: the External section with one
// element per bus, one element per station inside it and the station's
// variables (written and read by the variable module) inside that.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/threads.h"
#include "core/xml.h"
#include "framework/entity.h"
#include "framework/modulemanager.h"
#include "framework/msgboxflags.h"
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

void PlcModule::WriteAttributes(xmlostream& out, const Entity& entity, const std::string& name,
                                const KeptAttributes* kept) const
{
    // Items sharing a Path write it once; an entity has a few items.
    std::vector<const std::string*> written;
    for (const Property& property : entity) {
        const FormItem* item = property.GetFormItem();
        if (item == nullptr || item->Path.empty() || !property.IsPresent())
            continue;
        const std::string& value = item->Key ? name : property.GetValue();
        if (value.empty() || value == item->ZuXMLDefault)
            continue;
        if (std::find_if(written.begin(), written.end(), [&](const std::string* path) { return *path == item->Path; })
            != written.end())
            continue;
        written.push_back(&item->Path);
        out << XmlAttr(item->Path) << value;
    }
    if (kept == nullptr)
        return;
    for (const auto& [attribute, value] : *kept) {
        const bool taken = std::any_of(entity.begin(), entity.end(), [&](const Property& property) {
            const FormItem* item = property.GetFormItem();
            return item && property.IsPresent() && item->Path == attribute;
        });
        if (!taken)
            out << XmlAttr(attribute) << value;
    }
}

void PlcModule::ForgetStation(const std::string& key)
{
    m_stationNames.erase(key);
    m_keptStationAttributes.erase(key);
}

std::string PlcModule::StationName(const std::string& key) const
{
    auto named = m_stationNames.find(key);
    return named == m_stationNames.end() ? key : named->second;
}

std::string PlcModule::StationPath(const std::string& busKey, const std::string& key) const
{
    return m_linkPath + "/" + busKey + "/" + StationName(key);
}

void PlcModule::HandleNewProject()
{
    m_keptElements.clear();
    m_keptBusElements.clear();
    m_keptBusAttributes.clear();
    m_keptStationAttributes.clear();
    m_stationNames.clear();
    m_lastWrite = LastWrite();
    ProjectUser::HandleNewProject();
}

void PlcModule::WriteExternal(ZuXMLProject& project)
{
    // The section's content is replaced where it stands: removing the
    // element first would move it to the end of the document at every
    // write, and an untouched project would count as changed.
    // The books are written whatever the bus form's state: a form that is
    // still being checked must not cost the project its stations.
    // The text is built into the buffer of the one written before last,
    // which is about as large: no fresh memory for it at every write.
    struct Append : xmlsink {
        explicit Append(std::string& t) : text(t) { }
        void Put(std::string_view piece) override { text.append(piece); }
        std::string& text;
    };
    std::string& text = m_building;
    text.clear();
    Append append(text);
    xmlostream out("\n", " ");
    out.SetSink(&append, 16384);
    try {
        for (const auto& [busKey, bus] : m_busBook) {
            out << XmlHead(m_busTag);
            auto keptOfBus = m_keptBusAttributes.find(busKey);
            WriteAttributes(out, *bus, busKey, keptOfBus == m_keptBusAttributes.end() ? nullptr : &keptOfBus->second);
            for (const auto& [key, station] : m_plcBook) {
                if (station->GetProperty("PlcBus").GetValue() != busKey)
                    continue;
                out << XmlHead(m_plcTag);
                auto keptOfStation = m_keptStationAttributes.find(key);
                WriteAttributes(out, *station, StationName(key),
                                keptOfStation == m_keptStationAttributes.end() ? nullptr : &keptOfStation->second);
                WriteDeviceVariables(key, out);
                out << XmlFoot();
            }
            if (auto kept = m_keptBusElements.find(busKey); kept != m_keptBusElements.end())
                for (const auto& element : kept->second)
                    xmlistream::WriteTag(out, element.get());
            out << XmlFoot();
        }
        for (const auto& [busKey, element] : m_keptElements)
            if (busKey.empty() || m_busBook.FindEntity(busKey) == nullptr)
                xmlistream::WriteTag(out, element.get());
        out.Flush();
        std::string mapped = m_root;
        project.MapDevicePath(mapped, false);
        // The section the module wrote last, unchanged since (no place at,
        // inside or above it changed), holds the same text already: the
        // write would find it so and leave it.
        Lock guard(project.GetLock());
        if (m_lastWrite.revision != 0 && m_lastWrite.revision == project.GetRevision(mapped)
            && m_lastWrite.text == text)
            return;
        m_lastWrite.revision = 0;
        project.SetElementContent(m_root, text);
        m_lastWrite.revision = project.GetRevision(mapped);
        m_lastWrite.text.swap(text);
    } catch (const xmlexception& e) {
        NaloModuleManager::Log(std::string("PLC module: the External section could not be written: ") + e.what());
    }
}

std::unique_ptr<Entity> PlcModule::ReadEntity(const xmltag* element, const std::string& key, const Book& book,
                                              const PlcTextList& extraItems, KeptAttributes& kept) const
{
    auto entity = std::make_unique<Entity>(key, book.GetFormDef());
    std::vector<const xmltag*> read;
    for (const FormItem& item : *book.GetFormDef()) {
        const xmltag* attribute = AttributeOf(element, item.Path);
        if (attribute && (!item.Dynamic || ListContains(extraItems, item.Id))) {
            entity->SetValue(item.Id, attribute->text);
            read.push_back(attribute);
        } else {
            entity->SetPresent(item.Id, false, false);
        }
    }
    kept.clear();
    for (const xmltag* attribute : element->Children())
        if (attribute->GetKind() == xmltag_def::KindAttr
            && std::find(read.begin(), read.end(), attribute) == read.end())
            kept.emplace_back(attribute->GetName(), attribute->text);
    return entity;
}

void PlcModule::ReadExternal(const ZuXMLProject& project)
{
    xmlistream section;
    project.CopyElementContent(m_root, section);
    m_plcBook.Clear();
    m_busBook.Clear();
    m_keptElements.clear();
    m_keptBusElements.clear();
    m_keptBusAttributes.clear();
    m_keptStationAttributes.clear();
    m_stationNames.clear();
    const FormDef* busForm = m_busBook.GetFormDef();
    const FormDef* plcForm = m_plcBook.GetFormDef();
    const std::string busIdPath = PathOf(busForm, "BusId", "Name");
    const std::string protocolPath = PathOf(busForm, "BusProtocol", "protocol");
    const std::string familyPath = PathOf(busForm, "BusFamily", "family");
    const std::string baudPath = PathOf(busForm, "BusBaudrate", "baud");
    const std::string plcIdPath = PathOf(plcForm, "PlcId", "Name");
    FormIf* busWindow = m_forms.GetForm(kBusForm);
    auto isElement = [](const xmltag* node) { return node->GetKind() == xmltag_def::KindElem && !node->markup; };
    bool unknownBus = false;

    int n = 1;
    for (const xmltag* child : section.GetRoot()->Children()) {
        const std::string defaultKey = "Bus" + std::to_string(n++);
        if (!isElement(child))
            continue;
        if (child->GetName() != m_busTag) {
            m_keptElements.emplace_back(std::string(), std::make_unique<xmltag>(*child));
            continue;
        }
        const xmltag* named = AttributeOf(child, busIdPath);
        const std::string busKey = named ? named->text : defaultKey;
        const std::string family = AttributeText(child, familyPath);
        const std::string protocol = AttributeText(child, protocolPath);
        const PlcManufacturerDef* manufacturer = nullptr;
        const PlcBusDef* bus = FindStoredBus(m_library, family, protocol, AttributeText(child, baudPath), manufacturer);
        const bool twice = bus != nullptr && m_busBook.FindEntity(busKey) != nullptr;
        if (bus == nullptr || twice) {
            // A bus this program cannot show (or a second bus of one key)
            // stays in the project as it was, with its stations.
            const bool named = !family.empty() || !protocol.empty();
            if (bus == nullptr && named)
                unknownBus = true;
            if (named)
                NaloModuleManager::Log("PLC module: the bus " + busKey + " of \"" + family + "\", \"" + protocol
                                       + "\" is kept as it was read");
            m_keptElements.emplace_back(twice ? std::string() : busKey, std::make_unique<xmltag>(*child));
            continue;
        }
        KeptAttributes keptOfBus;
        std::unique_ptr<Entity> entity = ReadEntity(child, busKey, m_busBook, bus->ExtraBusItems, keptOfBus);
        if (!keptOfBus.empty())
            m_keptBusAttributes[busKey] = std::move(keptOfBus);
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
        std::vector<std::unique_ptr<xmltag>>& kept = m_keptBusElements[busKey];
        for (const xmltag* element : child->Children()) {
            if (!isElement(element))
                continue;
            const xmltag* stationName = element->GetName() == m_plcTag ? AttributeOf(element, plcIdPath) : nullptr;
            if (stationName == nullptr) {
                // Not a station the module reads (a station without a name
                // included): kept as it was.
                kept.push_back(std::make_unique<xmltag>(*element));
                continue;
            }
            // Stations of several buses often share their names: the
            // later ones are keyed by bus and name, and stored again
            // under their own name. A second station of a name on one bus
            // is keyed by that key and a count ("#2", "#3", ...): stations
            // are written in the order of their keys, and so it comes back
            // right after the first, as the file held them. No such key is
            // one the book gives out to a new station.
            const std::string& name = stationName->text;
            std::string key = name;
            if (const Entity* holder = m_plcBook.FindEntity(name)) {
                const std::string base
                    = holder->GetProperty("PlcBus").GetValue() == busKey ? name : busKey + "/" + name;
                key = base;
                for (int count = 2; m_plcBook.FindEntity(key) != nullptr; ++count)
                    key = base + "#" + std::to_string(count);
            }
            if (key != name)
                m_stationNames[key] = name;
            KeptAttributes keptOfStation;
            std::unique_ptr<Entity> station = ReadEntity(element, key, m_plcBook, bus->ExtraPlcItems, keptOfStation);
            station->GetKeyProperty().SetValue(key);
            station->SetValue("PlcBusProtocol", bus->Type);
            station->SetValue("PlcBus", busKey);
            if (m_plcBook.AddEntity(station.release()).empty())
                continue;
            if (!keptOfStation.empty())
                m_keptStationAttributes[key] = std::move(keptOfStation);
            ReadDeviceVariables(key, StationPath(busKey, key), element);
        }
        if (kept.empty())
            m_keptBusElements.erase(busKey);
    }
    // text key: MsgBox.PlcBusUnknown.Text
    if (unknownBus)
        PostMessageBox("PlcBusUnknown", MsgBoxIconWarning, MsgBoxOkResult);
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
