/*
 * Loads the PLC definition XML into a tree of manufacturers, buses, device types and variable
 * types, and answers lookups on it. Each level's Read takes its own attributes and hands the
 * matching child elements to new records of the next level, so one call at the top fills the whole
 * tree. Lookups give out pointers into the tree's lists, which stay good until the library is
 * cleared or read again. Variable types leave the tree as entities, made from a form once per
 * station and stamped with that station's key, CPU type and path.
 */
#include "modules/process/plcdefinitionlib.h"

#include <memory>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formitem.h"
#include "modules/device/definitionvalues.h"
#include "modules/device/variabletypelib.h"

using definition::Attr;
using definition::Elements;
using definition::HasAttr;

namespace {

// Splits at every ","; nothing is trimmed and empty pieces stay.
PlcTextList SplitList(const std::string& text)
{
    PlcTextList pieces;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // At the last piece comma is npos, and substr cuts the oversized count down to the rest of
        // the text. "a,,b" gives "a", "" and "b"; a trailing comma gives a last empty piece, and
        // an empty text gives one empty piece rather than none.
        pieces.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return pieces;
        start = comma + 1;
    }
}

}  // namespace

bool ListContains(const PlcTextList& list, const std::string& text)
{
    for (const std::string& entry : list)
        if (entry == text)
            return true;
    return false;
}

void PlcVariableTypeDef::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    Type = Attr(element, "Type");
    Group = Attr(element, "Group");
    Class = Attr(element, "Class");
    if (Class.empty())
        Class = "PLC";
    SubType = Attr(element, "SubType");
    Access = Attr(element, "Access");
    Exp = Attr(element, "Exp");
    IndexType = Attr(element, "IndexType");
    FirstIndex = Attr(element, "FirstIndex");
    LastIndex = Attr(element, "LastIndex");
    ValueMin = definition::Value(Attr(element, "ValueMin"));
    ValueMax = definition::Value(Attr(element, "ValueMax"));
    ZeroIsClosed = DefinitionNumber(Attr(element, "ZeroIsClosed")) != 0;
    AutoCreate = DefinitionNumber(Attr(element, "AutoCreate")) != 0;
    Formats = Attr(element, "Formats");
    SimpleType = Attr(element, "SimpleType");
    // Presence decides here, not content: an attribute that is there but empty stays empty, and
    // only a missing one takes over SimpleType, which therefore has to be read first. Class above
    // differs, as its default also replaces an empty text.
    SimpleTypes = HasAttr(element, "SimpleTypes") ? Attr(element, "SimpleTypes") : SimpleType;
}

void PlcDeviceTypeDef::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    Type = HasAttr(element, "Type") ? Attr(element, "Type") : Name;
    // Children are appended without emptying the list, so Read is meant for a fresh record, as the
    // emplace_back calls provide. A std::list keeps its elements in place while it grows, which
    // the pointers given out by the lookups rely on.
    for (const xmltag* child : Elements(element, "VariableType"))
        VariableTypes.emplace_back().Read(child);
}

void PlcDeviceTypeDef::CreateVariableTypeEntities(const std::string& stationKey, const std::string& cpuType,
                                                  const std::string& basePath, VariableTypeLib& library,
                                                  const std::string& stationName) const
{
    Book& book = library.GetLocalBook();
    std::vector<std::unique_ptr<Entity>> made;
    // The entities are first collected under unique_ptr and then released one by one into the
    // book. With a null form the vector stays empty and the book is not touched.
    MakeVariableTypeEntities(stationKey, cpuType, basePath, book.GetFormDef(), made, stationName);
    for (std::unique_ptr<Entity>& entity : made)
        book.AddEntity(entity.release());
}

void PlcDeviceTypeDef::MakeVariableTypeEntities(const std::string& stationKey, const std::string& cpuType,
                                                const std::string& basePath, const FormDef* form,
                                                std::vector<std::unique_ptr<Entity>>& made,
                                                const std::string& stationName) const
{
    if (form == nullptr)
        return;
    for (const PlcVariableTypeDef& type : VariableTypes) {
        auto entity = std::make_unique<Entity>(form);
        // Name and type change places between record and entity: VariableTypeName takes the
        // operand code from Type, while VariableTypeType takes the full identifier from Name.
        entity->SetValue("VariableTypeName", type.Type);
        entity->SetValue("VariableTypeGroup", type.Group);
        entity->SetValue("VariableTypeType", type.Name);
        entity->SetValue("VariableTypeSubType", type.SubType);
        entity->SetValue("VariableTypeDevice", stationKey);
        entity->SetValue("VariableTypeDeviceType", cpuType);
        entity->SetValue("VariableTypeAccess", type.Access);
        entity->SetValue("VariableTypeExp", type.Exp);
        entity->SetValue("VariableTypeFormats", type.Formats);
        entity->SetValue("VariableTypeIndexType", type.IndexType);
        entity->SetValue("VariableTypeFirstIndex", type.FirstIndex);
        entity->SetValue("VariableTypeLastIndex", type.LastIndex);
        entity->SetValue("VariableTypeFirstValue", std::to_string(type.ValueMin));
        entity->SetValue("VariableTypeLastValue", std::to_string(type.ValueMax));
        // Derived from the two limits; the definition file has no attribute of its own for it that
        // is read here.
        entity->SetValue("VariableTypeBit", definition::SpanIsOne(type.ValueMin, type.ValueMax) ? "1" : "0");
        entity->SetValue("VariableTypeZeroIsClosed", type.ZeroIsClosed ? "1" : "0");
        entity->SetValue("VariableTypeAutoCreate", type.AutoCreate ? "1" : "0");
        // With basePath "/P" and station key "S1" the path is "/P/S1"; given the station name
        // "Pump" it is "/P/Pump". VariableTypeDevice holds the key in both cases, so a renamed
        // station changes the path but not the device reference.
        entity->SetValue("VariableTypePath", basePath + "/" + (stationName.empty() ? stationKey : stationName));
        entity->SetValue("VariableTypeClass", type.Class);
        entity->SetValue("VariableTypeSimpleType", type.SimpleType);
        entity->SetValue("VariableTypeSimpleTypeList", type.SimpleTypes);
        made.push_back(std::move(entity));
    }
}

void PlcBusDef::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    Type = Attr(element, "Type");
    MaxStations = HasAttr(element, "MaxStations") ? DefinitionNumber(Attr(element, "MaxStations")) : 1;
    Baudrates.clear();
    Baudrate.clear();
    // The default rate governs both fields: without Baudrate the list stays empty even if
    // Baudrates is present. Baudrate "9600" alone offers just that rate, and adding Baudrates
    // "9600,19200" offers two.
    if (HasAttr(element, "Baudrate")) {
        Baudrate = Attr(element, "Baudrate");
        Baudrates = HasAttr(element, "Baudrates") ? SplitList(Attr(element, "Baudrates")) : PlcTextList{Baudrate};
    }
    ExtraBusItems.clear();
    // The test for presence matters because SplitList turns an empty text into one empty entry; a
    // missing attribute has to leave the list with no entries.
    if (HasAttr(element, "ExtraBusItems"))
        ExtraBusItems = SplitList(Attr(element, "ExtraBusItems"));
    ExtraPlcItems.clear();
    if (HasAttr(element, "ExtraPlcItems"))
        ExtraPlcItems = SplitList(Attr(element, "ExtraPlcItems"));
    for (const xmltag* child : Elements(element, "DeviceType"))
        DeviceTypes.emplace_back().Read(child);
}

PlcTextList PlcBusDef::GetBaudRates(const PlcBusDef* bus, std::string& def)
{
    if (bus == nullptr)
        return PlcTextList();
    def = bus->Baudrate;
    return bus->Baudrates;
}

bool PlcBusDef::GetDeviceTypeChoices(const PlcBusDef* bus, PlcTextMap& choices)
{
    if (bus == nullptr)
        return false;
    // emplace does not overwrite, so the first Name of a Type stays, including one the caller's
    // map already held from another bus.
    for (const PlcDeviceTypeDef& type : bus->DeviceTypes)
        choices.emplace(type.Type, type.Name);
    // Only the first device type is judged. If its Name is empty the result is false, although the
    // choices have been filled all the same.
    return !bus->DeviceTypes.empty() && !bus->DeviceTypes.front().Name.empty();
}

const PlcDeviceTypeDef* PlcBusDef::FindDeviceType(const PlcBusDef* bus, const std::string& type)
{
    if (bus == nullptr)
        return nullptr;
    for (const PlcDeviceTypeDef& candidate : bus->DeviceTypes)
        if (candidate.Type == type)
            return &candidate;
    return nullptr;
}

void PlcManufacturerDef::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    for (const xmltag* child : Elements(element, "Bus"))
        Buses.emplace_back().Read(child);
}

void PlcManufacturerDef::GetBusNames(const PlcManufacturerDef* manufacturer, PlcTextList& names, std::string& single)
{
    if (manufacturer == nullptr)
        return;
    for (const PlcBusDef& bus : manufacturer->Buses)
        names.push_back(bus.Name);
    // With no bus or with several, single keeps the caller's text, so a caller can tell the cases
    // apart by setting it empty beforehand.
    if (manufacturer->Buses.size() == 1)
        single = manufacturer->Buses.front().Name;
}

const PlcBusDef* PlcManufacturerDef::FindBusByName(const PlcManufacturerDef* manufacturer, const std::string& name)
{
    if (manufacturer == nullptr)
        return nullptr;
    for (const PlcBusDef& bus : manufacturer->Buses)
        if (bus.Name == name)
            return &bus;
    return nullptr;
}

const PlcBusDef* PlcManufacturerDef::FindBusByType(const PlcManufacturerDef* manufacturer, const std::string& type)
{
    if (manufacturer == nullptr)
        return nullptr;
    for (const PlcBusDef& bus : manufacturer->Buses)
        if (bus.Type == type)
            return &bus;
    return nullptr;
}

void PlcManufacturerDef::GetDeviceTypeNames(const PlcManufacturerDef* manufacturer, PlcTextMap& names)
{
    if (manufacturer == nullptr)
        return;
    // The buses share one map: if a Type is called "A" on the first bus and "B" on the second, "A"
    // remains. The result of each call is of no use here, since it speaks for one bus only.
    for (const PlcBusDef& bus : manufacturer->Buses)
        PlcBusDef::GetDeviceTypeChoices(&bus, names);
}

int PlcDefinitionLib::Read(const std::string& fileName)
{
    // Clearing comes before parsing, so a failed read leaves no earlier definitions behind. Record
    // pointers obtained before this call are invalid from here on, whatever the result.
    Clear();
    xmlistream document;
    if (definition::ParseFile(fileName, document) != 0)
        return 1;
    const xmltag* root = definition::Element(document.GetRoot(), "NALOPLCDEF");
    // The records store the attribute texts in strings of their own, so the tree does not depend
    // on the document, which ends with this function.
    for (const xmltag* child : Elements(definition::Element(root, "PLCSettings"), "Manufacturer"))
        m_manufacturers.emplace_back().Read(child);
    return 0;
}

void PlcDefinitionLib::Clear() { m_manufacturers.clear(); }

void PlcDefinitionLib::GetManufacturerNames(PlcTextList& names) const
{
    for (const PlcManufacturerDef& manufacturer : m_manufacturers)
        names.push_back(manufacturer.Name);
}

const PlcManufacturerDef* PlcDefinitionLib::FindManufacturer(const std::string& name) const
{
    for (const PlcManufacturerDef& manufacturer : m_manufacturers)
        if (manufacturer.Name == name)
            return &manufacturer;
    return nullptr;
}

const PlcBusDef* PlcDefinitionLib::FindBusByType(const std::string& manufacturer, const std::string& busType,
                                                 const PlcManufacturerDef*& out) const
{
    // Several manufacturer records may carry the same name. The search goes on to the next of them
    // when one lacks the bus type, whereas FindManufacturer followed by a bus lookup would stop at
    // the first record. That is why out reports which record the bus belongs to.
    for (const PlcManufacturerDef& candidate : m_manufacturers) {
        if (candidate.Name != manufacturer)
            continue;
        if (const PlcBusDef* bus = PlcManufacturerDef::FindBusByType(&candidate, busType)) {
            out = &candidate;
            return bus;
        }
    }
    return nullptr;
}

const PlcDeviceTypeDef* PlcDefinitionLib::FindDeviceType(const std::string& manufacturer, const std::string& busType,
                                                         const std::string& deviceType) const
{
    for (const PlcManufacturerDef& candidate : m_manufacturers) {
        if (candidate.Name != manufacturer)
            continue;
        // Every bus of the type is tried, not just the first. If two buses share the Type and only
        // the second lists the device type, it is still found, which FindBusByType followed by
        // PlcBusDef::FindDeviceType would miss.
        for (const PlcBusDef& bus : candidate.Buses)
            if (bus.Type == busType)
                if (const PlcDeviceTypeDef* type = PlcBusDef::FindDeviceType(&bus, deviceType))
                    return type;
    }
    return nullptr;
}

void PlcDefinitionLib::GetAllDeviceTypeNames(PlcTextMap& names) const
{
    // File order decides which Name a Type gets when manufacturers or buses repeat it; entries
    // already in the caller's map take precedence over all of them.
    for (const PlcManufacturerDef& manufacturer : m_manufacturers)
        for (const PlcBusDef& bus : manufacturer.Buses)
            for (const PlcDeviceTypeDef& type : bus.DeviceTypes)
                names.emplace(type.Type, type.Name);
}
